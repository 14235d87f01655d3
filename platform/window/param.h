// A message parameter or answer: one pointer-wide value that holds a number, two words, a pointer or a
// window.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <type_traits>

namespace lumaris::win {

using MessageId = u32;

class Param {
public:
    constexpr Param() = default;
    constexpr Param(std::nullptr_t) {}

    template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
    constexpr Param(T number) : value_(static_cast<uptr>(number)) {}

    template <typename T>
    Param(T* pointer) : value_(reinterpret_cast<uptr>(pointer))
    {}

    /// Two 16-bit words. Negative numbers come back through signedLow() and signedHigh().
    template <typename Low, typename High>
    static constexpr Param words(Low low, High high)
    {
        return static_cast<u32>(static_cast<u16>(low)) | static_cast<u32>(static_cast<u16>(high))
                                                             << kWordBits;
    }

    constexpr uptr value() const { return value_; }
    constexpr u16 low() const { return static_cast<u16>(value_); }
    constexpr u16 high() const { return static_cast<u16>(value_ >> kWordBits); }
    constexpr i16 signedLow() const { return static_cast<i16>(low()); }
    constexpr i16 signedHigh() const { return static_cast<i16>(high()); }

    /// The value as what it was made from: `as<int>()`, `as<Record*>()`, `as<Window>()`, `as<SomeEnum>()`.
    template <typename T>
    constexpr T as() const
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(value_); // NOLINT(performance-no-int-to-ptr)
        else
            return static_cast<T>(value_);
    }

    constexpr explicit operator bool() const { return value_ != 0; }
    friend constexpr bool operator==(Param, Param) = default;

private:
    static constexpr int kWordBits = 16;

    uptr value_ = 0;
};

using Answer = Param;

} // namespace lumaris::win
