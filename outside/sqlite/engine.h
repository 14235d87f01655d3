// What a database engine gives the Database front: prepared statements and one connection's state.
//
// The front owns the engine and caches its statements; an engine never sees SQL built from a value.
// Failures are thrown as Error. One thread at a time uses an engine and its statements.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::sqlite {

using Blob = std::vector<std::uint8_t>;

enum class TransactionKind {
    Write, // takes what it needs at once, or fails early, so that what it reads stays true
    Read,  // one consistent view, which never waits for a writer
};

/// One prepared statement. Parameters count from 1, columns from 0.
class Statement {
public:
    virtual ~Statement() = default;

    virtual void bindNull(int index) = 0;
    virtual void bindInteger(int index, std::int64_t value) = 0;
    virtual void bindReal(int index, double value) = 0;
    virtual void bindText(int index, std::string_view text) = 0;
    virtual void bindBlob(int index, std::span<const std::uint8_t> blob) = 0;

    /// Steps to the next row; false when there is none.
    virtual bool step() = 0;
    /// Makes it ready to run again, without its parameters.
    virtual void reset() = 0;
    /// The rows that the finished INSERT, UPDATE or DELETE changed.
    virtual std::int64_t changes() = 0;

    virtual bool isNull(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual Blob blob(int column) const = 0;
};

/// Whose SQL a connection speaks, for the few statements that differ.
enum class Dialect { Sqlite, Postgres };

class Engine {
public:
    virtual ~Engine() = default;

    virtual Dialect dialect() const = 0;

    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    /// Statements without parameters, separated by semicolons.
    virtual void execute(const std::string& script) = 0;
    /// Runs bound queries of this engine in one exchange, where that saves waiting; each keeps its rows,
    /// or its failure, for its first step. An engine that gains nothing by it runs each at its first step.
    virtual void runTogether([[maybe_unused]] std::span<Statement* const> queries) {}

    /// Also true after a failure that left the transaction to be rolled back.
    virtual bool inTransaction() const = 0;
    virtual void begin(TransactionKind kind) = 0;
    /// Undoes whatever it can and swallows the failures, as a destructor must.
    virtual void rollBackQuietly(bool nested) = 0;

    virtual void setLockWait(std::chrono::milliseconds wait) = 0;
    /// An empty function removes the test.
    virtual void setStopTest(std::function<bool()> shouldStop) = 0;
    virtual std::vector<std::string> findDamage() = 0;
    virtual void compact() = 0;
};

std::unique_ptr<Engine> openSqlite(const std::string& hostPath, bool createIfMissing);

} // namespace lumaris::sqlite
