// The presence of a process on a database server: advisory locks of a session that the process keeps
// for this alone, in the number space of its database. The server ends them with the session, also when
// the client was killed. Keys: the logon, the guard of the seats, a mark for each seated user, and the
// items' own numbers, each with a tag beside it that names the user who has it.
//
// When the server has gone and come back, or the session was dropped, the new session takes again all
// that the old one held. An item that another process took meanwhile stays his: this process may change it
// no more, though it still has it open.
#include "outside/item-manager/engine/answer.h"
#include "outside/item-manager/engine/presence.h"
#include "platform/kernel/scope.h"

#include <climits>

namespace lumaris::oim {
namespace {

constexpr i32 kLogon = -1;
constexpr i32 kSeatGuard = -2;
constexpr i32 kSeatMarks = INT32_MIN;

i32 seatMark(u16 user)
{
    return kSeatMarks + user;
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

    void tag(sql::ItemKey item, u16 user) { noteSession(sql::tagItem(db(), item, user).session); }

    /// Never fails, since it also runs as a failure unwinds and as an item closes. A lock that cannot be
    /// given back goes with its whole session, which the server then ends.
    template <typename Unlock>
    void giveBack(Unlock unlock) noexcept
    {
        try {
            unlock();
        } catch (...) {
            db_.reset();
        }
    }

    void give(i32 key, bool shared) noexcept
    {
        giveBack([&] { sql::unlock(db(), existingSpace(), key, shared); });
    }

    void untag(sql::ItemKey item, u16 user) noexcept
    {
        giveBack([&] { sql::untagItem(db(), item, user); });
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
        for (auto held = items_.begin(); held != items_.end();) {
            const auto [item, user] = *held;
            tag(item, user);
            const auto taker = takeOrName(item);
            if (!taker) {
                ++held;
                continue;
            }
            untag(item, user);
            lapsed_[item] = *taker;
            held = items_.erase(held);
        }
    }

    /// Nothing once it is taken, or the user of the other process that has it.
    std::optional<u16> takeOrName(sql::ItemKey item)
    {
        while (!take(itemLock(item), false)) {
            // He may let go between the two questions.
            if (const auto other = foreignUpdater(item))
                return other;
        }
        return std::nullopt;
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
        try {
            noteSession(sql::waitForLock(db(), space, kSeatGuard));
        } catch (const sqlite::Error& error) {
            // The server gives up at its setting for lock waits, which the engine makes the database's.
            if (error.kind() == sqlite::ErrorKind::Busy)
                refuseAsSeatsHeldUp();
            throw;
        }
        const kernel::ScopeExit releaseGuard{[&] { give(kSeatGuard, false); }};
        const std::string carried = sql::nameSession(db(), machine);
        if (oneMachineOnly) {
            for (const std::string& other : sql::namesOfForeignHolders(db(), space, seatMark(user)))
                if (other != carried)
                    return sql::machineNamed(db(), other);
        }
        if (!seat_ || seat_->user != user) {
            take(seatMark(user), true);
            if (seat_)
                give(seatMark(seat_->user), true);
        }
        seat_ = Seat{user, machine};
        return std::nullopt;
    }

    // The tag comes before the item and goes after it, so that whoever sees the item sees the tag.
    std::optional<u16> takeItem(sql::ItemKey item, u16 user) override
    {
        itemLock(item); // refuses a number beyond the locks before anything is taken
        tag(item, user);
        const i64 tagged = session_;
        kernel::ScopeExit unmark{[&] { untag(item, user); }};
        if (const auto other = takeOrName(item))
            return other;
        unmark.dismiss();
        // A tag of a session that has ended since went with it.
        if (session_ != tagged)
            tag(item, user);
        items_[item] = user;
        return std::nullopt;
    }

    void giveUpItem(sql::ItemKey item) override
    {
        if (lapsed_.erase(item) != 0)
            return;
        const auto held = items_.find(item);
        if (held == items_.end())
            return;
        const u16 user = held->second;
        items_.erase(held);
        give(itemLock(item), false);
        untag(item, user);
    }

    std::optional<u16> foreignUpdater(sql::ItemKey item) override
    {
        return sql::foreignTaggedUser(db(), existingSpace(), itemLock(item), item);
    }

    // The session's end is seen only by asking the server, which also makes the new one.
    std::optional<u16> takenMeanwhile(sql::ItemKey item) override
    {
        if (!lapsed_.contains(item))
            noteSession(sql::sessionNumber(db()));
        const auto lapsed = lapsed_.find(item);
        return lapsed != lapsed_.end() ? std::optional{lapsed->second} : std::nullopt;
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
    std::map<sql::ItemKey, u16> items_;
    /// Items open in this process that another has taken, with his user.
    std::map<sql::ItemKey, u16> lapsed_;
};

} // namespace

std::unique_ptr<Presence> presenceOnServer(const std::string& databaseHostPath)
{
    return std::make_unique<ServerPresence>(databaseHostPath);
}

} // namespace lumaris::oim
