// The integer types and byte views that the whole tree uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace lumaris {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using uptr = std::uintptr_t;
using iptr = std::intptr_t;
using std::size_t;

using Bytes = std::span<const u8>;
using MutableBytes = std::span<u8>;

inline Bytes asBytes(std::string_view text)
{
    return {reinterpret_cast<const u8*>(text.data()), text.size()};
}

inline std::string_view asText(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The number behind an enumerator.
template <typename Enum>
constexpr std::underlying_type_t<Enum> toNumber(Enum value)
{
    return static_cast<std::underlying_type_t<Enum>>(value);
}

} // namespace lumaris
