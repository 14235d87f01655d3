// The presence of a process on a database server: advisory locks of a session that the process keeps
// for this alone, in the number space of its database. The server ends them with the session, also when
// the client was killed. Keys: the logon, the guard of the seats, a mark for each seated user and for
// each user with items open for update (naming who has an item), and the items' own numbers.
//
// When the server has gone and come back, the new session takes again all that the old one held.
#include "outside/item-manager/engine/answer.h"
#include "outside/item-manager/engine/presence.h"
#include "platform/kernel/scope.h"

#include <climits>

namespace lumaris::oim {
namespace {

constexpr i32 kLogon = -1;
constexpr i32 kSeatGuard = -2;
constexpr i32 kSeatMarks = INT32_MIN;
constexpr i32 kUpdaterMarks = kSeatMarks + 0x10000;

i32 seatMark(u16 user)
{
    return kSeatMarks + user;
}

i32 updaterMark(u16 user)
{
    return kUpdaterMarks + user;
}

i32 itemLock(sql::ItemKey item)
{
    if (item <= 0 || item > INT32_MAX)
        refuse(Code::DatabaseFailed,
               "item " + std::to_string(item) + " lies beyond the server's lock numbers");
    return static_cast<i32>(item);
}

class ServerPresence final : public Presence {
public:
    explicit ServerPresence(const std::string& databaseHostPath)
        : hostPath_(databaseHostPath), db_(std::in_place, sql::connect(hostPath_, sqlite::OpenMode::Existing))
    {}
    ~ServerPresence() override { leave(); }

private:
    /// A session that was dropped is followed by a new one, which takes again what is still held.
    sql::Database& db()
    {
        if (!db_)
            db_.emplace(sql::connect(hostPath_, sqlite::OpenMode::Existing));
        return *db_;
    }

    /// None while the database's schema is still to be made; then nobody can be logged on to it.
    std::optional<i32> space()
    {
        if (!space_)
            space_ = sql::lockSpace(db());
        return space_;
    }

    i32 existingSpace()
    {
        const auto known = space();
        if (!known)
            refuse(Code::DatabaseFailed, "the database has no place on the server");
        return *known;
    }

    /// Takes a lock; a session that is not the one before has lost all the rest, which it takes again.
    bool take(i32 key, bool shared)
    {
        const sql::LockAnswer answer = sql::tryLock(db(), existingSpace(), key, shared);
        noteSession(answer.session);
        return answer.taken;
    }

    /// Never fails, since it also runs as a failure unwinds and as an item closes. A lock that cannot be
    /// given back goes with its whole session, which the server then ends.
    void give(i32 key, bool shared) noexcept
    {
        try {
            sql::unlock(db(), existingSpace(), key, shared);
        } catch (...) {
            db_.reset();
        }
    }

    void noteSession(i64 session)
    {
        const i64 before = std::exchange(session_, session);
        if (before == 0 || before == session || restoring_)
            return;
        restoring_ = true;
        const kernel::ScopeExit restored{[&] { restoring_ = false; }};
        // Whatever another process took meanwhile stays his.
        if (logon_)
            take(kLogon, !*logon_);
        if (seat_) {
            sql::nameSession(db(), seat_->machine);
            take(seatMark(seat_->user), true);
        }
        for (const auto& [user, count] : updaterMarks_)
            take(updaterMark(user), true);
        for (auto held = items_.begin(); held != items_.end();) {
            if (take(itemLock(held->first), false)) {
                ++held;
                continue;
            }
            dropMark(held->second);
            held = items_.erase(held);
        }
    }

    bool takeLogon(bool exclusive) override
    {
        if (!space())
            return true;
        if (logon_ == exclusive)
            return true;
        // Its own lock of the other mode never stands in the way, so the mode changes at once or not.
        if (!take(kLogon, !exclusive))
            return false;
        if (logon_)
            give(kLogon, !*logon_);
        logon_ = exclusive;
        return true;
    }

    void giveUpAll() override { db_.reset(); }

    std::optional<std::string> seat(u16 user, const std::string& machine, bool oneMachineOnly) override
    {
        const i32 space = existingSpace();
        noteSession(sql::waitForLock(db(), space, kSeatGuard));
        const kernel::ScopeExit releaseGuard{[&] { give(kSeatGuard, false); }};
        if (oneMachineOnly) {
            for (const std::string& other : sql::namesOfForeignHolders(db(), space, seatMark(user)))
                if (other != machine)
                    return other;
        }
        sql::nameSession(db(), machine);
        if (!seat_ || seat_->user != user) {
            take(seatMark(user), true);
            if (seat_)
                give(seatMark(seat_->user), true);
        }
        seat_ = Seat{user, machine};
        return std::nullopt;
    }

    // The mark comes before the item and goes after it, so that whoever sees the item sees the mark.
    std::optional<u16> takeItem(sql::ItemKey item, u16 user) override
    {
        const i32 key = itemLock(item);
        if (!updaterMarks_.contains(user))
            take(updaterMark(user), true);
        ++updaterMarks_[user];
        kernel::ScopeExit unmark{[&] { dropMark(user); }};
        while (!take(key, false)) {
            // He may let go between the two questions.
            if (const auto other = foreignUpdater(item))
                return other;
        }
        unmark.dismiss();
        items_[item] = user;
        return std::nullopt;
    }

    void giveUpItem(sql::ItemKey item) override
    {
        const auto held = items_.find(item);
        if (held == items_.end())
            return;
        const u16 user = held->second;
        items_.erase(held);
        give(itemLock(item), false);
        dropMark(user);
    }

    void dropMark(u16 user)
    {
        if (--updaterMarks_.at(user) != 0)
            return;
        updaterMarks_.erase(user);
        give(updaterMark(user), true);
    }

    std::optional<u16> foreignUpdater(sql::ItemKey item) override
    {
        const auto marks = sql::keysBesideForeign(db(), existingSpace(), itemLock(item), updaterMark(0),
                                                  updaterMark(UINT16_MAX));
        if (marks.empty())
            return std::nullopt;
        return static_cast<u16>(marks.front() - kUpdaterMarks);
    }

    struct Seat {
        u16 user;
        std::string machine;
    };

    std::string hostPath_;
    std::optional<sql::Database> db_;
    std::optional<i32> space_;
    i64 session_ = 0;
    bool restoring_ = false;
    std::optional<bool> logon_; ///< exclusive or not, once logged on
    std::optional<Seat> seat_;
    std::map<u16, unsigned> updaterMarks_;
    std::map<sql::ItemKey, u16> items_;
};

} // namespace

std::unique_ptr<Presence> presenceOnServer(const std::string& databaseHostPath)
{
    return std::make_unique<ServerPresence>(databaseHostPath);
}

} // namespace lumaris::oim
