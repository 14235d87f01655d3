/*
 * Keeps a test's clock settings and its one planned fault in the registry's Controls, and answers
 * for them wherever a call passes a fault point. faultPoint() asks plannedFault() whether this
 * call is the one aimed at, and sufferFault() turns the planned action into an error or the death
 * of the process. Held calls take rising numbers from holdsBegun and sleep until holdsEnded
 * reaches theirs, which releaseHeldCall() and clearFault() bring about. A call is matched and
 * counted under Registry::Lock, but a held one waits without it.
 */
#include "platform/kernel/testing.h"

#include "platform/kernel/internal/futex.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

namespace lumaris::kernel {

using testing::FaultAction;
using testing::FaultSite;

namespace {

// sleepOn() and wakeAll() work on the address of this same u32, so it stays a plain field and is
// accessed atomically through this reference.
std::atomic_ref<u32> holdsEnded(Controls& controls)
{
    return std::atomic_ref<u32>{controls.holdsEnded};
}

/// Waits outside the registry's lock, so that the test and every other call go on meanwhile.
void waitWhileHeld(Controls& controls, u32 number)
{
    // A wake-up reaches every held call, so each compares again: with numbers 1 and 2 waiting, an
    // ended count of 1 lets the first go and sends the second back to sleep.
    for (u32 ended = holdsEnded(controls).load(); ended < number; ended = holdsEnded(controls).load())
        sleepOn({&controls.holdsEnded, ended}, kForever);
}

} // namespace

std::optional<FaultAction> plannedFault(FaultSite site, std::string_view hostPath)
{
    Registry* registry = Registry::ifJoined();
    // This look without the lock keeps calls cheap while nothing is planned. The flag is read
    // again under the lock, since the plan may be cleared in between.
    if (!registry || !registry->controls().faultPlanned)
        return std::nullopt;

    Controls& controls = registry->controls();
    u32 hold = 0;
    {
        const Registry::Lock lock;
        const auto& fault = controls.fault;
        if (!controls.faultPlanned || fault.site != site ||
            (fault.process && fault.process != registry->self()))
            return std::nullopt;
        if (upperAscii(hostPath).find(fault.pathPart) == std::string::npos)
            return std::nullopt;

        // Only matching calls get this far and are counted. With atCall 3 the count goes 2, 1, 0
        // and the third call fails; from the fourth on it is negative, and only a lasting fault
        // still strikes.
        const i64 callsLeft = --controls.callsToFault;
        if (callsLeft > 0 || (callsLeft < 0 && !fault.lasting))
            return std::nullopt;
        if (fault.action != FaultAction::Hold) {
            controls.faultHappened = true;
            return fault.action;
        }
        hold = ++controls.holdsBegun;
        controls.faultHappened = true;
    }
    waitWhileHeld(controls, hold);
    return std::nullopt;
}

Error sufferFault(FaultAction action, Error usualFailure)
{
    if (action == FaultAction::Die) {
        ::kill(::getpid(), SIGKILL);
        // Keeps the dying call from returning to its caller before the signal takes effect.
        for (;;)
            ::pause();
    }
    return action == FaultAction::DiskFull ? Error::DiskFull : usualFailure;
}

Error faultPoint(FaultSite site, std::string_view hostPath, Error usualFailure)
{
    const auto action = plannedFault(site, hostPath);
    return action ? sufferFault(*action, usualFailure) : Error::None;
}

// The call is counted like any other write and may still fail or die; only a full disk is passed
// over.
Error faultPointNeedingNoSpace(std::string_view hostPath)
{
    const Error error = faultPoint(FaultSite::Write, hostPath);
    return error == Error::DiskFull ? Error::None : error;
}

void planFaultFromEnvironment(Controls& controls)
{
    const char* planned = std::getenv(testing::kFaultVariable);
    const std::vector<std::string_view> words = splitText(planned ? planned : "", ' ');
    const auto atCall = words.size() == 2 ? parseNumber<u32>(words[1]) : std::nullopt;
    using Named = std::pair<std::string_view, FaultAction>;
    constexpr Named kActions[] = {
        {"fail", FaultAction::Fail}, {"full", FaultAction::DiskFull}, {"die", FaultAction::Die}};
    const auto* action = std::ranges::find(kActions, words.empty() ? "" : words[0], &Named::first);
    // A missing variable, a wrong number of words, an unknown action or a count of 0 leaves the
    // controls untouched.
    if (!atCall || *atCall == 0 || action == std::end(kActions))
        return;
    controls.fault = {action->second, FaultSite::Write, action->second == FaultAction::DiskFull, 0, {}};
    controls.callsToFault = *atCall;
    controls.faultHappened = false;
    controls.faultPlanned = true;
}

namespace testing {
namespace {

/// Changes the clock's speed without a jump, and then jumps by `advance`. A speed of 0 keeps it.
void adjustTicks(i64 speed, i64 advance)
{
    const Registry::Lock lock;
    Controls& controls = lock->controls();
    const u32 nextIndex = (controls.currentSetting + 1) % std::size(controls.clockSettings);
    const ClockSetting& current = controls.clockSettings[controls.currentSetting];
    ClockSetting& next = controls.clockSettings[nextIndex];

    next.speed = speed != 0 ? speed : current.speed.load();
    const i64 now = hostMicroseconds();
    // The new offset makes both speeds agree at `now`. If the host's time scales to 500 ticks at
    // the old speed and 1000 at the new, an offset of 0 becomes -500, and the clock still reads
    // 500 before `advance` is added.
    next.tickOffset =
        current.tickOffset + scaledTicks(now, current.speed) - scaledTicks(now, next.speed) + advance;
    controls.dateOffset += advance;
    // Switched last, so that the index names a slot that is already filled.
    controls.currentSetting = nextIndex;
}

} // namespace

void setClock(const DateTime& local)
{
    Controls& controls = Registry::get().controls();
    controls.dateOffset = 0;
    controls.stoppedAt = toEpochMilliseconds(local);
}

void advanceClock(i64 milliseconds)
{
    adjustTicks(0, milliseconds);
}

void setClockSpeed(u32 factor)
{
    adjustTicks(factor, 0);
}

void chooseProcessId(ProcessId id)
{
    Registry::chooseId(id);
}

void injectFault(const Fault& fault)
{
    const Registry::Lock lock;
    Controls& controls = lock->controls();
    // A cut aim would hold for more calls than the test means, and fail the wrong one.
    if (fault.pathPart.size() >= std::size(controls.fault.pathPart))
        throw std::invalid_argument{"a fault's path part is too long: " + fault.pathPart};
    controls.fault = {fault.action, fault.site, fault.lasting, fault.process, {}};
    // Stored in capitals because plannedFault() converts only the path it compares. An empty part
    // is found in every path.
    copyText(controls.fault.pathPart, upperAscii(fault.pathPart));
    controls.callsToFault = fault.atCall;
    controls.faultHappened = false;
    controls.faultPlanned = true;
}

void clearFault()
{
    Controls& controls = Registry::get().controls();
    // The flag goes first: a call that takes the lock later finds no plan, and one that began its
    // hold earlier is already in holdsBegun and is let go below.
    controls.faultPlanned = false;
    const Registry::Lock lock;
    holdsEnded(controls).store(controls.holdsBegun);
    wakeAll(&controls.holdsEnded);
}

void releaseHeldCall()
{
    Controls& controls = Registry::get().controls();
    const Registry::Lock lock;
    // Without this check, a release while nothing is held would be saved up and let the next held
    // call straight through.
    if (holdsEnded(controls).load() < controls.holdsBegun)
        holdsEnded(controls).fetch_add(1);
    wakeAll(&controls.holdsEnded);
}

bool faultHappened()
{
    return Registry::get().controls().faultHappened;
}

Error passWriteFaultPoint(std::string_view hostPath)
{
    return faultPoint(FaultSite::Write, hostPath);
}

Error passDeviceFaultPoint(std::string_view aim)
{
    return faultPoint(FaultSite::Device, aim);
}

bool isFaultPlanned()
{
    Registry* registry = Registry::ifJoined();
    return registry && registry->controls().faultPlanned;
}

Error passQueryFaultPoint(std::string_view query)
{
    return faultPoint(FaultSite::Query, query);
}

void noteLockWait()
{
    if (Registry* registry = Registry::ifJoined())
        ++registry->controls().lockWaits;
}

u32 lockWaitsBegun()
{
    return Registry::get().controls().lockWaits;
}

} // namespace testing
} // namespace lumaris::kernel
