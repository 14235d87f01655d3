/*
 * Runs the database layer against a real file in the temporary directory, with a fresh table for
 * each test. The tests cover the round trip of bound values, nested use of one statement, nested
 * transactions and the mapping of SQLite failures to error kinds. Each failure is provoked through
 * the public interface and read back as a kind by a small helper.
 */
#include "outside/sqlite/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace lumaris::sqlite {
namespace {

// Gives nullopt when the work succeeds, so a comparison with a kind fails then too. Exceptions of
// other types pass through to the test framework.
template <typename Work>
std::optional<ErrorKind> failureOf(Work work)
{
    try {
        work();
    } catch (const Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() { database_.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT, b BLOB)"); }
    ~DatabaseTest() override { Database::remove(path_); }

    void insert(int key) { database_.run("INSERT INTO t (k) VALUES (?)", key); }
    std::vector<int> keys() { return database_.column<int>("SELECT k FROM t ORDER BY k"); }

    // Must stay declared before database_, which is built from it. The process id keeps test
    // programs that run at the same time apart.
    std::string path_ = ::testing::TempDir() + "lumaris-sqlite-" + std::to_string(::getpid());
    Database database_{path_, OpenMode::CreateIfMissing};
};

TEST_F(DatabaseTest, ValuesComeBackAsTheyWereBound)
{
    // Eight bytes with a quote, a comment mark and a NUL. Without the length the string would end
    // at the NUL after six.
    const std::string awkward{"a'; --\0b", 8};
    database_.run("INSERT INTO t VALUES (?, ?, ?)", 1, awkward, Blob{0, 255});
    // A default string_view has a null data pointer and must still arrive as empty text, while the
    // empty optional must arrive as NULL.
    database_.run("INSERT INTO t VALUES (?, ?, ?)", 2, std::string_view{}, std::optional<Blob>{});

    EXPECT_EQ(database_.value<std::string>("SELECT v FROM t WHERE k = ?", 1), awkward);
    EXPECT_EQ(database_.value<Blob>("SELECT b FROM t WHERE k = ?", 1), (Blob{0, 255}));
    EXPECT_EQ(database_.value<std::string>("SELECT v FROM t WHERE k = ?", 2), "");
    EXPECT_EQ(database_.value<Blob>("SELECT b FROM t WHERE k = ?", 2), std::nullopt);
    EXPECT_EQ(database_.value<std::string>("PRAGMA journal_mode"), "wal");
}

TEST_F(DatabaseTest, TheSameStatementRunsNested)
{
    insert(1);
    insert(2);
    int pairs = 0;
    // The inner query has the same SQL while the outer is halfway through. Two outer rows times
    // two inner rows make 4; a shared cursor would disturb the outer loop.
    for (Rows outer = database_.query("SELECT k FROM t"); outer.next();)
        pairs += static_cast<int>(database_.column("SELECT k FROM t").size());
    EXPECT_EQ(pairs, 4);
}

TEST_F(DatabaseTest, OnlyCommittedWorkStays)
{
    {
        Transaction outer{database_};
        insert(1);
        {
            const Transaction abandoned{database_};
            insert(2);
        }
        outer.commit();
    }
    {
        // Row 3 is committed only into the outer transaction, which is then abandoned, so it
        // vanishes as well.
        const Transaction abandoned{database_};
        Transaction inner{database_};
        insert(3);
        inner.commit();
    }
    EXPECT_EQ(keys(), std::vector{1});
}

TEST_F(DatabaseTest, FailuresAreToldApart)
{
    insert(1);
    EXPECT_EQ(failureOf([&] { insert(1); }), ErrorKind::Constraint);
    EXPECT_EQ(failureOf([&] { Database{path_ + "-absent", OpenMode::Existing}; }), ErrorKind::Other);

    database_.setStopTest([] { return true; });
    // The recursion has no end, so only the stop test can finish this query.
    const char* endless =
        "WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n";
    EXPECT_EQ(failureOf([&] { database_.run(endless); }), ErrorKind::Interrupted);
    database_.setStopTest({});

    // Four pages of 4096 bytes hold 16,384 bytes, far less than the blob of 100,000.
    database_.execute("PRAGMA max_page_count = 4");
    EXPECT_EQ(failureOf([&] { database_.run("UPDATE t SET b = ?", Blob(100'000)); }), ErrorKind::Full);

    Database other{path_, OpenMode::Existing};
    // Holds the write lock until the test ends, so the insert below gives up after its 1 ms wait.
    // Reading the keys still works, as WAL readers are not blocked by a writer.
    const Transaction writer{other};
    database_.setLockWait(std::chrono::milliseconds{1});
    EXPECT_EQ(failureOf([&] { insert(2); }), ErrorKind::Busy);
    EXPECT_EQ(keys(), std::vector{1});
}

} // namespace
} // namespace lumaris::sqlite
