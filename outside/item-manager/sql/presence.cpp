// The statements behind the presence of a process on a database server: advisory locks of the
// server's session, which end with the session however its client ends, and what other sessions hold.
#include "outside/item-manager/sql/sql.h"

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

void unlock(Database& db, i32 space, i32 key, bool shared)
{
    db.value<i64>(shared ? "SELECT pg_advisory_unlock_shared(?::int4, ?::int4)::int"
                         : "SELECT pg_advisory_unlock(?::int4, ?::int4)::int",
                  space, key);
}

std::vector<i32> keysBesideForeign(Database& db, i32 space, i32 key, i32 first, i32 last)
{
    std::vector<i32> keys;
    auto rows = db.query(std::string{"SELECT m.objid::int8 FROM pg_locks l JOIN pg_locks m ON m.pid = l.pid "
                                     "AND m.database = l.database AND m.classid = l.classid "
                                     "WHERE l.classid::int8 = ? AND l.objid::int8 = ? AND "} +
                             std::string{kForeignLock} +
                             " AND m.locktype = 'advisory' AND m.objsubid = 2 AND m.granted AND "
                             "m.objid::int8 BETWEEN ? AND ?",
                         asStored(space), asStored(key), asStored(first), asStored(last));
    while (rows.next())
        keys.push_back(static_cast<i32>(static_cast<u32>(rows.integer(0))));
    return keys;
}

void nameSession(Database& db, std::string_view name)
{
    db.value<std::string>("SELECT set_config('application_name', ?, false)", name);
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
