/*
 * Keeps storage classes, management classes and storage groups as database rows. Adding one reads
 * the present definitions of its kind, which yields both the name check and the lowest unused id,
 * and then inserts the row. Lookups by id and removals refuse an unknown id with a code for that
 * kind of definition. Removals share one helper that also tells a definition still in use from one
 * that does not exist.
 */
#include "outside/object-server/catalog/catalog.h"
#include "outside/object-server/catalog/rows.h"

#include <algorithm>
#include <limits>

namespace lumaris::server {
namespace {

/// The lowest id above 0 that no entry has. A name may be there only once.
template <typename Entry, typename Id>
Id idForNew(const std::vector<Entry>& entries, Id Entry::*idField, std::string_view name, Code ifNameIsBad)
{
    // The strict bound limits a name to kDefinitionNameSize - 1 characters. An empty, overlong or
    // repeated name gets the same code.
    require(!name.empty() && name.size() < kDefinitionNameSize, ifNameIsBad);
    // One flag for each value that Id can hold, so an entry's id is always a valid index: 256
    // flags for a u8, 65536 for a u16.
    std::vector<bool> taken(size_t{std::numeric_limits<Id>::max()} + 1);
    for (const Entry& entry : entries) {
        require(!equalsIgnoringCase(entry.szName, name), ifNameIsBad);
        taken[entry.*idField] = true;
    }
    // The search starts at index 1, so 0 is never given out. With 1, 2 and 4 taken the result is
    // 3, which also means that the id of a removed definition is used again. A u8 kind is full at
    // 255 entries.
    const auto free = std::find(taken.begin() + 1, taken.end(), false);
    require(free != taken.end(), Code::NoSpace);
    return static_cast<Id>(free - taken.begin());
}

// Management classes and storage groups share this reader, as both are listed by a u16 id and a
// name. The query must select the id first and the name second, because columns are matched to
// members by position.
std::vector<StgGroupEntry> readNames(sqlite::Rows rows)
{
    return readRecords<StgGroupEntry>(std::move(rows), &StgGroupEntry::usId, &StgGroupEntry::szName);
}

} // namespace

// `sql` must be a DELETE with the id as its one parameter. Id 0 is refused before the statement
// runs, so a row with id 0 cannot be removed this way.
void Catalog::removeDefinition(std::string_view sql, u16 id, Code ifUnknown)
{
    try {
        require(id != 0 && database_.run(sql, id) != 0, ifUnknown);
    } catch (const sqlite::Error& error) {
        // A constraint error means that other rows still refer to the definition, hence
        // ObjectBusy. Errors of another kind pass this check and are thrown on unchanged.
        require(error.kind() != sqlite::ErrorKind::Constraint, Code::ObjectBusy);
        throw;
    }
}

u8 Catalog::addStgClass(std::string_view name, u16 attributes)
{
    const u8 id = idForNew(stgClasses(), &StgClassEntry::bStgClass, name, Code::BadStorageClassName);
    database_.run("INSERT INTO storage_classes VALUES (?, ?, ?)", id, name, attributes);
    return id;
}

void Catalog::removeStgClass(u8 id)
{
    removeDefinition("DELETE FROM storage_classes WHERE id = ?", id, Code::BadStorageClass);
}

StgClassRecord Catalog::stgClass(u8 id)
{
    using Row = StgClassRecord;
    // The libraries are counted in the same query, so a class without them yields 0 and not NULL.
    // The members after the query must keep the order of the selected columns.
    auto found = readRecords<Row>(
        database_.query(
            "SELECT id, name, attributes, (SELECT COUNT(*) FROM class_libraries WHERE storage_class = id)"
            " FROM storage_classes WHERE id = ?",
            id),
        &Row::bStgClass, &Row::szName, &Row::usAttributes, &Row::usNumLibraries);
    return required(firstOf(std::move(found)), Code::BadStorageClass);
}

u8 Catalog::stgClassNamed(std::string_view name)
{
    // Both sides are folded to upper case, so the name is found in whatever case it was stored.
    // SQLite's built-in UPPER changes ASCII letters only, which is why the parameter is folded the
    // same way.
    return required(
        database_.value<u8>("SELECT id FROM storage_classes WHERE UPPER(name) = ?", upperAscii(name)),
        Code::BadStorageClass);
}

std::vector<StgClassEntry> Catalog::stgClasses()
{
    return readRecords<StgClassEntry>(database_.query("SELECT id, name FROM storage_classes ORDER BY id"),
                                      &StgClassEntry::bStgClass, &StgClassEntry::szName);
}

void Catalog::setAttributes(u8 stgClass, u16 attributes)
{
    // SQLite counts a matched row as changed even if it had the same value before, so 0 can only
    // mean that there is no such class.
    require(database_.run("UPDATE storage_classes SET attributes = ? WHERE id = ?", attributes, stgClass) !=
                0,
            Code::BadStorageClass);
}

std::vector<LibraryName> Catalog::libraries(u8 stgClass)
{
    return readRecords<LibraryName>(
        database_.query("SELECT name FROM class_libraries WHERE storage_class = ? ORDER BY position",
                        stgClass),
        &LibraryName::szName);
}

void Catalog::addLibrary(u8 stgClass, std::string_view name)
{
    require(!name.empty() && name.size() < kLibraryNameSize, Code::BadPath);
    // The next position is taken over all classes: if class 1 holds positions 1 and 2, the first
    // library of class 2 gets 3. Gaps do no harm, as only the order within a class is read.
    // COALESCE gives the first row of an empty table position 1. An insert that meets a uniqueness
    // conflict is skipped without an error.
    database_.run("INSERT INTO class_libraries VALUES (?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM "
                  "class_libraries))"
                  " ON CONFLICT DO NOTHING",
                  stgClass, upperAscii(name));
}

bool Catalog::removeLibrary(u8 stgClass, std::string_view name)
{
    // The name is folded as addLibrary stores it, or the comparison would miss. A library that is
    // not listed gives false, not a refusal.
    return database_.run("DELETE FROM class_libraries WHERE storage_class = ? AND name = ?", stgClass,
                         upperAscii(name)) != 0;
}

// Of the record only the name and the two retentions are used. The id is chosen here, and the
// number of entries follows from `entries`, whatever the record says.
u16 Catalog::addMgtClass(const MgtClassRecord& record, std::span<const MgtClassEntry> entries)
{
    const std::string_view name = fieldText(record.szName);
    const u16 id = idForNew(mgtClasses(), &StgGroupEntry::usId, name, Code::BadManagementClassName);
    // The class and its entries form one change: an exception in the loop leaves before the
    // commit.
    Change change{*this};
    database_.run("INSERT INTO management_classes VALUES (?, ?, ?, ?)", id, name, record.ulFirstRetention,
                  record.ulSecondRetention);
    int position = 0;
    // Positions run 1, 2, 3 in the order of the span, and mgtClassEntries returns the entries in
    // that order.
    for (const MgtClassEntry& entry : entries)
        database_.run("INSERT INTO management_entries VALUES (?, ?, ?, ?)", id, ++position, entry.bStgClass,
                      entry.usRetentionDays);
    change.commit();
    return id;
}

void Catalog::removeMgtClass(u16 id)
{
    removeDefinition("DELETE FROM management_classes WHERE id = ?", id, Code::BadManagementClass);
}

MgtClassRecord Catalog::mgtClass(u16 id)
{
    using Row = MgtClassRecord;
    auto found = readRecords<Row>(
        database_.query("SELECT id, name, first_retention, second_retention,"
                        " (SELECT COUNT(*) FROM management_entries WHERE management_class = id)"
                        " FROM management_classes WHERE id = ?",
                        id),
        &Row::usMgtClass, &Row::szName, &Row::ulFirstRetention, &Row::ulSecondRetention, &Row::usNumEntries);
    return required(firstOf(std::move(found)), Code::BadManagementClass);
}

std::vector<MgtClassEntry> Catalog::mgtClassEntries(u16 id)
{
    return readRecords<MgtClassEntry>(
        database_.query("SELECT storage_class, retention_days FROM management_entries"
                        " WHERE management_class = ? ORDER BY position",
                        id),
        &MgtClassEntry::bStgClass, &MgtClassEntry::usRetentionDays);
}

std::vector<StgGroupEntry> Catalog::mgtClasses()
{
    return readNames(database_.query("SELECT id, name FROM management_classes ORDER BY id"));
}

// Both retentions are always written, so a caller that wants to alter one must pass the present
// value of the other.
void Catalog::setRetention(u16 mgtClass, u32 first, u32 second)
{
    const i64 changed =
        database_.run("UPDATE management_classes SET first_retention = ?, second_retention = ? WHERE id = ?",
                      first, second, mgtClass);
    require(changed != 0, Code::BadManagementClass);
}

u16 Catalog::addStgGroup(u16 mgtClass, std::string_view name)
{
    const u16 id = idForNew(stgGroups(), &StgGroupEntry::usId, name, Code::BadGroupName);
    database_.run("INSERT INTO storage_groups VALUES (?, ?, ?)", id, name, mgtClass);
    return id;
}

void Catalog::removeStgGroup(u16 id)
{
    removeDefinition("DELETE FROM storage_groups WHERE id = ?", id, Code::BadStorageGroup);
}

// Serves as an existence check as well: volumesOfGroup calls it for the refusal alone.
u16 Catalog::mgtClassOfGroup(u16 stgGroup)
{
    return required(
        database_.value<u16>("SELECT management_class FROM storage_groups WHERE id = ?", stgGroup),
        Code::BadStorageGroup);
}

std::vector<StgGroupEntry> Catalog::stgGroups()
{
    // `id = 0` is 1 for group 0 and 0 for the rest, so that group comes last: 1, 2, 0.
    return readNames(database_.query("SELECT id, name FROM storage_groups ORDER BY id = 0, id"));
}

// A volume in no group gives an empty list, since addToGroup writes no row for kNoStorageGroup.
std::vector<StgGroupEntry> Catalog::groupsOfVolume(VolumeId volume)
{
    return readNames(
        database_.query("SELECT id, name FROM storage_groups JOIN group_volumes ON storage_group = id"
                        " WHERE volume = ? ORDER BY id",
                        volume));
}

} // namespace lumaris::server
