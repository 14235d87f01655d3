/*
 * Lends prepared statements out of a cache keyed by their SQL and passes the remaining work to the
 * engine. Database::prepare takes a statement out of the cache, or has the engine prepare one, and
 * hands it to a Rows, which binds, steps and reads it. When the Rows ends, the statement is reset
 * and goes back to the cache, so the Database has to live longer. Transaction opens a real
 * transaction or a savepoint, depending on the state it finds.
 */
#include "outside/sqlite/database.h"

#include <filesystem>

namespace lumaris::sqlite {
namespace {

// Generated queries differ without end; the fixed ones of a program fit many times over.
constexpr std::size_t kMaxIdleStatements = 512;

} // namespace

Rows::Rows(Database& database, Cache::node_type statement)
    : database_{&database}, statement_{std::move(statement)}
{}

// The moved-from node handle is empty, which is how the destructor knows that it has nothing to
// give back.
Rows::Rows(Rows&& other) noexcept = default;

Rows::~Rows()
{
    if (!statement_)
        return;
    // The reset drops the parameters, so the next Rows starts clean with its count at 0. Clearing
    // a full cache spares the statements in use, which are not in it.
    handle().reset();
    if (database_->idleStatements_.size() >= kMaxIdleStatements)
        database_->idleStatements_.clear();
    database_->idleStatements_.insert(std::move(statement_));
}

// The count rises before it is used, as parameters count from 1: binding 5 and then "x" fills
// parameters 1 and 2.
Rows& Rows::bind(std::nullopt_t)
{
    handle().bindNull(++boundCount_);
    return *this;
}

Rows& Rows::bindInteger(std::int64_t value)
{
    handle().bindInteger(++boundCount_, value);
    return *this;
}

Rows& Rows::bind(double value)
{
    handle().bindReal(++boundCount_, value);
    return *this;
}

Rows& Rows::bind(std::string_view text)
{
    handle().bindText(++boundCount_, text);
    return *this;
}

Rows& Rows::bind(std::span<const std::uint8_t> blob)
{
    handle().bindBlob(++boundCount_, blob);
    return *this;
}

bool Rows::next()
{
    return handle().step();
}

bool Rows::isNull(int column) const
{
    return handle().isNull(column);
}

std::int64_t Rows::integer(int column) const
{
    return handle().integer(column);
}

double Rows::real(int column) const
{
    return handle().real(column);
}

std::string Rows::text(int column) const
{
    return handle().text(column);
}

Blob Rows::blob(int column) const
{
    return handle().blob(column);
}

Database::Database(const std::string& hostPath, OpenMode mode)
    : engine_{openSqlite(hostPath, mode == OpenMode::CreateIfMissing)}
{}

Database::Database(std::unique_ptr<Engine> engine) : engine_{std::move(engine)} {}

Database::~Database()
{
    // The statements belong to the engine's connection, so they go first.
    idleStatements_.clear();
}

void Database::execute(const std::string& script)
{
    engine_->execute(script);
}

Rows Database::prepare(std::string_view sql)
{
    auto idle = idleStatements_.find(sql);
    if (idle == idleStatements_.end())
        idle = idleStatements_.emplace(sql, engine_->prepare(sql));
    return {*this, idleStatements_.extract(idle)};
}

// The count of changes is valid only once the statement has finished, hence the stepping to the
// end.
std::int64_t Database::finish(Rows rows)
{
    while (rows.next()) {
    }
    return rows.handle().changes();
}

void Database::runTogether(std::span<Rows* const> queries)
{
    std::vector<Statement*> statements;
    for (Rows* rows : queries)
        statements.push_back(&rows->handle());
    engine_->runTogether(statements);
}

bool Database::inTransaction() const
{
    return engine_->inTransaction();
}

void Database::setStopTest(std::function<bool()> shouldStop)
{
    engine_->setStopTest(std::move(shouldStop));
}

std::vector<std::string> Database::findDamage()
{
    return engine_->findDamage();
}

void Database::compact()
{
    engine_->compact();
}

void Database::remove(const std::string& hostPath)
{
    // The log goes first: left behind, it would be replayed into the next database of this name.
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
        std::error_code failure;
        // A missing file is no failure to std::filesystem::remove, so absent logs are passed over.
        std::filesystem::remove(hostPath + suffix, failure);
        if (failure)
            throw Error{ErrorKind::Other, "cannot delete " + hostPath + suffix + ": " + failure.message()};
    }
}

Transaction::Transaction(Database& database, Kind kind)
    : database_{database}, nested_{database.inTransaction()}
{
    if (nested_)
        database_.run("SAVEPOINT nested");
    else
        database_.engine_->begin(kind);
}

Transaction::~Transaction()
{
    if (committed_ || !database_.inTransaction())
        return;
    database_.engine_->rollBackQuietly(nested_);
}

// The flag is set last: if the statement throws, the destructor still rolls back. A released
// savepoint becomes permanent only with the outer commit.
void Transaction::commit()
{
    database_.run(nested_ ? "RELEASE nested" : "COMMIT");
    committed_ = true;
}

} // namespace lumaris::sqlite
