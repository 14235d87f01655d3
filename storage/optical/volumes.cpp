/*
 * Turns raw bytes, parameter text, dates and volume numbers into the values that the device
 * manager works with. The functions share only constants and keep no state, so they can be called
 * in any order. Both parsers return nothing for input they refuse, so callers must check before
 * they use a result. The byte layouts are fixed by the order of the reads, which must not change.
 */
#include "storage/optical/volumes.h"

#include "storage/mount/records.h"

#include <array>
#include <cstdio>

namespace lumaris::optical {
namespace {

// The fields before the label: four words of 4 bytes, two of 2 and one of 4.
constexpr size_t kVolumeInfoFixed = 24;
constexpr size_t kLibraryInfoSize = 12;
constexpr size_t kLongestLabel = 11;
constexpr u32 kBytesPerKb = 1024;

// Days of a common year; secondsOf adds the leap day itself.
constexpr std::array<u16, 12> kDaysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr u32 kSecondsPerDay = 86400;

} // namespace

std::optional<VolumeAttributes> readAttributes(Bytes volumeInfo, Bytes libraryInfo)
{
    if (volumeInfo.size() < kVolumeInfoFixed || libraryInfo.size() < kLibraryInfoSize)
        return std::nullopt;
    ByteReader volume{volumeInfo};
    VolumeAttributes read;
    read.capacityKb = volume.readU32() / kBytesPerKb;
    volume.skip(4);
    read.freeKb = volume.readU32() / kBytesPerKb;
    read.number = volume.readU32();
    const i16 unusable = volume.readI16();
    read.secondWord = volume.readU16();
    // The first word decides before the second: at 1 or more the second has no say in the state.
    read.state = unusable >= 1          ? mount::kReachableState
                 : read.secondWord != 0 ? mount::kMountedSharedState
                                        : mount::kInDriveState;
    read.value = volume.readU32();
    const std::string_view label = volume.readTerminatedText();
    // A label that is too long or has no end stays empty, and the other fields still count.
    if (volume.ok() && label.size() <= kLongestLabel)
        read.label = label;

    ByteReader library{libraryInfo};
    library.skip(8);
    read.libraryFlag = (library.readU8() & 0x01) != 0;
    library.skip(1);
    read.driveLimit = library.readU16();
    return read;
}

std::optional<u16> agingInterval(std::string_view parameters)
{
    const auto isBlank = [](char c) { return c == ' '; };
    size_t at = 0;
    while (at < parameters.size() && isBlank(parameters[at]))
        ++at;
    if (at == parameters.size())
        return parameters.empty() ? std::optional<u16>{kDefaultAgingSeconds} : std::nullopt;
    u32 value = 0;
    size_t digits = 0;
    // A long row of digits may wrap the value, but the count of digits refuses it below.
    for (; at < parameters.size() && parameters[at] >= '0' && parameters[at] <= '9'; ++at, ++digits)
        value = value * 10 + static_cast<u32>(parameters[at] - '0');
    while (at < parameters.size() && isBlank(parameters[at]))
        ++at;
    if (digits == 0 || digits > 6 || at != parameters.size() || value < 1 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<u16>(value);
}

u32 secondsOf(const kernel::DateTime& time)
{
    const u32 year = time.year;
    // A month out of range is taken as January, which keeps the index inside the table.
    const u32 month = time.month >= 1 && time.month <= 12 ? time.month : 1;
    // The leap day counts from March on: 1 March 1996 gives day 9556 and 28 February 9554.
    const u32 leapDay = year % 4 == 0 && month > 2 ? 1 : 0;
    // The day number is a 16-bit count in the original reckoning, so it wraps: only differences count.
    const u16 day = static_cast<u16>(kDaysBeforeMonth[month - 1] + leapDay + time.day + (year - 1969) / 4 +
                                     365 * year + 1845);
    return u32{day} * kSecondsPerDay + u32{time.hour} * 3600 + u32{time.minute} * 60 + time.second;
}

std::string numberText(u32 number)
{
    // Nine characters and the closing zero.
    std::array<char, 10> text{};
    std::snprintf(text.data(), text.size(), "%04X:%04X", number >> 16, number & 0xFFFF);
    return text.data();
}

} // namespace lumaris::optical
