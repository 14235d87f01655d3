#include "outside/audio-adapter/driver.h"

#include "outside/devices/simulator.h"
#include "platform/kernel/device_module.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/ports.h"

#include <cstring>
#include <fstream>
#include <mutex>

using namespace lumaris;
using namespace lumaris::kernel;
using namespace lumaris::audio;

namespace lumaris::audioadapter {
namespace {

namespace fs = std::filesystem;

struct Opened {
    fs::path directory;
};

/// One program of the process at a time is registered, as one adapter serves it.
struct Registration {
    std::mutex mutex;
    bool registered = false;
    u8 level = 0;
    DriverShared shared;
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

Result<void*> openDriver(const DeviceOpening& opening)
{
    auto directory = devices::openedDirectory(opening.name, opening.parameters);
    if (!directory)
        return Error::NotReady;
    std::error_code ignored;
    fs::create_directories(*directory, ignored);
    ++openCount();
    return static_cast<void*>(new Opened{std::move(*directory)});
}

void closeDriver(void* instance)
{
    delete static_cast<Opened*>(instance);
}

Transfer writeDriver(void* instance, Bytes bytes)
{
    const auto& opened = *static_cast<Opened*>(instance);
    std::ofstream capture{opened.directory / kCaptureFile, std::ios::binary | std::ios::app};
    capture.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    capture.flush();
    if (!capture)
        return {0, Error::DeviceFailure};
    return {bytes.size(), Error::None};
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
    return 0;
}

DeviceAnswer controlDriver(void*, const DeviceControl& request)
{
    if (request.category != kDriverCategory || request.function != kDriverFunction ||
        request.data.size() != sizeof(DriverRecord))
        return toNumber(Error::BadArgument);
    // The record is the caller's own, in this process: the driver works beside it.
    auto& record = *reinterpret_cast<DriverRecord*>(request.data.data());
    switch (record.command) {
    case DriverCommand::Register:
        return answerRegister(record);
    case DriverCommand::Deregister:
        return answerDeregister();
    case DriverCommand::QueryOpens:
        record.value = static_cast<u16>(openCount().load());
        return 0;
    case DriverCommand::ResetMidi:
        return 0;
    case DriverCommand::QueryMidiPending:
        record.value = 0;
        return 0;
    }
    return toNumber(Error::BadArgument);
}

const DeviceFunctions kDriver{
    .open = openDriver, .close = closeDriver, .write = writeDriver, .control = controlDriver};

} // namespace
} // namespace lumaris::audioadapter

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &audioadapter::kDriver;
}
