/*
 * Keeps items with their values, history and suspensions in the database. An item is found by its
 * key; a lookup by id takes the key out of the id and then compares the whole id. Progress through
 * workbaskets is written in one update, which also works out the number that orders a workbasket's
 * listing. Suspended items wait in a table of their own, from which the one due first can be asked
 * for.
 */
#include "outside/item-manager/sql/columns.h"

namespace lumaris::oim::sql {
namespace {

// An item's place in its workbasket is one ascending number: the inverted priority above the arrival.
// A listing can then go on from any place with one seek.
constexpr int kArrivalBits = 44;
constexpr i64 kArrivalMask = (i64{1} << kArrivalBits) - 1;

// Inverting the priority lets an ascending listing begin with the highest. Priority 10 and arrival
// 5 give 65525 in the upper bits and 5 in the lower 44; priority 11 gives 65524 and so comes
// earlier. Among equal priorities the earlier arrival leads. The 16 and 44 bits fit a positive
// i64, provided that the arrival stays below 2^44, or it would spill into the priority.
i64 placeOf(const Item& item)
{
    return i64{UINT16_MAX - item.priority} << kArrivalBits | item.arrival;
}

} // namespace

// Reads by position, so the indexes must change together with kItemColumns. The mask strips the
// priority from the place and leaves the arrival that placeOf() put in.
Item readItem(const sqlite::Rows& row)
{
    return {
        .key = row.integer(0),
        .id = ItemId::fromText(row.text(1)),
        .type = row.get<ItemType>(2),
        .classId = row.get<ClassId>(3),
        .created = fromStamp(row.integer(4)),
        .holder = row.get<u16>(5),
        .state = row.get<WorkflowState>(6),
        .workflow = row.get<WorkflowId>(7),
        .step = row.get<u16>(8),
        .suspended = row.get<bool>(9),
        .workbasket = row.integer(10),
        .priority = row.get<u16>(11),
        .arrival = row.integer(12) & kArrivalMask,
    };
}

Item insertItem(Database& db, ItemType type, ClassId classId, const kernel::DateTime& created)
{
    // The key has to come first because the id spells it out.
    const ItemKey key = nextItemKey(db);
    const Item item{
        .key = key, .id = makeId(type, key), .type = type, .classId = classId, .created = created};
    db.run("INSERT INTO items (item, id, type, class, created) VALUES (?, ?, ?, ?, ?)", key, item.id.view(),
           type, nullIfZero(classId), toStamp(created));
    return item;
}

std::optional<Item> findItem(Database& db, ItemKey key)
{
    auto rows = db.query(std::string{"SELECT "} + kItemColumns + " FROM items i WHERE i.item = ?", key);
    return rows.next() ? std::optional{readItem(rows)} : std::nullopt;
}

std::optional<Item> findItem(Database& db, const ItemId& id)
{
    const auto item = findItem(db, keyIn(id));
    // A key may be in use again under another id, so finding the row is not enough.
    return item && item->id == id ? item : std::nullopt;
}

void storeHolder(Database& db, ItemKey key, u16 holder)
{
    db.run("UPDATE items SET holder = ? WHERE item = ?", nullIfZero(holder), key);
}

// The place is computed anew from priority and arrival each time, so the columns cannot disagree,
// and a new priority moves the item within its workbasket. The workbaskets' item counts are not
// touched here; countArrival() and countDeparture() change them.
void storeProgress(Database& db, const Item& item)
{
    db.run("UPDATE items SET state = ?, workflow = ?, step = ?, suspended = ?, workbasket = ?, priority = ?, "
           "place = ? WHERE item = ?",
           item.state, nullIfZero(item.workflow), item.step, item.suspended, nullIfZero(item.workbasket),
           item.priority, placeOf(item), item.key);
}

void changeClass(Database& db, ItemKey key, ClassId classId)
{
    db.run("UPDATE items SET class = ? WHERE item = ?", classId, key);
    // Drops the values that the new class has no attribute for. Attributes numbered below
    // kFirstDefinedAttr are kept whatever the class. The new class's attribute list must already
    // be stored, since a class without one would lose the item every value from kFirstDefinedAttr
    // up.
    db.run("DELETE FROM item_values WHERE item = ? AND attribute >= ? "
           "AND attribute NOT IN (SELECT attribute FROM class_attributes WHERE class = ?)",
           key, kFirstDefinedAttr, classId);
}

void deleteItem(Database& db, ItemKey key)
{
    db.run("DELETE FROM items WHERE item = ?", key);
}

std::optional<std::string> findValue(Database& db, ItemKey key, AttrId attribute)
{
    return fromOptional(db.value<std::string>(
        "SELECT value FROM item_values WHERE item = ? AND attribute = ?", key, attribute));
}

std::map<AttrId, std::string> valuesOf(Database& db, ItemKey key)
{
    std::map<AttrId, std::string> values;
    for (auto rows = db.query("SELECT attribute, value FROM item_values WHERE item = ?", key); rows.next();)
        values.emplace(rows.get<AttrId>(0), fromStored(rows.text(1)));
    return values;
}

void storeValue(Database& db, ItemKey key, AttrId attribute, const std::optional<Value>& value)
{
    // No value deletes the row, whereas a value with an empty text is stored as such.
    if (!value) {
        db.run("DELETE FROM item_values WHERE item = ? AND attribute = ?", key, attribute);
        return;
    }
    // The text and its match key are replaced together, so a search by the key cannot meet the key
    // of an earlier text.
    db.run(
        "INSERT INTO item_values VALUES (?, ?, ?, ?) "
        "ON CONFLICT (item, attribute) DO UPDATE SET value = excluded.value, match_key = excluded.match_key",
        key, attribute, toStored(value->text), toStored(value->matchKey));
}

void appendHistory(Database& db, ItemKey key, const HistoryLine& line)
{
    // Lines are numbered per item, beginning with 1, and historyOf() sorts by that number. Two
    // events in the same second therefore keep their order.
    const i64 last = db.value("SELECT max(line) FROM history WHERE item = ?", key).value_or(0);
    db.run("INSERT INTO history VALUES (?, ?, ?, ?, ?)", key, last + 1, toStamp(line.time),
           toStored(line.userId), toStored(line.event));
}

std::vector<HistoryLine> historyOf(Database& db, ItemKey key)
{
    std::vector<HistoryLine> lines;
    auto rows = db.query("SELECT happened, user_id, event FROM history WHERE item = ? ORDER BY line", key);
    while (rows.next())
        lines.push_back({fromStamp(rows.integer(0)), fromStored(rows.text(1)), fromStored(rows.text(2))});
    return lines;
}

void storeSuspension(Database& db, ItemKey key, const Suspension& suspension)
{
    // Removing the earlier suspension first makes a second call replace it.
    deleteSuspension(db, key);
    db.run("INSERT INTO suspensions VALUES (?, ?, ?, ?, ?)", key, suspension.kind,
           toStamp(suspension.wakeTime), suspension.wakeWorkbasket, nullIfZero(suspension.arrivalWorkbasket));
    // The place preserves the order of the awaited classes, which findSuspension() restores when
    // it reads them.
    int place = 0;
    for (const AwaitedClass& awaited : suspension.classes)
        db.run("INSERT INTO awaited_classes VALUES (?, ?, ?, ?)", key, ++place, awaited.id, awaited.arrived);
}

std::optional<Suspension> findSuspension(Database& db, ItemKey key)
{
    auto row = db.query(
        "SELECT kind, wake_time, wake_workbasket, arrival_workbasket FROM suspensions WHERE item = ?", key);
    if (!row.next())
        return std::nullopt;
    Suspension suspension{
        row.get<SuspendKind>(0), fromStamp(row.integer(1)), row.integer(2), row.integer(3), {}};
    // The classes come from a second query, made only once the suspension itself is known to
    // exist. An item that awaits none gets an empty list.
    auto classes = db.query("SELECT class, arrived FROM awaited_classes WHERE item = ? ORDER BY place", key);
    while (classes.next())
        suspension.classes.push_back({classes.get<ClassId>(0), classes.get<bool>(1)});
    return suspension;
}

void deleteSuspension(Database& db, ItemKey key)
{
    db.run("DELETE FROM suspensions WHERE item = ?", key);
}

// Stamps compare as plain numbers, and an item whose wake time equals now is already due. Nothing
// is marked as taken, so the same item comes back until its suspension is deleted or given a later
// time. Equal wake times are settled by the lower key.
sqlite::Rows queryDueItems(Database& db, const kernel::DateTime& now)
{
    return db.query("SELECT item FROM suspensions WHERE wake_time <= ? ORDER BY wake_time, item LIMIT 1",
                    toStamp(now));
}

std::optional<ItemKey> firstDueItem(Database& db, const kernel::DateTime& now)
{
    sqlite::Rows rows = queryDueItems(db, now);
    return rows.next() ? std::optional{rows.integer(0)} : std::nullopt;
}

} // namespace lumaris::oim::sql
