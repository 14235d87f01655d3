#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "platform/kernel/text.h"

#include <gtest/gtest.h>

namespace lumaris::fm {
namespace {

Conventions usual()
{
    Conventions c;
    c.currentYear = 2026;
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::string digits = "0123456789";
    c.classes = {1,     letters + digits, letters + digits + " .,-", letters, digits + ",+-", digits + ".,+-",
                 digits};
    return c;
}

FormFieldDef fieldOf(FieldType type, std::string_view value, std::string_view minimum = "",
                     std::string_view maximum = "")
{
    static std::array<char, 256> buffer{};
    FormFieldDef field{.type = type, .length = 200};
    copyText(buffer, value);
    field.value = buffer.data();
    copyText(field.minimum, minimum);
    copyText(field.maximum, maximum);
    return field;
}

struct Case {
    Check check;
    FieldType type;
    std::string value;
    StringId failure; ///< 0: it passes.
    std::string minimum = {};
    std::string maximum = {};
};

void expectVerdicts(const std::vector<Case>& cases, const Conventions& c, bool queryMode = false)
{
    for (const Case& each : cases) {
        const FormFieldDef field = fieldOf(each.type, each.value, each.minimum, each.maximum);
        const Verdict verdict = auditValue(each.check, field, queryMode, c);
        if (each.failure == 0)
            EXPECT_TRUE(verdict.passed()) << each.value << " failed with " << verdict.message;
        else
            EXPECT_EQ(verdict.message, each.failure) << each.value;
    }
}

TEST(Audits, TextsAndNumbersFollowTheirCharactersSignsAndGrouping)
{
    using enum FieldType;
    expectVerdicts(
        {
            {Check::Alphanumeric, Alphanumeric, "ab12", 0},
            {Check::Alphanumeric, Alphanumeric, "ab-12", text::kNotAlphanumeric},
            {Check::Alphanumeric, Alphanumeric, "ab*", text::kNotAlphanumeric},
            {Check::Alphabetic, Alphabetic, "ab1", text::kNotAlphabetic},
            {Check::Extended, Extended, "A-1, B.", 0},
            {Check::Digits, Digits, "0042", 0},
            {Check::Digits, Digits, "42a", text::kNotDigits},
            {Check::Integer, Integer, "-1,234", 0},
            {Check::Integer, Integer, "12,345", 0},
            {Check::Integer, Integer, "1234,567", 0},
            {Check::Integer, Integer, "1,234,567", 0},
            {Check::Integer, Integer, ",123", text::kNotInteger},
            {Check::Integer, Integer, "1,23", text::kNotInteger},
            {Check::Integer, Integer, "1,2345", text::kNotInteger},
            {Check::Integer, Integer, "1-234", text::kNotInteger},
            {Check::Integer, Integer, "--5", text::kNotInteger},
            {Check::Real, Real, "1,234.5", 0},
            {Check::Real, Real, "-0.25", 0},
            {Check::Real, Real, "1.2.3", text::kNotReal},
            {Check::Real, Real, "12,34.5", text::kNotReal},
        },
        usual());
}

TEST(Audits, WildcardsAndTheMinimumLengthGiveWayOnlyInQueryMode)
{
    const Conventions c = usual();
    expectVerdicts({{Check::Alphanumeric, FieldType::Alphanumeric, "ab*?", 0},
                    {Check::Alphanumeric, FieldType::Alphanumeric, "a*", 0, "3", "10"},
                    {Check::Alphanumeric, FieldType::Alphanumeric, "ab", text::kTooShort, "3", "10"}},
                   c, true);
    expectVerdicts({{Check::Alphanumeric, FieldType::Alphanumeric, "a*", text::kTooShort, "3", "10"}}, c);
}

TEST(Audits, BoundsAreValuesForNumbersAndLengthsForTexts)
{
    using enum FieldType;
    expectVerdicts(
        {
            {Check::Integer, Integer, "9", text::kTooSmall, "10", "100"},
            {Check::Integer, Integer, "100", 0, "10", "100"},
            {Check::Integer, Integer, "-5", text::kTooSmall, "10", "100"},
            {Check::Integer, Integer, "1,000", text::kTooLarge, "10", "100"},
            {Check::Integer, Integer, "-20", 0, "-30", "-10"},
            {Check::Integer, Integer, "-40", text::kTooSmall, "-30", "-10"},
            {Check::Integer, Integer, "-5", text::kTooLarge, "-30", "-10"},
            {Check::Integer, Integer, "123456789012345678901234567890", text::kTooLarge, "", "99"},
            {Check::Integer, Integer, "5", 0, "", "99"},
            {Check::Real, Real, "100.0", 0, "10", "100"},
            {Check::Real, Real, "100.01", text::kTooLarge, "10", "100"},
            {Check::Real, Real, "9.999", text::kTooSmall, "10", "100"},
            {Check::Other, Other, "ab", text::kTooShort, "3", ""},
            {Check::Other, Other, "abc", text::kTooLong, "3", ""},
            {Check::Other, Other, "abcd", 0, "3", "4"},
            {Check::Other, Other, "abcde", text::kTooLong, "3", "4"},
        },
        usual());
}

TEST(Audits, DatesFollowTheNationalOrderAndTheCalendar)
{
    Conventions c = usual();
    using enum FieldType;
    expectVerdicts(
        {
            {Check::Date, Date, "2-29-1996", 0},
            {Check::Date, Date, "2-29-1900", text::kDayRange},
            {Check::Date, Date, "2-29-2000", 0},
            {Check::Date, Date, "13-1-90", text::kMonthRange},
            {Check::Date, Date, "1-2", text::kDateParts},
            {Check::Date, Date, "1-2-3-4", text::kDateParts},
            {Check::Date, Date, "1-x-3", text::kDateParts},
            {Check::Date, Date, "2-29-28", 0}, // 2028 in this century
            {Check::Date, Date, "2-29-27", text::kDayRange},
            {Check::Date, Date, "4-31-2026", text::kDayRange},
        },
        c);
    c.national.dateOrder = kernel::DateOrder::DayMonthYear;
    c.national.dateSeparator = ".";
    expectVerdicts(
        {{Check::Date, Date, "31.12.2026", 0}, {Check::Date, Date, "12.31.2026", text::kMonthRange}}, c);
    c.national.dateOrder = kernel::DateOrder::YearMonthDay;
    expectVerdicts(
        {{Check::Date, Date, "2026.12.31", 0}, {Check::Date, Date, "2026.31.12", text::kMonthRange}}, c);
}

TEST(Audits, TimesFollowTheClock)
{
    Conventions c = usual();
    using enum FieldType;
    expectVerdicts(
        {
            {Check::Time, Time, "11:30 AM", 0},
            {Check::Time, Time, "11:30 am", 0},
            {Check::Time, Time, "13:00", text::kHourRange},
            {Check::Time, Time, "10:60", text::kMinuteRange},
            {Check::Time, Time, "10", text::kTimeForm},
            {Check::Time, Time, "10:30:75", text::kSecondRange},
            {Check::Time, Time, "10:30:15:1", text::kTimeForm},
            {Check::Time, Time, "AM 10:30", text::kTimeForm},
        },
        c);
    c.national.hourFormat = HourFormat::TwentyFour;
    c.national.timeSeparator = ".";
    expectVerdicts({{Check::Time, Time, "0.15", 0},
                    {Check::Time, Time, "23.59.59", 0},
                    {Check::Time, Time, "24.00", text::kHourRange}},
                   c);
}

TEST(Audits, ChoicesAndRequiredValues)
{
    std::array<FieldChoice, 2> choices{};
    copyText(choices[0], "INVOICE");
    copyText(choices[1], "LETTER");
    FormFieldDef field = fieldOf(FieldType::ClassChoice, "LETTER");
    field.choiceCount = 2;
    field.choices = choices.data();
    std::array<char, kMessageSize> message{};
    EXPECT_EQ(AUDITCOMBOBOX(field, message, false, nullptr), FormCode::Ok);
    field = fieldOf(FieldType::ClassChoice, "letter");
    field.choiceCount = 2;
    field.choices = choices.data();
    EXPECT_EQ(AUDITCOMBOBOX(field, message, false, nullptr), FormCode::AuditFailed);
    EXPECT_EQ(AUDITREQUIRED(fieldOf(FieldType::Other, ""), message, false, nullptr), FormCode::AuditFailed);
    EXPECT_EQ(AUDITREQUIRED(fieldOf(FieldType::Other, "x"), message, false, nullptr), FormCode::Ok);
}

} // namespace
} // namespace lumaris::fm
