// The state behind testing.h. It lies in the registry, so that it reaches every process of the machine.
#pragma once

#include "platform/kernel/testing.h"

#include <atomic>

namespace lumaris::kernel {

/// The machine's ticks are the host's times `speed`, plus `tickOffset`.
struct ClockSetting {
    std::atomic<i64> speed{1};
    std::atomic<i64> tickOffset{0};
};

struct Controls {
    /// Readers take no lock, so a new setting is written beside the current one and then switched to.
    ClockSetting clockSettings[8];
    std::atomic<u32> currentSetting{0};
    std::atomic<i64> stoppedAt{0}; ///< the date and time; 0 while it runs
    std::atomic<i64> dateOffset{0};

    std::atomic<bool> faultPlanned{false};
    std::atomic<bool> faultHappened{false};
    std::atomic<i64> callsToFault{0};
    struct {
        testing::FaultAction action;
        testing::FaultSite site;
        bool lasting;
        ProcessId process;
        char pathPart[256];
    } fault{};

    std::atomic<u32> lockWaits{0};

    /// Held calls are numbered as they begin to wait; each goes once `holdsEnded` reaches its number.
    std::atomic<u32> holdsBegun{0};
    u32 holdsEnded{0}; ///< slept on, so reached through std::atomic_ref
};

/// Counts a call, and says what is to go wrong with it.
std::optional<testing::FaultAction> plannedFault(testing::FaultSite site, std::string_view hostPath = {});

/// Dies, or gives the error that stands for the action.
Error sufferFault(testing::FaultAction action, Error usualFailure = Error::DeviceFailure);

/// Both, for a call that cannot happen by halves.
Error faultPoint(testing::FaultSite site, std::string_view hostPath = {},
                 Error usualFailure = Error::DeviceFailure);

/// The same for a change that a full disk does not hinder, such as a deletion.
Error faultPointNeedingNoSpace(std::string_view hostPath);

/// What testing::kFaultVariable plans, for a machine's first process.
void planFaultFromEnvironment(Controls& controls);

/// The host's monotonic clock, in microseconds.
i64 hostMicroseconds();
/// The machine's ticks at a moment of the host, on a clock of the speed, before its offset.
i64 scaledTicks(i64 microseconds, i64 speed);

} // namespace lumaris::kernel
