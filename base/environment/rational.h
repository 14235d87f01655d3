// The numbers of page geometry: Rat, a real number in single precision, and Ratio, an exact fraction.
// Nothing here traps or keeps state: 0/0 counts as 0/1, and conversions saturate. Any thread may call.
#pragma once

#include "base/environment/error.h"

namespace lumaris {

using Rat = float;

// Arithmetic on the two parts wraps at 32 bits.
struct Ratio {
    u32 numerator;
    u32 denominator;

    // Compares the parts, not the values: see RATIOCMP.
    friend constexpr bool operator==(Ratio, Ratio) = default;
};

inline constexpr Ratio kZeroRatio{0, 1};

namespace env {

// Any other unit code stands for inches too.
inline constexpr u16 kInches = 0;
inline constexpr u16 kCentimetres = 1;
inline constexpr u16 kMillimetres = 4;
inline constexpr u16 kPicas = 5;
inline constexpr u16 kCiceros = 6;

// What RATTOSTRING may write, the NUL included.
inline constexpr u32 kRatTextSize = 14;

} // namespace env

extern "C" {

Rat RATADD(Rat a, Rat b);
Rat RATSUB(Rat a, Rat b);
Rat RATMUL(Rat a, Rat b);
Rat RATDIV(Rat a, Rat b);
Rat RATMULLONG(i32 a, i32 b);
Rat RATFROMRATIO(i32 numerator, i32 denominator);
Rat RATFROMLONG(i32 n);
Rat RATINVERSE(Rat a);
Rat RATZERO();
u16 RATISZERO(Rat a);
u16 RATISEQUAL(Rat a, Rat b);
u16 RATLT(Rat a, Rat b);
i32 RATTOLONG(Rat a);

// Adds a half and cuts toward zero, so -2.5 gives -2 and -2.7 too.
i32 RATTOLONGROUND(Rat a);

// The denominator is always 1024.
void RATTORATIO(Rat a, i32* pNumerator, i32* pDenominator);
void RATNORMALIZE(Rat* p);
i32 RATGCD(i32 a, i32 b);

// More than 8 decimals count as 8.
EnvErrorValue RATTOSTRING(Rat a, u16 decimals, char* buffer);

Ratio RATIOZERO();
Ratio RATIOFROMULONG(u32 n);
Ratio RATIOFROMNUMS(u32 numerator, u32 denominator);
Ratio RATIOSET(Ratio r);

// Adds the numerators only: the caller sees to a common denominator.
Ratio RATIOADD(Ratio a, Ratio b);
Ratio RATIOMULT(Ratio a, Ratio b);
Ratio RATIONORMALIZE(Ratio r);

// As RATIONORMALIZE, but leaves a ratio with a zero part alone.
Ratio RATIOREDUCE(Ratio r);

// Rounds up.
Ratio RATIOSETRATIO2(Ratio r, u32 newDenominator);
i16 RATIOCMP(Ratio a, Ratio b);

Rat UNITFROMINCH(Rat inches, u16 unit);
Rat UNITTOINCH(Rat value, u16 unit);
}

} // namespace lumaris
