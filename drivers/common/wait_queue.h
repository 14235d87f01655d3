// The common segment of a driver: one record in memory that every process of the driver shares, with
// the lock, who owns the device and a first-in-first-out line of at most five processes waiting for it.
// Every step runs on the calling thread; there are no threads of the driver's own.
//
// The lock is the kernel's owned lock, so a holder that dies stops nobody. The owner and each waiter are
// recorded by process id: the device of an ended owner is free again, and ended waiters leave the line.
// While anybody waits the device is never free: a close hands it straight to the head of the line, so no
// newcomer can take it first, and a waiter whose open then fails hands it on.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/device.h"
#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/semaphore.h"

#include <functional>
#include <string_view>

namespace lumaris::drivers {

inline constexpr size_t kWaitingPlaces = 5;
/// Places are numbered from 1; 0 links nowhere.
using Place = u8;

struct QueElement {
    Place next;
    Place previous;
    u16 granted;
    /// Set while its waiter sleeps; the grant clears it.
    kernel::RamSemaphore wake;
    kernel::ProcessId process;
};

struct DriverCommon {
    kernel::OwnedSemaphore lock;
    u16 initialised;
    u16 reserved;
    u16 deviceOpen;
    u32 deviceHandle;
    u16 hugeIncrement;
    kernel::ProcessId owner;
    Place queueHead;
    Place queueTail;
    Place freeHead;
    Place freeTail;
    QueElement elements[kWaitingPlaces];
};

/// The driver's shared segment of `limit` bytes, of which the caller needs `size`; null when it asks for
/// more than the limit or there is no memory. A driver asks once and keeps the pointer.
void* commonSegment(std::string_view library, u16 size, u16 limit);

/// What the queue routines report, for a driver that traces them.
using QueueTrace = std::function<void(std::string_view routine, u32 argument)>;

/// The queue routines; the caller holds the lock.
void InitQue(DriverCommon& common, const QueueTrace& trace = {});
Place GetQueElement(DriverCommon& common, const QueueTrace& trace = {});
void FreeQueElement(DriverCommon& common, Place place, const QueueTrace& trace = {});
void AppendQ(DriverCommon& common, Place place, const QueueTrace& trace = {});
void RemoveQ(DriverCommon& common, Place place, const QueueTrace& trace = {});

/// Sets the common segment up in the first process; later ones find it so. Fails only on the lock.
kernel::Error firstUse(DriverCommon& common, u32 neverOpened, const QueueTrace& trace = {});

enum class OpenStep : u8 {
    Opened,
    Busy,      ///< owned, and the time ran out or was 0
    QueueFull, ///< five wait already
    LockFailed,
    WaitFailed,
    OpenFailed, ///< the device's own open; `error` says why
};

struct OpenOutcome {
    OpenStep step;
    kernel::Error error = kernel::Error::None;
};

/// Takes the device for the calling process, waiting in line at most `timeout` (kForever: no limit).
/// `openDevice` runs under the lock once the device is the caller's, and answers the handle to keep in
/// the common segment or why it could not open.
OpenOutcome takeDevice(DriverCommon& common, kernel::Milliseconds timeout,
                       const std::function<kernel::Result<u32>()>& openDevice, const QueueTrace& trace = {});

/// takeDevice() for a scanner's own device, opened by name for reading and writing with every other open
/// denied; the caller's time-out counts the largest values as no limit.
OpenOutcome takeScanner(DriverCommon& common, u32 timeout, std::string_view deviceName,
                        kernel::Device& device, const QueueTrace& trace = {});

/// Gives the device up: the head of the line, if any, is granted it, then `closeDevice` runs, all under
/// the lock. LockFailed, or Opened with the close's own error.
OpenOutcome giveDeviceUp(DriverCommon& common, const std::function<kernel::Error()>& closeDevice,
                         const QueueTrace& trace = {});

} // namespace lumaris::drivers
