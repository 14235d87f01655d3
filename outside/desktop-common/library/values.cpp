// An attribute's value between its stored and its shown form.
#include "desktop/common/error_log.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/library/national_format.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

using oim::AttrType;
using namespace qortlib;

/// The item manager writes dates and times as one more country would.
NationalSettings storedForm()
{
    // The remaining fields keep their defaults: month, day, year, and a colon in times.
    return {.dateSeparator = "/", .hourFormat = HourFormat::TwentyFour};
}

// Null if the text does not parse or the date cannot be formatted.
std::optional<std::string> convertDate(std::string_view text, const NationalSettings& from,
                                       const NationalSettings& to, u16 presentYear)
{
    const auto date = parseDate(text, from, presentYear);
    return date ? formatDate(*date, to) : std::nullopt;
}

std::optional<std::string> convertTime(std::string_view text, const NationalSettings& from,
                                       const NationalSettings& to)
{
    const auto time = parseTime(text, from);
    return time ? formatTime(*time, to) : std::nullopt;
}

std::optional<std::string> toStored(std::string_view shown, AttrType type)
{
    // Text must leave before the blank test, since its blanks belong to the value. For the other
    // types a blank field is a valid empty value, not a failure.
    if (type == AttrType::Text)
        return std::string{shown};
    if (trimmed(shown).empty())
        return "";

    const NationalSettings national = nationalSettings();
    switch (type) {
    case AttrType::Integer:
    case AttrType::LongInteger:
        return parseInteger(shown, national);
    case AttrType::Real:
        return parseReal(shown, national);
    case AttrType::Date:
        return convertDate(shown, national, storedForm(), kernel::localTime().year);
    case AttrType::Time:
        return convertTime(shown, national, storedForm());
    default:
        return std::nullopt;
    }
}

// Null here means that the stored text is to be shown as it is, which is the normal case for text
// and integers.
std::optional<std::string> toShown(std::string_view stored, AttrType type)
{
    switch (type) {
    case AttrType::Real:
        return formatReal(stored, nationalSettings());
    case AttrType::Date:
        // With a fixed year instead of today's, the result does not depend on when the value is
        // shown.
        return convertDate(stored, storedForm(), nationalSettings(), 0);
    case AttrType::Time:
        return convertTime(stored, storedForm(), nationalSettings());
    default:
        return std::nullopt;
    }
}

} // namespace

bool LibAttrFromText(std::string_view shown, AttrType type, std::string& stored, ErrorChain* pChain)
{
    auto converted = toStored(shown, type);
    if (!converted)
        ErrorLog{called::kLibAttrFromText, pChain}.failure(1, {}, shared::kBadValue, {toNumber(type)});
    // After a failure the caller's string is empty, not left at its old value.
    stored = converted.value_or("");
    return converted.has_value();
}

// Gives only the size that the stored form needs, with its terminator: the text "abc" gives 4. A
// failed conversion gives 1.
bool LibAttrToText(std::string_view shown, AttrType type, size_t& size, ErrorChain* pChain)
{
    std::string stored;
    const bool converted = LibAttrFromText(shown, type, stored, pChain);
    size = stored.size() + 1;
    return converted;
}

void LibAttrShowValue(std::string_view stored, AttrType type, std::string& shown)
{
    // The result is complete before it is assigned, so `stored` may be a view of `shown` itself. A
    // value that cannot be converted appears unchanged rather than being lost.
    shown = toShown(stored, type).value_or(std::string{stored});
}

bool LibAttrReadValue(const char* pszStored, AttrType type, char** ppShown, size_t* pSize, ErrorChain* pChain)
{
    const std::string shown = shownValue(pszStored ? pszStored : "", type);
    // A null `*ppShown` asks for a new block, which the caller must free with LibMemFree, and
    // `*pSize` receives its size. Otherwise `*pSize` must hold the capacity of the caller's
    // buffer, and a value that does not fit is cut and gives false.
    if (!*ppShown) {
        *pSize = shown.size() + 1;
        *ppShown = static_cast<char*>(LibMemAlloc(*pSize, pChain));
    }
    return *ppShown && LibCopyText({*ppShown, *pSize}, shown);
}

} // namespace lumaris
