#include "outside/postgres/postgres.h"

#include <array>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace lumaris::postgres {
namespace {

using sqlite::Blob;
using sqlite::Database;
using sqlite::ErrorKind;
using sqlite::Rows;
using sqlite::Transaction;

template <typename Work>
std::optional<ErrorKind> failureOf(Work work)
{
    try {
        work();
    } catch (const sqlite::Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

std::string clusterDirectory()
{
    const char* state = std::getenv("LUMARIS_TEST_POSTGRES");
    std::ifstream file{state != nullptr ? state : ""};
    std::string directory;
    std::getline(file, directory);
    return directory;
}

/// A database of its own on the run's cluster.
class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        Database{connect(server_ + "postgres")}.execute("CREATE DATABASE " + name_);
        database_.emplace(connect(connection_));
        database_->execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT, b BYTEA)");
    }
    ~EngineTest() override
    {
        database_.reset();
        Database{connect(server_ + "postgres")}.execute("DROP DATABASE " + name_ + " WITH (FORCE)");
    }

    void insert(int key) { database_->run("INSERT INTO t (k) VALUES (?)", key); }
    /// As a server does that ends the session.
    void cutOff()
    {
        const auto backend = database_->value("SELECT pg_backend_pid()");
        Database{connect(connection_)}.value("SELECT pg_terminate_backend(?::integer)", *backend);
    }
    std::vector<int> keys() { return database_->column<int>("SELECT k FROM t ORDER BY k"); }

    std::string server_ = "host=" + clusterDirectory() + " user=lumaris dbname=";
    std::string name_ = "engine" + std::to_string(::getpid());
    std::string connection_ = server_ + name_;
    std::optional<Database> database_;
};

TEST_F(EngineTest, ValuesComeBackAsTheyWereBound)
{
    Database& db = *database_;
    const std::string awkward = "a'; -- \\ % _ \xE3\x81\x82";
    db.run("INSERT INTO t VALUES (?, ?, ?)", 1, awkward, Blob{0, 255, '\\'});
    db.run("INSERT INTO t VALUES (?, ?, ?)", 2, std::string_view{}, std::optional<Blob>{});

    EXPECT_EQ(db.value<std::string>("SELECT v FROM t WHERE k = ?", 1), awkward);
    EXPECT_EQ(db.value<Blob>("SELECT b FROM t WHERE k = ?", 1), (Blob{0, 255, '\\'}));
    EXPECT_EQ(db.value<std::string>("SELECT v FROM t WHERE k = ?", 2), "");
    EXPECT_EQ(db.value<Blob>("SELECT b FROM t WHERE k = ?", 2), std::nullopt);
    EXPECT_EQ(db.value<std::string>("SELECT v FROM t WHERE v LIKE ? ESCAPE '\\'", "a''%"), std::nullopt);
    EXPECT_EQ(db.value("SELECT k FROM t WHERE v = ? AND k = ?", awkward, 1), 1);
    EXPECT_EQ(db.value<double>("SELECT ? * 2", 1.25), 2.5);
    EXPECT_EQ(db.run("UPDATE t SET v = ? WHERE k > ?", "x", 0), 2);
}

TEST_F(EngineTest, OnlyCommittedWorkStaysAndStatementsNest)
{
    Database& db = *database_;
    {
        Transaction outer{db};
        insert(1);
        {
            const Transaction abandoned{db};
            insert(2);
        }
        outer.commit();
    }
    {
        const Transaction abandoned{db};
        Transaction inner{db};
        insert(3);
        inner.commit();
    }
    EXPECT_EQ(keys(), std::vector{1});
    insert(2);
    int pairs = 0;
    for (Rows outer = db.query("SELECT k FROM t"); outer.next();)
        pairs += static_cast<int>(db.column("SELECT k FROM t").size());
    EXPECT_EQ(pairs, 4);
}

TEST_F(EngineTest, FailuresAreToldApart)
{
    Database& db = *database_;
    insert(1);
    EXPECT_EQ(failureOf([&] { insert(1); }), ErrorKind::Constraint);
    EXPECT_EQ(failureOf([&] { Database{connect(server_ + "absent")}; }), ErrorKind::Lost);

    db.setStopTest([] { return true; });
    EXPECT_EQ(failureOf([&] { db.run("SELECT pg_sleep(60)"); }), ErrorKind::Interrupted);
    db.setStopTest({});

    {
        // A writer that cannot get the write lock in time fails as SQLite's busy one does, and leaves
        // no transaction behind.
        Database other{connect(connection_)};
        const Transaction writer{other};
        db.setLockWait(std::chrono::milliseconds{1});
        EXPECT_EQ(failureOf([&] { const Transaction second{db}; }), ErrorKind::Busy);
        EXPECT_FALSE(db.inTransaction());
    }
    db.setLockWait(Database::kDefaultLockWait);
    EXPECT_EQ(keys(), std::vector{1});
}

TEST_F(EngineTest, ALostConnectionIsMadeAgainOutsideATransaction)
{
    Database& db = *database_;
    insert(1);

    cutOff();
    EXPECT_EQ(failureOf([&] { insert(2); }), ErrorKind::Lost);
    EXPECT_EQ(keys(), std::vector{1}) << "the next statement reconnects, and prepares again";

    {
        Transaction broken{db};
        insert(3);
        cutOff();
        EXPECT_EQ(failureOf([&] { insert(4); }), ErrorKind::Lost);
        EXPECT_EQ(failureOf([&] { insert(5); }), ErrorKind::Lost) << "no half of a transaction is kept";
        EXPECT_EQ(failureOf([&] { broken.commit(); }), ErrorKind::Lost);
    }
    EXPECT_EQ(keys(), std::vector{1});
}

// A transaction's own commands travel with the statement that follows them.
TEST_F(EngineTest, SavepointsAndAViewTakeEffectWithTheirFirstStatement)
{
    Database& db = *database_;
    insert(1);
    {
        Transaction outer{db};
        {
            const Transaction empty{db};
        }
        {
            Transaction kept{db};
            insert(2);
            kept.commit();
        }
        {
            const Transaction undone{db};
            insert(3);
        }
        {
            // Undone after the inner one was released into it.
            const Transaction undone{db};
            Transaction inner{db};
            insert(4);
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(keys(), (std::vector{1, 2}));

    // Nothing of a view had been sent when the server dropped the connection, so it begins anew.
    cutOff();
    {
        const Transaction reader{db, Transaction::Kind::Read};
        EXPECT_TRUE(db.inTransaction());
        EXPECT_EQ(keys(), (std::vector{1, 2}));
        EXPECT_EQ(failureOf([&] { insert(5); }), ErrorKind::Other) << "a view writes nothing";
    }
    EXPECT_FALSE(db.inTransaction());
    insert(6);
    EXPECT_EQ(keys(), (std::vector{1, 2, 6}));
}

TEST_F(EngineTest, QueriesRunTogetherKeepEachTheirRowsOrTheirFailure)
{
    Database& db = *database_;
    insert(1);
    insert(2);
    const auto readTogether = [&] {
        const Transaction view{db, Transaction::Kind::Read};
        Rows count = db.query("SELECT count(*) FROM t");
        Rows largest = db.query("SELECT max(k) FROM t WHERE k < ?", 100);
        Rows none = db.query("SELECT k FROM t WHERE k < ?", 0);
        db.runTogether(std::array{&count, &largest, &none});
        EXPECT_FALSE(none.next());
        EXPECT_TRUE(largest.next() && count.next());
        return std::pair{count.integer(0), largest.integer(0)};
    };
    // Each view ends without waiting for the server, and the next one goes out with that end still
    // unanswered: it must see what another connection committed in between.
    Database other{connect(connection_)};
    for (int added = 0; added < 3; ++added) {
        const std::pair<std::int64_t, std::int64_t> expected{2 + added, added == 0 ? 2 : 9 + added};
        EXPECT_EQ(readTogether(), expected) << added;
        other.run("INSERT INTO t (k) VALUES (?)", 10 + added);
    }

    {
        // A failure shows at its own query, and the view can still end.
        const Transaction view{db, Transaction::Kind::Read};
        Rows before = db.query("SELECT min(k) FROM t");
        Rows failing = db.query("SELECT 1 / (k - k) FROM t");
        db.runTogether(std::array{&before, &failing});
        EXPECT_TRUE(before.next());
        EXPECT_EQ(before.integer(0), 1);
        EXPECT_EQ(failureOf([&] { failing.next(); }), ErrorKind::Other);
    }

    // Nothing of the view had been sent when the server dropped the connection, so it begins anew; and
    // inside a writer the queries see its own work.
    cutOff();
    EXPECT_EQ(readTogether().first, 5);
    {
        Transaction writer{db};
        insert(20);
        Rows count = db.query("SELECT count(*) FROM t");
        db.runTogether(std::array{&count});
        EXPECT_TRUE(count.next());
        EXPECT_EQ(count.integer(0), 6);
    }
    EXPECT_EQ(keys(), (std::vector{1, 2, 10, 11, 12}));
}

/// A database of its own, for a role that may not install the server's checker.
class UncheckedDatabase {
public:
    explicit UncheckedDatabase(std::string server) : server_{std::move(server)}
    {
        Database admin{connect(server_ + "postgres")};
        admin.execute("CREATE ROLE " + name_ + " LOGIN");
        admin.execute("CREATE DATABASE " + name_ + " OWNER " + name_);
    }
    UncheckedDatabase(const UncheckedDatabase&) = delete;
    UncheckedDatabase& operator=(const UncheckedDatabase&) = delete;
    ~UncheckedDatabase()
    {
        Database admin{connect(server_ + "postgres")};
        admin.execute("DROP DATABASE " + name_ + " WITH (FORCE)");
        admin.execute("DROP ROLE " + name_);
    }

    Database connectAsItsRole() const
    {
        return Database{connect("host=" + clusterDirectory() + " user=" + name_ + " dbname=" + name_)};
    }

private:
    std::string server_;
    std::string name_ = "unchecked" + std::to_string(::getpid());
};

TEST_F(EngineTest, WithoutTheServersCheckerEachIndexIsCountedAgainstItsTable)
{
    EXPECT_EQ(database_->findDamage(), std::vector<std::string>{}) << "with the checker";

    const UncheckedDatabase unchecked{server_};
    Database db = unchecked.connectAsItsRole();
    db.execute("CREATE FUNCTION kept(v INTEGER) RETURNS BOOLEAN LANGUAGE sql IMMUTABLE AS 'SELECT true'; "
               "CREATE TABLE u (k INTEGER PRIMARY KEY, v INTEGER, w TEXT); CREATE INDEX u_kept ON u (v) "
               "WHERE kept(v); "
               "CREATE UNIQUE INDEX u_pair ON u (w, k) INCLUDE (v); INSERT INTO u SELECT n, n, 'x' FROM "
               "generate_series(1, 10) n");
    EXPECT_EQ(db.findDamage(), std::vector<std::string>{});
    EXPECT_FALSE(db.inTransaction());

    // The index was made by a rule that no longer holds, and leads to rows that it should not hold.
    db.execute("CREATE OR REPLACE FUNCTION kept(v INTEGER) RETURNS BOOLEAN LANGUAGE sql IMMUTABLE AS "
               "'SELECT v % 2 = 0'");
    EXPECT_EQ(db.findDamage(),
              std::vector<std::string>{"u_kept: its table holds 5 rows for it, but it leads to 10"});
}

TEST(PasswordTest, NoConnectionIsShownWithItsPassword)
{
    EXPECT_EQ(withoutPassword("host=db.office port=5433 dbname=folders user=lm password=s3cret"),
              "user=lm dbname=folders host=db.office port=5433");
    EXPECT_EQ(withoutPassword("postgresql://lm:s3cret@db.office:5433/folders"),
              "user=lm dbname=folders host=db.office port=5433");
}

// What a pipeline leaves on the connection must be read off it whatever ends the pipeline early, or
// the next statement would take an earlier one's answer.
TEST_F(EngineTest, AQueryStoppedOrCutOffInTheMiddleOfOthersLeavesTheNextTheirOwnAnswers)
{
    Database& db = *database_;
    insert(1);
    insert(2);
    for (int round = 0; round < 3; ++round) {
        {
            const Transaction view{db, Transaction::Kind::Read};
            Rows before = db.query("SELECT count(*) FROM t WHERE k > ?", round);
            Rows sleeping = db.query("SELECT pg_sleep(?)", 60);
            Rows skipped = db.query("SELECT k FROM t WHERE k >= ?", round);
            db.setStopTest([] { return true; });
            db.runTogether(std::array{&before, &sleeping, &skipped});
            db.setStopTest({});
            // The stop may come while the first one still runs.
            std::vector<std::optional<ErrorKind>> failures;
            for (Rows* rows : {&before, &sleeping, &skipped})
                failures.push_back(failureOf([&] { rows->next(); }));
            std::erase(failures, std::nullopt);
            ASSERT_FALSE(failures.empty());
            EXPECT_EQ(failures.front(), ErrorKind::Interrupted);
            EXPECT_EQ(failures.back(), ErrorKind::Other) << "the view had failed";
        }
        EXPECT_EQ(db.value("SELECT ?::integer + 0", 7 + round), 7 + round) << round;
        {
            const Transaction view{db, Transaction::Kind::Read};
            Rows next = db.query("SELECT ?::integer + 100", round);
            db.runTogether(std::array{&next});
            ASSERT_TRUE(next.next());
            EXPECT_EQ(next.integer(0), 100 + round);
        }
    }

    // The server ends the session between two answers: the view runs again whole on a new connection.
    const auto backend = db.value("SELECT pg_backend_pid()");
    {
        const Transaction view{db, Transaction::Kind::Read};
        Rows before = db.query("SELECT count(*) FROM t");
        Rows cutting = db.query("SELECT pg_terminate_backend(?::integer)", *backend);
        Rows after = db.query("SELECT k FROM t ORDER BY k");
        db.runTogether(std::array{&before, &cutting, &after});
        ASSERT_TRUE(before.next());
        EXPECT_EQ(before.integer(0), 2);
        EXPECT_TRUE(cutting.next());
        std::vector<std::int64_t> read;
        while (after.next())
            read.push_back(after.integer(0));
        EXPECT_EQ(read, (std::vector<std::int64_t>{1, 2}));
    }
    EXPECT_NE(db.value("SELECT pg_backend_pid()"), backend);
    insert(3);
    EXPECT_EQ(keys(), (std::vector{1, 2, 3}));
}

// A lost connection ends its transaction on the server; no later statement of it may run on a new one.
TEST_F(EngineTest, NoStatementOfATransactionWhoseConnectionWasLostRunsOnANewOne)
{
    Database& db = *database_;
    insert(1);
    const auto ownSession = [&] { return *db.value("SELECT pg_backend_pid()"); };
    {
        const Transaction view{db, Transaction::Kind::Read};
        const std::int64_t session = ownSession();
        Rows before = db.query("SELECT count(*) FROM t");
        Rows cutting = db.query("SELECT pg_terminate_backend(?::integer)", session);
        Rows skipped = db.query("SELECT k FROM t");
        db.runTogether(std::array{&before, &cutting, &skipped});
        EXPECT_TRUE(before.next());
        EXPECT_EQ(failureOf([&] { cutting.next(); }), ErrorKind::Lost);
        EXPECT_EQ(failureOf([&] { skipped.next(); }), ErrorKind::Lost) << "read on another connection";
        EXPECT_EQ(failureOf([&] { ownSession(); }), ErrorKind::Lost);
    }
    {
        // The savepoint goes with the statement that meets the lost connection.
        Transaction writer{db};
        insert(2);
        cutOff();
        EXPECT_EQ(failureOf([&] {
                      Transaction nested{db};
                      insert(3);
                      nested.commit();
                  }),
                  ErrorKind::Lost);
        EXPECT_EQ(failureOf([&] { insert(4); }), ErrorKind::Lost) << "written on another connection";
        EXPECT_EQ(failureOf([&] { writer.commit(); }), ErrorKind::Lost) << "an empty transaction committed";
    }
    EXPECT_EQ(keys(), std::vector{1});
}

TEST_F(EngineTest, ATransactionWhoseSavepointCouldNotBeUndoneRefusesAllButItsRollback)
{
    Database& db = *database_;
    insert(1);
    {
        Transaction writer{db};
        insert(2);
        {
            Transaction nested{db};
            insert(3);
            // Taken away behind the engine's back, so that undoing it fails on a working connection.
            db.execute("RELEASE nested");
        }
        EXPECT_TRUE(db.inTransaction());
        EXPECT_EQ(failureOf([&] { insert(4); }), ErrorKind::Other) << "written outside the transaction";
        EXPECT_EQ(failureOf([&] { db.execute("SELECT 1"); }), ErrorKind::Other);
        {
            // The server has let go of its locks already.
            Database other{connect(connection_)};
            Transaction theirs{other};
            other.run("INSERT INTO t (k) VALUES (?)", 7);
            theirs.commit();
        }
        EXPECT_EQ(failureOf([&] { writer.commit(); }), ErrorKind::Other) << "a lost transaction committed";
    }
    EXPECT_FALSE(db.inTransaction());
    insert(5);
    EXPECT_EQ(keys(), (std::vector{1, 5, 7}));
}
} // namespace
} // namespace lumaris::postgres
