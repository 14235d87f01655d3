// The id of a folder, a document or a workbasket: 16 upper-case letters and digits, never used twice.
// A plain value, for any thread.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <compare>
#include <functional>
#include <string>

namespace lumaris {

inline constexpr size_t kItemIdLength = 16;

struct ItemId {
    std::array<char, kItemIdLength> chars{}; ///< No NUL follows them.

    /// An empty id unless the text has exactly the length of one.
    static constexpr ItemId fromText(std::string_view text)
    {
        ItemId id;
        if (text.size() == kItemIdLength)
            text.copy(id.chars.data(), kItemIdLength);
        return id;
    }

    /// No real id begins with "0". Two empty ids need not be equal.
    constexpr bool empty() const { return chars[0] == '0' || chars[0] == '\0'; }

    constexpr std::string_view view() const { return {chars.data(), chars.size()}; }
    std::string text() const { return std::string{view()}; }

    auto operator<=>(const ItemId&) const = default;
};

} // namespace lumaris

template <>
struct std::hash<lumaris::ItemId> {
    size_t operator()(const lumaris::ItemId& id) const { return std::hash<std::string_view>{}(id.view()); }
};
