/*
 * Loads a printer driver's entry points by name and runs a print job through them. A job starts
 * the driver, has it fill one parameter record, opens the device, and then for each page sets the
 * state, sends the picture and ejects. The record is shared by all pages. Pages are first
 * resampled to what the printer takes: bilevel for the page printer, 24-bit colour for the film
 * printer. A session object closes and frees the driver when a step fails and the job returns
 * early.
 */
#include "outside/capture/print_pages.h"

#include "outside/imaging/raster/codec.h"

#include <algorithm>
#include <array>

namespace lumaris::capture {
namespace {

// The fields of the page printer's parameter record that the program sets itself.
constexpr size_t kCompressionField = 66;
constexpr size_t kRotationField = 76;
constexpr u16 kNoCompression = 3;
constexpr u16 kTurned = 1041;
constexpr u16 kUpright = 1042;
// The least room given to a record, even when the driver asks for less, so that the two fields
// above always lie inside it.
constexpr u16 kLargestRecord = 122;

// Reads the low byte first: 0x11 followed by 0x04 is 0x0411, or 1041. The record must reach at
// least two bytes past the offset.
u16 fieldOf(const std::vector<u8>& record, size_t offset)
{
    return static_cast<u16>(record[offset] | record[offset + 1] << 8);
}

void setField(std::vector<u8>& record, size_t offset, u16 value)
{
    record[offset] = static_cast<u8>(value);
    record[offset + 1] = static_cast<u8>(value >> 8);
}

constexpr u32 kPrinterDpi = 240;
constexpr u16 kParmSizeInfo = 0;

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPrinters{{
    {"ZEL6120", "QORN120P"},
    {"ZEL6120-G01", "QORN120P"},
    {"ZEL6120-H01", "QORN120P"},
    {"ZEL6118-H01", "QORN120P"},
    {"ZEL6122-H01", "QORN120P"},
    {"POLAROID-VIP", "QORNPP"},
}};

/// The film printer takes one colour picture a frame of 1,024 by 500 pels, 252 to the inch across and 160
/// down.
constexpr u32 kFilmPels = 1'024;
constexpr u32 kFilmLines = 500;
// Film pels are not square: 1,024 at 252 to the inch is about 4.06 inches, and 500 at 160 is
// 3.125. Each direction therefore needs its own resolution, or pictures would come out distorted.
constexpr u32 kFilmAcross = 252;
constexpr u32 kFilmDown = 160;
constexpr std::string_view kFilmModule = "QORNPP";

// The lengths are compared first, because std::equal is given no end for the second name. The
// casts matter too: toupper is undefined for a negative char.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The function type is deduced from the pointer to be filled, so an entry cannot be bound under
// another type than its field has. On an error the pointer is left as it was.
template <typename Function>
kernel::Error bind(const kernel::Module& module, std::string_view name, Function*& target)
{
    const auto entry = module.entry<Function>(name);
    if (!entry)
        return entry.error();
    target = *entry;
    return kernel::Error::None;
}

std::string lastErrorOf(const PrintDriver& driver, u32 answer)
{
    // Starts as zeros, so if the driver writes no text, the general sentence is used instead.
    char text[256] = {};
    (void)driver.lastError(text, sizeof text);
    // Holds the longest case: " (0x", eight digits, ")" and the closing zero are 14 characters.
    char code[16];
    std::snprintf(code, sizeof code, " (0x%X)", answer);
    return (text[0] != '\0' ? std::string{text} : std::string{"the printer failed"}) + code;
}

/// Ends the driver's use in this process on every way out.
class Session {
public:
    // To be made only after the driver's init has succeeded, since its end always calls free. It
    // keeps a reference, so the driver must outlive it.
    explicit Session(const PrintDriver& driver) : driver_(driver) {}
    ~Session()
    {
        if (handle_ != 0)
            (void)driver_.close(handle_);
        (void)driver_.free();
    }
    // Zero tells the session that there is nothing left to close.
    void opened(u32 handle) { handle_ = handle; }
    u32 handle() const { return handle_; }

private:
    const PrintDriver& driver_;
    u32 handle_ = 0;
};

} // namespace

kernel::Result<PrintDriver> PrintDriver::load(std::string_view name)
{
    auto module = kernel::Module::load(name);
    if (!module)
        return module.error();
    PrintDriver driver{.module = *module};
    // All the names are looked up before the first result is tested, and the first error in this
    // order is returned. A driver that was loaded therefore has every pointer set.
    for (const kernel::Error error :
         {bind(*module, "PRINTINIT", driver.init), bind(*module, "PRINTPARMSDLG", driver.parmsDlg),
          bind(*module, "PRINTSETPARM", driver.setParm), bind(*module, "PRINTOPEN", driver.open),
          bind(*module, "PRINTSETSTATE", driver.setState), bind(*module, "PRINTIMAGEDATA", driver.imageData),
          bind(*module, "PRINTEJECT", driver.eject), bind(*module, "PRINTCLOSE", driver.close),
          bind(*module, "PRINTQUERYINFO", driver.queryInfo),
          bind(*module, "PRINTLASTERROR", driver.lastError), bind(*module, "PRINTFREE", driver.free)})
        if (kernel::failed(error))
            return error;
    return driver;
}

// The view points into the constant table, so it stays valid after the call.
std::string_view printerModule(std::string_view device)
{
    for (const auto& [name, module] : kPrinters)
        if (sameName(name, device))
            return module;
    return {};
}

imaging::Raster bilevelPels(const PrintPage& page, u32 targetDpi)
{
    const imaging::Raster& source = page.pels;
    // A page that states no resolution counts as 1 dpi, which avoids a division by zero.
    const u32 dpi = std::max<u32>(page.dpi, 1);
    // Multiplied in 64 bits so that large pages do not overflow. 2,550 pels at 300 dpi become
    // 2,040 at 240 dpi, and a tiny page keeps at least one pel.
    const u32 width = std::max<u32>(1, static_cast<u32>(u64{source.shape.width} * targetDpi / dpi));
    const u32 height = std::max<u32>(1, static_cast<u32>(u64{source.shape.height} * targetDpi / dpi));
    // The driver describes an image as a whole number of bytes wide, so the coded rows must be that wide.
    imaging::Raster pels = imaging::Raster::blank({(width + 7) / 8 * 8, height, 1});
    const bool bilevelWithoutTable = source.shape.bitsPerPel == 1 && source.table.empty();
    for (u32 y = 0; y < height; ++y) {
        const u32 sourceY = std::min(source.shape.height - 1, static_cast<u32>(u64{y} * dpi / targetDpi));
        // Stops at the unpadded width, so the padding columns keep the blank raster's white.
        for (u32 x = 0; x < width; ++x) {
            const u32 sourceX = std::min(source.shape.width - 1, static_cast<u32>(u64{x} * dpi / targetDpi));
            const u32 value = source.pel(sourceX, sourceY);
            // Without a table, a one-bit pel of 1 is black. Otherwise the colour decides:
            // luminance 127 is black and 128 is white.
            const bool black = bilevelWithoutTable ? value != 0 : source.colourOf(value).luminance() < 128;
            if (black)
                pels.setPel(x, y, 1);
        }
    }
    return pels;
}

imaging::Raster printablePels(const PrintPage& page)
{
    return bilevelPels(page, kPrinterDpi);
}

imaging::Raster filmPels(const PrintPage& page)
{
    const imaging::Raster& source = page.pels;
    const double dpi = std::max<u32>(page.dpi, 1);
    // The picture's size in film pels before fitting: 2,550 by 3,300 at 300 dpi is 8.5 by 11
    // inches, so 2,142 across and 1,760 down.
    const double across = source.shape.width * kFilmAcross / dpi;
    const double down = source.shape.height * kFilmDown / dpi;
    // The tighter direction decides. In that example it is 500 / 1,760, or about 0.284, which
    // makes the picture about 608 wide. A small picture is enlarged in the same way.
    const double scale = std::min(kFilmPels / across, kFilmLines / down);
    const auto width = std::clamp<u32>(static_cast<u32>(across * scale), 1, kFilmPels);
    const auto height = std::clamp<u32>(static_cast<u32>(down * scale), 1, kFilmLines);
    imaging::Raster pels = imaging::Raster::blank({width, height, 24});
    const bool bilevelWithoutTable = source.shape.bitsPerPel == 1 && source.table.empty();
    for (u32 y = 0; y < height; ++y) {
        const u32 sourceY =
            std::min(source.shape.height - 1, static_cast<u32>(u64{y} * source.shape.height / height));
        const auto row = pels.row(y);
        for (u32 x = 0; x < width; ++x) {
            const u32 sourceX =
                std::min(source.shape.width - 1, static_cast<u32>(u64{x} * source.shape.width / width));
            const u32 value = source.pel(sourceX, sourceY);
            const imaging::Colour colour =
                bilevelWithoutTable ? imaging::Colour::grey(value != 0 ? 0 : 255) : source.colourOf(value);
            // Three bytes a pel, red first.
            row[x * 3] = colour.red;
            row[x * 3 + 1] = colour.green;
            row[x * 3 + 2] = colour.blue;
        }
    }
    return pels;
}

std::string printPages(const PrintDriver& driver, const PrintRequest& request,
                       const std::vector<PrintPage>& pages)
{
    // Comes before the session, so a driver that did not start is not freed either.
    if (const u32 answer = driver.init(); answer != 0)
        return lastErrorOf(driver, answer);
    Session session{driver};
    u16 size = 0;
    if (const u32 answer = driver.queryInfo(request.device.c_str(), nullptr, kParmSizeInfo, &size);
        answer != 0)
        return lastErrorOf(driver, answer);
    std::vector<u8> record(std::max<u16>(size, kLargestRecord), 0);
    // The record comes either from the user's dialog or from the driver without one. Both answers
    // are judged by the same tests below.
    const u32 filled = request.settings ? driver.parmsDlg(request.device.c_str(), record.data())
                                        : driver.setParm(request.device.c_str(), record.data(), 0, nullptr);
    if (filled == toNumber(printer::PrintCode::DialogCancelled))
        return "the settings were cancelled, so nothing was printed";
    // NoAnchorOrSavedAs does not stop the job; it goes on with the record as it is.
    if (filled != 0 && filled != toNumber(printer::PrintCode::NoAnchorOrSavedAs))
        return lastErrorOf(driver, filled);
    u32 handle = 0;
    if (const u32 answer = driver.open(request.device.c_str(), request.timeout, &handle); answer != 0)
        return lastErrorOf(driver, answer);
    // Handed over at once, so that any later return closes the device.
    session.opened(handle);
    const bool film = printerModule(request.device) == kFilmModule;
    for (const PrintPage& page : pages) {
        if (film) {
            // One picture a frame, in colour, as it stands.
            const imaging::Raster pels = filmPels(page);
            const auto width = static_cast<u16>(pels.shape.width);
            const auto height = static_cast<u16>(pels.shape.height);
            const printer::PrintArea target{{0, 0}, {width, height}};
            // Each of the three steps runs only while the answer is still 0, so the first failure
            // is the one reported.
            u32 answer = driver.setState(handle, record.data());
            if (answer == 0)
                answer = driver.imageData(handle, static_cast<u32>(pels.pels.size()), nullptr, &target,
                                          pels.pels.data(), width, height);
            if (answer == 0)
                answer = driver.eject(handle);
            if (answer != 0)
                return lastErrorOf(driver, answer);
            continue;
        }
        const imaging::Raster pels = printablePels(page);
        // Set anew for every page, as the record still holds the last page's value, and before
        // setState, which passes the record on. A page of 2,640 by 2,040 is turned; a square one
        // stays upright.
        setField(record, kRotationField, pels.shape.width > pels.shape.height ? kTurned : kUpright);
        if (const u32 answer = driver.setState(handle, record.data()); answer != 0)
            return lastErrorOf(driver, answer);
        std::vector<u8> data;
        // The record's own compression decides how the data is sent: 3 sends the pels as they are,
        // any other value sends them coded as Group 4.
        if (fieldOf(record, kCompressionField) == kNoCompression) {
            data = pels.pels;
        } else {
            auto coded = imaging::encode(pels, Compression::Group4);
            if (!coded)
                return "a page cannot be coded";
            data = std::move(*coded);
        }
        const printer::PrintArea target{
            {0, 0}, {static_cast<u16>(pels.shape.width), static_cast<u16>(pels.shape.height)}};
        if (const u32 answer =
                driver.imageData(handle, static_cast<u32>(data.size()), nullptr, &target, data.data(),
                                 static_cast<u16>(pels.shape.width), static_cast<u16>(pels.shape.height));
            answer != 0)
            return lastErrorOf(driver, answer);
        if (const u32 answer = driver.eject(handle); answer != 0)
            return lastErrorOf(driver, answer);
    }
    // Cleared before closing, so that the session does not close the handle again, even when this
    // close fails. It still frees the driver.
    session.opened(0);
    if (const u32 answer = driver.close(handle); answer != 0)
        return lastErrorOf(driver, answer);
    return {};
}

} // namespace lumaris::capture
