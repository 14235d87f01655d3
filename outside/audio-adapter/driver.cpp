#include "outside/audio-adapter/driver.h"

#include "outside/devices/simulator.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_module.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/ports.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

using namespace lumaris;
using namespace lumaris::kernel;
using namespace lumaris::audio;

namespace lumaris::audioadapter {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kBlockTime = 100;

struct Opened {
    fs::path directory;
};

/// One program of the process at a time is registered, as one adapter serves it. The blocks to play
/// belong to the process too: they are played one after another whoever wrote them.
struct Registration {
    std::mutex mutex;
    std::condition_variable changed;
    bool registered = false;
    u8 level = 0;
    SemaphoreHandle semaphore;
    DriverShared shared;
    std::deque<i64> blockEnds;     ///< the machine's ticks at which the queued blocks end
    std::optional<u32> countsLeft; ///< blocks the counter still counts, when a test stops it
    std::thread player;
};

Registration& registration()
{
    static Registration* const theRegistration = new Registration;
    return *theRegistration;
}

std::atomic<u32>& openCount()
{
    static std::atomic<u32>* const count = librarySharedData<std::atomic<u32>>(audioadapter::kDriverModule);
    return *count;
}

/// Ends the queued blocks whose time has come, until none is left.
void playBlocks()
{
    Registration& state = registration();
    std::unique_lock guard{state.mutex};
    for (;;) {
        if (state.blockEnds.empty()) {
            state.changed.wait(guard);
            continue;
        }
        const Deadline until{static_cast<Milliseconds>(std::max<i64>(state.blockEnds.front() - ticks(), 0))};
        if (!until.expired()) {
            state.changed.wait_for(guard, std::chrono::milliseconds{std::max(until.slice(), 1)});
            continue;
        }
        state.blockEnds.pop_front();
        const bool counts = !state.countsLeft || *state.countsLeft > 0;
        if (state.countsLeft && *state.countsLeft > 0)
            --*state.countsLeft;
        if (counts)
            state.shared.blockCounter.fetch_add(1);
        if (state.registered && state.semaphore)
            static_cast<void>(state.semaphore.clear());
    }
}

std::optional<u32> readCountsLeft(const fs::path& directory)
{
    std::ifstream input{directory / kCounterStopsFile};
    u32 left = 0;
    if (input >> left)
        return left;
    return std::nullopt;
}

Result<void*> openDriver(const DeviceOpening& opening)
{
    auto directory = devices::openedDirectory(opening.name, opening.parameters);
    if (!directory)
        return Error::NotReady;
    std::error_code ignored;
    fs::create_directories(*directory, ignored);
    ++openCount();
    Registration& state = registration();
    {
        const std::lock_guard guard{state.mutex};
        state.countsLeft = readCountsLeft(*directory);
        if (!state.player.joinable()) {
            // It lives as long as the process, as the adapter's card does.
            state.player = std::thread{playBlocks};
            state.player.detach();
        }
    }
    return static_cast<void*>(new Opened{std::move(*directory)});
}

void closeDriver(void* instance)
{
    delete static_cast<Opened*>(instance);
}

Transfer capture(const Opened& opened, Bytes bytes)
{
    std::ofstream file{opened.directory / kCaptureFile, std::ios::binary | std::ios::app};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file)
        return {0, Error::DeviceFailure};
    return {bytes.size(), Error::None};
}

Transfer writeDriver(void* instance, Bytes bytes)
{
    return capture(*static_cast<const Opened*>(instance), bytes);
}

/// A message of the system's own that sets a volume: no time of its own to play.
bool isVolumeMessage(Bytes bytes)
{
    return bytes.size() == kOwnMessageBytes && bytes[0] == 0xF0 && bytes[1] == kOwnMaker[0] &&
           bytes[2] == kOwnMaker[1] && bytes[3] == kOwnMaker[2] && bytes[4] == kOwnVolumeGroup &&
           bytes[5] >= kOwnVolumeRamp && bytes[5] <= kOwnVolumeNow;
}

Transfer writeDriverAsync(void* instance, Bytes bytes)
{
    const Transfer written = capture(*static_cast<const Opened*>(instance), bytes);
    if (!written || isVolumeMessage(bytes))
        return written;
    Registration& state = registration();
    {
        const std::lock_guard guard{state.mutex};
        const i64 begins = state.blockEnds.empty() ? ticks() : std::max(ticks(), state.blockEnds.back());
        state.blockEnds.push_back(begins + kBlockTime);
    }
    state.changed.notify_all();
    return written;
}

DeviceAnswer answerRegister(DriverRecord& record)
{
    Registration& state = registration();
    const std::lock_guard guard{state.mutex};
    if (state.registered || record.interruptLevel >= kInterruptLevels || !record.semaphore)
        return toNumber(Error::BadArgument);
    const SemaphoreHandle semaphore = record.semaphore;
    if (failed(handleInterrupt(static_cast<u8>(record.interruptLevel), [semaphore] { semaphore.clear(); })))
        return toNumber(Error::BadArgument);
    state.registered = true;
    state.level = static_cast<u8>(record.interruptLevel);
    state.semaphore = semaphore;
    record.shared = &state.shared;
    return 0;
}

DeviceAnswer answerDeregister()
{
    Registration& state = registration();
    const std::lock_guard guard{state.mutex};
    if (state.registered)
        handleInterrupt(state.level, nullptr);
    state.registered = false;
    state.semaphore = {};
    return 0;
}

DeviceAnswer controlDriver(void*, const DeviceControl& request)
{
    if (request.category != kDriverCategory || request.function != kDriverFunction ||
        request.data.size() != sizeof(DriverRecord))
        return toNumber(Error::BadArgument);
    // The record is the caller's own, in this process: the driver works beside it.
    auto& record = *reinterpret_cast<DriverRecord*>(request.data.data());
    Registration& state = registration();
    switch (record.command) {
    case DriverCommand::Register:
        return answerRegister(record);
    case DriverCommand::Deregister:
        return answerDeregister();
    case DriverCommand::QueryOpens:
        record.value = static_cast<u16>(openCount().load());
        return 0;
    case DriverCommand::ResetMidi: {
        const std::lock_guard guard{state.mutex};
        state.blockEnds.clear();
        return 0;
    }
    case DriverCommand::QueryMidiPending: {
        const std::lock_guard guard{state.mutex};
        record.value = state.blockEnds.empty() ? 0 : 1;
        return 0;
    }
    }
    return toNumber(Error::BadArgument);
}

const DeviceFunctions kDriver{.open = openDriver,
                              .close = closeDriver,
                              .write = writeDriver,
                              .writeAsync = writeDriverAsync,
                              .control = controlDriver};

} // namespace
} // namespace lumaris::audioadapter

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &audioadapter::kDriver;
}
