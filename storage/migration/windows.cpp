// The weekly windows of migration and the progress lines.

#include "platform/kernel/bytes.h"
#include "storage/migration/migration.h"
#include "store/administration.h"

#include <array>
#include <cstdio>
#include <tuple>

namespace lumaris::migration {
namespace {

// The distance from one day's entry to the next; dayOf reads the first four bytes of each.
constexpr size_t kDaySize = 20;
// As a start hour it means that the day has no window, as an end hour that the window stays open
// until the next start.
constexpr u8 kNoHour = 255;
constexpr int kDaysAWeek = 7;
constexpr u8 kNoon = 12;

struct Day {
    u8 startHour;
    u8 startMinute;
    u8 endHour;
    u8 endMinute;
};

// Does not check its arguments: the weekday has to be 0 to 6 and the periods complete. windowAt
// sees to both before the first call.
Day dayOf(Bytes periods, int weekday)
{
    const Bytes entry = periods.subspan(static_cast<size_t>(weekday) * kDaySize, 4);
    return {entry[0], entry[1], entry[2], entry[3]};
}

// Keeps the date and the weekday of `day` and sets the time to a full minute, so window limits
// carry no seconds.
kernel::DateTime at(const kernel::DateTime& day, u8 hour, u8 minute)
{
    kernel::DateTime moment = day;
    moment.hour = hour;
    moment.minute = minute;
    moment.second = 0;
    moment.hundredths = 0;
    return moment;
}

/// The date `days` after `today`, by the calendar at noon of that day.
kernel::DateTime daysAfter(const kernel::DateTime& today, int days)
{
    kernel::DateTime noon = at(today, kNoon, 0);
    // The day may run past the end of the month, and the conversion there and back puts it right:
    // 29 December plus 5 is day 34, which becomes 3 January. Noon keeps the date from slipping
    // when the clocks change by an hour in between.
    noon.day = static_cast<u8>(noon.day + days);
    return kernel::toLocalTime(kernel::toEpochMilliseconds(noon));
}

// From the year down to the hundredths, so that comparing two tuples compares the times. The
// weekday is left out, as it says nothing about the order.
auto fields(const kernel::DateTime& time)
{
    return std::tuple{time.year, time.month, time.day, time.hour, time.minute, time.second, time.hundredths};
}

} // namespace

// Builds the window of today's weekday, moves an open end to the next start, and returns it only
// when `now` lies inside.
std::optional<Window> windowAt(Bytes periods, const kernel::DateTime& now)
{
    if (periods.size() < kPeriodsSize || now.weekday >= kDaysAWeek)
        return std::nullopt;
    const Day today = dayOf(periods, now.weekday);
    // A day without a window needs no case of its own: hour 255 puts the start after any time of
    // that day, so the test with within() fails. An end before the start, such as 23:00 to 1:00,
    // contains no moment either.
    Window window{at(now, today.startHour, today.startMinute), at(now, today.endHour, today.endMinute)};
    if (today.startHour != kNoHour && today.endHour == kNoHour) {
        // Until the start of the next day of the week that has a window, or of this day a week on.
        int ahead = kDaysAWeek;
        Day next = today;
        for (int offset = 1; offset < kDaysAWeek; ++offset) {
            // The remainder carries the search over the end of the week: from Tuesday, 2, an
            // offset of 5 gives 0, Sunday.
            const Day candidate = dayOf(periods, (now.weekday + offset) % kDaysAWeek);
            if (candidate.startHour != kNoHour) {
                ahead = offset;
                next = candidate;
                break;
            }
        }
        window.end = at(daysAfter(now, ahead), next.startHour, next.startMinute);
    }
    if (!within(now, window))
        return std::nullopt;
    return window;
}

// Has a side effect: each call with a weekday outside 0 to 6 sends the administrator a message.
bool knowsWeekday(const kernel::DateTime& now)
{
    if (now.weekday < kDaysAWeek)
        return true;
    OmsFmSysAdminMsg(toNumber(Code::NoWeekdayMessage), "OmsMgWaitForNext", 1, "");
    return false;
}

// Both limits belong to the window, down to the hundredth of a second.
bool within(const kernel::DateTime& now, const Window& window)
{
    return fields(window.start) <= fields(now) && fields(now) <= fields(window.end);
}

std::string progressLine(const kernel::DateTime& now, std::string_view message, u32 number)
{
    constexpr unsigned kFirstYear = 1900;
    const char* blank = message.ends_with(' ') ? "" : " ";
    std::array<char, 256> line{};
    // The message is a view that need not end in a zero byte, so its length goes along with it.
    // The width of 2 is a minimum, so the year 126 is printed in full. A line of more than 255
    // characters is cut, its newline included.
    std::snprintf(line.data(), line.size(), "%02u/%02u/%02u %02u:%02u:%02u:%02u %.*s%s%u\n",
                  unsigned{now.month}, unsigned{now.day}, now.year - kFirstYear, unsigned{now.hour},
                  unsigned{now.minute}, unsigned{now.second}, unsigned{now.hundredths},
                  static_cast<int>(message.size()), message.data(), blank, number);
    return line.data();
}

} // namespace lumaris::migration
