// The state of QORNPRDM, the optical library's device manager, in the primary process: its drives and
// the requests that it holds, from their entry to their deletion. Tests reach it through QORNPRDM-code.
#pragma once

#include "platform/kernel/types.h"
#include "storage/mount/records.h"

#include <optional>
#include <string>

namespace lumaris::optical {

inline constexpr u16 kPriorities = 4;
/// The inner code of a busy drive: a request that meets it is tried again later.
inline constexpr u16 kDriveBusy = 142;
/// What DevMgrQueryOnlineVolumes answers: the library does not list its volumes.
inline constexpr u16 kNotProvided = 0x8000;
inline constexpr kernel::Milliseconds kBusyPause = 5000;

struct Drive {
    std::string text; ///< "X:"
    u16 mounted = 0;  ///< distinct volumes held on it
    u16 limit = 1;
    bool libraryFlag = false;
};

/// A volume as one request found it.
struct VolumeRecord {
    u16 drive = 0;
    std::string name;
    u32 number = 0;
    std::string path; ///< "X:\NAME"; empty when it is in no drive
    u16 state = 0;    ///< 0 in no drive, else 2, 4 or 6
    u32 volumeNumber = 0;
    std::string label;
    u32 value = 0;
    u16 secondWord = 0;
    u32 capacityKb = 0;
    u32 freeKb = 0;
};

/// What a drive table answers of the state of the manager: for the tests.
struct Snapshot {
    std::vector<Drive> drives;
    u16 agingSeconds = 0;
    /// The mount ids on each waiting list by priority, then on each operator list, then mounted.
    std::vector<std::vector<u16>> waiting;
    std::vector<std::vector<u16>> offline;
    std::vector<u16> mounted;
};
Snapshot snapshot();

/// Promotes the aged requests of the waiting lists now.
void promoteAgedRequests();

} // namespace lumaris::optical

namespace lumaris {

// The entries, for the tests that link the code.
extern "C" {
DevMgrInitEntry DevMgrInit;
DevMgrMountEntry DevMgrMountVolume;
DevMgrDismountEntry DevMgrDismountVolume;
DevMgrQueryEntry DevMgrQueryVolume;
DevMgrOnlineVolumesEntry DevMgrQueryOnlineVolumes;
DevMgrFreeEntry DevMgrFree;
}

} // namespace lumaris
