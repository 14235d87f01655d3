/*
 * Opens the server's SQLite catalog, lays out or converts its tables, and keeps the staging area
 * and the number sequences. A caller tells a new file from an old one with isEmpty(), then either
 * creates the tables or compares the layout and converts it. The layout's version lives in the
 * database's user_version, and is written in the same transaction as the tables it describes. Work
 * of several statements runs inside a Change that ends with commit().
 */
#include "outside/object-server/catalog/catalog.h"

#include "outside/object-server/catalog/rows.h"

namespace lumaris::server {
namespace {

constexpr i64 kLayoutVersion = Catalog::kCurrentLayout;
constexpr u32 kCacheKilobytes = 64 * 1024;

// Handles and ids come from the table `sequences`, so that none is used twice.
constexpr const char* kTables = R"(
CREATE TABLE sequences (
    name TEXT PRIMARY KEY,
    used BIGINT NOT NULL);

CREATE TABLE staging_area (
    path TEXT NOT NULL,
    capacity_kb BIGINT NOT NULL);

CREATE TABLE storage_classes (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    attributes INTEGER NOT NULL);

CREATE TABLE class_libraries (
    storage_class INTEGER NOT NULL REFERENCES storage_classes ON DELETE CASCADE,
    name TEXT NOT NULL,
    position BIGINT NOT NULL,
    PRIMARY KEY (storage_class, name));

CREATE TABLE management_classes (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    first_retention BIGINT NOT NULL,
    second_retention BIGINT NOT NULL);

CREATE TABLE management_entries (
    management_class INTEGER NOT NULL REFERENCES management_classes ON DELETE CASCADE,
    position INTEGER NOT NULL,
    storage_class INTEGER NOT NULL REFERENCES storage_classes,
    retention_days INTEGER NOT NULL,
    PRIMARY KEY (management_class, position));

CREATE TABLE storage_groups (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    management_class INTEGER NOT NULL REFERENCES management_classes);

CREATE TABLE volumes (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    serial BIGINT NOT NULL,
    storage_class INTEGER NOT NULL REFERENCES storage_classes,
    location_name TEXT NOT NULL,
    location_path TEXT NOT NULL,
    capacity_kb BIGINT NOT NULL,
    free_kb BIGINT NOT NULL,
    expired_percent BIGINT NOT NULL,
    UNIQUE (name, serial));

CREATE TABLE group_volumes (
    storage_group INTEGER NOT NULL REFERENCES storage_groups,
    volume INTEGER NOT NULL REFERENCES volumes,
    PRIMARY KEY (storage_group, volume));

-- path_key is the path in upper case, and NULL for an object without a file.
CREATE TABLE objects (
    handle INTEGER PRIMARY KEY,
    group_date INTEGER NOT NULL,
    class_date INTEGER NOT NULL,
    file_size BIGINT NOT NULL,
    content_class INTEGER NOT NULL,
    storage_group INTEGER NOT NULL REFERENCES storage_groups,
    management_class INTEGER NOT NULL REFERENCES management_classes,
    storage_class INTEGER NOT NULL REFERENCES storage_classes,
    flags INTEGER NOT NULL,
    volume INTEGER REFERENCES volumes,
    path TEXT NOT NULL,
    path_key TEXT);
CREATE UNIQUE INDEX objects_by_file ON objects (volume, path_key);
CREATE INDEX objects_by_age ON objects (storage_group, storage_class, class_date);

CREATE TABLE announced_commits (
    object INTEGER PRIMARY KEY REFERENCES objects ON DELETE CASCADE,
    source TEXT NOT NULL,
    target TEXT NOT NULL,
    volume INTEGER NOT NULL,
    path TEXT NOT NULL,
    file_size BIGINT NOT NULL,
    content_class INTEGER NOT NULL);

CREATE TABLE doomed_files (
    path TEXT PRIMARY KEY,
    birth BIGINT NOT NULL);

CREATE TABLE deferred_functions (
    position INTEGER PRIMARY KEY,
    object INTEGER REFERENCES objects ON DELETE CASCADE,
    kind INTEGER NOT NULL,
    storage_class INTEGER REFERENCES storage_classes,
    storage_group INTEGER REFERENCES storage_groups,
    volume BIGINT NOT NULL,
    path BIGINT NOT NULL);
CREATE INDEX deferred_by_object ON deferred_functions (object, position);

CREATE TABLE journal (
    position INTEGER PRIMARY KEY,
    record BLOB NOT NULL);

CREATE TABLE paths (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL);

INSERT INTO management_classes VALUES (0, 'NONE', 0, 0);
INSERT INTO storage_groups VALUES (0, 'UNASSIGNED', 0);
)";

} // namespace

// The exclusive mode alone locks nothing until the file is next used. The empty immediate
// transaction takes the write lock at once, and the mode keeps it after the commit, so a file that
// another process holds fails here and not at some later change. The database opens with the
// member hostPath_, as the parameter has been moved from; that needs hostPath_ declared before
// database_.
Catalog::Catalog(std::string hostPath, sqlite::OpenMode mode)
    : hostPath_(std::move(hostPath)), database_(hostPath_, mode)
{
    // Only the server opens its catalog, so it keeps the lock, and a cache that holds the whole catalog of
    // a few hundred thousand objects, where the library's own holds two megabytes: a query then costs no
    // system call.
    database_.execute("PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -" +
                      std::to_string(kCacheKilobytes) + "; BEGIN IMMEDIATE; COMMIT");
}

// SQLite lists each table and index in sqlite_schema, so a file without any has no row there.
bool Catalog::isEmpty()
{
    return !database_.exists("SELECT 1 FROM sqlite_schema");
}

// False for a newer layout as well as an older one; convertLayout() leaves a newer one as it is.
bool Catalog::hasKnownLayout()
{
    return layout() == kLayoutVersion;
}

// SQLite reports 0 where no version was ever set. That holds for a new file as for the first
// layout, so only isEmpty() tells those two apart.
i64 Catalog::layout()
{
    return database_.value<i64>("PRAGMA user_version").value_or(0);
}

void Catalog::convertLayout()
{
    // The steps from each older layout to the next; the first layout had no version, and differs from the
    // first numbered one only in that.
    static const std::string kSteps[kLayoutVersion] = {""};
    // The version is part of the database file and takes part in the transaction, so steps and
    // number take effect together.
    Change change{*this};
    // kSteps[n] leads from layout n to n + 1. With version 1 current, a file at 0 runs the one
    // empty step and is then marked 1. A higher kLayoutVersion needs its own step in the array: an
    // entry left out is an empty string, which would raise the number and change no table.
    for (i64 from = layout(); from < kLayoutVersion; ++from) {
        if (!kSteps[from].empty())
            database_.execute(kSteps[from]);
        database_.execute("PRAGMA user_version = " + std::to_string(from + 1));
    }
    change.commit();
}

// For an empty file only, since CREATE TABLE fails on a table that exists.
void Catalog::createTables()
{
    Change change{*this};
    database_.execute(kTables);
    // Without this number the new tables would pass for the first layout.
    database_.execute("PRAGMA user_version = " + std::to_string(kLayoutVersion));
    change.commit();
}

StagingArea Catalog::stagingArea()
{
    // The columns are selected in the order of the fields named after them.
    auto areas = readRecords<StagingArea>(database_.query("SELECT path, capacity_kb FROM staging_area"),
                                          &StagingArea::szPath, &StagingArea::ulCapacityKb);
    return required(firstOf(std::move(areas)), Code::DatabaseFailure);
}

void Catalog::setStagingArea(const StagingArea& area)
{
    Change change{*this};
    // The table has no key, so the old row is deleted first to keep a single one. The Change
    // prevents a restart from finding none.
    database_.run("DELETE FROM staging_area");
    database_.run("INSERT INTO staging_area VALUES (?, ?)", fieldText(area.szPath), area.ulCapacityKb);
    change.commit();
}

// Reserves nothing. `used` is the last number given out, and an unknown sequence counts as 0, so
// numbering starts at 1.
u64 Catalog::firstUnreserved(std::string_view sequence)
{
    return database_.value<u64>("SELECT used FROM sequences WHERE name = ?", sequence).value_or(0) + 1;
}

u64 Catalog::reserveNumbers(std::string_view sequence, u64 count)
{
    const u64 first = firstUnreserved(sequence);
    // With 7 used and a count of 3, this stores 10 and returns 8, and the next call starts at 11.
    // The first use of a name inserts its row, later ones overwrite it. A count of 0 leaves the
    // sequence where it was, so the number returned is then not reserved.
    database_.run("INSERT INTO sequences VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET used = excluded.used",
                  sequence, first + count - 1);
    return first;
}

} // namespace lumaris::server
