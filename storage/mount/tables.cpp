/*
 * Creates or attaches the mount manager's four shared tables at library start, and gives the rest
 * of the program locked, checked access to them. The first process allocates the segments and
 * leaves their handles in the shared area; later ones open the segments by those handles, and the
 * addresses stay in the process's own state. A request slot is reached through
 * GetMountInformation, which takes the table lock before the slot lock and records both in a
 * RequestLocks. Client segments are attached separately and kept by handle, so that resolve can
 * turn a 32-bit shared address into a local pointer.
 */
#include "storage/mount/tables.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace lumaris::mount {
namespace {

constexpr Routine kDllInit{"MounterDLLInit"};
constexpr Routine kAllocateTables{"MountAllocateTables"};
constexpr Routine kGetTableAccess{"MountGetTableAccess"};
constexpr Routine kExitClient{"MountExitListMounterClient"};
constexpr Routine kLockTable{"LockMounterTable", tracedAsInternal(TraceClass::MountManager, 13090, 13590)};
constexpr Routine kGetMountInformation{"GetMountInformation",
                                       tracedAsInternal(TraceClass::MountManager, 13089, 13589)};

// Ten minutes in milliseconds, after which LockMounterTable gives up with MountTableLockTimeout.
constexpr kernel::Milliseconds kTableLockWait = 600'000;
constexpr size_t kFirstManagersSize = kManagerEntrySize;
constexpr size_t kFirstClassesSize = kClassEntrySize;

ProcessState process;
kernel::NamedSemaphore startupSemaphore;

struct Segment {
    kernel::SegmentHandle* handle;
    u8** memory;
    size_t size;
    size_t maximum;
};

// Pairs each shared handle with this process's pointer, by address, so that the loops below write
// straight into both. It dereferences process.area, which must be set first. The request table is
// created at its full size; the other three start small with room to grow to their maximum.
std::array<Segment, 4> segments()
{
    SharedArea& area = *process.area;
    return {{
        {&area.requests, &process.requests, kRequestTableSize, kRequestTableSize},
        {&area.clients, &process.clients, kClientHeaderSize + kClientGrowth * kClientEntrySize,
         kClientHeaderSize + kMostClients * kClientEntrySize},
        {&area.managers, &process.managers, kFirstManagersSize, kMostManagers * kManagerEntrySize},
        {&area.classes, &process.classes, kFirstClassesSize, kMostClasses * kClassEntrySize},
    }};
}

// The pointers are set to null after freeing, so a second call does nothing and
// MountGetTableAccess would attach again.
void releaseSegments()
{
    for (const Segment& segment : segments()) {
        if (*segment.memory)
            kernel::freeSegment(*segment.memory);
        *segment.memory = nullptr;
    }
}

/// In the first process, before any other sees the shared area.
void MountAllocateTables(SharedArea& area)
{
    Call call{kAllocateTables, nullptr};
    // Must come before the loop, because segments() reads process.area.
    process.area = &area;
    for (const Segment& segment : segments()) {
        auto memory = kernel::createSharedSegment("", segment.size, segment.maximum);
        if (!memory) {
            call.fail(systemCode(memory.error()), Site{1}, {"DosAllocShrSeg", memory.error()});
            // If the third segment cannot be created, the first two are freed here and their
            // handles cleared with the area. This routine returns nothing, so the zero request
            // handle is how MounterDLLInit learns of the failure.
            releaseSegments();
            area = {};
            return;
        }
        *segment.memory = static_cast<u8*>(*memory);
        *segment.handle = kernel::segmentHandle(*memory).valueOr(0);
    }
    resetTables();
}

Code MountGetTableAccess(LmsStatus* pStatus)
{
    Call call{kGetTableAccess, pStatus};
    for (const Segment& segment : segments()) {
        // The process that allocated the tables already has its addresses and opens nothing here.
        if (*segment.memory)
            continue;
        auto memory = kernel::openSharedSegment(*segment.handle);
        if (!memory) {
            // Gives up the tables attached so far too, so a process has either all four or none.
            releaseSegments();
            return call.fail(Code::SystemFailure, Site{1}, {"DosGetShrSeg", memory.error()});
        }
        *segment.memory = static_cast<u8*>(*memory);
    }
    return call.succeed();
}

void MountExitListMounterClient()
{
    Call call{kExitClient, nullptr};
    startupSemaphore.close();
    releaseSegments();
    // A queue that is already gone or a handle no longer valid is an ordinary outcome at exit and
    // is not logged.
    if (const kernel::Error error = process.queryQueue.close();
        kernel::failed(error) && error != kernel::Error::QueueGone && error != kernel::Error::BadHandle)
        call.log(Code::InternalFailure, Site{1}, {"DosCloseQueue", error});
}

Code MounterDLLInit(LmsStatus* pStatus)
{
    Call call{kDllInit, pStatus};
    auto semaphore = kernel::NamedSemaphore::createOrOpen(kStartupSemaphore);
    if (!semaphore)
        return call.fail(Code::SystemFailure, Site{1}, {"DosCreateSem", semaphore.error()});
    // Whoever created the semaphore counts as the first process; the others found it existing and
    // go on to open the query queue below.
    process.first = semaphore->created();
    process.area = kernel::librarySharedData<SharedArea>(kLibraryName, MountAllocateTables);
    if (!process.area || process.area->requests == 0)
        return call.fail(Code::NoMemory, Site{2}, {"DosAllocShrSeg"});
    if (const Code code = MountGetTableAccess(pStatus); code != Code::Ok)
        return call.passOn(code, Site{3}, kGetTableAccess.name);

    if (!process.first) {
        // The primary creates the queue. A process that comes before it can never use the library.
        auto queue = kernel::QueueHandle::open(kQueryQueue);
        if (!queue) {
            releaseSegments();
            return call.fail(Code::SystemFailure, Site{4}, {"DosOpenQueue", queue.error()});
        }
        process.queryQueue = std::move(*queue);
        kernel::addExitRoutine(MountExitListMounterClient);
    }
    // Held in a static until MountExitListMounterClient closes it, which is registered for
    // processes other than the first.
    startupSemaphore = std::move(*semaphore);
    return call.succeed();
}

// Defined after process and startupSemaphore, since statics in one source file are initialised in
// order and the routine uses both. The result is kept in process.startup, as there is no caller to
// return it to.
const kernel::StartupRoutine startup{[] {
    LmsStatus status;
    process.startup = MounterDLLInit(&status);
}};

} // namespace

// Tells lack of memory or queue room from other failures. Call it with a failed error only:
// success would also come out as SystemFailure.
Code systemCode(kernel::Error error)
{
    return error == kernel::Error::NoMemory || error == kernel::Error::NoQueueRoom ? Code::NoMemory
                                                                                   : Code::SystemFailure;
}

ProcessState& state()
{
    return process;
}

u16 readWord(const u8* base, size_t offset)
{
    ByteReader reader{Bytes{base + offset, 2}};
    return reader.readU16();
}

void writeWord(u8* base, size_t offset, u16 value)
{
    ByteWriter writer{MutableBytes{base + offset, 2}};
    writer.writeU16(value);
}

u32 readLong(const u8* base, size_t offset)
{
    ByteReader reader{Bytes{base + offset, 4}};
    return reader.readU32();
}

void writeLong(u8* base, size_t offset, u32 value)
{
    ByteWriter writer{MutableBytes{base + offset, 4}};
    writer.writeU32(value);
}

// Mount ids count from 1: id 1 lies directly after the header, id 3 two slots further on. Nothing
// is checked here, and id 0 would point outside the slots, so an id from another process must
// first pass the tests in GetMountInformation.
u8* slotAt(u16 mountId)
{
    return process.requests + kTableHeaderSize + (mountId - 1) * kSlotSize;
}

kernel::ProcessLock& slotLock(u16 mountId)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a lock word in shared memory
    return reinterpret_cast<kernel::ProcessLock*>(process.requests + kSlotLocksOffset)[mountId - 1];
}

kernel::ProcessLock& requestTableLock()
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a lock word in shared memory
    return *reinterpret_cast<kernel::ProcessLock*>(process.requests);
}

kernel::ProcessLock& clientTableLock()
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a lock word in shared memory
    return *reinterpret_cast<kernel::ProcessLock*>(process.clients);
}

namespace {

/// A holder that died may have left the count of slots in use wrong.
void countSlotsInUse()
{
    // The loop is bounded by the constant as well as by the stored count, so a damaged header
    // cannot lead it past the slots. A free flag of 0 means in use: with flags 0, 1, 0 the count
    // becomes 2.
    const u16 allocated = readWord(process.requests, kAllocatedOffset);
    u16 inUse = 0;
    for (u16 id = 1; id <= allocated && id <= kMaximumSlots; ++id)
        inUse += readWord(slotAt(id), kFreeFlag) == 0 ? 1 : 0;
    writeWord(process.requests, kInUseOffset, inUse);
}

} // namespace

Code LockMounterTable(kernel::ProcessLock& lock, LmsStatus* pStatus)
{
    Call call{kLockTable, pStatus};
    const kernel::Error error = lock.request(kTableLockWait);
    // The lock is ours even though its last holder ended, so this is a success. Only the request
    // table keeps a count that needs repair, hence the comparison of addresses.
    if (error == kernel::Error::OwnerEnded) {
        if (&lock == &requestTableLock())
            countSlotsInUse();
        return call.finish(Code::Ok);
    }
    // Tested ahead of the general failure so that a timeout keeps its own code.
    if (error == kernel::Error::TimedOut)
        return call.fail(Code::MountTableLockTimeout, Site{1}, {"DosSemRequest", error});
    if (kernel::failed(error))
        return call.fail(Code::SystemFailure, Site{2}, {"DosSemRequest", error});
    return call.finish(Code::Ok);
}

RequestLocks& RequestLocks::operator=(RequestLocks&& other) noexcept
{
    release();
    slot_ = std::exchange(other.slot_, 0);
    table_ = std::exchange(other.table_, false);
    return *this;
}

void RequestLocks::releaseSlot()
{
    if (const u16 slot = std::exchange(slot_, 0))
        slotLock(slot).release();
}

// Gives back the slot before the table, the reverse of how they were taken, and tries the table
// even when the slot fails. The members are cleared first, so a repeated call releases nothing
// twice.
Code RequestLocks::release()
{
    Code code = Code::Ok;
    if (const u16 slot = std::exchange(slot_, 0); slot && kernel::failed(slotLock(slot).release()))
        code = Code::InternalFailure;
    if (std::exchange(table_, false) && kernel::failed(requestTableLock().release()))
        code = Code::InternalFailure;
    return code;
}

Code lockRequestTable(RequestLocks& locks, LmsStatus* pStatus)
{
    const Code code = LockMounterTable(requestTableLock(), pStatus);
    locks.table_ = code == Code::Ok;
    return code;
}

// On success the caller holds the slot's lock, and the table's too unless releaseTable is set. On
// every failure `locks` ends up holding nothing.
Code GetMountInformation(u16 mountId, RequestLocks& locks, bool releaseTable, LmsStatus* pStatus)
{
    Call call{kGetMountInformation, pStatus};
    locks.release();
    if (lockRequestTable(locks, pStatus) != Code::Ok)
        return call.fail(Code::SystemFailure, Site{1});

    // Any process may name any number, so it is checked before it addresses anything.
    const u16 allocated = readWord(process.requests, kAllocatedOffset);
    if (mountId == 0 || mountId > allocated || mountId > kMaximumSlots) {
        locks.release();
        return call.finish(Code::NoSuchMountRequest);
    }
    const u8* slot = slotAt(mountId);
    // A number within range is not enough: the slot must carry that same id and be in use, or the
    // request has already ended.
    if (readWord(slot, kSlotMountId) != mountId || readWord(slot, kFreeFlag) != 0) {
        locks.release();
        return call.finish(Code::NoSuchMountRequest);
    }
    // A wait of 0, because the table lock is held here and waiting for a busy slot would hold up
    // others who need the table. A lock whose owner ended counts as obtained.
    if (const kernel::Error error = slotLock(mountId).request(0);
        kernel::failed(error) && error != kernel::Error::OwnerEnded) {
        locks.release();
        return call.fail(Code::SystemFailure, Site{2}, {"DosSemRequest", error});
    }
    locks.slot_ = mountId;
    if (releaseTable && kernel::failed(requestTableLock().release())) {
        // Cleared by hand so that the release that follows gives back the slot and does not try
        // the table again.
        locks.table_ = false;
        locks.release();
        return call.fail(Code::InternalFailure, Site{3}, {"DosSemClear"});
    }
    locks.table_ = !releaseTable;
    return call.succeed();
}

// The count is read and then written back, so the caller must hold the request table's lock or a
// change by another process could be lost. It stops at 0 rather than wrapping to 65535.
void freeSlot(u8* slot)
{
    writeWord(slot, kFreeFlag, 1);
    const u16 inUse = readWord(process.requests, kInUseOffset);
    if (inUse > 0)
        writeWord(process.requests, kInUseOffset, inUse - 1);
}

// Clears the lock words along with the data, so nobody may hold or wait for a table lock when this
// runs.
void resetTables()
{
    u8* requests = process.requests;
    std::fill(requests, requests + kRequestTableSize, u8{0});
    writeWord(requests, kAllocatedOffset, kSlotsPerSegment);
    writeWord(requests, kMaximumOffset, kMaximumSlots);
    // A zeroed flag would read as in use, so each slot up to the maximum is marked free, including
    // those beyond the allocated count.
    for (u16 id = 1; id <= kMaximumSlots; ++id)
        writeWord(slotAt(id), kFreeFlag, 1);

    u8* clients = process.clients;
    std::fill(clients, clients + kClientHeaderSize + kClientGrowth * kClientEntrySize, u8{0});
    writeWord(clients, kClientEntriesOffset, kClientGrowth);
    for (u16 entry = 0; entry < kClientGrowth; ++entry)
        writeWord(clients, kClientHeaderSize + entry * kClientEntrySize, 1);
}

namespace {

/// The client segments that this process has attached, by handle. Looking an address up here costs no
/// lock of the machine's registry, which every request would otherwise take four times.
std::mutex attachmentsLock;
std::map<kernel::SegmentHandle, u8*> attachments;

} // namespace

// The lock is held across the opening, so two threads asking for the same handle attach it once.
bool attachClientSegment(kernel::SegmentHandle handle)
{
    const std::lock_guard lock{attachmentsLock};
    if (attachments.contains(handle))
        return true;
    auto memory = kernel::openSharedSegment(handle);
    if (!memory)
        return false;
    attachments[handle] = static_cast<u8*>(*memory);
    return true;
}

// Pointers that resolve gave out into a segment detached here become invalid, so `kept` must name
// all those still in use.
void detachClientSegmentsBut(const std::vector<kernel::SegmentHandle>& kept)
{
    const std::lock_guard lock{attachmentsLock};
    for (auto it = attachments.begin(); it != attachments.end();) {
        if (std::find(kept.begin(), kept.end(), it->first) == kept.end()) {
            kernel::freeSegment(it->second);
            it = attachments.erase(it);
        } else {
            ++it;
        }
    }
}

// The high 16 bits are the segment handle, the low 16 the offset: 0x00120034 is offset 0x34 in
// segment 0x12. An offset at or past the segment's end gives null, as does a segment whose size
// cannot be read. Handles not attached here go to the machine's registry, after the lock is
// dropped.
u8* resolve(u32 address)
{
    const auto handle = static_cast<kernel::SegmentHandle>(address >> 16);
    const auto offset = static_cast<u16>(address);
    {
        const std::lock_guard lock{attachmentsLock};
        if (const auto found = attachments.find(handle); found != attachments.end()) {
            const size_t size = kernel::segmentSize(found->second).valueOr(0);
            return offset < size ? found->second + offset : nullptr;
        }
    }
    return static_cast<u8*>(kernel::resolveSharedAddress(address).valueOr(nullptr));
}

} // namespace lumaris::mount
