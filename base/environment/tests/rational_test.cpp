/*
 * Pins down the exact results of the Rat and Ratio functions, mostly as tables of inputs and
 * expected values. Rat is a floating-point number and Ratio an unsigned 32-bit fraction. Many rows
 * fix a rounding, limiting or zero-denominator rule that ordinary arithmetic would not suggest, so
 * a changed result here is a change of behaviour for callers.
 */
#include "base/environment/rational.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

TEST(Rat, ConversionsRoundCutAndSaturate)
{
    // Rounding matches adding one half and then cutting towards zero: 2.5 becomes 3, but -2.7
    // becomes -2.2 and so -2, not -3.
    const struct {
        Rat value;
        i32 cut;
        i32 rounded;
    } cases[] = {
        {2.5F, 2, 3},
        {-2.5F, -2, -2},
        {-2.7F, -2, -2},
        {2.4999F, 2, 2},
        {3e10F, INT32_MAX, INT32_MAX},
        {-3e10F, INT32_MIN, INT32_MIN},
        {RATINVERSE(0), INT32_MAX, INT32_MAX},
        {RATFROMRATIO(0, 0), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RATTOLONG(c.value), c.cut) << c.value;
        EXPECT_EQ(RATTOLONGROUND(c.value), c.rounded) << c.value;
    }

    i32 numerator = 0;
    i32 denominator = 0;
    // The ratio is left unreduced over 1024: 0.75 * 1024 is 768.
    RATTORATIO(0.75F, &numerator, &denominator);
    EXPECT_EQ(std::pair(numerator, denominator), std::pair(768, 1024));
    EXPECT_EQ(RATMULLONG(100'000, 100'000), 1e10F);
    EXPECT_EQ(RATGCD(-12, 18), 6);
    // The result is positive even for INT32_MIN, whose absolute value does not fit in an i32.
    EXPECT_EQ(RATGCD(INT32_MIN, -1), 1);
}

TEST(Rat, IsWrittenAsDecimalText)
{
    // Rounding goes through one extra digit: 1.2346 becomes 1.235 and then 1.24, although 1.23 is
    // nearer. Requests beyond eight decimals are cut to eight, and large values stop at 214748364,
    // a tenth of INT32_MAX.
    const struct {
        Rat value;
        u16 decimals;
        const char* text;
    } cases[] = {
        {1.234F, 2, "1.23"},
        {1.235F, 2, "1.24"},
        {1.2346F, 2, "1.24"},
        {12, 0, "12.0"},
        {0, 5, "0.0"},
        {0.05F, 2, "0.05"},
        {-0.05F, 2, "-0.05"},
        {0.3F, 0, "0.0"},
        {0.5F, 1, "0.5"},
        {0.996F, 2, "1.00"},
        {-8.5F, 1, "-8.5"},
        {0.001F, 2, "0.00"},
        {-1e-20F, 8, "-0.000000000"},
        {0.25F, 99, "0.25000000"},
        {-3e20F, 0, "-214748364.0"},
    };
    for (const auto& c : cases) {
        char text[env::kRatTextSize];
        EXPECT_EQ(RATTOSTRING(c.value, c.decimals, text), 0U);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(env::codeOf(RATTOSTRING(1, 1, nullptr)), env::kNoTextBuffer);
}

TEST(Rat, UnitsConvertBothWays)
{
    const std::pair<u16, Rat> perInch[] = {{env::kCentimetres, 2.54F},
                                           {env::kMillimetres, 25.4F},
                                           {env::kPicas, 6},
                                           {env::kCiceros, 508.0F / 91},
                                           {2, 1}};
    for (const auto& [unit, count] : perInch) {
        EXPECT_EQ(UNITFROMINCH(1, unit), count);
        EXPECT_FLOAT_EQ(UNITTOINCH(count, unit), 1);
    }
    EXPECT_EQ(UNITTOINCH(25.4F, env::kMillimetres), 1);
}

TEST(Ratio, ArithmeticKeepsItsRules)
{
    // A sum keeps the first denominator: 1/3 is about 0.67 halves, rounded to 1, so 1/2 + 1/3
    // gives 2/2. Products wrap at 32 bits: 0x10001 * 0x10000 leaves 0x10000.
    const std::pair<Ratio, Ratio> cases[] = {
        {RATIOFROMNUMS(5, 0), {0, 1}},
        {RATIOADD({1, 2}, {1, 3}), {2, 2}},
        {RATIOMULT({2, 3}, {9, 4}), {3, 2}},
        {RATIOMULT({0x10001, 1}, {0x10000, 1}), {0x10000, 1}},
        {RATIONORMALIZE({0, 7}), {0, 1}},
        {RATIONORMALIZE({7, 0}), {1, 0}},
        {RATIONORMALIZE({0, 0}), {0, 1}},
        {RATIOREDUCE({0, 7}), {0, 7}},
        {RATIOREDUCE({12240, 1440}), {17, 2}},
        {RATIOSETRATIO2({1, 3}, 1440), {480, 1440}},
        {RATIOSETRATIO2({2, 3}, 1000), {667, 1000}},
        {RATIOSETRATIO2({UINT32_MAX, 2}, 1), {UINT32_MAX / 2, 1}},
        {RATIOSETRATIO2({0, 0}, 240), {0, 240}},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected) << expected.numerator << '/' << expected.denominator;
}

TEST(Ratio, ComparesByValue)
{
    // 0/0 sorts lowest and 5/0 highest. The position in the array gives the expected sign for each
    // pair, in both orders.
    const Ratio ascending[] = {{0, 0}, {1, 6}, {1, 4}, {1, 3}, {2, 4}, {3, 1}, {5, 0}};
    for (const Ratio& a : ascending) {
        for (const Ratio& b : ascending)
            EXPECT_EQ(RATIOCMP(a, b), (&a > &b) - (&a < &b));
    }
    EXPECT_EQ(RATIOCMP({1, 2}, {2, 4}), 0);
}

} // namespace
} // namespace lumaris
