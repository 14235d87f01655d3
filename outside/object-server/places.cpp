#include "outside/object-server/places.h"

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"
#include "store/staging.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace lumaris::server {
namespace {

using kernel::Error;

constexpr std::string_view kStagedCopies = "LMSOMSFM.???";

u32 kilobytes(u64 bytes)
{
    return static_cast<u32>(std::min<u64>(bytes / kKilobyte, kUnknownSpace - 1));
}

/// What follows `directory` in `path`, from the slash on.
std::optional<std::string_view> below(const std::optional<std::string>& directory, std::string_view path)
{
    if (!directory)
        return std::nullopt;
    const size_t length = directory->ends_with('/') ? directory->size() - 1 : directory->size();
    if (!path.starts_with(*directory) || !path.substr(length).starts_with('/'))
        return std::nullopt;
    return path.substr(length);
}

bool removeFile(const std::string& path)
{
    Error error = kernel::deleteFile(path);
    if (error == Error::AccessDenied && !failed(kernel::setReadOnly(path, false)))
        error = kernel::deleteFile(path);
    return !failed(error) && !failed(kernel::syncDirectory(kernel::directoryOf(path)));
}

bool namedByAny(const std::vector<sqlite::Blob>& records, std::string_view name)
{
    const std::string wanted = upperAscii(name);
    return std::any_of(records.begin(), records.end(), [&](const sqlite::Blob& record) {
        return upperAscii(std::string_view{reinterpret_cast<const char*>(record.data()), record.size()})
                   .find(wanted) != std::string::npos;
    });
}

} // namespace

bool isFullPath(std::string_view path)
{
    const bool hasDrive =
        path.size() >= 2 && path[1] == ':' && (path.size() == 2 || path[2] == '\\' || path[2] == '/');
    return hasDrive || path.starts_with("\\\\");
}

std::string rootOf(const Volume& volume)
{
    std::string root{fieldText(volume.location.szPath)};
    if (!volume.isFixed || !isFullPath(root))
        return {};
    root.erase(root.find_last_not_of("\\/") + 1);
    return root;
}

void measure(Volume& volume)
{
    if (!volume.isFixed)
        return;
    const std::string root = rootOf(volume);
    const auto space = root.empty() ? kernel::DiskSpace{} : kernel::diskSpace(root + '\\').valueOr({});
    volume.ulCapacityKb = kilobytes(space.totalBytes);
    volume.ulFreeKb = kilobytes(space.freeBytes);
}

std::unique_ptr<MountedVolume> reach(Request& request, Stage& stage, const Volume& volume)
{
    if (volume.isFixed) {
        std::string root = rootOf(volume);
        require(!root.empty() && kernel::pathExists(root + '\\'), Code::VolumeNotAvailable);
        return std::make_unique<MountedVolume>(std::move(root));
    }
    const WorkOnStage unlocked{request, stage};
    auto mounted = request.state.mounter.mount(volume, stage.abort.get_token());
    require(!stage.abort.stop_requested(), Code::StageAborted);
    require(mounted != nullptr, Code::VolumeNotAvailable);
    return mounted;
}

std::string cleanObjectPath(std::string_view path)
{
    require(path.size() < kObjectPathSize, Code::BadPath);
    std::string backslashed{path};
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

    std::string clean;
    for (const std::string_view name : splitText(backslashed, '\\')) {
        require(name != "..", Code::BadPath);
        if (!name.empty() && name != ".")
            clean.append("\\").append(name);
    }
    require(!clean.empty() && clean.size() < kObjectPathSize, Code::BadPath);
    return clean;
}

std::optional<std::string> realHostPath(std::string_view path)
{
    const auto onHost = kernel::hostPath(path);
    if (!onHost)
        return std::nullopt;
    std::error_code failure;
    std::string real = std::filesystem::canonical(*onHost, failure);
    if (failure)
        return std::nullopt;
    return real;
}

std::optional<std::string> pathOnVolume(const Volume& volume, std::string_view realPath)
{
    const std::string root = rootOf(volume);
    const auto rest = root.empty() ? std::nullopt : below(realHostPath(root + '\\'), realPath);
    if (!rest)
        return std::nullopt;
    std::string path{*rest};
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool isCatalogued(Catalog& catalog, std::string_view realPath)
{
    const std::vector<Volume> volumes = catalog.volumes();
    return std::any_of(volumes.begin(), volumes.end(), [&](const Volume& volume) {
        const auto path = pathOnVolume(volume, realPath);
        return path && catalog.ownerOfFile(volume.ulVolumeId, *path);
    });
}

bool isServersOwn(const State& state, std::string_view realPath)
{
    std::error_code failure;
    const std::string catalogFile = std::filesystem::canonical(state.catalog.hostPath(), failure);
    const bool isOfCatalog = !failure && realPath.starts_with(catalogFile);
    return isOfCatalog || below(realHostPath(workingDirectoryOf(state.staging)), realPath);
}

std::string workingDirectoryOf(const StagingArea& area)
{
    return std::string{fieldText(area.szPath)}.append(kWorkingDirectory);
}

Error shareStagingArea(const StagingArea& area)
{
    return kernel::shareDirectory(kStagingShareName, std::string{fieldText(area.szPath)} + '\\');
}

void prepareStagingArea(const StagingArea& area)
{
    const std::string path{fieldText(area.szPath)};
    require(isFullPath(path) && path.size() <= kLongestStagingPath, Code::BadPath);
    checkDisk(kernel::makeDirectories(workingDirectoryOf(area)), "makeDirectories");
    checkDisk(shareStagingArea(area), "shareDirectory");
}

void removeDoomedFile(Catalog& catalog, const DoomedFile& file)
{
    const auto status = kernel::fileStatus(file.path);
    if (!status && status.error() != Error::NotFound)
        return;
    if (status && (file.birth == 0 || file.birth == status->identity.birth)) {
        const auto real = realHostPath(file.path);
        if (real && !isCatalogued(catalog, *real) && !removeFile(file.path))
            return;
    }
    try {
        catalog.removeDoomedFile(file.path);
    } catch (const sqlite::Error&) {
        // The file is gone, which is what was asked for. The next start finds nothing to do.
        return;
    }
}

void sweep(State& state)
{
    for (const DoomedFile& file : state.catalog.doomedFiles())
        removeDoomedFile(state.catalog, file);

    const std::string directory = workingDirectoryOf(state.staging);
    for (const std::string& name : kernel::listDirectory(directory).valueOr({})) {
        const std::string path = kernel::joinPath(directory, name);
        const auto real = realHostPath(path);
        if (kernel::matchesWildcard(std::string{"????"}.append(kWorkingExtension), name) && real &&
            !isCatalogued(state.catalog, *real))
            kernel::deleteFile(path);
    }

    // Copies that a file manager made on its way between two volumes, and left when it was ended. No
    // other process runs the file manager yet. A copy that an operation of the journal names is its
    // source, which the replay settles.
    const std::vector<sqlite::Blob> journal = state.catalog.journalRecords(std::numeric_limits<u32>::max());
    const std::string staging{fieldText(state.staging.szPath)};
    for (const std::string& name : kernel::listDirectory(staging).valueOr({})) {
        if (kernel::matchesWildcard(kStagedCopies, name) && !namedByAny(journal, name))
            kernel::deleteFile(kernel::joinPath(staging, name));
    }
}

} // namespace lumaris::server
