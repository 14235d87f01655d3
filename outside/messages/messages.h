// QORNMSG, the module that holds a text for each return code. Read them with kernel::Module::text().
#pragma once

namespace lumaris {

const char* messageModuleName();

} // namespace lumaris
