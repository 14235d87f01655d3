/*
 * Stores and finds attributes, classes, workbaskets and workflows, and remembers class and
 * attribute definitions between calls. Names are kept twice, as given and in upper case, and
 * lookups by name use the second. The definitions needed for one class are read together with a
 * version number. DefinitionGuesses learns from such a result and can later offer the same
 * definitions without a query, together with the version they were learned under, so that a caller
 * can compare it with the current one.
 */
#include "outside/item-manager/sql/columns.h"

namespace lumaris::oim::sql {
namespace {

/// The four kinds have tables that begin alike.
std::string tableOf(Kind kind)
{
    // The order must be that of Kind, whose number is the index. A table name cannot be a bound
    // parameter, so it is taken from this fixed list and joined into the statement.
    constexpr std::array kTables{"attributes", "classes", "workbaskets", "workflows"};
    return kTables.at(toNumber(kind));
}

std::string upperName(std::string_view name)
{
    // Upper case is formed in the current code page first and converted to the stored form
    // afterwards, since upper() expects code page text.
    return toStored(kernel::CodePage::current().upper(name));
}

// Expects number, type, length and flags in this order. Flags belong to an attribute's use in a
// class, so a query without a class selects 0 for them.
Attribute readAttribute(const sqlite::Rows& row)
{
    return {row.get<AttrId>(0), row.get<AttrType>(1), row.get<u16>(2), row.get<u16>(3)};
}

std::optional<Attribute> firstAttribute(sqlite::Rows rows)
{
    return rows.next() ? std::optional{readAttribute(rows)} : std::nullopt;
}

std::optional<Workbasket> firstWorkbasket(sqlite::Rows rows)
{
    if (!rows.next())
        return std::nullopt;
    return Workbasket{rows.integer(0), fromStored(rows.text(1)), rows.get<u32>(2), rows.integer(3),
                      rows.integer(4)};
}

} // namespace

std::optional<i64> findByName(Database& db, Kind kind, std::string_view name)
{
    return db.value("SELECT number FROM " + tableOf(kind) + " WHERE upper_name = ?", upperName(name));
}

std::optional<std::string> nameOf(Database& db, Kind kind, i64 number)
{
    return fromOptional(
        db.value<std::string>("SELECT name FROM " + tableOf(kind) + " WHERE number = ?", number));
}

std::vector<u16> allNumbers(Database& db, Kind kind)
{
    return db.column<u16>("SELECT number FROM " + tableOf(kind) + " ORDER BY number");
}

i64 highestNumber(Database& db, Kind kind)
{
    // In an empty table max() yields no number, which becomes 0 here.
    return db.value("SELECT max(number) FROM " + tableOf(kind)).value_or(0);
}

void insertAttribute(Database& db, const Attribute& attribute, std::string_view name)
{
    // No columns are named, so the values must keep to the order of the table's columns.
    db.run("INSERT INTO attributes VALUES (?, ?, ?, ?, ?)", attribute.id, toStored(name), upperName(name),
           attribute.type, attribute.length);
}

std::optional<Attribute> findAttribute(Database& db, AttrId id)
{
    return firstAttribute(db.query("SELECT number, type, length, 0 FROM attributes WHERE number = ?", id));
}

// Gathers the version, the class and the attributes in one statement, so that they all come from
// the same state of the database. The first column tells the rows apart: 0 for the version, 1 for
// the class, 2 for an attribute. The other columns are padded because the parts of a UNION must
// have equally many.
sqlite::Rows queryClassAndAttributes(Database& db, ClassId classId, const std::set<AttrId>& attributes)
{
    std::string statement = "SELECT 0, definitions, NULL, 0, 0 FROM search_guard UNION ALL "
                            "SELECT 1, number, name, 0, 0 FROM classes WHERE number = ?";
    // An empty set leaves this part out. Otherwise the first placeholder is written here and the
    // loop adds the rest: three attributes give (?, ?, ?).
    if (!attributes.empty()) {
        statement += " UNION ALL SELECT 2, number, NULL, type, length FROM attributes WHERE number IN (?";
        for (size_t more = 1; more < attributes.size(); ++more)
            statement += ", ?";
        statement += ')';
    }
    // The class id fills the first placeholder, and the attribute ids follow in the set's order.
    sqlite::Rows rows = db.query(statement, classId);
    for (const AttrId id : attributes)
        rows.bind(id);
    return rows;
}

// Goes by the tag in each row and not by the order of rows. An unknown class leaves className
// unset and an unknown attribute is absent from the map, which is how learn() notices that they
// are gone.
Definitions readClassAndAttributes(sqlite::Rows& rows)
{
    Definitions found;
    while (rows.next()) {
        if (rows.integer(0) == 0)
            found.version = rows.integer(1);
        else if (rows.integer(0) == 1)
            found.className = fromStored(rows.text(2));
        else
            found.attributes.emplace(rows.get<AttrId>(1),
                                     Attribute{rows.get<AttrId>(1), rows.get<AttrType>(3), rows.get<u16>(4)});
    }
    return found;
}

Definitions findClassAndAttributes(Database& db, ClassId classId, const std::set<AttrId>& attributes)
{
    sqlite::Rows rows = queryClassAndAttributes(db, classId, attributes);
    return readClassAndAttributes(rows);
}

void DefinitionGuesses::learn(ClassId classId, const std::set<AttrId>& attributes, const Definitions& found,
                              bool committed)
{
    // Guesses of another count may no longer hold, and none must pass for ones of this count.
    if (!committed) {
        // Definitions read before a commit may still be backed out, so they are kept without a
        // version. If the version was 7, guess() now reports -1, and the next committed result,
        // even one of version 7, finds a difference and clears both maps.
        version_.reset();
    } else if (version_ != found.version) {
        classNames_.clear();
        attributes_.clear();
        version_ = found.version;
    }
    // What was asked for but not found is forgotten, so an old entry cannot outlive its
    // definition.
    if (found.className)
        classNames_.insert_or_assign(classId, *found.className);
    else
        classNames_.erase(classId);
    for (const AttrId id : attributes) {
        if (const auto attribute = found.attributes.find(id); attribute != found.attributes.end())
            attributes_.insert_or_assign(id, attribute->second);
        else
            attributes_.erase(id);
    }
}

// Gives everything asked for or nothing: one unknown attribute is enough to send the caller to the
// database. A class without a remembered name counts as unknown too.
std::optional<Definitions> DefinitionGuesses::guess(ClassId classId, const std::set<AttrId>& attributes) const
{
    const auto name = classNames_.find(classId);
    if (name == classNames_.end())
        return std::nullopt;
    // The version goes along with the guess because only a comparison with the database's own can
    // confirm it.
    Definitions guessed{.className = name->second, .attributes = {}, .version = version_.value_or(-1)};
    for (const AttrId id : attributes) {
        const auto attribute = attributes_.find(id);
        if (attribute == attributes_.end())
            return std::nullopt;
        guessed.attributes.emplace(id, attribute->second);
    }
    return guessed;
}

std::vector<ClassId> classesWithAttribute(Database& db, AttrId id)
{
    return db.column<ClassId>("SELECT class FROM class_attributes WHERE attribute = ? ORDER BY class", id);
}

void storeClass(Database& db, ClassId id, std::string_view name, std::span<const ClassAttr> attrs)
{
    // Serves for new and changed classes alike: an existing number keeps its row and gets the new
    // names.
    db.run("INSERT INTO classes VALUES (?, ?, ?) "
           "ON CONFLICT (number) DO UPDATE SET name = excluded.name, upper_name = excluded.upper_name",
           id, toStored(name), upperName(name));
    // The old list goes first, so attributes left out of attrs disappear and the rest take their
    // new order and flags. A failure before the last insert leaves a partial list unless a
    // transaction encloses the call.
    db.run("DELETE FROM class_attributes WHERE class = ?", id);
    for (size_t place = 0; place < attrs.size(); ++place)
        db.run("INSERT INTO class_attributes VALUES (?, ?, ?, ?)", id, attrs[place].usAttrId, place,
               attrs[place].fsFlags);
}

std::vector<Attribute> attributesOfClass(Database& db, ClassId id)
{
    auto rows = db.query("SELECT a.number, a.type, a.length, c.flags FROM class_attributes c "
                         "JOIN attributes a ON a.number = c.attribute WHERE c.class = ? ORDER BY c.place",
                         id);
    std::vector<Attribute> attributes;
    while (rows.next())
        attributes.push_back(readAttribute(rows));
    return attributes;
}

std::optional<Attribute> findAttributeInClass(Database& db, ClassId classId, AttrId id)
{
    // Empty both when the attribute does not exist and when the class does not use it.
    return firstAttribute(
        db.query("SELECT a.number, a.type, a.length, c.flags FROM class_attributes c "
                 "JOIN attributes a ON a.number = c.attribute WHERE c.class = ? AND c.attribute = ?",
                 classId, id));
}

bool anyItemHasValue(Database& db, ClassId classId, AttrId id)
{
    return db.exists(
        "SELECT 1 FROM item_values v JOIN items i ON i.item = v.item WHERE v.attribute = ? AND i.class = ?",
        id, classId);
}

void insertWorkbasket(Database& db, ItemKey key, std::string_view name, u32 limit)
{
    db.run("INSERT INTO workbaskets (number, name, upper_name, item_limit) VALUES (?, ?, ?, ?)", key,
           toStored(name), upperName(name), limit);
}

std::optional<Workbasket> findWorkbasket(Database& db, const ItemId& id)
{
    // The key in the id finds the row, and the comparison with the whole id rejects an id whose
    // key now belongs to another item. The overload that takes a key makes no such check.
    return firstWorkbasket(
        db.query("SELECT w.number, w.name, w.item_limit, w.item_count, w.last_arrival FROM workbaskets w "
                 "JOIN items i ON i.item = w.number WHERE w.number = ? AND i.id = ?",
                 keyIn(id), id.view()));
}

std::optional<Workbasket> findWorkbasket(Database& db, ItemKey key)
{
    return firstWorkbasket(db.query(
        "SELECT number, name, item_limit, item_count, last_arrival FROM workbaskets WHERE number = ?", key));
}

std::vector<ItemId> allWorkbaskets(Database& db)
{
    // In SQLite, CROSS JOIN keeps workbaskets as the outer loop, so the items are looked up one by
    // one in the order of the numbers.
    return readIds(db.query(
        "SELECT i.id FROM workbaskets w CROSS JOIN items i WHERE i.item = w.number ORDER BY w.number"));
}

void insertWorkflow(Database& db, WorkflowId id, std::string_view name, std::span<const ItemKey> workbaskets)
{
    db.run("INSERT INTO workflows VALUES (?, ?, ?)", id, toStored(name), upperName(name));
    // Steps count from 1 in the order given: the second workbasket of the span gets step 2, which
    // stepOf() then returns for it.
    int step = 0;
    for (const ItemKey workbasket : workbaskets)
        db.run("INSERT INTO workflow_steps VALUES (?, ?, ?)", id, workbasket, ++step);
}

std::vector<ItemId> workbasketsOfWorkflow(Database& db, WorkflowId id)
{
    return readIds(db.query("SELECT i.id FROM workflow_steps s JOIN items i ON i.item = s.workbasket WHERE "
                            "s.workflow = ? ORDER BY s.step",
                            id));
}

std::optional<u16> stepOf(Database& db, WorkflowId id, ItemKey workbasket)
{
    return db.value<u16>("SELECT step FROM workflow_steps WHERE workflow = ? AND workbasket = ?", id,
                         workbasket);
}

} // namespace lumaris::oim::sql
