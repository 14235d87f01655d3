/*
 * Stores objects, announced commits and doomed files, and finds objects by handle, by file or by
 * age. An object's path is kept as given and once more in upper case as a key, and a NULL key
 * marks an object without a file. The commit code announces a commit here before it renames the
 * file, then updates the object and withdraws the announcement in one change. An announcement that
 * is still there therefore stands for a commit whose outcome has to be read from the disk.
 */
#include "outside/object-server/catalog/catalog.h"
#include "outside/object-server/catalog/rows.h"

#include <limits>

namespace lumaris::server {
namespace {

// No file gives NULL, which equals nothing in SQL, so ownerOfFile can never match such an object.
std::optional<std::string> pathKey(const StoredObject& object)
{
    if (!object.hasFile())
        return std::nullopt;
    return upperAscii(fieldText(object.szPath));
}

/// Runs a statement whose parameters are the columns of `objects`, with the handle last.
void storeObject(sqlite::Database& database, std::string_view sql, const StoredObject& object, HOBJ hObj)
{
    // Values are bound by position, so the INSERT and the UPDATE must both name the columns in
    // this order. The handle is last because the UPDATE needs it in its WHERE. kObjectOpen is
    // masked out, so being open is never stored.
    database.run(sql, object.usGroupDate, object.usClassDate, object.ulFileSize, object.bContentClass,
                 object.usStgGroup, object.usMgtClass, object.bStgClass, object.fsFlags & ~kObjectOpen,
                 nullIfZero(object.volumeId), fieldText(object.szPath), pathKey(object), hObj);
}

} // namespace

std::optional<StoredObject> Catalog::findObject(HOBJ hObj)
{
    // The LEFT JOIN keeps an object that has no volume; a plain join would make it look unknown.
    // storage_class is qualified because both tables have such a column.
    sqlite::Rows rows = database_.query(
        "SELECT group_date, class_date, file_size, content_class, storage_group, management_class,"
        " objects.storage_class, flags, volume, name, serial, path"
        " FROM objects LEFT JOIN volumes ON id = volume WHERE handle = ?",
        hObj);
    if (!rows.next())
        return std::nullopt;
    StoredObject found;
    found.hObj = hObj;
    readColumns(rows, found.usGroupDate, found.usClassDate, found.ulFileSize, found.bContentClass,
                found.usStgGroup, found.usMgtClass, found.bStgClass, found.fsFlags, found.volumeId,
                found.szVolumeName, found.ulVolumeSerial, found.szPath);
    return found;
}

StoredObject Catalog::object(HOBJ hObj)
{
    return required(findObject(hObj), Code::BadObjectHandle);
}

// The handle in `object` is ignored, and the new one is returned.
HOBJ Catalog::addObject(const StoredObject& object)
{
    Change change{*this};
    const u64 number = reserveNumbers("objects", 1);
    // Checked before the cast, which would otherwise cut a large number down to a handle that may
    // belong to another object.
    require(number <= std::numeric_limits<HOBJ>::max(), Code::NoSpace);
    const auto hObj = static_cast<HOBJ>(number);
    storeObject(database_,
                "INSERT INTO objects (group_date, class_date, file_size, content_class, storage_group,"
                " management_class, storage_class, flags, volume, path, path_key, handle)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                object, hObj);
    change.commit();
    return hObj;
}

// The whole row is rewritten, so start from a record that was just read, as complete() does. The
// volume's name and serial in the record are not written; they come from the volumes table.
void Catalog::updateObject(const StoredObject& object)
{
    Change change{*this};
    storeObject(
        database_,
        "UPDATE objects SET group_date = ?, class_date = ?, file_size = ?, content_class = ?,"
        " storage_group = ?, management_class = ?, storage_class = ?, flags = ?, volume = ?, path = ?,"
        " path_key = ? WHERE handle = ?",
        object, object.hObj);
    change.commit();
}

void Catalog::removeObject(HOBJ hObj)
{
    require(database_.run("DELETE FROM objects WHERE handle = ?", hObj) != 0, Code::BadObjectHandle);
}

// freePath asks this besides looking at the disk, so a name that a record holds is not reused even
// if its file is absent.
std::optional<HOBJ> Catalog::ownerOfFile(VolumeId volume, std::string_view path)
{
    return database_.value<HOBJ>("SELECT handle FROM objects WHERE volume = ? AND path_key = ?", volume,
                                 upperAscii(path));
}

std::vector<HOBJ> Catalog::objectsOnVolume(VolumeId volume, u16 stgGroup)
{
    // Group 0 stands for every group: `0 IN (0, storage_group)` is always true, while 5 matches
    // group 5 alone. Objects assigned to the volume but without a file are left out.
    return database_.column<HOBJ>("SELECT handle FROM objects WHERE volume = ? AND path_key IS NOT NULL"
                                  " AND ? IN (0, storage_group) ORDER BY handle",
                                  volume, stgGroup);
}

std::vector<store::ExpiredObject> Catalog::expiredObjects(u16 stgGroup, u8 stgClass, u16 cutOffDate,
                                                          size_t limit)
{
    // The cut-off date itself counts as expired. Oldest dates come first, so the limit drops the
    // most recent ones, and the handle settles ties. An object without a file reports volume 0
    // even if its row names a volume.
    return readRecords<store::ExpiredObject>(
        database_.query("SELECT handle, CASE WHEN path_key IS NULL THEN 0 ELSE volume END FROM objects"
                        " WHERE storage_group = ? AND storage_class = ? AND class_date <= ?"
                        " ORDER BY class_date, handle LIMIT ?",
                        stgGroup, stgClass, cutOffDate, limit),
        &store::ExpiredObject::hObj, &store::ExpiredObject::volumeId);
}

void Catalog::announceCommit(const AnnouncedCommit& commit)
{
    // Values follow the table's column order, as no columns are named. The row has to be stored
    // before the rename, or an interruption between the two would leave no trace of the commit.
    database_.run("INSERT INTO announced_commits VALUES (?, ?, ?, ?, ?, ?, ?)", commit.hObj, commit.source,
                  commit.target, commit.volumeId, commit.path, commit.size, commit.contentClass);
}

void Catalog::withdrawCommit(HOBJ hObj)
{
    database_.run("DELETE FROM announced_commits WHERE object = ?", hObj);
}

std::vector<AnnouncedCommit> Catalog::announcedCommits()
{
    using Row = AnnouncedCommit;
    return readRecords<Row>(
        database_.query(
            "SELECT object, source, target, volume, path, file_size, content_class FROM announced_commits"),
        &Row::hObj, &Row::source, &Row::target, &Row::volumeId, &Row::path, &Row::size, &Row::contentClass);
}

void Catalog::addDoomedFile(const DoomedFile& file)
{
    // A path that is already doomed keeps its one row and takes the new birth; `excluded` is the
    // row that could not be inserted.
    database_.run(
        "INSERT INTO doomed_files VALUES (?, ?) ON CONFLICT (path) DO UPDATE SET birth = excluded.birth",
        file.path, file.birth);
}

void Catalog::removeDoomedFile(std::string_view path)
{
    database_.run("DELETE FROM doomed_files WHERE path = ?", path);
}

std::vector<DoomedFile> Catalog::doomedFiles()
{
    return readRecords<DoomedFile>(database_.query("SELECT path, birth FROM doomed_files"), &DoomedFile::path,
                                   &DoomedFile::birth);
}

} // namespace lumaris::server
