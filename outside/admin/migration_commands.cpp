// The weekly windows in which QORNMIGR migrates, and whether a pass of it runs now.
#include "outside/admin/admin_commands.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "store/administration.h"

#include <array>
#include <cstring>
#include <iostream>

namespace lumaris::admin {
namespace {

constexpr const char* kRunningSemaphore = "\\SEM\\MIGRATE.SEM";
// The position in this list is also the index into MigrationPeriods, so Sunday has to stay 0 and
// the order must not change.
constexpr std::array<std::string_view, 7> kDays = {"sunday",   "monday", "tuesday", "wednesday",
                                                   "thursday", "friday", "saturday"};
constexpr u8 kHoursADay = 24;
constexpr u8 kMinutesAnHour = 60;

// Accepts a day's name in either case, whole or cut to at least three letters. Three are enough to
// tell the days apart: "Tue" gives 2 and "thu" gives 4, while "t" gives nothing.
std::optional<size_t> dayOf(const std::string& name)
{
    const std::string lower = lowerAscii(name);
    for (size_t day = 0; day < kDays.size(); ++day)
        if (kDays[day] == lower || (lower.size() >= 3 && kDays[day].starts_with(lower)))
            return day;
    return std::nullopt;
}

/// "HH:MM" of a day.
std::optional<std::pair<u8, u8>> timeOf(const std::string& text)
{
    unsigned hour = 0;
    unsigned minute = 0;
    char end = 0;
    // The trailing %c catches leftovers: "08:30" fills two fields and passes, "08:30x" fills three
    // and is refused. One digit will do, so "7:5" means 07:05. The bounds are exclusive, which
    // makes 23:59 the last time and refuses "24:00".
    if (std::sscanf(text.c_str(), "%2u:%2u%c", &hour, &minute, &end) != 2 || hour >= kHoursADay ||
        minute >= kMinutesAnHour)
        return std::nullopt;
    return std::pair{static_cast<u8>(hour), static_cast<u8>(minute)};
}

std::string hhmm(u8 hour, u8 minute)
{
    return formatText("%02u:%02u", unsigned{hour}, unsigned{minute});
}

/// The stored windows; with none stored yet, every day without one.
bool readPeriods(MigrationPeriods& periods)
{
    periods = {};
    LmsStatus status;
    const Code code = LmsGetMigrationPeriods(&status);
    // A machine with no stored windows is no failure; the periods cleared above are the answer.
    if (code == Code::NoMigrationPeriods)
        return true;
    if (code != Code::Ok) {
        fail("the migration windows cannot be read (code " + std::to_string(toNumber(code)) +
             "). \"lumaris start\" starts the services.");
        return false;
    }
    const kernel::SegmentPtr<u8> stored{status.valueAs<u8>()};
    const size_t size = kernel::segmentSize(stored.get()).valueOr(0);
    // The smaller size wins, so a longer stored block cannot run past the array, and a shorter one
    // leaves the remaining days as they were cleared.
    std::memcpy(periods.data(), stored.get(), std::min(size, sizeof periods));
    return true;
}

// Stores the whole week at once. Callers therefore fill periods with readPeriods first and change
// one day; otherwise the other six would be overwritten with empty entries.
int writePeriods(const MigrationPeriods& periods)
{
    LmsStatus status;
    if (const Code code = LmsSetMigrationPeriods(&periods, &status); code != Code::Ok)
        return fail("the migration windows cannot be stored (code " + std::to_string(toNumber(code)) + ").");
    return kSuccess;
}

int show(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    MigrationPeriods periods;
    if (!attach() || !readPeriods(periods))
        return kFailure;
    for (size_t day = 0; day < kDays.size(); ++day) {
        const MigrationDay& entry = periods[day];
        std::string window = "none";
        // kNoHour as the start marks a day without a window. As the end it means that the window
        // lasts until the next day's start, so it must be tested before the hour is printed or
        // compared.
        if (entry.bStartHour != kNoHour) {
            const std::string end =
                entry.bEndHour == kNoHour ? "the next day's start" : hhmm(entry.bEndHour, entry.bEndMinute);
            window = hhmm(entry.bStartHour, entry.bStartMinute) + " to " + end;
            // Pairs compare the hour first and then the minute: 22:00 to 06:00 never opens,
            // because (6, 0) lies before (22, 0).
            if (entry.bEndHour != kNoHour &&
                std::pair{entry.bEndHour, entry.bEndMinute} < std::pair{entry.bStartHour, entry.bStartMinute})
                window += " (never opens: its end lies before its start)";
        }
        // Ten columns hold the longest name, wednesday with nine letters, and one blank.
        std::cout << formatText("%-10s", std::string{kDays[day]}.c_str()) << window << '\n';
    }
    return kSuccess;
}

int set(const Arguments& arguments)
{
    if (arguments.size() != 3)
        return kBadUsage;
    const auto day = dayOf(arguments[0]);
    const auto start = timeOf(arguments[1]);
    const bool toNext = arguments[2] == "--to-next";
    // The end --to-next is stored as kNoHour with minute 0, the form that show recognises.
    const auto end = toNext ? std::optional{std::pair<u8, u8>{kNoHour, 0}} : timeOf(arguments[2]);
    if (!day || !start || !end)
        return fail("say the day by its name, and the times as HH:MM, or --to-next for the end.");
    // This only warns, and the window is stored all the same. Equal times give no warning.
    if (!toNext && *end < *start)
        warn("the window ends before it starts on the same day, so it never opens.");
    MigrationPeriods periods;
    if (!attach() || !readPeriods(periods))
        return kFailure;
    periods[*day] = {start->first, start->second, end->first, end->second, {}};
    return writePeriods(periods);
}

int off(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    const auto day = dayOf(arguments[0]);
    if (!day)
        return fail("say the day by its name.");
    MigrationPeriods periods;
    if (!attach() || !readPeriods(periods))
        return kFailure;
    // An empty entry is the same state that readPeriods gives a day when nothing is stored.
    periods[*day] = {};
    return writePeriods(periods);
}

int running(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    // An existing semaphore shows that QORNMIGR is there, and its set state that a pass is under
    // way. Neither answer is a failure, so the exit code is kSuccess even when it does not run.
    const auto semaphore = kernel::NamedSemaphore::open(kRunningSemaphore);
    if (!semaphore) {
        std::cout << "QORNMIGR does not run.\n";
        return kSuccess;
    }
    std::cout << (semaphore->isSet() ? "A pass of migration runs now.\n"
                                     : "QORNMIGR waits for its window.\n");
    return kSuccess;
}

constexpr Command kMigrationCommands[] = {
    {"show", "", "List each day's window", show},
    {"set", "DAY START END", "Set a day's window; END may be --to-next, the next day's start", set,
     "Times are HH:MM. A window whose end lies before its start on the same day never opens.\n"},
    {"off", "DAY", "Migrate on that day no more", off},
    {"running", "", "Say whether a pass of QORNMIGR runs now", running},
};

} // namespace

int migrationCommand(const Arguments& arguments)
{
    return dispatch("lumaris admin migration", kMigrationCommands, arguments);
}

} // namespace lumaris::admin
