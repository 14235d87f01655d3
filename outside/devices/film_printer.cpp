// The film printer, as a device of generic controls in category 128. Function 5 keeps the 12-byte device
// block; function 3 walks the chain of frame segments that its parameter starts, whole lines of 1,024
// pels in red, green and blue, 500 lines in all, and puts the frame out as a PPM file before it answers;
// function 7 ends the exposure.
//
// It reads its packets on its own terms, without the driver's code, and refuses a malformed chain.
#include "outside/devices/sheets.h"
#include "outside/devices/simulator.h"

#include <cstring>
#include <mutex>

using namespace lumaris;
using namespace lumaris::kernel;
using namespace lumaris::devices;

namespace {

constexpr u16 kCategory = 0x80;
constexpr size_t kBlockSize = 12;
constexpr u32 kPels = 1'024;
constexpr u32 kLines = 500;
constexpr size_t kLineBytes = size_t{kPels} * 3;
constexpr size_t kMostNodes = 500;
constexpr DeviceAnswer kNotReady = kDeviceStatus | 0x02;

enum Function : u16 { kPrint = 3, kSetBlock = 5, kFinish = 7 };

struct Node {
    Node* next;
    u8* data;
    u32 length;
    u32 unused;
};

struct Instance {
    std::mutex mutex;
    std::filesystem::path directory;
    std::optional<std::array<u8, kBlockSize>> block;
};

DeviceAnswer print(Instance& instance, const DeviceControl& request)
{
    if (request.parameters.size() != sizeof(Node) || !instance.block)
        return toNumber(Error::BadArgument);
    if (takeFault(instance.directory, {Condition::NotReady, Condition::Offline}))
        return kNotReady;
    imaging::Raster frame = imaging::Raster::blank({kPels, kLines, 24});
    size_t filled = 0;
    size_t nodes = 0;
    for (const auto* node = reinterpret_cast<const Node*>(request.parameters.data()); node != nullptr;
         node = node->next) {
        if (++nodes > kMostNodes || node->length % kLineBytes != 0 ||
            filled + node->length > frame.pels.size())
            return toNumber(Error::BadArgument);
        std::memcpy(frame.pels.data() + filled, node->data, node->length);
        filled += node->length;
    }
    if (filled != frame.pels.size())
        return toNumber(Error::BadArgument);
    std::error_code ignored;
    std::filesystem::create_directories(instance.directory / "out", ignored);
    return writeSheet(instance.directory / "out", frame) ? 0 : toNumber(Error::DeviceFailure);
}

DeviceAnswer answerControl(Instance& instance, const DeviceControl& request)
{
    if (request.category != kCategory)
        return toNumber(Error::BadArgument);
    switch (request.function) {
    case kSetBlock:
        if (request.data.size() != kBlockSize)
            return toNumber(Error::BadArgument);
        instance.block.emplace();
        std::memcpy(instance.block->data(), request.data.data(), kBlockSize);
        return 0;
    case kPrint:
        return print(instance, request);
    case kFinish:
        return request.parameters.size() == 2 ? 0 : toNumber(Error::BadArgument);
    default:
        return toNumber(Error::BadArgument);
    }
}

DeviceAnswer controlPrinter(void* opened, const DeviceControl& request)
{
    auto& instance = *static_cast<Instance*>(opened);
    const std::lock_guard lock{instance.mutex};
    std::string logged = controlHead(request);
    if (request.function == kSetBlock)
        logged += " " + hexOf(request.data);
    else if (request.function == kFinish)
        logged += " " + hexOf(request.parameters);
    return logAnswer(instance.directory, logged, answerControl(instance, request));
}

const DeviceFunctions kPrinter{.open = openInstance<Instance>,
                               .close = closeInstance<Instance>,
                               .read = refuseRead,
                               .write = refuseWrite,
                               .control = controlPrinter};

} // namespace

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &kPrinter;
}
