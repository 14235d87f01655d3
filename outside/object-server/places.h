// Where files are: on volumes, and in the staging area. For the holder of the server's lock.
#pragma once

#include "outside/object-server/state.h"

namespace lumaris::server {

/// Where the server puts the files that it makes on a volume.
inline constexpr std::string_view kDataDirectory = "\\OMS_DATA";

/// The directory, in the staging area, of the files that last only as long as their stage.
inline constexpr std::string_view kWorkingDirectory = "\\WORKING";
inline constexpr std::string_view kWorkingExtension = ".STG";

/// The longest path of a staging area below which every file's path still fits its field.
inline constexpr size_t kLongestStagingPath = 200;

inline constexpr u64 kKilobyte = 1024;

/// Whether a path has a drive or a machine, and so means the same to every process.
bool isFullPath(std::string_view path);

/// The root of a fixed volume, to which an object's path is appended. Empty when it has none.
std::string rootOf(const Volume& volume);

/// Gives a fixed volume its real space.
void measure(Volume& volume);

/// Mounts the volume if it needs that, without the lock. Refuses with VolumeNotAvailable or StageAborted.
std::unique_ptr<MountedVolume> reach(Request& request, Stage& stage, const Volume& volume);

/// A path below a volume's root, with single backslashes and no ".". Refuses with BadPath.
std::string cleanObjectPath(std::string_view path);

/// The host's one spelling of an existing file or directory, with every link followed.
std::optional<std::string> realHostPath(std::string_view path);

/// The object path of a real host path, if that lies on the fixed volume.
std::optional<std::string> pathOnVolume(const Volume& volume, std::string_view realPath);

/// Whether the file belongs to an object, on whichever volume and under whatever name.
bool isCatalogued(Catalog& catalog, std::string_view realPath);

/// Whether the file is part of the catalog or belongs to a stage.
bool isServersOwn(const State& state, std::string_view realPath);

std::string workingDirectoryOf(const StagingArea& area);

kernel::Error shareStagingArea(const StagingArea& area);

/// Makes the area's directories and shares it.
void prepareStagingArea(const StagingArea& area);

/// Removes a doomed file if it is still the one that was meant, and then its entry. After a failure
/// the entry stays for the next start.
void removeDoomedFile(Catalog& catalog, const DoomedFile& file);

/// Removes what stages and deletions of an earlier run have left behind.
void sweep(State& state);

} // namespace lumaris::server
