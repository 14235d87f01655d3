/*
 * Stores volumes, finds them by name, id or group, and keeps track of the groups they belong to.
 * Reads go through one SELECT that takes a condition, and writes of a whole volume go through one
 * helper, so each column order is set in few places. Names are folded to upper case on the way in
 * and in searches. Belonging to no group is the absence of rows in group_volumes, and the class of
 * a volume is repeated in its objects, so the two must change together.
 */
#include "outside/object-server/catalog/catalog.h"
#include "outside/object-server/catalog/rows.h"
#include "store/definitions.h"

namespace lumaris::server {
namespace {

// `condition` becomes part of the SQL text, so it must be a fixed string, with values passed as
// parameters for its question marks.
template <typename... Parameters>
std::vector<Volume> selectVolumes(sqlite::Database& database, std::string_view condition,
                                  const Parameters&... parameters)
{
    const std::string sql =
        "SELECT id, name, serial, storage_class, location_name, location_path, capacity_kb, free_kb, "
        "expired_percent,"
        // A correlated look rather than IN, which would build a temporary table at every run.
        " EXISTS (SELECT 1 FROM class_libraries WHERE class_libraries.storage_class = volumes.storage_class"
        " AND class_libraries.name = ?)"
        " FROM volumes WHERE " +
        std::string{condition} + " ORDER BY id";
    std::vector<Volume> volumes;
    // kFixedDeviceManager is bound first because the question mark in the EXISTS stands before
    // those of the condition. It is compared as it is with library names that addLibrary stored in
    // upper case.
    for (sqlite::Rows rows = database.query(sql, std::string_view{kFixedDeviceManager}, parameters...);
         rows.next();) {
        Volume& volume = volumes.emplace_back();
        readColumns(rows, volume.ulVolumeId, volume.szName, volume.ulSerial, volume.bStgClass,
                    volume.location.szName, volume.location.szPath, volume.ulCapacityKb, volume.ulFreeKb,
                    volume.ulExpiredPercent, volume.isFixed);
    }
    return volumes;
}

/// Runs a statement whose parameters are the columns of `volumes`, with the id last.
void storeVolume(sqlite::Database& database, std::string_view sql, const Volume& volume, VolumeId id)
{
    // isFixed is not stored, since selectVolumes derives it from the libraries of the class. The
    // id is passed apart from the record because a new volume's record does not hold it yet.
    database.run(sql, upperAscii(fieldText(volume.szName)), volume.ulSerial, volume.bStgClass,
                 fieldText(volume.location.szName), fieldText(volume.location.szPath), volume.ulCapacityKb,
                 volume.ulFreeKb, volume.ulExpiredPercent, id);
}

} // namespace

VolumeId Catalog::addVolume(const Volume& volume)
{
    Change change{*this};
    const auto id = static_cast<VolumeId>(reserveNumbers("volumes", 1));
    storeVolume(database_,
                "INSERT INTO volumes (name, serial, storage_class, location_name, location_path, capacity_kb,"
                " free_kb, expired_percent, id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                volume, id);
    change.commit();
    return id;
}

void Catalog::updateVolume(const Volume& volume)
{
    Change change{*this};
    storeVolume(
        database_,
        "UPDATE volumes SET name = ?, serial = ?, storage_class = ?, location_name = ?, location_path = ?,"
        " capacity_kb = ?, free_kb = ?, expired_percent = ? WHERE id = ?",
        volume, volume.ulVolumeId);
    change.commit();
}

void Catalog::updateVolumeSpace(const Volume& volume)
{
    // Only the two columns, so that neither the name's index nor the class's reference is touched.
    const auto store = [&] {
        // The change ends inside the lambda, so that the setting is put back only after the
        // transaction is over.
        Change change{*this};
        database_.run("UPDATE volumes SET capacity_kb = ?, free_kb = ? WHERE id = ?", volume.ulCapacityKb,
                      volume.ulFreeKb, volume.ulVolumeId);
        change.commit();
    };
    // Inside a transaction the setting cannot change, and the space goes with the rest.
    if (database_.inTransaction()) {
        store();
        return;
    }
    // With NORMAL SQLite syncs less often than with FULL, which makes this small update cheaper.
    database_.execute("PRAGMA synchronous = NORMAL");
    try {
        store();
    } catch (...) {
        // The setting belongs to the connection and outlasts this call. Without this step a failed
        // update would leave later commits, such as an announced one, with the weaker guarantee.
        database_.execute("PRAGMA synchronous = FULL");
        throw;
    }
    database_.execute("PRAGMA synchronous = FULL");
}

std::optional<Volume> Catalog::findVolume(std::string_view name, u32 serial)
{
    // With its serial the name is unique, so the rows need no sorting.
    if (serial != 0)
        return firstOf(selectVolumes(database_, "name = ? AND serial = ?", upperAscii(name), serial));
    // Serial 0 means any serial, so several volumes may match; the rows are ordered by id and the
    // lowest id wins.
    return firstOf(selectVolumes(database_, "name = ? AND ? IN (0, serial)", upperAscii(name), serial));
}

Volume Catalog::volume(std::string_view name, u32 serial)
{
    if (auto found = findVolume(name, serial))
        return *found;
    // A second search without the serial finds the reason: if the name exists, the serial was
    // wrong, otherwise the name is unknown.
    throw Refusal{findVolume(name, 0) ? Code::BadVolumeSerial : Code::BadVolumeName};
}

Volume Catalog::volume(VolumeId id)
{
    return required(firstOf(selectVolumes(database_, "id = ?", id)), Code::BadVolumeName);
}

std::vector<Volume> Catalog::volumes()
{
    return selectVolumes(database_, "TRUE");
}

std::vector<Volume> Catalog::volumesOfGroup(u16 stgGroup)
{
    mgtClassOfGroup(stgGroup); // refuses a group that does not exist
    // A volume is listed here only if it is in no group at all. NOT IN would match nothing if the
    // subquery held a NULL, so group_volumes must always name a volume.
    if (stgGroup == kNoStorageGroup)
        return selectVolumes(database_, "id NOT IN (SELECT volume FROM group_volumes)");
    return selectVolumes(database_, "id IN (SELECT volume FROM group_volumes WHERE storage_group = ?)",
                         stgGroup);
}

// Adding to kNoStorageGroup does nothing; in particular it does not take the volume out of its
// other groups.
void Catalog::addToGroup(VolumeId volume, u16 stgGroup)
{
    if (stgGroup != kNoStorageGroup)
        database_.run("INSERT INTO group_volumes VALUES (?, ?) ON CONFLICT DO NOTHING", stgGroup, volume);
}

void Catalog::removeFromGroup(VolumeId volume, u16 stgGroup)
{
    // Only objects of this very group block the removal: a volume in groups 1 and 2 whose objects
    // are all in group 2 can leave group 1.
    require(
        !database_.exists("SELECT 1 FROM objects WHERE volume = ? AND storage_group = ?", volume, stgGroup),
        Code::ObjectBusy);
    require(database_.run("DELETE FROM group_volumes WHERE storage_group = ? AND volume = ?", stgGroup,
                          volume) != 0,
            Code::BadVolumeName);
}

void Catalog::setStgClass(VolumeId volume, u8 stgClass)
{
    // expiredObjects selects by the class in the object's row, so volume and objects are updated
    // in one change; otherwise expiry would go by the old class.
    Change change{*this};
    database_.run("UPDATE volumes SET storage_class = ? WHERE id = ?", stgClass, volume);
    database_.run("UPDATE objects SET storage_class = ? WHERE volume = ?", stgClass, volume);
    change.commit();
}

} // namespace lumaris::server
