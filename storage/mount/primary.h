// What only the primary process holds: the device managers bound to their entries, and the steps that
// its monitor threads share. Any thread of the primary may call.
#pragma once

#include "storage/mount/tables.h"

#include <vector>

namespace lumaris::mount {

struct BoundManager {
    u16 number = 0;
    std::string module;
    std::string displayName;
    DevMgrInitEntry* init = nullptr;
    DevMgrMountEntry* mount = nullptr;
    DevMgrDismountEntry* dismount = nullptr;
    DevMgrQueryEntry* query = nullptr;
    DevMgrOnlineVolumesEntry* onlineVolumes = nullptr;
    DevMgrFreeEntry* free = nullptr; ///< null when the manager is not usable
    DevMgrFastQueryEntry* fastQuery = nullptr;
};

/// By number, from 1.
std::vector<BoundManager>& boundManagers();
const BoundManager* managerNumber(u16 number);

/// Loads and binds the configured managers and starts each; the completion queue is the primary's.
Code MountFillDMT(kernel::Handle completionQueue, LmsStatus* pStatus);
Code MountCleanUpDMT(LmsStatus* pStatus);

/// The storage-class entry of a class, or null.
const u8* MountFoundSCTEntry(u8 stgClass);

/// Asks the class's managers in order. Code::Ok with `usAux` the number of the manager that has the
/// volume, or 0 when none has it.
Code MountDevMgrHasVolumeAvailable(const u8* classEntry, u8* identity, u8* data, u16 option,
                                   LmsStatus* pStatus);

/// Hands a request to a manager's mount entry; the caller holds the slot's locks.
Code PerformSingleMountRequest(u8* slot, u16 number, LmsStatus* pStatus);

/// Frees a slot whose locks the caller holds and answers its requester with `code`.
void MountCleanUpMountError(u8* slot, Code code);

/// Hands the volume back to the manager that serves a slot, and records its space. The caller holds
/// the slot's locks.
Code giveBack(u8* slot, LmsStatus* pStatus);

/// Records a reachable volume's space with the object store; VolumeSpaceNotRecorded when it cannot.
Code recordSpace(const Identity& identity, VolumeData& data, LmsStatus* pStatus);

} // namespace lumaris::mount
