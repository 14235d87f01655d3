// The exits that the work-in-process commands call: the record that an exit gets, and the item class's
// exit before a forward or a workflow change.
#pragma once

#include "desktop/wip/owner_link.h"
#include "desktop/wip/process_block.h"

namespace lumaris::wip {

/// The class exit before a forward or a workflow change. It may change `workbasket`, and ask
/// for the workflow to be completed.
enum class ClassExitAnswer : u16 { GoOn = 0, Failed = 1, Stop = 3 };
ClassExitAnswer callClassExit(ProcessBlock& block, const OwnerLink& owner, ExitType type, ItemId& workbasket,
                              u16& fComplete, ErrorChain* chain);

/// The record that an exit gets. Null when the user's name cannot be read.
DetachedExitRecord exitRecordFor(const ProcessBlock& block, const OwnerLink& owner, ExitType type,
                                 Inside where, ErrorChain* chain);

} // namespace lumaris::wip
