// Telling a caller that its call has completed. Internal to QORNUTL; any thread may call.
//
// It takes two steps because the caller may free its block the moment it learns of the end. Whatever
// can go wrong is found out first, while the block may still be written.
#pragma once

#include "base/utility/state.h"

namespace lumaris::utility {

inline constexpr Routine kCompletion = internalRoutine("Completion", 10010);

/// Logs, and gives the code, when the window or semaphore is not there to be told.
Code checkRecipient(const CallTail& tail, const Call& completion);

/// Never touches the caller's block.
void deliverNotice(const CallTail& tail);

} // namespace lumaris::utility
