// One thread's connection to the database, with that thread's transaction. Only its thread uses it,
// between enter() and leave(); any thread may close it.
#pragma once

#include "outside/item-manager/engine/answer.h"
#include "outside/item-manager/sql/sql.h"

#include <atomic>
#include <mutex>

namespace lumaris::oim {

class Connection {
public:
    explicit Connection(const std::string& hostPath);

    /// They bracket an entry's work. Calls nest when an exit calls back in.
    void enter();
    void leave();
    bool isCalledByExit() const { return depth_ > 1; }
    bool isEntered() const { return depth_ > 0; }

    /// Backs out and disconnects: at once, or when the running call leaves.
    void close();
    bool isClosing() const { return closing_; }

    sql::Database& db() { return *db_; }
    /// What this connection has found of the definitions, for a search to guess with.
    sql::DefinitionGuesses& guesses() { return guesses_; }

    /// Runs `work` on one consistent view.
    Answer read(const std::function<Answer()>& work);
    /// Runs `work` with the write lock, as a part of the thread's transaction or else as one of its own.
    /// When it throws, nothing of it stays.
    Answer write(const std::function<Answer()>& work);

    void startTransaction();
    bool hasTransaction() const { return started_; }
    void commit();
    void backOut();

    /// On a full disk the database rolls back everything by itself. When that befalls an exit, the
    /// call that ran the exit must not go on as if its own work still stood.
    void requireUnbrokenTransaction();

    /// The stored object goes once the present work has been committed.
    void deleteAfterCommit(u32 object) { doomedObjects_.push_back(object); }
    std::vector<u32> takeCommittedDeletions();

private:
    void disconnect();
    Answer writeOnce(const std::function<Answer()>& work);

    std::mutex inUse_;
    std::atomic<bool> closing_ = false;
    unsigned depth_ = 0;
    unsigned openWrites_ = 0;

    std::optional<sql::Database> db_;
    sql::DefinitionGuesses guesses_;
    bool started_ = false;
    std::optional<sqlite::Transaction> written_; ///< begins at the started transaction's first write
    std::vector<u32> doomedObjects_;
};

} // namespace lumaris::oim
