/*
 * Keeps the processes of a machine, and the run-time objects they hold, in one table mapped from a
 * host file. join() runs open(), which maps the table, then enrol(), which locks the byte of an id
 * and fills a process slot; then `joined` publishes the Registry. Slots change under a Lock, whose
 * public form also sweeps out what dead processes left. The host drops a process's locks on a file
 * when it closes any descriptor of that file, so `file_` must stay open and be the sole one.
 */
#include "platform/kernel/internal/registry.h"

#include "platform/kernel/internal/layout.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {

// Each process maps this at an address of its own, so a pointer stored here would mean nothing to
// another. A new file reads as zeros, which is an empty table. The `last` counters outlast
// reset().
struct Registry::Table {
    ProcessId lastProcessId;
    u16 lastHandle;
    u32 lastSerial;
    u32 usedSlots;
    u32 pipeEvents;
    std::atomic<u32> settingsChanges;
    Controls controls;
    ProcessSlot processes[kProcessSlots];
    Object objects[kObjectSlots];
};

namespace {

constexpr off_t kTableLockByte = 0;
constexpr int kSlotBits = 16;

std::atomic<Registry*> joined{nullptr};
std::atomic<ProcessId> chosenId{0};

struct flock byteRange(short type, off_t first, off_t count = 1)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = first;
    range.l_len = count;
    return range;
}

// F_SETLK fails at once when another process has the byte; F_SETLKW waits. The lock belongs to the
// whole process, so it does not keep that process's threads apart.
bool setLock(int fd, int command, short type, off_t byte)
{
    struct flock range = byteRange(type, byte);
    return uninterrupted([&] { return ::fcntl(fd, command, &range); }) == 0;
}

/// The host's id of another process that has a lock in the range; -1 when it is in a foreign namespace,
/// or the lock belongs to an open description rather than to a process.
int lockHolder(int fd, off_t first, off_t count)
{
    // F_GETLK does not report the caller's own process locks, so hostIdOf() and reserveId() treat
    // `self_` separately. Locks of an open description do show up, even this process's own.
    struct flock range = byteRange(F_WRLCK, first, count);
    if (::fcntl(fd, F_GETLK, &range) != 0 || range.l_type == F_UNLCK)
        return 0;
    return range.l_pid > 0 ? range.l_pid : -1;
}

using ReservedHost = i32;

off_t reservationOf(ProcessId process)
{
    return static_cast<off_t>(process) * static_cast<off_t>(sizeof(ReservedHost));
}

} // namespace

// pipe/log becomes PIPE\LOG. Lock::find() compares bytes exactly, so names must pass through here
// before they are stored or looked up. The length limit is the size of Object::nameBytes.
Result<std::string> canonicalName(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return Error::BadName;
    if (name.size() > kLongestName)
        return Error::NameTooLong;
    std::string result = upperAscii(name);
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

Registry* Registry::ifJoined()
{
    return joined.load(std::memory_order_acquire);
}

Registry& Registry::get()
{
    if (const Error error = join(); failed(error)) {
        const std::string reason{describe(error)};
        std::fprintf(stderr, "%s: cannot use the machine in %s: %s.%s\n", program_invocation_short_name,
                     machineDirectory().c_str(), reason.c_str(),
                     error == Error::NoMachine ? " Make one with \"lumaris init\"." : "");
        ::_exit(EXIT_FAILURE);
    }
    return *ifJoined();
}

Error Registry::join()
{
    if (ifJoined())
        return Error::None;

    static Immortal<std::mutex> joining;
    static Immortal<Registry> registry;
    const std::lock_guard guard{*joining};
    // Another thread may have joined while this one waited for the mutex.
    if (ifJoined())
        return Error::None;
    if (const Error error = registry->open(); failed(error))
        return error;
    if (const Error error = registry->enrol(); failed(error))
        return error;
    joined.store(&*registry, std::memory_order_release);
    return Error::None;
}

// Counts only before join(). A reservation takes precedence, and when the id is taken the search
// moves on to the table's counter.
void Registry::chooseId(ProcessId id)
{
    chosenId = id;
}

Error Registry::open()
{
    if (table_)
        return Error::None;
    if (!machineExists())
        return Error::NoMachine;

    // A backup may have left the run-time directories out.
    for (const std::string_view directory : {kRunDirectory, kObjectDirectory, kPipeDirectory})
        ::mkdir(inMachine(directory).c_str(), kPrivateDirectoryMode);
    directory_ = machineDirectory();
    objectDirectory_ = inMachine(kObjectDirectory);

    file_ = openHostFile(inMachine(kRegistryFile), O_RDWR | O_CREAT, kPrivateFileMode);
    if (!file_)
        return lastError();
    reservations_ = openHostFile(inMachine(kReservationFile), O_RDWR | O_CREAT, kPrivateFileMode);
    if (!reservations_)
        return lastError();
    // Reserved, so that a full disk cannot turn a store into a fault.
    if (const int error = ::posix_fallocate(file_.get(), 0, sizeof(Table)))
        return errorFromErrno(error);
    void* memory = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, file_.get(), 0);
    if (memory == MAP_FAILED)
        return lastError();
    ::madvise(memory, sizeof(Table), MADV_RANDOM);
    // Set last, because once it is set a repeated open() returns at once.
    table_ = static_cast<Table*>(memory);
    return Error::None;
}

/// The first process trusts nothing in the file, which may date from before a power failure.
void Registry::reset()
{
    // This forgets the objects without touching their slots; add() clears an old serial before it
    // takes a slot into use.
    table_->usedSlots = 0;
    for (ProcessSlot& process : table_->processes)
        process.id = 0;
    new (&table_->controls) Controls{};
    planFaultFromEnvironment(table_->controls);
    for (const std::string& name : listHostDirectory(objectDirectory_).valueOr({}))
        ::unlink((objectDirectory_ + '/' + name).c_str());
}

Error Registry::enrol()
{
    // The public Lock() would call get() and so join() again, while this thread still holds the
    // `joining` mutex.
    const Lock lock{*this};
    // Bytes 1 to 65535 stand for the ids, so a lock on one of them shows that another process is
    // using the table.
    if (lockHolder(file_.get(), 1, UINT16_MAX) == 0)
        reset();
    lock.removeDead();

    const auto processes = lock.processes();
    const auto slot = std::find_if(processes.begin(), processes.end(),
                                   [](const ProcessSlot& process) { return process.id == 0; });
    if (slot == processes.end())
        return Error::TooManyProcesses;

    if (!takeReservation())
        for (ProcessId id = chosenId;; id = ++table_->lastProcessId) {
            // The counter wraps through 0, which stands for no process. A reserved id may have no
            // lock in the registry file yet, so it needs its own check.
            if (id == 0 || isReserved(id))
                continue;
            if (setLock(file_.get(), F_SETLK, F_WRLCK, id)) {
                self_ = id;
                break;
            }
            if (errno != EAGAIN && errno != EACCES)
                return lastError();
        }
    slot_ = static_cast<size_t>(slot - processes.begin());
    copyText(slot->program, program_invocation_short_name);
    slot->id = self_;
    return Error::None;
}

/// The id that the starter reserved, when there is one: the lock on it in the registry is taken before
/// the reservation goes, so the process never seems to have ended meanwhile.
bool Registry::takeReservation()
{
    const char* variable = std::getenv(kReservationVariable.data());
    if (!variable)
        return false;
    const std::vector<std::string_view> parts = splitText(variable, ':');
    const auto id = parts.size() == 2 ? parseNumber<ProcessId>(parts[0]) : std::nullopt;
    const auto fd = parts.size() == 2 ? parseNumber<int>(parts[1]) : std::nullopt;
    ::unsetenv(kReservationVariable.data());
    // The variable is gone by now, whatever follows, so programs started later do not inherit it.
    // 12:5 would mean id 12, held by descriptor 5.
    if (!id || !fd || *fd <= STDERR_FILENO)
        return false;
    // The number means something only where the starter put it there.
    struct stat given {
    }, own{};
    if (::fstat(*fd, &given) != 0 || ::fstat(reservations_.get(), &own) != 0 || given.st_ino != own.st_ino ||
        given.st_dev != own.st_dev)
        return false;
    // Taken over only after the test above, since a number that fails it may belong to something
    // else in this process.
    const UniqueFd reservation{*fd};
    if (*id == 0 || !setLock(file_.get(), F_SETLK, F_WRLCK, *id))
        return false;
    self_ = *id;
    return true;
}

bool Registry::isReserved(ProcessId process) const
{
    return lockHolder(reservations_.get(), reservationOf(process), sizeof(ReservedHost)) != 0;
}

Result<Reservation> Registry::reserveId()
{
    const Lock lock{*this};
    for (u32 tries = 0; tries <= UINT16_MAX; ++tries) {
        const ProcessId id = ++table_->lastProcessId;
        // `self_` is compared here because lockHolder() does not see this process's own lock.
        if (id == 0 || id == self_ || lockHolder(file_.get(), id, 1) != 0 || isReserved(id))
            continue;
        // What an earlier holder of the id left must not be taken for the new process's host id.
        const ReservedHost none = 0;
        if (::pwrite(reservations_.get(), &none, sizeof none, reservationOf(id)) != sizeof none)
            return lastError();
        // Opened anew, because locks made through one shared open description would have one owner
        // and could not be handed out singly.
        Reservation reservation{id, openHostFile(inMachine(kReservationFile), O_RDWR, kPrivateFileMode)};
        if (!reservation.lock)
            return lastError();
        // A lock of the open description, not of this process: the child holds it with the descriptor.
        struct flock range = byteRange(F_WRLCK, reservationOf(id), sizeof(ReservedHost));
        if (uninterrupted([&] { return ::fcntl(reservation.lock.get(), F_OFD_SETLK, &range); }) != 0)
            return lastError();
        return reservation;
    }
    return Error::TooManyProcesses;
}

void Registry::noteReservedHost(ProcessId process, int hostId)
{
    const ReservedHost host = hostId;
    (void)::pwrite(reservations_.get(), &host, sizeof host, reservationOf(process));
}

int Registry::hostIdOf(ProcessId process) const
{
    if (process == 0)
        return 0;
    if (process == self_)
        return ::getpid();
    // Asked before the reservation: while a child changes from one to the other both exist, and
    // this lock names the real holder.
    if (const int holder = lockHolder(file_.get(), process, 1))
        return holder;
    if (!isReserved(process))
        return 0;
    ReservedHost host = 0;
    return ::pread(reservations_.get(), &host, sizeof host, reservationOf(process)) == sizeof host && host > 0
               ? host
               : -1;
}

Controls& Registry::controls()
{
    return table_->controls;
}

u32& Registry::pipeEvents()
{
    return table_->pipeEvents;
}

std::atomic<u32>& Registry::settingsChanges()
{
    return table_->settingsChanges;
}

// Serial 3 in slot 5 gives 3 * 65536 + 5 = 196613. The slot comes from the address, so the object
// must be the one in the table, not a copy.
ObjectKey Registry::keyOf(const Object& object) const
{
    return u64{object.serial} << kSlotBits | static_cast<u64>(&object - table_->objects);
}

Object* Registry::find(ObjectKey key)
{
    const size_t slot = static_cast<u16>(key);
    const u64 serial = key >> kSlotBits;
    // A reused slot has another serial, so an old key finds nothing. Serial 0 is refused because
    // it would match a free slot.
    if (slot >= kObjectSlots || serial == 0 || table_->objects[slot].serial != serial)
        return nullptr;
    return &table_->objects[slot];
}

std::string Registry::fileOf(const Object& object) const
{
    return objectDirectory_ + '/' + std::to_string(object.serial);
}

// The mutex comes first, to keep this process's own threads apart. It is not recursive: a thread
// with a Lock must not make another, nor call reserveId(), which makes its own.
Registry::Lock::Lock(Registry& registry) : registry_(registry)
{
    registry_.mutex_.lock();
    setLock(registry_.file_.get(), F_SETLKW, F_WRLCK, kTableLockByte);
}

Registry::Lock::Lock() : Lock(get())
{
    removeDead();
}

Registry::Lock::~Lock()
{
    // Were the mutex freed first, another thread could take it and byte 0, which the process still
    // has, and this unlock would then strip that thread of the byte.
    setLock(registry_.file_.get(), F_SETLK, F_UNLCK, kTableLockByte);
    registry_.mutex_.unlock();
}

std::span<ProcessSlot> Registry::Lock::processes() const
{
    return registry_.table_->processes;
}

std::span<Object> Registry::Lock::objects() const
{
    return {registry_.table_->objects, registry_.table_->usedSlots};
}

// Visits every used object, not just those the dead process held, so that an object whose removal
// it left half done goes too.
void Registry::Lock::removeDead() const
{
    for (size_t slot = 0; slot < kProcessSlots; ++slot) {
        ProcessSlot& process = processes()[slot];
        if (process.id == 0 || registry_.hostIdOf(process.id) != 0)
            continue;
        for (Object& object : objects()) {
            object.holds[slot] = 0;
            removeIfUnheld(object);
        }
        // Cleared last: if this process dies during the sweep, the next one finds the slot still
        // taken and repeats it.
        process.id = 0;
    }
}

void Registry::Lock::removeIfUnheld(Object& object) const
{
    const auto isHeld = [](const std::atomic<u16>& count) { return count != 0; };
    if (object.serial == 0 || std::any_of(std::begin(object.holds), std::end(object.holds), isHeld))
        return;
    // The file goes before the serial, from which fileOf() makes its path.
    if (object.kind != ObjectKind::Semaphore)
        ::unlink(registry_.fileOf(object).c_str());
    object.serial = 0;
}

std::vector<Object*> Registry::Lock::findAll(ObjectKind kind, std::string_view name) const
{
    std::vector<Object*> found;
    for (Object& object : objects())
        if (object.serial != 0 && object.kind == kind && object.name() == name)
            found.push_back(&object);
    return found;
}

Object* Registry::Lock::find(ObjectKind kind, std::string_view name) const
{
    const auto found = findAll(kind, name);
    return found.empty() ? nullptr : found.front();
}

Object* Registry::Lock::add(ObjectKind kind, std::string_view name, const Object::State& state) const
{
    Table& table = *registry_.table_;
    const auto used = objects();
    // The first free slot, or else the one just past those used: with usedSlots at 3 and none
    // free, slot 3 is taken and usedSlots becomes 4.
    const auto slot = static_cast<size_t>(
        std::find_if(used.begin(), used.end(), [](const Object& object) { return object.serial == 0; }) -
        used.begin());
    if (slot == kObjectSlots)
        return nullptr;

    // Reads the counter through a reference, so each pass of the loop tests the new handle. With
    // at most 4095 other objects, one of the 65535 handles is free.
    const auto hasLastHandle = [&](const Object& other) {
        return other.serial != 0 && other.handle == table.lastHandle;
    };
    do
        ++table.lastHandle;
    while (table.lastHandle == 0 || std::any_of(used.begin(), used.end(), hasLastHandle));
    if (++table.lastSerial == 0)
        ++table.lastSerial;

    Object& object = table.objects[slot];
    // After reset() a slot past usedSlots may still have an old serial. It must be 0 before
    // usedSlots takes the slot in, or a half-written entry would count.
    object.serial = 0;
    object.kind = kind;
    object.handle = table.lastHandle;
    object.creator = registry_.self_;
    object.nameLength = static_cast<u16>(name.copy(object.nameBytes, kLongestName));
    std::fill(std::begin(object.holds), std::end(object.holds), 0);
    object.holds[registry_.slot_] = 1;
    object.state = state;
    table.usedSlots = std::max(table.usedSlots, static_cast<u32>(slot + 1));
    object.serial = table.lastSerial;
    return &object;
}

// A process that is merely reserved has no slot yet and gives NoSuchProcess. Id 0 is kept out of
// the loop because it would match a free slot.
Error Registry::Lock::hold(Object& object, ProcessId process) const
{
    for (size_t slot = 0; process != 0 && slot < kProcessSlots; ++slot) {
        if (processes()[slot].id != process)
            continue;
        // One more would wrap the 16-bit count to 0, and the object would seem unheld.
        if (object.holds[slot] == UINT16_MAX)
            return Error::TooManyHandles;
        ++object.holds[slot];
        return Error::None;
    }
    return Error::NoSuchProcess;
}

// After the last hold the slot may go to another object, so the reference must not be used again.
void Registry::Lock::release(Object& object) const
{
    if (object.holds[registry_.slot_] > 0)
        --object.holds[registry_.slot_];
    removeIfUnheld(object);
}

} // namespace lumaris::kernel
