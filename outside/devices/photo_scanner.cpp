// The photo scanner, as a device of generic controls in category 128. Function 1 sets the window from a
// command block whose words it reads backwards; each read of function 2 hands the next lines of the sheet
// out through the reader's buffer descriptors, three bytes a pel a line: red, green and blue, or in grey
// the pels in the first third and filler after them. It is never told a page's height: a read whose
// byte 10 is 0 ends the page, as do functions 1 and 6 and a close, and the next read takes the next sheet.
//
// It reads its packets on its own terms, without the driver's code, and refuses a malformed block.
#include "outside/devices/simulator.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_module.h"

#include <array>
#include <cstring>
#include <mutex>

using namespace lumaris;
using namespace lumaris::kernel;
using namespace lumaris::devices;

namespace {

constexpr u16 kCategory = 0x80;
constexpr size_t kBlockSize = 14;
constexpr size_t kInformationSize = 32;
constexpr size_t kStatusSize = 32;
constexpr size_t kStatusByte = 13;
constexpr size_t kMostDescriptors = 12;
constexpr u32 kMostPels = 2'000;
constexpr u8 kMoreFollows = 0x40;
constexpr u8 kGreyFiller = 0x5A;
constexpr Milliseconds kSlowSheet = 3'000;

/// The dots per inch of resolution codes 0 to 2.
constexpr u32 kResolutions[] = {500, 250, 125};

enum Function : u16 { kSetWindow = 1, kRead = 2, kErrorInformation = 4, kStatus = 5, kReset = 6 };

/// What function 4 tells of the last error: a kind, a reason character and a code. Only kind 3 with
/// reason '1', '7', '8' or '9' leaves the page recoverable.
struct Information {
    u16 kind = 0;
    char reason = '0';
    u16 code = 0;
};
constexpr Information kTrayEmpty{3, '7', 0x0031};
constexpr Information kJammed{3, '8', 0x0032};
constexpr Information kCancelled{3, '9', 0x0033};
constexpr Information kNotReady{2, '0', 0x0401};
constexpr Information kBadBlock{2, '0', 0x2400};

/// Device errors are status bytes; status 1 would count as success, so none of them is 1.
constexpr DeviceAnswer kError = kDeviceStatus | 0x02;
constexpr DeviceAnswer kNotReadyError = kDeviceStatus | 0x04;

struct Scan {
    u32 dpi = 0;
    u32 left = 0; ///< in pels from the picture's corner
    u32 top = 0;
    u32 pels = 0;
    bool colour = false;
};

struct Page {
    std::optional<std::filesystem::path> sheet;
    Picture picture;
    std::vector<u32> columns;
    u32 nextLine = 0;
};

struct Instance {
    std::mutex mutex;
    std::filesystem::path directory;
    std::optional<Scan> scan;
    std::optional<Page> page;
    Information information;
};

i32 word(std::span<const u8> block, size_t at)
{
    return static_cast<i16>(static_cast<u16>(block[at] | block[at + 1] << 8));
}

/// The window that a command block describes, read backwards from its words.
std::optional<Scan> parseBlock(std::span<const u8> block)
{
    if (block.size() != kBlockSize || block[11] >= std::size(kResolutions) || block[12] > 1)
        return std::nullopt;
    const u32 dpi = kResolutions[block[11]];
    const auto margin = static_cast<i32>(48 * dpi / 500);
    const i32 across = 1 - word(block, 0);
    const i32 x = across / 3 - margin;
    const i32 y = -2 * word(block, 2) - 2 * margin - 1;
    const i32 pels = -8 * word(block, 4);
    if (across % 3 != 0 || x < 1 || y < 1 || pels % 3 != 0 || pels <= 0 ||
        pels / 3 > static_cast<i32>(kMostPels))
        return std::nullopt;
    // x and y count from 1.
    return Scan{dpi, static_cast<u32>(x - 1), static_cast<u32>(y - 1), static_cast<u32>(pels / 3),
                block[12] == 1};
}

DeviceAnswer refuse(Instance& instance, const Information& information, DeviceAnswer answer = kError)
{
    instance.information = information;
    return answer;
}

/// The sheet that the next read scans: the first of the tray, or none.
DeviceAnswer takeSheet(Instance& instance)
{
    Page page;
    page.sheet = nextSheet(instance.directory);
    if (!page.sheet)
        return refuse(instance, kTrayEmpty);
    auto picture = readPicture(*page.sheet);
    if (!picture)
        return refuse(instance, kJammed);
    page.picture = std::move(*picture);
    const Scan& scan = *instance.scan;
    page.columns = columnsOf(page.picture, {scan.dpi, scan.left, scan.top}, scan.pels);
    instance.page = std::move(page);
    return 0;
}

struct Descriptor {
    Descriptor* next;
    void* piece;
    u32 length;
    u32 unused;
};

DeviceAnswer readLines(Instance& instance, const DeviceControl& request, std::string& logged)
{
    if (request.data.size() != kBlockSize || request.parameters.size() < sizeof(Descriptor) || !instance.scan)
        return refuse(instance, kBadBlock);
    const i32 lines = -2 * word(request.data, 6);
    if (lines <= 0)
        return refuse(instance, kBadBlock);
    logged += " LINES " + std::to_string(lines) + (request.data[10] == kMoreFollows ? " MORE" : " LAST");
    if (const auto fault =
            takeFault(instance.directory, {Condition::Jam, Condition::NotReady, Condition::Cancelled,
                                           Condition::Slow, Condition::Empty})) {
        switch (*fault) {
        case Condition::Jam:
            instance.page.reset();
            return refuse(instance, kJammed);
        case Condition::NotReady:
            return refuse(instance, kNotReady, kNotReadyError);
        case Condition::Cancelled:
            instance.page.reset();
            return refuse(instance, kCancelled);
        case Condition::Empty:
            return refuse(instance, kTrayEmpty);
        default:
            kernel::sleep(kSlowSheet);
        }
    }
    if (!instance.page)
        if (const DeviceAnswer answer = takeSheet(instance); answer != 0)
            return answer;
    std::vector<Descriptor*> list;
    size_t room = 0;
    for (auto* descriptor = reinterpret_cast<Descriptor*>(request.parameters.data()); descriptor != nullptr;
         descriptor = descriptor->next) {
        if (list.size() == kMostDescriptors)
            return refuse(instance, kBadBlock);
        list.push_back(descriptor);
        room += descriptor->length;
    }
    const Scan& scan = *instance.scan;
    const size_t lineBytes = size_t{scan.pels} * 3;
    if (room != static_cast<size_t>(lines) * lineBytes)
        return refuse(instance, kBadBlock);
    Page& page = *instance.page;
    const Window window{scan.dpi, scan.left, scan.top};
    std::vector<u8> line(lineBytes);
    size_t piece = 0;
    size_t offset = 0;
    for (i32 n = 0; n < lines; ++n, ++page.nextLine) {
        if (scan.colour) {
            sampleColourRow(page.picture, window, page.columns, page.nextLine, line);
        } else {
            std::fill(line.begin(), line.end(), kGreyFiller);
            sampleRow(page.picture, window, page.columns, page.nextLine, std::span{line}.first(scan.pels));
        }
        // A line may run across the end of a piece.
        for (size_t done = 0; done < lineBytes;) {
            const size_t take = std::min<size_t>(lineBytes - done, list[piece]->length - offset);
            std::memcpy(static_cast<u8*>(list[piece]->piece) + offset, line.data() + done, take);
            done += take;
            offset += take;
            if (offset == list[piece]->length) {
                ++piece;
                offset = 0;
            }
        }
    }
    if (request.data[10] != kMoreFollows) {
        // The page ends here; the sheet, scanned whole, leaves the tray.
        std::error_code ignored;
        std::filesystem::remove(*page.sheet, ignored);
        instance.page.reset();
    }
    return 0;
}

DeviceAnswer answerControl(Instance& instance, const DeviceControl& request, std::string& logged)
{
    if (request.category != kCategory)
        return toNumber(Error::BadArgument);
    switch (request.function) {
    case kSetWindow:
        instance.page.reset();
        instance.scan = parseBlock(request.parameters);
        if (!instance.scan)
            return refuse(instance, kBadBlock);
        return 0;
    case kRead:
        return readLines(instance, request, logged);
    case kErrorInformation: {
        if (request.data.size() != kInformationSize)
            return toNumber(Error::BadArgument);
        std::fill(request.data.begin(), request.data.end(), u8{0});
        const Information& information = instance.information;
        request.data[0] = static_cast<u8>(information.kind);
        request.data[1] = static_cast<u8>(information.kind >> 8);
        request.data[4] = static_cast<u8>(information.code);
        request.data[5] = static_cast<u8>(information.code >> 8);
        request.data[7] = static_cast<u8>(information.reason);
        instance.information = {};
        return 0;
    }
    case kStatus: {
        if (request.data.size() != kStatusSize)
            return toNumber(Error::BadArgument);
        std::fill(request.data.begin(), request.data.end(), u8{0});
        const bool ready = !takeFault(instance.directory, {Condition::NotReady}) &&
                           (instance.page || nextSheet(instance.directory));
        request.data[kStatusByte] = ready ? 1 : 0;
        return 0;
    }
    case kReset:
        instance.page.reset();
        return 0;
    default:
        return toNumber(Error::BadArgument);
    }
}

DeviceAnswer controlScanner(void* opened, const DeviceControl& request)
{
    auto& instance = *static_cast<Instance*>(opened);
    const std::lock_guard lock{instance.mutex};
    std::string logged = controlHead(request);
    if (request.function == kSetWindow)
        logged += " " + hexOf(request.parameters);
    else if (request.function != kRead)
        logged += " " + hexOf(request.data);
    const DeviceAnswer answer = answerControl(instance, request, logged);
    return logAnswer(instance.directory, logged, answer);
}

const DeviceFunctions kScanner{.open = openInstance<Instance>,
                               .close = closeInstance<Instance>,
                               .read = refuseRead,
                               .write = refuseWrite,
                               .control = controlScanner};

} // namespace

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &kScanner;
}
