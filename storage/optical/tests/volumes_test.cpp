// How the optical library's manager reads a volume's named values, its settings and the time.
#include "outside/optical-library/library.h"
#include "storage/optical/volumes.h"

#include <gtest/gtest.h>

namespace lumaris::optical {
namespace {

TEST(Volumes, TheNamedValuesThatTheLibraryWritesReadAsItsVolume)
{
    struct Case {
        u16 state;
        bool longLabel;
    };
    // The second word is expected to be 1 for state 6 and 0 for states 2 and 4. The last case
    // repeats state 6 with a label that is too long.
    for (const Case each : {Case{2, false}, Case{4, false}, Case{6, false}, Case{6, true}}) {
        const Volume volume{.name = each.longLabel ? "ELEVENCHARS" : "VOL1",
                            .number = 0x123ABC,
                            .capacityMb = 3,
                            .driveLimit = 2,
                            .state = each.state};
        std::vector<u8> info = volumeInfo(volume, 5000);
        // The last byte ends the label, so the X goes in before it and makes ELEVENCHARSX.
        if (each.longLabel)
            info.insert(info.end() - 1, 'X'); // twelve characters are not taken for a label
        const auto read = readAttributes(info, libraryInfo(volume));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->state, each.state);
        EXPECT_EQ(read->secondWord, each.state == 6 ? 1 : 0);
        EXPECT_EQ(read->capacityKb, 3072U);
        // 5000 bytes are 4.88 kilobytes, which gives 4.
        EXPECT_EQ(read->freeKb, 4U) << "fractions of a kilobyte are dropped";
        EXPECT_EQ(read->number, 0x123ABCU);
        EXPECT_EQ(read->label, each.longLabel ? "" : "VOL1");
        EXPECT_TRUE(read->libraryFlag);
        EXPECT_EQ(read->driveLimit, 2);
    }
    const Volume volume{.name = "V", .number = 1, .capacityMb = 1};
    const std::vector<u8> info = volumeInfo(volume, 0);
    // Each call cuts one value a byte short of its fixed fields, 23 of 24 and then 11 of 12, while
    // the other value is whole. Either is enough to get nothing.
    EXPECT_FALSE(readAttributes(Bytes{info}.first(23), libraryInfo(volume)));
    EXPECT_FALSE(readAttributes(info, Bytes{libraryInfo(volume)}.first(11)));
}

TEST(Volumes, TheParametersSetTheAgingIntervalOrAreRefused)
{
    // The limit is on digits as well as on the value: 000001 gives 1, but 0000001 has seven digits
    // and is refused. An empty text gives the default, while blanks alone are refused.
    const std::pair<const char*, std::optional<u16>> cases[] = {
        {"", 240},   {"  300", 300}, {"300  ", 300}, {"65535", 65535}, {"000001", 1},
        {"0", {}},   {"70000", {}},  {"12a", {}},    {"1234567", {}},  {"  ", {}},
        {"3 0", {}}, {"-5", {}},     {"0000001", {}}};
    for (const auto& [text, interval] : cases)
        EXPECT_EQ(agingInterval(text), interval) << '"' << text << '"';
}

TEST(Volumes, SecondsCountAcrossDaysMonthsAndLeapDays)
{
    const auto at = [](u16 year, u8 month, u8 day, u8 hour = 0, u8 minute = 0, u8 second = 0) {
        return secondsOf(
            {.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second});
    };
    // The 29th of February lies between the two dates, so they are two days apart; in 1997 they
    // are one.
    EXPECT_EQ(at(1996, 3, 1) - at(1996, 2, 28), 2U * 86400) << "a leap year";
    EXPECT_EQ(at(1997, 3, 1) - at(1997, 2, 28), 86400U);
    // The step over New Year checks that the leap day of 1996 is carried into the day number of
    // 1997.
    EXPECT_EQ(at(1997, 1, 1) - at(1996, 12, 31, 23, 59, 59), 1U);
    EXPECT_EQ(at(1995, 6, 1, 10, 4, 0) - at(1995, 6, 1, 10, 0, 0), 240U);
}

TEST(Volumes, AVolumeNumberIsShownInTwoHalves)
{
    EXPECT_EQ(numberText(0x123ABC), "0012:3ABC");
    EXPECT_EQ(numberText(0), "0000:0000");
    // The largest number still gives four digits on each side.
    EXPECT_EQ(numberText(0xFFFFFFFF), "FFFF:FFFF");
}

} // namespace
} // namespace lumaris::optical
