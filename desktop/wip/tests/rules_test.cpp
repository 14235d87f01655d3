/*
 * Checks two rules that need no window: which date and time texts are accepted as a wake time, and
 * how a raw activity log becomes the text shown. validateWakeTime gets the current time as an
 * argument, so its results do not depend on the clock. The formatting calls are paired with it to
 * show that what a dialog displays can be read back.
 */
#include "desktop/wip/dialogs.h"
#include "desktop/wip/history_text.h"
#include "outside/desktop-common/national.h"
#include "tests/support/desktop_machine.h"

#include <gtest/gtest.h>

namespace lumaris::wip {
namespace {

class Rules : public test::DesktopMachine {};

// An empty time means midnight and an empty date means today, but both empty is refused as a
// missing date. The wake time must be later than now: 10:30 AM, exactly the current minute, is
// refused.
TEST_F(Rules, AWakeTimeMustLieAheadOfTheClock)
{
    const kernel::DateTime now{.year = 2031, .month = 3, .day = 14, .hour = 10, .minute = 30};
    using Problem = WakeTime::Problem;
    struct Case {
        const char* date;
        const char* time;
        Problem problem;
        kernel::DateTime when;
    };
    // Dates as month-day-year, the office's national setting.
    const Case cases[] = {
        {"", "", Problem::Date, {}},
        {"03-14-2031", "", Problem::Time, {}}, // midnight has passed
        {"03-15-2031", "", Problem::None, {.year = 2031, .month = 3, .day = 15}},
        {"", "11:00 AM", Problem::None, {.year = 2031, .month = 3, .day = 14, .hour = 11}},
        {"", "10:30 AM", Problem::Time, {}},
        {"03-13-2031", "11:00 AM", Problem::Date, {}},
        {"13-40-2031", "", Problem::Date, {}},
        {"03-15-2031", "25:99", Problem::Time, {}},
    };
    for (const Case& c : cases) {
        const WakeTime wake = validateWakeTime(c.date, c.time, now);
        EXPECT_EQ(wake.problem, c.problem) << c.date << " " << c.time;
        // The other cases carry no expected time, so there is nothing to compare.
        if (c.problem == Problem::None) {
            EXPECT_EQ(wake.when, c.when) << c.date << " " << c.time;
        }
    }
}

TEST_F(Rules, TheShownCriteriaAreAcceptedAgain)
{
    // A pended item's criteria are shown in the dialog's fields, and read back when the user says OK.
    const kernel::DateTime now{.year = 2031, .month = 3, .day = 14, .hour = 10};
    // Midnight, noon and the last second of the day are where a clock with AM and PM is easiest to
    // misread.
    for (const ClockTime time : {ClockTime{0, 0, 0}, ClockTime{12, 0, 0}, ClockTime{23, 59, 59}}) {
        std::string date;
        std::string clock;
        ASSERT_TRUE(LibFormatDate({2031, 12, 31}, date));
        ASSERT_TRUE(LibFormatTime(time, clock));
        // A text longer than its limit could not be shown whole in the field.
        EXPECT_LE(date.size(), kDateTextLength);
        EXPECT_LE(clock.size(), kTimeTextLength);
        const WakeTime wake = validateWakeTime(date, clock, now);
        ASSERT_EQ(wake.problem, WakeTime::Problem::None) << date << " " << clock;
        EXPECT_EQ(wake.when.hour, time.hours);
        EXPECT_EQ(wake.when.second, time.seconds);
    }
}

// Builds a raw log: each text ends in a zero byte, and one more zero byte ends the list.
std::string lines(std::initializer_list<std::string_view> texts)
{
    std::string raw;
    for (const std::string_view text : texts) {
        raw.append(text);
        raw.push_back('\0');
    }
    raw.push_back('\0');
    return raw;
}

TEST(HistoryText, ShowsTheLinesOrTheirLastPart)
{
    EXPECT_EQ(historyText(lines({"Created", "Forwarded"}), "none"), "Created\nForwarded\n");
    EXPECT_EQ(historyText({}, "none"), "none");
    // A lone zero byte is a list without lines and is treated like no log at all.
    EXPECT_EQ(historyText(std::string(1, '\0'), "none"), "none");

    // 65,535 bytes are shown whole.
    std::string whole = lines({"first", std::string(kLongestLogText - 8, 'x')});
    ASSERT_EQ(whole.size(), kLongestLogText);
    EXPECT_TRUE(historyText(whole, "none").starts_with("first\n"));

    // A longer one loses its beginning up to the first whole line.
    const std::string longer = lines({"first", std::string(70'000, 'y'), "middle", "last"});
    // The log has 70,020 bytes, so its last 65,535 begin within the y line. That broken line is
    // dropped, and the text starts at "middle".
    const std::string shown = historyText(longer, "none");
    EXPECT_EQ(shown, "middle\nlast\n");
}

} // namespace
} // namespace lumaris::wip
