// How texts, times, ids and items are kept in columns. Private to the SQL module.
#pragma once

#include "outside/item-manager/sql/sql.h"
#include "platform/kernel/code_page.h"

namespace lumaris::oim::sql {

inline std::string toStored(std::string_view text)
{
    return kernel::CodePage::current().toUtf8(text);
}

inline std::string fromStored(std::string_view text)
{
    return kernel::CodePage::current().fromUtf8(text);
}

inline std::optional<std::string> fromOptional(const std::optional<std::string>& text)
{
    return text ? std::optional{fromStored(*text)} : std::nullopt;
}

/// A reference to nothing is 0 in memory and NULL in a column.
inline std::optional<i64> nullIfZero(i64 number)
{
    return number != 0 ? std::optional{number} : std::nullopt;
}

/// A local time is the decimal number YYYYMMDDhhmmss.
inline constexpr i64 kStampsPerDay = 1'000'000;
i64 toStamp(const kernel::DateTime& time);
kernel::DateTime fromStamp(i64 stamp);

ItemId makeId(ItemType type, ItemKey key);
/// kNoItem for a text that no id has. The row that it names may have another id.
ItemKey keyIn(const ItemId& id);
std::vector<ItemId> readIds(sqlite::Rows rows);

/// What readItem() expects, of the table `items i`.
inline constexpr const char* kItemColumns =
    "i.item, i.id, i.type, i.class, i.created, i.holder, i.state, i.workflow, "
    "i.step, i.suspended, i.workbasket, i.priority, i.place";
inline constexpr int kItemColumnCount = 13;
Item readItem(const sqlite::Rows& row);

/// A condition on the table `items i`, whose parameters bindFilter() supplies.
inline constexpr const char* kFilterCondition =
    "i.type BETWEEN ? AND ? AND ((2 << i.state) & ?) <> 0 AND i.suspended BETWEEN ? AND ?";
void bindFilter(sqlite::Rows& rows, const Filter& filter);

} // namespace lumaris::oim::sql
