#include "platform/kernel/clock.h"

#include "platform/kernel/internal/registry.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace lumaris::kernel {
namespace {

constexpr i64 kPerSecond = 1000;
constexpr i64 kPerHundredth = 10;
constexpr int kHostEpochYear = 1900;
constexpr i64 kLongestSlice = 50;

template <typename Clock>
i64 millisecondsOn()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

const Controls& controls()
{
    static const Controls untouched;
    Registry* registry = Registry::ifJoined();
    return registry ? registry->controls() : untouched;
}

const ClockSetting& clockSetting()
{
    return controls().clockSettings[controls().currentSetting];
}

} // namespace

i64 hostMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

i64 scaledTicks(i64 microseconds, i64 speed)
{
    // On a fast clock the machine's milliseconds come between the host's, as they would on a fast machine.
    return microseconds / 1000 * speed + microseconds % 1000 * speed / 1000;
}

i64 ticks()
{
    const ClockSetting& setting = clockSetting();
    return scaledTicks(hostMicroseconds(), setting.speed) + setting.tickOffset;
}

i64 epochMilliseconds()
{
    const i64 stoppedAt = controls().stoppedAt;
    return (stoppedAt != 0 ? stoppedAt : millisecondsOn<std::chrono::system_clock>()) + controls().dateOffset;
}

DateTime localTime()
{
    return toLocalTime(epochMilliseconds());
}

DateTime toLocalTime(i64 epochMilliseconds)
{
    const i64 fraction = (epochMilliseconds % kPerSecond + kPerSecond) % kPerSecond;
    const std::time_t seconds = (epochMilliseconds - fraction) / kPerSecond;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return {.year = static_cast<u16>(local.tm_year + kHostEpochYear),
            .month = static_cast<u8>(local.tm_mon + 1),
            .day = static_cast<u8>(local.tm_mday),
            .hour = static_cast<u8>(local.tm_hour),
            .minute = static_cast<u8>(local.tm_min),
            .second = static_cast<u8>(local.tm_sec),
            .hundredths = static_cast<u8>(fraction / kPerHundredth),
            .weekday = static_cast<u8>(local.tm_wday)};
}

i64 toEpochMilliseconds(const DateTime& local)
{
    std::tm fields{};
    fields.tm_year = local.year - kHostEpochYear;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1;
    return std::mktime(&fields) * kPerSecond + local.hundredths * kPerHundredth;
}

void sleep(Milliseconds duration)
{
    if (duration == 0)
        std::this_thread::yield();
    for (const Deadline end{duration}; !end.expired();)
        std::this_thread::sleep_for(std::chrono::milliseconds{end.slice()});
}

Milliseconds Deadline::remaining() const
{
    return isForever() ? kForever : static_cast<Milliseconds>(std::clamp<i64>(end_ - ticks(), 0, INT32_MAX));
}

Milliseconds Deadline::slice() const
{
    if (isForever())
        return kLongestSlice;
    const i64 speed = clockSetting().speed;
    return static_cast<Milliseconds>(std::min((remaining() + speed - 1) / speed, kLongestSlice));
}

} // namespace lumaris::kernel
