// A simulated optical library: a shelf of volumes and the drives into which they are loaded. A person
// can look at it all and a test can set its faults:
//
//   optical/library       the drives and, one line each, the volumes with their settings
//   optical/shelf/NAME    a volume that is in no drive
//   drives/X/NAME         a volume loaded into drive X:, which is the directory X:\NAME
//
// A volume's directory carries the two named values by which the device manager knows it, and the
// probe file that the manager keeps open while it holds the volume. A write-protected volume answers
// WriteProtected to every write, a full one DiskFull. Nothing runs: each call works in its caller's
// process. Any thread may call, but calls that change the library do not take turns.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::optical {

inline constexpr const char* kVolumeInfoName = ".VOL_INFO";
inline constexpr const char* kLibraryInfoName = ".LIB_INFO";
inline constexpr const char* kProbeFileName = "$LMS$$JK.$$$";

/// What a volume reads as: 2 not usable, 4 usable but not as a mounted volume, 6 usable.
inline constexpr u16 kUsableState = 6;

struct Volume {
    std::string name;
    u32 number = 0;
    u32 capacityMb = 0;
    u16 driveLimit = 1; ///< how many volumes the drive that holds it may hold at once
    u16 state = kUsableState;
    bool writeProtected = false;
    bool full = false;
    std::string drive; ///< "X:", or empty on the shelf
};

struct Library {
    std::vector<std::string> drives; ///< "X:" and so on
    std::vector<Volume> volumes;
};

/// An empty library when none was set up.
Library readLibrary();
const Volume* findVolume(const Library& library, std::string_view name);

/// Each answers an empty text, or why it refused. The drives are made when the machine lacks them.
std::string setDrives(const std::vector<std::string>& drives);
std::string createVolume(const Volume& volume);
std::string insertVolume(std::string_view name, std::string_view drive);
/// Refuses a volume that a device manager holds, unless forced.
std::string ejectVolume(std::string_view name, bool force);
std::string setWriteProtected(std::string_view name, bool writeProtected);
std::string setFull(std::string_view name, bool full);
std::string setState(std::string_view name, u16 state);

/// The exact bytes of the two named values.
std::vector<u8> volumeInfo(const Volume& volume, u64 freeBytes);
std::vector<u8> libraryInfo(const Volume& volume);

} // namespace lumaris::optical
