/*
 * Passes one device between processes through a shared record: a caller takes the device if it is
 * free, and otherwise sleeps in a line until it is handed over. Free places and waiting places are
 * two linked lists threaded through the same array, so a place has to leave one before it joins
 * the other. A grant changes the owner before the waiter wakes, and the waiter leaves the line
 * itself once it has the lock again. firstUse() has to run before the other steps, since it builds
 * the free list.
 */
#include "drivers/common/wait_queue.h"

#include "platform/kernel/memory.h"

namespace lumaris::drivers {
namespace {

using kernel::Error;

/// A sleeping waiter looks up this often whether the owner or the waiters before it have ended.
constexpr kernel::Milliseconds kLookAround = 1'000;

// Place 1 is elements[0] and place 5 is elements[4]. The caller rules out 0 first, which would
// index in front of the array.
QueElement& at(DriverCommon& common, Place place)
{
    return common.elements[place - 1];
}

void note(const QueueTrace& trace, std::string_view routine, u32 argument)
{
    // Calling an empty std::function throws, so a driver that passes no trace is caught here.
    if (trace)
        trace(routine, argument);
}

/// Drops the waiters whose processes have ended.
void dropEndedWaiters(DriverCommon& common, const QueueTrace& trace)
{
    for (Place place = common.queueHead; place != 0;) {
        QueElement& element = common.elements[place - 1];
        // Read before the removal: RemoveQ() sets this link to 0, and FreeQueElement() then reuses
        // it for the free list.
        const Place next = element.next;
        if (!kernel::isProcessAlive(element.process)) {
            RemoveQ(common, place, trace);
            FreeQueElement(common, place, trace);
        }
        place = next;
    }
}

/// Hands the device to the head of the line, or frees it when nobody waits.
void grantHead(DriverCommon& common, const QueueTrace& trace)
{
    // Ended waiters go first, or the device could be handed to a process that will never wake to
    // use it or pass it on.
    dropEndedWaiters(common, trace);
    if (common.queueHead == 0) {
        common.deviceOpen = 0;
        common.owner = 0;
        return;
    }
    QueElement& head = at(common, common.queueHead);
    // From here the device belongs to the waiter, although it may still be asleep. deviceOpen
    // stays 1, so a newcomer that gets the lock before the waiter does has to queue.
    head.granted = 1;
    common.deviceOpen = 1;
    common.owner = head.process;
    head.wake.clear();
}

/// Frees the device of an ended owner, also one that was granted it and died before it woke.
void reclaim(DriverCommon& common, const QueueTrace& trace)
{
    // A waiter that died after its grant is both in the line and the owner. Its place is dropped
    // here, and the owner test below then passes the device on.
    dropEndedWaiters(common, trace);
    if (common.deviceOpen != 0 && !kernel::isProcessAlive(common.owner))
        grantHead(common, trace);
}

// Keeps the segment's lock for a scope. Test it before touching the segment; outcome() tells why
// the lock was not obtained. takeDevice() unlocks it to sleep and assigns a new one on waking.
class Locked {
public:
    explicit Locked(DriverCommon& common) : lock_(common.lock) {}
    explicit operator bool() const { return static_cast<bool>(lock_); }
    Error outcome() const { return lock_.outcome(); }
    void unlock() { lock_.unlock(); }

private:
    kernel::SemaphoreLock lock_;
};

} // namespace

void* commonSegment(std::string_view library, u16 size, u16 limit)
{
    // The size is only compared with the limit. The block is requested with the full limit,
    // whatever size the caller needs.
    if (size > limit)
        return nullptr;
    return kernel::librarySharedBlock(library, limit);
}

void InitQue(DriverCommon& common, const QueueTrace& trace)
{
    note(trace, "InitQue", 0);
    // Links the free list 1, 2, 3, 4, 5 and ends it with 0. Any waiters in the line would be
    // forgotten, so this belongs to the first set-up alone.
    for (Place place = 1; place <= kWaitingPlaces; ++place) {
        QueElement& element = at(common, place);
        element.next = place < kWaitingPlaces ? static_cast<Place>(place + 1) : 0;
        element.previous = 0;
        element.granted = 0;
        element.process = 0;
        element.wake.clear();
    }
    common.freeHead = 1;
    common.freeTail = kWaitingPlaces;
    common.queueHead = 0;
    common.queueTail = 0;
    note(trace, "Exit", 0);
}

// Answers 0 when all five places are taken. Taking the last one leaves freeTail stale, which does
// no harm because FreeQueElement() judges emptiness by freeHead.
Place GetQueElement(DriverCommon& common, const QueueTrace& trace)
{
    note(trace, "GetQueElement", 0);
    const Place place = common.freeHead;
    if (place != 0)
        common.freeHead = at(common, place).next;
    note(trace, "Exit", place);
    return place;
}

// The place must have left the waiting line already, because its next link now serves the free
// list.
void FreeQueElement(DriverCommon& common, Place place, const QueueTrace& trace)
{
    note(trace, "FreeQueElement", place);
    QueElement& element = at(common, place);
    element.next = 0;
    element.process = 0;
    if (common.freeHead == 0)
        common.freeHead = place;
    else
        at(common, common.freeTail).next = place;
    common.freeTail = place;
    note(trace, "Exit", 0);
}

void AppendQ(DriverCommon& common, Place place, const QueueTrace& trace)
{
    note(trace, "AppendQ", place);
    QueElement& element = at(common, place);
    element.next = 0;
    element.previous = common.queueTail;
    if (common.queueTail == 0)
        common.queueHead = place;
    else
        at(common, common.queueTail).next = place;
    common.queueTail = place;
    note(trace, "Exit", 0);
}

void RemoveQ(DriverCommon& common, Place place, const QueueTrace& trace)
{
    note(trace, "RemoveQ", place);
    QueElement& element = at(common, place);
    if (element.previous == 0)
        common.queueHead = element.next;
    else
        at(common, element.previous).next = element.next;
    if (element.next == 0)
        common.queueTail = element.previous;
    else
        at(common, element.next).previous = element.previous;
    element.next = 0;
    element.previous = 0;
    note(trace, "Exit", 0);
}

Error firstUse(DriverCommon& common, u32 neverOpened, const QueueTrace& trace)
{
    Locked locked{common};
    if (!locked)
        return locked.outcome();
    // Tested under the lock, so that two processes starting together cannot both build the lists.
    // A new segment has to read as 0 here.
    if (common.initialised != 0)
        return Error::None;
    common.initialised = 1;
    common.deviceHandle = neverOpened;
    InitQue(common, trace);
    common.hugeIncrement = 1;
    return Error::None;
}

OpenOutcome takeDevice(DriverCommon& common, kernel::Milliseconds timeout,
                       const std::function<kernel::Result<u32>()>& openDevice, const QueueTrace& trace)
{
    const kernel::ProcessId self = kernel::currentProcessId();
    Locked locked{common};
    if (!locked)
        return {OpenStep::LockFailed, locked.outcome()};
    // Done before the test, so that a caller with time-out 0 is not told Busy on account of an
    // owner that has ended.
    reclaim(common, trace);
    if (common.deviceOpen != 0) {
        if (timeout == 0)
            return {OpenStep::Busy};
        const Place place = GetQueElement(common, trace);
        if (place == 0)
            return {OpenStep::QueueFull};
        QueElement& element = at(common, place);
        element.granted = 0;
        element.process = self;
        // Set under the lock, so that a grant can never come before it and be lost.
        element.wake.set();
        AppendQ(common, place, trace);
        // The owner needs this lock to give the device up, so the waiter must not sleep with it.
        locked.unlock();

        const kernel::Deadline deadline{timeout};
        for (;;) {
            // A time-out of 2,500 ms sleeps at most 1,000, 1,000 and 500 ms, looking for ended
            // processes after each slice.
            const kernel::Milliseconds slice =
                deadline.isForever() ? kLookAround : std::min(kLookAround, deadline.remaining());
            const Error waited = element.wake.wait(slice);
            locked = Locked{common};
            if (!locked)
                return {OpenStep::LockFailed, locked.outcome()};
            if (failed(waited) && waited != Error::TimedOut) {
                RemoveQ(common, place, trace);
                FreeQueElement(common, place, trace);
                return {OpenStep::WaitFailed, waited};
            }
            // The owner may have ended without granting anything. reclaim() may then grant this
            // very waiter, so the flag is read again below.
            if (element.granted == 0)
                reclaim(common, trace);
            if (element.granted != 0) {
                RemoveQ(common, place, trace);
                FreeQueElement(common, place, trace);
                break;
            }
            // Comes after the grant test, so a waiter that was granted the device at the last
            // moment takes it instead of leaving as its owner.
            if (deadline.expired()) {
                RemoveQ(common, place, trace);
                FreeQueElement(common, place, trace);
                return {OpenStep::Busy};
            }
            locked.unlock();
        }
    }
    common.deviceOpen = 1;
    common.owner = self;
    const auto opened = openDevice();
    if (!opened) {
        // This process is no longer in the line, so the device goes to the next waiter or becomes
        // free.
        grantHead(common, trace);
        return {OpenStep::OpenFailed, opened.error()};
    }
    common.deviceHandle = *opened;
    return {OpenStep::Opened};
}

OpenOutcome giveDeviceUp(DriverCommon& common, const std::function<Error()>& closeDevice,
                         const QueueTrace& trace)
{
    Locked locked{common};
    if (!locked)
        return {OpenStep::LockFailed, locked.outcome()};
    // The close precedes the grant and both run under one lock. A woken waiter needs that lock
    // before it opens, so its open cannot overtake this close.
    if (const Error closed = closeDevice(); failed(closed))
        return {OpenStep::Opened, closed};
    grantHead(common, trace);
    return {OpenStep::Opened};
}

OpenOutcome takeScanner(DriverCommon& common, u32 timeout, std::string_view deviceName,
                        kernel::Device& device, const QueueTrace& trace)
{
    // Values above 2,147,483,647 wait without limit; a caller's -1 arrives here as 4,294,967,295.
    const auto wait =
        timeout > static_cast<u32>(INT32_MAX) ? kernel::kForever : static_cast<kernel::Milliseconds>(timeout);
    return takeDevice(
        common, wait,
        [&]() -> kernel::Result<u32> {
            auto opened =
                kernel::Device::open(deviceName, {kernel::Access::ReadWrite,
                                                  kernel::Disposition::OpenExisting, kernel::Deny::All});
            if (!opened)
                return opened.error();
            // Moved out only on success, so a failed open leaves the caller's device object as it
            // was.
            device = std::move(*opened);
            return u32{device.handle()};
        },
        trace);
}

} // namespace lumaris::drivers
