/*
 * Does arithmetic on single-precision values and turns them into integers, fractions, page units
 * and decimal text. A Rat becomes an i32 through `cutToLong`, which clamps. Unit conversion
 * multiplies by an integer ratio, taken one way or the other. Text is made from a scaled integer,
 * into which the point and any leading zeros are then set.
 */
#include "base/environment/rational.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace lumaris {
namespace {

constexpr env::Module kModule{"RAT"};
constexpr i32 kFixedPointDenominator = 1024;
constexpr u16 kMostDecimals = 8;

i32 cutToLong(double value)
{
    using Limits = std::numeric_limits<i32>;
    // NaN would pass through the clamp unchanged and has no i32 value, so it is taken out first.
    return std::isnan(value) ? 0 : static_cast<i32>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

// In units of the last decimal. The rounding is deliberately generous: 0.45 of a unit already counts as one.
i32 scaledAndRounded(double value, u16 decimals)
{
    // One place more than asked for, to round on: 1.25 to one decimal becomes 125, then 130.5, is
    // cut to 130 and gives 13.
    for (u16 place = 0; place <= decimals; ++place)
        value *= 10;
    const double sign = value < 0 ? -1 : 1;
    return cutToLong(value + sign * 5 + sign * 0.5) / 10;
}

char* writeText(char* out, std::string_view text)
{
    return std::copy(text.begin(), text.end(), out);
}

char* writeDecimal(char* out, Rat value, u16 decimals)
{
    // Already divided by 10, the result stays clear of the lowest i32, so `std::abs` cannot
    // overflow.
    const i32 scaled = scaledAndRounded(value, decimals);
    char spelling[env::kRatTextSize];
    const std::string_view digits{spelling,
                                  std::to_chars(spelling, std::end(spelling), std::abs(scaled)).ptr};

    if (value < 0)
        *out++ = '-';
    // Too few digits to reach the point: 0.05 to three decimals is 50, which needs one zero to
    // make 0.050.
    if (scaled == 0 || digits.size() <= decimals) {
        // A negative value that rounds to nothing shows one zero more than was asked for.
        const int zeros = decimals - static_cast<int>(digits.size()) + (value < 0 && scaled == 0 ? 1 : 0);
        out = std::fill_n(writeText(out, "0."), std::max(zeros, 0), '0');
        return writeText(out, digits);
    }
    const size_t whole = digits.size() - decimals;
    out = writeText(out, digits.substr(0, whole));
    *out++ = '.';
    return writeText(out, decimals == 0 ? "0" : digits.substr(whole));
}

struct UnitsPerInch {
    i32 units;
    i32 inches;
};

// Integer pairs, such as 127/50 for 2.54, let one entry serve both directions.
UnitsPerInch factorOf(u16 unit)
{
    switch (unit) {
    case env::kCentimetres:
        return {127, 50};
    case env::kMillimetres:
        return {127, 5};
    case env::kPicas:
        return {6, 1};
    case env::kCiceros:
        return {508, 91};
    default:
        return {1, 1};
    }
}

Rat scaled(Rat value, i32 numerator, i32 denominator)
{
    return RATISZERO(value) ? RATZERO() : RATMUL(value, RATFROMRATIO(numerator, denominator));
}

} // namespace

Rat RATADD(Rat a, Rat b)
{
    return a + b;
}

Rat RATSUB(Rat a, Rat b)
{
    return a - b;
}

Rat RATMUL(Rat a, Rat b)
{
    return a * b;
}

// Only 0/0 is caught; a nonzero number over zero gives an infinity, which a later conversion
// clamps to an i32 limit.
Rat RATDIV(Rat a, Rat b)
{
    return a == 0 && b == 0 ? 0 : a / b;
}

Rat RATMULLONG(i32 a, i32 b)
{
    return RATMUL(RATFROMLONG(a), RATFROMLONG(b));
}

Rat RATFROMRATIO(i32 numerator, i32 denominator)
{
    return RATDIV(RATFROMLONG(numerator), RATFROMLONG(denominator));
}

Rat RATFROMLONG(i32 n)
{
    return static_cast<Rat>(n);
}

Rat RATINVERSE(Rat a)
{
    return RATDIV(1, a);
}

Rat RATZERO()
{
    return 0;
}

u16 RATISZERO(Rat a)
{
    return a == 0;
}

u16 RATISEQUAL(Rat a, Rat b)
{
    return a == b;
}

u16 RATLT(Rat a, Rat b)
{
    return a < b;
}

i32 RATTOLONG(Rat a)
{
    return cutToLong(a);
}

i32 RATTOLONGROUND(Rat a)
{
    // Added in double, since single precision would round 8388609 + 0.5 up to 8388610.
    return cutToLong(double{a} + 0.5);
}

// 1.5 gives 1536/1024, unreduced; from 2097152 on, the numerator stays at the i32 limit.
void RATTORATIO(Rat a, i32* pNumerator, i32* pDenominator)
{
    *pNumerator = RATTOLONG(a * kFixedPointDenominator);
    *pDenominator = kFixedPointDenominator;
}

void RATNORMALIZE(Rat*) {}

i32 RATGCD(i32 a, i32 b)
{
    // The divisor of the lowest i32 and 0 is 2147483648, which needs the wider type and is then
    // clamped.
    return static_cast<i32>(std::min<i64>(std::gcd(i64{a}, i64{b}), std::numeric_limits<i32>::max()));
}

EnvErrorValue RATTOSTRING(Rat a, u16 decimals, char* buffer)
{
    if (!buffer)
        return kModule.fail(env::kNoTextBuffer);
    char* end =
        a == 0 ? writeText(buffer, "0.0") : writeDecimal(buffer, a, std::min(decimals, kMostDecimals));
    *end = '\0';
    return 0;
}

Rat UNITFROMINCH(Rat inches, u16 unit)
{
    const UnitsPerInch factor = factorOf(unit);
    return scaled(inches, factor.units, factor.inches);
}

Rat UNITTOINCH(Rat value, u16 unit)
{
    const UnitsPerInch factor = factorOf(unit);
    return scaled(value, factor.inches, factor.units);
}

} // namespace lumaris
