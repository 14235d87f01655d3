// The client calls: they put requests into the shared table or into blocks of their own, queue their
// numbers to the primary and, for queries and dismounts, wait for its answer.
#include "platform/kernel/clock.h"
#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

namespace lumaris {
namespace mount {
namespace {

constexpr Routine kInitSecondary{"MntInitSecondary", tracedAsEntry(TraceClass::MountManager, 13175, 13675)};
constexpr Routine kMountVolume{"MntMountVolume", tracedAsEntry(TraceClass::MountManager, 13049, 13549)};
constexpr Routine kQueryVolume{"MntQueryVolume", tracedAsEntry(TraceClass::MountManager, 13240, 13740)};
constexpr Routine kDismountVolume{"MntDismountVolume", tracedAsEntry(TraceClass::MountManager, 13265, 13765)};
constexpr Routine kFreeMounter{"MountFreeMounter", tracedAsEntry(TraceClass::MountManager, 13275, 13775)};

/// How often a waiting client looks whether the primary still runs.
constexpr kernel::Milliseconds kWaitSlice = 1000;

// What one volume takes up in a query block. The block does not alternate the two parts: all
// identities come first, then all data records.
constexpr size_t kQueryRecordSize = kIdentitySize + kDataSize;

/// The shared address of `size` bytes inside the segment that this process registered; 0 outside it.
u32 registeredAddress(const void* inside, size_t size)
{
    const auto address = kernel::sharedAddress(inside);
    const auto total = kernel::segmentSize(inside);
    const auto start = kernel::segmentStart(inside);
    // The upper 16 bits of a shared address are the segment's handle, which must be the one given
    // to MntInitSecondary. Memory of another shared segment is therefore refused as well.
    if (!address || !total || !start || *address >> 16 != state().clientSegment)
        return 0;
    const size_t offset = static_cast<const u8*>(inside) - static_cast<const u8*>(*start);
    // The whole range has to fit, not just its start: in a segment of 100 bytes, 16 bytes at
    // offset 90 would end at 106 and give 0.
    return offset + size <= *total ? *address : 0;
}

/// Waits for the primary's answer, as long as the primary runs.
Code awaitAnswer(kernel::RamSemaphore& semaphore)
{
    // There is no limit on the total time: a slow primary only costs further rounds of one second.
    // The wait ends with an answer, with an error other than a timeout, or when a timeout finds
    // the primary's process gone.
    for (;;) {
        const kernel::Error error = semaphore.wait(kWaitSlice);
        if (!kernel::failed(error))
            return Code::Ok;
        if (error != kernel::Error::TimedOut || !kernel::isProcessAlive(state().area->primary))
            return Code::InternalFailure;
    }
}

/// Blocks that answered queries and dismounts, kept by size to serve the next ones: making and removing
/// a shared segment costs more than the whole exchange with the primary. A block whose answer never came
/// is not kept, since the primary may still write into it.
class SparedBlocks {
public:
    // Gives out a block of exactly this size or null. The block leaves the list under the lock, so
    // two threads cannot get the same one, and from then on it belongs to the caller.
    u8* take(size_t size)
    {
        const std::lock_guard lock{mutex_};
        const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                        [size](const Spared& block) { return block.size == size; });
        if (found == blocks_.end())
            return nullptr;
        u8* bytes = found->bytes;
        blocks_.erase(found);
        // Clears the last exchange, so no old status or release error can pass for part of the
        // next answer.
        std::fill_n(bytes, size, u8{0});
        return bytes;
    }

    /// False when enough are kept already.
    bool keep(u8* bytes, size_t size)
    {
        const std::lock_guard lock{mutex_};
        if (blocks_.size() >= kMostSpared)
            return false;
        blocks_.push_back({bytes, size});
        return true;
    }

private:
    /// As many as the threads of a client that ask at one time, as a rule.
    static constexpr size_t kMostSpared = 16;

    struct Spared {
        u8* bytes;
        size_t size;
    };

    std::mutex mutex_;
    std::vector<Spared> blocks_;
};

// One pool for all threads of the process, made on first use.
SparedBlocks& sparedBlocks()
{
    static kernel::Immortal<SparedBlocks> blocks;
    return *blocks;
}

/// A block that the primary reaches by handle, for one query or dismount at a time.
struct RequestBlock {
    u8* bytes = nullptr;
    size_t size = 0;
    kernel::SegmentHandle handle = 0;
    // Stays false until ask() has its answer, so any earlier way out makes the destructor free the
    // segment rather than keep it.
    bool reusable = false; ///< the primary has answered and let go of it

    RequestBlock() = default;
    // Two copies would both give the same segment back.
    RequestBlock(const RequestBlock&) = delete;

    ~RequestBlock()
    {
        // Does nothing when no segment was obtained. Otherwise the block goes to the pool if it is
        // reusable and there is room, and is freed in the remaining cases.
        if (bytes && !(reusable && sparedBlocks().keep(bytes, size)))
            kernel::freeSegment(bytes);
    }

    // The semaphore lies at the very start of the block, so the block's address is also the
    // semaphore's.
    kernel::RamSemaphore& semaphore() const
    {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a semaphore word in shared memory
        return *reinterpret_cast<kernel::RamSemaphore*>(bytes);
    }
};

/// Sends the block to the primary and copies its answer into the caller's status block.
Code ask(Call& call, RequestBlock& block, const kernel::QueueHandle& queue, u16 request)
{
    // Has to be set before the request is queued. If it were set afterwards, a quick primary could
    // already have cleared it, and the client would wait for an answer that had been given.
    block.semaphore().set();
    if (const kernel::Error error =
            queue.write({.request = request, .length = block.handle, .value = 0, .priority = 0});
        kernel::failed(error))
        return call.fail(systemCode(error), Site{10}, {"DosWriteQueue", error});
    if (const Code code = awaitAnswer(block.semaphore()); code != Code::Ok)
        return call.fail(code, Site{11}, {"DosSemWait"});
    // A query of request 1 leaves the primary holding the block.
    block.reusable = request == 0;

    const LmsStatus answer =
        decodeStatus(std::span<const u8, kStatusSize>{block.bytes + kBlockStatus, kStatusSize});
    call.status()->usAux = answer.usAux;
    call.status()->ulValue = answer.ulValue;
    call.status()->ulLogEntry = answer.ulLogEntry;
    // The primary reports here that it could not let go of the block. That makes the call fail
    // even if the request itself went well.
    if (const u16 releaseError = readWord(block.bytes, kReleaseError))
        return call.fail(Code::InternalFailure, Site{12}, {"DosFreeSeg", releaseError});
    return call.finish(answer.usReturnCode);
}

Code allocateBlock(Call& call, RequestBlock& block, size_t size)
{
    block.size = size;
    // The pool comes first; a new segment is made when it has none of this size. On failure bytes
    // stays null, so the destructor has nothing to free.
    if ((block.bytes = sparedBlocks().take(size))) {
        block.handle = kernel::segmentHandle(block.bytes).valueOr(0);
        return Code::Ok;
    }
    auto memory = kernel::createSharedSegment("", size);
    if (!memory)
        return call.fail(systemCode(memory.error()), Site{20}, {"DosAllocShrSeg", memory.error()});
    block.bytes = static_cast<u8*>(*memory);
    block.handle = kernel::segmentHandle(block.bytes).valueOr(0);
    return Code::Ok;
}

// Hands on the number of the caller's log entry and nothing else; the other fields of the status
// start at their defaults.
void storeCallerStatus(u8* block, const LmsStatus& caller)
{
    const StatusBytes bytes = encodeStatus({.ulLogEntry = caller.ulLogEntry});
    std::copy(bytes.begin(), bytes.end(), block + kBlockStatus);
}

} // namespace
} // namespace mount

using namespace mount;

// Opens both queues into local handles, enters the process in the shared client table and changes
// the process's own state last, so an error on the way leaves that state as it was.
Code MntInitSecondary(kernel::SegmentHandle hClientBlock, LmsStatus* pStatus)
{
    Call call{kInitSecondary, pStatus};
    ProcessState& process = state();
    if (process.startup != Code::Ok)
        return call.fail(Code::MounterNotStarted, Site{1}, {"MounterDLLInit", process.startup});

    auto mountQueue = kernel::QueueHandle::open(kMountQueue);
    if (!mountQueue)
        return call.fail(systemCode(mountQueue.error()), Site{2}, {"DosOpenQueue", mountQueue.error()});
    auto dismountQueue = kernel::QueueHandle::open(kDismountQueue);
    if (!dismountQueue)
        return call.fail(systemCode(dismountQueue.error()), Site{3}, {"DosOpenQueue", dismountQueue.error()});

    // Held from the search to the new count, so two processes starting together cannot take the
    // same entry.
    if (LockMounterTable(clientTableLock(), pStatus) != Code::Ok)
        return call.fail(Code::SystemFailure, Site{4});
    u8* table = process.clients;
    u16 entries = readWord(table, kClientEntriesOffset);
    u16 entry = 0;
    // The first word of an entry is 0 while it is in use. The loop stops at the first free one, or
    // at `entries` when there is none.
    while (entry < entries && readWord(table, kClientHeaderSize + entry * kClientEntrySize) == 0)
        ++entry;
    if (entry == entries) {
        const size_t size = kClientHeaderSize + (entries + kClientGrowth) * kClientEntrySize;
        if (const kernel::Error error = kernel::resizeSegment(table, size); kernel::failed(error)) {
            clientTableLock().release();
            return call.fail(systemCode(error), Site{5}, {"DosReallocSeg", error});
        }
        // New entries are marked free before the count includes them. The first of them, whose
        // index is the old count, is the one taken below.
        for (u16 added = entries; added < entries + kClientGrowth; ++added)
            writeWord(table, kClientHeaderSize + added * kClientEntrySize, 1);
        entries += kClientGrowth;
        writeWord(table, kClientEntriesOffset, entries);
    }
    u8* record = table + kClientHeaderSize + entry * kClientEntrySize;
    // The first word marks the entry as used and the second holds the process id; MntFreeMounter
    // finds the entry again by these two.
    writeWord(record, 0, 0);
    writeWord(record, 2, kernel::currentProcessId());
    writeWord(record, 4, hClientBlock);
    writeWord(record, 6, 0);
    writeWord(table, kClientCountOffset, readWord(table, kClientCountOffset) + 1);
    clientTableLock().release();

    // From here on registeredAddress accepts memory of this segment; before that, a mount request
    // could not pass its checks.
    process.clientSegment = hClientBlock;
    process.mountQueue = std::move(*mountQueue);
    process.dismountQueue = std::move(*dismountQueue);
    return call.succeed();
}

// Fills a slot of the shared table and queues its number, without waiting for the mount itself.
// The mount number is handed out only after the request has been queued.
Code MntMountVolume(u8* pIdentity, u16 usPriority, u16 fWait, kernel::RamSemaphore* pCompletion, u8* pData,
                    u16* pusMountId, LmsStatus* pStatus)
{
    Call call{kMountVolume, pStatus};
    call.clearResults();
    ProcessState& process = state();
    if (process.startup != Code::Ok || !process.mountQueue)
        return call.fail(Code::MounterNotStarted, Site{1});

    const u32 identity = registeredAddress(pIdentity, kIdentitySize);
    const u32 data = registeredAddress(pData, kDataSize);
    // Checked for the size of the whole client block, not just the semaphore, since the address of
    // the status below is reckoned from the same start.
    const u32 completion = registeredAddress(pCompletion, kClientBlockSize);
    if (!identity || !data || !completion)
        return call.fail(Code::SystemFailure, Site{2}, {"MntMountVolume"});
    const kernel::DateTime now = kernel::localTime();

    RequestLocks locks;
    if (lockRequestTable(locks, pStatus) != Code::Ok)
        return call.fail(Code::SystemFailure, Site{3});
    u8* table = process.requests;
    const u16 inUse = readWord(table, kInUseOffset);
    u16 allocated = readWord(table, kAllocatedOffset);
    if (inUse >= kMaximumSlots)
        return call.fail(Code::AllMountSlotsInUse, Site{4});
    u16 first = 1;
    // All countable slots are taken, so the search can skip them: with 5 allocated and 5 in use,
    // it starts at slot 6.
    if (inUse == allocated) {
        // The slots of the second half are laid out already; they only become countable now.
        allocated = kMaximumSlots;
        writeWord(table, kAllocatedOffset, allocated);
        first = inUse + 1;
    }
    u16 mountId = 0;
    for (u16 id = first; id <= allocated && mountId == 0; ++id) {
        if (readWord(slotAt(id), kFreeFlag) != 1)
            continue;
        // Asks without waiting. A timeout means that someone else holds the slot, and the search
        // goes on. If the holder has ended, the lock passes to this process and the slot can be
        // used.
        const kernel::Error error = slotLock(id).request(0);
        if (!kernel::failed(error) || error == kernel::Error::OwnerEnded)
            mountId = id;
        else if (error != kernel::Error::TimedOut)
            return call.fail(Code::SystemFailure, Site{5}, {"DosSemRequest", error});
    }
    // The count left room, but each free slot was locked by someone else.
    if (mountId == 0)
        return call.fail(Code::AllMountSlotsInUse, Site{6});

    u8* slot = slotAt(mountId);
    // The slot is filled completely before its number is queued further down, so whoever takes the
    // number from the queue finds a finished request.
    writeWord(slot, kFreeFlag, 0);
    writeWord(slot, kSlotMountId, mountId);
    writeWord(slot, kRequester, kernel::currentProcessId());
    writeWord(slot, kState, static_cast<u16>(SlotState::Queued));
    // Eleven bytes: four for the time, two for day and month, two for the year, two of zero and
    // one for the weekday.
    ByteWriter time{MutableBytes{slot + kRequestTime, 11}};
    time.writeU8(now.hour);
    time.writeU8(now.minute);
    time.writeU8(now.second);
    time.writeU8(now.hundredths);
    time.writeU8(now.day);
    time.writeU8(now.month);
    time.writeU16(now.year);
    time.writeI16(0);
    time.writeU8(now.weekday);
    writeWord(slot, kServingManager, 0);
    writeWord(slot, kWaitFlag, fWait);
    slot[kPriority] = static_cast<u8>(usPriority);
    writeLong(slot, kIdentityAddress, identity);
    writeLong(slot, kDataAddress, data);
    writeLong(slot, kCompletionAddress, completion);
    writeLong(slot, kStatusAddress, completion + offsetof(MounterClientBlock, status));
    // The slot keeps copies of identity and data beside their addresses.
    std::copy_n(pIdentity, kIdentityCopySize, slot + kIdentityCopy);
    std::copy_n(pData, kDataSize, slot + kDataCopy);
    writeWord(table, kInUseOffset, inUse + 1);
    // Released before the table's locks, with the result kept, so that both releases are tried
    // even if the first one fails.
    const bool slotReleased = !kernel::failed(slotLock(mountId).release());
    if (locks.release() != Code::Ok || !slotReleased)
        return call.fail(Code::InternalFailure, Site{7}, {"DosSemClear"});

    if (const kernel::Error error =
            process.mountQueue.write({.request = 0, .length = mountId, .priority = 0});
        kernel::failed(error)) {
        // The first locks are gone by now, so the slot has to be locked anew. Without this it
        // would stay in use for a request that nobody was told of.
        RequestLocks again;
        if (GetMountInformation(mountId, again, false, pStatus) == Code::Ok)
            freeSlot(again.slot());
        return call.fail(systemCode(error), Site{8}, {"DosWriteQueue", error});
    }
    *pusMountId = mountId;
    return call.succeed();
}

// Sends the identities and data records in one block, waits for the answer and copies the records
// back.
Code MntQueryVolume(u16 usCount, const u8* pIdentities, u8* pData, u16 usOption, LmsStatus* pStatus)
{
    Call call{kQueryVolume, pStatus};
    call.clearResults();
    if (state().startup != Code::Ok || !state().queryQueue)
        return call.fail(Code::MounterNotStarted, Site{1});

    u16 request = 0;
    // The first word of the first data record can ask for the block to be kept. It is then
    // replaced by the record size and the wish travels as request 1, after which ask() does not
    // put the block in the pool. With a count of 0 there is no record to look at.
    if (usCount > 0 && readWord(pData, 0) == kKeepQueryBlock) {
        writeWord(pData, 0, kDataSize);
        request = 1;
    }
    RequestBlock block;
    if (allocateBlock(call, block, kQueryHeaderSize + 1 + kQueryRecordSize * usCount) != Code::Ok)
        return call.code();
    writeWord(block.bytes, kQueryCount, usCount);
    storeCallerStatus(block.bytes, *pStatus);
    writeWord(block.bytes, kQueryOption, usOption);
    u8* identities = block.bytes + kQueryHeaderSize;
    u8* records = identities + kIdentitySize * usCount;
    std::copy_n(pIdentities, kIdentitySize * usCount, identities);
    std::copy_n(pData, kDataSize * usCount, records);

    const Code code = ask(call, block, state().queryQueue, request);
    // Done whatever the result, so the records of the caller may have changed even when the call
    // fails.
    std::copy_n(records, kDataSize * usCount, pData);
    return code;
}

Code MntDismountVolume(u16 usMountId, LmsStatus* pStatus)
{
    Call call{kDismountVolume, pStatus};
    call.clearResults();
    // Slots are numbered from 1, so 0 cannot name a mount.
    if (usMountId == 0)
        return call.fail(Code::SystemFailure, Site{1}, {"MntDismountVolume"});
    if (state().startup != Code::Ok || !state().dismountQueue)
        return call.fail(Code::MounterNotStarted, Site{2});

    RequestBlock block;
    if (allocateBlock(call, block, kDismountBlockSize) != Code::Ok)
        return call.code();
    writeWord(block.bytes, kDismountMountId, usMountId);
    storeCallerStatus(block.bytes, *pStatus);
    return ask(call, block, state().dismountQueue, 0);
}

// Gives back all that the process holds, in this order: its volumes, the slots still left, its
// entry in the client table, and last the queues.
Code MntFreeMounter(LmsStatus* pStatus)
{
    Call call{kFreeMounter, pStatus};
    ProcessState& process = state();
    if (process.startup != Code::Ok)
        return call.fail(Code::MounterNotStarted, Site{1});
    const kernel::ProcessId self = kernel::currentProcessId();

    // Mounted volumes go back through their device managers, so that none stays held.
    std::vector<u16> mine;
    {
        // Only the numbers are collected here. The block ends before the dismounts, each of which
        // waits for the primary, so the table is not kept locked meanwhile.
        RequestLocks locks;
        if (lockRequestTable(locks, pStatus) != Code::Ok)
            return call.fail(Code::SystemFailure, Site{2});
        const u16 allocated = readWord(process.requests, kAllocatedOffset);
        for (u16 id = 1; id <= allocated; ++id) {
            const u8* slot = slotAt(id);
            if (readWord(slot, kFreeFlag) == 0 && readWord(slot, kRequester) == self)
                mine.push_back(id);
        }
    }
    for (const u16 id : mine) {
        // Each dismount gets a status of its own, and its result is not looked at: one failure
        // does not stop the others, and the slot is dealt with in the walk below.
        LmsStatus status = chainedTo(*pStatus);
        if (process.dismountQueue)
            MntDismountVolume(id, &status);
    }

    Code code = Code::Ok;
    {
        RequestLocks locks;
        if (lockRequestTable(locks, pStatus) != Code::Ok)
            return call.fail(Code::SystemFailure, Site{3});
        const u16 allocated = readWord(process.requests, kAllocatedOffset);
        // A second walk over the table, since a dismount may have failed; it frees what is still
        // marked as this process's.
        for (u16 id = 1; id <= allocated; ++id) {
            u8* slot = slotAt(id);
            if (readWord(slot, kFreeFlag) != 0 || readWord(slot, kRequester) != self)
                continue;
            if (const kernel::Error error = slotLock(id).request(0);
                kernel::failed(error) && error != kernel::Error::OwnerEnded) {
                // A slot that cannot be locked is logged and left as it is, so that the others can
                // still be freed.
                call.log(Code::SystemFailure, Site{4}, {"DosSemRequest", error});
                continue;
            }
            freeSlot(slot);
            if (kernel::failed(slotLock(id).release()))
                code = Code::InternalFailure;
        }
        // Failed releases are noted rather than returned at once, so the entry in the client table
        // is given up in any case.
        if (locks.release() != Code::Ok)
            code = Code::InternalFailure;
    }

    if (LockMounterTable(clientTableLock(), pStatus) != Code::Ok)
        return call.fail(Code::SystemFailure, Site{5});
    u8* table = process.clients;
    const u16 entries = readWord(table, kClientEntriesOffset);
    for (u16 entry = 0; entry < entries; ++entry) {
        u8* record = table + kClientHeaderSize + entry * kClientEntrySize;
        // The loop does not stop at the first match, so a process that was entered more than once
        // loses all its entries, and the count goes down by one for each.
        if (readWord(record, 0) == 0 && readWord(record, 2) == self) {
            writeWord(record, 0, 1);
            writeWord(table, kClientCountOffset, readWord(table, kClientCountOffset) - 1);
        }
    }
    if (kernel::failed(clientTableLock().release()))
        code = Code::InternalFailure;
    if (code != Code::Ok)
        return call.fail(code, Site{6}, {"DosSemClear"});

    // Reached only when all the locks were released; after an error the queues and the registered
    // segment stay as they are. With clientSegment back at 0, the old segment no longer counts as
    // registered.
    process.mountQueue.close();
    process.dismountQueue.close();
    process.clientSegment = 0;
    return call.succeed();
}

} // namespace lumaris
