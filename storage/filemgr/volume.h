// What the file manager's routines share about the volumes that hold its files. Any thread may call.
#pragma once

#include "base/utility/call.h"
#include "storage/mount/mount.h"
#include "storage/mount/records.h"
#include "store/types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumaris::filemgr {

/// The volume's name, or an empty text without a volume.
std::string volumeName(const u8* pVolume);

/// The mount path followed by the path below it.
std::string fullName(const char* pszMount, const char* pszPath);

/// Whether the volume is still mounted at `mountPath`: Code::VolumeNotAvailable when it is not, which
/// is a normal outcome and not logged. Without a volume there is nothing to check.
Code verifyVolume(const u8* pVolume, std::string_view mountPath, LmsStatus* pStatus);

/// A volume that a copy reads or writes, and the mount path where the caller found it.
struct ExpectedVolume {
    const u8* pVolume = nullptr;
    std::string_view mountPath;
};

/// verifyVolume() for both, asking the mount manager once: the first that is not where it was expected
/// decides.
Code verifyVolumes(const ExpectedVolume& first, const ExpectedVolume& second, LmsStatus* pStatus);

/// What the choice of a destination knows of a volume of the storage group.
struct VolumeUsage {
    mount::Identity volume;
    u16 state = mount::kNotReachable;
    u32 freeKb = 0;
};

/// Room that a destination must have beyond the object's size.
inline constexpr u32 kVolumeHeadroomKb = 20;

/// Best availability first; volumes of one state keep their order.
void sortByAvailability(std::vector<VolumeUsage>& table);

/// The volume of a sorted table to copy `sizeKb` onto: within the best state that has room for it and
/// the headroom, the one with the least room that fits. None when no volume has room.
std::optional<size_t> chooseVolume(std::span<const VolumeUsage> sorted, u32 sizeKb);

/// The volumes of the storage group and class with room for `sizeKb` and the headroom, with the state in
/// which the mount manager can reach each; their count goes to the block's `usAux`. NoSpace when none
/// has room.
Code OmsFmCreateVUT(u32 sizeKb, u16 group, u8 stgClass, std::vector<VolumeUsage>& table, LmsStatus* pStatus);

/// Chooses and locks the volume of the storage group that an object of `ulSize` bytes is copied to,
/// none of `excluded`. A class 0 is the first station of the group's management class. Without room in
/// the group, a volume that belongs to no group is taken into it. NoSpace, not logged, when none fits.
Code OmsWsFindVolume(HOBJ hObj, u32 ulSize, u16 usStgGroup, u8 bStgClass,
                     std::span<const mount::Identity> excluded, mount::Identity& chosen, u32& ulLockId,
                     LmsStatus* pStatus);

/// Gives back the lock that OmsWsFindVolume took.
Code releaseVolumeLock(const mount::Identity& volume, u32 lockId, LmsStatus* pStatus);

/// Waits up to 20 minutes for the answer to the block's mount `mountId`. A wait that ends otherwise
/// withdraws the request (MountTimedOut when it timed out), and a mount answered with a failure is
/// given back (MountFailed). A cancelled mount is MountCancelled.
Code GetFinalMntCompletion(MounterClientBlock& block, u16 mountId, LmsStatus* pStatus);

/// Mounts the volume through the caller's client block, waiting for an operator if need be. On success
/// the volume's identity as the mount manager completed it goes back to `pVolume` (19 bytes), its mount
/// data to `pData` (53 bytes); the mount id goes to `pusMountId` once the request is queued. A refused
/// or failed mount reaches the administrator; MountTimedOut and MountCancelled are not logged.
Code OmsFmMountVolume(u8* pVolume, u8* pData, u16* pusMountId, MounterClientBlock* pBlock,
                      LmsStatus* pStatus);

/// Gives the mount back, or withdraws the request: DismountFailed, logged at `site`, when the mount
/// manager refuses.
Code dismountVolume(Call& call, u16 mountId, Site site);

/// Logs the failure unless it says that the volume is not where it was expected.
Code failUnlessUnavailable(Call& call, Code code, Site site, Cause cause);

/// A file that no other name takes: `directory`, the seed in 8 upper-case hexadecimal digits (or the
/// first 8 characters of the prefix when the seed is 0), a point and a 3-digit counter. It is left
/// empty; its name without the directory goes to `name`. A failure reaches the administrator, naming
/// the volume when there is one. A name equal to `passOver` is not made, as if it existed.
Code createUniqueFile(u32 seed, std::string_view prefix, std::string_view directory, const u8* pVolume,
                      std::string& name, LmsStatus* pStatus, std::string_view passOver = {});

} // namespace lumaris::filemgr
