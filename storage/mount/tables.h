// The mount manager's shared state: the request table with its slots, the client table, the
// device-manager and storage-class tables, and what each process holds of them. Any thread may call.
//
// Every table is a shared segment whose bytes are read and written through the byte reader and writer.
// A lock word must be aligned for the kernel, so the slot locks lie in an array of their own behind the
// slots; the four bytes that a slot keeps for its lock stay zero.
#pragma once

#include "base/utility/call.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/semaphore.h"
#include "storage/mount/records.h"

#include <optional>
#include <vector>

namespace lumaris::mount {

inline constexpr const char* kLibraryName = "QORNMNT";
inline constexpr const char* kStartupSemaphore = "\\SEM\\LMMOUNTER\\init.sem";
inline constexpr const char* kPrimarySemaphore = "\\SEM\\LMMOUNTER\\test.sem";
inline constexpr const char* kMountQueue = "\\QUEUES\\MOUNTMRQ";
inline constexpr const char* kCompletionQueue = "\\QUEUES\\MOUNTDMQ";
inline constexpr const char* kDismountQueue = "\\QUEUES\\MOUNTDVQ";
inline constexpr const char* kQueryQueue = "\\QUEUES\\MOUNTQVQ";

// The request table: its header, then the slots, then the slot locks.
inline constexpr u16 kSlotsPerSegment = 569;
inline constexpr u16 kMaximumSlots = 1138;
inline constexpr size_t kSlotSize = 115;
inline constexpr size_t kTableHeaderSize = 10;
inline constexpr size_t kInUseOffset = 4;
inline constexpr size_t kAllocatedOffset = 6;
inline constexpr size_t kMaximumOffset = 8;
inline constexpr size_t kSlotLocksOffset = kTableHeaderSize + kMaximumSlots * kSlotSize;
inline constexpr size_t kRequestTableSize = kSlotLocksOffset + kMaximumSlots * sizeof(kernel::ProcessLock);
static_assert(kSlotLocksOffset % alignof(kernel::ProcessLock) == 0);

// A slot.
inline constexpr size_t kFreeFlag = 0;
inline constexpr size_t kSlotMountId = 2;
inline constexpr size_t kRequester = 8;
inline constexpr size_t kState = 10;
inline constexpr size_t kRequestTime = 12;
inline constexpr size_t kServingManager = 23;
inline constexpr size_t kWaitFlag = 25;
inline constexpr size_t kPriority = 27;
inline constexpr size_t kIdentityAddress = 28;
inline constexpr size_t kDataAddress = 32;
inline constexpr size_t kCompletionAddress = 36;
inline constexpr size_t kStatusAddress = 40;
inline constexpr size_t kIdentityCopy = 44;
inline constexpr size_t kDataCopy = 62;

enum class SlotState : u16 {
    Queued = 1,
    HandedOver = 0x10,
    Mounted = 0x100,
    WaitingForOperator = 0x1000,
    Finished = 0x1001,
    Dismissed = 0x1010,
};

// The client table: lock, clients, entries, then 8-byte entries.
inline constexpr size_t kClientCountOffset = 4;
inline constexpr size_t kClientEntriesOffset = 6;
inline constexpr size_t kClientHeaderSize = 8;
inline constexpr size_t kClientEntrySize = 8;
inline constexpr u16 kClientGrowth = 5;
inline constexpr u16 kMostClients = 1000;

// A device-manager entry, whose bound addresses stay in the primary's own memory.
inline constexpr size_t kManagerEntrySize = 257;
inline constexpr u16 kMostManagers = 64;
// A storage-class entry.
inline constexpr size_t kClassEntrySize = 23;
inline constexpr u16 kManagersPerClass = 10;
inline constexpr u16 kMostClasses = 256;

// The blocks of a query and of a dismount: semaphore, release error, then the count of volumes or the
// mount id, the status block, and for a query its option, identities and data records.
inline constexpr size_t kReleaseError = 4;
inline constexpr size_t kQueryCount = 6;
inline constexpr size_t kDismountMountId = 6;
inline constexpr size_t kBlockStatus = 8;
inline constexpr size_t kQueryOption = 22;
inline constexpr size_t kQueryHeaderSize = 24;
inline constexpr size_t kDismountBlockSize = 22;

/// The handles of the shared tables, which the first process allocates.
struct SharedArea {
    kernel::SegmentHandle requests;
    kernel::SegmentHandle clients;
    kernel::SegmentHandle managers;
    kernel::SegmentHandle classes;
    u16 managerCount;
    u16 classCount;
    u32 notifyWindow;
    kernel::ProcessId primary;
};

/// What this process holds.
struct ProcessState {
    Code startup = Code::MounterNotStarted;
    SharedArea* area = nullptr;
    u8* requests = nullptr;
    u8* clients = nullptr;
    u8* managers = nullptr;
    u8* classes = nullptr;
    bool first = false;
    kernel::SegmentHandle clientSegment = 0; ///< what MntInitSecondary registered
    kernel::QueueHandle queryQueue;
    kernel::QueueHandle mountQueue;
    kernel::QueueHandle dismountQueue;
};

ProcessState& state();

/// The code of a failed system call: out of memory, or any other failure.
Code systemCode(kernel::Error error);

u16 readWord(const u8* base, size_t offset);
void writeWord(u8* base, size_t offset, u16 value);
u32 readLong(const u8* base, size_t offset);
void writeLong(u8* base, size_t offset, u32 value);

/// The bytes of slot `mountId`, 1 to kMaximumSlots.
u8* slotAt(u16 mountId);
kernel::ProcessLock& slotLock(u16 mountId);
kernel::ProcessLock& requestTableLock();
kernel::ProcessLock& clientTableLock();

/// Waits up to ten minutes. A holder that ended leaves the table to be counted anew.
Code LockMounterTable(kernel::ProcessLock& lock, LmsStatus* pStatus);

/// Holds the request table lock and, with `keepTable`, a slot's lock, until the end of the scope.
class [[nodiscard]] RequestLocks {
public:
    RequestLocks() = default;
    RequestLocks(RequestLocks&& other) noexcept { *this = std::move(other); }
    RequestLocks& operator=(RequestLocks&& other) noexcept;
    ~RequestLocks() { release(); }

    u16 mountId() const { return slot_; }
    u8* slot() const { return slot_ ? slotAt(slot_) : nullptr; }
    bool holdsTable() const { return table_; }

    /// Releases the slot lock, then the table lock. InternalFailure when a release fails.
    Code release();
    void releaseSlot();

private:
    friend Code GetMountInformation(u16, RequestLocks&, bool, LmsStatus*);
    friend Code lockRequestTable(RequestLocks&, LmsStatus*);
    u16 slot_ = 0;
    bool table_ = false;
};

/// Takes the request table lock alone.
Code lockRequestTable(RequestLocks& locks, LmsStatus* pStatus);

/// Finds a request in use and takes its slot lock, and keeps the table lock unless `releaseTable`.
/// NoSuchMountRequest also for an id that lies outside the allocated slots.
Code GetMountInformation(u16 mountId, RequestLocks& locks, bool releaseTable, LmsStatus* pStatus);

/// Frees a slot whose locks the caller holds.
void freeSlot(u8* slot);

/// Lays out the request and client tables empty.
void resetTables();

/// Opens a client's registered segment once, for the life of its registration. False when it is gone.
bool attachClientSegment(kernel::SegmentHandle handle);
/// Gives up the attached client segments other than those.
void detachClientSegmentsBut(const std::vector<kernel::SegmentHandle>& kept);
/// The pointer for a shared address of a segment that this process holds; null when it holds none.
u8* resolve(u32 address);

} // namespace lumaris::mount
