/*
 * Scans through SANE and turns each frame into a picture of one luminance byte a pel. Opening
 * starts the library if need be and takes a device handle, which the object owns until it is
 * destroyed. A scan sets the options when no batch is running or the area has changed, starts a
 * frame, reads it to its end and converts it. The batch stays open after a good frame, so that a
 * feeder can go on to its next sheet; a failed start or read cancels it, and the next scan sets
 * the options again.
 */
#include "outside/devices/sane_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <sane/sane.h>
#include <sane/saneopts.h>

namespace lumaris::devices {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr size_t kReadSize = 65'536;

/// SANE is started once a process and left running: its backends keep state that a restart would lose.
bool started()
{
    // The result is kept, failure included: if the first start fails, later opens in this process
    // fail without another try.
    static const bool ok = [] {
        SANE_Int version = 0;
        return sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }();
    return ok;
}

SANE_Handle handleOf(void* handle)
{
    return static_cast<SANE_Handle>(handle);
}

/// The number of the option that has that name, or 0.
SANE_Int optionNamed(SANE_Handle handle, std::string_view name)
{
    // Option 0 holds the count of options, so the search begins at 1 and 0 is free to mean "not
    // found". A null descriptor marks the end of the list.
    for (SANE_Int number = 1;; ++number) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, number);
        if (!option)
            return 0;
        if (option->name && name == option->name)
            return number;
    }
}

/// Sets a number, of either type, in the option's unit; a value that the device rounds or limits is
/// taken as it makes it.
void setNumber(SANE_Handle handle, std::string_view name, double value)
{
    const SANE_Int number = optionNamed(handle, name);
    const SANE_Option_Descriptor* option = number ? sane_get_option_descriptor(handle, number) : nullptr;
    if (!option || !SANE_OPTION_IS_SETTABLE(option->cap))
        return;
    // Fixed-point words have 16 fraction bits: 25.4 becomes 25.4 * 65536, cut to 1664614. Other
    // types get the nearest whole number.
    SANE_Word word =
        option->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
    sane_control_option(handle, number, SANE_ACTION_SET_VALUE, &word, nullptr);
}

// An option that is missing, not text or not settable is passed over, and the scan goes on with
// the device's own setting.
void setText(SANE_Handle handle, std::string_view name, const std::string& value)
{
    const SANE_Int number = optionNamed(handle, name);
    const SANE_Option_Descriptor* option = number ? sane_get_option_descriptor(handle, number) : nullptr;
    if (!option || option->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(option->cap))
        return;
    // The buffer has the option's full size, since the backend may use all of it. It starts as
    // zeros and the copy stops one short, so the text stays terminated and a longer one is cut.
    // The minimum of 1 keeps size() - 1 from wrapping.
    std::vector<char> text(static_cast<size_t>(std::max<SANE_Int>(option->size, 1)));
    std::strncpy(text.data(), value.c_str(), text.size() - 1);
    sane_control_option(handle, number, SANE_ACTION_SET_VALUE, text.data(), nullptr);
}

/// The first source that the device lists, or its feeder.
std::string sourceFor(SANE_Handle handle, bool feeder)
{
    const SANE_Int number = optionNamed(handle, SANE_NAME_SCAN_SOURCE);
    const SANE_Option_Descriptor* option = number ? sane_get_option_descriptor(handle, number) : nullptr;
    if (!option || option->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
        !option->constraint.string_list[0])
        return {};
    // Without the feeder flag the loop ends at once; with it, a device that lists no feeder also
    // falls through to its first source.
    for (const SANE_String_Const* source = option->constraint.string_list; feeder && *source; ++source) {
        const std::string_view text = *source;
        if (text.find("Feeder") != std::string_view::npos || text.find("ADF") != std::string_view::npos)
            return std::string{text};
    }
    return option->constraint.string_list[0];
}

// The constant makes the product a double before the division, so fractions survive: 500 pels at
// 250 dpi give 50.8.
double millimetres(u32 pels, u32 dpi)
{
    return pels * kMillimetresPerInch / dpi;
}

// For failures only: a good status would also come out as NotReady.
SaneOutcome outcomeOf(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_NO_DOCS:
        return SaneOutcome::NoDocuments;
    case SANE_STATUS_JAMMED:
        return SaneOutcome::Jammed;
    default:
        return SaneOutcome::NotReady;
    }
}

/// The luminance of the frame's pels.
bool convert(const SANE_Parameters& parameters, std::vector<u8>&& data, Picture& picture)
{
    const auto width = static_cast<u32>(parameters.pixels_per_line);
    const auto rowBytes = static_cast<size_t>(parameters.bytes_per_line);
    // A picture is made from a single frame, so a device that sends its colours as separate frames
    // is refused.
    if (width == 0 || rowBytes == 0 || parameters.last_frame == SANE_FALSE)
        return false;
    // The height comes from the bytes received, as SANE may not know the line count beforehand. An
    // incomplete last row is dropped: 2500 bytes at 1000 a row make 2 lines.
    const auto lines = static_cast<u32>(data.size() / rowBytes);
    picture.width = width;
    picture.height = lines;
    const bool colour = parameters.format == SANE_FRAME_RGB;
    if (!colour && parameters.format != SANE_FRAME_GRAY)
        return false;
    // Rows without padding can be taken over whole; padded ones go through the loop below, which
    // steps by rowBytes.
    if (!colour && parameters.depth == 8 && rowBytes == width) {
        // Grey bytes are the luminance already.
        data.resize(size_t{width} * lines);
        picture.luminance = std::move(data);
        return true;
    }
    picture.luminance.assign(size_t{width} * lines, 255);
    for (u32 y = 0; y < lines; ++y) {
        const u8* row = data.data() + y * rowBytes;
        u8* out = picture.luminance.data() + size_t{y} * width;
        for (u32 x = 0; x < width; ++x) {
            const auto sample = [&](u32 channel) -> u32 {
                const u32 index = colour ? x * 3 + channel : x;
                if (parameters.depth == 1)
                    return (row[index / 8] >> (7 - index % 8) & 1) != 0 ? 0 : 255;
                // Samples of 16 bits come in the machine's byte order and the high byte is kept:
                // 0x1234 gives 0x12.
                if (parameters.depth == 16) {
                    u16 value = 0;
                    std::memcpy(&value, row + index * 2, 2);
                    return value >> 8;
                }
                return row[index];
            };
            // The weights add up to 256, so white stays 255 and the sum shifted by 8 fits a byte;
            // pure red gives 255 * 77 >> 8 = 76.
            out[x] = colour ? static_cast<u8>((77 * sample(0) + 150 * sample(1) + 29 * sample(2)) >> 8)
                            : static_cast<u8>(sample(0));
        }
    }
    return true;
}

} // namespace

std::unique_ptr<SaneSource> SaneSource::open(const std::string& device)
{
    if (!started())
        return nullptr;
    SANE_Handle handle = nullptr;
    if (sane_open(device.c_str(), &handle) != SANE_STATUS_GOOD)
        return nullptr;
    return std::unique_ptr<SaneSource>{new SaneSource{handle}};
}

SaneSource::~SaneSource()
{
    if (scanning_)
        sane_cancel(handleOf(handle_));
    sane_close(handleOf(handle_));
}

SaneOutcome SaneSource::scan(const Area& area, Picture& picture)
{
    const SANE_Handle handle = handleOf(handle_);
    // Options are set only for a new batch or a new area, since a change can start the feeder anew.
    if (!scanning_ || area != set_) {
        // SANE allows no option to be set while a scan is under way, so the old batch ends first.
        if (scanning_)
            sane_cancel(handle);
        scanning_ = false;
        set_ = area;
        setText(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
        setNumber(handle, SANE_NAME_BIT_DEPTH, 8);
        setNumber(handle, SANE_NAME_SCAN_RESOLUTION, area.dpi);
        // The source goes before the corners, since the feeder and the glass may allow different
        // areas.
        if (const std::string source = sourceFor(handle, area.feeder); !source.empty())
            setText(handle, SANE_NAME_SCAN_SOURCE, source);
        setNumber(handle, SANE_NAME_SCAN_TL_X, millimetres(area.left, area.dpi));
        setNumber(handle, SANE_NAME_SCAN_TL_Y, millimetres(area.top, area.dpi));
        setNumber(handle, SANE_NAME_SCAN_BR_X, millimetres(area.left + area.width, area.dpi));
        setNumber(handle, SANE_NAME_SCAN_BR_Y, millimetres(area.top + area.length, area.dpi));
    }
    // With the batch still open, this asks for the next sheet; an empty feeder answers here with
    // NO_DOCS.
    if (const SANE_Status status = sane_start(handle); status != SANE_STATUS_GOOD) {
        sane_cancel(handle);
        scanning_ = false;
        return outcomeOf(status);
    }
    scanning_ = true;
    SANE_Parameters parameters{};
    if (sane_get_parameters(handle, &parameters) != SANE_STATUS_GOOD)
        return SaneOutcome::NotReady;
    // The frame is read straight into its place; a frame of known size, with room for the last read.
    std::vector<u8> data;
    // The extra kReadSize covers the read that only reports the end: 100000 bytes arrive in two
    // full reads at best, and the third still needs 65536 bytes of space. An unknown line count is
    // -1, and the buffer then grows as it goes.
    if (parameters.lines > 0 && parameters.bytes_per_line > 0)
        data.reserve(static_cast<size_t>(parameters.lines) * static_cast<size_t>(parameters.bytes_per_line) +
                     kReadSize);
    for (;;) {
        const size_t had = data.size();
        data.resize(had + kReadSize);
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(handle, data.data() + had, static_cast<SANE_Int>(kReadSize), &length);
        // Only a good read counts its bytes; otherwise the buffer shrinks back to what it had.
        const auto given =
            status == SANE_STATUS_GOOD ? static_cast<size_t>(std::max<SANE_Int>(length, 0)) : 0;
        data.resize(had + std::min(given, kReadSize));
        // No cancel here: scanning_ stays true, and the next call with the same area goes straight
        // to sane_start.
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(handle);
            scanning_ = false;
            return outcomeOf(status);
        }
    }
    picture.dpi = area.dpi;
    return convert(parameters, std::move(data), picture) ? SaneOutcome::Frame : SaneOutcome::NotReady;
}

} // namespace lumaris::devices
