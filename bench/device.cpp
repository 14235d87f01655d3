/*
 * Times one device control through the kernel layer against one ioctl on a pipe. Each side opens
 * what it needs before the loop, so the control alone is repeated, and checks the result of each
 * call. controlPair hands both functions to the harness.
 */
#include "platform/kernel/device.h"

#include "bench/pair.h"
#include "platform/kernel/tests/probe_device.h"

#include <array>

#include <sys/ioctl.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

using namespace kernel;

/// A control that the test device answers at once, as a printer answers its status query.
void deviceControl(benchmark::State& state)
{
    // Static, because the harness may run this function several times and the device is to be
    // listed once.
    static const bool listed = setDevice("PROBE", probe::kModule) == Error::None;
    const auto device = Device::open("PROBE", {Access::ReadWrite, Disposition::OpenExisting, Deny::All});
    if (!listed || !device) {
        state.SkipWithError("the test device cannot be opened");
        return;
    }
    std::array<u8, 1> parameters{};
    std::array<u8, 2> data{};
    for (auto _ : state)
        if (device->control(probe::kCategory, probe::Status, parameters, data) != kDeviceStatus)
            state.SkipWithError("the control failed");
}

void hostControl(benchmark::State& state)
{
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    int waiting = 0;
    for (auto _ : state)
        if (::ioctl(ends[0], FIONREAD, &waiting) != 0)
            state.SkipWithError("the control failed");
    ::close(ends[0]);
    ::close(ends[1]);
}

const Pair controlPair{"device_control", 1, deviceControl, hostControl};

} // namespace
} // namespace lumaris::bench
