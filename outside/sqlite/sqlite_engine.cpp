// The SQLite engine: one connection to a file, in WAL mode with synchronous=FULL.
#include "outside/sqlite/database.h"
#include "platform/kernel/testing.h"

#include <algorithm>
#include <thread>

#include <sqlite3.h>

namespace lumaris::sqlite {
namespace {

// The progress handler asks the stop test once per this many virtual machine instructions, so a
// smaller number reacts sooner to a stop but costs every query more calls.
constexpr int kInstructionsBetweenStopTests = 20'000;
// Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xFF gives 5, which is SQLITE_BUSY.
constexpr int kPrimaryCodeMask = 0xFF;

// SQLite's own back-off grows to 100 ms, with which a busy neighbour starves the waiter.
constexpr std::chrono::microseconds kLockPollStep{100};
// Caps a single sleep at 10 x 100 µs = 1 ms.
constexpr int kLongestLockPollInSteps = 10;

// Accepts primary and extended codes alike. SQLITE_OK also lands in Other, so callers must test
// for success themselves where it matters.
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
    // Only the first step of a run counts: a statement that has already returned a row is busy and
    // passes no second time. Writing statements and those without result columns are left out
    // here, since mayCommit covers the commits.
    if (!kernel::testing::isFaultPlanned() || sqlite3_stmt_busy(statement) != 0 ||
        sqlite3_stmt_readonly(statement) == 0 || sqlite3_column_count(statement) == 0)
        return;
    // The expanded text has the bound values in place of the question marks. It belongs to the
    // caller and must go back through sqlite3_free; it is null when memory or the length limit
    // runs out, and then the SQL with its placeholders serves instead.
    const std::unique_ptr<char, decltype(&sqlite3_free)> expanded{sqlite3_expanded_sql(statement),
                                                                  sqlite3_free};
    std::string query = sqlite3_db_filename(sqlite3_db_handle(statement), "main");
    query += ": ";
    query += expanded ? expanded.get() : sqlite3_sql(statement);
    query += ';';
    if (kernel::failed(kernel::testing::passQueryFaultPoint(query)))
        throw Error{ErrorKind::Other, "the database could not be read"};
}

class SqliteEngine;

// Owns one prepared statement and borrows its engine. It must be destroyed before the engine,
// because sqlite3_close refuses to close a connection that still has unfinalized statements.
class SqliteStatement final : public Statement {
public:
    SqliteStatement(SqliteEngine& engine, sqlite3_stmt* statement) : engine_{engine}, statement_{statement} {}
    ~SqliteStatement() override { sqlite3_finalize(statement_); }

    void bindNull(int index) override;
    void bindInteger(int index, std::int64_t value) override;
    void bindReal(int index, double value) override;
    void bindText(int index, std::string_view text) override;
    void bindBlob(int index, std::span<const std::uint8_t> blob) override;
    bool step() override;
    // Resetting alone keeps the old bindings, so they are cleared as well and a parameter left
    // unbound in the next run reads as NULL. The result of sqlite3_reset only repeats the failure
    // that the last step reported, so it is not checked.
    void reset() override
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    // The count belongs to the connection, not to this statement: it must be read before another
    // INSERT, UPDATE or DELETE completes there.
    std::int64_t changes() override { return sqlite3_changes64(sqlite3_db_handle(statement_)); }

    bool isNull(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const override { return sqlite3_column_int64(statement_, column); }
    double real(int column) const override { return sqlite3_column_double(statement_, column); }
    std::string text(int column) const override
    {
        // The text is fetched before its length, since fetching may convert the value and change
        // the byte count. Building from the length keeps embedded NULs, and a NULL column gives a
        // null pointer with length 0 and so an empty string; isNull tells the two apart.
        const unsigned char* first = sqlite3_column_text(statement_, column);
        return {first, first + sqlite3_column_bytes(statement_, column)};
    }
    Blob blob(int column) const override
    {
        const auto* first = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
        return {first, first + sqlite3_column_bytes(statement_, column)};
    }

private:
    SqliteEngine& engine_;
    sqlite3_stmt* statement_;
};

class SqliteEngine final : public Engine {
public:
    SqliteEngine(const std::string& hostPath, bool createIfMissing);
    // SQLite's callbacks hold this object's address, so a copy would leave them pointing at the
    // wrong engine and close the connection twice.
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;
    ~SqliteEngine() override { sqlite3_close(connection_); }

    Dialect dialect() const override { return Dialect::Sqlite; }
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    // Runs all statements of the script in turn and stops at the first that fails; those before it
    // keep their effect unless a transaction encloses them. Result rows are dropped.
    void execute(const std::string& script) override
    {
        check(sqlite3_exec(connection_, script.c_str(), nullptr, nullptr, nullptr));
    }
    // SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, also when an
    // error made it roll back by itself.
    bool inTransaction() const override { return sqlite3_get_autocommit(connection_) == 0; }
    // BEGIN IMMEDIATE takes the write lock at once, so a busy database is met here and not halfway
    // through the work. A plain BEGIN takes no lock until the first statement needs one.
    void begin(TransactionKind kind) override
    {
        execute(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    void rollBackQuietly(bool nested) override
    {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to remove it.
        // The name must match that of the savepoint opened for the nested transaction.
        const char* undo = nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK";
        // When only a part cannot be undone, the whole must not be committed.
        if (sqlite3_exec(connection_, undo, nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void setLockWait(std::chrono::milliseconds wait) override { lockWait_ = wait; }
    void setStopTest(std::function<bool()> shouldStop) override;
    std::vector<std::string> findDamage() override;
    // In WAL mode VACUUM writes the rebuilt database to the log; the checkpoint then carries it
    // into the main file and cuts the log to zero bytes. VACUUM fails inside a transaction.
    void compact() override { execute("VACUUM; PRAGMA wal_checkpoint(TRUNCATE)"); }

    void check(int result) const;

private:
    bool waitForLock(int attempt);
    bool mayCommit();
    void enterWalMode();
    std::vector<std::string> column(const char* sql);

    sqlite3* connection_ = nullptr;
    std::chrono::milliseconds lockWait_ = Database::kDefaultLockWait;
    // Start of the current wait, set by waitForLock at attempt 0 and compared with lockWait_ at
    // each later attempt.
    std::chrono::steady_clock::time_point waitingSince_;
    std::function<bool()> shouldStop_;
    // Why mayCommit refused the last commit. The hook can only answer yes or no to SQLite, so
    // check picks the reason up here.
    ErrorKind commitFailure_ = ErrorKind::Other;
};

void SqliteStatement::bindNull(int index)
{
    engine_.check(sqlite3_bind_null(statement_, index));
}

void SqliteStatement::bindInteger(int index, std::int64_t value)
{
    engine_.check(sqlite3_bind_int64(statement_, index, value));
}

void SqliteStatement::bindReal(int index, double value)
{
    engine_.check(sqlite3_bind_double(statement_, index, value));
}

void SqliteStatement::bindText(int index, std::string_view text)
{
    // A null pointer would bind NULL instead of the empty text.
    const char* bytes = text.empty() ? "" : text.data();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go
    // away before step. The explicit size lets embedded NULs through.
    engine_.check(sqlite3_bind_text64(statement_, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> blob)
{
    // An empty span may hold a null pointer, which would store NULL where a blob of length 0 was
    // meant.
    const void* bytes = blob.empty() ? static_cast<const void*>("") : blob.data();
    engine_.check(sqlite3_bind_blob64(statement_, index, bytes, blob.size(), SQLITE_TRANSIENT));
}

bool SqliteStatement::step()
{
    // Has to come before sqlite3_step, which makes the statement busy and would hide the start of
    // the run.
    passQueryFaultPoint(statement_);
    const int result = sqlite3_step(statement_);
    // ROW and DONE are both successes but differ from SQLITE_OK, so check would throw on them.
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        engine_.check(result);
    return result == SQLITE_ROW;
}

SqliteEngine::SqliteEngine(const std::string& hostPath, bool createIfMissing)
{
    const int create = createIfMissing ? SQLITE_OPEN_CREATE : 0;
    // NOMUTEX drops SQLite's own locking of the connection: two threads must not use this engine
    // or its statements at the same time.
    const int result = sqlite3_open_v2(hostPath.c_str(), &connection_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | create, nullptr);
    if (result != SQLITE_OK) {
        // The message lives in the connection, so the error is built before the close. A failed
        // open usually still leaves a handle that has to be closed.
        const Error failure{kindOf(result), sqlite3_errmsg(connection_)};
        sqlite3_close(connection_);
        throw failure;
    }

    const auto onBusy = [](void* self, int attempt) {
        return static_cast<SqliteEngine*>(self)->waitForLock(attempt) ? 1 : 0;
    };
    sqlite3_busy_handler(connection_, onBusy, this);
    // A nonzero answer makes SQLite turn the commit into a rollback, hence the inversion.
    const auto onCommit = [](void* self) { return static_cast<SqliteEngine*>(self)->mayCommit() ? 0 : 1; };
    sqlite3_commit_hook(connection_, onCommit, this);
    // The destructor does not run for an object whose constructor throws, so the connection is
    // closed by hand.
    try {
        enterWalMode();
        execute("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
    } catch (...) {
        sqlite3_close(connection_);
        throw;
    }
}

// Two processes that convert a new file at the same moment are refused without the busy handler.
void SqliteEngine::enterWalMode()
{
    const auto deadline = std::chrono::steady_clock::now() + lockWait_;
    for (;;) {
        const int result = sqlite3_exec(connection_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        // Success ends the loop too: kindOf gives Other for SQLITE_OK, and check then returns
        // quietly. A lock that outlasts the deadline is thrown as Busy.
        if (kindOf(result) != ErrorKind::Busy || std::chrono::steady_clock::now() >= deadline)
            return check(result);
        std::this_thread::sleep_for(kLockPollStep * kLongestLockPollInSteps);
    }
}

// SQLite calls this with the number of earlier calls for the same lock; false makes the waiting
// statement fail with SQLITE_BUSY. Sleeps grow from 100 µs to 1 ms at attempt 9. With a wait of 1
// ms the sleeps of 100, 200, 300 and 400 µs use it up, so attempt 4 gives up at the latest.
bool SqliteEngine::waitForLock(int attempt)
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
bool SqliteEngine::mayCommit()
{
    const kernel::Error error =
        kernel::testing::passWriteFaultPoint(sqlite3_db_filename(connection_, "main"));
    // Set before the refusal reaches SQLite, because the failing statement runs into check right
    // afterwards.
    commitFailure_ = error == kernel::Error::DiskFull ? ErrorKind::Full : ErrorKind::Other;
    return !kernel::failed(error);
}

void SqliteEngine::check(int result) const
{
    // A refused commit has the primary code SQLITE_CONSTRAINT, so without this test first it would
    // pass for a broken constraint. The extended code is that of the connection's latest failed
    // call, so check must follow the call it judges directly.
    if (result != SQLITE_OK && sqlite3_extended_errcode(connection_) == SQLITE_CONSTRAINT_COMMITHOOK)
        throw Error{commitFailure_, "the commit could not be written"};
    if (result != SQLITE_OK)
        throw Error{kindOf(result), sqlite3_errmsg(connection_)};
}

std::unique_ptr<Statement> SqliteEngine::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in NUL. PERSISTENT tells SQLite that
    // the statement will be kept and used many times.
    check(sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                             &statement, nullptr));
    return std::make_unique<SqliteStatement>(*this, statement);
}

void SqliteEngine::setStopTest(std::function<bool()> shouldStop)
{
    // Stored before the handler is installed, so the handler finds the new test. An empty function
    // removes the handler instead, as ask must not call an empty one.
    shouldStop_ = std::move(shouldStop);
    const auto ask = [](void* self) { return static_cast<SqliteEngine*>(self)->shouldStop_() ? 1 : 0; };
    // A nonzero answer aborts the running statement with SQLITE_INTERRUPT, which kindOf turns into
    // Interrupted. The plus sign turns the lambda into a function pointer, giving both branches a
    // common type.
    sqlite3_progress_handler(connection_, kInstructionsBetweenStopTests, shouldStop_ ? +ask : nullptr, this);
}

// Gathers the first column of every row as text. It prepares directly instead of through
// SqliteStatement, so these queries pass no query fault point.
std::vector<std::string> SqliteEngine::column(const char* sql)
{
    std::vector<std::string> values;
    sqlite3_stmt* handle = nullptr;
    check(sqlite3_prepare_v2(connection_, sql, -1, &handle, nullptr));
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owner{handle, sqlite3_finalize};
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(handle)) == SQLITE_ROW) {
        const unsigned char* first = sqlite3_column_text(handle, 0);
        values.emplace_back(first, first + sqlite3_column_bytes(handle, 0));
    }
    // The loop ends with DONE after the last row; anything else is a failure, and the rows
    // gathered so far are discarded by the throw.
    if (result != SQLITE_DONE)
        check(result);
    return values;
}

// Empty means no damage was found. A sound file answers the integrity check with the single row
// "ok", which is erased. That check does not cover foreign keys, so they are asked for separately;
// a table appears once per offending row.
std::vector<std::string> SqliteEngine::findDamage()
{
    std::vector<std::string> findings = column("PRAGMA integrity_check");
    std::erase(findings, "ok");
    for (const std::string& table : column("PRAGMA foreign_key_check"))
        findings.push_back("a row of " + table + " refers to a row that is missing");
    return findings;
}

} // namespace

std::unique_ptr<Engine> openSqlite(const std::string& hostPath, bool createIfMissing)
{
    return std::make_unique<SqliteEngine>(hostPath, createIfMissing);
}

} // namespace lumaris::sqlite
