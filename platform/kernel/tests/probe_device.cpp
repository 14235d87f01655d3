// A device for the layer's tests. All opens of one parameter text, in any process, share one record
// of counts; an open reads back what was written to it, oldest first.
#include "platform/kernel/tests/probe_device.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/device_module.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

using namespace lumaris;
using namespace lumaris::kernel;

namespace {

// Lies in a shared segment that every process with the same parameter text maps. No constructor
// runs on it, so a new record starts from the bytes of the fresh segment.
struct Shared {
    std::atomic<u32> opens;
    std::atomic<u64> bytesWritten;
    RamSemaphore gate;
};

// One open. The mutex guards only the bytes written and not yet read; the counts in the shared
// record are atomic.
struct Instance {
    Shared* shared;
    std::mutex mutex;
    std::deque<u8> written;
};

/// Each process keeps its reference to a record for good, so that the counts outlive its opens.
Result<Shared*> sharedFor(std::string_view parameters)
{
    static std::mutex mutex;
    static std::map<std::string, Shared*, std::less<>> records;
    // Held until the record is entered, so two threads that open the same text first cannot both
    // add a reference.
    const std::lock_guard lock{mutex};
    if (const auto known = records.find(parameters); known != records.end())
        return known->second;
    const auto segment =
        createOrOpenSharedSegment(std::string{"\\SHAREMEM\\PROBEDEV\\"}.append(parameters), sizeof(Shared));
    // A failure is not remembered, so the next open tries again.
    if (!segment)
        return segment.error();
    auto* shared = static_cast<Shared*>(segment->memory);
    records.emplace(parameters, shared);
    return shared;
}

Result<void*> openProbe(const DeviceOpening& opening)
{
    // Refused before a record is looked up, so such an open is not counted.
    if (opening.parameters == probe::kRefusing)
        return Error::NotReady;
    const auto shared = sharedFor(opening.parameters);
    if (!shared)
        return shared.error();
    ++(*shared)->opens;
    return new Instance{*shared, {}, {}};
}

void closeProbe(void* instance)
{
    // Bytes that nobody read go with the instance, while the shared record stays.
    delete static_cast<Instance*>(instance);
}

Transfer readProbe(void* opened, MutableBytes buffer)
{
    auto& instance = *static_cast<Instance*>(opened);
    const std::lock_guard lock{instance.mutex};
    // Never waits: with 5 bytes stored, reads into a buffer of 3 give 3, then 2, then 0.
    const size_t count = std::min(buffer.size(), instance.written.size());
    std::copy_n(instance.written.begin(), count, buffer.begin());
    instance.written.erase(instance.written.begin(),
                           instance.written.begin() + static_cast<ptrdiff_t>(count));
    return {count};
}

Transfer writeProbe(void* opened, Bytes bytes)
{
    auto& instance = *static_cast<Instance*>(opened);
    // Waits before it takes the mutex; a held write would otherwise block reads of the same open
    // as well.
    instance.shared->gate.wait();
    const std::lock_guard lock{instance.mutex};
    instance.written.insert(instance.written.end(), bytes.begin(), bytes.end());
    instance.shared->bytesWritten += bytes.size();
    return {bytes.size()};
}

DeviceAnswer controlProbe(void* opened, const DeviceControl& request)
{
    constexpr auto kRefused = toNumber(Error::BadArgument);
    Shared& shared = *static_cast<Instance*>(opened)->shared;
    if (request.category != probe::kCategory)
        return kRefused;
    // An empty parameter packet counts as a first byte of 0, so Hold without parameters releases
    // the writers.
    const u8 first = request.parameters.empty() ? 0 : request.parameters.front();
    switch (request.function) {
    case probe::Echo:
        // Both packets are changed in place: 0x0F becomes 0xF0.
        for (const MutableBytes packet : {request.parameters, request.data})
            for (u8& byte : packet)
                byte = static_cast<u8>(~byte);
        return 0;
    case probe::Status:
        return kDeviceStatus | first;
    case probe::Count: {
        ByteWriter writer{request.data};
        writer.writeU32(shared.opens);
        writer.writeU64(shared.bytesWritten);
        // Four and eight bytes must fit, kCountSize in all; a smaller data packet is refused.
        return writer.ok() ? 0 : kRefused;
    }
    case probe::Hold:
        // A set gate holds the writers and a cleared one lets them through. It is part of the
        // shared record, so this reaches all opens of the same parameter text.
        first == 1 ? shared.gate.set() : shared.gate.clear();
        return 0;
    default:
        return kRefused;
    }
}

const DeviceFunctions kProbe{
    .open = openProbe, .close = closeProbe, .read = readProbe, .write = writeProbe, .control = controlProbe};

} // namespace

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &kProbe;
}
