// VXRFS: the adapter's run time. It opens the adapter, loads microcode, hands out blocks of the adapter's
// memory, moves bytes between host and adapter and runs command blocks on the engine. Every read and write
// is checked against the adapter's memory; the entries that nothing of the system uses answer a refusal.
#include "outside/devices/simulator.h"
#include "outside/image-adapter/engine.h"
#include "outside/image-adapter/setup.h"
#include "platform/kernel/testing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace lumaris;
using namespace lumaris::adapter;

namespace {

constexpr u32 kAdapterHandle = 0x0001'0001;
constexpr u32 kFailed = 0xFFFF'0002;
constexpr u32 kBadAddress = 0xFFFF'0003;
constexpr u32 kBadHandle = 0xFFFF'0004;
constexpr std::string_view kExecFaultAim = "ADAPTER EXEC";
/// The display-type adapter's graphics area lies at the end of block B.
constexpr u32 kGraphicsArea = 0x1000;

/// Extract and cancel may name adapter 0 in every transport.
bool isOurAdapter(u32 handle)
{
    const EngineState* engine = engineState();
    return engine != nullptr && engine->openCount > 0 && (handle == 0 || handle == engine->adapterHandle);
}

struct Region {
    u32 base;
    u32 size;
    size_t first; ///< its allocations' first place in the table
};

constexpr size_t kPlacesEach = kAllocations / 2;

Region regionOf(bool blockA)
{
    return blockA ? Region{kBlockABase, kBlockASize, kPlacesEach} : Region{kBlockBBase, kBlockBSize, 0};
}

/// First fit among the region's allocations; 0 when nothing fits.
u32 allocate(bool blockA, u32 size)
{
    EngineState& engine = *engineState();
    const Region region = regionOf(blockA);
    if (size == 0 || size > region.size)
        return 0;
    for (u32 at = region.base; at + u64{size} <= u64{region.base} + region.size;) {
        bool clash = false;
        for (size_t i = region.first; i < region.first + kPlacesEach; ++i) {
            const Allocation& taken = engine.allocations[i];
            if (taken.size != 0 && at < taken.address + taken.size && taken.address < at + size) {
                at = taken.address + taken.size;
                clash = true;
                break;
            }
        }
        if (clash)
            continue;
        for (size_t i = region.first; i < region.first + kPlacesEach; ++i)
            if (engine.allocations[i].size == 0) {
                engine.allocations[i] = {at, size};
                return static_cast<u32>(i + 1);
            }
        return 0;
    }
    return 0;
}

Allocation* allocationOf(bool blockA, u32 block)
{
    const Region region = regionOf(blockA);
    if (block <= region.first || block > region.first + kPlacesEach)
        return nullptr;
    Allocation& found = engineState()->allocations[block - 1];
    return found.size != 0 ? &found : nullptr;
}

/// The whole size and the largest free run of a region.
std::pair<u32, u32> sizesOf(bool blockA)
{
    const EngineState& engine = *engineState();
    const Region region = regionOf(blockA);
    std::vector<Allocation> taken;
    for (size_t i = region.first; i < region.first + kPlacesEach; ++i)
        if (engine.allocations[i].size != 0)
            taken.push_back(engine.allocations[i]);
    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    u32 largest = 0;
    u32 at = region.base;
    for (const Allocation& allocation : taken) {
        largest = std::max(largest, allocation.address - at);
        at = allocation.address + allocation.size;
    }
    largest = std::max(largest, region.base + region.size - at);
    return {region.size, largest};
}

u32 service(ServiceRecord& record)
{
    switch (static_cast<Service>(record.service)) {
    case Service::Attach:
    case Service::ReleaseProgram:
    case Service::UnlockB:
    case Service::UnlockA:
        return 0;
    case Service::AllocateB:
    case Service::AllocateA:
        record.value1 = allocate(record.service == u32(Service::AllocateA), record.value1);
        return record.value1 != 0 ? 0 : kFailed;
    case Service::AddressB:
    case Service::AddressA: {
        const Allocation* found = allocationOf(record.service == u32(Service::AddressA), record.value1);
        if (!found)
            return kBadHandle;
        record.value1 = found->address;
        return 0;
    }
    case Service::FreeB:
    case Service::FreeA: {
        Allocation* found = allocationOf(record.service == u32(Service::FreeA), record.value1);
        if (!found)
            return kBadHandle;
        *found = {};
        return 0;
    }
    case Service::GraphicsArea:
        record.value3 = kBlockBBase + kBlockBSize - kGraphicsArea;
        return 0;
    case Service::AllocateDisplay:
        record.value1 = allocate(false, record.value1);
        return record.value1 != 0 ? 0 : kFailed;
    case Service::AddressDisplay: {
        const Allocation* found = allocationOf(false, record.value1);
        if (!found)
            return kBadHandle;
        record.value1 = found->address;
        return 0;
    }
    case Service::FreeDisplay: {
        Allocation* found = allocationOf(false, record.value1);
        if (!found)
            return kBadHandle;
        *found = {};
        return 0;
    }
    case Service::UnlockDisplay:
        return 0;
    case Service::SizesB:
    case Service::SizesA: {
        const auto [total, largest] = sizesOf(record.service == u32(Service::SizesA));
        record.value1 = total;
        record.value2 = largest;
        return 0;
    }
    default:
        return kFailed;
    }
}

} // namespace

extern "C" u32 VXCOPENADAPTER(void* argument)
{
    auto& record = *static_cast<OpenRecord*>(argument);
    EngineState* engine = engineState();
    if (engine == nullptr)
        return kFailed;
    if (!cardParameter("id"))
        return kNoAdapter;
    // The adapter stays open across the processes that use it; the last close resets it.
    if (engine->openCount++ == 0) {
        engine->adapterHandle = kAdapterHandle;
        engine->nextProgram = 1;
    }
    record.adapter = engine->adapterHandle;
    return 0;
}

extern "C" u32 VXCCLOSEADAPTER(void* argument)
{
    auto& record = *static_cast<CloseRecord*>(argument);
    if (!isOurAdapter(record.adapter))
        return kBadHandle;
    EngineState& engine = *engineState();
    if (--engine.openCount == 0) {
        engine.started = 0;
        engine.microcode = 0;
        std::ranges::fill(engine.allocations, Allocation{});
    }
    return 0;
}

extern "C" u32 VXCLOADPROGRAM(void* argument)
{
    auto& record = *static_cast<LoadProgramRecord*>(argument);
    if (!isOurAdapter(record.adapter) || record.image == nullptr)
        return kBadHandle;
    EngineState& engine = *engineState();
    record.program = engine.nextProgram++;
    devices::logLine(engineDirectory(), "LOAD " + std::string{record.name != nullptr ? record.name : ""} +
                                            " " + std::to_string(record.imageLength));
    // New microcode starts the adapter afresh: what a start that failed half-way held is given back.
    if (record.kind == 0) {
        engine.microcode = record.program;
        engine.started = 0;
        std::ranges::fill(engine.allocations, Allocation{});
    }
    return 0;
}

extern "C" u32 VXCSYSTEMSERVICE(void* argument)
{
    auto& record = *static_cast<ServiceRecord*>(argument);
    return isOurAdapter(record.adapter) ? service(record) : kBadHandle;
}

namespace {

u32 readBytes(const ReadRecord& record)
{
    if (!isOurAdapter(record.adapter) || record.host == nullptr)
        return kBadHandle;
    const std::span<u8> source = adapterMemory(record.address, record.count);
    if (source.size() != record.count)
        return kBadAddress;
    std::memcpy(record.host, source.data(), record.count);
    return 0;
}

u32 writeBytes(const WriteRecord& record)
{
    if (!isOurAdapter(record.adapter) || record.host == nullptr)
        return kBadHandle;
    const std::span<u8> target = adapterMemory(record.address, record.count);
    if (target.size() != record.count)
        return kBadAddress;
    std::memcpy(target.data(), record.host, record.count);
    EngineState& engine = *engineState();
    // A command that takes data finds its length in the last write into the exchange area.
    if (record.address == engine.exchange)
        engine.lastExchangeWrite = record.count;
    return 0;
}

} // namespace

extern "C" u32 VXCREADBYTES(void* argument)
{
    return readBytes(*static_cast<ReadRecord*>(argument));
}

extern "C" u32 VXCREADDWORDS(void* argument)
{
    return readBytes(*static_cast<ReadRecord*>(argument));
}

extern "C" u32 VXCWRITEBYTES(void* argument)
{
    return writeBytes(*static_cast<WriteRecord*>(argument));
}

/// Writes while a command runs, as a cancel does: the cancel word goes in one atomic store.
extern "C" u32 VXCSPECIALWRITEBYTES(void* argument)
{
    const auto& record = *static_cast<WriteRecord*>(argument);
    if (!isOurAdapter(record.adapter) || record.host == nullptr)
        return kBadHandle;
    const std::span<u8> target = adapterMemory(record.address, record.count);
    if (target.size() != record.count)
        return kBadAddress;
    if (record.count == 2 && record.address == engineState()->cancelWord) {
        u16 value = 0;
        std::memcpy(&value, record.host, 2);
        std::atomic_ref<u16>{*reinterpret_cast<u16*>(target.data())}.store(value);
        return 0;
    }
    std::memcpy(target.data(), record.host, record.count);
    return 0;
}

extern "C" u32 VXCEXECLONGPROGRAM(void* argument)
{
    const auto& record = *static_cast<ExecRecord*>(argument);
    if (record.block == nullptr || record.block->commandBlock == nullptr ||
        record.block->blockLength != kCommandBlockSize)
        return kFailed;
    if (!isOurAdapter(record.block->adapter) || record.block->program != engineState()->microcode ||
        record.block->program == 0)
        return kBadHandle;
    // A test fails the call as a device's, by the aim "ADAPTER EXEC".
    if (failed(kernel::testing::passDeviceFaultPoint(kExecFaultAim)))
        return kFailed;
    runCommand(std::span<u8, kCommandBlockSize>{record.block->commandBlock, kCommandBlockSize});
    return 0;
}

#define REFUSED(name)                                                                                        \
    extern "C" u32 name(void*)                                                                               \
    {                                                                                                        \
        return kRuntimeRefused;                                                                              \
    }
REFUSED(VXCSETADAPTER)
REFUSED(VXCQUERYADAPTER)
REFUSED(VXCUNLOADPROGRAM)
REFUSED(VXCEXECPROGRAM)
REFUSED(VXCREADWORDS)
REFUSED(VXCWRITEWORDS)
REFUSED(VXCWRITEDWORDS)
REFUSED(VXCREADIWORDS)
REFUSED(VXCWRITEIWORDS)
REFUSED(VXCSETMOUSEXY)
REFUSED(VXCREADBITMAP)
REFUSED(VXCWRITEBITMAP)
