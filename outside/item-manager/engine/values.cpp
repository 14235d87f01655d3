/*
 * Turns the text of an index value into the pair that is stored, the value as shown and a second
 * form with one spelling for equal values, and turns dates and times back into text. Storing goes
 * through storableValue(), which handles empty and overlong text, then parseValue(), then
 * valueOfType(), which picks the rule for the type. The parsers report failure as an empty
 * optional, and the refusal that names the attribute is raised further up. Nothing here keeps
 * state between calls.
 */
#include "outside/item-manager/engine/values.h"

#include "outside/item-manager/engine/answer.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/text.h"

#include <chrono>

namespace lumaris::oim {
namespace {

constexpr size_t kYearDigits = 4;
constexpr u16 kLastYear = 9999;
constexpr u8 kHoursPerDay = 24;
constexpr u8 kMinutesPerHour = 60;
constexpr u8 kSecondsPerMinute = 60;
constexpr std::string_view kReplacementCharacter = "\uFFFD";

// True for an empty text as well, which is what lets ".5" and "5." through; canonicalNumber()
// itself refuses a number with no digits on either side.
bool isDigits(std::string_view text)
{
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

/// One spelling for each number, found on the digits so that none is lost to rounding.
std::optional<std::string> canonicalNumber(std::string_view text, bool mayHaveFraction)
{
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    // Where no fraction is allowed the point is not looked for, so it stays in the whole part and
    // fails the digit test.
    const size_t point = mayHaveFraction ? text.find('.') : std::string_view::npos;
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (!isDigits(whole) || !isDigits(fraction) || (whole.empty() && fraction.empty()))
        return std::nullopt;

    while (whole.starts_with('0'))
        whole.remove_prefix(1);
    while (fraction.ends_with('0'))
        fraction.remove_suffix(1);
    // Zero loses its sign, so "-0.0" and "0" agree. "+007.50" is cut to "7" and "5" and comes out
    // as "7.5", and "-.5" as "-0.5".
    std::string canonical = negative && !(whole.empty() && fraction.empty()) ? "-" : "";
    canonical += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        canonical.append(".").append(fraction);
    return canonical;
}

std::optional<sql::Value> numberValue(std::string_view text, bool mayHaveFraction)
{
    const auto canonical = canonicalNumber(text, mayHaveFraction);
    // The first half keeps the text as it was given: "007" is stored as "007" beside "7".
    return canonical ? std::optional{sql::Value{std::string{text}, *canonical}} : std::nullopt;
}

std::optional<sql::Value> momentValue(const std::optional<kernel::DateTime>& moment,
                                      std::string (*format)(const kernel::DateTime&))
{
    // Unlike a number, a date or time does not keep the given spelling; both halves are the
    // reformatted text.
    return moment ? std::optional{sql::Value{format(*moment), format(*moment)}} : std::nullopt;
}

std::optional<sql::Value> valueOfType(AttrType type, std::string_view text)
{
    switch (type) {
    case AttrType::Integer:
    case AttrType::LongInteger:
        return numberValue(text, false);
    case AttrType::Real:
        return numberValue(text, true);
    case AttrType::Date:
        return momentValue(parseDate(text), dateText);
    case AttrType::Time:
        return momentValue(parseTime(text), timeText);
    case AttrType::Text:
        break;
    }
    // Tested before the change to upper case, which makes the second half the same for "Smith" and
    // "SMITH".
    if (!isWholeText(text))
        return std::nullopt;
    return sql::Value{std::string{text}, kernel::CodePage::current().upper(text)};
}

template <typename Number>
bool parseInto(Number& field, std::string_view text)
{
    const auto number = parseNumber<Number>(text);
    // A failed parse leaves 0 in the field, which is also a valid hour or minute, so callers must
    // go by the result.
    field = number.value_or(0);
    return number.has_value();
}

[[noreturn]] void refuseValueOf(const sql::Attribute& attribute)
{
    refuse(Code::InvalidValue, "attribute " + std::to_string(attribute.id));
}

} // namespace

bool isRealMoment(const kernel::DateTime& time)
{
    // ok() knows the length of each month, so 02/30 is refused, and 02/29 outside a leap year.
    const auto date = std::chrono::year{time.year} / time.month / time.day;
    return time.year <= kLastYear && date.ok() && time.hour < kHoursPerDay && time.minute < kMinutesPerHour &&
           time.second < kSecondsPerMinute;
}

std::optional<kernel::DateTime> parseDate(std::string_view text)
{
    const auto parts = splitText(text, '/');
    kernel::DateTime date;
    // The count comes first because the parts are then indexed. The year must have four digits, so
    // that "01/02/24" is refused and not read as the year 24.
    const bool parsed = parts.size() == 3 && parseInto(date.month, parts[0]) &&
                        parseInto(date.day, parts[1]) && parts[2].size() == kYearDigits &&
                        parseInto(date.year, parts[2]);
    return parsed && isRealMoment(date) ? std::optional{date} : std::nullopt;
}

std::optional<kernel::DateTime> parseTime(std::string_view text)
{
    const auto parts = splitText(text, ':');
    // The date keeps the defaults of DateTime, and isRealMoment() tests them too, so a time can
    // pass only while those defaults form a real date.
    kernel::DateTime time;
    const bool parsed = parts.size() == 3 && parseInto(time.hour, parts[0]) &&
                        parseInto(time.minute, parts[1]) && parseInto(time.second, parts[2]);
    return parsed && isRealMoment(time) ? std::optional{time} : std::nullopt;
}

std::string dateText(const kernel::DateTime& time)
{
    return formatText("%02u/%02u/%04u", time.month, time.day, time.year);
}

std::string timeText(const kernel::DateTime& time)
{
    return formatText("%02u:%02u:%02u", time.hour, time.minute, time.second);
}

std::string momentText(const kernel::DateTime& time)
{
    return formatText("%04u-%02u-%02u ", time.year, time.month, time.day) + timeText(time);
}

bool isWholeText(std::string_view text)
{
    return kernel::CodePage::current().toUtf8(text).find(kReplacementCharacter) == std::string::npos;
}

std::optional<sql::Attribute> objectAttribute(AttrId id)
{
    if (id != kAttrObject && id != kAttrNoteObject)
        return std::nullopt;
    return sql::Attribute{.id = id, .type = AttrType::LongInteger};
}

sql::Value parseValue(const sql::Attribute& attribute, std::string_view text)
{
    const auto value = valueOfType(attribute.type, text);
    // The object attributes must also parse as u32, which the number rule does not ensure, since
    // it sets no limit on the digits.
    if (!value || (objectAttribute(attribute.id) && !parseNumber<u32>(text)))
        refuseValueOf(attribute);
    return *value;
}

std::optional<sql::Value> storableValue(const sql::Attribute& attribute, std::string_view text)
{
    // Comes before the type is looked at, because an empty text would be refused as a number or
    // date.
    if (text.empty())
        return std::nullopt;
    if (text.size() > longestValue(attribute.type, attribute.length))
        refuseValueOf(attribute);
    return parseValue(attribute, text);
}

sql::Attribute writableAttribute(sql::Database& db, ClassId classId, AttrId id)
{
    constexpr std::array kReadOnly{kAttrClass,        kAttrWorkflow,     kAttrHolder,      kAttrInWorkflow,
                                   kAttrObjectOrZero, kAttrCreationTime, kAttrCreationDate};
    if (std::ranges::count(kReadOnly, id) != 0)
        refuse(Code::InvalidRequest, "attribute " + std::to_string(id) + " can only be read");
    // Answered before the class is asked, so that these two can be written whatever attributes the
    // class lists.
    if (const auto object = objectAttribute(id))
        return *object;
    return require(sql::findAttributeInClass(db, classId, id), Code::AttrNotInClass);
}

} // namespace lumaris::oim
