/*
 * Keeps the work that waits for later: deferred functions, journal records and the paths that
 * deferred functions refer to by id. Deferred functions and journal records take the next position
 * after the highest and are read in that order, up to a limit given by the caller. Rows are
 * removed one kind at a time, so a path must be removed separately from the function that named
 * it.
 */
#include "outside/object-server/catalog/catalog.h"
#include "outside/object-server/catalog/rows.h"

namespace lumaris::server {

// addPath gives the same text a new id at each call, so a repeated deletion is recognised by
// comparing path texts, not ids.
void Catalog::addDeferred(const DeferredFunction& work)
{
    // A file manager that was ended between deferring a file's deletion and settling its journal record
    // defers it once more, under a new path id: the deletion is there already, and the new id goes.
    if (work.usKind == DeferredKind::DeleteFile &&
        database_
            .value<u32>("SELECT waiting.path FROM deferred_functions waiting"
                        " JOIN paths known ON known.id = waiting.path"
                        " WHERE waiting.object IS NULL AND waiting.volume = ? AND waiting.path <> ?"
                        " AND known.path = (SELECT path FROM paths WHERE id = ?) LIMIT 1",
                        work.ulVolumeId, work.ulPathId, work.ulPathId)
            .has_value()) {
        removePath(work.ulPathId);
        return;
    }
    // The position is one above the highest present: after 4 and 5, the next is 6. A number may
    // return once the highest row is gone, but the order of the remaining rows still holds.
    database_.run("INSERT INTO deferred_functions VALUES"
                  " ((SELECT COALESCE(MAX(position), 0) + 1 FROM deferred_functions), ?, ?, ?, ?, ?, ?)",
                  nullIfZero(work.hObj), work.usKind, nullIfZero(work.bStgClass), nullIfZero(work.usStgGroup),
                  work.ulVolumeId, work.ulPathId);
}

void Catalog::removeFileDeletion(VolumeId volume, u32 pathId)
{
    database_.run("DELETE FROM deferred_functions WHERE object IS NULL AND volume = ? AND path = ?", volume,
                  pathId);
}

void Catalog::removeOldestDeferred(HOBJ hObj, u16 count)
{
    // Handle 0 becomes NULL, and IS NOT DISTINCT FROM lets NULL match NULL where `=` would find
    // nothing. The limit sits in a subquery because a standard SQLite build takes no LIMIT on
    // DELETE. A count above the number of rows removes them all.
    database_.run("DELETE FROM deferred_functions WHERE position IN (SELECT position FROM deferred_functions"
                  " WHERE object IS NOT DISTINCT FROM ? ORDER BY position LIMIT ?)",
                  nullIfZero(hObj), count);
}

// `only` has three cases: empty for all work, 0 for work without an object, and a handle for that
// object's work.
std::vector<DeferredFunction> Catalog::deferred(std::optional<HOBJ> only, size_t limit)
{
    const std::string select =
        "SELECT object, kind, storage_class, storage_group, volume, path FROM deferred_functions";
    // SQLite sorts NULL first, so work without an object leads the list.
    const std::string order = " ORDER BY object, position LIMIT ?";
    using Row = DeferredFunction;
    return readRecords<Row>(only ? database_.query(select + " WHERE object IS NOT DISTINCT FROM ?" + order,
                                                   nullIfZero(*only), limit)
                                 : database_.query(select + order, limit),
                            &Row::hObj, &Row::usKind, &Row::bStgClass, &Row::usStgGroup, &Row::ulVolumeId,
                            &Row::ulPathId);
}

void Catalog::addJournalRecord(Bytes record)
{
    database_.run("INSERT INTO journal VALUES ((SELECT COALESCE(MAX(position), 0) + 1 FROM journal), ?)",
                  record);
}

void Catalog::removeJournalRecord(Bytes record)
{
    // The same bytes may be recorded twice, and one call removes just the oldest copy. Without a
    // match MIN gives NULL, which equals no position, so nothing is deleted.
    database_.run("DELETE FROM journal WHERE position = (SELECT MIN(position) FROM journal WHERE record = ?)",
                  record);
}

std::vector<sqlite::Blob> Catalog::journalRecords(size_t limit)
{
    return database_.column<sqlite::Blob>("SELECT record FROM journal ORDER BY position LIMIT ?", limit);
}

u32 Catalog::addPath(std::string_view path)
{
    // Reserving the id and storing the path are one change.
    Change change{*this};
    const auto id = static_cast<u32>(reserveNumbers("paths", 1));
    database_.run("INSERT INTO paths VALUES (?, ?)", id, path);
    change.commit();
    return id;
}

std::string Catalog::path(u32 id)
{
    return required(database_.value<std::string>("SELECT path FROM paths WHERE id = ?", id), Code::BadPath);
}

void Catalog::removePath(u32 id)
{
    database_.run("DELETE FROM paths WHERE id = ?", id);
}

} // namespace lumaris::server
