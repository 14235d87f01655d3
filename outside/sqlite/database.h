// A small owner of one database connection, for the stand-ins that keep records.
//
// The engine is SQLite unless the connection was made with another one (see engine.h). An SQLite
// database runs in WAL mode with synchronous=FULL and foreign keys enforced, so a commit that has
// returned survives a power cut. Values reach SQL only as bound parameters, and statements are
// prepared once a connection. Failures are thrown as sqlite::Error; catch them before they cross an
// entry.
//
// One thread at a time may use a Database and its Rows. Use a connection for each thread.
#pragma once

#include "outside/sqlite/engine.h"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lumaris::sqlite {

enum class ErrorKind {
    Busy,        // another connection kept the write lock for the whole wait
    Full,        // no room on the disk
    Constraint,  // a key, a reference or a check was violated
    Interrupted, // the stop test answered true
    Damaged,     ///< the file is corrupt, or no database
    Conflict,    // a concurrent transaction won; the whole transaction may be tried again
    Lost,        // the connection to the database server broke
    Other,
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error{message}, kind_{kind} {}

    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

class Database;

/// A statement in use: its parameters, then its result rows. It must not outlive its Database.
class Rows {
public:
    Rows(Rows&& other) noexcept;
    Rows& operator=(Rows&&) = delete;
    ~Rows();

    /// Each call binds the next parameter, to a copy of the value.
    Rows& bind(std::nullopt_t);
    Rows& bind(double value);
    Rows& bind(std::string_view text);
    Rows& bind(std::span<const std::uint8_t> blob);

    template <typename T>
    requires std::integral<T> || std::is_enum_v<T> Rows& bind(T value)
    {
        return bindInteger(static_cast<std::int64_t>(value));
    }

    template <typename T>
    Rows& bind(const std::optional<T>& value)
    {
        return value ? bind(*value) : bind(std::nullopt);
    }

    /// Steps to the next row; false when there is none.
    bool next();

    /// Columns count from 0. NULL reads as zero or as empty.
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    Blob blob(int column) const;

    template <typename T>
    T get(int column) const
    {
        if constexpr (std::same_as<T, std::string>)
            return text(column);
        else if constexpr (std::same_as<T, Blob>)
            return blob(column);
        else if constexpr (std::floating_point<T>)
            return real(column);
        else
            return static_cast<T>(integer(column));
    }

private:
    friend class Database;

    using Cache = std::multimap<std::string, std::unique_ptr<Statement>, std::less<>>;

    Rows(Database& database, Cache::node_type statement);
    Rows& bindInteger(std::int64_t value);
    Statement& handle() const { return *statement_.mapped(); }

    Database* database_;
    Cache::node_type statement_;
    int boundCount_ = 0;
};

enum class OpenMode { Existing, CreateIfMissing };

class Database {
public:
    static constexpr std::chrono::milliseconds kDefaultLockWait{5000};

    /// An SQLite file.
    Database(const std::string& hostPath, OpenMode mode);
    explicit Database(std::unique_ptr<Engine> engine);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    /// Runs any number of statements that take no parameters, such as a schema.
    void execute(const std::string& script);

    template <typename... Parameters>
    [[nodiscard]] Rows query(std::string_view sql, const Parameters&... parameters)
    {
        Rows rows = prepare(sql);
        (rows.bind(parameters), ...);
        return rows;
    }

    /// Runs a statement to its end. Answers the rows that an INSERT, UPDATE or DELETE changed.
    template <typename... Parameters>
    std::int64_t run(std::string_view sql, const Parameters&... parameters)
    {
        return finish(query(sql, parameters...));
    }

    /// The first column of the first row; nothing when there is no row or the column is NULL.
    template <typename T = std::int64_t, typename... Parameters>
    std::optional<T> value(std::string_view sql, const Parameters&... parameters)
    {
        Rows rows = query(sql, parameters...);
        if (!rows.next() || rows.isNull(0))
            return std::nullopt;
        return rows.get<T>(0);
    }

    /// The first column of every row.
    template <typename T = std::int64_t, typename... Parameters>
    std::vector<T> column(std::string_view sql, const Parameters&... parameters)
    {
        std::vector<T> values;
        for (Rows rows = query(sql, parameters...); rows.next();)
            values.push_back(rows.get<T>(0));
        return values;
    }

    /// Bound queries that are still to be stepped, run in one exchange with a database server. Each
    /// one's rows are then read as usual, and a failure shows at its first step. A query that follows a
    /// failed one may fail too, since the failure can end the transaction.
    void runTogether(std::span<Rows* const> queries);

    template <typename... Parameters>
    bool exists(std::string_view sql, const Parameters&... parameters)
    {
        return query(sql, parameters...).next();
    }

    Dialect dialect() const { return engine_->dialect(); }

    /// False also after a failure that made SQLite roll the transaction back by itself.
    bool inTransaction() const;

    /// How long a statement waits for the write lock before it fails as Busy.
    void setLockWait(std::chrono::milliseconds wait) { engine_->setLockWait(wait); }

    /// The test is asked now and then during long statements; true fails them as Interrupted.
    /// An empty function removes it.
    void setStopTest(std::function<bool()> shouldStop);

    /// What SQLite's own consistency checks find; empty for a sound database.
    std::vector<std::string> findDamage();

    /// Rewrites the file without its free pages. No transaction may be open.
    void compact();

    /// Deletes a closed SQLite database together with its log files.
    static void remove(const std::string& hostPath);

private:
    friend class Rows;
    friend class Transaction;

    Rows prepare(std::string_view sql);
    std::int64_t finish(Rows rows);

    std::unique_ptr<Engine> engine_;
    /// A statement leaves the cache while it is in use, so the same SQL can run nested.
    Rows::Cache idleStatements_;
};

/// Rolls back unless it is committed. Inside another transaction it is a savepoint.
class Transaction {
public:
    using Kind = TransactionKind;

    explicit Transaction(Database& database, Kind kind = Kind::Write);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();

private:
    Database& database_;
    bool nested_;
    bool committed_ = false;
};

} // namespace lumaris::sqlite
