#include "fax/line/ids.h"

#include "platform/kernel/profile.h"

namespace lumaris::fax {
namespace {

constexpr std::string_view kApplication = "QORN";
constexpr std::string_view kCounterKey = "FcbId";
/// Without the vowels and Y, so that no id spells a word.
constexpr std::string_view kDigits = "0123456789BCDFGHJKLMNPQRSTVWXZ";

} // namespace

std::string idOfValue(u32 value)
{
    std::string id(kIdLength, '0');
    for (size_t i = kIdLength; i-- > 0 && value != 0; value /= kDigits.size())
        id[i] = kDigits[value % kDigits.size()];
    return id;
}

FileCode makeId(kernel::SemaphoreHandle idSemaphore, std::string& id)
{
    const kernel::SemaphoreLock lock{idSemaphore};
    if (!lock)
        return FileCode::NoIdSemaphore;
    const auto profile = kernel::Profile::user();
    u32 value = 0;
    if (const auto stored = profile.read(kApplication, kCounterKey); stored && stored->size() == 4)
        for (size_t i = 4; i-- > 0;)
            value = value << 8 | static_cast<u8>((*stored)[i]);
    value = value >= kLargestIdValue ? 1 : value + 1;
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    if (profile.write(kApplication, kCounterKey, {bytes, 4}) != kernel::Error::None)
        return FileCode::CounterNotWritten;
    id = idOfValue(value);
    return FileCode::Ok;
}

} // namespace lumaris::fax
