// The controls by which a test sets the clock and injects faults. All are off until a test uses them,
// hold for every process of the machine unless they name one, and are forgotten with its last process.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"

#include <string>

namespace lumaris::kernel::testing {

/// Stops the date and time at this moment. Sleeps and time-outs still run.
void setClock(const DateTime& local);
/// Moves the date and time forward, and every sleep and time-out with them.
void advanceClock(i64 milliseconds);
/// Makes sleeps and time-outs pass `factor` times as fast.
void setClockSpeed(u32 factor);

/// The id that this process will take. Call it before anything joins the machine.
void chooseProcessId(ProcessId id);

enum class FaultAction : u8 {
    Fail,     ///< DeviceFailure; for the sites other than Write, the failure that is usual there
    DiskFull, ///< a write moves half of its bytes
    Die,      ///< the process is killed; a write moves half of its bytes first
    Hold, ///< the call waits until releaseHeldCall() lets it go, and then goes on as if nothing was planned
};

enum class FaultSite : u8 {
    Write, ///< every creation, write, resize, sync, copy, rename and deletion; a directory's making
    Read,
    ThreadStart,
    Allocation,  ///< of a segment
    Query,       ///< every statement that reads rows of a database; it fails as a read of its file would
    PipeSend,    ///< before a message leaves; Fail keeps it back and breaks the connection
    PipeReceive, ///< after a message arrived, before its caller has it; Fail loses it and breaks the
                 ///< connection
    QueueWrite,  ///< every write to a queue; Fail answers NoQueueRoom
    Device,      ///< every call of a device, port-access request, display context and escape; the loading
                 ///< of a dialog, known as "DISPLAY LOADDIALOG " and its id
    Semaphore,   ///< every request of a named semaphore, known by its name; Fail answers TimedOut
};

struct Fault {
    FaultAction action = FaultAction::Fail;
    u32 atCall = 1;       ///< counted from 1, among the calls that match
    bool lasting = false; ///< every later call fails too; on a full disk, those that need space
    FaultSite site = FaultSite::Write;
    ProcessId process = 0; ///< 0 for any
    /// Only files whose host path holds this, in any case; at most 255 characters. A query is known by its
    /// database's host path, a colon, a space and the statement with the values bound to it written in as
    /// literals (a text in single quotes), ended by ";", so that a test can aim at one statement and value.
    std::string pathPart;
};

/// Replaces the fault that was planned before. A path part that does not fit is refused with
/// std::invalid_argument.
void injectFault(const Fault& fault);
void clearFault();
/// Whether the planned fault has happened. A test goes through every point by raising `atCall` until
/// it has not. A held call counts as soon as it waits.
bool faultHappened();
/// Lets the call go that has waited longest in a FaultAction::Hold; a call held later, also under a fault
/// planned since, waits on. clearFault() lets every held call go.
void releaseHeldCall();

/// Plans a fault for a machine that a test cannot reach before it runs, such as one that is being made:
/// the first process of the machine reads it from this environment variable. "fail N", "full N" or
/// "die N" for the N-th write, as injectFault() plans it; a full disk lasts.
constexpr const char* kFaultVariable = "LUMARIS_FAULT";

/// For a library of the host's that writes files itself: counts as one write, and fails or dies as a
/// write of the layer would.
Error passWriteFaultPoint(std::string_view hostPath);

/// For a layer above the kernel whose calls reach a device, such as the display's driver: counts one call of
/// FaultSite::Device, known by `aim` as Fault::pathPart says, and fails or dies as a device's call would.
Error passDeviceFaultPoint(std::string_view aim);

/// Whether any fault is planned, so that a caller need not describe its calls while none is.
bool isFaultPlanned();

/// For a library of the host's that reads a database itself: counts one query, described as for
/// Fault::pathPart, and fails as a read of the layer would.
Error passQueryFaultPoint(std::string_view query);

/// For a library of the host's that waits for a file's lock itself: counts the wait's beginning, so that a
/// test can act once some process is held up there.
void noteLockWait();
/// How many such waits have begun on the machine.
u32 lockWaitsBegun();

} // namespace lumaris::kernel::testing
