// The machine's table of processes and run-time names: the file `run/registry`, mapped by each of them.
//
// A process is alive while it holds the host's lock on the byte of that file that has its id. The host
// drops the lock however the process ends, so all that it held ends in that one instant. Whoever locks
// the table next removes what the dead have left. Byte 0 is the lock on the table.
//
// A process may die in the middle of an update. So an entry counts only from the moment its first field
// is set, which is done last.
#pragma once

#include "platform/kernel/ids.h"
#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/pipe.h"

#include <atomic>
#include <mutex>

namespace lumaris::kernel {

inline constexpr size_t kProcessSlots = 256;
inline constexpr size_t kObjectSlots = 4096;
inline constexpr size_t kLongestName = 400;

enum class ObjectKind : u8 { Semaphore, Segment, Queue, PipeInstance };

struct Object {
    std::atomic<u32> serial; ///< 0 while the slot is free; never used twice
    ObjectKind kind;
    u16 handle;
    ProcessId creator;
    u16 nameLength;
    char nameBytes[kLongestName];
    std::atomic<u16> holds[kProcessSlots];

    struct State {
        u32 word; ///< a semaphore's
        struct {
            u64 size;
            u64 maximum;
        } segment;
        struct {
            PipeState state;
            bool hasDoor;
            ProcessId client;
            u16 limit;
            Milliseconds defaultTimeout;
            u16 inboundBuffer;
            u16 outboundBuffer;
        } pipe;
    } state;

    std::string_view name() const { return {nameBytes, nameLength}; }
};

struct ProcessSlot {
    std::atomic<ProcessId> id; ///< 0 while the slot is free
    char program[64];
};

/// Names one object for good: its serial and its slot.
using ObjectKey = u64;

/// A process's id, taken before the host starts it, so that its starter knows it at once. The child
/// inherits `lock`, which holds the id for it until it joins, or until it ends without joining.
struct Reservation {
    ProcessId id = 0;
    UniqueFd lock;
};

/// Hands a started program its reservation: "ID:DESCRIPTOR".
inline constexpr std::string_view kReservationVariable = "LUMARIS_RESERVED";

/// The one spelling of a run-time name: upper case, with backslashes.
Result<std::string> canonicalName(std::string_view name);

class Registry {
public:
    /// Joins the machine if need be, and ends the process when it cannot.
    static Registry& get();
    static Registry* ifJoined();
    static Error join();
    static void chooseId(ProcessId id);

    std::string_view directory() const { return directory_; }
    ProcessId self() const { return self_; }
    /// 0 when that process is not alive; -1 when it is, but its host id is unknown here.
    int hostIdOf(ProcessId process) const;
    /// An id that no process has, nor will take by itself, while the reservation is held.
    Result<Reservation> reserveId();
    /// Lets others signal a reserved process before it joins.
    void noteReservedHost(ProcessId process, int hostId);
    Controls& controls();
    /// Counts the times that a pipe instance began to listen or went away; a word to wait on.
    u32& pipeEvents();
    /// Counts the changes of the settings that processes keep a copy of, such as the device table.
    std::atomic<u32>& settingsChanges();

    ObjectKey keyOf(const Object& object) const;
    /// Null once the object has gone. Without the lock that is reliable only for an object that this
    /// process holds.
    Object* find(ObjectKey key);
    u16 ownHolds(const Object& object) const { return object.holds[slot_]; }
    /// The host file that goes with an object, and is deleted with it.
    std::string fileOf(const Object& object) const;

    /// Exclusive access to the table, from which the dead have been removed.
    class Lock {
    public:
        Lock();
        Lock(const Lock&) = delete;
        ~Lock();

        Registry* operator->() const { return &registry_; }

        std::span<ProcessSlot> processes() const;
        /// The slots that have ever been used; free ones among them.
        std::span<Object> objects() const;
        std::vector<Object*> findAll(ObjectKind kind, std::string_view name) const;
        Object* find(ObjectKind kind, std::string_view name) const;

        /// A new object that this process holds once. Null when the table is full.
        Object* add(ObjectKind kind, std::string_view name, const Object::State& state) const;
        Error hold(Object& object, ProcessId process) const;
        /// Gives up one of this process's holds. The object goes with the last of all.
        void release(Object& object) const;

    private:
        friend class Registry;
        explicit Lock(Registry& registry);
        void removeDead() const;
        void removeIfUnheld(Object& object) const;

        Registry& registry_;
    };

private:
    struct Table;

    Error open();
    void reset();
    Error enrol();
    bool isReserved(ProcessId process) const;
    bool takeReservation();

    std::mutex mutex_; ///< the host's lock keeps only other processes out
    std::string directory_;
    std::string objectDirectory_;
    UniqueFd file_;
    /// `run/reserved`: for each id, four bytes with the host id of the process that it is reserved for.
    UniqueFd reservations_;
    Table* table_ = nullptr;
    ProcessId self_ = 0;
    size_t slot_ = 0;
};

} // namespace lumaris::kernel
