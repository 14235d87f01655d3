// The driver's readable log of every call, of every byte it puts into the printer's records and of its
// whole state after each call. It is on for a process whose current directory holds L2DEBUG.REQ, and goes
// to L2PRINT.DAT beside it. One per process; the calling thread of an entry writes it.
//
// Every write must move all its bytes. The first that does not switches the log off for good and makes the
// line's writer answer false, so that the caller can give up what the log's failure stops.
#pragma once

#include "drivers/page-printer/parameters.h"

#include <string_view>

namespace lumaris::printer::log {

/// Opens the log when the request file is there; false when it should have opened and could not.
bool switchOn();
bool isOn();
/// False when closing fails.
bool switchOff();

// Each is true when the log is off or took the whole line.
bool banner(std::string_view entry);
bool date();
bool text(std::string_view label, std::string_view value);
bool value16(std::string_view label, u16 value);
bool value32(std::string_view label, u32 value);
bool mark(std::string_view label);
bool parm(std::string_view label, const PrintParm& parm);

} // namespace lumaris::printer::log
