/*
 * Converts times, item ids and listing filters between their form in memory and their form in
 * columns. Ids are made from a row's key and read back to that key, so a lookup by id can go
 * straight to the row. The filter's values are bound by position and must follow the order of the
 * placeholders in kFilterCondition.
 */
#include "outside/item-manager/sql/columns.h"

#include "platform/kernel/text.h"

#include <random>

namespace lumaris::oim::sql {
namespace {

// An id is a letter for its type, its key, and a random tail. The key finds the row without an index.
// The tail keeps an id unique even when its key comes again, after a back-out or in a new database.
constexpr std::string_view kIdDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kIdBase = kIdDigits.size();
constexpr size_t kKeyAt = 1;
constexpr size_t kKeyLength = 7;
constexpr size_t kTailAt = kKeyAt + kKeyLength;

constexpr i64 kStampField = 100;
constexpr u16 kAllStates = 0xFFFF;

// Fills the whole span from the right, so short numbers get leading zeros and digits that do not
// fit are dropped. In seven places 37 becomes 0000011, as 37 = 1 * 36 + 1.
void spell(std::span<char> digits, u64 number)
{
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        *digit = kIdDigits[number % kIdBase];
        number /= kIdBase;
    }
}

char letterOf(ItemType type)
{
    if (type == ItemType::Workbasket)
        return 'W';
    return type == ItemType::Folder ? 'F' : 'D';
}

} // namespace

// Two decimal digits for each field after the year make numeric order the order in time. 5 March
// 2024, 14:07:09 becomes 20240305140709.
i64 toStamp(const kernel::DateTime& time)
{
    i64 stamp = time.year;
    for (const u8 field : {time.month, time.day, time.hour, time.minute, time.second})
        stamp = stamp * kStampField + field;
    return stamp;
}

kernel::DateTime fromStamp(i64 stamp)
{
    kernel::DateTime time;
    // Takes the fields off in the reverse of toStamp()'s order; what remains after the month is
    // the year.
    for (u8* field : {&time.second, &time.minute, &time.hour, &time.day, &time.month}) {
        *field = static_cast<u8>(stamp % kStampField);
        stamp /= kStampField;
    }
    time.year = static_cast<u16>(stamp);
    return time;
}

ItemId makeId(ItemType type, ItemKey key)
{
    // One generator per thread needs no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    ItemId id;
    id.chars[0] = letterOf(type);
    // Seven digits hold keys below 36^7, which is 78364164096; keyIn() could not recover a larger
    // one.
    spell(std::span{id.chars}.subspan(kKeyAt, kKeyLength), static_cast<u64>(key));
    spell(std::span{id.chars}.subspan(kTailAt), random());
    return id;
}

ItemKey keyIn(const ItemId& id)
{
    return parseNumber<ItemKey>(id.view().substr(kKeyAt, kKeyLength), kIdBase).value_or(kNoItem);
}

std::vector<ItemId> readIds(sqlite::Rows rows)
{
    std::vector<ItemId> ids;
    while (rows.next())
        ids.push_back(ItemId::fromText(rows.text(0)));
    return ids;
}

void bindFilter(sqlite::Rows& rows, const Filter& filter)
{
    // The kind becomes a range of types: Documents and Folders give a range of one, and any other
    // kind runs from Folder to Document, which needs Folder to have the lower number.
    rows.bind(filter.usKind == KindFilter::Documents ? ItemType::Document : ItemType::Folder);
    rows.bind(filter.usKind == KindFilter::Folders ? ItemType::Folder : ItemType::Document);
    rows.bind(filter.fsStates != 0 ? filter.fsStates : kAllStates);
    // The last two values bound the suspended flag: Active gives 0 to 0, Suspended 1 to 1, and any
    // other range 0 to 1.
    rows.bind(filter.usRange == RangeFilter::Suspended);
    rows.bind(filter.usRange != RangeFilter::Active);
}

} // namespace lumaris::oim::sql
