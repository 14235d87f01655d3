// Where the coded-data programs find things in the object store: a content class by name, and the
// storage group, volume and path that a new object goes to, from what the caller gave and the machine's
// variables. Each answers the code of the failing call, with its status block. Any thread may call; none
// keeps state between calls.
#pragma once

#include "base/status.h"
#include "store/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumaris::coded {

/// The machine's variables that name where an import stores its objects when its caller does not.
inline constexpr const char* kGroupVariable = "LM2IMP-STGGROUP";
inline constexpr const char* kVolumeNameVariable = "LM2IMP-VOLNAME";
inline constexpr const char* kVolumeSerialVariable = "LM2IMP-VOLSERIAL";
inline constexpr const char* kVolumePathVariable = "LM2IMP-VOLPATH";
inline constexpr const char* kVolumeSubPathVariable = "LM2IMP-VOLSPATH";

/// By class name, or by module name with `byModule`. `text` becomes the canonical name. Id 0 when absent.
Code findContentClass(bool wildcards, bool byModule, std::string& text, u8& classId, LmsStatus& status);

/// The object store's storage groups, in its order.
Code storageGroups(std::vector<StgGroupEntry>& groups, LmsStatus& status);

/// The name of the storage group with that id, empty when there is none.
Code groupNameById(u16 groupId, std::string& name, LmsStatus& status);

/// Where a new object goes. The texts are those that the caller or the environment gave, and are
/// completed here.
struct StorageTarget {
    std::string groupName;
    u16 groupId = 0;
    std::string volumeName;
    std::string serialText; ///< "%04X:%04X"
    u32 serial = 0;
    std::string volumePath;    ///< "C:\VOL\"
    std::string volumeSubPath; ///< "\VOL\"
};

enum class TargetResult : u8 {
    Resolved = 0,
    CallFailed = 1, ///< the failing call's name is in `failedCall`
    NoSuchGroup = 2,
    NoVolume = 3,
    NoSuchVolume = 4,
    VolumeNotInGroup = 5,
    OtherVolumeOnDrive = 6,
    BadSerial = 7,
    BadPath = 8,
    BadSubPath = 9,
};

/// `pathRule`: the object is a file on a volume's drive, so the volume must be that drive's.
TargetResult resolveStorageTarget(bool pathRule, bool wildcards, StorageTarget& target, LmsStatus& status,
                                  std::string& failedCall);

} // namespace lumaris::coded
