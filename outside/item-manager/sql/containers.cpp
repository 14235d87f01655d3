/*
 * Keeps track of which items lie in which folder or workbasket, and lists or counts them. Folder
 * membership is a row in a link table, so an item may be in several folders, whereas a workbasket
 * is a column of the item itself. Contents hides that difference from the listing and counting
 * queries. A workbasket's stored count is changed by countArrival and countDeparture alone here,
 * so moves of items have to be paired with them.
 */
#include "outside/item-manager/sql/columns.h"

#include <algorithm>

namespace lumaris::oim::sql {
namespace {

/// How to reach the items `i` of a container, which is the first parameter. CROSS JOIN fixes the order
/// of the loops.
struct Contents {
    const char* source;
    const char* place;
};

// The text ends in AND because the filter condition is appended directly. The container's key must
// stay the first placeholder, ahead of the filter's.
constexpr Contents kOfFolder{
    " FROM folder_items f CROSS JOIN items i WHERE i.item = f.item AND f.folder = ? AND ", "f.place"};
constexpr Contents kOfWorkbasket{" FROM items i WHERE i.workbasket = ? AND ", "i.place"};

const Contents& contentsOf(const Item& container)
{
    return container.type == ItemType::Workbasket ? kOfWorkbasket : kOfFolder;
}

bool takesAll(const Filter& filter)
{
    return filter.usKind == KindFilter::Any && filter.fsStates == 0 && filter.usRange == RangeFilter::Any;
}

} // namespace

// last_arrival only grows, while countDeparture() lowers item_count alone. An arrival number is
// thus not given out again after an item leaves.
void countArrival(Database& db, ItemKey workbasket)
{
    db.run("UPDATE workbaskets SET item_count = item_count + 1, last_arrival = last_arrival + 1 WHERE number "
           "= ?",
           workbasket);
}

void countDeparture(Database& db, ItemKey workbasket)
{
    db.run("UPDATE workbaskets SET item_count = item_count - 1 WHERE number = ?", workbasket);
}

bool linkToFolder(Database& db, ItemKey folder, const ItemId& item)
{
    // An empty folder has no highest place, so its first item gets place 1.
    const i64 last = db.value("SELECT max(place) FROM folder_items WHERE folder = ?", folder).value_or(0);
    // Selecting from items makes the insert check the item as well: the full id must match the row
    // its key names, and workbaskets are refused. False means either that or that the item was
    // already in the folder.
    return db.run("INSERT INTO folder_items SELECT ?, ?, item FROM items WHERE item = ? AND id = ? AND type "
                  "<> ? ON CONFLICT DO NOTHING",
                  folder, last + 1, keyIn(item), item.view(), ItemType::Workbasket) != 0;
}

bool unlinkFromFolder(Database& db, ItemKey folder, ItemKey item)
{
    return db.run("DELETE FROM folder_items WHERE item = ? AND folder = ?", item, folder) != 0;
}

std::vector<ItemId> foldersOf(Database& db, ItemKey item)
{
    return readIds(db.query("SELECT i.id FROM folder_items f JOIN items i ON i.item = f.folder WHERE f.item "
                            "= ? ORDER BY f.folder",
                            item));
}

Batch contentsAfter(Database& db, const Item& container, const Filter& filter, i64 place)
{
    const Contents& contents = contentsOf(container);
    // Listing resumes after a place instead of skipping a number of rows, so items removed between
    // batches do not shift the rest. Parameters are bound in the order key, filter, place, limit.
    auto rows = db.query(std::string{"SELECT "} + kItemColumns + ", " + contents.place + contents.source +
                             kFilterCondition + " AND " + contents.place + " > ? ORDER BY " + contents.place +
                             " LIMIT ?",
                         container.key);
    bindFilter(rows, filter);
    rows.bind(place).bind(kTocBatch);

    // Starting from the given place leaves the position unchanged when the batch is empty.
    Batch batch{.lastPlace = place};
    while (rows.next()) {
        batch.items.push_back(readItem(rows));
        // The place is selected after the item's 13 columns, so its index, counted from 0, is 13.
        batch.lastPlace = rows.integer(kItemColumnCount);
    }
    return batch;
}

u16 countContents(Database& db, const Item& container, const Filter& filter)
{
    if (container.type == ItemType::Workbasket && takesAll(filter)) {
        // Without a filter the stored count saves reading the items. It is capped before the cast,
        // which would otherwise wrap.
        const auto count = db.value("SELECT item_count FROM workbaskets WHERE number = ?", container.key);
        return static_cast<u16>(std::min<i64>(count.value_or(0), kLargestCount));
    }
    // The inner LIMIT stops the search at the largest count that can be reported.
    auto rows = db.query(std::string{"SELECT count(*) FROM (SELECT 1"} + contentsOf(container).source +
                             kFilterCondition + " LIMIT ?) counted",
                         container.key);
    bindFilter(rows, filter);
    rows.bind(kLargestCount).next();
    return rows.get<u16>(0);
}

} // namespace lumaris::oim::sql
