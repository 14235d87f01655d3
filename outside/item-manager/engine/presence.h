// What one process holds of a database for as long as it lives: its logon, its user's seat, and the
// items that it has open for update.
//
// Each is a lock on a range of a file beside the database. So they all end with the process, however it
// dies; no transaction can undo them; and taking one never waits for the database's write lock.
// Any thread may call. A failure of the host is thrown as a Refusal.
#pragma once

#include "outside/item-manager/sql/sql.h"

#include <atomic>
#include <mutex>

namespace lumaris::oim {

class Presence {
public:
    explicit Presence(const std::string& databaseHostPath);
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;
    ~Presence() { leave(); }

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
    /// The user of another process that has the item open for update.
    std::optional<u16> otherUpdater(sql::ItemKey item);

private:
    std::mutex mutex_;
    int file_;
    std::atomic<bool> exclusive_ = false;
    std::optional<i64> seat_;
    std::map<sql::ItemKey, unsigned> lockCounts_;
};

} // namespace lumaris::oim
