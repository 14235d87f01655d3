#include "outside/object-server/commit.h"

#include "base/utility/call.h"
#include "outside/object-server/places.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <limits>

namespace lumaris::server {
namespace {

using kernel::Error;

constexpr unsigned kFirstExtension = 0x001;
constexpr unsigned kFirstTransitExtension = 0xF00;
constexpr unsigned kLastExtension = 0xFFF;

constexpr Routine kCommitRoutine{"OmsSrCommit"};

u32 syncWorkingCopy(Request& request, Stage& stage)
{
    const WorkOnStage unlocked{request, stage};
    const auto file = kernel::File::open(stage.copyPath);
    checkDisk(file.error(), "open");
    checkDisk(file->sync(), "sync");
    const auto size = file->size();
    checkDisk(size.error(), "size");
    require(*size <= std::numeric_limits<u32>::max(), Code::NoSpace);
    return static_cast<u32>(*size);
}

/// The group's first volume with room: of the object's class if there is one, and fixed if it can be.
Volume chooseVolume(Catalog& catalog, const StoredObject& object, u32 size)
{
    std::vector<Volume> volumes = catalog.volumesOfGroup(object.usStgGroup);
    std::for_each(volumes.begin(), volumes.end(), measure);
    std::erase_if(volumes, [&](const Volume& volume) { return volume.ulFreeKb <= size / kKilobyte; });
    require(!volumes.empty(), Code::NoSpace);

    const auto drawbacks = [&](const Volume& volume) {
        return std::pair{volume.bStgClass != object.bStgClass, !volume.isFixed};
    };
    return *std::min_element(volumes.begin(), volumes.end(),
                             [&](const Volume& a, const Volume& b) { return drawbacks(a) < drawbacks(b); });
}

/// One commit, from the moment when its volume is at hand.
class Committer {
public:
    Committer(Request& request, Stage& stage, VolumeId volume, std::string root, u32 size)
        : request_(request), stage_(stage), volume_(volume), root_(std::move(root)), size_(size)
    {}

    void run()
    {
        if (putInPlace(stage_.copyPath))
            stage_.copyPath.clear();
        else
            putCopyInPlace();
    }

private:
    /// The first name made from the handle that neither a file nor a record has.
    std::string freePath(unsigned firstExtension) const
    {
        for (unsigned extension = firstExtension; extension <= kLastExtension; ++extension) {
            std::string path =
                std::string{kDataDirectory} + formatText("\\%08X.%03X", stage_.hObj, extension);
            if (!kernel::pathExists(root_ + path) && !request_.catalog.ownerOfFile(volume_, path))
                return path;
        }
        throw Refusal{Code::NoSpace};
    }

    void makeDataDirectory() const
    {
        const std::string directory = root_ + std::string{kDataDirectory};
        if (kernel::pathExists(directory))
            return;
        checkDisk(kernel::makeDirectory(directory), "makeDirectory");
        checkDisk(kernel::syncDirectory(root_ + '\\'), "syncDirectory");
    }

    /// False, with nothing changed, when the source is on another file system.
    bool putInPlace(const std::string& source)
    {
        // Another commit may have been left unsettled while this one worked without the lock.
        settleCommits(request_.state);
        const StoredObject object = request_.catalog.object(stage_.hObj);
        require(!object.hasFile() || object.volumeId == volume_, Code::VolumeNotAvailable);
        if (!object.hasFile())
            makeDataDirectory();
        const std::string path = object.hasFile() ? std::string{object.szPath} : freePath(kFirstExtension);
        const std::string target = root_ + path;
        const u8 contentClass = stage_.copiedContentClass.value_or(object.bContentClass);

        request_.state.isUnsettled = true;
        request_.catalog.announceCommit({stage_.hObj, source, target, volume_, path, size_, contentClass});
        const Error renamed = kernel::renameFile(
            source, target, object.hasFile() ? kernel::IfExists::Replace : kernel::IfExists::Fail);
        if (failed(renamed)) {
            settleCommits(request_.state);
            if (renamed == Error::BadDrive)
                return false;
            checkDisk(renamed, "renameFile");
        }
        request_.ledger.noteCommit(stage_);
        makeDurable(target);
        return true;
    }

    void makeDurable(const std::string& target) const
    {
        // The rename cannot be taken back: from now on the new contents are the object's, and a failure
        // to say so would have its caller think them lost. So a sync that fails twice is only logged.
        const std::string_view directory = kernel::directoryOf(target);
        if (failed(kernel::syncDirectory(directory))) {
            if (const Error error = kernel::syncDirectory(directory); failed(error)) {
                LmsStatus status;
                Call{kCommitRoutine, &status}.log(Code::VolumeNotAvailable, Site{1},
                                                  {"syncDirectory", error});
            }
        }
        try {
            settleCommits(request_.state);
        } catch (const sqlite::Error&) {
            // The announcement is durable and so is the commit. The next request settles it.
            return;
        }
    }

    /// A rename cannot cross file systems, so the file is copied to the volume first.
    void putCopyInPlace()
    {
        makeDataDirectory();
        const DoomedFile transit{root_ + freePath(kFirstTransitExtension)};
        request_.catalog.addDoomedFile(transit);
        const kernel::ScopeExit removal{[&] { removeTransit(transit); }};
        {
            const WorkOnStage unlocked{request_, stage_};
            checkDisk(kernel::copyFile(stage_.copyPath, transit.path), "copyFile");
        }
        require(putInPlace(transit.path), Code::VolumeNotAvailable);
    }

    void removeTransit(const DoomedFile& transit) const noexcept
    {
        try {
            removeDoomedFile(request_.catalog, transit);
        } catch (const std::exception&) {
            // It stays doomed, and the next start removes it.
            return;
        }
    }

    Request& request_;
    Stage& stage_;
    VolumeId volume_;
    std::string root_;
    u32 size_;
};

bool hasHappened(const AnnouncedCommit& commit)
{
    // A power cut can lose the source's name as well, so its absence alone proves nothing.
    const auto target = kernel::fileStatus(commit.target);
    return !kernel::pathExists(commit.source) && target && target->size == commit.size;
}

void complete(Catalog& catalog, const AnnouncedCommit& commit)
{
    StoredObject object = catalog.object(commit.hObj);
    if (!object.hasFile())
        object.bStgClass = catalog.volume(commit.volumeId).bStgClass;
    object.volumeId = commit.volumeId;
    copyText(object.szPath, commit.path);
    object.ulFileSize = commit.size;
    object.bContentClass = commit.contentClass;
    object.fsFlags &= static_cast<u16>(~(kNoFile | kSizeUnknown));
    catalog.updateObject(object);
}

} // namespace

void commit(Request& request, Stage& stage)
{
    const u32 size = syncWorkingCopy(request, stage);
    const StoredObject object = request.catalog.object(stage.hObj);
    const Volume volume = object.volumeId != kNoVolume ? request.catalog.volume(object.volumeId)
                                                       : chooseVolume(request.catalog, object, size);
    const auto mounted = reach(request, stage, volume);
    Committer{request, stage, volume.ulVolumeId, mounted->root(), size}.run();
}

void settleCommits(State& state)
{
    if (!state.isUnsettled)
        return;
    for (const AnnouncedCommit& commit : state.catalog.announcedCommits()) {
        Catalog::Change change{state.catalog};
        if (hasHappened(commit))
            complete(state.catalog, commit);
        state.catalog.withdrawCommit(commit.hObj);
        change.commit();
    }
    state.isUnsettled = false;
}

} // namespace lumaris::server
