// The primary process: its start, the four monitor threads and the processing of mount requests,
// completions, queries and dismounts. A step that meets a request it cannot serve (a freed slot, a
// departed client, a stale completion) logs it and goes on: a thread that ended would leave the whole
// machine without mounts until the next start.
#include "storage/mount/primary.h"

#include "base/dbcs/dbcs.h"
#include "base/utility/log.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/thread.h"
#include "platform/window/window.h"
#include "storage/mount/mount.h"
#include "store/definitions.h"
#include "store/volumes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace lumaris {
namespace mount {
namespace {

constexpr Routine kInitPrimary{"MntInitPrimary", tracedAsEntry(TraceClass::MountManager, 13029, 13529)};
constexpr Routine kGetStgClsInfo{"MountGetStgClsInfo"};
constexpr Routine kFillSct{"MountFillSCT"};
constexpr Routine kProcessMount{"ProcessMountRequest"};
constexpr Routine kPerformMount{"PerformSingleMountRequest"};
constexpr Routine kProcessCompleted{"ProcessCompletedMountRequest"};
constexpr Routine kProcessQuery{"ProcessQueryVolumeRequest"};
constexpr Routine kProcessDismount{"ProcessDismountVolumeRequest"};
constexpr Routine kHasVolume{"MountDevMgrHasVolumeAvailable"};
constexpr Routine kMonitor{"MountMonitorThread"};
constexpr Routine kSweep{"MountFreeDepartedClients"};
constexpr Routine kExitAdmin{"MountExitListAdminApp"};

constexpr u16 kMountPathOption = 4;
/// The longest that a departed client's mounts stay held when no request comes.
constexpr kernel::Milliseconds kSweepInterval = 60'000;
constexpr kernel::Milliseconds kMountInProgressPause = 250;

constexpr Code kClassNameCodes[] = {Code::CommunicationFailed, Code::InternalFailure, Code::DriveNotReady,
                                    Code::ServicesNotStarted,  Code::NoThread,        Code::StoreNotStarted,
                                    Code::DatabaseBusy,        Code::DatabaseFailure};

struct Queues {
    kernel::QueueHandle mount;
    kernel::QueueHandle completion;
    kernel::QueueHandle dismount;
    kernel::QueueHandle query;
};

Queues queues;
/// A reader holds its queue's name until it returns, so a failed start waits for them before it closes.
std::atomic<int> runningMonitors{0};
kernel::NamedSemaphore primarySemaphore;

SlotState stateOf(const u8* slot)
{
    return static_cast<SlotState>(readWord(slot, kState));
}

void setState(u8* slot, SlotState state)
{
    writeWord(slot, kState, static_cast<u16>(state));
}

u8* clientEntry(u16 entry)
{
    return state().clients + kClientHeaderSize + entry * kClientEntrySize;
}

u16 clientEntries()
{
    return readWord(state().clients, kClientEntriesOffset);
}

/// Opens the registered segment of a requester once. False when the client is gone.
bool attachClient(kernel::ProcessId requester, LmsStatus* pStatus)
{
    if (LockMounterTable(clientTableLock(), pStatus) != Code::Ok)
        return false;
    bool found = false;
    for (u16 entry = 0; entry < clientEntries() && !found; ++entry) {
        u8* record = clientEntry(entry);
        if (readWord(record, 0) != 0 || readWord(record, 2) != requester)
            continue;
        if (!attachClientSegment(readWord(record, 4)))
            break;
        writeWord(record, 6, 1);
        found = true;
    }
    clientTableLock().release();
    return found;
}

/// Gives up the segments of clients that are no longer registered.
void detachDeparted()
{
    std::vector<kernel::SegmentHandle> registered;
    if (LockMounterTable(clientTableLock(), nullptr) != Code::Ok)
        return;
    for (u16 entry = 0; entry < clientEntries(); ++entry) {
        if (readWord(clientEntry(entry), 0) == 0)
            registered.push_back(readWord(clientEntry(entry), 4));
    }
    clientTableLock().release();
    detachClientSegmentsBut(registered);
}

/// The four places of a requester, in this process.
struct Requester {
    u8* identity = nullptr;
    u8* data = nullptr;
    kernel::RamSemaphore* completion = nullptr;
    u8* status = nullptr;

    bool valid() const { return identity && data && completion && status; }
};

Requester requesterOf(const u8* slot)
{
    return {resolve(readLong(slot, kIdentityAddress)), resolve(readLong(slot, kDataAddress)),
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a semaphore word in shared memory
            reinterpret_cast<kernel::RamSemaphore*>(resolve(readLong(slot, kCompletionAddress))),
            resolve(readLong(slot, kStatusAddress))};
}

Code answer(const Requester& requester, Code code)
{
    const StatusBytes bytes = encodeStatus({.usReturnCode = code});
    std::copy(bytes.begin(), bytes.end(), requester.status);
    requester.completion->clear();
    return Code::Ok;
}

void adminMessage(Code code, const u8* slot, const Identity& identity)
{
    const BoundManager* manager = managerNumber(readWord(slot, kServingManager));
    const std::string number = std::to_string(identity.number);
    const std::string codeText = std::to_string(static_cast<i16>(code));
    const char* inserts[] = {codeText.c_str(), identity.name.c_str(), number.c_str(),
                             manager ? manager->displayName.c_str() : ""};
    const MsgInserts block{.usCount = 4, .ppInserts = inserts};
    LOGADMIN(toNumber(Code::MountFailedMessage), kPerformMount.name, 1, &block);
}

Code PerformSingleMountRequest(u8* slot, u16 number, const Requester& requester, LmsStatus* pStatus)
{
    Call call{kPerformMount, pStatus};
    writeWord(slot, kServingManager, number);
    const BoundManager* manager = managerNumber(number);
    if (!manager || !manager->mount)
        return call.fail(Code::VolumeNotAvailable, Site{1});
    const Code code = manager->mount(requester.identity, readWord(slot, kWaitFlag), slot[kPriority],
                                     readWord(slot, kSlotMountId), requester.data);
    if (code != Code::Ok) {
        adminMessage(code, slot, readIdentity(Bytes{requester.identity, kIdentitySize}));
        return call.fail(code, Site{2}, {"DevMgrMountVolume", code});
    }
    setState(slot, SlotState::HandedOver);
    return call.succeed();
}

/// The query and dismount blocks that this process has attached, held while their senders run: a client
/// keeps its blocks for its next requests, and attaching one anew costs the registry's lock twice and a
/// mapping of the segment. While it is held here a segment cannot go, so its handle names no other.
class HeldBlocks {
public:
    /// Null when there is no such segment. Each attach is followed by a release.
    u8* attach(kernel::SegmentHandle handle, kernel::ProcessId sender)
    {
        const std::lock_guard lock{mutex_};
        ++uses_;
        for (Held& held : blocks_) {
            if (held.handle == handle) {
                held.sender = sender;
                held.lastUse = uses_;
                ++held.users;
                return held.bytes;
            }
        }
        auto memory = kernel::openSharedSegment(handle);
        if (!memory)
            return nullptr;
        if (blocks_.size() >= kMostHeld)
            dropOldest();
        blocks_.push_back({handle, sender, static_cast<u8*>(*memory), uses_, 1});
        return blocks_.back().bytes;
    }

    /// With `keep` false the block goes at once, as one that is no request block must.
    void release(const u8* bytes, bool keep)
    {
        const std::lock_guard lock{mutex_};
        const auto held = std::find_if(blocks_.begin(), blocks_.end(),
                                       [bytes](const Held& block) { return block.bytes == bytes; });
        if (held == blocks_.end() || --held->users > 0 || keep)
            return;
        kernel::freeSegment(held->bytes);
        blocks_.erase(held);
    }

    /// Gives up the blocks of processes that have ended.
    void dropDeparted()
    {
        const std::lock_guard lock{mutex_};
        std::erase_if(blocks_, [](const Held& held) {
            if (held.users > 0 || kernel::isProcessAlive(held.sender))
                return false;
            kernel::freeSegment(held.bytes);
            return true;
        });
    }

private:
    /// Enough for the threads of a few clients that ask at one time.
    static constexpr size_t kMostHeld = 64;

    struct Held {
        kernel::SegmentHandle handle;
        kernel::ProcessId sender;
        u8* bytes;
        u64 lastUse;
        int users;
    };

    void dropOldest()
    {
        auto oldest = blocks_.end();
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->users == 0 && (oldest == blocks_.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == blocks_.end())
            return;
        kernel::freeSegment(oldest->bytes);
        blocks_.erase(oldest);
    }

    std::mutex mutex_;
    std::vector<Held> blocks_;
    u64 uses_ = 0;
};

HeldBlocks& heldBlocks()
{
    static kernel::Immortal<HeldBlocks> blocks;
    return *blocks;
}

/// Frees the slots of clients that no longer run, giving their volumes back first.
void MountFreeDepartedClients(LmsStatus* pStatus)
{
    Call call{kSweep, pStatus};
    std::vector<kernel::ProcessId> departed;
    if (LockMounterTable(clientTableLock(), pStatus) != Code::Ok)
        return;
    for (u16 entry = 0; entry < clientEntries(); ++entry) {
        u8* record = clientEntry(entry);
        const kernel::ProcessId process = readWord(record, 2);
        if (readWord(record, 0) == 0 && !kernel::isProcessAlive(process)) {
            departed.push_back(process);
            writeWord(record, 0, 1);
            writeWord(state().clients, kClientCountOffset, readWord(state().clients, kClientCountOffset) - 1);
        }
    }
    clientTableLock().release();
    heldBlocks().dropDeparted();
    if (departed.empty())
        return;

    RequestLocks locks;
    if (lockRequestTable(locks, pStatus) != Code::Ok)
        return;
    const u16 allocated = readWord(state().requests, kAllocatedOffset);
    for (u16 id = 1; id <= allocated; ++id) {
        u8* slot = slotAt(id);
        if (readWord(slot, kFreeFlag) != 0 ||
            std::find(departed.begin(), departed.end(), readWord(slot, kRequester)) == departed.end())
            continue;
        if (const kernel::Error error = slotLock(id).request(0);
            kernel::failed(error) && error != kernel::Error::OwnerEnded)
            continue;
        if (stateOf(slot) == SlotState::Mounted || stateOf(slot) == SlotState::HandedOver)
            giveBack(slot, pStatus);
        freeSlot(slot);
        slotLock(id).release();
    }
    locks.release();
    detachDeparted();
}

/// Whether an element is the end of a mount that this process's manager has just accepted: the manager
/// of a volume that is always there writes it from inside its mount entry.
bool endsMountHere(const kernel::QueueElement& element, u16 mountId)
{
    const auto kind = static_cast<Completion>(element.request);
    return element.length == mountId && element.sender == kernel::currentProcessId() &&
           (kind == Completion::Mounted || kind == Completion::Failed || kind == Completion::Cancelled);
}

/// `completion` receives the end of the mount when its manager wrote it at once, for the caller to apply.
Code ProcessMountRequest(u16 mountId, std::optional<kernel::QueueElement>& completion, LmsStatus* pStatus)
{
    Call call{kProcessMount, pStatus};
    MountFreeDepartedClients(pStatus);

    RequestLocks locks;
    if (const Code code = GetMountInformation(mountId, locks, false, pStatus); code != Code::Ok)
        return call.fail(code, Site{1}, {"GetMountInformation", code});
    u8* slot = locks.slot();
    if (!attachClient(readWord(slot, kRequester), pStatus) || !requesterOf(slot).valid()) {
        freeSlot(slot);
        return call.fail(Code::InternalFailure, Site{2}, {"DosGetShrSeg"});
    }
    const Requester requester = requesterOf(slot);

    // A dismount has answered the requester already.
    if (stateOf(slot) == SlotState::Dismissed) {
        freeSlot(slot);
        return call.succeed();
    }
    // A number queued twice must not hand a request to a manager again.
    if (stateOf(slot) != SlotState::Queued)
        return call.fail(Code::NoSuchMountRequest, Site{4}, {"ProcessMountRequest", readWord(slot, kState)});

    Code code = Code::Ok;
    const Identity identity = readIdentity(Bytes{requester.identity, kIdentitySize});
    const u8* classEntry = MountFoundSCTEntry(identity.stgClass);
    const u16 managers = classEntry ? readWord(classEntry, 1) : 0;
    if (!classEntry) {
        code = Code::BadStorageClass;
    } else if (managers == 0) {
        code = Code::VolumeNotAvailable;
    } else if (managers == 1) {
        code = PerformSingleMountRequest(slot, readWord(classEntry, 3), requester, pStatus);
    } else {
        LmsStatus asked = chainedTo(*pStatus);
        code = MountDevMgrHasVolumeAvailable(classEntry, requester.identity, requester.data, kMountPathOption,
                                             &asked);
        if (code == Code::Ok && asked.usAux != 0) {
            code = PerformSingleMountRequest(slot, asked.usAux, requester, pStatus);
        } else if (code == Code::Ok && readWord(slot, kWaitFlag) != 0) {
            setState(slot, SlotState::WaitingForOperator);
            if (!win::Window{state().area->notifyWindow}.post(kOfflineRequestMessage, mountId, 0))
                call.log(Code::SystemFailure, Site{3}, {"WinPostMsg"});
            return call.succeed();
        } else if (code == Code::Ok) {
            code = Code::VolumeNotReachable;
        }
    }
    if (code == Code::Ok) {
        // Taken while the request's locks are held, so no other thread can have begun on an earlier end of
        // it; applied by this thread, the answer does not wait for the completion reader to wake.
        if (stateOf(slot) == SlotState::HandedOver) {
            if (auto element = queues.completion.readIf(
                    [mountId](const kernel::QueueElement& next) { return endsMountHere(next, mountId); }))
                completion = *element;
        }
        return call.succeed();
    }

    freeSlot(slot);
    locks.release();
    answer(requester, code);
    return call.finish(code);
}

/// Whether a mounted slot still holds the request of which `before` is a copy: the same requester, with
/// its records in the same places.
bool stillStands(const u8* slot, const std::array<u8, kSlotSize>& before)
{
    if (stateOf(slot) != SlotState::Mounted ||
        readWord(slot, kRequester) != readWord(before.data(), kRequester))
        return false;
    return std::ranges::all_of(std::array{kIdentityAddress, kDataAddress, kCompletionAddress, kStatusAddress},
                               [&](size_t at) { return readLong(slot, at) == readLong(before.data(), at); });
}

Code ProcessCompletedMountRequest(u16 mountId, Completion kind, Code managerCode, u16 innerCode,
                                  LmsStatus* pStatus)
{
    Call call{kProcessCompleted, pStatus};
    RequestLocks locks;
    if (const Code code = GetMountInformation(mountId, locks, false, pStatus); code != Code::Ok) {
        if (managerCode != Code::Ok)
            call.log(managerCode, Site{1}, {"DevMgrMountVolume", innerCode});
        if (kind == Completion::Cancelled && code == Code::NoSuchMountRequest)
            return call.succeed();
        return call.fail(code, Site{2}, {"GetMountInformation", code});
    }
    u8* slot = locks.slot();
    // A dismount has answered the requester already; the manager's end of it only frees the slot, and a
    // volume mounted meanwhile goes back.
    if (stateOf(slot) == SlotState::Dismissed && kind != Completion::WaitingForOperator) {
        if (kind == Completion::Mounted && managerCode == Code::Ok)
            giveBack(slot, pStatus);
        freeSlot(slot);
        return call.succeed();
    }
    // Only a request that a manager holds completes; a stale completion would fail a later request
    // that took the same slot.
    if (stateOf(slot) != SlotState::HandedOver && stateOf(slot) != SlotState::WaitingForOperator)
        return call.fail(Code::NoSuchMountRequest, Site{3}, {"ProcessCompletedMountRequest", toNumber(kind)});
    const Requester requester = requesterOf(slot);
    if (!requester.valid()) {
        freeSlot(slot);
        return call.fail(Code::InternalFailure, Site{4}, {"DosGetShrSeg"});
    }
    if (isError(managerCode))
        call.log(managerCode, Site{5}, {"DevMgrMountVolume", innerCode});

    Code result = Code::Ok;
    switch (kind) {
    case Completion::Mounted:
        setState(slot, SlotState::Mounted);
        break;
    case Completion::Failed:
    case Completion::Cancelled:
        freeSlot(slot);
        setState(slot, SlotState::Finished);
        result = kind == Completion::Failed ? managerCode : Code::Cancelled;
        break;
    case Completion::WaitingForOperator:
        setState(slot, SlotState::WaitingForOperator);
        break;
    default:
        return call.fail(Code::SystemFailure, Site{6}, {"DosReadQueue", toNumber(kind)});
    }
    std::copy_n(requester.identity, kIdentityCopySize, slot + kIdentityCopy);
    std::copy_n(requester.data, kDataSize, slot + kDataCopy);
    const Identity identity = readIdentity(Bytes{requester.identity, kIdentitySize});
    VolumeData data = readVolumeData(Bytes{requester.data, kDataSize});
    std::array<u8, kSlotSize> copy{};
    std::copy_n(slot, kSlotSize, copy.begin());
    if (locks.release() != Code::Ok)
        call.log(Code::InternalFailure, Site{7}, {"DosSemClear"});

    // The registry is asked with the tables free, so that no call of the machine waits for the server.
    // Meanwhile the requester may have withdrawn its request and taken its records for another, so they
    // are written, and the answer given, only while the request still stands as it was.
    if (kind == Completion::Mounted && managerCode == Code::Ok) {
        result = recordSpace(identity, data, pStatus);
        LmsStatus status;
        if (GetMountInformation(mountId, locks, false, &status) != Code::Ok ||
            !stillStands(locks.slot(), copy))
            return call.finish(result);
        writeVolumeData(MutableBytes{requester.data, kDataSize}, data);
    }
    if (kind == Completion::WaitingForOperator && result == Code::Ok)
        return call.succeed();
    if (data.state == kNotReachable)
        adminMessage(result, copy.data(), identity);
    const bool managerSays = result == Code::Ok || (result == Code::Cancelled && managerCode != Code::Ok);
    const Code final = managerSays ? managerCode : result;
    answer(requester, final);
    return call.finish(result);
}

/// The ends of mounts are applied one at a time, by whichever thread took them, as when one reader
/// applied them all: an end that waits for the registry is over before a later end is applied to a
/// request that took the same records meanwhile.
std::mutex completionTurn;

void applyCompletion(const kernel::QueueElement& element)
{
    const std::lock_guard turn{completionTurn};
    LmsStatus status;
    ProcessCompletedMountRequest(element.length, static_cast<Completion>(element.request),
                                 static_cast<Code>(element.value >> 16), static_cast<u16>(element.value),
                                 &status);
}

Code ProcessQueryVolumeRequest(u8* block, LmsStatus* pStatus)
{
    Call call{kProcessQuery, pStatus};
    call.clearResults();
    const u16 count = readWord(block, kQueryCount);
    const u16 option = readWord(block, kQueryOption);
    u8* identities = block + kQueryHeaderSize;
    u8* records = identities + kIdentitySize * count;
    Code code = Code::Ok;
    u16 number = 0;
    for (u16 n = 0; n < count; ++n) {
        u8* identity = identities + n * kIdentitySize;
        u8* data = records + n * kDataSize;
        const u8* classEntry = MountFoundSCTEntry(readIdentity(Bytes{identity, kIdentitySize}).stgClass);
        if (!classEntry) {
            code = Code::BadStorageClass;
            call.log(code, Site{1});
            continue;
        }
        LmsStatus asked = chainedTo(*pStatus);
        code = MountDevMgrHasVolumeAvailable(classEntry, identity, data, option, &asked);
        number = asked.usAux;
        if (code == Code::VolumeNotAvailable)
            writeVolumeData(MutableBytes{data, kDataSize}, {});
        else if (code != Code::Ok)
            call.log(code, Site{2});
    }
    return call.finish(code) == Code::Ok ? call.succeed(number) : code;
}

/// Withdraws a request that no manager has mounted: its requester hears −2 at once.
Code dismiss(u8* slot, Call& call)
{
    setState(slot, SlotState::Dismissed);
    if (const Requester requester = requesterOf(slot); requester.valid())
        answer(requester, Code::Cancelled);
    return call.succeed();
}

Code ProcessDismountVolumeRequest(u16 mountId, LmsStatus* pStatus)
{
    Call call{kProcessDismount, pStatus};
    call.clearResults();
    RequestLocks locks;
    if (const Code code = GetMountInformation(mountId, locks, false, pStatus); code != Code::Ok)
        return call.finish(code == Code::NoSuchMountRequest ? Code::Cancelled : code);
    u8* slot = locks.slot();

    if (stateOf(slot) == SlotState::Queued || stateOf(slot) == SlotState::WaitingForOperator)
        return dismiss(slot, call);
    const BoundManager* manager = managerNumber(readWord(slot, kServingManager));
    if (!manager || !manager->dismount)
        return call.fail(Code::VolumeNotAvailable, Site{1});
    const Code managerCode = manager->dismount(mountId, slot + kIdentityCopy, slot + kDataCopy);

    // The manager's mount has not completed yet: its completion changes the slot.
    while (stateOf(slot) == SlotState::HandedOver) {
        locks.release();
        kernel::sleep(kMountInProgressPause);
        if (const Code code = GetMountInformation(mountId, locks, false, pStatus); code != Code::Ok)
            return call.finish(code == Code::NoSuchMountRequest ? Code::Ok : code);
        slot = locks.slot();
    }
    // The mount became a wait meanwhile. Its requester is answered here, and the slot stays taken until
    // the manager's withdrawal or the operator's calls end it: freed now, the withdrawal would find it
    // free, or taken by another request.
    if (stateOf(slot) == SlotState::WaitingForOperator || stateOf(slot) == SlotState::Queued)
        return dismiss(slot, call);
    if (managerCode != Code::Ok)
        return call.fail(managerCode, Site{2}, {"DevMgrDismountVolume", managerCode});
    Code code = Code::Ok;
    VolumeData data = readVolumeData(Bytes{slot + kDataCopy, kDataSize});
    if (data.state != kNotReachable && data.state != 2) {
        code = recordSpace(readIdentity(Bytes{slot + kIdentityCopy, kIdentityCopySize}), data, pStatus);
        writeVolumeData(MutableBytes{slot + kDataCopy, kDataSize}, data);
    }
    freeSlot(slot);
    return call.finish(code);
}

/// Reads one queue until its stop element.
void monitor(const kernel::QueueHandle& queue, kernel::Milliseconds idle,
             const std::function<void(const kernel::QueueElement&)>& process,
             const std::function<void()>& onIdle)
{
    for (;;) {
        const auto element = queue.read(idle);
        if (!element && element.error() == kernel::Error::TimedOut) {
            onIdle();
            continue;
        }
        if (!element) {
            Call call{kMonitor, nullptr};
            call.fail(Code::InternalFailure, Site{1}, {"DosReadQueue", element.error()});
            return;
        }
        // Only the primary itself stops its readers; a stop from any other process would end the service.
        if (element->length == 0 && element->sender == kernel::currentProcessId())
            return;
        if (element->length != 0)
            process(*element);
    }
}

/// A query or dismount block, reached by its handle for one answer.
void answerBlock(const kernel::QueueElement& element, bool query)
{
    Call call{kMonitor, nullptr};
    // A query of request 1 keeps this process's access to its block for good.
    const bool keepsAccess = query && element.request == 1;
    u8* block = nullptr;
    if (keepsAccess) {
        auto memory = kernel::openSharedSegment(element.length);
        block = memory ? static_cast<u8*>(*memory) : nullptr;
    } else {
        block = heldBlocks().attach(element.length, element.sender);
    }
    if (!block) {
        // The caller has gone, and with it the block.
        call.fail(Code::InternalFailure, Site{2}, {"DosGetShrSeg"});
        return;
    }
    const auto letGo = [&](bool keep) {
        if (!keepsAccess)
            heldBlocks().release(block, keep);
    };
    // Any process may name any segment: only one of a request block's size is taken for one.
    const size_t size = kernel::segmentSize(block).valueOr(0);
    const auto refuse = [&] {
        if (keepsAccess)
            kernel::freeSegment(block);
        letGo(false);
        call.fail(Code::InternalFailure, Site{4}, {"DosGetShrSeg", static_cast<u32>(size)});
    };
    if (size < kDismountBlockSize) {
        refuse();
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a semaphore word in shared memory
    auto& semaphore = *reinterpret_cast<kernel::RamSemaphore*>(block);
    // The caller filled the block before it set the semaphore; reading the word orders what follows after.
    // A block whose semaphore is clear has had its answer, or was never sent: naming it again would act on
    // a request that is over, such as a dismount of a mount id that a later mount has taken.
    if (!semaphore.isSet()) {
        refuse();
        return;
    }
    // A segment too small for a query's header is no query, whatever its size; its count would be read
    // from the bytes of something else.
    const size_t expected =
        !query ? kDismountBlockSize
        : size >= kQueryHeaderSize
            ? kQueryHeaderSize + 1 + (kIdentitySize + kDataSize) * readWord(block, kQueryCount)
            : 0;
    if (size != expected) {
        refuse();
        return;
    }
    LmsStatus status = decodeStatus(std::span<const u8, kStatusSize>{block + kBlockStatus, kStatusSize});
    const Code code = query ? ProcessQueryVolumeRequest(block, &status)
                            : ProcessDismountVolumeRequest(readWord(block, kDismountMountId), &status);
    status.usReturnCode = code;
    const StatusBytes bytes = encodeStatus(status);
    std::copy(bytes.begin(), bytes.end(), block + kBlockStatus);
    writeWord(block, kReleaseError, 0);
    semaphore.clear();
    letGo(true);
}

kernel::Result<kernel::ThreadId> startMonitor(
    const kernel::QueueHandle& queue, std::function<void(const kernel::QueueElement&)> process,
    kernel::Milliseconds idle = kernel::kForever, std::function<void()> onIdle = [] {})
{
    runningMonitors.fetch_add(1);
    auto started =
        kernel::startDetachedThread([&queue, process = std::move(process), idle, onIdle = std::move(onIdle)] {
            monitor(queue, idle, process, onIdle);
            runningMonitors.fetch_sub(1);
            runningMonitors.notify_all();
        });
    if (!started) {
        runningMonitors.fetch_sub(1);
        runningMonitors.notify_all();
    }
    return started;
}

Code MountGetStgClsInfo(std::vector<StgClassRecord*>& held, LmsStatus* pStatus)
{
    Call call{kGetStgClsInfo, pStatus};
    LmsStatus names = chainedTo(*pStatus);
    if (const Code code = callSync(LmsQueryObjectStgClassNames, &names); code != Code::Ok)
        return call.passOn(code, kClassNameCodes, Site{1}, "LmsQueryObjectStgClassNames");
    const kernel::SegmentPtr<StgClassEntry> list{names.valueAs<StgClassEntry>()};
    const u16 count = std::min<u16>(names.usAux, kMostClasses);
    if (const kernel::Error error = kernel::resizeSegment(state().classes, count * kClassEntrySize);
        kernel::failed(error))
        return call.fail(systemCode(error), Site{2}, {"DosReallocSeg", error});
    for (u16 n = 0; n < count; ++n) {
        LmsStatus one = chainedTo(*pStatus);
        if (const Code code = callSync(LmsQueryObjectStgClass, &one, list.get()[n].bStgClass);
            code != Code::Ok)
            return call.passOn(code, kClassNameCodes, Site{3}, "LmsQueryObjectStgClass");
        held.push_back(one.valueAs<StgClassRecord>());
    }
    return call.succeed();
}

Code MountFillSCT(const std::vector<StgClassRecord*>& classes, LmsStatus* pStatus)
{
    Call call{kFillSct, pStatus};
    for (size_t n = 0; n < classes.size(); ++n) {
        const StgClassRecord& record = *classes[n];
        u8* entry = state().classes + n * kClassEntrySize;
        std::fill(entry, entry + kClassEntrySize, u8{0});
        entry[0] = record.bStgClass;
        // Ten numbers fit in an entry; more would run into the next class.
        if (record.usNumLibraries > kManagersPerClass)
            return call.fail(Code::UnknownDeviceManager, Site{1}, {"MountFillSCT", record.usNumLibraries},
                             {record.szName});
        writeWord(entry, 1, record.usNumLibraries);
        for (u16 m = 0; m < record.usNumLibraries; ++m) {
            const char* name = record.pLibraries[m].szName;
            const auto& managers = boundManagers();
            const auto found =
                std::find_if(managers.begin(), managers.end(), [&](const BoundManager& manager) {
                    return MXSTRICMP(manager.module.c_str(), name) == 0;
                });
            if (found == managers.end())
                return call.fail(Code::UnknownDeviceManager, Site{2}, {"MXSTRICMP"}, {name});
            writeWord(entry, 3 + 2 * m, found->number);
        }
    }
    state().area->classCount = static_cast<u16>(classes.size());
    return call.succeed();
}

void stopMonitors()
{
    for (const kernel::QueueHandle* queue :
         {&queues.mount, &queues.completion, &queues.dismount, &queues.query}) {
        if (*queue)
            queue->write({.length = 0, .priority = kernel::kHighestQueuePriority});
    }
}

void MountExitListAdminApp()
{
    Call call{kExitAdmin, nullptr};
    for (BoundManager& manager : boundManagers()) {
        if (manager.free && manager.free() != Code::Ok)
            call.log(Code::InternalFailure, Site{1}, {"DevMgrFree"}, {manager.module.c_str()});
    }
    stopMonitors();
}

/// Creates a queue and the thread that reads it.
Code serve(
    Call& call, const char* name, kernel::QueueHandle& queue,
    std::function<void(const kernel::QueueElement&)> process, kernel::Milliseconds idle = kernel::kForever,
    std::function<void()> onIdle = [] {})
{
    auto created = kernel::QueueHandle::create(name, kernel::QueueOrder::ByPriority);
    if (!created)
        return call.fail(systemCode(created.error()), Site{20}, {"DosCreateQueue", created.error()});
    queue = std::move(*created);
    if (const auto thread = startMonitor(queue, std::move(process), idle, std::move(onIdle)); !thread) {
        queue.close();
        return call.fail(Code::NoThread, Site{21}, {"StartAsync", thread.error()});
    }
    return Code::Ok;
}

Code startPrimary(u32 hwndNotify, LmsStatus* pStatus, Call& call)
{
    SharedArea& area = *state().area;
    area.notifyWindow = hwndNotify;
    area.primary = kernel::currentProcessId();
    resetTables();

    std::vector<StgClassRecord*> classes;
    const auto freeClasses = [&] {
        for (StgClassRecord* record : classes)
            kernel::freeSegment(record);
    };
    if (const Code code = MountGetStgClsInfo(classes, pStatus); code != Code::Ok) {
        freeClasses();
        return call.passOn(code, Site{3}, kGetStgClsInfo.name);
    }
    if (serve(call, kCompletionQueue, queues.completion, applyCompletion) != Code::Ok) {
        freeClasses();
        return call.code();
    }
    const Code filled = MountFillDMT(queues.completion.handle(), pStatus);
    if (isError(filled)) {
        freeClasses();
        return call.passOn(filled, Site{4}, "MountFillDMT");
    }
    const Code sct = MountFillSCT(classes, pStatus);
    freeClasses();
    if (sct != Code::Ok)
        return call.passOn(sct, Site{5}, kFillSct.name);

    const auto mountRequest = [](const kernel::QueueElement& element) {
        LmsStatus status;
        std::optional<kernel::QueueElement> completion;
        ProcessMountRequest(element.length, completion, &status);
        if (completion)
            applyCompletion(*completion);
    };
    const auto sweep = [] {
        LmsStatus status;
        MountFreeDepartedClients(&status);
    };
    if (serve(call, kMountQueue, queues.mount, mountRequest, kSweepInterval, sweep) != Code::Ok ||
        serve(call, kDismountQueue, queues.dismount,
              [](const kernel::QueueElement& element) { answerBlock(element, false); }) != Code::Ok ||
        // Clients load the library once this queue exists, so it comes last.
        serve(call, kQueryQueue, queues.query,
              [](const kernel::QueueElement& element) { answerBlock(element, true); }) != Code::Ok)
        return call.code();
    // The primary's own threads may query too, through a writer's handle as every client has.
    if (auto writer = kernel::QueueHandle::open(kQueryQueue))
        state().queryQueue = std::move(*writer);
    kernel::addExitRoutine(MountExitListAdminApp);
    return call.finish(filled);
}

} // namespace

Code PerformSingleMountRequest(u8* slot, u16 number, LmsStatus* pStatus)
{
    const Requester requester = requesterOf(slot);
    if (!requester.valid())
        return Code::InternalFailure;
    return PerformSingleMountRequest(slot, number, requester, pStatus);
}

void MountCleanUpMountError(u8* slot, Code code)
{
    const Requester requester = requesterOf(slot);
    freeSlot(slot);
    if (requester.valid())
        answer(requester, code);
}

const u8* MountFoundSCTEntry(u8 stgClass)
{
    for (u16 n = 0; n < state().area->classCount; ++n) {
        const u8* entry = state().classes + n * kClassEntrySize;
        if (entry[0] == stgClass)
            return entry;
    }
    return nullptr;
}

Code MountDevMgrHasVolumeAvailable(const u8* classEntry, u8* identity, u8* data, u16 option,
                                   LmsStatus* pStatus)
{
    Call call{kHasVolume, pStatus};
    call.clearResults();
    bool asked = false;
    for (u16 m = 0; m < readWord(classEntry, 1); ++m) {
        const BoundManager* manager = managerNumber(readWord(classEntry, 3 + 2 * m));
        if (!manager || (!manager->fastQuery && !manager->query))
            continue;
        asked = true;
        u16 found = 0;
        const Code code = manager->fastQuery ? manager->fastQuery(identity, option, data, &found)
                                             : manager->query(identity, data, &found);
        if (isError(code)) {
            call.log(code, Site{1},
                     {manager->fastQuery ? "DevMgrFastQueryVolume" : "DevMgrQueryVolume", code});
            continue;
        }
        if (found == 1 && readWord(data, 2) != kNotReachable)
            return call.succeed(manager->number);
    }
    return asked ? call.succeed(0) : call.finish(Code::VolumeNotAvailable);
}

Code recordSpace(const Identity& identity, VolumeData& data, LmsStatus* pStatus)
{
    if (data.capacityKb == 0)
        return Code::VolumeSpaceNotRecorded;
    if (kernel::makeDirectory(data.path + "\\OMS_DATA") == kernel::Error::DiskFull)
        data.freeKb = 0;
    LmsStatus status = chainedTo(*pStatus);
    const Code code = callSync(LmsUpdateVolumeData, &status, identity.name.c_str(), identity.number,
                               data.capacityKb, data.freeKb);
    if (code == Code::Ok || code == Code::InternalFailure || code == Code::DatabaseFailure)
        return code;
    return Code::VolumeSpaceNotRecorded;
}

Code giveBack(u8* slot, LmsStatus* pStatus)
{
    const BoundManager* manager = managerNumber(readWord(slot, kServingManager));
    if (!manager || !manager->dismount)
        return Code::VolumeNotAvailable;
    const Code code = manager->dismount(readWord(slot, kSlotMountId), slot + kIdentityCopy, slot + kDataCopy);
    if (code != Code::Ok)
        return code;
    VolumeData data = readVolumeData(Bytes{slot + kDataCopy, kDataSize});
    if (stateOf(slot) == SlotState::Mounted && data.state != kNotReachable)
        return recordSpace(readIdentity(Bytes{slot + kIdentityCopy, kIdentityCopySize}), data, pStatus);
    return Code::Ok;
}

} // namespace mount

using namespace mount;

Code MntInitPrimary(u32 hwndNotify, LmsStatus* pStatus)
{
    Call call{kInitPrimary, pStatus, traced(hwndNotify)};
    call.clearResults();
    auto semaphore = kernel::NamedSemaphore::create(kPrimarySemaphore);
    if (!semaphore)
        return call.finish(Code::Ok);
    if (state().startup != Code::Ok || !state().first)
        return call.fail(Code::MounterNotStarted, Site{1}, {"MounterDLLInit", state().startup});

    const Code code = startPrimary(hwndNotify, pStatus, call);
    if (isError(code)) {
        // Nothing runs, so a later start must not take this one for a primary, and it finds the names free.
        stopMonitors();
        for (int running = runningMonitors.load(); running != 0; running = runningMonitors.load())
            runningMonitors.wait(running);
        for (kernel::QueueHandle* queue :
             {&queues.mount, &queues.completion, &queues.dismount, &queues.query})
            queue->close();
        MountCleanUpDMT(pStatus);
        return code;
    }
    primarySemaphore = std::move(*semaphore);
    return code;
}

} // namespace lumaris
