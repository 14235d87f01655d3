// The table of resource handles, in a segment that all processes of the machine share. Internal to
// QORNUTL; any thread may call.
//
// The control lock guards the list of free blocks and every block's header. A block's data has a lock
// of its own, and nobody waits for one while holding the control lock, so a slow holder stops nobody
// else. A block that is freed while somebody holds it or waits for it is only marked, and the last of
// them removes it. The blocks of a process that has ended are taken back once the table is full.
#pragma once

#include "base/utility/call.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"

namespace lumaris::utility {

/// The table's own codes, which the session entries turn into service codes.
enum class TableCode : u16 {
    Ok = 0,
    ControlLockTimeout = 1,
    DataLockTimeout = 2,
    NoControlLock = 6,
    ControlLockFailed = 8,
    NoSuchBlock = 13,
    NoSegment = 17,
    Full = 19,
    FreePending = 22,
};

/// What a block records.
struct PipeEnd {
    kernel::Handle handle = kernel::kNoHandle;
    kernel::ProcessId creator = 0;
    u64 identity = 0; ///< tells whether the handle means the same end in another process
};

/// Fixed by the process that builds the table.
struct CommunicationSettings {
    u16 maxSessions = 64;
    kernel::Milliseconds timeout = 5000; ///< of every lock, and of each wait for a busy pipe
    u16 retries = 10;
    u16 inboundBuffer = 1024; ///< of every pipe that a resource is made with, in bytes
    u16 outboundBuffer = 1024;
    char networkName[20] = {}; ///< empty on a stand-alone machine
};

class ControlBlockTable {
public:
    /// The caller keeps other processes from doing either of these at the same time. GCBAccess gives
    /// NoSegment while there is no table.
    TableCode GCBInitialize(const CommunicationSettings& settings, LmsStatus* pStatus);
    TableCode GCBAccess(LmsStatus* pStatus);

    const CommunicationSettings& settings() const;

    /// Both leave the caller holding the block's data lock.
    TableCode GCBAllocate(u16& handle, LmsStatus* pStatus);
    TableCode GCBLocate(u16 handle, LmsStatus* pStatus);

    /// These are for the holder of the data lock. After GCBFree, the unlock is the block's end.
    PipeEnd& data(u16 handle);
    TableCode GCBFree(u16 handle, LmsStatus* pStatus);
    TableCode GCBDataUnlock(u16 handle, LmsStatus* pStatus);

private:
    struct Anchor;
    struct Block;

    TableCode attach(kernel::Result<void*> segment, const Call& call);
    TableCode GCBCtlLock(kernel::SemaphoreLock& lock, LmsStatus* pStatus) const;
    TableCode GCBVerify(u16 handle, LmsStatus* pStatus) const;
    /// Takes back the blocks of processes that ended without freeing them, killed ones above all, and
    /// those that were allocated but never kept.
    void removeOrphans();
    void removeIfAbandoned(u16 handle);
    void GCBRemove(u16 handle);
    Anchor& anchor() const;
    Block& block(u16 handle) const;

    kernel::SegmentPtr<void> segment_;
    kernel::NamedSemaphore control_;
};

} // namespace lumaris::utility
