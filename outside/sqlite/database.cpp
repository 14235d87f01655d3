#include "outside/sqlite/database.h"

#include "platform/kernel/testing.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <sqlite3.h>

namespace lumaris::sqlite {
namespace {

// Generated queries differ without end; the fixed ones of a program fit many times over.
constexpr std::size_t kMaxIdleStatements = 512;
constexpr int kInstructionsBetweenStopTests = 20'000;
constexpr int kPrimaryCodeMask = 0xFF;

// SQLite's own back-off grows to 100 ms, with which a busy neighbour starves the waiter.
constexpr std::chrono::microseconds kLockPollStep{100};
constexpr int kLongestLockPollInSteps = 10;

ErrorKind kindOf(int result)
{
    switch (result & kPrimaryCodeMask) {
    case SQLITE_BUSY:
        return ErrorKind::Busy;
    case SQLITE_FULL:
        return ErrorKind::Full;
    case SQLITE_CONSTRAINT:
        return ErrorKind::Constraint;
    case SQLITE_INTERRUPT:
        return ErrorKind::Interrupted;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ErrorKind::Damaged;
    default:
        return ErrorKind::Other;
    }
}

// SQLite reads its files itself, so each query that starts stands for them among the kernel layer's reads.
void passQueryFaultPoint(sqlite3_stmt* statement)
{
    if (!kernel::testing::isFaultPlanned() || sqlite3_stmt_busy(statement) != 0 ||
        sqlite3_stmt_readonly(statement) == 0 || sqlite3_column_count(statement) == 0)
        return;
    const std::unique_ptr<char, decltype(&sqlite3_free)> expanded{sqlite3_expanded_sql(statement),
                                                                  sqlite3_free};
    std::string query = sqlite3_db_filename(sqlite3_db_handle(statement), "main");
    query += ": ";
    query += expanded ? expanded.get() : sqlite3_sql(statement);
    query += ';';
    if (kernel::failed(kernel::testing::passQueryFaultPoint(query)))
        throw Error{ErrorKind::Other, "the database could not be read"};
}

} // namespace

void Rows::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Rows::Rows(Database& database, Cache::node_type statement)
    : database_{&database}, statement_{std::move(statement)}
{}

Rows::Rows(Rows&& other) noexcept = default;

Rows::~Rows()
{
    if (!statement_)
        return;
    sqlite3_reset(handle());
    sqlite3_clear_bindings(handle());
    if (database_->idleStatements_.size() >= kMaxIdleStatements)
        database_->idleStatements_.clear();
    database_->idleStatements_.insert(std::move(statement_));
}

Rows& Rows::bind(std::nullopt_t)
{
    database_->check(sqlite3_bind_null(handle(), ++boundCount_));
    return *this;
}

Rows& Rows::bindInteger(std::int64_t value)
{
    database_->check(sqlite3_bind_int64(handle(), ++boundCount_, value));
    return *this;
}

Rows& Rows::bind(double value)
{
    database_->check(sqlite3_bind_double(handle(), ++boundCount_, value));
    return *this;
}

Rows& Rows::bind(std::string_view text)
{
    // A null pointer would bind NULL instead of the empty text.
    const char* bytes = text.empty() ? "" : text.data();
    database_->check(
        sqlite3_bind_text64(handle(), ++boundCount_, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Rows& Rows::bind(std::span<const std::uint8_t> blob)
{
    const void* bytes = blob.empty() ? static_cast<const void*>("") : blob.data();
    database_->check(sqlite3_bind_blob64(handle(), ++boundCount_, bytes, blob.size(), SQLITE_TRANSIENT));
    return *this;
}

bool Rows::next()
{
    passQueryFaultPoint(handle());
    const int result = sqlite3_step(handle());
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        database_->check(result);
    return result == SQLITE_ROW;
}

bool Rows::isNull(int column) const
{
    return sqlite3_column_type(handle(), column) == SQLITE_NULL;
}

std::int64_t Rows::integer(int column) const
{
    return sqlite3_column_int64(handle(), column);
}

double Rows::real(int column) const
{
    return sqlite3_column_double(handle(), column);
}

std::string Rows::text(int column) const
{
    const unsigned char* first = sqlite3_column_text(handle(), column);
    return {first, first + sqlite3_column_bytes(handle(), column)};
}

Blob Rows::blob(int column) const
{
    const auto* first = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle(), column));
    return {first, first + sqlite3_column_bytes(handle(), column)};
}

void Database::Close::operator()(sqlite3* connection) const
{
    sqlite3_close(connection);
}

Database::Database(const std::string& hostPath, OpenMode mode)
{
    const int create = mode == OpenMode::CreateIfMissing ? SQLITE_OPEN_CREATE : 0;
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(hostPath.c_str(), &connection,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | create, nullptr);
    connection_.reset(connection);
    check(result);

    const auto onBusy = [](void* self, int attempt) {
        return static_cast<Database*>(self)->waitForLock(attempt) ? 1 : 0;
    };
    sqlite3_busy_handler(connection, onBusy, this);
    const auto onCommit = [](void* self) { return static_cast<Database*>(self)->mayCommit() ? 0 : 1; };
    sqlite3_commit_hook(connection, onCommit, this);
    enterWalMode();
    execute("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
}

Database::~Database() = default;

// Two processes that convert a new file at the same moment are refused without the busy handler.
void Database::enterWalMode()
{
    const auto deadline = std::chrono::steady_clock::now() + lockWait_;
    for (;;) {
        const int result =
            sqlite3_exec(connection_.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (kindOf(result) != ErrorKind::Busy || std::chrono::steady_clock::now() >= deadline)
            return check(result);
        std::this_thread::sleep_for(kLockPollStep * kLongestLockPollInSteps);
    }
}

bool Database::waitForLock(int attempt)
{
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        waitingSince_ = now;
        kernel::testing::noteLockWait();
    }
    if (now - waitingSince_ >= lockWait_)
        return false;
    std::this_thread::sleep_for(kLockPollStep * std::min(attempt + 1, kLongestLockPollInSteps));
    return true;
}

// SQLite writes its files itself, so each commit stands for them among the kernel layer's writes.
bool Database::mayCommit()
{
    const kernel::Error error =
        kernel::testing::passWriteFaultPoint(sqlite3_db_filename(connection_.get(), "main"));
    commitFailure_ = error == kernel::Error::DiskFull ? ErrorKind::Full : ErrorKind::Other;
    return !kernel::failed(error);
}

void Database::check(int result) const
{
    if (result != SQLITE_OK && sqlite3_extended_errcode(connection_.get()) == SQLITE_CONSTRAINT_COMMITHOOK)
        throw Error{commitFailure_, "the commit could not be written"};
    if (result != SQLITE_OK)
        throw Error{kindOf(result), sqlite3_errmsg(connection_.get())};
}

void Database::execute(const std::string& script)
{
    check(sqlite3_exec(connection_.get(), script.c_str(), nullptr, nullptr, nullptr));
}

Rows Database::prepare(std::string_view sql)
{
    auto idle = idleStatements_.find(sql);
    if (idle == idleStatements_.end()) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v3(connection_.get(), sql.data(), static_cast<int>(sql.size()),
                                 SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
        idle = idleStatements_.emplace(sql, Rows::Cache::mapped_type{statement});
    }
    return {*this, idleStatements_.extract(idle)};
}

std::int64_t Database::finish(Rows rows)
{
    while (rows.next()) {
    }
    return sqlite3_changes64(connection_.get());
}

bool Database::inTransaction() const
{
    return sqlite3_get_autocommit(connection_.get()) == 0;
}

void Database::setStopTest(std::function<bool()> shouldStop)
{
    shouldStop_ = std::move(shouldStop);
    const auto ask = [](void* self) { return static_cast<Database*>(self)->shouldStop_() ? 1 : 0; };
    sqlite3_progress_handler(connection_.get(), kInstructionsBetweenStopTests, shouldStop_ ? +ask : nullptr,
                             this);
}

std::vector<std::string> Database::findDamage()
{
    std::vector<std::string> findings = column<std::string>("PRAGMA integrity_check");
    std::erase(findings, "ok");
    for (const std::string& table : column<std::string>("PRAGMA foreign_key_check"))
        findings.push_back("a row of " + table + " refers to a row that is missing");
    return findings;
}

void Database::compact()
{
    execute("VACUUM; PRAGMA wal_checkpoint(TRUNCATE)");
}

void Database::remove(const std::string& hostPath)
{
    // The log goes first: left behind, it would be replayed into the next database of this name.
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
        std::error_code failure;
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
        database_.run(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction()
{
    if (committed_ || !database_.inTransaction())
        return;
    const char* undo = nested_ ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK";
    // When only a part cannot be undone, the whole must not be committed.
    if (sqlite3_exec(database_.connection_.get(), undo, nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(database_.connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    database_.run(nested_ ? "RELEASE nested" : "COMMIT");
    committed_ = true;
}

} // namespace lumaris::sqlite
