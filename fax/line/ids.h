// Control block ids: six characters in base 30, made from a counter of the user profile that every
// process making ids shares under one semaphore.
#pragma once

#include "fax/line/fax_files.h"
#include "platform/kernel/semaphore.h"

namespace lumaris::fax {

inline constexpr u32 kLargestIdValue = 728'999'999;

/// The id of a counter value.
std::string idOfValue(u32 value);

/// The semaphore is clear again on every path.
FileCode makeId(kernel::SemaphoreHandle idSemaphore, std::string& id);

} // namespace lumaris::fax
