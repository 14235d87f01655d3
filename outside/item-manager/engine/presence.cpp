#include "outside/item-manager/engine/presence.h"

#include "outside/item-manager/engine/answer.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/scope.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::oim {
namespace {

struct Range {
    off_t start;
    off_t length;
};

// The file's contents are the seats: a user's number and his machine's name. A seat counts only while
// its bytes are locked. All other ranges lie far beyond the end of the file.
constexpr off_t kSeatSize = 64;
constexpr off_t kBeyondSeats = off_t{1} << 32;
constexpr Range kLogon{kBeyondSeats, 1};
constexpr Range kSeatGuard{kBeyondSeats + 2, 1};

// The length of an item's lock tells who holds it: one more than his number. The stride leaves a gap,
// since the host would merge two locks that touch.
constexpr off_t kFirstItem = off_t{1} << 33;
constexpr off_t kItemStride = off_t{1} << 17;

Range seatRange(i64 seat)
{
    return {seat * kSeatSize, kSeatSize};
}

Range itemRange(sql::ItemKey item, u16 user = UINT16_MAX)
{
    return {kFirstItem + item * kItemStride, off_t{user} + 1};
}

[[noreturn]] void refuseWithHostError()
{
    refuse(Code::DatabaseFailed, "lock file: " + std::generic_category().message(errno));
}

struct flock describe(short type, Range range)
{
    return {.l_type = type, .l_whence = SEEK_SET, .l_start = range.start, .l_len = range.length};
}

/// False when another process is in the way.
bool lock(int file, short type, Range range)
{
    struct flock request = describe(type, range);
    while (::fcntl(file, F_OFD_SETLK, &request) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return false;
        if (errno != EINTR)
            refuseWithHostError();
    }
    return true;
}

/// Waits as long as a database waits for its lock. A program that stopped while it held the guard, as one
/// in a debugger, holds up the others only so long.
void takeSeatGuard(int file)
{
    constexpr std::chrono::milliseconds kPollStep{1};
    const auto deadline = std::chrono::steady_clock::now() + sqlite::Database::kDefaultLockWait;
    while (!lock(file, F_WRLCK, kSeatGuard)) {
        if (std::chrono::steady_clock::now() >= deadline)
            refuseAsSeatsHeldUp();
        std::this_thread::sleep_for(kPollStep);
    }
}

void unlock(int file, Range range)
{
    struct flock request = describe(F_UNLCK, range);
    ::fcntl(file, F_OFD_SETLK, &request);
}

/// The length of another process's lock in the range.
std::optional<off_t> foreignLock(int file, Range range)
{
    struct flock probe = describe(F_WRLCK, range);
    if (::fcntl(file, F_OFD_GETLK, &probe) != 0)
        refuseWithHostError();
    return probe.l_type != F_UNLCK ? std::optional{probe.l_len} : std::nullopt;
}

std::optional<u16> updaterOf(int file, sql::ItemKey item)
{
    const auto length = foreignLock(file, itemRange(item));
    return length ? std::optional{static_cast<u16>(*length - 1)} : std::nullopt;
}

struct Seat {
    u16 user;
    std::string machine;
};

using SeatBytes = std::array<u8, kSeatSize>;
constexpr size_t kLongestSeatedName = kSeatSize - sizeof(u16);

/// As much of the machine's name as its seat keeps.
std::string_view fitted(std::string_view machine)
{
    return machine.substr(0, kLongestSeatedName);
}

std::optional<Seat> readSeat(int file, i64 seat)
{
    SeatBytes bytes{};
    const ssize_t count = ::pread(file, bytes.data(), bytes.size(), seatRange(seat).start);
    if (count < 0)
        refuseWithHostError();
    if (count == 0)
        return std::nullopt;
    ByteReader reader{bytes};
    const u16 user = reader.readU16();
    return Seat{user, std::string{reader.readPaddedText(reader.remaining())}};
}

void writeSeat(int file, i64 seat, const Seat& occupant)
{
    SeatBytes bytes{};
    ByteWriter writer{bytes};
    writer.writeU16(occupant.user);
    writer.writePaddedText(fitted(occupant.machine), kLongestSeatedName);
    if (::pwrite(file, bytes.data(), bytes.size(), seatRange(seat).start) != kSeatSize)
        refuseWithHostError();
}

class FilePresence final : public Presence {
public:
    // The file outlives its database, so that no process can ever hold locks on one that was deleted.
    explicit FilePresence(const std::string& databaseHostPath)
        : file_(
              ::open((databaseHostPath + "-locks").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR))
    {
        if (file_ < 0)
            refuseWithHostError();
    }
    ~FilePresence() override { leave(); }

private:
    bool takeLogon(bool exclusive) override { return lock(file_, exclusive ? F_WRLCK : F_RDLCK, kLogon); }

    void giveUpAll() override
    {
        // A child that is between its fork and its exec shares the locks, so closing alone is not enough.
        unlock(file_, {0, 0});
        ::close(std::exchange(file_, -1));
    }

    std::optional<std::string> seat(u16 user, const std::string& machine, bool oneMachineOnly) override
    {
        takeSeatGuard(file_);
        const kernel::ScopeExit releaseGuard{[&] { unlock(file_, kSeatGuard); }};

        for (i64 seat = 0; oneMachineOnly; ++seat) {
            const auto occupant = readSeat(file_, seat);
            if (!occupant)
                break;
            if (occupant->user == user && occupant->machine != fitted(machine) &&
                foreignLock(file_, seatRange(seat)))
                return occupant->machine;
        }
        for (i64 seat = 0; !seat_; ++seat) {
            if (lock(file_, F_WRLCK, seatRange(seat)))
                seat_ = seat;
        }
        writeSeat(file_, *seat_, {user, machine});
        return std::nullopt;
    }

    std::optional<u16> takeItem(sql::ItemKey item, u16 user) override
    {
        while (!lock(file_, F_WRLCK, itemRange(item, user))) {
            // He may let go between the two questions.
            if (const auto other = updaterOf(file_, item))
                return other;
        }
        return std::nullopt;
    }

    void giveUpItem(sql::ItemKey item) override { unlock(file_, itemRange(item)); }

    std::optional<u16> foreignUpdater(sql::ItemKey item) override { return updaterOf(file_, item); }

    int file_;
    std::optional<i64> seat_;
};

} // namespace

std::unique_ptr<Presence> Presence::open(const std::string& databaseHostPath)
{
    return sql::isOnServer() ? presenceOnServer(databaseHostPath) : presenceInFile(databaseHostPath);
}

std::unique_ptr<Presence> presenceInFile(const std::string& databaseHostPath)
{
    return std::make_unique<FilePresence>(databaseHostPath);
}

void refuseAsSeatsHeldUp()
{
    refuse(Code::DatabaseLocked,
           "another program has held the seats longer than the database waits for a lock");
}

bool Presence::enter(bool exclusive)
{
    const std::lock_guard guard{mutex_};
    if (left_ || !takeLogon(exclusive))
        return false;
    exclusive_ = exclusive;
    return true;
}

void Presence::leave()
{
    const std::lock_guard guard{mutex_};
    if (std::exchange(left_, true))
        return;
    lockCounts_.clear();
    giveUpAll();
}

void Presence::requireEntered() const
{
    if (left_)
        refuse(Code::DatabaseFailed, "the process has left the database");
}

std::optional<std::string> Presence::takeSeat(u16 user, const std::string& machine, bool oneMachineOnly)
{
    const std::lock_guard guard{mutex_};
    requireEntered();
    return seat(user, machine, oneMachineOnly);
}

std::optional<u16> Presence::lockItem(sql::ItemKey item, u16 user)
{
    const std::lock_guard guard{mutex_};
    requireEntered();
    const auto other = lockCounts_.contains(item) ? takenMeanwhile(item) : takeItem(item, user);
    if (other)
        return other;
    ++lockCounts_[item];
    return std::nullopt;
}

void Presence::unlockItem(sql::ItemKey item)
{
    const std::lock_guard guard{mutex_};
    const auto held = lockCounts_.find(item);
    if (held == lockCounts_.end() || --held->second != 0)
        return;
    lockCounts_.erase(held);
    giveUpItem(item);
}

std::optional<u16> Presence::otherUpdater(sql::ItemKey item)
{
    const std::lock_guard guard{mutex_};
    requireEntered();
    // Nobody else can have what this process holds.
    return lockCounts_.contains(item) ? takenMeanwhile(item) : foreignUpdater(item);
}

} // namespace lumaris::oim
