// The start-up of the file manager and the replay of its journal. The first process of the machine to
// start the library settles each operation that an earlier life of it left registered: from the catalog
// it decides which copy of the file is left over, deletes it or defers its deletion, and only then
// takes the record out of the journal, so that a replay ended half way is simply run again.

#include "storage/filemgr/journal.h"

#include "platform/kernel/memory.h"
#include "platform/kernel/process_lock.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/volume.h"
#include "store/catalog.h"
#include "store/protocol/record_codec.h"
#include "store/request.h"

#include <cstring>
#include <memory>
#include <vector>

namespace lumaris {
namespace {

using namespace filemgr;
using store::ServerFunction;

constexpr Routine kInit{"OmsFmInit", tracedAsEntry(TraceClass::StorageManagement, 1221)};
constexpr Routine kRecoverAll{"RecoverAllOps", tracedAsInternal(TraceClass::StorageManagement, 1222)};
constexpr Routine kRecoverOp{"OmsFmRecoverOp", tracedAsInternal(TraceClass::StorageManagement, 1223)};
constexpr Routine kDeferDeletion{"OmsWsMigDelFileDefrd",
                                 tracedAsInternal(TraceClass::StorageManagement, 1224)};
constexpr Routine kCommitDeletion{"OmsFmCommitDelFileOp",
                                  tracedAsInternal(TraceClass::StorageManagement, 1225)};

constexpr std::string_view kLibraryName = "QORNOMFM";
// Five minutes. It bounds how long a process waits for another that is replaying the journal, so a
// replay that takes longer makes the waiting ones fail with NoLock.
constexpr kernel::Milliseconds kStartupWait = 300'000;
/// As many records as one reply of the journal's listing holds.
constexpr u16 kFullListing = 120;

// These three values are the staging record's defaults. 2,097,152 bytes divided by 33 is 63,550,
// so an area left at them counts as nearly full below about 62 KiB; the interval is 600 s, ten
// minutes.
constexpr u32 kStagingCapacity = 2'097'152;
constexpr u16 kLowSpaceDivisor = 33;
constexpr u32 kMessageInterval = 600;

// The library's data that all its processes share. It lies two bytes into its block, so that the
// start-up lock at offset 2 is aligned. The staging record's own lock word would then lie two bytes off
// alignment, where a lock cannot work, so the count's lock follows the exported data instead and that
// word stays 0.
#pragma pack(push, 2)
struct SharedData {
    // 1 from the creation of the block until a replay has run to its end, whatever its result;
    // only then is `usStartupResult` valid. Both words are read and changed under `startup`.
    u16 usRecoveryPending;
    kernel::ProcessLock startup;
    u16 usStartupResult;
    u8 stagingAreas[kStagingRecordSize]; ///< `_LOCALSTAGINGAREAS`
    u16 usNumStagingAreas;
    u8 skip[9];
    u8 unused;
    u8 fSkipStrategyOn;
    // Brings the next lock to offset 338, which is 340 in the block and so a multiple of 4.
    u8 padding[3];
    kernel::ProcessLock stagingCount;
};
#pragma pack(pop)
// Other processes and the exported pointers reach these fields by their place, so the asserts stop
// a build in which a changed field moves them.
static_assert(offsetof(SharedData, startup) == 2 && offsetof(SharedData, usStartupResult) == 6);
static_assert(offsetof(SharedData, stagingAreas) == 8 && offsetof(SharedData, usNumStagingAreas) == 322);
static_assert(offsetof(SharedData, skip) == 324 && offsetof(SharedData, fSkipStrategyOn) == 334);
constexpr size_t kSharedOffset = 2;
static_assert((kSharedOffset + offsetof(SharedData, stagingCount)) % 4 == 0);

// Gives the block its first content. The writes to the staging record follow the offsets of
// StagingField and must add up to its 314 bytes; an entry put in between would shift all that
// follow.
void fillSharedData(SharedData& data)
{
    data.usRecoveryPending = 1;
    ByteWriter staging{MutableBytes{data.stagingAreas}};
    staging.writeU32(kStagingCapacity);
    staging.writeU32(0);
    staging.writeI32(kStagingCapacity);
    // The area starts undefined: its capacity and directory are only defaults until the owner sets
    // this word.
    staging.writeU16(0);
    staging.writePaddedText("C:\\", 256);
    // Covers the area's name and the times of the two next warnings, from 270 to 308, where the
    // divisor follows.
    staging.fill(30 + 4 + 4);
    staging.writeU16(kLowSpaceDivisor);
    staging.writeU32(kMessageInterval);
    data.fSkipStrategyOn = 1;
}

SharedData* sharedData()
{
    // Set up once in each process, at the first call, and the language makes other threads wait
    // for it. A null is kept too: a process that could not get the block does not try again.
    static SharedData* const data = [] {
        auto* block = static_cast<u8*>(
            kernel::librarySharedBlock(kLibraryName, kSharedOffset + sizeof(SharedData), [](void* memory) {
                // The empty braces set to zero what fillSharedData does not write, among it the
                // skip record and the number of staging areas.
                auto* fresh = new (static_cast<u8*>(memory) + kSharedOffset) SharedData{};
                fillSharedData(*fresh);
            }));
        // The null test comes before the offset is added; otherwise a missing block would turn
        // into a pointer that is not null, and the callers' tests would miss it.
        return block ? reinterpret_cast<SharedData*>(block + kSharedOffset) : nullptr;
    }();
    return data;
}

Code sendBytes(ServerFunction function, Bytes bytes, LmsStatus* pStatus)
{
    return serverRequest(function, pStatus, "R", static_cast<unsigned>(bytes.size()), bytes.data());
}

/// The reply's segment, given back when it goes.
using Reply = std::unique_ptr<u8[], kernel::SegmentDeleter>;

// The caller owns the segment from here on, so this may be called only once for each reply; a
// second owner would free it again.
Reply takeReply(const LmsStatus& status)
{
    return Reply{status.valueAs<u8>()};
}

/// The volume registry's id of a volume.
Code volumeId(Call& call, const mount::Identity& volume, u32& id, Site site)
{
    LmsStatus status = chainedTo(*call.status());
    const Code code =
        serverRequest(ServerFunction::VolumeNameToId, &status, "ZL", volume.name.c_str(), volume.number);
    // Whatever the server's reason, the call ends up with VolumeIdUnknown. isUndecided knows that
    // code, so during a replay the journal record is kept for the next one.
    if (code != Code::Ok)
        return call.fail(Code::VolumeIdUnknown, site, {"OmsSrVolRegNameToID", code});
    id = static_cast<u32>(status.ulValue);
    return Code::Ok;
}

// Which copy of the file is left over and must go. Nothing has two meanings, that there is nothing
// to delete and that no decision was possible; the code in the Call tells them apart.
enum class Outcome : u8 { Nothing, DeleteSource, DeleteDestination, DeleteBoth };

/// A code that leaves the operation's outcome open: its record waits for the next replay.
bool isUndecided(Code code)
{
    // These are the codes that the decision steps below leave in the Call when the catalog or the
    // registry could not be asked or changed. OmsFmRecoverOp reads them from there.
    return code == Code::VolumeIdUnknown || code == Code::DeferredNotListed || code == Code::JournalNotRead ||
           code == Code::JournalUpdateRefused;
}

// Settles the deletion of a file that no object names. With a count of 0 no deferred deletion
// stands behind the operation, so the file is simply to be deleted. Otherwise the question is
// whether that deferred deletion is still listed.
Outcome recoverFileDelete(Call& call, const Operation& operation)
{
    if (operation.usCount == 0)
        return Outcome::DeleteSource;
    u32 id = 0;
    if (volumeId(call, operation.source, id, Site{1}) != Code::Ok)
        return Outcome::Nothing;
    // Object handle 0 asks for the deferred functions that belong to no object, which is how
    // OmsWsMigDelFileDefrd enters them.
    LmsStatus status = chainedTo(*call.status());
    const Code listed = serverRequest(ServerFunction::QueryObjectDeferred, &status, "L", HOBJ{0});
    // The server answers this way when nothing is listed for the handle, so it is an empty list
    // and not a failure.
    if (listed == Code::BadObjectHandle)
        return Outcome::DeleteSource;
    if (listed != Code::Ok) {
        call.fail(Code::DeferredNotListed, Site{2}, {"OmsSrDbQueryObjDefrdFunctions", listed});
        return Outcome::Nothing;
    }
    const Reply reply = takeReply(status);
    // The bytes are bounded by the segment's real size, and a missing reply gives an empty range.
    // The number of entries comes from the status block.
    ByteReader reader{Bytes{reply.get(), reply ? kernel::segmentSize(reply.get()).valueOr(0) : 0}};
    // An entry that matches in all three values will still have the file deleted, so nothing is
    // added and only the journal record goes. Without a match the deletion is deferred anew.
    for (const DeferredFunction& waiting : store::decodeList<DeferredFunction>(reader, status.usAux))
        if (waiting.ulVolumeId == id && waiting.ulPathId == operation.ulPathId &&
            waiting.bStgClass == operation.source.stgClass)
            return Outcome::Nothing;
    return Outcome::DeleteSource;
}

// Name, number and path must all agree. The same path on another volume is another file, and the
// storage class is not compared.
bool names(const OmsObjectRecord& record, const mount::Identity& volume, std::string_view path)
{
    return record.szVolumeName == volume.name && record.ulVolumeSerial == volume.number &&
           record.szPath == path;
}

// Finishes the deletion of a marked object in the order deferred functions, catalog record, file.
// If the replay ends after the record is gone, the next one gets BadObjectHandle for the object
// and again chooses to delete the source, so the file is not forgotten.
Outcome recoverObjectDelete(Call& call, const Operation& operation, const OmsObjectRecord& record)
{
    if ((record.fsFlags & kDeletionPending) == 0) {
        // No operation deletes an object that is not marked: this record is not one of ours to act on,
        // and the object's only file stays.
        call.log(Code::InternalFailure, Site{3}, {"OmsFmRecoverOp"});
        return Outcome::Nothing;
    }
    LmsStatus status = chainedTo(*call.status());
    const Code listed = serverRequest(ServerFunction::QueryObjectDeferred, &status, "L", operation.hObj);
    // BadObjectHandle means that the object has no deferred functions left, so the step that drops
    // them is skipped.
    if (listed != Code::Ok && listed != Code::BadObjectHandle) {
        call.fail(Code::DeferredNotListed, Site{4}, {"OmsSrDbQueryObjDefrdFunctions", listed});
        return Outcome::Nothing;
    }
    if (listed == Code::Ok) {
        // Only the fact that there are entries matters here, so the list is freed unread, before
        // the status block is used again.
        takeReply(status).reset();
        status = chainedTo(*call.status());
        if (const Code code = serverRequest(ServerFunction::DeleteOldestDeferred, &status, "LS",
                                            operation.hObj, unsigned{operation.usCount});
            code != Code::Ok) {
            call.fail(Code::JournalUpdateRefused, Site{5}, {"OmsSrDbDelOldestDefrd", code});
            return Outcome::Nothing;
        }
    }
    status = chainedTo(*call.status());
    if (const Code code = serverRequest(ServerFunction::DeleteRecord, &status, "L", operation.hObj);
        code != Code::Ok) {
        call.fail(Code::JournalUpdateRefused, Site{6}, {"OmsSrDbDeleteRecord", code});
        return Outcome::Nothing;
    }
    // The file is left over only if the operation was registered with one on a volume; for an
    // object without one, the deletion ends with its record.
    return (operation.fsFlags & kOperationFileOnVolume) != 0 ? Outcome::DeleteSource : Outcome::Nothing;
}

// Decides by what the catalog says now, not by how far the operation had come. The object's record
// is locked while it decides, so once the read has succeeded each path must reach the
// OmsWsPutRecord below.
Outcome recoverObjectOperation(Call& call, const Operation& operation)
{
    const bool copies = (operation.fsFlags & kOperationCopies) != 0;
    OmsObjectRecord record;
    LockToken token = 0;
    LmsStatus status = chainedTo(*call.status());
    const Code read = OmsWsGetRecord(operation.hObj, &record, &token,
                                     kRecordData | kRecordLock | kRecordQuiet | kRecordRetry, &status);
    if (read == Code::BadObjectHandle)
        // Neither copy of an object that is gone is named by anything.
        return copies ? Outcome::DeleteBoth : Outcome::DeleteSource;
    if (read != Code::Ok) {
        call.fail(Code::JournalNotRead, Site{7}, {"OmsWsGetRecord", read});
        return Outcome::Nothing;
    }

    // A move from volume A to B that broke off before the catalog changed finds the record naming
    // A, so the copy on B goes. After the change it names B, and the copy on A goes. If it names
    // neither and the source lay on a volume, the object has moved on and nothing is touched. For
    // a staged source, any record that does not name the destination means that the destination
    // goes.
    Outcome outcome = Outcome::Nothing;
    if (!copies)
        outcome = recoverObjectDelete(call, operation, record);
    else if (names(record, operation.destination, operation.destinationPath))
        outcome = Outcome::DeleteSource;
    else if (!names(record, operation.source, operation.sourcePath) &&
             (operation.fsFlags & kOperationSourceOnVolume) != 0)
        outcome = Outcome::Nothing;
    else
        outcome = Outcome::DeleteDestination;

    status = chainedTo(*call.status());
    // Gives back the lock alone, without record data. If that fails, nothing is deleted:
    // JournalRecordKept makes OmsFmRecoverOp stop, and the record waits for the next replay.
    if (const Code code = OmsWsPutRecord(operation.hObj, kRecordLock, nullptr, token, &status);
        code != Code::Ok) {
        call.fail(Code::JournalRecordKept, Site{8}, {"OmsWsPutRecord", code});
        return Outcome::Nothing;
    }
    return outcome;
}

/// Deletes the copy at once when it is a staged one, else defers it. A copy that is gone counts as
/// deleted.
Code settleCopy(Call& call, const mount::Identity& volume, const std::string& path, bool staged)
{
    // An operation may have been registered before its target had a name; there is nothing to
    // remove then.
    if (path.empty())
        return Code::Ok;
    LmsStatus status = chainedTo(*call.status());
    if (staged) {
        // A staged path is complete with its drive, so it goes without volume and mount path, and
        // no volume is checked.
        const Code code = OmsFmFileDelete(nullptr, "", path.c_str(), &status);
        if (code != Code::Ok && code != Code::FileNotFound)
            return call.fail(code, Site{9}, {"OmsFmFileDelete", code});
        return Code::Ok;
    }
    if (volume.name.empty())
        return Code::Ok;
    // The file is not deleted here, since its volume need not be mounted at start-up. The deferral
    // needs only the registry and the object server.
    const Code code = OmsWsMigDelFileDefrd(volume, path, &status);
    if (code != Code::Ok)
        return call.fail(code, Site{10}, {"OmsFmDelFileDefrd", code});
    return Code::Ok;
}

Code settle(Call& call, const Operation& operation, Outcome outcome)
{
    // Both bits are masked and compared with the first alone: the source is staged when the
    // operation copies and its source is not on a volume. A plain deletion lacks the copy bit and
    // so never counts as staged.
    const bool stagedSource =
        (operation.fsFlags & (kOperationCopies | kOperationSourceOnVolume)) == kOperationCopies;
    // If the source cannot be settled, the destination is not tried. The journal record then
    // stays, and the next replay does both again; a staged copy already gone passes as deleted,
    // and a deletion deferred twice counts once.
    if (outcome == Outcome::DeleteSource || outcome == Outcome::DeleteBoth)
        if (const Code code = settleCopy(call, operation.source, operation.sourcePath, stagedSource);
            code != Code::Ok)
            return code;
    if (outcome == Outcome::DeleteDestination || outcome == Outcome::DeleteBoth)
        return settleCopy(call, operation.destination, operation.destinationPath, false);
    return Code::Ok;
}

/// Settles each record of the journal. Answers how many records it took out.
Code RecoverAllOps(LmsStatus* pStatus)
{
    // Answers a code: an error only when the journal cannot be listed. Records that could not be
    // settled stay in the journal and do not change the Ok.
    Call call{kRecoverAll, pStatus};
    // Settled records leave the journal, so each new listing shows others. 250 records that can
    // all be settled take three rounds, of 120, 120 and 10, and the short last one ends the loop.
    for (;;) {
        LmsStatus status = chainedTo(*call.status());
        const Code listed = serverRequest(ServerFunction::QueryOperations, &status, "");
        if (listed != Code::Ok)
            return call.fail(Code::JournalNotRead, Site{1}, {"OmsSrDbQueryExecOps", listed});
        const u16 count = status.usAux;
        const Reply reply = takeReply(status);
        u16 settled = 0;
        for (u16 index = 0; index < count; ++index) {
            // Each record has its own status block, so one that fails neither stops the others nor
            // disturbs the listing's answer.
            LmsStatus each = chainedTo(*call.status());
            const Operation operation =
                decodeOperation(Bytes{reply.get() + index * kOperationSize, kOperationSize});
            if (OmsFmRecoverOp(operation, &each) == Code::Ok)
                ++settled;
        }
        // A full listing may have left records out; a listing that settled nothing would come again.
        if (count < kFullListing || settled == 0)
            return call.finish(Code::Ok);
    }
}

} // namespace

namespace filemgr {

bool joinSharedData()
{
    return sharedData() != nullptr;
}

u8* skipRecord()
{
    SharedData* data = sharedData();
    return data ? data->skip : nullptr;
}

// The lock is in the shared block and so holds between processes. It has its own place behind the
// exported data, not in the staging record that it guards.
kernel::ProcessLock* stagingCountLock()
{
    SharedData* data = sharedData();
    return data ? &data->stagingCount : nullptr;
}

// Must stay the exact reverse of decodeOperation, since OmsFmRecoverOp encodes a decoded record
// again to have it taken out. The fields lie without gaps: 15 bytes of numbers, the source's
// identity at 15, its path at 34, the destination's identity at 290 and its path at 309.
std::array<u8, kOperationSize> encodeOperation(const Operation& operation)
{
    const auto identity = [](const mount::Identity& volume) {
        std::array<u8, mount::kIdentitySize> bytes{};
        mount::writeIdentity(bytes, volume);
        return bytes;
    };
    std::array<u8, kOperationSize> bytes{};
    ByteWriter writer{MutableBytes{bytes}};
    writer.writeU32(operation.hObj);
    writer.writeU16(operation.fsFlags);
    writer.writeU16(operation.usCount);
    writer.writeU32(operation.ulPathId);
    writer.writeU16(operation.usStgGroup);
    writer.writeU8(operation.bStgClass);
    writer.writeBytes(identity(operation.source));
    // Cut to one less than the field so that an end mark always fits: of a source path, at most
    // 255 characters are kept.
    writer.writePaddedText(std::string_view{operation.sourcePath}.substr(0, kSourcePathSize - 1),
                           kSourcePathSize);
    writer.writeBytes(identity(operation.destination));
    writer.writePaddedText(std::string_view{operation.destinationPath}.substr(0, kDestinationPathSize - 1),
                           kDestinationPathSize);
    return bytes;
}

Operation decodeOperation(Bytes bytes)
{
    ByteReader reader{bytes};
    Operation operation;
    operation.hObj = reader.readU32();
    operation.fsFlags = reader.readU16();
    operation.usCount = reader.readU16();
    operation.ulPathId = reader.readU32();
    operation.usStgGroup = reader.readU16();
    operation.bStgClass = reader.readU8();
    // The identity is read from the whole record by its offset, 4 + 2 + 2 + 4 + 2 + 1 = 15, which
    // does not move the reader; the skip after it does. Both must change together when a field is
    // added.
    operation.source = mount::readIdentity(bytes.subspan(15, mount::kIdentitySize));
    reader.skip(mount::kIdentitySize);
    operation.sourcePath = reader.readPaddedText(kSourcePathSize);
    operation.destination = mount::readIdentity(bytes.subspan(290, mount::kIdentitySize));
    reader.skip(mount::kIdentitySize);
    operation.destinationPath = reader.readPaddedText(kDestinationPathSize);
    return operation;
}

Code OmsFmRecoverOp(const Operation& operation, LmsStatus* pStatus)
{
    Call call{kRecoverOp, pStatus};
    const Outcome outcome = (operation.fsFlags & kOperationOnObject) == 0
                                ? recoverFileDelete(call, operation)
                                : recoverObjectOperation(call, operation);
    // An outcome of Nothing would otherwise look settled and the record would be taken out. The
    // code in the Call shows that the question is still open.
    if (isUndecided(call.code()) || call.code() == Code::JournalRecordKept)
        return call.code();
    // The left-over copy is settled before the record is taken out. In the reverse order, a crash
    // between the two would leave a file that nothing knows of.
    if (const Code code = settle(call, operation, outcome); code != Code::Ok)
        return code;

    const auto bytes = encodeOperation(operation);
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = sendBytes(ServerFunction::DeregisterOperation, bytes, &status); code != Code::Ok)
        return call.fail(Code::JournalRecordKept, Site{11}, {"OmsSrDbDeRegExecOp", code});
    return call.finish(Code::Ok);
}

// Enters a path for the file and then a deferred deletion that names it by the path's id. The path
// must come first, because the id is the server's answer to it.
Code OmsWsMigDelFileDefrd(const mount::Identity& volume, std::string_view path, LmsStatus* pStatus)
{
    Call call{kDeferDeletion, pStatus};
    u32 id = 0;
    if (const Code code = volumeId(call, volume, id, Site{1}); code != Code::Ok)
        return code;
    // The request needs text with an end mark, which a string_view does not promise.
    const std::string text{path};
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = serverRequest(ServerFunction::AddPath, &status, "Z", text.c_str());
        code != Code::Ok)
        return call.fail(Code::JournalUpdateRefused, Site{2}, {"OmsSrDbMigAddPath", code});
    const auto pathId = static_cast<u32>(status.ulValue);
    // Handle 0 because the file belongs to no object any more; the entry is found again by volume
    // id, path id and class.
    const DeferredFunction deletion{0, DeferredKind::DeleteFile, volume.stgClass, 0, id, pathId};
    status = chainedTo(*call.status());
    if (const Code code = sendBytes(ServerFunction::AddDeferred, store::encoded(deletion), &status);
        code != Code::Ok) {
        // Without its answer, the deletion may be deferred all the same and name the path id, which
        // must then stay. The caller's journal record stays too, and its replay defers once more, which
        // the server takes as the deletion that it has already.
        if (!answerLost(code)) {
            // The undo has its own status block, and its failure is only logged, so the caller
            // still learns of the failed deferral and not of the clean-up.
            LmsStatus undo = chainedTo(*call.status());
            if (const Code removed = serverRequest(ServerFunction::DeletePath, &undo, "L", pathId);
                removed != Code::Ok)
                call.log(Code::JournalUpdateRefused, Site{3}, {"OmsSrDbDeletePath", removed});
        }
        return call.fail(Code::JournalUpdateRefused, Site{4}, {"OmsSrDbAddDefrdFunction", code});
    }
    return call.finish(Code::Ok);
}

// Takes a carried-out deletion off the server's list. The entry is built from the operation's own
// handle, class and path id, which must therefore be those under which it was deferred.
Code OmsFmCommitDelFileOp(const Operation& operation, LmsStatus* pStatus)
{
    Call call{kCommitDeletion, pStatus};
    u32 id = 0;
    if (const Code code = volumeId(call, operation.source, id, Site{1}); code != Code::Ok)
        return code;
    const DeferredFunction deletion{
        operation.hObj, DeferredKind::DeleteFile, operation.source.stgClass, 0, id, operation.ulPathId};
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = sendBytes(ServerFunction::DeleteDeferred, store::encoded(deletion), &status);
        code != Code::Ok)
        return call.fail(Code::JournalUpdateRefused, Site{2}, {"OmsSrDbDelDefrdFunction", code});
    // The path goes last: while the deferred entry exists it names this id, and it must not point
    // at a path that is gone.
    status = chainedTo(*call.status());
    if (const Code code = serverRequest(ServerFunction::DeletePath, &status, "L", operation.ulPathId);
        code != Code::Ok)
        return call.fail(Code::JournalUpdateRefused, Site{3}, {"OmsSrDbDeletePath", code});
    return call.finish(Code::Ok);
}

} // namespace filemgr

extern "C" {

// The start-up lock is held through the whole replay, so processes that start meanwhile wait for
// its end and then take over its result instead of touching the journal.
Code OmsFmInit(LmsStatus* pStatus)
{
    Call call{kInit, pStatus};
    SharedData* data = sharedData();
    if (!data)
        return call.fail(Code::SystemFailure, Site{1}, {"DosGetShrSeg"});
    const kernel::Error locked = data->startup.request(kStartupWait);
    if (locked == kernel::Error::TimedOut)
        return call.fail(Code::NoLock, Site{2}, {"DosSemRequest", locked});
    // A holder that ended during the replay left the pending word set, so this caller runs it again.
    if (locked != kernel::Error::None && locked != kernel::Error::OwnerEnded)
        return call.fail(Code::SystemFailure, Site{3}, {"DosSemRequest", locked});

    Code result = Code::Ok;
    if (data->usRecoveryPending == 0) {
        // The replay has run already. Its code is passed on and logged here too, so each process
        // that starts after a failed replay fails in the same way.
        result = static_cast<Code>(data->usStartupResult);
        if (result != Code::Ok)
            call.log(result, Site{4});
    } else {
        LmsStatus status = chainedTo(*call.status());
        result = RecoverAllOps(&status);
        if (result != Code::Ok)
            call.log(result, Site{5}, {"RecoverAllOps", result});
        // The result is stored before the pending word is cleared: if this process ends between
        // the two, the next holder of the lock replays again rather than trust an unset result.
        // The word is cleared after a failure too, so the replay is not repeated while this shared
        // block lives.
        data->usStartupResult = toNumber(result);
        data->usRecoveryPending = 0;
    }
    // A failed release changes only this caller's answer; the result stored for the other
    // processes stays that of the replay.
    if (const kernel::Error released = data->startup.release(); released != kernel::Error::None) {
        call.log(Code::InternalFailure, Site{6}, {"DosSemClear", released});
        if (result == Code::Ok)
            result = Code::InternalFailure;
    }
    return call.finish(result);
}

// This and the next two entries hand out pointers straight into the shared block and take no lock,
// so a change through them is seen at once by every process.
u8* _LOCALSTAGINGAREAS() // NOLINT(bugprone-reserved-identifier)
{
    SharedData* data = sharedData();
    return data ? data->stagingAreas : nullptr;
}

u16* _USNUMLOCALSTAGINGAREAS() // NOLINT(bugprone-reserved-identifier)
{
    SharedData* data = sharedData();
    return data ? &data->usNumStagingAreas : nullptr;
}

u8* _FSKIPSTRATEGYON() // NOLINT(bugprone-reserved-identifier)
{
    SharedData* data = sharedData();
    return data ? &data->fSkipStrategyOn : nullptr;
}

} // extern "C"

} // namespace lumaris
