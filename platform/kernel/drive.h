// Drives and paths. Any thread may call these.
//
// `C:\OMS_DATA\x` lies below `drives/C` in the machine's directory, and `\\NAME\SHARE\x` in a directory
// that a machine has shared. Drive H: is the host's file system. Either slash serves. A path that
// starts with one starts at the root of the current drive. A name is looked up as it is spelt and then
// without regard to the case of A to Z. Neither ".." nor a link ever leads out of a drive or a share.
#pragma once

#include "platform/kernel/error.h"

#include <string>

namespace lumaris::kernel {

inline constexpr char kBootDrive = 'C';
inline constexpr char kHostDrive = 'H';
/// The longest full path, with its NUL.
inline constexpr size_t kLongestPath = 4096;

/// The letters of the drives, in order.
std::string driveLetters();

struct VolumeLabel {
    std::string label; ///< at most 11 characters
    u32 serial = 0;    ///< never 0
};

/// BadDrive when there is no such drive.
Result<VolumeLabel> volumeLabel(char drive);
/// Adds a drive to the machine, or labels one anew.
Error createDrive(char drive, std::string_view label);

struct DiskSpace {
    u64 totalBytes = 0;
    u64 freeBytes = 0;
    u32 unitBytes = 0; ///< the allocation unit: a file takes a whole number of them
};

/// Of the file system that holds a directory.
Result<DiskSpace> diskSpace(std::string_view directory);

/// A process starts on the drive and in the directory that match its working directory on the host.
char currentDrive();
Error setCurrentDrive(char drive);
/// A full path. Each drive has a current directory of its own; 0 means the current drive.
Result<std::string> currentDirectory(char drive = 0);
/// Sets the current directory of the path's drive, and leaves the current drive alone.
Error setCurrentDirectory(std::string_view path);

/// With drive and root, backslashes only, and no "." or "..". The file need not exist.
Result<std::string> fullPath(std::string_view path);
/// With one backslash between the two.
std::string joinPath(std::string_view directory, std::string_view name);
/// What follows the last slash or the drive's colon.
std::string_view fileNameOf(std::string_view path);
/// What comes before that, with its last slash.
std::string_view directoryOf(std::string_view path);

/// Where the host keeps a file, for stand-ins that hand it to a library of the host's. Its directory
/// must exist.
Result<std::string> hostPath(std::string_view path);
/// The full path of a host file: on its drive if it lies inside the machine, else on H:.
std::string pathFromHost(std::string_view hostPath);

} // namespace lumaris::kernel
