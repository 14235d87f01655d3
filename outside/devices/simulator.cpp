/*
 * Gives the device simulators their common ground: a directory for each device with its log, its
 * planned fault and its tray, and the sampling of a tray picture at a scan's resolution. An open
 * goes through openedDirectory(), which asks takeFault() first and logs afterwards. For a scan,
 * nextSheet() picks a file, readPicture() decodes it, columnsOf() works out the columns once for
 * the window, and sampleRow() or sampleColourRow() then fills one line at a time. Logs and faults
 * live in files rather than in memory, so they carry over from one process to the next.
 */
#include "outside/devices/simulator.h"

#include "platform/kernel/machine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <tiffio.h>

namespace lumaris::devices {
namespace {

// Indexed by the value of Condition, so the names must stand in the order of that enumeration.
// They are in lower case because takeFault() lowers the text of the file before it compares.
constexpr std::array<std::string_view, 10> kConditionNames{
    "empty", "jam", "not ready", "cancelled", "offline", "short", "slow", "start", "full", "long"};
// Used for a picture whose file gives no positive resolution.
constexpr u32 kDefaultDpi = 200;
constexpr u8 kWhite = 255;

// Cuts blanks and line ends from both ends and lowers the letters, so a fault file written by hand
// as "Jam" with a line end still matches "jam".
std::string trimmed(std::string text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && isBlank(text.back()))
        text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    text.erase(text.begin(), first);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::filesystem::path deviceDirectory(std::string_view device)
{
    return std::filesystem::path{kernel::machineDirectory()} / "devices" / std::string{device};
}

std::optional<std::filesystem::path> openedDirectory(std::string_view name, std::string_view parameters)
{
    auto directory = deviceDirectory(parameters.empty() ? name : parameters);
    // The fault is asked for before the log line is written, so a refused open leaves no OPEN in
    // the log.
    if (takeFault(directory, {Condition::Offline}))
        return std::nullopt;
    logLine(directory, "OPEN");
    return directory;
}

void logLine(const std::filesystem::path& directory, std::string_view line)
{
    // The file is opened for appending and closed again on each call, so a line can be read as
    // soon as the call returns. The directory is not made here: where it is missing, the stream
    // fails quietly and the line is lost.
    std::ofstream log{directory / "log", std::ios::app};
    log << line << '\n';
}

std::string controlHead(const kernel::DeviceControl& request)
{
    char head[32];
    std::snprintf(head, sizeof head, "CONTROL %02X %02X", request.category, request.function);
    return head;
}

// Hands the answer back unchanged, so a control handler can log and return in one statement. An
// answer of 0 adds " -> 0000" to the line.
kernel::DeviceAnswer logAnswer(const std::filesystem::path& directory, std::string_view line,
                               kernel::DeviceAnswer answer)
{
    char tail[16];
    std::snprintf(tail, sizeof tail, " -> %04X", answer);
    logLine(directory, std::string{line} + tail);
    return answer;
}

kernel::Transfer refuseRead(void*, MutableBytes)
{
    return {0, kernel::Error::BadArgument};
}

kernel::Transfer refuseWrite(void*, Bytes)
{
    return {0, kernel::Error::BadArgument};
}

std::string hexOf(std::span<const u8> bytes)
{
    // A page's image goes through here byte by byte, so no formatting routine is called per byte.
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Two digits a byte, the high half first: 0x3F becomes "3F".
    std::string text(bytes.size() * 2, '0');
    for (size_t at = 0; at < bytes.size(); ++at) {
        text[at * 2] = kDigits[bytes[at] >> 4];
        text[at * 2 + 1] = kDigits[bytes[at] & 0xF];
    }
    return text;
}

std::string_view conditionName(Condition condition)
{
    return kConditionNames[static_cast<size_t>(condition)];
}

// Only a condition that the caller lists can use up the file; a fault meant for another kind of
// call stays as it is. With "jam 3" the first matching call writes back "jam 2", the second "jam
// 1", and the third removes the file and returns Jam.
std::optional<Condition> takeFault(const std::filesystem::path& directory,
                                   std::initializer_list<Condition> applies)
{
    const auto file = directory / "fault";
    std::ifstream input{file};
    if (!input)
        return std::nullopt;
    std::string text = trimmed({std::istreambuf_iterator<char>{input}, {}});
    input.close();
    // "CONDITION N" waits for the N-th matching call.
    u32 count = 1;
    // The last word is taken as a count only when it is all digits, so "not ready" keeps both its
    // words.
    if (const size_t blank = text.find_last_of(' ');
        blank != std::string::npos && text.find_first_not_of("0123456789", blank + 1) == std::string::npos &&
        blank + 1 < text.size()) {
        count = static_cast<u32>(std::stoul(text.substr(blank + 1)));
        text = trimmed(text.substr(0, blank));
    }
    for (const Condition condition : applies)
        if (text == conditionName(condition)) {
            std::error_code ignored;
            if (count > 1) {
                // The temporary stream closes at the end of the statement, so the lower count is
                // in the file before this call returns.
                std::ofstream{file} << text << ' ' << count - 1 << '\n';
                return std::nullopt;
            }
            std::filesystem::remove(file, ignored);
            return condition;
        }
    return std::nullopt;
}

// Only picks the file and leaves it in the tray. A missing tray is the same as an empty one,
// because the iterator then starts at its end.
std::optional<std::filesystem::path> nextSheet(const std::filesystem::path& directory)
{
    std::error_code error;
    std::vector<std::filesystem::path> sheets;
    for (const auto& entry : std::filesystem::directory_iterator{directory / "tray", error})
        if (entry.is_regular_file())
            sheets.push_back(entry.path());
    if (sheets.empty())
        return std::nullopt;
    return *std::min_element(sheets.begin(), sheets.end());
}

namespace {

// Marks a row or column beyond the picture. No real index can equal it, since readPicture() takes
// at most 32767 pels a side.
constexpr u32 kOutside = UINT32_MAX;

/// The pel of the picture nearest to a pel of the window, along one side.
u32 nearest(u32 at, u32 pictureDpi, u32 windowDpi, u32 size)
{
    // Maps the middle of the window's pel, (at + 1/2) * pictureDpi / windowDpi, with both sides
    // doubled to stay in whole numbers. From 100 dpi to a 200 dpi window, pels 0, 1 and 2 give
    // 100/400, 300/400 and 500/400, hence 0, 0 and 1. The 64 bits keep the product from
    // overflowing.
    const u64 pel = (u64{at} * 2 + 1) * pictureDpi / (u64{windowDpi} * 2);
    return pel < size ? static_cast<u32>(pel) : kOutside;
}

/// Bilevel pictures are read row by row, without a detour through colour.
bool readBilevel(TIFF* tiff, Picture& picture)
{
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // What a bit of 1 means depends on the file: white under MINISBLACK, black otherwise. The bit
    // of 0 gets the opposite, kWhite - set.
    const u8 set = photometric == PHOTOMETRIC_MINISBLACK ? kWhite : 0;
    std::vector<u8> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
    for (u32 y = 0; y < picture.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
            return false;
        u8* out = picture.luminance.data() + size_t{y} * picture.width;
        // The leftmost pel is the highest bit of its byte: pel 10 is in byte 1, shifted down by 5.
        for (u32 x = 0; x < picture.width; ++x)
            out[x] = (row[x / 8] >> (7 - x % 8) & 1) != 0 ? set : static_cast<u8>(kWhite - set);
    }
    return true;
}

} // namespace

std::optional<Picture> readPicture(const std::filesystem::path& file)
{
    // These handlers belong to libtiff as a whole, so this silences it for the entire process; a
    // failure shows only in the return values.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff{TIFFOpen(file.c_str(), "r"), TIFFClose};
    if (!tiff)
        return std::nullopt;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Width and height stay 0 when their tags are missing, so such a file is refused here too. The
    // upper limit bounds the buffers made below.
    if (width == 0 || height == 0 || width > 32767 || height > 32767)
        return std::nullopt;
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    u32 dpi = kDefaultDpi;
    // A resolution per centimetre is turned into one per inch: 78.74 * 2.54 rounds to 200. The
    // horizontal value serves for both directions.
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &resolution) == 1 && resolution > 0)
        dpi = static_cast<u32>(std::lround(unit == RESUNIT_CENTIMETER ? resolution * 2.54F : resolution));
    Picture picture{width, height, dpi, std::vector<u8>(size_t{width} * height)};
    // This way out leaves rgb empty, which tells sampleColourRow() to use the luminance for all
    // three colours.
    if (bits == 1 && samples == 1)
        return readBilevel(tiff.get(), picture) ? std::optional{std::move(picture)} : std::nullopt;
    std::vector<uint32_t> rgba(size_t{width} * height);
    // libtiff puts the bottom row first unless told otherwise; the orientation asks for the top
    // row first, as Picture needs.
    if (TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 0) == 0)
        return std::nullopt;
    picture.rgb.resize(rgba.size() * 3);
    for (size_t i = 0; i < rgba.size(); ++i) {
        // The weights add up to 256, so the shift by 8 keeps the range: white stays 255 and pure
        // red becomes 76.
        picture.luminance[i] =
            static_cast<u8>((77 * TIFFGetR(rgba[i]) + 150 * TIFFGetG(rgba[i]) + 29 * TIFFGetB(rgba[i])) >> 8);
        picture.rgb[i * 3] = static_cast<u8>(TIFFGetR(rgba[i]));
        picture.rgb[i * 3 + 1] = static_cast<u8>(TIFFGetG(rgba[i]));
        picture.rgb[i * 3 + 2] = static_cast<u8>(TIFFGetB(rgba[i]));
    }
    return picture;
}

// The columns are the same for each line of a window, so they are worked out once and handed to
// the row functions.
std::vector<u32> columnsOf(const Picture& picture, const Window& window, u32 width)
{
    std::vector<u32> columns(width);
    for (u32 x = 0; x < width; ++x)
        columns[x] = nearest(window.left + x, picture.dpi, window.dpi, picture.width);
    return columns;
}

// Unless the two resolutions are equal, `columns` needs an entry for each byte of `row`.
void sampleRow(const Picture& picture, const Window& window, std::span<const u32> columns, u32 y,
               std::span<u8> row)
{
    const u32 source = nearest(window.top + y, picture.dpi, window.dpi, picture.height);
    if (source == kOutside) {
        std::fill(row.begin(), row.end(), kWhite);
        return;
    }
    const u8* pels = picture.luminance.data() + size_t{source} * picture.width;
    if (picture.dpi == window.dpi) {
        // At the picture's own resolution the nearest pels are a run of the picture's row.
        const size_t inside =
            window.left < picture.width ? std::min<size_t>(row.size(), picture.width - window.left) : 0;
        std::copy_n(pels + window.left, inside, row.begin());
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(inside), row.end(), kWhite);
        return;
    }
    for (size_t x = 0; x < row.size(); ++x)
        row[x] = columns[x] == kOutside ? kWhite : pels[columns[x]];
}

// Here the length of `columns` sets the width, and `row` must hold three times as many bytes.
void sampleColourRow(const Picture& picture, const Window& window, std::span<const u32> columns, u32 y,
                     std::span<u8> row)
{
    const u32 source = nearest(window.top + y, picture.dpi, window.dpi, picture.height);
    for (size_t x = 0; x < columns.size(); ++x) {
        u8* out = row.data() + x * 3;
        if (source == kOutside || columns[x] == kOutside) {
            std::fill(out, out + 3, kWhite);
            continue;
        }
        const size_t pel = size_t{source} * picture.width + columns[x];
        if (picture.rgb.empty())
            std::fill(out, out + 3, picture.luminance[pel]);
        else
            std::copy_n(picture.rgb.data() + pel * 3, 3, out);
    }
}

} // namespace lumaris::devices
