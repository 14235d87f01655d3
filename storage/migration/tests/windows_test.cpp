// The weekly windows of migration and the bytes of its progress lines.
#include "storage/migration/migration.h"
#include "store/records.h"

#include <gtest/gtest.h>

namespace lumaris::migration {
namespace {

using kernel::DateTime;

// Numbered as in DateTime::weekday. The tests use the same numbers as indexes into the periods.
constexpr u8 kSunday = 0, kMonday = 1, kTuesday = 2, kThursday = 4;

// One row of the table: the days that have an entry, the moment asked about and the window
// expected, or none.
struct Case {
    const char* what;
    std::vector<std::pair<int, MigrationDay>> days;
    DateTime now;
    std::optional<std::pair<DateTime, DateTime>> window;
};

// The empty braces fill the rest of the day's entry, which windowAt does not read.
MigrationDay day(u8 startHour, u8 startMinute, u8 endHour, u8 endMinute)
{
    return {startHour, startMinute, endHour, endMinute, {}};
}

// Monday 28 December 2026 and the days around it.
DateTime at(u8 day, u8 weekday, u8 hour, u8 minute, u8 second = 0, u8 hundredths = 0)
{
    // Year and month are fixed, so day and weekday have to agree with December 2026: 28 is a
    // Monday, 29 a Tuesday, 31 a Thursday.
    return {2026, 12, day, hour, minute, second, hundredths, weekday};
}

// Each row asks for the window of one moment. A window belongs to the weekday on which it starts
// and is not looked for on the day after.
TEST(Windows, EachDayHasAtMostItsOwnWindowAndAnOpenEndRunsToTheNextStart)
{
    // Two rows leave the year. From Tuesday 29 December the next start is Sunday, five days on,
    // which is 3 January 2027. With Tuesday as the single day, the end lies seven days on, at 5
    // January. The rows at 5:00 fix the limit: the end itself is still inside, one hundredth of a
    // second later is outside.
    const Case kCases[] = {
        {"until the next start",
         {{kMonday, day(22, 0, kNoHour, 0)}, {kThursday, day(6, 30, 9, 0)}},
         at(28, kMonday, 23, 15),
         std::pair{at(28, kMonday, 22, 0), at(31, kThursday, 6, 30)}},
        {"across the end of the week",
         {{kTuesday, day(20, 0, kNoHour, 0)}, {kSunday, day(1, 0, 2, 0)}},
         at(29, kTuesday, 20, 0),
         std::pair{at(29, kTuesday, 20, 0), DateTime{2027, 1, 3, 1, 0, 0, 0, 0}}},
        {"the same day a week on",
         {{kTuesday, day(20, 0, kNoHour, 0)}},
         at(29, kTuesday, 21, 0),
         std::pair{at(29, kTuesday, 20, 0), DateTime{2027, 1, 5, 20, 0, 0, 0, 2}}},
        {"the next day has none of its own",
         {{kMonday, day(22, 0, kNoHour, 0)}, {kThursday, day(6, 30, 9, 0)}},
         at(29, kTuesday, 1, 0),
         std::nullopt},
        {"an end before the start", {{kMonday, day(23, 0, 1, 0)}}, at(28, kMonday, 23, 30), std::nullopt},
        {"an end before the start, after midnight",
         {{kMonday, day(23, 0, 1, 0)}},
         at(28, kMonday, 0, 30),
         std::nullopt},
        {"the last hundredth",
         {{kMonday, day(0, 0, 5, 0)}},
         at(28, kMonday, 5, 0),
         std::pair{at(28, kMonday, 0, 0), at(28, kMonday, 5, 0)}},
        {"a second late", {{kMonday, day(0, 0, 5, 0)}}, at(28, kMonday, 5, 0, 0, 1), std::nullopt},
        {"no window that day", {{kTuesday, day(0, 0, 5, 0)}}, at(28, kMonday, 1, 0), std::nullopt},
    };
    for (const Case& test : kCases) {
        // Days without a row keep their default, which has to mean no window. If Tuesday had a
        // start hour here, the first case would end on Tuesday and not on Thursday.
        MigrationPeriods periods{};
        for (const auto& [weekday, entry] : test.days)
            periods[static_cast<size_t>(weekday)] = entry;
        // windowAt reads the periods as bytes in the layout in which they are stored, so the array
        // is handed over as it lies in memory.
        const auto window =
            windowAt(Bytes{reinterpret_cast<const u8*>(periods.data()), sizeof periods}, test.now);
        ASSERT_EQ(window.has_value(), test.window.has_value()) << test.what;
        // Both are empty at this point, since the assertion above has compared them, and there is
        // nothing further to check.
        if (!window)
            continue;
        EXPECT_EQ(window->start.day, test.window->first.day) << test.what;
        EXPECT_EQ(window->start.hour, test.window->first.hour) << test.what;
        EXPECT_EQ(std::tuple(window->end.year, window->end.month, window->end.day, window->end.hour,
                             window->end.minute),
                  std::tuple(test.window->second.year, test.window->second.month, test.window->second.day,
                             test.window->second.hour, test.window->second.minute))
            << test.what;
    }
}

// Seven days of 20 bytes make 140. With 139 the entry for Monday is still whole, yet the periods
// are refused as a whole.
TEST(Windows, PeriodsShorterThanTheWeekGiveNoWindow)
{
    const MigrationPeriods periods{};
    EXPECT_FALSE(windowAt(Bytes{reinterpret_cast<const u8*>(periods.data()), 139}, at(28, kMonday, 1, 0)));
}

// The two result lines show both sides of the rule for the blank: one message brings its own, the
// other gets one. 4,000,000,000 does not fit a signed 32-bit number, so it shows that the number
// is printed unsigned.
TEST(Progress, LinesCarryTheDateWithTheYearSince1900AndOneBlankBeforeTheNumber)
{
    const DateTime now{2026, 12, 29, 17, 5, 9, 7, 2};
    EXPECT_EQ(progressLine(now, "Migration waiting: ", 0), "12/29/126 17:05:09:07 Migration waiting: 0\n");
    EXPECT_EQ(progressLine(now, "Function Completed - Result:", 2374),
              "12/29/126 17:05:09:07 Function Completed - Result: 2374\n");
    EXPECT_EQ(progressLine(now, "OmsFmMoveObj - HOBJ: ", 4'000'000'000U),
              "12/29/126 17:05:09:07 OmsFmMoveObj - HOBJ: 4000000000\n");
}

} // namespace
} // namespace lumaris::migration
