/*
 * Keeps the handle table in a shared segment: an anchor with the settings and the head of the free
 * list, then an array of blocks found by handle. A lookup checks the handle under the control
 * lock, counts itself as a waiter, lets that lock go, waits for the data lock and checks again.
 * Freeing goes in steps: GCBFree marks the block, GCBDataUnlock releases it, and GCBRemove returns
 * it to the free list. GCBInitialize or GCBAccess must have succeeded first, since the other
 * methods use the segment without testing for it.
 */
#include "base/utility/sessions/control_blocks.h"

#include "base/utility/state.h"
#include "platform/kernel/text.h"

#include <atomic>

namespace lumaris::utility {

struct ControlBlockTable::Anchor {
    CommunicationSettings settings;
    u16 firstFree; ///< 0 when the table is full
};

struct ControlBlockTable::Block {
    PipeEnd data;
    kernel::ProcessId owner; ///< the process that allocated it
    kernel::RamSemaphore dataLock;
    // The link is a handle and not an address, as the segment may be mapped elsewhere in another
    // process. It counts only while the block is free.
    u16 nextFree;
    /// Changed under the control lock, except by a waiter that could not take it back.
    std::atomic<u16> waiters;
    bool inUse;
    bool freePending;
};

namespace {

constexpr Routine kAccess = internalRoutine("GCBAccess", 9210);
constexpr Routine kAllocate = internalRoutine("GCBAllocate", 9220);
constexpr Routine kControlLock = internalRoutine("GCBCtlLock", 9230);
constexpr Routine kDataLock = internalRoutine("GCBDataLock", 9250);
constexpr Routine kDataUnlock = internalRoutine("GCBDataUnlock", 9260);
constexpr Routine kFree = internalRoutine("GCBFree", 9280);
constexpr Routine kInitialize = internalRoutine("GCBInitialize", 9290);
constexpr Routine kLocate = internalRoutine("GCBLocate", 9300);
constexpr Routine kVerify = internalRoutine("GCBVerify", 9320);
constexpr Routine kRemove = internalRoutine("GCBRemove", 9330);

constexpr std::string_view kSegmentName = "\\SHAREMEM\\GCB";

// Handles lie apart, so that a stray number seldom names a block.
constexpr u32 kFirstHandle = 56;
// Handles run 56, 80, 104 and so on, so 0 names no block and can stand for none. kMostBlocks is
// 65480 / 24 = 2728, and the last handle, 56 + 2727 * 24 = 65504, still fits in 16 bits.
constexpr u32 kHandleStep = 24;
constexpr u32 kMostBlocks = (0x10000 - kFirstHandle) / kHandleStep;

/// The blocks follow the anchor from here.
constexpr size_t kAnchorRoom = 64;

/// A table's code is logged, but never stored in the status block.
TableCode report(const Call& call, TableCode code, Site site, Cause cause = {})
{
    call.log(static_cast<Code>(code), site, cause);
    return code;
}

TableCode GCBDataLock(kernel::RamSemaphore& lock, kernel::Milliseconds timeout, LmsStatus* pStatus)
{
    const Call call{kDataLock, pStatus};
    const kernel::Error error = lock.request(timeout);
    return failed(error) ? report(call, TableCode::DataLockTimeout, Site{1}, {"DosSemRequest", error})
                         : TableCode::Ok;
}

} // namespace

ControlBlockTable::Anchor& ControlBlockTable::anchor() const
{
    static_assert(sizeof(Anchor) <= kAnchorRoom && kAnchorRoom % alignof(Block) == 0);
    return *static_cast<Anchor*>(segment_.get());
}

ControlBlockTable::Block& ControlBlockTable::block(u16 handle) const
{
    auto* const blocks = reinterpret_cast<Block*>(static_cast<u8*>(segment_.get()) + kAnchorRoom);
    // Handle 80 gives index (80 - 56) / 24 = 1. Nothing is checked here, so a handle from outside
    // must pass GCBVerify first.
    return blocks[(handle - kFirstHandle) / kHandleStep];
}

const CommunicationSettings& ControlBlockTable::settings() const
{
    return anchor().settings;
}

PipeEnd& ControlBlockTable::data(u16 handle)
{
    return block(handle).data;
}

TableCode ControlBlockTable::attach(kernel::Result<void*> segment, const Call& call)
{
    if (!segment)
        return TableCode::NoSegment;
    kernel::SegmentPtr<void> held{*segment};
    // The semaphore is named after the segment's handle, so processes meet at the same lock only
    // if that handle is the same in each.
    const std::string name = formatText("\\SEM\\GCB%x", kernel::segmentHandle(held.get()).valueOr(0));
    auto control = kernel::NamedSemaphore::createOrOpen(name);
    if (!control)
        return report(call, TableCode::NoControlLock, Site{1}, {"DosCreateSem", control.error()});
    segment_ = std::move(held);
    control_ = std::move(*control);
    return TableCode::Ok;
}

TableCode ControlBlockTable::GCBInitialize(const CommunicationSettings& settings, LmsStatus* pStatus)
{
    const Call call{kInitialize, pStatus};
    if (settings.maxSessions > kMostBlocks)
        return report(call, TableCode::NoSegment, Site{2});
    const size_t size = kAnchorRoom + settings.maxSessions * sizeof(Block);
    if (const TableCode code = attach(kernel::createSharedSegment(kSegmentName, size), call);
        code != TableCode::Ok)
        return code;

    anchor().settings = settings;
    // Going from the last block to the first makes the list run upwards: with three blocks, 104
    // links to 0, 80 to 104 and 56 to 80, and firstFree ends as 56. The final 0 and the blocks'
    // clear flags are not written here; they rely on a new segment being filled with zeros.
    for (u32 index = settings.maxSessions; index-- > 0;) {
        const auto handle = static_cast<u16>(kFirstHandle + index * kHandleStep);
        block(handle).nextFree = std::exchange(anchor().firstFree, handle);
    }
    return TableCode::Ok;
}

TableCode ControlBlockTable::GCBAccess(LmsStatus* pStatus)
{
    return attach(kernel::openSharedSegment(kSegmentName), Call{kAccess, pStatus});
}

TableCode ControlBlockTable::GCBCtlLock(kernel::SemaphoreLock& lock, LmsStatus* pStatus) const
{
    const Call call{kControlLock, pStatus};
    lock = kernel::SemaphoreLock{control_, settings().timeout};
    if (lock)
        return TableCode::Ok;
    const bool timedOut = lock.outcome() == kernel::Error::TimedOut;
    return report(call, timedOut ? TableCode::ControlLockTimeout : TableCode::ControlLockFailed, Site{1},
                  {"DosSemRequest", lock.outcome()});
}

TableCode ControlBlockTable::GCBVerify(u16 handle, LmsStatus* pStatus) const
{
    const Call call{kVerify, pStatus};
    // The first test keeps the unsigned subtraction from wrapping. With 64 sessions 80 passes, 81
    // fails on its remainder of 1, and 56 + 64 * 24 = 1592 fails on the range. The caller holds
    // the control lock, or the flags could change after the check.
    const bool namesBlock = handle >= kFirstHandle && (handle - kFirstHandle) % kHandleStep == 0 &&
                            (handle - kFirstHandle) / kHandleStep < settings().maxSessions;
    if (!namesBlock || !block(handle).inUse)
        return report(call, TableCode::NoSuchBlock, Site{1}, "");
    return block(handle).freePending ? report(call, TableCode::FreePending, Site{2}, "") : TableCode::Ok;
}

TableCode ControlBlockTable::GCBAllocate(u16& handle, LmsStatus* pStatus)
{
    const Call call{kAllocate, pStatus};
    kernel::SemaphoreLock control;
    if (const TableCode code = GCBCtlLock(control, pStatus); code != TableCode::Ok)
        return code;
    if (anchor().firstFree == 0)
        removeOrphans();
    if (anchor().firstFree == 0)
        return report(call, TableCode::Full, Site{1}, "DosSubAlloc");

    handle = anchor().firstFree;
    Block& fresh = block(handle);
    anchor().firstFree = fresh.nextFree;
    fresh.owner = kernel::currentProcessId();
    fresh.data = {};
    // No wait is needed: a block returns to the free list only unheld and without waiters, which
    // is also why waiters is not reset.
    fresh.dataLock.set();
    fresh.inUse = true;
    return TableCode::Ok;
}

TableCode ControlBlockTable::GCBLocate(u16 handle, LmsStatus* pStatus)
{
    const Call call{kLocate, pStatus};
    kernel::SemaphoreLock control;
    if (const TableCode code = GCBCtlLock(control, pStatus); code != TableCode::Ok)
        return code;
    if (const TableCode code = GCBVerify(handle, pStatus); code != TableCode::Ok)
        return code;

    Block& wanted = block(handle);
    // The count keeps removeIfAbandoned from recycling the block while this thread waits without
    // the control lock; otherwise the handle could come to name someone else's block.
    ++wanted.waiters;
    control.unlock();
    const TableCode locked = GCBDataLock(wanted.dataLock, settings().timeout, pStatus);
    TableCode code = GCBCtlLock(control, pStatus);
    // Even without the control lock, or the block could never be taken back.
    --wanted.waiters;
    // The holder may have freed the block while we waited.
    if (control)
        code = locked != TableCode::Ok ? locked : GCBVerify(handle, pStatus);

    // A data lock gained in vain goes back before the test below, which would otherwise see the
    // block as held and leave it.
    if (code != TableCode::Ok && locked == TableCode::Ok)
        wanted.dataLock.clear();
    if (control)
        removeIfAbandoned(handle);
    return code;
}

TableCode ControlBlockTable::GCBFree(u16 handle, LmsStatus* pStatus)
{
    const Call call{kFree, pStatus};
    kernel::SemaphoreLock control;
    const TableCode code = GCBCtlLock(control, pStatus);
    if (control)
        block(handle).freePending = true;
    return code;
}

TableCode ControlBlockTable::GCBDataUnlock(u16 handle, LmsStatus* pStatus)
{
    const Call call{kDataUnlock, pStatus};
    kernel::SemaphoreLock control;
    const TableCode code = GCBCtlLock(control, pStatus);
    // Even without the control lock, so that the handle does not stay busy for ever.
    block(handle).dataLock.clear();
    // The data lock has to be clear by now, as a held block is not removed. Without the control
    // lock a marked block stays until a later lookup's end or removeOrphans takes it back.
    if (control)
        removeIfAbandoned(handle);
    return code;
}

void ControlBlockTable::removeOrphans()
{
    for (u32 index = 0; index < settings().maxSessions; ++index) {
        const auto handle = static_cast<u16>(kFirstHandle + index * kHandleStep);
        Block& candidate = block(handle);
        // Freed while its last waiter could not take the control lock back to remove it.
        if (candidate.inUse && candidate.freePending) {
            removeIfAbandoned(handle);
            continue;
        }
        // A block that nobody holds and that records no end was never kept.
        const bool neverKept = candidate.data.handle == kernel::kNoHandle && !candidate.dataLock.isSet() &&
                               candidate.waiters == 0;
        // A live owner protects its block unless it was never kept. A block still in its creator's
        // hands does not count as such, since its data lock is set.
        if (!candidate.inUse || candidate.freePending ||
            (kernel::isProcessAlive(candidate.owner) && !neverKept))
            continue;
        // A waiter still gets the lock, finds the block marked and removes it.
        candidate.freePending = true;
        // The owner may have ended while holding this lock, and then it would not clear it itself.
        candidate.dataLock.clear();
        removeIfAbandoned(handle);
    }
}

void ControlBlockTable::removeIfAbandoned(u16 handle)
{
    const Block& candidate = block(handle);
    // Needs the control lock, without which a new waiter could come between the test and the
    // removal.
    if (candidate.freePending && candidate.waiters == 0 && !candidate.dataLock.isSet())
        GCBRemove(handle);
}

void ControlBlockTable::GCBRemove(u16 handle)
{
    const Call call{kRemove, nullptr};
    Block& removed = block(handle);
    removed.inUse = false;
    // GCBAllocate does not reset this flag, so a mark left here would make the next owner's block
    // look freed. The block then goes to the head of the list, and its handle is the next to be
    // given out.
    removed.freePending = false;
    removed.nextFree = std::exchange(anchor().firstFree, handle);
}

} // namespace lumaris::utility
