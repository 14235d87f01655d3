// The stager: it names the file for each open, and commits or discards that file at the end.

#include "outside/object-server/commit.h"
#include "outside/object-server/functions/function_table.h"
#include "outside/object-server/places.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "store/staging.h"

#include <algorithm>
#include <numeric>

namespace lumaris::server {
namespace {

using kernel::Error;
using store::StageId;

// The name starts with a backslash and can follow either the staging path or the share name. Stage
// 26 gives `\001A` between the directory and the extension.
std::string workingName(const Stage& stage)
{
    return std::string{kWorkingDirectory}.append(formatText("\\%04X", stage.id)).append(kWorkingExtension);
}

/// Gives the stage a file of its own, empty without a source, and answers how its client reaches it.
std::string makeCopy(Request& request, Stage& stage, const std::string& source)
{
    // The path is recorded before the file is written, so `setStagingAreas` also counts a copy
    // that is still in progress.
    stage.copyPath = request.state.staging.szPath + workingName(stage);
    {
        // This scope ends before the stage's state is examined again below.
        const WorkOnStage unlocked{request, stage};
        constexpr kernel::OpenOptions kEmpty{kernel::Access::Write, kernel::Disposition::Replace};
        if (source.empty())
            checkDisk(kernel::File::open(stage.copyPath, kEmpty).error(), "open");
        else if (const Error error = kernel::copyFile(source, stage.copyPath, kernel::Durability::Unsynced);
                 error == Error::NotFound)
            throw Refusal{Code::FileNotFound, "copyFile", error};
        else
            checkDisk(error, "copyFile");
    }
    // An abort during the copying merely sets a flag. Here it turns the finished copy into a
    // refusal, and the caller's guard ends the stage.
    require(!stage.abort.stop_requested(), Code::StageAborted);
    // From now on `abortStage` has nothing to abort, and `endStage` may commit.
    stage.isReady = true;
    // A client on another machine gets the path through the share, one on this machine the local
    // path. Both lead to the same file.
    if (stage.isRemote)
        return "\\\\" + request.state.machineName + '\\' + kStagingShareName + workingName(stage);
    return stage.copyPath;
}

/// The file for the stage, or nothing when it must first be fetched from a volume that needs mounting.
std::optional<std::string> stageAtOnce(Request& request, Stage& stage)
{
    const StoredObject object = request.catalog.object(stage.hObj);
    // A copy target will have its contents replaced, so fetching the old ones would be wasted,
    // even from a volume that needs mounting.
    if (!object.hasFile() || stage.isCopyTarget)
        return makeCopy(request, stage, {});
    const Volume volume = request.catalog.volume(object.volumeId);
    if (!volume.isFixed)
        return std::nullopt;

    std::string committed = reach(request, stage, volume)->root() + object.szPath;
    // The committed file itself is handed out just to a local reader, and only if its path fits: a
    // length of `kObjectPathSize` is already too long. A writer gets a copy so that the object
    // stays unchanged until the commit.
    if (isWritable(stage.mode) || stage.isRemote || committed.size() >= kObjectPathSize)
        return makeCopy(request, stage, committed);
    // `copyPath` stays empty here, so this stage does not prevent moving the staging area.
    stage.isReady = true;
    return committed;
}

/// The open that has no stage yet, of the client who holds the record's lock.
Open& openToStage(Ledger& ledger, HOBJ hObj, LockToken token, OpenMode mode)
{
    const Lock* lock = ledger.lockOf(hObj);
    require(lock && lock->token == token, Code::ReopenRefused);
    // The client is taken from the lock and not from the request, and the token proves the
    // connection between the two.
    const Client* asker = lock->holder;
    const std::vector<Open*> opens = ledger.opensOf(hObj);
    // The newest, since an older one without a stage is just being closed.
    const auto found = std::find_if(opens.rbegin(), opens.rend(), [&](const Open* open) {
        return open->client == asker && open->mode == mode && open->stageId == store::kNoStage;
    });
    require(found != opens.rend(), Code::ReopenRefused);
    return **found;
}

Reply stageOne(Request& request, HOBJ hObj, u16 flags, LockToken token, OpenMode mode, Bytes machine)
{
    // The open is looked up before the stage begins, so a refused token leaves no stage behind.
    // The lookup needs the record lock, which must therefore not be released earlier.
    Stage& stage = request.ledger.beginStage(hObj, openToStage(request.ledger, hObj, token, mode));
    kernel::ScopeExit failure{[&] { request.ledger.endStage(stage); }};
    stage.isRemote = !equalsIgnoringCase(machineIn(machine), request.state.machineName);
    stage.isCopyTarget = (flags & store::kStageForCopy) != 0 && isWritable(mode);
    // From here on the open protects the object, so nobody need wait for the copy.
    if ((flags & store::kStageKeepsLock) == 0)
        request.ledger.unlockRecord(hObj, token);

    // No path is not a failure. The stage is kept, and its number is in the reply for the call to
    // `stageTwo`.
    const std::optional<std::string> path = stageAtOnce(request, stage);
    failure.dismiss();
    Reply reply = recordReply(store::StageOneReply{.stageId = stage.id, .file = {.rest = path.value_or("")}});
    // `usAux` tells the two outcomes apart: the stage's number when the file is ready, otherwise
    // the request for the second step.
    reply.usAux = path ? stage.id : store::kSecondStepNeeded;
    return reply;
}

void reserveRoom(Request& request, Stage& stage, u64 size)
{
    const auto& stages = request.ledger.stages();
    // The sum takes its type from the starting value, so a plain 0 would add up in `int`.
    const u64 taken = std::accumulate(stages.begin(), stages.end(), u64{0}, [](u64 sum, const auto& entry) {
        return sum + entry.second.reservedBytes;
    });
    // If 600 bytes of a limit of 1000 are taken, 400 more fit and 401 are refused.
    require(taken + size <= request.state.staging.ulCapacityKb * kKilobyte, Code::NoSpace);
    stage.reservedBytes = size;
}

Reply stageTwo(Request& request, StageId id, u16 /*flags*/, LockToken /*token*/, OpenMode /*mode*/,
               u8 /*accessMode*/, u32 /*first*/, u32 /*second*/)
{
    Stage* stage = request.ledger.findStage(id);
    require(stage != nullptr, Code::StageAborted);
    // This check must come before the guard below. Otherwise a repeated call would end a stage
    // that is ready or that another call is working on.
    require(!stage->isReady && !stage->isBusy, store::kMalformedMessage);
    kernel::ScopeExit failure{[&] { request.ledger.endStage(*stage); }};
    // Catches an abort that came between the two steps; the guard then ends the stage.
    require(!stage->abort.stop_requested(), Code::StageAborted);

    const StoredObject object = request.catalog.object(stage->hObj);
    // Room is reserved before the volume is reached, so nothing is mounted for a copy that would
    // not fit.
    reserveRoom(request, *stage, object.ulFileSize);
    const auto mounted = reach(request, *stage, request.catalog.volume(object.volumeId));
    const std::string source = mounted->root() + object.szPath;
    require(kernel::pathExists(source), Code::VolumeNotAvailable);
    const std::string path = makeCopy(request, *stage, source);
    failure.dismiss();
    return recordReply(store::StagedFile{.rest = path});
}

Reply abortStage(Request& request, StageId id)
{
    Stage* stage = request.ledger.findStage(id);
    // A stage can be aborted until its file is ready. The stage is not ended here, as that is left
    // to the call that notices the flag.
    require(stage && !stage->isReady, Code::NothingToAbort);
    stage->abort.request_stop();
    return {};
}

/// Whatever goes wrong, a commit's caller is told only whether more room would help.
void commitOrRefuse(Request& request, Stage& stage)
{
    try {
        commit(request, stage);
    } catch (Refusal& refusal) {
        // The exception is caught by reference and changed in place, so the bare `throw` passes it
        // on with the new code.
        refusal.code = refusal.code == Code::NoSpace ? Code::NoSpace : Code::VolumeNotAvailable;
        throw;
    } catch (const sqlite::Error& error) {
        // A full catalog is reported like a full disk. What is thrown from here does not pass
        // through the handler above.
        checkDisk(error.kind() == sqlite::ErrorKind::Full ? Error::DiskFull : Error::DeviceFailure,
                  "catalog");
    }
}

Reply endStage(Request& request, StageId id, u16 flags, LockToken token)
{
    const bool isReopen = (flags & store::kStageKeepsLock) != 0;
    const bool asksCommit = (flags & store::kStageCommit) != 0;
    Stage* stage = request.ledger.findStage(id);
    // A stage that is unknown, busy or not ready cannot be committed, but giving it up succeeds,
    // even for a number that no longer exists.
    if (!stage || stage->isBusy || !stage->isReady) {
        require(!asksCommit, Code::FileNotFound);
        if (stage)
            request.ledger.abandonStage(*stage);
        return {};
    }
    // The commit works without the record lock, so the lock can go first. A reopen keeps it.
    if (!isReopen)
        request.ledger.unlockRecord(stage->hObj, token);

    bool isDone = false;
    const kernel::ScopeExit end{[&] {
        // The stage survives in one case: the commit for a reopen failed and the client is still
        // there, whose working copy is then not lost.
        if (isDone || !isReopen || !stage->client)
            request.ledger.endStage(*stage);
    }};
    // For a copy target the commit flag does not count. It is committed if a put has delivered the
    // content class, and otherwise discarded.
    if (stage->isCopyTarget ? stage->copiedContentClass.has_value() : asksCommit && isWritable(stage->mode))
        commitOrRefuse(request, *stage);
    isDone = true;
    return {};
}

/// Nothing is kept in the staging area between opens, so there is nothing to fetch ahead.
Reply delayStage(Request& request, HOBJ hObj, u8 /*accessMode*/)
{
    require(!request.catalog.object(hObj).isDeleted(), Code::ObjectDeleted);
    return {};
}

/// An object that was never committed is empty, and so is the file that its caller gets.
Reply getStagedFileCopy(Request& request, HOBJ hObj)
{
    require(!request.catalog.object(hObj).hasFile(), Code::AccessDenied);
    // The name depends on the handle alone, so repeated calls lead to the same file. Handle 42
    // gives `\0000002A.OUT`.
    const std::string path = request.state.staging.szPath + formatText("\\%08X.OUT", hObj);
    checkDisk(kernel::File::open(path, {kernel::Access::Write, kernel::Disposition::OpenOrCreate}).error(),
              "open");
    return recordReply(store::ReleasedFile{.path = path});
}

Reply queryMachineStages(Request& request, Bytes machine)
{
    std::vector<store::MachineStage> found;
    for (const auto& [id, stage] : request.ledger.stages()) {
        // A stage can be without a client, so the pointer is tested first.
        if (stage.client && equalsIgnoringCase(stage.client->machine, machineIn(machine)))
            found.push_back({stage.hObj, id});
    }
    // The count's two bytes are set aside first, so that `appendList` includes them in the reply's
    // limit. They are filled in afterwards, when the vector no longer grows.
    Reply reply{.data = std::vector<u8>(sizeof(u16))};
    const u16 count = appendList<store::MachineStage>(reply.data, found);
    ByteWriter{MutableBytes{reply.data}}.writeU16(count);
    return reply;
}

Reply getObjectStages(Request& /*request*/, HOBJ /*hObj*/)
{
    return recordReply(store::ObjectStages{});
}

Reply queryStagingAreas(Request& request)
{
    return listReply<StagingArea>(std::array{request.state.staging});
}

Reply setStagingAreas(Request& request, u16 count, Bytes areas)
{
    require(count == 1, Code::BadStagingAreaCount);
    const auto area = recordIn<StagingArea>(areas);
    const std::string path = area.szPath;
    require(isFullPath(path), Code::BadPath);
    // The added backslash makes `D:` mean the root of the drive and not its current directory. A
    // missing path gives an empty status and is refused here too.
    require(kernel::fileStatus(path + '\\').valueOr({}).isDirectory(), Code::PathNotFound);

    // Workstations reach their copies through the share, which is about to lead elsewhere.
    const auto& stages = request.ledger.stages();
    const bool hasCopies = std::any_of(stages.begin(), stages.end(),
                                       [](const auto& entry) { return !entry.second.copyPath.empty(); });
    // With copies present, the same path is still accepted, so the capacity can be changed at any
    // time.
    require(!hasCopies || equalsIgnoringCase(path, request.state.staging.szPath), Code::ObjectBusy);

    Catalog::Change change{request.catalog};
    request.catalog.setStagingArea(area);
    // If preparing the new area or the commit fails, the share is led back to the old one. This
    // relies on `state.staging` still holding the old area, so it is replaced last.
    kernel::ScopeExit undo{[&] { shareStagingArea(request.state.staging); }};
    prepareStagingArea(area);
    change.commit();
    undo.dismiss();
    request.state.staging = area;
    return {};
}

constexpr Answerer kFunctions[] = {
    answered<stageOne>(StagerFunction::StageOne),
    answered<stageTwo>(StagerFunction::StageTwo),
    answered<delayStage>(StagerFunction::DelayStage),
    answered<abortStage>(StagerFunction::AbortStage),
    answered<endStage>(StagerFunction::EndStage),
    answered<getStagedFileCopy>(StagerFunction::GetStagedFileCopy),
    answered<queryMachineStages>(StagerFunction::QueryMachineStages),
    answered<queryStagingAreas>(StagerFunction::QueryStagingAreas),
    answered<setStagingAreas>(StagerFunction::SetStagingAreas),
    answered<getObjectStages>(StagerFunction::GetObjectStages),
};

} // namespace

// The table has static storage, so the returned span stays valid.
FunctionTable stagerFunctions()
{
    return kFunctions;
}

} // namespace lumaris::server
