// The page scanner with its document feeder, as a device of generic controls in category 128. It takes
// a window block, scans the next sheet of its tray into it at the window's resolution, depth and
// threshold, codes the page as the window asks (Group 4 with the paper as white runs by default, or raw
// with 0 for black) and hands the bytes out through the reader's buffer descriptors.
//
// It reads its packets on its own terms, without the driver's code, and refuses a malformed window.
#include "outside/devices/sane_source.h"
#include "outside/devices/simulator.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_module.h"

#include <cstring>
#include <fstream>
#include <mutex>

using namespace lumaris;
using namespace lumaris::kernel;
using namespace lumaris::devices;

namespace {

constexpr u16 kCategory = 0x80;
constexpr size_t kWindowBytes = 328;
constexpr u16 kDescriptorLength = 320;
constexpr size_t kInformationSize = 32;
constexpr size_t kMostDescriptors = 12;
constexpr Milliseconds kSlowSheet = 3'000;
constexpr u8 kWhite = 255;

enum Function : u16 {
    kSetWindow = 1,
    kSetFeeder = 2,
    kRead = 3,
    kErrorInformation = 4,
    kReset = 5,
    kFeederStatus = 6,
    kStart = 7,
    kLines = 8,
    kTestReady = 9,
};

enum Status : u8 { kNoPaper = 3, kPageFailed = 4, kHasInformation = 0x80 };

/// The codes in the error information.
enum Information : u16 { kNothing = 0, kNotReady = 0x0401, kBadWindow = 0x2400 };

struct Scan {
    u32 dpi = 0;
    u32 left = 0;
    u32 top = 0;
    u32 width = 0;
    u32 length = 0;
    u8 threshold = 128;
    u8 bits = 1;
    bool reversed = false;
    u8 compression = 3;
};

struct Instance {
    std::mutex mutex;
    std::filesystem::path directory;
    std::optional<Scan> scan;
    bool feeder = false;
    std::vector<u8> page;
    size_t delivered = 0;
    u16 lines = 0;
    std::optional<std::filesystem::path> sheet;
    u16 information = kNothing;
    /// Sheets come from a SANE device instead of the tray when the directory names one.
    bool fromSane = false;
    std::unique_ptr<SaneSource> sane;
    /// A frame that the feeder's question before a scan brought in already.
    std::optional<Picture> fed;
};

/// The window block's numbers are big-endian.
u32 big(std::span<const u8> bytes, size_t offset, size_t width)
{
    u32 value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[offset + i];
    return value;
}

std::optional<Scan> parseWindow(std::span<const u8> block)
{
    if (block.size() != kWindowBytes || big(block, 6, 2) != kDescriptorLength)
        return std::nullopt;
    Scan scan{big(block, 10, 2), big(block, 14, 4),       big(block, 18, 4),
              big(block, 22, 4), big(block, 26, 4),       block[31],
              block[34],         (block[37] & 0x80) != 0, block[40]};
    const bool depthKnown = scan.bits == 1 || scan.bits == 4 || scan.bits == 8;
    if (scan.dpi == 0 || big(block, 12, 2) != scan.dpi || !depthKnown || scan.width == 0 ||
        scan.width % 8 != 0 || scan.length == 0 || scan.width > imaging::kMaxSide ||
        scan.length > imaging::kMaxSide || scan.compression > 3 || (scan.bits != 1 && scan.compression != 0))
        return std::nullopt;
    return scan;
}

constexpr DeviceAnswer status(u8 value)
{
    return kDeviceStatus | value;
}

/// Whether the window starts at the picture's top left corner, at the picture's own resolution, and is
/// no wider than it: then each pel of the window is the picture's, or white below it.
bool isWindowAtCorner(const Picture& picture, const Window& window, const Scan& scan)
{
    return picture.dpi == window.dpi && window.left == 0 && window.top == 0 && picture.width >= scan.width &&
           picture.luminance.size() >= size_t{picture.width} * picture.height;
}

/// The window's rows of such a picture, made in the picture's own memory: each row moves up to where
/// the window's rows end, and white rows follow the picture's last.
std::vector<u8> windowOf(Picture& picture, const Scan& scan)
{
    const u32 rows = std::min(picture.height, scan.length);
    std::vector<u8> pels = std::move(picture.luminance);
    for (u32 y = 1; y < rows && picture.width != scan.width; ++y)
        std::memmove(pels.data() + size_t{y} * scan.width, pels.data() + size_t{y} * picture.width,
                     scan.width);
    pels.resize(size_t{scan.width} * rows);
    pels.resize(size_t{scan.width} * scan.length, kWhite);
    return pels;
}

/// Brings the next frame in from the SANE device: an empty feeder is an empty tray, a jam a jam, and
/// anything else makes the scanner not ready.
DeviceAnswer feedFromSane(Instance& instance)
{
    if (!instance.sane || !instance.scan)
        return status(kHasInformation);
    const Scan& scan = *instance.scan;
    Picture frame;
    switch (instance.sane->scan({scan.dpi, scan.left, scan.top, scan.width, scan.length, instance.feeder},
                                frame)) {
    case SaneOutcome::Frame:
        instance.fed = std::move(frame);
        return 0;
    case SaneOutcome::NoDocuments:
        return status(kNoPaper);
    case SaneOutcome::Jammed:
        return status(kPageFailed);
    case SaneOutcome::NotReady:
        break;
    }
    instance.information = kNotReady;
    return status(kHasInformation);
}

/// Scans the next sheet, or a white page when the tray is empty and no feeder is used.
DeviceAnswer startScan(Instance& instance)
{
    if (!instance.scan)
        return status(kPageFailed);
    if (const auto fault =
            takeFault(instance.directory, {Condition::Jam, Condition::NotReady, Condition::Slow})) {
        if (*fault == Condition::NotReady) {
            instance.information = kNotReady;
            return status(kHasInformation);
        }
        if (*fault == Condition::Slow)
            kernel::sleep(kSlowSheet);
        else
            return status(kPageFailed);
    }
    std::optional<Picture> picture;
    if (instance.fromSane) {
        // The feeder's question before the scan may have brought the frame in already.
        if (!instance.fed)
            if (const DeviceAnswer answer = feedFromSane(instance); answer != 0)
                return answer;
        picture = std::exchange(instance.fed, std::nullopt);
    } else {
        instance.sheet = nextSheet(instance.directory);
        if (!instance.sheet && instance.feeder)
            return status(kNoPaper);
        if (instance.sheet) {
            picture = readPicture(*instance.sheet);
            if (!picture)
                return status(kPageFailed);
        }
    }
    const Scan& scan = *instance.scan;
    // A frame of a SANE device starts at the window's corner.
    const Window window{scan.dpi, instance.fromSane ? 0 : scan.left, instance.fromSane ? 0 : scan.top};
    if (scan.bits == 8 && picture && isWindowAtCorner(*picture, window, scan)) {
        instance.page = windowOf(*picture, scan);
        instance.delivered = 0;
        instance.lines = static_cast<u16>(scan.length);
        return 0;
    }
    imaging::Raster raster = imaging::Raster::blank({scan.width, scan.length, scan.bits});
    const Picture blank{1, 1, scan.dpi, {255}};
    const Picture& source = picture ? *picture : blank;
    const std::vector<u32> columns = columnsOf(source, window, scan.width);
    std::vector<u8> levels(scan.width);
    for (u32 y = 0; y < scan.length; ++y) {
        std::span<u8> out = raster.row(y);
        if (scan.bits == 8) {
            sampleRow(source, window, columns, y, out.first(scan.width));
            continue;
        }
        sampleRow(source, window, columns, y, levels);
        if (scan.bits == 1) {
            // The raster's 1 is black.
            for (u32 x = 0; x < scan.width; x += 8) {
                u8 byte = 0;
                for (u32 bit = 0; bit < 8; ++bit)
                    byte = static_cast<u8>(byte << 1 | (levels[x + bit] < scan.threshold ? 1 : 0));
                out[x / 8] = byte;
            }
        } else if (scan.bits == 4) {
            for (u32 x = 0; x < scan.width; x += 2)
                out[x / 2] = static_cast<u8>((levels[x] & 0xF0) | levels[x + 1] >> 4);
        }
    }
    if (scan.bits == 1 && scan.compression != 0) {
        constexpr Compression kCodings[] = {Compression::None, Compression::Group3OneDimensional,
                                            Compression::Group3TwoDimensional, Compression::Group4};
        auto coded = imaging::encode(raster, kCodings[scan.compression]);
        if (!coded)
            return status(kPageFailed);
        instance.page = std::move(*coded);
    } else {
        instance.page = std::move(raster.pels);
        // Raw bilevel rows carry 1 for white; the reverse bit turns that over.
        if (scan.bits == 1 && !scan.reversed)
            for (u8& byte : instance.page)
                byte = static_cast<u8>(~byte);
    }
    instance.delivered = 0;
    instance.lines = static_cast<u16>(scan.length);
    return 0;
}

struct Descriptor {
    Descriptor* next;
    void* piece;
    u32 length;
    u32 unused;
};

DeviceAnswer readImage(Instance& instance, const DeviceControl& request, std::string& logged)
{
    if (request.data.size() < 4 || request.parameters.size() < sizeof(Descriptor))
        return toNumber(Error::BadArgument);
    if (takeFault(instance.directory, {Condition::Cancelled}))
        return status(kPageFailed);
    const bool cut = takeFault(instance.directory, {Condition::Short}).has_value();
    std::vector<Descriptor*> list;
    for (auto* descriptor = reinterpret_cast<Descriptor*>(request.parameters.data()); descriptor != nullptr;
         descriptor = descriptor->next) {
        if (list.size() == kMostDescriptors)
            return toNumber(Error::BadArgument);
        list.push_back(descriptor);
        logged += " " + std::to_string(descriptor->length);
    }
    u32 moved = 0;
    for (Descriptor* descriptor : list) {
        size_t room = std::min<size_t>(descriptor->length, instance.page.size() - instance.delivered);
        if (cut)
            room /= 2;
        std::memcpy(descriptor->piece, instance.page.data() + instance.delivered, room);
        instance.delivered += room;
        moved += static_cast<u32>(room);
        if (room < descriptor->length)
            break;
    }
    std::memcpy(request.data.data(), &moved, 4);
    if (instance.sheet && instance.delivered == instance.page.size()) {
        // A sheet leaves the tray once it is scanned whole.
        std::error_code ignored;
        std::filesystem::remove(*instance.sheet, ignored);
        instance.sheet.reset();
    }
    return 0;
}

Result<void*> openScanner(const DeviceOpening& opening)
{
    auto directory = openedDirectory(opening.name, opening.parameters);
    if (!directory)
        return Error::NotReady;
    auto* instance = new Instance;
    instance->directory = std::move(*directory);
    std::ifstream named{instance->directory / kSaneFile};
    std::string device;
    if (named && std::getline(named, device) && !device.empty()) {
        instance->fromSane = true;
        instance->sane = SaneSource::open(device);
    }
    return instance;
}

DeviceAnswer answerControl(Instance& instance, const DeviceControl& request, std::string& logged)
{
    if (request.category != kCategory)
        return toNumber(Error::BadArgument);
    switch (request.function) {
    case kSetWindow:
        instance.scan = parseWindow(request.data);
        if (!instance.scan) {
            instance.information = kBadWindow;
            return status(kHasInformation);
        }
        return 0;
    case kSetFeeder:
        if (request.data.size() != 2)
            return toNumber(Error::BadArgument);
        instance.feeder = (request.data[0] | request.data[1] << 8) != 0;
        return 0;
    case kRead:
        return readImage(instance, request, logged);
    case kErrorInformation: {
        if (request.data.size() != kInformationSize)
            return toNumber(Error::BadArgument);
        std::fill(request.data.begin(), request.data.end(), u8{0});
        request.data[4] = static_cast<u8>(instance.information);
        request.data[5] = static_cast<u8>(instance.information >> 8);
        instance.information = kNothing;
        return 0;
    }
    case kReset:
        instance.page.clear();
        instance.delivered = 0;
        return 0;
    case kFeederStatus: {
        if (request.data.size() != 2)
            return toNumber(Error::BadArgument);
        const bool before = request.data[0] == 1;
        if (!before)
            return 0;
        if (takeFault(instance.directory, {Condition::Empty}))
            return status(kNoPaper);
        if (instance.fromSane)
            return instance.fed ? 0 : feedFromSane(instance);
        return nextSheet(instance.directory) ? 0 : status(kNoPaper);
    }
    case kStart:
        return startScan(instance);
    case kLines:
        if (request.data.size() != 2)
            return toNumber(Error::BadArgument);
        request.data[0] = static_cast<u8>(instance.lines);
        request.data[1] = static_cast<u8>(instance.lines >> 8);
        return 0;
    case kTestReady:
        if (takeFault(instance.directory, {Condition::NotReady}) || (instance.fromSane && !instance.sane)) {
            instance.information = kNotReady;
            return status(kHasInformation);
        }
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
    if (request.function == kRead)
        logged += " READ";
    else
        logged += " " + hexOf(request.data);
    const DeviceAnswer answer = answerControl(instance, request, logged);
    return logAnswer(instance.directory, logged, answer);
}

const DeviceFunctions kScanner{.open = openScanner,
                               .close = closeInstance<Instance>,
                               .read = refuseRead,
                               .write = refuseWrite,
                               .control = controlScanner};

} // namespace

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &kScanner;
}
