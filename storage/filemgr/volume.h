// What the file manager's routines share about the volumes that hold its files. Any thread may call.
#pragma once

#include "base/utility/call.h"
#include "storage/mount/mount.h"
#include "storage/mount/records.h"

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

/// Logs the failure unless it says that the volume is not where it was expected.
Code failUnlessUnavailable(Call& call, Code code, Site site, Cause cause);

/// A file that no other name takes: `directory`, the seed in 8 upper-case hexadecimal digits (or the
/// first 8 characters of the prefix when the seed is 0), a point and a 3-digit counter. It is left
/// empty; its name without the directory goes to `name`. A failure reaches the administrator, naming
/// the volume when there is one.
Code createUniqueFile(u32 seed, std::string_view prefix, std::string_view directory, const u8* pVolume,
                      std::string& name, LmsStatus* pStatus);

} // namespace lumaris::filemgr
