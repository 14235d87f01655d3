// Where a folder database lives, and the statements that its engine spells in its own way.
//
// A database is known by a file on the machine's drives. Without a database server the file holds it;
// with one, the file's name names a schema on the server, and the file beside which the presence locks
// lie stays on the machine.
#include "outside/item-manager/settings.h"
#include "outside/item-manager/sql/sql.h"
#include "outside/postgres/postgres.h"

#include <filesystem>

namespace lumaris::oim::sql {
namespace {

constexpr std::string_view kSchemaPrefix = "oim_";
constexpr std::string_view kAllowedInName = "abcdefghijklmnopqrstuvwxyz0123456789_-";
/// The server cuts a longer name, so that two long names would meet in one schema.
constexpr size_t kLongestSchemaName = 63;

/// The name comes from a file that OIMCREATEDB checked, and is checked again, so that it can never
/// close the quotes around it.
std::string schemaNameOf(const std::string& hostPath)
{
    std::string name{kSchemaPrefix};
    for (const char c : std::filesystem::path{hostPath}.stem().string())
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name.size() == kSchemaPrefix.size() || name.size() > kLongestSchemaName ||
        name.find_first_not_of(kAllowedInName) != std::string::npos)
        throw sqlite::Error{sqlite::ErrorKind::Other, "no database can be named " + hostPath};
    return name;
}

/// Quoted, as the name may hold a "-".
std::string schemaOf(const std::string& hostPath)
{
    return '"' + schemaNameOf(hostPath) + '"';
}

struct Spelling {
    std::string_view portable;
    std::string_view postgres;
};

// The schema in SQLite's words, and what PostgreSQL says instead. Its row numbers are 64 bits wide,
// and its texts compare by their bytes, as SQLite's do, whatever the server's locale.
constexpr std::array kSchemaSpellings{
    Spelling{") WITHOUT ROWID;", ");"},
    Spelling{" INTEGER PRIMARY KEY", " BIGINT PRIMARY KEY"},
    Spelling{" TEXT NOT NULL", " TEXT COLLATE \"C\" NOT NULL"},
};

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool isOnServer()
{
    return databaseServer().has_value();
}

std::unique_ptr<sqlite::Engine> connect(const std::string& hostPath, sqlite::OpenMode mode)
{
    const auto server = databaseServer();
    if (!server)
        return sqlite::openSqlite(hostPath, mode == sqlite::OpenMode::CreateIfMissing);
    // A new database's schema is claimed before it is opened.
    return postgres::connect(*server, databasePassword(), schemaOf(hostPath));
}

bool isOnServerAlready(const std::string& hostPath)
{
    const auto server = databaseServer();
    if (!server)
        return false;
    Database db{postgres::connect(*server, databasePassword())};
    return db.exists("SELECT 1 FROM pg_namespace WHERE nspname = ?", schemaNameOf(hostPath));
}

bool claimOnServer(const std::string& hostPath)
{
    const std::string schema = schemaOf(hostPath);
    try {
        postgres::connect(*databaseServer(), databasePassword())->execute("CREATE SCHEMA " + schema);
        return true;
    } catch (const sqlite::Error& error) {
        // Two makers at once: the later one waits for the first and then finds its name taken.
        if (error.kind() != sqlite::ErrorKind::Lost && isOnServerAlready(hostPath))
            return false;
        throw;
    }
}

bool fitsOnServer(const std::string& hostPath)
{
    return !isOnServer() || kSchemaPrefix.size() + std::filesystem::path{hostPath}.stem().string().size() <=
                                kLongestSchemaName;
}

void removeDatabase(const std::string& hostPath)
{
    if (const auto server = databaseServer()) {
        Database db{postgres::connect(*server, databasePassword())};
        db.execute("DROP SCHEMA IF EXISTS " + schemaOf(hostPath) + " CASCADE");
    } else {
        Database::remove(hostPath);
    }
}

// A server keeps every version of a row that a transaction wrote until the transaction ends, and the next
// look at the row passes them all: with the office's counter, a transaction that makes many items would
// slow down with each one. On a server a sequence counts the keys instead, which keeps no versions. The
// keys that an undone transaction had taken are then not given again.
constexpr const char* kFindItemKeys =
    "SELECT 1 FROM pg_class WHERE relname = 'item_keys' AND relnamespace = current_schema()::regnamespace";
constexpr const char* kMakeItemKeys =
    "CREATE SEQUENCE item_keys; SELECT setval('item_keys', GREATEST((SELECT last_item FROM office), (SELECT "
    "max(item) FROM items), 0) + 1, false)";

ItemKey nextItemKey(Database& db)
{
    if (db.dialect() == sqlite::Dialect::Postgres)
        return db.value("SELECT nextval('item_keys')").value_or(kNoItem);
    db.run("UPDATE office SET last_item = last_item + 1");
    return db.value("SELECT last_item FROM office").value_or(kNoItem);
}

void makeCountOfItemKeys(Database& db)
{
    if (db.dialect() == sqlite::Dialect::Postgres)
        db.execute(kMakeItemKeys);
}

// In a transaction of its own, so that no key is taken before the count goes on from the last item.
void keepCountOfItemKeys(Database& db)
{
    if (db.dialect() != sqlite::Dialect::Postgres || db.exists(kFindItemKeys))
        return;
    try {
        sqlite::Transaction making{db};
        makeCountOfItemKeys(db);
        making.commit();
    } catch (const sqlite::Error&) {
        // Another program made it at the same moment.
        if (!db.exists(kFindItemKeys))
            throw;
    }
}

std::string spokenBy(const Database& db, std::string_view schema)
{
    std::string spoken{schema};
    if (db.dialect() == sqlite::Dialect::Postgres)
        for (const Spelling& spelling : kSchemaSpellings)
            replaceAll(spoken, spelling.portable, spelling.postgres);
    return spoken;
}

} // namespace lumaris::oim::sql
