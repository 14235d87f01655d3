// Who holds what: the locks, opens and stages of the clients that are connected. A restart forgets it
// all. One thread at a time.
#pragma once

#include "outside/object-server/catalog/catalog.h"
#include "store/catalog.h"

#include <deque>
#include <functional>
#include <map>
#include <stop_token>
#include <unordered_map>

namespace lumaris::server {

/// A connection. It must be dropped from the ledger before it ends.
struct Client {
    /// Whether the other end has gone, though the connection's own thread may not have noticed yet.
    std::function<bool()> isGone = [] { return false; };
    std::string machine = {};      ///< Known from the first request that names it.
    std::deque<HOBJ> listing = {}; ///< What is left of its listing of a volume.
};

struct Lock {
    Client* holder = nullptr;
    LockToken token = kNoLockToken;
    bool isOvertaken = false; ///< A commit has changed the record since it was locked.
};

struct Open {
    Client* client = nullptr; ///< Null once it has gone, while its stage is still at work.
    OpenMode mode = OpenMode::Read;
    LockToken ownLock = kNoLockToken; ///< The lock that was taken for it, until it is staged.
    store::StageId stageId = store::kNoStage;
    bool isOvertaken = false; ///< Somebody else has committed since it began.
};

struct Stage {
    store::StageId id = store::kNoStage;
    HOBJ hObj = 0;
    Client* client = nullptr; ///< Null once it has gone: the stage then ends as soon as it is idle.
    OpenMode mode = OpenMode::Read;
    bool isRemote = false;

    bool isCopyTarget = false;
    std::optional<u8> copiedContentClass; ///< From the put that says that the copy was made.

    bool isReady = false;
    bool isBusy = false; ///< A thread works on it outside the server's lock.
    std::stop_source abort;

    std::string copyPath;  ///< Its file in the staging area, if it has one.
    u64 reservedBytes = 0; ///< Its share of the staging area's capacity.
};

class Ledger {
public:
    explicit Ledger(Catalog& catalog);

    // Each of these first drops the holders that have gone, so nobody is refused for their sake.
    Lock* lockOf(HOBJ hObj);
    std::vector<Open*> opensOf(HOBJ hObj);
    bool isOpen(HOBJ hObj) { return !opensOf(hObj).empty(); }

    /// Refuses with ObjectBusy when somebody has it, be it the same client.
    LockToken lockRecord(HOBJ hObj, Client& client);
    LockToken lockVolume(VolumeId volume, Client& client);
    /// Any other token does nothing.
    void unlockRecord(HOBJ hObj, LockToken token);
    void unlockVolume(VolumeId volume, LockToken token);

    void addOpen(HOBJ hObj, const Open& open);
    void removeOpen(HOBJ hObj, const Open* open);

    Stage& beginStage(HOBJ hObj, Open& open);
    Stage* findStage(store::StageId id);
    const std::map<store::StageId, Stage>& stages() const { return stages_; }
    /// Deletes its file. Its open stays for the client to close.
    void endStage(Stage& stage);
    /// Ends a stage that nobody wants any more, and its open: now, or when its thread has done.
    void abandonStage(Stage& stage);
    /// Tells those who hold the object that `stage` has changed it.
    void noteCommit(const Stage& stage);
    /// For an object that has been removed.
    void forgetLock(HOBJ hObj) { recordLocks_.erase(hObj); }

    void drop(const Client& client);
    void dropMachine(std::string_view machine);

private:
    using Locks = std::unordered_map<u32, Lock>;

    /// Numbers that carry on after a restart, so that what a client kept from before names nothing now.
    class Sequence {
    public:
        Sequence(Catalog& catalog, const char* name, u64 batch);
        u64 next();

    private:
        void reserve();

        Catalog& catalog_;
        const char* name_;
        u64 batch_;
        u64 next_ = 0;
        u64 end_ = 0;
    };

    Lock* liveLock(Locks& locks, u32 key);
    LockToken take(Locks& locks, u32 key, Client& client);
    void dropWhere(const std::function<bool(const Client&)>& matches);

    Locks recordLocks_;
    Locks volumeLocks_;
    std::multimap<HOBJ, Open> opens_;
    std::map<store::StageId, Stage> stages_;
    Sequence tokens_;
    Sequence stageIds_;
};

/// Whether two opens of one object tolerate each other.
bool canShare(OpenMode first, OpenMode second);

} // namespace lumaris::server
