// What one process holds of a database for as long as it lives: its logon, its user's seat, and the
// items that it has open for update.
//
// They all end with the process, however it dies; no transaction can undo them; and taking one never
// waits for the database's write lock. A database in a file keeps them as locks on ranges of a file
// beside it, which serves the processes of one machine. A database on a server keeps them as locks of
// a session of the server's own, so that they hold across all the machines of an office.
// Any thread may call. A failure of the host is thrown as a Refusal, one of the server as sqlite::Error.
#pragma once

#include "outside/item-manager/sql/sql.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace lumaris::oim {

class Presence {
public:
    /// Where the machine keeps the database decides which kind it is.
    static std::unique_ptr<Presence> open(const std::string& databaseHostPath);

    Presence() = default;
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;
    virtual ~Presence() = default;

    /// Logs on, or changes the mode. False, and no change, when another process is in the way.
    bool enter(bool exclusive);
    bool isExclusive() const { return exclusive_; }
    /// Gives everything up, for good.
    void leave();

    /// Records that this process is the user's. With `oneMachineOnly` it does not while he is logged on
    /// at another machine, and answers that machine's name.
    std::optional<std::string> takeSeat(u16 user, const std::string& machine, bool oneMachineOnly);

    /// Takes the item for update, or answers the user of the other process that has it.
    std::optional<u16> lockItem(sql::ItemKey item, u16 user);
    /// Undoes one lockItem().
    void unlockItem(sql::ItemKey item);
    /// The user of another process that has the item open for update; for an item that this process has
    /// taken, the user of one that took it while this one's hold had lapsed.
    std::optional<u16> otherUpdater(sql::ItemKey item);

protected:
    // Each runs under the mutex. An item is taken once however often lockItem() is called.
    virtual bool takeLogon(bool exclusive) = 0;
    virtual void giveUpAll() = 0;
    virtual std::optional<std::string> seat(u16 user, const std::string& machine, bool oneMachineOnly) = 0;
    /// Nothing, or the user of another process that has it.
    virtual std::optional<u16> takeItem(sql::ItemKey item, u16 user) = 0;
    virtual void giveUpItem(sql::ItemKey item) = 0;
    virtual std::optional<u16> foreignUpdater(sql::ItemKey item) = 0;
    /// For an item that this process has taken: nothing while it holds it still, or the user of the
    /// process that took it meanwhile. Only a hold on a server can lapse, with the server's session.
    virtual std::optional<u16> takenMeanwhile(sql::ItemKey) { return std::nullopt; }

private:
    void requireEntered() const;

    std::mutex mutex_;
    bool left_ = false;
    std::atomic<bool> exclusive_ = false;
    std::map<sql::ItemKey, unsigned> lockCounts_;
};

/// Refuses as busy a wait for the seats that outlasted a database's wait for its lock.
[[noreturn]] void refuseAsSeatsHeldUp();

/// Keeps the presence in a file beside the database.
std::unique_ptr<Presence> presenceInFile(const std::string& databaseHostPath);
/// Keeps the presence on the server that holds the database.
std::unique_ptr<Presence> presenceOnServer(const std::string& databaseHostPath);

} // namespace lumaris::oim
