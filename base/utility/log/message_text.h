// The words of a log entry. Internal to QORNUTL; any thread may call.
#pragma once

#include "base/utility/log.h"

#include <string>

namespace lumaris::utility {

/// The message that `record` names for `code`, with its inserts filled in; empty when there is none.
/// Fails only when a named module cannot be loaded.
Code composeMessage(const MsgRecord& record, Code code, std::string& text);

} // namespace lumaris::utility
