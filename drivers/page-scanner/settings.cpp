/*
 * Turns callers' parameter requests into edits of a byte record whose window part ScanSetState
 * later sends to the device. setParameter and queryParameter choose the fields by id and exchange
 * values as untyped memory. Window numbers are stored most significant byte first, the driver's
 * own 16-bit fields least significant first. The area is held twice, in pels and in tenths of an
 * inch, and the setters for area and resolution keep the two in step. Each setter finishes its
 * checks before the first write, so a refused value leaves the record unchanged.
 */
#include "drivers/page-scanner/settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace lumaris::drivers::page {
namespace {

constexpr u16 kDescriptorLength = 320;
constexpr u16 kDefaultResolution = 200;
constexpr u32 kDefaultWidth = 1'696;
constexpr u32 kDefaultLength = 2'200;
constexpr u8 kMiddle = 128;
constexpr u8 kDefaultPadding = 3;
constexpr u16 kDefaultBitOrder = 7;
constexpr u8 kLineArtVendor = 0xB0;
constexpr u8 kVendorLineArtBits = 0x30;
// Cleared at each change of composition. The mask covers the line-art bits but not kVendorGreyBit,
// which therefore stays set once it is there.
constexpr u8 kVendorCompositionBits = 0x70;
constexpr u8 kVendorGreyBit = 0x80;

// Both ends are allowed values.
struct Limit {
    u16 least;
    u16 most;
};
/// Tenths of an inch, for the four area fields in their order.
constexpr std::array<Limit, 4> kAreaLimits{{{0, 110}, {0, 168}, {7, 117}, {2, 170}}};
// Left, top, width, length: kAreaLimits and kTenthFields use the same order, because one index
// runs through all three. setArea also relies on the even places being the ones across the page.
constexpr std::array<size_t, 4> kPelFields{field::kLeft, field::kTop, field::kWidth, field::kLength};
constexpr std::array<size_t, 4> kTenthFields{field::kAreaLeft, field::kAreaTop, field::kAreaWidth,
                                             field::kAreaHeight};

template <typename T>
T valueAt(const void* value, size_t offset)
{
    // Copied bytewise, since the caller's block need not be aligned for T; the numbers are in the
    // machine's own byte order.
    T result;
    std::memcpy(&result, static_cast<const u8*>(value) + offset, sizeof result);
    return result;
}

template <typename T>
void putAt(void* value, size_t offset, T number)
{
    std::memcpy(static_cast<u8*>(value) + offset, &number, sizeof number);
}

/// The area in tenths at `dpi` of the pels given, or nothing beyond the limits.
std::optional<std::array<u16, 4>> tenthsOf(const std::array<u32, 4>& pels, u32 dpi)
{
    std::array<u16, 4> tenths{};
    for (size_t i = 0; i < pels.size(); ++i) {
        // Worked out in 64 bits so that the product cannot overflow, and rounded down: 1,696 pels
        // at 200 dpi are 84.8 tenths and give 84. The dpi must not be 0, which both callers check
        // first.
        const u64 value = u64{pels[i]} * 10 / dpi;
        if (value < kAreaLimits[i].least || value > kAreaLimits[i].most)
            return std::nullopt;
        tenths[i] = static_cast<u16>(value);
    }
    return tenths;
}

std::array<u32, 4> windowPels(ConstRecord record)
{
    std::array<u32, 4> pels{};
    for (size_t i = 0; i < pels.size(); ++i)
        pels[i] = readBig(record, kPelFields[i], 4);
    return pels;
}

void setComposition(Record record, Composition composition)
{
    record[field::kComposition] = static_cast<u8>(composition);
    u8& vendor = record[field::kVendor];
    // Bits outside the mask are kept. From 0xB0, grey leaves 0x80, and going back to line art
    // gives 0xB0 again.
    vendor = static_cast<u8>(vendor & ~kVendorCompositionBits);
    if (composition == Composition::LineArt)
        vendor |= kVendorLineArtBits;
    if (composition == Composition::Grey)
        vendor |= kVendorGreyBit;
}

SetOutcome setResolution(Record record, const void* value)
{
    // The value is a packed block of 18 bytes: numerator and denominator for x, the same for y,
    // then a 16-bit unit, which must be 0.
    const u32 xNumerator = valueAt<u32>(value, 0);
    const u32 xDenominator = valueAt<u32>(value, 4);
    const u32 yNumerator = valueAt<u32>(value, 8);
    const u32 yDenominator = valueAt<u32>(value, 12);
    const u16 unit = valueAt<u16>(value, 16);
    if (unit != 0 || xDenominator == 0 || yDenominator == 0)
        return SetOutcome::BadValue;
    // Whole-number division, so 401 over 2 passes as 200.
    const u32 x = xNumerator / xDenominator;
    if (x != yNumerator / yDenominator || !isResolution(x))
        return SetOutcome::BadValue;
    // The pels stay and the tenths follow the new resolution, so a change can push the area over
    // its limits. A width of 1,696 pels would be 169 tenths at 100 dpi, above 117, and is refused.
    const auto tenths = tenthsOf(windowPels(record), x);
    if (!tenths)
        return SetOutcome::BadValue;
    writeBig(record, field::kXResolution, 2, x);
    writeBig(record, field::kYResolution, 2, x);
    for (size_t i = 0; i < tenths->size(); ++i)
        writeLittle(record, kTenthFields[i], (*tenths)[i]);
    return SetOutcome::Ok;
}

SetOutcome setBits(Record record, u16 bits)
{
    if (bits == 1) {
        // While the record is grey, the composition no longer tells which bilevel kind was in use,
        // so the second halftone byte decides. Its default of 1 leads back to line art.
        const bool halftone = record[field::kComposition] == static_cast<u8>(Composition::Halftone) ||
                              record[field::kHalftone + 1] != 1;
        setComposition(record, halftone ? Composition::Halftone : Composition::LineArt);
    } else if (bits == 4 || bits == 8) {
        setComposition(record, Composition::Grey);
    } else {
        return SetOutcome::BadValue;
    }
    record[field::kBits] = static_cast<u8>(bits);
    return SetOutcome::Ok;
}

SetOutcome setArea(Record record, const void* value)
{
    // The caller's pels count at the resolution already in the record, so that has to be set
    // before the area.
    const u32 dpi = readBig(record, field::kXResolution, 2);
    if (dpi == 0)
        return SetOutcome::BadValue;
    std::array<u32, 4> pels{};
    for (size_t i = 0; i < pels.size(); ++i)
        pels[i] = valueAt<u16>(value, i * 2);
    const auto tenths = tenthsOf(pels, dpi);
    if (!tenths)
        return SetOutcome::BadValue;
    for (size_t i = 0; i < tenths->size(); ++i) {
        writeLittle(record, kTenthFields[i], (*tenths)[i]);
        // The pels are worked out again from the rounded tenths so that both forms agree. At 200
        // dpi a width of 1,700 pels gives 85 tenths, then 1,700 again, and 1,696 after the
        // masking.
        u32 made = static_cast<u32>(u64{dpi} * (*tenths)[i] / 10);
        // Offsets and widths across the page fall on whole bytes.
        if (i % 2 == 0)
            made &= ~u32{7};
        writeBig(record, kPelFields[i], 4, made);
    }
    return SetOutcome::Ok;
}

SetOutcome setCompression(Record record, u16 compression)
{
    const bool bilevel = record[field::kBits] == 1;
    if (compression == toNumber16(ScanCompression::None)) {
        record[field::kCompression] = static_cast<u8>(WindowCompression::None);
        // At grey depths the remembered bilevel choice is left alone, because ScanSetState takes
        // it up again when the depth returns to 1.
        if (bilevel)
            record[field::kBilevelCompression] = static_cast<u8>(WindowCompression::None);
        return SetOutcome::Ok;
    }
    if (bilevel && compression == toNumber16(ScanCompression::Group4)) {
        record[field::kCompression] = static_cast<u8>(WindowCompression::Group4);
        record[field::kBilevelCompression] = static_cast<u8>(WindowCompression::Group4);
        return SetOutcome::Ok;
    }
    return SetOutcome::BadValue;
}

SetOutcome setFeeder(Record record, i16 feeder)
{
    // The caller's numbers are not the stored modes: 0 means ModeTwo and -1 no feeder.
    // kFeederValues in queryParameter is the reverse and must change along with this table.
    constexpr std::array<std::pair<i16, FeederMode>, 3> kModes{
        {{-1, FeederMode::None}, {1, FeederMode::ModeOne}, {0, FeederMode::ModeTwo}}};
    for (const auto& [value, mode] : kModes)
        if (value == feeder) {
            record[field::kFeederMode] = static_cast<u8>(mode);
            return SetOutcome::Ok;
        }
    return SetOutcome::BadValue;
}

} // namespace

u16 toNumber16(ScanCompression compression)
{
    return static_cast<u16>(compression);
}

u32 readBig(ConstRecord record, size_t offset, size_t width)
{
    u32 value = 0;
    // The first byte is the most significant: 0x00, 0xC8 reads as 200. A width above 4 would push
    // the leading bytes out of the result.
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | record[offset + i];
    return value;
}

void writeBig(Record record, size_t offset, size_t width, u32 value)
{
    // Fills from the last byte backwards; bits that do not fit into the width are dropped.
    for (size_t i = width; i-- > 0; value >>= 8)
        record[offset + i] = static_cast<u8>(value);
}

u16 readLittle(ConstRecord record, size_t offset)
{
    return static_cast<u16>(record[offset] | record[offset + 1] << 8);
}

void writeLittle(Record record, size_t offset, u16 value)
{
    record[offset] = static_cast<u8>(value);
    record[offset + 1] = static_cast<u8>(value >> 8);
}

void fillDefaults(Record record)
{
    // This length is what lets recordOf accept the record afterwards.
    writeLittle(record, kParmLengthOffset, kParmSize);
    // Clears first, so that window fields not named below are 0; the assignments must stay after
    // it.
    std::fill(record.begin() + kWindowStart, record.begin() + field::kVendorClearedEnd, u8{0});
    writeBig(record, field::kDescriptorLength, 2, kDescriptorLength);
    writeBig(record, field::kXResolution, 2, kDefaultResolution);
    writeBig(record, field::kYResolution, 2, kDefaultResolution);
    writeBig(record, field::kWidth, 4, kDefaultWidth);
    writeBig(record, field::kLength, 4, kDefaultLength);
    record[field::kBrightness] = kMiddle;
    record[field::kThreshold] = kMiddle;
    record[field::kContrast] = kMiddle;
    record[field::kComposition] = static_cast<u8>(Composition::LineArt);
    record[field::kBits] = 1;
    record[field::kHalftone] = 2;
    // The value 1 agrees with the line-art composition above, as setBits reads it.
    record[field::kHalftone + 1] = 1;
    record[field::kPadding] = kDefaultPadding;
    writeBig(record, field::kBitOrder, 2, kDefaultBitOrder);
    record[field::kCompression] = static_cast<u8>(WindowCompression::Group4);
    record[field::kVendor] = kLineArtVendor;
    writeLittle(record, field::kAreaLeft, 0);
    writeLittle(record, field::kAreaTop, 0);
    // 85 tenths at 200 dpi are 1,700 pels, cut to a multiple of 8: the 1,696 of kDefaultWidth. The
    // height of 110 tenths gives 2,200 exactly.
    writeLittle(record, field::kAreaWidth, 85);
    writeLittle(record, field::kAreaHeight, 110);
    writeLittle(record, field::kUnit, 0);
    record[field::kFeederMode] = static_cast<u8>(FeederMode::ModeTwo);
    record[field::kBilevelCompression] = static_cast<u8>(WindowCompression::Group4);
}

bool isResolution(u32 dpi)
{
    return dpi == 60 || dpi == 75 || (dpi >= 100 && dpi <= 400);
}

SetOutcome setParameter(Record record, ParmId id, const void* value)
{
    // Defaults does not touch the value, which may be null there. An id without a case leaves the
    // switch and gets UnknownId.
    switch (id) {
    case ParmId::Defaults:
        fillDefaults(record);
        return SetOutcome::Ok;
    case ParmId::Resolution:
        return setResolution(record, value);
    case ParmId::Bits:
        return setBits(record, valueAt<u16>(value, 0));
    case ParmId::Area:
        return setArea(record, value);
    case ParmId::Compression:
        return setCompression(record, valueAt<u16>(value, 0));
    case ParmId::Feeder:
        return setFeeder(record, valueAt<i16>(value, 0));
    }
    return SetOutcome::UnknownId;
}

bool queryParameter(ConstRecord record, ParmId id, void* value)
{
    switch (id) {
    case ParmId::Defaults:
        putAt<u32>(value, 0, 1);
        return true;
    case ParmId::Resolution:
        // Same 18-byte layout as setResolution reads, so a queried value can be handed back
        // unchanged.
        putAt<u32>(value, 0, readBig(record, field::kXResolution, 2));
        putAt<u32>(value, 4, 1);
        putAt<u32>(value, 8, readBig(record, field::kYResolution, 2));
        putAt<u32>(value, 12, 1);
        putAt<u16>(value, 16, 0);
        return true;
    case ParmId::Bits:
        putAt<u16>(value, 0, record[field::kBits]);
        return true;
    case ParmId::Area:
        for (size_t i = 0; i < kPelFields.size(); ++i)
            putAt<u16>(value, i * 2, static_cast<u16>(readBig(record, kPelFields[i], 4)));
        return true;
    case ParmId::Compression: {
        constexpr std::array<std::pair<WindowCompression, ScanCompression>, 3> kQueried{
            {{WindowCompression::None, ScanCompression::None},
             {WindowCompression::Group3TwoDimensional, ScanCompression::Group3TwoDimensional},
             {WindowCompression::Group4, ScanCompression::Group4}}};
        for (const auto& [window, scan] : kQueried)
            if (record[field::kCompression] == static_cast<u8>(window))
                putAt<u16>(value, 0, toNumber16(scan));
        return true;
    }
    case ParmId::Feeder: {
        constexpr std::array<i16, 3> kFeederValues{-1, 1, 0};
        const u8 mode = record[field::kFeederMode];
        // The stored mode is the index; a byte beyond the table is reported as -1, the number for
        // no feeder.
        putAt<i16>(value, 0, mode < kFeederValues.size() ? kFeederValues[mode] : i16{-1});
        return true;
    }
    }
    return false;
}

} // namespace lumaris::drivers::page
