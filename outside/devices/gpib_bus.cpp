// The GPIB bus with a colour flatbed scanner at its end. The scanner takes ASCII commands, one a line
// ending in CR LF; it keeps the resolution (D), the area (A), the pixel type (C) and the polarity selector
// of the tone definition (B), and accepts the others. "S;" takes the next picture of the tray (none: a
// white page); the next read gives the page's pels and lines as two little-endian words, and every read
// after it one whole line of the page, top first.
//
// It reads the commands on its own terms, without the driver's code, and refuses a malformed one.
#include "outside/devices/simulator.h"
#include "platform/kernel/device_module.h"

#include <charconv>
#include <cstring>
#include <mutex>

using namespace lumaris;
using namespace lumaris::kernel;
using namespace lumaris::devices;

namespace {

constexpr u16 kCategory = 0x81;
constexpr u16 kWait = 0x76;
constexpr u16 kClear = 0x92;

/// Resolutions of D1 to D5.
constexpr u32 kResolutions[] = {300, 200, 150, 100, 75};

/// A standard size of A1 to A7, in hundredths of an inch: x offset, width and height. Its corner is the
/// picture's, wherever it lies on the bed.
struct Paper {
    u32 left;
    u32 width;
    u32 height;
};
constexpr Paper kPapers[] = {{12, 1172, 1656}, {184, 828, 1172}, {92, 1012, 1436}, {240, 720, 1012},
                             {172, 852, 1100}, {172, 852, 1400}, {48, 1100, 1700}};
/// "A0;" counts its offsets, in 1/25 inch, from this corner of the bed.
constexpr u32 kFirstLeft = 3;
constexpr u32 kFirstTop = 10;
constexpr u32 kUnitsPerInch = 25;

enum class PixelType : u8 { Colour = 1, Grey = 3, Bilevel = 4 };

struct Area {
    bool standard = true;
    u32 paper = 7;
    u32 left = 0; ///< "A0;" values, in 1/25 inch
    u32 top = 0;
    u32 width = 0;
    u32 height = 0;
};

struct Page {
    std::optional<std::filesystem::path> sheet;
    Picture picture;
    Window window;
    std::vector<u32> columns;
    u32 pels = 0;
    u32 lines = 0;
    bool sizeGiven = false;
    u32 nextLine = 0;
};

struct Instance {
    std::mutex mutex;
    std::filesystem::path directory;
    std::string pending; ///< of a line not yet ended
    u32 dpi = 100;
    Area area;
    PixelType type = PixelType::Colour;
    bool oneIsWhite = false; ///< B2: a bilevel 1 is white
    u8 threshold = 128;
    std::optional<Page> page;
};

std::optional<u32> number(std::string_view text)
{
    u32 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

/// The numbers of "n,n,...", or of "n/n/..." with that separator; nothing unless all are numbers.
std::optional<std::vector<u32>> numbers(std::string_view text, char separator)
{
    std::vector<u32> values;
    for (;;) {
        const size_t end = text.find(separator);
        const auto value = number(text.substr(0, end));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (end == std::string_view::npos)
            return values;
        text.remove_prefix(end + 1);
    }
}

/// Takes the next picture and the area in pels; a picture that cannot be read refuses the scan.
bool startScan(Instance& instance)
{
    Page page;
    page.sheet = nextSheet(instance.directory);
    if (page.sheet) {
        auto picture = readPicture(*page.sheet);
        if (!picture)
            return false;
        page.picture = std::move(*picture);
    } else {
        page.picture = {1, 1, instance.dpi, {255}};
    }
    const u32 dpi = instance.dpi;
    const Area& area = instance.area;
    if (area.standard) {
        const Paper& paper = kPapers[area.paper - 1];
        page.pels = paper.width * dpi / 100;
        page.lines = paper.height * dpi / 100;
        // The area's corner is the picture's.
        page.window = {dpi, 0, 0};
    } else {
        page.pels = area.width * dpi / kUnitsPerInch;
        page.lines = area.height * dpi / kUnitsPerInch;
        page.window = {dpi, (area.left - kFirstLeft) * dpi / kUnitsPerInch,
                       (area.top - kFirstTop) * dpi / kUnitsPerInch};
    }
    page.columns = columnsOf(page.picture, page.window, page.pels);
    instance.page = std::move(page);
    return true;
}

/// False for a command that the scanner does not understand.
bool obey(Instance& instance, std::string_view line)
{
    if (line.size() < 2 || line[0] < 'A' || line[0] > 'Z')
        return false;
    const char letter = line[0];
    if (line == "S;")
        return startScan(instance);
    const size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos)
        return false;
    const auto code = number(line.substr(1, semicolon - 1));
    std::string_view rest = line.substr(semicolon + 1);
    if (!code)
        return false;
    switch (letter) {
    case 'D':
        if (*code >= 1 && *code <= std::size(kResolutions) && rest.empty()) {
            instance.dpi = kResolutions[*code - 1];
            return true;
        }
        if (*code == 0 && !rest.empty() && rest.back() == ';') {
            const auto xy = numbers(rest.substr(0, rest.size() - 1), ',');
            if (!xy || xy->size() != 2 || (*xy)[0] != (*xy)[1] || (*xy)[0] == 0)
                return false;
            instance.dpi = (*xy)[0];
            return true;
        }
        return false;
    case 'A':
        if (*code >= 1 && *code <= std::size(kPapers) && rest.empty()) {
            instance.area = {.standard = true, .paper = *code};
            return true;
        }
        if (*code == 0 && !rest.empty() && rest.back() == ';') {
            const auto values = numbers(rest.substr(0, rest.size() - 1), ',');
            if (!values || values->size() != 4 || (*values)[0] < kFirstLeft || (*values)[1] < kFirstTop ||
                (*values)[2] == 0 || (*values)[3] == 0)
                return false;
            instance.area = {false, 0, (*values)[0], (*values)[1], (*values)[2], (*values)[3]};
            return true;
        }
        return false;
    case 'C':
        if (!rest.empty() || (*code != 1 && *code != 3 && *code != 4))
            return false;
        instance.type = static_cast<PixelType>(*code);
        return true;
    case 'B': {
        // "B0;a/b/c/d;B1" or ";B2": the first level is the threshold.
        const size_t selector = rest.rfind(";B");
        if (*code != 0 || selector == std::string_view::npos || selector + 3 != rest.size())
            return false;
        const auto levels = numbers(rest.substr(0, selector), '/');
        const char which = rest.back();
        if (!levels || levels->size() != 4 || (*levels)[0] > 255 || (which != '1' && which != '2'))
            return false;
        instance.threshold = static_cast<u8>((*levels)[0]);
        instance.oneIsWhite = which == '2';
        return true;
    }
    default:
        return true;
    }
}

Transfer writeCommands(void* opened, Bytes bytes)
{
    auto& instance = *static_cast<Instance*>(opened);
    const std::lock_guard lock{instance.mutex};
    instance.pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (size_t end; (end = instance.pending.find("\r\n")) != std::string::npos;) {
        const std::string line = instance.pending.substr(0, end);
        instance.pending.erase(0, end + 2);
        const bool understood = obey(instance, line);
        logLine(instance.directory, "WRITE " + line + (understood ? "" : " -> refused"));
        if (!understood)
            return {0, Error::BadArgument};
    }
    return {bytes.size(), Error::None};
}

size_t lineBytes(const Instance& instance, u32 pels)
{
    switch (instance.type) {
    case PixelType::Colour:
        return size_t{pels} * 3;
    case PixelType::Grey:
        return pels;
    case PixelType::Bilevel:
        break;
    }
    return (size_t{pels} + 7) / 8;
}

void sampleLine(const Instance& instance, const Page& page, std::span<u8> out)
{
    if (instance.type == PixelType::Colour) {
        sampleColourRow(page.picture, page.window, page.columns, page.nextLine, out);
        return;
    }
    std::vector<u8> levels(page.pels);
    sampleRow(page.picture, page.window, page.columns, page.nextLine, levels);
    if (instance.type == PixelType::Grey) {
        std::copy(levels.begin(), levels.end(), out.begin());
        return;
    }
    std::fill(out.begin(), out.end(), u8{0});
    for (u32 x = 0; x < page.pels; ++x) {
        const bool black = levels[x] < instance.threshold;
        if (black != instance.oneIsWhite)
            out[x / 8] = static_cast<u8>(out[x / 8] | 0x80 >> x % 8);
    }
}

Transfer readPage(void* opened, MutableBytes buffer)
{
    auto& instance = *static_cast<Instance*>(opened);
    const std::lock_guard lock{instance.mutex};
    if (!instance.page || instance.page->nextLine == instance.page->lines) {
        logLine(instance.directory, "READ " + std::to_string(buffer.size()) + " -> no page");
        return {0, Error::NotReady};
    }
    Page& page = *instance.page;
    if (!page.sizeGiven) {
        if (buffer.size() < 4)
            return {0, Error::BadArgument};
        const u8 size[4] = {static_cast<u8>(page.pels), static_cast<u8>(page.pels >> 8),
                            static_cast<u8>(page.lines), static_cast<u8>(page.lines >> 8)};
        std::memcpy(buffer.data(), size, 4);
        page.sizeGiven = true;
        logLine(instance.directory, "READ SIZE " + hexOf(size));
        return {4, Error::None};
    }
    const size_t length = lineBytes(instance, page.pels);
    if (buffer.size() < length)
        return {0, Error::BadArgument};
    const bool cut = takeFault(instance.directory, {Condition::Short}).has_value();
    sampleLine(instance, page, buffer.first(length));
    ++page.nextLine;
    if (page.nextLine == page.lines && page.sheet) {
        // A sheet leaves the tray once it is scanned whole.
        std::error_code ignored;
        std::filesystem::remove(*page.sheet, ignored);
    }
    return {cut ? length / 2 : length, Error::None};
}

DeviceAnswer controlBus(void* opened, const DeviceControl& request)
{
    auto& instance = *static_cast<Instance*>(opened);
    const std::lock_guard lock{instance.mutex};
    char head[48];
    std::snprintf(head, sizeof head, "CONTROL %02X %02X %s", request.category, request.function,
                  hexOf(request.parameters).c_str());
    logLine(instance.directory, head);
    if (request.category != kCategory)
        return toNumber(Error::BadArgument);
    if (request.function == kWait)
        return request.parameters.size() == 2 ? 0 : toNumber(Error::BadArgument);
    if (request.function == kClear) {
        // A clear drops the page.
        instance.page.reset();
        instance.pending.clear();
        return 0;
    }
    return toNumber(Error::BadArgument);
}

const DeviceFunctions kBus{.open = openInstance<Instance>,
                           .close = closeInstance<Instance>,
                           .read = readPage,
                           .write = writeCommands,
                           .control = controlBus};

} // namespace

extern "C" const DeviceFunctions* DeviceEntry()
{
    return &kBus;
}
