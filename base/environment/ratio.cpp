/*
 * Computes with fractions of two u32 parts, taken and returned by value. Multiplication and
 * comparison bring fractions to lowest terms through `RATIONORMALIZE`. Addition and rescaling do
 * not reduce their result.
 */
#include "base/environment/rational.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lumaris {
namespace {

constexpr u32 kLargest = std::numeric_limits<u32>::max();

// A common denominator that wrapped may be below the ratio's own; the factor then stays 1 instead
// of 0.
u32 numeratorOver(Ratio r, u32 commonDenominator)
{
    return r.numerator * std::max(commonDenominator / r.denominator, 1U);
}

} // namespace

Ratio RATIOZERO()
{
    return kZeroRatio;
}

Ratio RATIOFROMULONG(u32 n)
{
    return {n, 1};
}

Ratio RATIOFROMNUMS(u32 numerator, u32 denominator)
{
    return denominator == 0 ? kZeroRatio : Ratio{numerator, denominator};
}

Ratio RATIOSET(Ratio r)
{
    return r;
}

Ratio RATIOADD(Ratio a, Ratio b)
{
    return {a.numerator + b.numerator, a.denominator};
}

Ratio RATIOMULT(Ratio a, Ratio b)
{
    return RATIONORMALIZE({a.numerator * b.numerator, a.denominator * b.denominator});
}

Ratio RATIONORMALIZE(Ratio r)
{
    // Zero only for 0/0; 0/5 becomes 0/1 and 5/0 becomes 1/0.
    const u32 divisor = std::gcd(r.numerator, r.denominator);
    return divisor == 0 ? kZeroRatio : Ratio{r.numerator / divisor, r.denominator / divisor};
}

Ratio RATIOREDUCE(Ratio r)
{
    return r.numerator == 0 || r.denominator == 0 ? r : RATIONORMALIZE(r);
}

Ratio RATIOSETRATIO2(Ratio r, u32 newDenominator)
{
    if (r.denominator == newDenominator)
        return r;
    if (r.denominator == 0)
        return {r.numerator == 0 ? 0 : kLargest, newDenominator};

    const u32 product = r.numerator * newDenominator;
    const u32 rounding = r.denominator - 1;
    // 1/3 over 10 is (10 + 2) / 3 = 4, thus 4/10. If the addition would wrap, the quotient is cut
    // instead.
    return {(product > kLargest - rounding ? product : product + rounding) / r.denominator, newDenominator};
}

i16 RATIOCMP(Ratio a, Ratio b)
{
    a = RATIONORMALIZE(a);
    b = RATIONORMALIZE(b);
    if (a == b)
        return 0;
    // Only 1/0 can have a zero denominator by now, and it ranks above the other value.
    if (a.denominator == 0 || b.denominator == 0)
        return a.denominator == 0 ? 1 : -1;

    const u32 common = a.denominator / std::gcd(a.denominator, b.denominator) * b.denominator;
    return numeratorOver(a, common) < numeratorOver(b, common) ? -1 : 1;
}

} // namespace lumaris
