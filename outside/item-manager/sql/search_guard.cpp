// The row that tells a search whether what it found of the definitions before still holds and whether any
// item is due, so that it can trust both without looking them up. The database's own triggers keep it, so
// that no writer can leave it behind: not one of this program, nor another program, nor a hand at the
// database.
#include "outside/item-manager/sql/columns.h"

#include <limits>
#include <random>

namespace lumaris::oim::sql {
namespace {

/// Later than every wake time.
constexpr i64 kNeverStamp = std::numeric_limits<i64>::max();

constexpr std::array kDefinitionTables{"attributes", "classes", "class_attributes"};

std::string firstWakeTime()
{
    return "(SELECT coalesce(min(wake_time), " + std::to_string(kNeverStamp) + ") FROM suspensions)";
}

/// A wake time set earlier than the earliest is the earliest now; one that goes away or moves later may
/// have been it, and the earliest is looked for again then.
std::string lowerFirstWake(std::string_view wakeTime)
{
    return "UPDATE search_guard SET first_wake = " + std::string{wakeTime} + " WHERE first_wake > " +
           std::string{wakeTime};
}

std::string findFirstWake()
{
    return "UPDATE search_guard SET first_wake = " + firstWakeTime() + " WHERE first_wake <> " +
           firstWakeTime();
}

std::string sqliteTriggers()
{
    std::string triggers;
    for (const std::string_view table : kDefinitionTables)
        for (const std::string_view event : {"insert", "update", "delete"})
            triggers += "CREATE TRIGGER " + std::string{table} + "_" + std::string{event} + " AFTER " +
                        std::string{event} + " ON " + std::string{table} +
                        " BEGIN UPDATE search_guard SET definitions = definitions + 1; END;\n";
    triggers += "CREATE TRIGGER suspension_made AFTER INSERT ON suspensions BEGIN " +
                lowerFirstWake("NEW.wake_time") + "; END;\n";
    triggers += "CREATE TRIGGER suspension_moved AFTER UPDATE OF wake_time ON suspensions BEGIN " +
                findFirstWake() + "; END;\n";
    triggers += "CREATE TRIGGER suspension_ended AFTER DELETE ON suspensions BEGIN " + findFirstWake() +
                " AND first_wake = OLD.wake_time; END;\n";
    return triggers;
}

/// The functions find the guard in the schema that they were made in, whoever calls them.
std::string postgresTriggers()
{
    const auto function = [](std::string_view name, const std::string& body) {
        return "CREATE FUNCTION " + std::string{name} +
               "() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS $$ BEGIN " + body +
               "; RETURN NULL; END $$;\n";
    };
    std::string triggers =
        function("count_change_of_definitions", "UPDATE search_guard SET definitions = definitions + 1");
    for (const std::string_view table : kDefinitionTables)
        triggers += "CREATE TRIGGER " + std::string{table} +
                    "_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + std::string{table} +
                    " FOR EACH STATEMENT EXECUTE FUNCTION count_change_of_definitions();\n";
    // A writer who does not take the database's write lock may change wake times beside another: each
    // holds the guard from its first change of a wake time, so that the other waits for its commit and
    // then finds the earliest with what it changed.
    const std::string holdGuard = "PERFORM FROM search_guard FOR UPDATE; ";
    triggers += function("lower_first_wake", holdGuard + lowerFirstWake("NEW.wake_time"));
    triggers += function("find_first_wake", holdGuard + findFirstWake() +
                                                " AND (TG_OP = 'UPDATE' OR first_wake = OLD.wake_time)");
    triggers += "CREATE TRIGGER suspension_made AFTER INSERT ON suspensions FOR EACH ROW EXECUTE FUNCTION "
                "lower_first_wake();\n"
                "CREATE TRIGGER suspension_moved_or_ended AFTER UPDATE OF wake_time OR DELETE ON suspensions "
                "FOR EACH ROW EXECUTE FUNCTION find_first_wake();\n";
    return triggers;
}

bool hasSearchGuard(Database& db)
{
    if (db.dialect() == sqlite::Dialect::Postgres)
        return db.exists("SELECT 1 FROM pg_class WHERE relname = 'search_guard' AND relnamespace = "
                         "current_schema()::regnamespace");
    return db.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'search_guard'");
}

} // namespace

// The count of changes starts anywhere, so that a database made again under the same name does not
// count as the one that was.
void makeSearchGuard(Database& db)
{
    std::random_device random;
    const i64 start = static_cast<i64>((u64{random()} << 30 ^ u64{random()}) & ((u64{1} << 62) - 1));
    db.execute("CREATE TABLE search_guard (definitions BIGINT NOT NULL, first_wake BIGINT NOT NULL)");
    db.run("INSERT INTO search_guard VALUES (?, " + firstWakeTime() + ")", start);
    db.execute(db.dialect() == sqlite::Dialect::Postgres ? postgresTriggers() : sqliteTriggers());
}

void keepSearchGuard(Database& db)
{
    if (hasSearchGuard(db))
        return;
    try {
        sqlite::Transaction making{db};
        if (!hasSearchGuard(db))
            makeSearchGuard(db);
        making.commit();
    } catch (const sqlite::Error&) {
        // Another program made it at the same moment.
        if (!hasSearchGuard(db))
            throw;
    }
}

bool SearchGuard::nothingDue() const
{
    return firstWake == kNeverStamp || firstWake > toStamp(kernel::localTime());
}

} // namespace lumaris::oim::sql
