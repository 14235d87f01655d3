// The execution of a pass: volume by volume, the ones that are mounted first, each operation through the
// file manager while the window is open. An operation that fails is not tried again in this pass; its
// deferred functions stay for the next.

#include "base/utility/call.h"
#include "platform/kernel/memory.h"
#include "storage/filemgr/filemgr.h"
#include "storage/migration/migration.h"
#include "storage/mount/mount.h"
#include "storage/mount/records.h"
#include "store/volumes.h"

#include <algorithm>
#include <array>

namespace lumaris::migration {
namespace {

// Works through a planned table of operations one source volume at a time. OmsMgExec collects the
// distinct volumes of the table, then alternates between nextVolume, which picks the one easiest
// to reach, and volumeOperations, which runs that volume's operations and writes their outcome
// into the flags of the table. The loop ends on the first code other than Ok, and WindowClosed is
// its ordinary end. DoMigPerProcessing plans first, skips the execution when the table is empty,
// and prints the two counts that OmsMgExec takes from those flags.
constexpr Routine kExec{"OmsMgExec", tracedAsInternal(TraceClass::StorageManagement, 1311)};
constexpr Routine kNextVolume{"OmsMgGetNextVol", tracedAsInternal(TraceClass::StorageManagement, 1312)};
constexpr Routine kVolumeOps{"ExecVolOps", tracedAsInternal(TraceClass::StorageManagement, 1313)};
constexpr Routine kPass{"DoMigPerProcessing", tracedAsInternal(TraceClass::StorageManagement, 1314)};

constexpr u16 kQueryKnownState = 4;

// A volume still to be worked on: the id matches it with the operations of the table, the identity
// is what the mount manager and the file manager are given.
struct SourceVolume {
    u32 id = 0;
    std::array<u8, mount::kIdentitySize> identity{};
};

/// The distinct volumes of the sorted table, in its order, that the registry knows.
std::vector<SourceVolume> sourceVolumes(Call& call, const std::vector<MigrationOp>& table)
{
    std::vector<SourceVolume> volumes;
    std::vector<u32> seen;
    for (const MigrationOp& op : table) {
        if (std::find(seen.begin(), seen.end(), op.ulVolumeId) != seen.end())
            continue;
        // The id is noted before the registry is asked, so a volume that it does not know is asked
        // for and logged once, not once for each operation.
        seen.push_back(op.ulVolumeId);
        LmsStatus status = chainedTo(*call.status());
        if (const Code code = OmsWsVolRegQueryVolumeID(op.ulVolumeId, &status); code != Code::Ok) {
            // Its operations are left for a later pass.
            call.log(Code::VolumeIdUnknown, Site{1}, {"OmsWsVolRegQueryVolumeID", code});
            continue;
        }
        const kernel::SegmentPtr<VolumeRecord> record{status.valueAs<VolumeRecord>()};
        SourceVolume volume{op.ulVolumeId, {}};
        mount::writeIdentity(volume.identity, {record->szName, record->ulSerial, record->bStgClass});
        volumes.push_back(volume);
    }
    return volumes;
}

/// Takes the next volume out of the list: one that is mounted or in a drive before one that needs a
/// physical mount.
Code nextVolume(std::vector<SourceVolume>& volumes, SourceVolume& picked, LmsStatus* pStatus)
{
    Call call{kNextVolume, pStatus};
    if (volumes.empty())
        return call.finish(Code::WindowClosed);
    size_t pick = 0;
    // With a single volume there is nothing to choose, and the mount manager is not asked.
    // Otherwise the two buffers hold one entry a volume at the same index: entry n starts at n *
    // kIdentitySize in one and at n * kDataSize in the other.
    if (volumes.size() > 1) {
        std::vector<u8> identities(volumes.size() * mount::kIdentitySize);
        std::vector<u8> data(volumes.size() * mount::kDataSize);
        for (size_t n = 0; n < volumes.size(); ++n) {
            std::copy(volumes[n].identity.begin(), volumes[n].identity.end(),
                      identities.begin() + static_cast<std::ptrdiff_t>(n * mount::kIdentitySize));
            mount::writeVolumeData(MutableBytes{data}.subspan(n * mount::kDataSize), {});
        }
        LmsStatus status = chainedTo(*call.status());
        if (const Code code = MntQueryVolume(static_cast<u16>(volumes.size()), identities.data(), data.data(),
                                             kQueryKnownState, &status);
            code != Code::Ok)
            return call.fail(Code::VolumeCheckFailed, Site{1}, {"MntQueryVolume", code});
        const auto state = [&](size_t n) {
            return mount::readVolumeData(Bytes{data}.subspan(n * mount::kDataSize, mount::kDataSize)).state;
        };
        // The search ends as soon as the pick needs no physical mount. Until then a later volume
        // takes its place only when the comparison is above 0, so of equals the earliest in the
        // list stays.
        for (size_t n = 1; n < volumes.size() && OmsFmIsPhysicalMount(state(pick)) != 0; ++n)
            if (OmsFmCmpMountAvail(state(pick), state(n)) > 0)
                pick = n;
    }
    picked = volumes[pick];
    // The front volume fills the gap and the front is then dropped. From A, B, C with C picked,
    // the list goes through A, B, A to B, A, so the rest do not keep the order of the table.
    volumes[pick] = volumes.front();
    volumes.erase(volumes.begin());
    return call.finish(Code::Ok);
}

/// The code that an operation's failure gives the pass: one for lack of room, memory or a lock lets it
/// go on.
Code passCode(Code code)
{
    if (code == Code::NoLock || code == Code::NoSpace || code == Code::NoMemory ||
        code == Code::FileNotDeleted)
        return Code::MigrationOperationFailed;
    return Code::MigrationFailed;
}

Code volumeOperations(std::vector<MigrationOp>& table, const SourceVolume& volume, const Window& window,
                      MounterClientBlock* pBlock, const Progress& progress, LmsStatus* pStatus)
{
    Call call{kVolumeOps, pStatus};
    Code result = Code::Ok;
    for (MigrationOp& op : table) {
        if (op.ulVolumeId != volume.id)
            continue;
        // The window is looked at between operations only: one that has begun runs to its end even
        // when the window closes meanwhile, and the rest stay without the attempted flag.
        if (!within(kernel::localTime(), window))
            return call.finish(Code::WindowClosed);
        LmsStatus status = chainedTo(*call.status());
        Code code = Code::Ok;
        const char* entry = "";
        // A file deletion has no object handle; the volume and the path id name its file. A move
        // and an object deletion both carry kOpOnObject, so kOpMove tells them apart.
        if ((op.fsFlags & kOpOnObject) == 0) {
            entry = "OmsFmDeleteUnmanagedFile";
            code = OmsFmDeleteUnmanagedFile(volume.identity.data(), nullptr, op.ulPathId, pBlock, &status);
            progress("OmsFmDeleteUnmanagedFile - File ID: ", op.ulPathId);
        } else if ((op.fsFlags & kOpMove) != 0) {
            entry = "OmsFmMoveObj";
            code = OmsFmMoveObj(op.hObj, op.usStgGroup, op.bStgClass, op.usCount, pBlock, &status);
            progress("OmsFmMoveObj - HOBJ: ", op.hObj);
        } else {
            entry = "OmsFmDeleteObj";
            code = OmsFmDeleteObj(op.hObj, op.usCount, pBlock, &status);
            progress("OmsFmDeleteObj - HOBJ: ", op.hObj);
        }
        op.fsFlags |= kOpAttempted;
        // What counts as completed is a usAux of 0 in the operation's status, not the returned
        // code, which is only printed here.
        if (status.usAux == 0) {
            op.fsFlags |= kOpCompleted;
            progress("Function Completed - Result:", toNumber(code));
        } else {
            progress("Function Incomplete - Result:", toNumber(code));
        }
        result = Code::Ok;
        if (code != Code::Ok) {
            const Code mapped = passCode(code);
            call.log(mapped, Site{1}, {entry, code});
            // A code such as NoSpace is logged as MigrationOperationFailed and turned back into
            // Ok, so lack of room for one object does not end the pass.
            result = mapped == Code::MigrationOperationFailed ? Code::Ok : mapped;
        }
    }
    return call.finish(result);
}

} // namespace

Code OmsMgExec(std::vector<MigrationOp>& table, const Window& window, MounterClientBlock* pBlock,
               const Progress& progress, u32& attempted, u32& completed, LmsStatus* pStatus)
{
    Call call{kExec, pStatus};
    std::vector<SourceVolume> volumes = sourceVolumes(call, table);
    Code result = Code::Ok;
    for (;;) {
        SourceVolume volume;
        LmsStatus status = chainedTo(*call.status());
        result = nextVolume(volumes, volume, &status);
        if (result == Code::Ok) {
            status = chainedTo(*call.status());
            result = volumeOperations(table, volume, window, pBlock, progress, &status);
        }
        if (result != Code::Ok)
            break;
    }
    // Counted after the loop, whatever ended it, so the caller's counts are set on a failure too.
    // Operations of volumes never reached have neither flag.
    attempted = static_cast<u32>(std::count_if(table.begin(), table.end(), [](const MigrationOp& op) {
        return (op.fsFlags & (kOpAttempted | kOpCompleted)) != 0;
    }));
    completed = static_cast<u32>(std::count_if(
        table.begin(), table.end(), [](const MigrationOp& op) { return (op.fsFlags & kOpCompleted) != 0; }));
    if (result == Code::WindowClosed)
        return call.finish(result);
    return call.fail(result, Site{1}, {"ExecVolOps", result});
}

Code DoMigPerProcessing(const Window& window, MounterClientBlock* pBlock, const Progress& progress,
                        LmsStatus* pStatus)
{
    Call call{kPass, pStatus};
    std::vector<MigrationOp> table;
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsMgPlan(table, &status); code != Code::Ok)
        return call.fail(Code::MigrationFailed, Site{1}, {"OmsMgPlan", code});
    u32 attempted = 0;
    u32 completed = 0;
    Code result = Code::Ok;
    if (!table.empty()) {
        status = chainedTo(*call.status());
        const Code code = OmsMgExec(table, window, pBlock, progress, attempted, completed, &status);
        // OmsMgExec leaves its loop with a code other than Ok, so WindowClosed is the success
        // here; after anything else the summary lines are not printed.
        if (code != Code::WindowClosed)
            result = call.fail(Code::MigrationFailed, Site{2}, {"OmsMgExec", code});
    }
    if (result == Code::Ok) {
        progress("Migration Complete: ", toNumber(result));
        progress("Attempted Operations: ", attempted);
        progress("Completed Operations: ", completed);
    }
    return call.finish(result);
}

} // namespace lumaris::migration
