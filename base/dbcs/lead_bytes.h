// The inside of NLSInit. Any thread may call.
#pragma once

namespace lumaris::dbcs {

/// Fills the process's table from the machine's code page.
void loadLeadBytes();

} // namespace lumaris::dbcs
