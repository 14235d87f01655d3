// The audit routines: one for each field type, each a short list of checks over the value. A check
// answers a Verdict; the exported routine writes its message into the caller's buffer.
#include "base/dbcs/dbcs.h"
#include "desktop/common/error_log.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::fm {
namespace {

/// Bytes of one character of the value, which is what a separator is compared on.
size_t characterWidth(const Conventions& c)
{
    return c.classes.bytesPerCharacter == 2 ? 2 : 1;
}

/// The characters of the text, each one or two bytes.
std::vector<std::string_view> charactersOf(std::string_view text)
{
    std::vector<std::string_view> characters;
    for (size_t at = 0; at < text.size();) {
        // A lead byte at the very end counts as one character, so the cut stays within the text
        // and the loop moves on.
        const size_t width = dbcs::isLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
        characters.push_back(text.substr(at, width));
        at += width;
    }
    return characters;
}

// Compares only the first character of the separator, at the width of the current conventions. An
// empty separator matches nothing.
bool sameCharacter(std::string_view character, std::string_view separator, const Conventions& c)
{
    const size_t width = characterWidth(c);
    return !separator.empty() && separator.substr(0, width) == character.substr(0, width);
}

// Numbers, dates and times are not in the list, so a wildcard in them fails the character check
// even in query mode.
bool takesWildcards(FieldType type)
{
    switch (type) {
    case FieldType::Alphanumeric:
    case FieldType::Alphabetic:
    case FieldType::Digits:
    case FieldType::Other:
    case FieldType::Extended:
        return true;
    default:
        return false;
    }
}

// Checks byte by byte that the value uses only allowed characters; an empty value passes. The list
// is taken by value because it is cut and extended here.
bool allIn(std::string_view value, std::string allowed, FieldType type, bool queryMode, const Conventions& c)
{
    // Cut before the wildcards are added, so that a long class cannot push them out.
    if (allowed.size() > kClassRoom + 9)
        allowed.resize(kClassRoom + 9);
    if (queryMode && takesWildcards(type))
        allowed += c.manyWildcard + c.oneWildcard;
    return value.find_first_not_of(allowed) == std::string_view::npos;
}

// Accepts at most one sign, and only in front: "-5" passes, "--5", "5-" and "1-2" do not. An empty
// value passes.
bool signIsSound(std::string_view value)
{
    const size_t leading = value.find_first_not_of("+-");
    const size_t signs = leading == std::string_view::npos ? value.size() : leading;
    return signs < 2 && (value.empty() || value.find_first_of("+-", 1) == std::string_view::npos);
}

/// Thousands separators stand every four characters, counting back from `end`, and never first.
bool groupingIsSound(std::string_view value, size_t end, const Conventions& c)
{
    const std::string& separator = c.national.thousandsSeparator;
    const auto characters = charactersOf(value);
    // For a real number the end is the position of the decimal separator, so the last group is
    // measured up to there and not to the end of the text.
    end = std::min(end, characters.size());
    std::optional<size_t> previous;
    for (size_t at = 0; at < end; ++at) {
        if (!sameCharacter(characters[at], separator, c))
            continue;
        // Four positions are one separator and three digits. In "1,234,567" the separators stand
        // at 1 and 5 and the end is 9, so both distances are 4; "1,23,456" fails at the second
        // separator, where the distance is 3.
        if (at == 0 || (previous && at - *previous != 4))
            return false;
        previous = at;
    }
    // The last group must be full too: "1,23" has its separator at 1 and its end at 4, a distance
    // of 3. Without any separator the value passes.
    return !previous || end - *previous == 4;
}

/// Where the decimal separator stands, in characters, and how often.
std::pair<size_t, int> decimalSeparators(std::string_view value, const Conventions& c)
{
    const auto characters = charactersOf(value);
    // Without a decimal separator the position is the number of characters, so the whole value
    // counts as the integer part.
    size_t last = characters.size();
    int count = 0;
    for (size_t at = 0; at < characters.size(); ++at) {
        if (sameCharacter(characters[at], c.national.decimalSeparator, c)) {
            last = at;
            ++count;
        }
    }
    return {last, count};
}

// A number kept as text, so that comparing it with a bound can neither overflow nor round, however
// many digits it has.
struct SignedNumber {
    bool negative = false;
    std::string integer;
    std::string fraction;
};

// Splits a value or a bound into sign, integer digits and fraction digits. With "," for thousands
// and "." for decimals, "-1,234.50" gives negative, "1234" and "50". The value's form is not
// checked here; auditNumber does that before the bounds are compared.
SignedNumber splitNumber(std::string_view text, std::string_view decimal, const Conventions& c)
{
    SignedNumber number;
    // A text of signs alone gives npos, which is held to the text's size so that the cut below
    // stays in range.
    const size_t signs = std::min(text.find_first_not_of("+-"), text.size());
    number.negative = signs > 0 && text[signs - 1] == '-';
    std::string digits{text.substr(signs)};
    const std::string& thousands = c.national.thousandsSeparator;
    if (!thousands.empty()) {
        const size_t width = dbcs::isLeadByte(thousands[0]) ? 2 : 1;
        const std::string separator = thousands.substr(0, width);
        // The search goes on from the place of the erased separator, since the following text has
        // moved up to it.
        for (size_t at = digits.find(separator); at != std::string::npos; at = digits.find(separator, at))
            digits.erase(at, separator.size());
    }
    // Integers pass an empty separator; searching for that would match at position 0 and leave no
    // integer part.
    const size_t point = decimal.empty() ? std::string::npos : digits.find(decimal);
    number.integer = digits.substr(0, point);
    number.fraction = point == std::string::npos ? "" : digits.substr(point + decimal.size());
    return number;
}

/// Compares magnitudes as texts: integer parts padded with leading zeros, fractions with trailing ones.
int compareMagnitudes(const SignedNumber& a, const SignedNumber& b)
{
    // Padding makes both texts equally long, so their byte order is their numeric order. For 12.5
    // and 3.25 the texts are "1250" and "0325", so the first is larger; unpadded, "125" would sort
    // before "325".
    const size_t integers = std::max(a.integer.size(), b.integer.size());
    const size_t fractions = std::max(a.fraction.size(), b.fraction.size());
    const auto padded = [&](const SignedNumber& n) {
        return std::string(integers - n.integer.size(), '0') + n.integer + n.fraction +
               std::string(fractions - n.fraction.size(), '0');
    };
    const int order = padded(a).compare(padded(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

/// Whether the value lies below (-1) or above (1) the bound, for a minimum or a maximum.
bool belowMinimum(const SignedNumber& value, const SignedNumber& minimum)
{
    // With different signs the negative number is the smaller one, whatever the magnitudes.
    // Between two negatives the order turns round: -5 lies below a minimum of -3 because 5 is the
    // larger magnitude.
    if (value.negative != minimum.negative)
        return value.negative;
    const int order = compareMagnitudes(value, minimum);
    return value.negative ? order > 0 : order < 0;
}

// The mirror of belowMinimum. With different signs the value is above exactly when the maximum is
// the negative one; -2 exceeds a maximum of -3 because its magnitude is smaller.
bool aboveMaximum(const SignedNumber& value, const SignedNumber& maximum)
{
    if (value.negative != maximum.negative)
        return maximum.negative;
    const int order = compareMagnitudes(value, maximum);
    return value.negative ? order < 0 : order > 0;
}

// For text fields a bound is a length and not a value. A bound that is empty or cannot be read as
// a number gives 0.
i64 boundLength(std::string_view text)
{
    return parseNumber<i64>(trimmed(text)).value_or(0);
}

std::string dateSample()
{
    std::string sample;
    LibDateFormatSample(sample);
    return sample;
}

std::string timeSample()
{
    std::string sample;
    LibTimeFormatSample(sample);
    return sample;
}

std::vector<std::string> partsOf(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    // LibNextToken shortens this local view as it goes, so the caller's text stays whole; the
    // tokens are copied into strings.
    for (std::string_view token; LibNextToken(text, separator, token);)
        parts.emplace_back(token);
    return parts;
}

// Splits at the national date separator, reads three numbers, then checks year, month and day in
// that order, since the longest day depends on the other two. Each failure message carries a
// sample date in the user's format.
Verdict auditDate(const FormFieldDef& field, const Conventions& c)
{
    const Verdict wrongForm = Verdict::fail(text::kDateParts, {dateSample()});
    const auto parts = partsOf(field.text(), c.national.dateSeparator);
    if (parts.size() != 3)
        return wrongForm;
    std::array<i64, 3> numbers{};
    for (size_t part = 0; part < parts.size(); ++part) {
        if (!allIn(parts[part], c.classes.integer, FieldType::Integer, false, c))
            return wrongForm;
        // The character check alone is not enough: an allowed sign without digits, or too many
        // digits for the type, still gives no number.
        const auto number = parseNumber<i64>(parts[part]);
        if (!number)
            return wrongForm;
        numbers[part] = *number;
    }
    // These start as month, day, year, the order used when the conventions name neither of the two
    // below.
    size_t day = 1;
    size_t month = 0;
    size_t year = 2;
    if (c.national.dateOrder == kernel::DateOrder::DayMonthYear)
        std::tie(day, month, year) = std::tuple{0, 1, 2};
    else if (c.national.dateOrder == kernel::DateOrder::YearMonthDay)
        std::tie(day, month, year) = std::tuple{2, 1, 0};

    i64 theYear = numbers[year];
    if (theYear < 0)
        return Verdict::fail(text::kYearRange, {dateSample()});
    // A year below 100 is placed in the current century: in 2025, 2025 / 100 * 100 is 2000, so 24
    // becomes 2024 and 99 becomes 2099. This must come before the leap year test.
    if (theYear < 100)
        theYear += c.currentYear / 100 * 100;
    if (numbers[month] < 1 || numbers[month] > 12)
        return Verdict::fail(text::kMonthRange, {dateSample()});
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year because 400 divides it; 1900 is not, as 100 divides it and 400 does not.
    const bool leap = (theYear % 4 == 0 && theYear % 100 != 0) || theYear % 400 == 0;
    const i64 longest =
        kDays[static_cast<size_t>(numbers[month] - 1)] + (numbers[month] == 2 && leap ? 1 : 0);
    if (numbers[day] < 1 || numbers[day] > longest)
        return Verdict::fail(text::kDayRange, {dateSample()});
    return Verdict::pass();
}

/// Cuts a half-day text off the end. False when it occurs elsewhere.
bool cutHalfDay(std::string& value, const std::string& halfDay, bool& found)
{
    // Set on every path, because auditTime uses it to decide whether to look for the afternoon
    // text as well. An empty half-day text counts as not found, which keeps the search below from
    // matching at position 0.
    found = false;
    if (halfDay.empty())
        return true;
    const size_t at = value.find(halfDay);
    if (at == std::string::npos)
        return true;
    found = true;
    // Only the first occurrence is looked at, and it must reach the end of the value: with "PM",
    // "9:30 PM" is cut to "9:30 " and "PM 9:30" is refused.
    if (at + halfDay.size() != value.size())
        return false;
    value.erase(at);
    return true;
}

// Works on an upper-case copy, so the field keeps what the user typed. A half-day text is cut only
// under the twelve-hour format and may be left out; under another format it stays in the value and
// goes through the number checks.
Verdict auditTime(const FormFieldDef& field, const Conventions& c)
{
    const Verdict wrongForm = Verdict::fail(text::kTimeForm, {timeSample()});
    std::string value{trimmed(upperAscii(field.text()))};
    const bool twelveHours = c.national.hourFormat == HourFormat::Twelve;
    if (twelveHours) {
        bool found = false;
        if (!cutHalfDay(value, c.national.morningText, found))
            return wrongForm;
        // The afternoon text is tried only when the morning text was not there, so at most one of
        // them is cut.
        if (!found && !cutHalfDay(value, c.national.afternoonText, found))
            return wrongForm;
        // Removes the blank that stood before the half-day text, which would otherwise remain in
        // the last part.
        value = std::string{trimmed(value)};
    }
    const auto parts = partsOf(value, c.national.timeSeparator);
    // Seconds are optional, so "9:30" and "9:30:15" both have a valid number of parts.
    if (parts.size() < 2 || parts.size() > 3)
        return wrongForm;
    std::array<i64, 3> numbers{};
    for (size_t part = 0; part < parts.size(); ++part) {
        const auto number = parseNumber<i64>(parts[part]);
        if (!allIn(parts[part], c.classes.integer, FieldType::Integer, false, c) || !number)
            return wrongForm;
        numbers[part] = *number;
    }
    const i64 hours = numbers[0];
    const bool twentyFourHours = c.national.hourFormat == HourFormat::TwentyFour;
    // Twelve-hour times run from 1 to 12 and twenty-four-hour times from 0 to 23, so "0:15" passes
    // only under the latter.
    if ((twelveHours && (hours < 1 || hours > 12)) || (twentyFourHours && (hours < 0 || hours > 23)))
        return Verdict::fail(text::kHourRange, {timeSample()});
    if (numbers[1] < 0 || numbers[1] > 59)
        return Verdict::fail(text::kMinuteRange, {timeSample()});
    if (parts.size() == 3 && (numbers[2] < 0 || numbers[2] > 59))
        return Verdict::fail(text::kSecondRange, {timeSample()});
    return Verdict::pass();
}

/// A character check followed by the bounds, or the other way round.
Verdict charactersThenBounds(const FormFieldDef& field, const std::string& allowed, StringId message,
                             bool boundsFirst, bool queryMode, const Conventions& c)
{
    // Both checks run in either order; the order decides only which message the user sees when
    // both would fail.
    if (boundsFirst) {
        if (Verdict bounds = auditMinMax(field, "", queryMode, c); !bounds.passed())
            return bounds;
    }
    if (!allIn(field.text(), allowed, field.type, queryMode, c))
        return Verdict::fail(message);
    return boundsFirst ? Verdict::pass() : auditMinMax(field, "", queryMode, c);
}

// Checks the form before the bounds: sign, number of decimal separators, characters, grouping. The
// comparison in auditMinMax relies on this, as it takes the digits as they stand.
Verdict auditNumber(const FormFieldDef& field, bool real, bool queryMode, const Conventions& c)
{
    const std::string_view value = field.text();
    const StringId message = real ? text::kNotReal : text::kNotInteger;
    if (!signIsSound(value))
        return Verdict::fail(message);
    size_t end = charactersOf(value).size();
    if (real) {
        const auto [last, count] = decimalSeparators(value, c);
        if (count > 1)
            return Verdict::fail(message);
        // Grouping is measured up to the decimal separator: in "1,234.50" that is position 5, four
        // after the thousands separator at 1.
        end = last;
    }
    if (!allIn(value, real ? c.classes.real : c.classes.integer, field.type, queryMode, c) ||
        !groupingIsSound(value, end, c))
        return Verdict::fail(message);
    return auditMinMax(field, real ? std::string_view{c.national.decimalSeparator} : "", queryMode, c);
}

// The shared body of the exported routines. The conventions are fetched at each call; without them
// the value cannot be judged, and AuditBroken is returned before the message buffer is touched.
template <Check kind>
FormCode exportedAudit(const FormFieldDef& field, std::span<char> message, bool queryMode, ErrorChain* pChain)
{
    const auto conventions = currentConventions(pChain);
    if (!conventions)
        return FormCode::AuditBroken;
    return reportVerdict(auditValue(kind, field, queryMode, *conventions), message, pChain);
}

} // namespace

// The field's type decides what the bounds mean: a value for integers and reals, a length in bytes
// for the text types. Both bounds empty means no limit, for any type.
Verdict auditMinMax(const FormFieldDef& field, std::string_view decimalSeparator, bool queryMode,
                    const Conventions& c)
{
    const std::string_view minimum = fieldText(field.minimum);
    const std::string_view maximum = fieldText(field.maximum);
    if (minimum.empty() && maximum.empty())
        return Verdict::pass();
    // Both bounds go into each message about them, whichever one was missed.
    const std::vector<std::string> bounds{std::string{minimum}, std::string{maximum}};
    switch (field.type) {
    case FieldType::Date:
    case FieldType::Time:
        // Dates and times cannot be compared with bounds here, so a bound on one fails without a
        // message.
        return Verdict::fail(0);
    case FieldType::Integer:
    case FieldType::Real: {
        const SignedNumber value = splitNumber(field.text(), decimalSeparator, c);
        if (!minimum.empty() && belowMinimum(value, splitNumber(minimum, decimalSeparator, c)))
            return Verdict::fail(text::kTooSmall, bounds);
        if (!maximum.empty() && aboveMaximum(value, splitNumber(maximum, decimalSeparator, c)))
            return Verdict::fail(text::kTooLarge, bounds);
        return Verdict::pass();
    }
    default:
        // Depends on the order of the enumeration: a type placed after Extended is refused here
        // until it gets a case of its own.
        if (field.type > FieldType::Extended)
            return Verdict::fail(0);
        break;
    }
    const auto length = static_cast<i64>(field.text().size());
    // In query mode the value is a pattern, and this wildcard can stand for further characters, so
    // a short value such as "A*" is not held to the minimum length. The maximum still applies.
    const bool wildcard = queryMode && field.text().find(c.manyWildcard) != std::string_view::npos;
    if (!wildcard && length < boundLength(minimum))
        return Verdict::fail(text::kTooShort, bounds);
    if (length > boundLength(maximum))
        return Verdict::fail(text::kTooLong, bounds);
    return Verdict::pass();
}

// Chooses the check by the routine that was called, not by the field's type. The type still
// matters further down, for wildcards and for the meaning of the bounds.
Verdict auditValue(Check check, const FormFieldDef& field, bool queryMode, const Conventions& c)
{
    const CharacterClasses& classes = c.classes;
    switch (check) {
    case Check::Alphanumeric:
        return charactersThenBounds(field, classes.alphanumeric, text::kNotAlphanumeric, true, queryMode, c);
    case Check::Extended:
        return charactersThenBounds(field, classes.extended, text::kNotExtended, true, queryMode, c);
    case Check::Alphabetic:
        return charactersThenBounds(field, classes.alphabetic, text::kNotAlphabetic, true, queryMode, c);
    // Digits have their characters checked before their length, unlike the three text checks
    // above.
    case Check::Digits:
        return charactersThenBounds(field, classes.digits, text::kNotDigits, false, queryMode, c);
    case Check::Integer:
        return auditNumber(field, false, queryMode, c);
    case Check::Real:
        return auditNumber(field, true, queryMode, c);
    case Check::Date:
        return auditDate(field, c);
    case Check::Time:
        return auditTime(field, c);
    case Check::Other:
        return auditMinMax(field, "", queryMode, c);
    }
    return Verdict::fail(0);
}

// Turns a verdict into the code and message that an audit routine hands back. The buffer is
// emptied first, so a caller does not see an old message after a pass or a failure without text.
FormCode reportVerdict(const Verdict& verdict, std::span<char> message, ErrorChain* chain)
{
    if (!message.empty())
        message[0] = '\0';
    // An empty buffer means that the caller wants only the code, so no text is loaded.
    if (verdict.passed() || verdict.message == 0 || message.empty())
        return verdict.code;
    const auto& given = verdict.inserts;
    const std::string formatted = given.empty()       ? messageText(verdict.message)
                                  : given.size() == 1 ? messageText(verdict.message, {given[0]})
                                                      : messageText(verdict.message, {given[0], given[1]});
    // A text that cannot be loaded is logged, but the verdict still stands: the caller gets its
    // code with an empty message.
    if (formatted.empty()) {
        // The entry tells a plain text from one with inserts, and among those a time's text from a bound's.
        const bool time = verdict.message >= text::kTimeForm && verdict.message <= text::kSecondRange;
        const u16 sequence = given.size() == 2 ? 3 : (time ? 2 : 1);
        ErrorLog{fn::kAuditMessage, chain}.failure(sequence,
                                                   given.empty() ? called::kLibLoadString : called::kLoadMsg);
    }
    LibCopyText(message, formatted);
    return verdict.code;
}

// Gives the routine that fits a field's definition, or null when the field is not audited or its
// type has none. A choice style outranks the type, so an integer field with a choice list is
// checked against the list alone.
FieldAuditRoutine* boundAudit(const FormFieldDef& field)
{
    if (!field.has(FF_AUDIT))
        return nullptr;
    if (field.choiceStyle != 0)
        return AUDITCOMBOBOX;
    switch (field.type) {
    case FieldType::Alphanumeric:
        return AUDITAN;
    case FieldType::Alphabetic:
        return AUDITALPHA;
    case FieldType::Integer:
        return AUDITINTEGER;
    case FieldType::Real:
        return AUDITREAL;
    case FieldType::Digits:
        return AUDITDIGITS;
    case FieldType::Date:
        return AUDITDATE;
    case FieldType::Time:
        return AUDITTIME;
    case FieldType::Other:
        return AUDITOTHER;
    case FieldType::Extended:
        return AUDITANEXT;
    default:
        return nullptr;
    }
}

} // namespace lumaris::fm

namespace lumaris {

using fm::Check;

// The exported routines share one signature, so boundAudit can hand out any of them and auditField
// can call it without knowing the type.
FormCode AUDITAN(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Alphanumeric>(f, m, q, c);
}
FormCode AUDITANEXT(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Extended>(f, m, q, c);
}
FormCode AUDITALPHA(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Alphabetic>(f, m, q, c);
}
FormCode AUDITINTEGER(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Integer>(f, m, q, c);
}
FormCode AUDITREAL(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Real>(f, m, q, c);
}
FormCode AUDITDIGITS(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Digits>(f, m, q, c);
}
FormCode AUDITDATE(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Date>(f, m, q, c);
}
FormCode AUDITTIME(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Time>(f, m, q, c);
}
FormCode AUDITOTHER(const FormFieldDef& f, std::span<char> m, bool q, ErrorChain* c)
{
    return fm::exportedAudit<Check::Other>(f, m, q, c);
}

// Looks only at whether there is text; query mode makes no difference.
FormCode AUDITREQUIRED(const FormFieldDef& field, std::span<char> message, bool, ErrorChain* pChain)
{
    const fm::Verdict verdict =
        field.text().empty() ? fm::Verdict::fail(fm::text::kValueRequired) : fm::Verdict::pass();
    return fm::reportVerdict(verdict, message, pChain);
}

// The value must equal one of the choices exactly, including case. A null list counts as empty, so
// nothing is accepted then. Wildcards get no special treatment in query mode.
FormCode AUDITCOMBOBOX(const FormFieldDef& field, std::span<char> message, bool, ErrorChain* pChain)
{
    const std::span<const FieldChoice> choices{field.choices, field.choices ? field.choiceCount : size_t{0}};
    const bool listed = std::ranges::any_of(
        choices, [&](const FieldChoice& choice) { return fieldText(choice) == field.text(); });
    return fm::reportVerdict(listed ? fm::Verdict::pass() : fm::Verdict::fail(fm::text::kNotAChoice), message,
                             pChain);
}

// Runs only the bounds check, for callers that bring their own decimal separator. A null separator
// is taken as empty, which makes splitNumber treat the whole value as an integer part.
FormCode AUDITMINMAX(const FormFieldDef& field, std::span<char> message, const char* pszDecimalSeparator,
                     bool queryMode, ErrorChain* pChain)
{
    const auto conventions = fm::currentConventions(pChain);
    if (!conventions)
        return FormCode::AuditBroken;
    return fm::reportVerdict(
        fm::auditMinMax(field, pszDecimalSeparator ? pszDecimalSeparator : "", queryMode, *conventions),
        message, pChain);
}

} // namespace lumaris
