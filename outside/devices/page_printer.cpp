#include "outside/devices/page_printer.h"

#include "outside/devices/cups_queue.h"
#include "outside/devices/sheet_pdf.h"
#include "outside/devices/sheets.h"
#include "outside/devices/simulator.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace lumaris;
using namespace lumaris::kernel;
namespace fs = std::filesystem;

namespace {

constexpr u16 kStatusCategory = 0x85;
constexpr u16 kStatusFunction = 0x67;
constexpr u16 kRetryCategory = 5;
constexpr u16 kQueryRetry = 0x64;
constexpr u16 kSetRetry = 0x44;
constexpr u8 kEsc = 0x1B;
constexpr u8 kTilde = 0x7E;
constexpr u8 kFormFeed = 0x0C;
constexpr u8 kCancel = 0x18;
constexpr u8 kBlank = 0x20;
constexpr size_t kHeader = 5;
constexpr u16 kTurned = 0x8700;
constexpr kernel::Milliseconds kSlowSheet = 3'000;
constexpr i64 kMillisecondsPerDay = 86'400'000;

enum RecordCode : u8 { kOpenClose = 0x01, kArea = 0x28, kCopies = 0x33, kPageSetUp = 0x46, kImage = 0x89 };
enum FieldId : u16 {
    kBeginSegment = 0x70,
    kEndSegment = 0x71,
    kImageContent = 0x91,
    kEndContent = 0x93,
    kImageSize = 0x94,
    kEncoding = 0x95,
    kImageData = 0xFE92,
};
enum Encoding : u8 { kMmr = 0x01, kRaw = 0x03, kGroup4 = 0x82 };

u16 big16(const u8* bytes)
{
    return static_cast<u16>(bytes[0] << 8 | bytes[1]);
}

struct Image {
    u32 width = 0;
    u32 height = 0;
    u8 encoding = kRaw;
    std::vector<u8> data;
};

struct Printer {
    std::mutex mutex;
    fs::path directory;
    bool sheets = true;
    std::optional<devices::CupsQueue> queue; ///< where the sheets go beside the tray
    bool refused = false;                    ///< the queue or the tray did not take the last sheet
    u8 retry = 0;
    std::vector<u8> pending; ///< bytes of a record that is not whole yet
    // The page in hand.
    std::optional<imaging::Raster> sheet;
    u8 copies = 1;
    u32 originX = 0;
    u32 originY = 0;
    u16 orientation = 0;
    std::optional<Image> image;
};

void note(const Printer& printer, const std::string& line)
{
    devices::logLine(printer.directory, line);
}

imaging::Raster& sheetOf(Printer& printer)
{
    if (!printer.sheet)
        printer.sheet = imaging::Raster::blank({devices::kSheetWidth, devices::kSheetHeight, 1});
    return *printer.sheet;
}

void dropPage(Printer& printer)
{
    printer.sheet.reset();
    printer.image.reset();
    printer.copies = 1;
}

bool placeImage(Printer& printer)
{
    Image& image = *printer.image;
    std::optional<imaging::Raster> pels;
    const imaging::RasterShape shape{image.width, image.height, 1};
    if (image.encoding == kRaw) {
        if (image.data.size() < shape.byteCount())
            return false;
        pels = imaging::Raster{
            shape, {image.data.begin(), image.data.begin() + static_cast<long>(shape.byteCount())}, {}};
    } else if (image.encoding == kGroup4 || image.encoding == kMmr) {
        pels = imaging::decode(image.data, Compression::Group4, shape);
    }
    printer.image.reset();
    if (!pels)
        return false;
    imaging::Raster& sheet = sheetOf(printer);
    for (u32 r = 0; r < shape.height; ++r)
        for (u32 c = 0; c < shape.width; ++c) {
            if (pels->pel(c, r) == 0)
                continue;
            i64 x = printer.originX + c;
            i64 y = printer.originY + r;
            if (printer.orientation == kTurned) {
                x = printer.originX + r;
                y = i64{printer.originY} - 1 - c;
            }
            if (x >= 0 && y >= 0 && x < sheet.shape.width && y < sheet.shape.height)
                sheet.setPel(static_cast<u32>(x), static_cast<u32>(y), 1);
        }
    return true;
}

/// How long the tray keeps the sheets that a queue took.
i64 keptMilliseconds()
{
    const std::string days =
        kernel::Profile::system().readText(devices::kTrayApplication, devices::kTrayDaysKey);
    return i64{parseNumber<u32>(days).value_or(devices::kDefaultTrayDays)} * kMillisecondsPerDay;
}

/// Takes out of the tray the sheets that a queue printed longer ago than the setting keeps them.
void clearTray(const fs::path& out)
{
    const i64 now = kernel::epochMilliseconds();
    const i64 kept = keptMilliseconds();
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator{out, missing}) {
        if (entry.path().extension() != devices::kPrintedExtension)
            continue;
        std::ifstream file{entry.path()};
        const std::string text{std::istreambuf_iterator<char>{file}, {}};
        // A record without its line's end was cut short, and its time may read as long ago.
        std::istringstream record{text};
        std::string queue;
        u32 job = 0;
        i64 printed = 0;
        if (!text.ends_with('\n') || !(record >> queue >> job >> printed) || now - printed < kept)
            continue;
        // The record goes first: a clean-up stopped halfway then leaves a sheet that stays, never a record
        // that speaks for no sheet.
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
        for (const fs::path& sheet : devices::sheetsIn(out))
            if (sheet.stem() == entry.path().stem())
                fs::remove(sheet, ignored);
    }
}

/// The record takes its name only when it is whole; one that cannot be written leaves the sheet for good.
void writeRecord(const fs::path& record, const std::string& text)
{
    const fs::path part = record.parent_path() / (".record-" + std::to_string(::getpid()));
    std::error_code failed;
    if (std::ofstream{part} << text << std::flush)
        fs::rename(part, record, failed);
    if (fs::exists(part, failed))
        fs::remove(part, failed);
}

/// Hands a sheet of the tray to the queue as a job of its own. A sheet that the queue does not take stays
/// in the tray, and the next status query answers that the printer is not ready.
bool handOver(Printer& printer, const fs::path& sheetFile, const imaging::Raster& sheet)
{
    if (devices::takeFault(printer.directory, {devices::Condition::Slow})) {
        note(printer, "slow");
        kernel::sleep(kSlowSheet);
    }
    const std::string number = std::to_string(parseNumber<u32>(sheetFile.stem().string()).value_or(0));
    const std::string title = printer.directory.filename().string() + " sheet " + number;
    const devices::CupsQueue& queue = *printer.queue;
    std::string refusal;
    if (const devices::QueueState state = queue.state(); !devices::isReady(state)) {
        refusal = "the queue is " + std::string{devices::stateName(state)};
    } else if (const auto pdf = devices::sheetPdf(sheet, devices::kSheetDpi, title); !pdf) {
        refusal = "no PDF could be made of it";
    } else if (const devices::Submission job = queue.submit(title, pdf->bytes, {{"PageSize", pdf->pageSize}});
               job.job == 0) {
        refusal = job.refusal;
    } else {
        writeRecord(fs::path{sheetFile}.replace_extension(devices::kPrintedExtension),
                    queue.name() + ' ' + std::to_string(job.job) + ' ' +
                        std::to_string(kernel::epochMilliseconds()) + '\n');
        note(printer,
             "sheet " + number + " printed as job " + std::to_string(job.job) + " of " + queue.name());
        clearTray(sheetFile.parent_path());
        return true;
    }
    note(printer, "sheet " + number + " kept in the tray: " + refusal);
    printer.refused = true;
    return false;
}

/// False when a queue did not take a sheet.
bool ejectSheet(Printer& printer)
{
    const imaging::Raster& sheet = sheetOf(printer);
    bool taken = true;
    for (u8 copy = 0; printer.sheets && copy < printer.copies; ++copy) {
        const bool full = devices::takeFault(printer.directory, {devices::Condition::Full}).has_value();
        const auto file = full ? std::nullopt : devices::writeSheet(printer.directory / "out", sheet);
        // A sheet that the tray cannot hold is printed nowhere: the printer says so as one that is not ready.
        if (!file) {
            note(printer, "sheet lost: the tray cannot hold it");
            printer.refused = true;
            taken = false;
            break;
        }
        // Behind a sheet that the queue refused, the copies stay in the tray too.
        if (printer.queue && taken)
            taken = handOver(printer, *file, sheet);
    }
    dropPage(printer);
    return taken;
}

/// The self-defining fields of an image record.
bool takeImageFields(Printer& printer, const u8* body, size_t size)
{
    for (size_t at = 0; at < size;) {
        u16 id = body[at];
        size_t length = 0;
        size_t headerSize = 2;
        if (id == 0xFE) {
            if (at + 4 > size)
                return false;
            id = big16(body + at);
            length = big16(body + at + 2);
            headerSize = 4;
        } else {
            if (at + 2 > size)
                return false;
            length = body[at + 1];
        }
        const u8* content = body + at + headerSize;
        if (at + headerSize + length > size)
            return false;
        switch (id) {
        case kBeginSegment:
            printer.image = Image{};
            break;
        case kImageSize:
            if (!printer.image || length < 9)
                return false;
            printer.image->width = big16(content + 5);
            printer.image->height = big16(content + 7);
            break;
        case kEncoding:
            if (!printer.image || length < 1)
                return false;
            printer.image->encoding = content[0];
            break;
        case kImageData:
            if (!printer.image)
                return false;
            printer.image->data.insert(printer.image->data.end(), content, content + length);
            break;
        case kEndSegment:
            if (!printer.image)
                return false;
            // Without sheets nobody looks at the pels, so they are not decoded either.
            if (!printer.sheets)
                printer.image.reset();
            else if (!placeImage(printer))
                return false;
            break;
        case kImageContent:
        case kEndContent:
            break;
        default:
            return false;
        }
        at += headerSize + length;
    }
    return true;
}

bool takeRecord(Printer& printer, u8 code, const u8* body, size_t size)
{
    switch (code) {
    case kOpenClose:
        dropPage(printer);
        return true;
    case kPageSetUp:
        return size == 5;
    case kCopies:
        if (size != 2)
            return false;
        printer.copies = body[1];
        return true;
    case kArea:
        if (size != 26)
            return false;
        printer.originX = big16(body + 4) / 6u;
        printer.originY = big16(body + 6) / 6u;
        printer.orientation = big16(body + 8);
        return true;
    case kImage:
        return takeImageFields(printer, body, size);
    default:
        return false;
    }
}

/// Takes what is whole of the bytes in hand; false for a stream that breaks the printer's rules, or a sheet
/// that its queue refused.
bool parse(Printer& printer)
{
    std::vector<u8>& bytes = printer.pending;
    size_t at = 0;
    bool sound = true;
    while (at < bytes.size() && sound) {
        const u8 first = bytes[at];
        if (first == kFormFeed) {
            ++at;
            // A sheet that the queue did not take fails the write, as a printer that is off would.
            sound = ejectSheet(printer);
        } else if (first == kCancel) {
            dropPage(printer);
            ++at;
        } else if (first == kBlank) {
            sheetOf(printer);
            ++at;
        } else if (first == kEsc) {
            if (bytes.size() - at < kHeader)
                break;
            const size_t length = big16(bytes.data() + at + 3);
            if (bytes[at + 1] != kTilde) {
                sound = false;
                break;
            }
            if (bytes.size() - at < kHeader + length)
                break;
            sound = takeRecord(printer, bytes[at + 2], bytes.data() + at + kHeader, length);
            at += kHeader + length;
        } else {
            sound = false;
        }
    }
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(at));
    if (!sound)
        bytes.clear();
    return sound;
}

Result<void*> openPrinter(const DeviceOpening& opening)
{
    std::string_view name = opening.parameters;
    bool sheets = true;
    if (const size_t off = name.find(devices::kNoSheets); off != std::string_view::npos) {
        sheets = false;
        name = name.substr(0, off);
    }
    auto* printer = new Printer;
    printer->directory = devices::deviceDirectory(name.empty() ? opening.name : name);
    printer->sheets = sheets;
    if (auto queue = devices::queueOf(printer->directory))
        printer->queue.emplace(std::move(*queue));
    std::error_code failed;
    fs::create_directories(printer->directory / "out", failed);
    if (failed) {
        delete printer;
        return Error::PathNotFound;
    }
    note(*printer, "open");
    return printer;
}

void closePrinter(void* instance)
{
    auto* printer = static_cast<Printer*>(instance);
    note(*printer, "close");
    delete printer;
}

Transfer writePrinter(void* instance, Bytes bytes)
{
    auto& printer = *static_cast<Printer*>(instance);
    const std::lock_guard lock{printer.mutex};
    if (devices::takeFault(printer.directory, {devices::Condition::Short}))
        bytes = bytes.first(bytes.size() / 2);
    note(printer, "write " + devices::hexOf(bytes));
    printer.pending.insert(printer.pending.end(), bytes.begin(), bytes.end());
    if (!parse(printer))
        return {bytes.size(), Error::DeviceFailure};
    return {bytes.size()};
}

constexpr std::pair<u8, u8> kReady{0x10, 0x01};
constexpr std::pair<u8, u8> kNotReady{0x00, 0x00};

/// The printer with a queue is ready while the queue is. A sheet that the queue or the tray did not take is
/// answered by the next query, so that the driver tells why its write failed.
std::pair<u8, u8> queueStatus(Printer& printer)
{
    if (std::exchange(printer.refused, false))
        return kNotReady;
    return !printer.queue || devices::isReady(printer.queue->state()) ? kReady : kNotReady;
}

/// The status bytes: base, then extended.
std::pair<u8, u8> statusBytes(Printer& printer)
{
    using devices::Condition;
    const auto fault = devices::takeFault(
        printer.directory, {Condition::NotReady, Condition::Offline, Condition::Cancelled, Condition::Jam});
    if (!fault)
        return queueStatus(printer);
    switch (*fault) {
    case Condition::Offline:
        return {0x28, 0x00};
    case Condition::Cancelled:
        return {0x00, 0x20};
    case Condition::Jam:
        return {0x00, 0x80};
    default:
        return kNotReady;
    }
}

DeviceAnswer controlPrinter(void* instance, const DeviceControl& request)
{
    constexpr auto kRefused = toNumber(Error::BadArgument);
    auto& printer = *static_cast<Printer*>(instance);
    const std::lock_guard lock{printer.mutex};
    char line[48];
    std::snprintf(line, sizeof line, "control %02x %02x", request.category, request.function);
    note(printer,
         std::string{line} + " " + devices::hexOf(request.parameters) + " " + devices::hexOf(request.data));
    if (request.category == kStatusCategory && request.function == kStatusFunction) {
        if (request.data.size() < 5)
            return kRefused;
        const auto [base, extended] = statusBytes(printer);
        request.data[2] = base;
        request.data[4] = extended;
        return 0;
    }
    if (request.category == kRetryCategory && !request.data.empty()) {
        if (request.function == kQueryRetry) {
            request.data[0] = printer.retry;
            return 0;
        }
        if (request.function == kSetRetry) {
            printer.retry = request.data[0];
            return 0;
        }
    }
    return kRefused;
}

const DeviceFunctions kPagePrinter{
    .open = openPrinter, .close = closePrinter, .write = writePrinter, .control = controlPrinter};

} // namespace

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &kPagePrinter;
}
