// A scanner driver loaded by its module name, with its Scan* entries bound. A plain value: the module
// stays loaded until the process ends. One thread at a time drives one scanner.
#pragma once

#include "drivers/common/scan_interface.h"
#include "platform/kernel/error.h"
#include "platform/kernel/module.h"

#include <string_view>

namespace lumaris::capture {

struct ScanDriver {
    kernel::Module module;
    drivers::entry::Init* init = nullptr;
    drivers::entry::QueryDevNames* queryDevNames = nullptr;
    drivers::entry::QueryInfo* queryInfo = nullptr;
    drivers::entry::ParmsDlg* parmsDlg = nullptr;
    drivers::entry::SetParm* setParm = nullptr;
    drivers::entry::QueryParm* queryParm = nullptr;
    drivers::entry::QueryClt* queryClt = nullptr;
    drivers::entry::Open* open = nullptr;
    drivers::entry::SetState* setState = nullptr;
    drivers::entry::AreaEject* areaEject = nullptr;
    drivers::entry::GetData* getData = nullptr;
    drivers::entry::OnHandle* reset = nullptr;
    drivers::entry::OnHandle* close = nullptr;
    drivers::entry::LastError* lastError = nullptr;
    drivers::entry::Free* free = nullptr;

    static kernel::Result<ScanDriver> load(std::string_view module);
};

/// The module of the driver that serves a device name, in any case; empty for a name that none serves.
std::string_view scannerModule(std::string_view device);

} // namespace lumaris::capture
