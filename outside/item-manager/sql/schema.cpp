/*
 * Lays out a new folder database with one script, written in SQLite's words and respelled by
 * spokenBy() for PostgreSQL. createSchema() runs the script first and then adds the count of item
 * keys and the search guard, which both build on the script's tables. Nothing here looks for an
 * existing schema, so a second run on the same database fails at the first CREATE TABLE.
 */
#include "outside/item-manager/sql/sql.h"

namespace lumaris::oim::sql {
namespace {

// The respelling matches exact text, so the capitals and single spaces in " TEXT NOT NULL", "
// INTEGER PRIMARY KEY" and ") WITHOUT ROWID;" matter: a text column spelled otherwise would
// compare by the server's own collation. A table stands after those that it references, as
// PostgreSQL demands. `office` must keep exactly one row, since nextItemKey() updates and reads it
// without a WHERE. The unique index on `folder_items` stops an item from being linked twice to one
// folder, which its primary key, made of folder and place, would allow.
constexpr const char* kSchema = R"sql(
CREATE TABLE office (
    schema_version INTEGER NOT NULL,
    last_item      BIGINT NOT NULL
);
INSERT INTO office VALUES (1, 0);

CREATE TABLE identities (
    user_id  TEXT NOT NULL PRIMARY KEY,
    verifier TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE profile (
    section TEXT NOT NULL,
    name    TEXT NOT NULL,
    value   TEXT NOT NULL,
    PRIMARY KEY (section, name)
) WITHOUT ROWID;

CREATE TABLE attributes (
    number     INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    upper_name TEXT NOT NULL UNIQUE,
    type       INTEGER NOT NULL,
    length     INTEGER NOT NULL
);

CREATE TABLE classes (
    number     INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    upper_name TEXT NOT NULL UNIQUE
);

CREATE TABLE class_attributes (
    class     INTEGER NOT NULL REFERENCES classes,
    attribute INTEGER NOT NULL REFERENCES attributes,
    place     INTEGER NOT NULL,
    flags     INTEGER NOT NULL,
    PRIMARY KEY (class, attribute)
) WITHOUT ROWID;

-- A workbasket is an item too, and its number is that item's key.
CREATE TABLE workbaskets (
    number       INTEGER PRIMARY KEY,
    name         TEXT NOT NULL,
    upper_name   TEXT NOT NULL UNIQUE,
    item_limit   BIGINT NOT NULL,
    item_count   BIGINT NOT NULL DEFAULT 0 CHECK (item_count >= 0),
    last_arrival BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE workflows (
    number     INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    upper_name TEXT NOT NULL UNIQUE
);

CREATE TABLE workflow_steps (
    workflow   INTEGER NOT NULL REFERENCES workflows,
    workbasket BIGINT NOT NULL REFERENCES workbaskets,
    step       INTEGER NOT NULL,
    PRIMARY KEY (workflow, workbasket)
) WITHOUT ROWID;

-- The workbasket is a column, so no item can ever be in two.
CREATE TABLE items (
    item       INTEGER PRIMARY KEY,
    id         TEXT NOT NULL,
    type       INTEGER NOT NULL,
    class      INTEGER REFERENCES classes,
    created    BIGINT NOT NULL,
    holder     INTEGER,
    state      INTEGER NOT NULL DEFAULT 0,
    workflow   INTEGER REFERENCES workflows,
    step       INTEGER NOT NULL DEFAULT 0,
    suspended  INTEGER NOT NULL DEFAULT 0,
    workbasket BIGINT REFERENCES workbaskets,
    priority   INTEGER NOT NULL DEFAULT 0,
    place      BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX items_by_class ON items (class);
CREATE INDEX items_by_holder ON items (holder) WHERE holder IS NOT NULL;
-- It holds the filters' columns, so a filtered count reads no item.
CREATE INDEX items_by_workbasket ON items (workbasket, place, type, state, suspended)
    WHERE workbasket IS NOT NULL;

CREATE TABLE item_values (
    item      BIGINT NOT NULL REFERENCES items ON DELETE CASCADE,
    attribute INTEGER NOT NULL,
    value     TEXT NOT NULL,
    match_key TEXT NOT NULL,
    PRIMARY KEY (item, attribute)
) WITHOUT ROWID;
-- It holds the value too, so an exact match needs no second look-up.
CREATE INDEX items_by_value ON item_values (attribute, match_key, item, value);

CREATE TABLE folder_items (
    folder BIGINT NOT NULL REFERENCES items ON DELETE CASCADE,
    place  BIGINT NOT NULL,
    item   BIGINT NOT NULL REFERENCES items ON DELETE CASCADE,
    PRIMARY KEY (folder, place)
) WITHOUT ROWID;
CREATE UNIQUE INDEX folders_by_item ON folder_items (item, folder);

CREATE TABLE suspensions (
    item               INTEGER PRIMARY KEY REFERENCES items ON DELETE CASCADE,
    kind               INTEGER NOT NULL,
    wake_time          BIGINT NOT NULL,
    wake_workbasket    BIGINT NOT NULL REFERENCES workbaskets,
    arrival_workbasket BIGINT REFERENCES workbaskets
);
CREATE INDEX suspensions_by_time ON suspensions (wake_time);

CREATE TABLE awaited_classes (
    item    BIGINT NOT NULL REFERENCES suspensions ON DELETE CASCADE,
    place   INTEGER NOT NULL,
    class   INTEGER NOT NULL REFERENCES classes,
    arrived INTEGER NOT NULL,
    PRIMARY KEY (item, place)
) WITHOUT ROWID;

CREATE TABLE history (
    item     BIGINT NOT NULL REFERENCES items ON DELETE CASCADE,
    line     INTEGER NOT NULL,
    happened BIGINT NOT NULL,
    user_id  TEXT NOT NULL,
    event    TEXT NOT NULL,
    PRIMARY KEY (item, line)
) WITHOUT ROWID;
)sql";

} // namespace

void createSchema(Database& db)
{
    db.execute(spokenBy(db, kSchema));
    // Needs the script's tables, as the sequence goes on from the larger of office.last_item and
    // the highest item. In a new database these are 0 and null, so the first key is 0 + 1 = 1, the
    // same as the counter in `office` gives on SQLite.
    makeCountOfItemKeys(db);
    // Reads the earliest wake time from `suspensions` and puts triggers on that table and on those
    // of the definitions, so these must exist by now.
    makeSearchGuard(db);
}

} // namespace lumaris::oim::sql
