// The statements behind the presence of a process on a database server: advisory locks of the
// server's session, which end with the session however its client ends, and what other sessions hold.
#include "outside/item-manager/sql/sql.h"

#include <algorithm>

namespace lumaris::oim::sql {
namespace {

/// The server keeps an advisory lock of two 32-bit numbers in an unsigned form of their bits.
i64 asStored(i32 number)
{
    return static_cast<i64>(static_cast<u32>(number));
}

/// Only the locks that sessions of this very database hold count, besides the caller's own.
constexpr std::string_view kForeignLock =
    "l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted AND l.pid <> pg_backend_pid() AND "
    "l.database = (SELECT oid FROM pg_database WHERE datname = current_database())";

/// The item above its user. The server's other kind of advisory lock, of one 64-bit key, keeps it apart
/// from the locks of two numbers.
i64 tagOf(ItemKey item, u16 user)
{
    return item << 16 | user;
}

// The server keeps 63 bytes of a session's name, in printable ASCII, and rewrites the rest. A machine's
// name that it would change, or one that looks like an id, goes as an id in the office's table of names
// instead, so that a name always equals itself as the other sessions see it.
constexpr size_t kLongestSessionName = 63;
constexpr char kIdMark = '#';

bool travelsAsItIs(std::string_view name)
{
    return name.size() <= kLongestSessionName && !name.starts_with(kIdMark) &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

std::optional<i32> lockSpace(Database& db)
{
    const auto oid = db.value<i64>("SELECT oid::int8 FROM pg_namespace WHERE nspname = current_schema()");
    return oid ? std::optional{static_cast<i32>(static_cast<u32>(*oid))} : std::nullopt;
}

LockAnswer tryLock(Database& db, i32 space, i32 key, bool shared)
{
    auto rows =
        db.query(shared ? "SELECT pg_try_advisory_lock_shared(?::int4, ?::int4)::int, pg_backend_pid()"
                        : "SELECT pg_try_advisory_lock(?::int4, ?::int4)::int, pg_backend_pid()",
                 space, key);
    rows.next();
    return {rows.integer(0) != 0, rows.integer(1)};
}

i64 waitForLock(Database& db, i32 space, i32 key)
{
    return db
        .value<i64>("SELECT pg_backend_pid() FROM (SELECT pg_advisory_lock(?::int4, ?::int4)) AS taken",
                    space, key)
        .value_or(0);
}

i64 sessionNumber(Database& db)
{
    return db.value<i64>("SELECT pg_backend_pid()").value_or(0);
}

void unlock(Database& db, i32 space, i32 key, bool shared)
{
    db.value<i64>(shared ? "SELECT pg_advisory_unlock_shared(?::int4, ?::int4)::int"
                         : "SELECT pg_advisory_unlock(?::int4, ?::int4)::int",
                  space, key);
}

LockAnswer tagItem(Database& db, ItemKey item, u16 user)
{
    auto rows =
        db.query("SELECT pg_try_advisory_lock_shared(?::int8)::int, pg_backend_pid()", tagOf(item, user));
    rows.next();
    return {rows.integer(0) != 0, rows.integer(1)};
}

void untagItem(Database& db, ItemKey item, u16 user)
{
    db.value<i64>("SELECT pg_advisory_unlock_shared(?::int8)::int", tagOf(item, user));
}

// The server shows a lock of one 64-bit key as its two halves, and only the holder of the item's own lock
// counts, so the tag needs no number of the database.
std::optional<u16> foreignTaggedUser(Database& db, i32 space, i32 key, ItemKey item)
{
    const i64 tag = tagOf(item, 0);
    return db.value<u16>(
        std::string{"SELECT t.objid::int8 % 65536 FROM pg_locks l JOIN pg_locks t ON t.pid = "
                    "l.pid AND t.database = l.database WHERE l.classid::int8 = ? AND "
                    "l.objid::int8 = ? AND "} +
            std::string{kForeignLock} +
            " AND t.locktype = 'advisory' AND t.objsubid = 1 AND t.granted AND "
            "t.classid::int8 = ? AND t.objid::int8 / 65536 = ?",
        asStored(space), asStored(key), tag >> 32, (tag & 0xFFFFFFFF) >> 16);
}

std::string nameSession(Database& db, std::string_view name)
{
    if (travelsAsItIs(name)) {
        db.value<std::string>("SELECT set_config('application_name', ?, false)", name);
        return std::string{name};
    }
    const sqlite::Blob bytes{name.begin(), name.end()};
    try {
        db.execute("CREATE TABLE IF NOT EXISTS machine_names (id TEXT PRIMARY KEY, name BYTEA NOT NULL)");
    } catch (const sqlite::Error& error) {
        // Another session made it at the same moment.
        if (error.kind() != sqlite::ErrorKind::Constraint)
            throw;
    }
    db.run("INSERT INTO machine_names VALUES ('#' || md5(?), ?) ON CONFLICT DO NOTHING", bytes, bytes);
    return db.value<std::string>("SELECT set_config('application_name', '#' || md5(?), false)", bytes)
        .value_or("");
}

std::string machineNamed(Database& db, const std::string& carried)
{
    if (!carried.starts_with(kIdMark))
        return carried;
    const auto name = db.value<sqlite::Blob>("SELECT name FROM machine_names WHERE id = ?", carried);
    return name ? std::string{name->begin(), name->end()} : carried;
}

std::vector<std::string> namesOfForeignHolders(Database& db, i32 space, i32 key)
{
    return db.column<std::string>(
        std::string{"SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                    "WHERE l.classid::int8 = ? AND l.objid::int8 = ? AND "} +
            std::string{kForeignLock},
        asStored(space), asStored(key));
}

} // namespace lumaris::oim::sql
