// QORNPRDM, the device manager of the optical library. A volume is a directory named after it in one
// of the library's drives, known by the two named values of that directory and held mounted while its
// probe file is open.
//
// The entries run on the mount manager's threads, several at a time and on the mount path under its
// table lock, so they never wait for a device or a person: a request that may wait goes to a waiting
// list and the request thread serves it; one whose volume is in no drive goes on to the operator
// thread. Each request is owned by at most one of these threads at a time, marked in its node; the
// lists and the marks are guarded by one lock, and nothing waits on a device while it holds it.
#include "storage/optical/manager.h"

#include "base/utility/call.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "platform/window/queue.h"
#include "storage/optical/prompts.h"
#include "storage/optical/volumes.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace lumaris {
namespace optical {
namespace {

using mount::Completion;

constexpr Routine kInit{"ZEL 4410 DevMgrInit", tracedAsEntry(TraceClass::OpticalLibrary, 16000)};
constexpr Routine kQuery{"ZEL 4410 DevMgrQueryVolume", tracedAsEntry(TraceClass::OpticalLibrary, 16010)};
constexpr Routine kMount{"ZEL 4410 DevMgrMountVolume", tracedAsEntry(TraceClass::OpticalLibrary, 16020)};
constexpr Routine kDismount{"ZEL 4410 DevMgrDismountVolume",
                            tracedAsEntry(TraceClass::OpticalLibrary, 16030)};
constexpr Routine kOnline{"ZEL 4410 DevMgrQueryOnlineVolumes",
                          tracedAsEntry(TraceClass::OpticalLibrary, 16040)};
constexpr Routine kFree{"ZEL 4410 DevMgrFree", tracedAsEntry(TraceClass::OpticalLibrary, 16050)};
constexpr Routine kRequests{"ZEL 4410 DMRequestMonitorThread",
                            tracedAsInternal(TraceClass::OpticalLibrary, 16100)};
constexpr Routine kOperator{"ZEL 4410 DMEUIMountThread", tracedAsInternal(TraceClass::OpticalLibrary, 16101)};
constexpr Routine kOfflineHandler{"ZEL 4410 OfflineVolumeHandler",
                                  tracedAsInternal(TraceClass::OpticalLibrary, 16102)};
constexpr Routine kIdentify{"ZEL 4410 ADLQueryVolumeInfo",
                            tracedAsInternal(TraceClass::OpticalLibrary, 16300)};
constexpr Routine kProcessMount{"ZEL 4410 DoProcessMount"};
constexpr Routine kFinalResult{"ZEL 4410 WriteFinalResult"};

constexpr const char* kRequestQueue = "\\QUEUES\\DEVMGR\\RM_PRDM";
constexpr const char* kOperatorQueue = "\\QUEUES\\DEVMGR\\EUI_PRDM";
constexpr const char* kProbeFile = "$LMS$$JK.$$$";
constexpr const char* kVolumeInfo = ".VOL_INFO";
constexpr const char* kLibraryInfo = ".LIB_INFO";
constexpr u16 kLookForWork = 1;
constexpr u16 kStop = 2;
constexpr u16 kDrives = 26;
/// How often a manager that ends looks whether the operator thread has let its prompt go.
constexpr kernel::Milliseconds kStopLook = 100;
/// The inner code of a failure that the system's answer does not name.
constexpr u16 kNoInnerCode = 0;

enum class Owner : u8 { None, Requests, Operator };

struct Node {
    u16 mountId = 0;
    u8* identity = nullptr; ///< the requester's, in its registered segment
    u8* data = nullptr;
    u32 entered = 0; ///< seconds, at the entry or the last promotion
    u16 priority = 0;
    VolumeRecord record;
    std::optional<kernel::File> probe; ///< open while the request holds its volume
    Owner takenBy = Owner::None;
    bool dismountAsked = false;
};

using NodePtr = std::unique_ptr<Node>;
using List = std::deque<NodePtr>;

struct Manager {
    std::mutex lock; ///< the lists, the marks of their nodes and the drives' counts
    std::condition_variable released;
    bool stopping = false;
    std::vector<Drive> drives;
    u16 agingSeconds = kDefaultAgingSeconds;
    kernel::Handle completions = kernel::kNoHandle;
    u32 notifyWindow = 0;
    std::optional<kernel::QueueHandle> requestQueue;
    std::optional<kernel::QueueHandle> operatorQueue;
    std::array<List, kPriorities> waiting;
    std::array<List, kPriorities> offline;
    List mounted;
    kernel::Thread requestThread;
    kernel::Thread operatorThread;
    std::unique_ptr<Operator> prompts; ///< the operator thread's
    bool operatorBusy = false;         ///< while the operator thread serves a request
};

/// The one manager of the process, between its start and its end.
std::unique_ptr<Manager> manager;

u32 now()
{
    return secondsOf(kernel::localTime());
}

// --- Identifying a volume ------------------------------------------------------------------------------

enum class Found : u8 { Yes, No, Busy, Failed };

struct Identification {
    Found found = Found::No;
    Code code = Code::Ok;
};

void emptyRecord(VolumeRecord& record)
{
    record.state = 0;
    record.capacityKb = 0;
    record.freeKb = 0;
    record.path.clear();
}

/// Looks for the volume on one drive, or on all when `drive` is none of them, and fills the record
/// when it is found. The drives' flags and limits come from what the volume says.
Identification identify(u16 drive, VolumeRecord& record)
{
    Call call{kIdentify, nullptr};
    const std::vector<Drive>& drives = manager->drives;
    const u16 first = drive < drives.size() ? drive : 0;
    const u16 last = drive < drives.size() ? static_cast<u16>(drive + 1) : static_cast<u16>(drives.size());
    kernel::Error lastError = kernel::Error::None;
    bool busy = false;
    for (u16 index = first; index < last; ++index) {
        const std::string path = drives[index].text + "\\" + record.name;
        const auto volumeInfo = kernel::extendedAttributeAt(path, kVolumeInfo);
        const auto libraryInfo = kernel::extendedAttributeAt(path, kLibraryInfo);
        lastError = !volumeInfo ? volumeInfo.error() : libraryInfo.error();
        if (!volumeInfo || !libraryInfo) {
            if (lastError == kernel::Error::NotReady)
                busy = true; // it is loading a volume
            else if (kernel::pathExists(path))
                call.log(Code::SystemFailure, Site{1}, {"DosQueryPathInfo", lastError}, {path.c_str()});
            continue;
        }
        const auto read = readAttributes(*volumeInfo, *libraryInfo);
        if (!read) {
            call.log(Code::SystemFailure, Site{2}, {"DosQueryPathInfo"}, {path.c_str()});
            continue;
        }
        if (record.number != 0 && read->number != record.number)
            continue;
        record.drive = index;
        record.path = path;
        record.state = read->state;
        record.volumeNumber = read->number;
        record.capacityKb = read->capacityKb;
        record.freeKb = read->freeKb;
        record.secondWord = read->secondWord;
        record.value = read->value;
        if (!read->label.empty())
            record.label = read->label;
        {
            const std::lock_guard guard{manager->lock};
            manager->drives[index].libraryFlag = read->libraryFlag;
            manager->drives[index].limit = read->driveLimit;
        }
        call.succeed();
        return {Found::Yes, Code::Ok};
    }
    emptyRecord(record);
    if (busy)
        return {Found::Busy, Code::Ok};
    if (lastError == kernel::Error::BadDrive || lastError == kernel::Error::BadArgument)
        return {Found::Failed,
                call.fail(Code::CommunicationFailed, Site{3}, {"DosQueryPathInfo", lastError})};
    return {Found::No, Code::Ok};
}

/// Brings the requester's data, and its identity's number when it gave none, up to date.
void fillVolumeData(VolumeRecord& record, u8* pData, u8* pIdentity)
{
    mount::VolumeData data = mount::readVolumeData(Bytes{pData, mount::kDataSize});
    data.state = record.state;
    if (record.state == 0) {
        data.path.clear();
        data.capacityKb = 0;
        data.freeKb = 0;
    } else {
        mount::Identity identity = mount::readIdentity(Bytes{pIdentity, mount::kIdentitySize});
        if (identity.number == 0) {
            identity.number = record.volumeNumber;
            record.number = record.volumeNumber;
            mount::writeIdentity(MutableBytes{pIdentity, mount::kIdentitySize}, identity);
        }
        data.path = record.path;
        data.capacityKb = record.capacityKb;
        data.freeKb = record.freeKb;
        data.label = record.label;
        data.managerValue = record.value;
    }
    mount::writeVolumeData(MutableBytes{pData, mount::kDataSize}, data);
}

// --- Holding a volume ----------------------------------------------------------------------------------

enum class Held : u8 { Yes, Gone, Busy, Failed };

/// Whether another mounted request holds the same volume, which then counts once on its drive.
bool heldByAnother(const Node& node)
{
    return std::any_of(manager->mounted.begin(), manager->mounted.end(), [&](const NodePtr& other) {
        return other.get() != &node && other->record.drive == node.record.drive &&
               other->record.volumeNumber == node.record.volumeNumber &&
               equalsIgnoringCase(other->record.name, node.record.name);
    });
}

/// Opens the probe file of a volume that was found in a drive, which holds it there.
Held holdVolume(Node& node)
{
    Call call{kProcessMount, nullptr};
    VolumeRecord& record = node.record;
    {
        const std::lock_guard guard{manager->lock};
        const Drive& drive = manager->drives[record.drive];
        if (drive.libraryFlag && drive.mounted >= drive.limit && !heldByAnother(node))
            return Held::Busy;
    }
    auto probe = kernel::File::open(kernel::joinPath(record.path, kProbeFile),
                                    {.access = kernel::Access::Read,
                                     .disposition = kernel::Disposition::OpenOrCreate,
                                     .deny = kernel::Deny::Write,
                                     .attributes = kernel::kAttributeHidden});
    if (!probe) {
        switch (probe.error()) {
        case kernel::Error::NotFound:
        case kernel::Error::PathNotFound:
            record.state = 0;
            return Held::Gone;
        case kernel::Error::NotReady:
        case kernel::Error::SharingViolation:
            return Held::Busy;
        default:
            call.log(Code::SystemFailure, Site{1}, {"DosOpen", probe.error()}, {record.path.c_str()});
            return Held::Failed;
        }
    }
    node.probe = std::move(*probe);
    record.state = mount::kMountedSharedState;
    if (record.freeKb == 0) {
        VolumeRecord sizes = record;
        if (identify(kDrives, sizes).found == Found::Yes) {
            record.capacityKb = sizes.capacityKb;
            record.freeKb = sizes.freeKb;
        }
    }
    return Held::Yes;
}

void writeFinalResult(u16 mountId, Completion kind, Code code, u16 inner)
{
    Call call{kFinalResult, nullptr};
    if (const kernel::Error error = mount::writeCompletion(manager->completions, kind, mountId, code, inner);
        error != kernel::Error::None)
        call.fail(Code::CompletionNotWritten, Site{1}, {"DosWriteQueue", error});
}

/// Under the lock: a node entering the mounted list raises its drive's count unless another holds the
/// volume already.
void enterMounted(NodePtr node)
{
    if (!heldByAnother(*node))
        ++manager->drives[node->record.drive].mounted;
    manager->mounted.push_back(std::move(node));
}

/// Under the lock: the node leaves the mounted list, and its drive's count with it when nobody else
/// holds the volume.
NodePtr leaveMounted(List::iterator at)
{
    NodePtr node = std::move(*at);
    manager->mounted.erase(at);
    Drive& drive = manager->drives[node->record.drive];
    if (!heldByAnother(*node) && drive.mounted > 0)
        --drive.mounted;
    return node;
}

// --- The lists ------------------------------------------------------------------------------------------

/// Under the lock: takes the first node that no thread owns, highest priority first.
Node* takeFirst(std::array<List, kPriorities>& lists, Owner owner)
{
    for (List& list : lists) {
        for (NodePtr& node : list) {
            if (node->takenBy == Owner::None && !node->dismountAsked) {
                node->takenBy = owner;
                return node.get();
            }
        }
    }
    return nullptr;
}

struct Place {
    List* list = nullptr;
    List::iterator at;
};

/// Under the lock: where a node lies among the lists.
std::optional<Place> placeOf(std::array<List, kPriorities>& lists, const Node* node)
{
    for (List& list : lists) {
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const NodePtr& p) { return p.get() == node; });
        if (at != list.end())
            return Place{&list, at};
    }
    return std::nullopt;
}

/// Under the lock: takes a node out of its list.
NodePtr unlink(std::array<List, kPriorities>& lists, const Node* node)
{
    const auto place = placeOf(lists, node);
    if (!place)
        return nullptr;
    NodePtr owned = std::move(*place->at);
    place->list->erase(place->at);
    return owned;
}

/// Under the lock: moves every request that no thread owns and that has waited the aging interval to
/// the next higher priority. Each moves at most one step a pass.
void promote(std::array<List, kPriorities>& lists)
{
    const u32 time = now();
    for (u16 priority = 1; priority < kPriorities; ++priority) {
        List& from = lists[priority];
        for (auto at = from.begin(); at != from.end();) {
            Node& node = **at;
            if (node.takenBy == Owner::None && !node.dismountAsked &&
                time - node.entered >= manager->agingSeconds) {
                node.entered = time;
                node.priority = static_cast<u16>(priority - 1);
                lists[priority - 1].push_back(std::move(*at));
                at = from.erase(at);
            } else {
                ++at;
            }
        }
    }
}

void lookForWork(const kernel::QueueHandle& queue)
{
    queue.write({.request = kLookForWork, .priority = 0});
}

/// Waits a busy drive's pause, or until the manager ends.
void pause()
{
    std::unique_lock guard{manager->lock};
    const kernel::Deadline deadline{kBusyPause};
    while (!manager->stopping && !deadline.expired())
        manager->released.wait_for(guard, std::chrono::milliseconds{deadline.slice()});
}

// --- The two threads ------------------------------------------------------------------------------------

struct Outcome {
    bool done = false;
    bool handedOn = false;
    bool busy = false;
    Completion kind = Completion::Failed;
    Code code = Code::Ok;
    u16 inner = kNoInnerCode;
};

Outcome failed(Code code, u16 inner = kNoInnerCode)
{
    return {.done = true, .kind = Completion::Failed, .code = code, .inner = inner};
}

/// Mounts a volume that was found in a drive.
Outcome mountNow(Node& node)
{
    switch (holdVolume(node)) {
    case Held::Yes:
        return {.done = true, .kind = Completion::Mounted};
    case Held::Gone:
        return {};
    case Held::Busy:
        return {.busy = true};
    case Held::Failed:
        break;
    }
    return failed(Code::SystemFailure);
}

/// Ends a node that its thread is done with: tells the mount manager and keeps it mounted or lets it
/// go. A dismount that asked for it meanwhile cancels it. A mounted node is on the mounted list, still
/// owned, before the mount manager hears of it, so that a dismount finds it and waits for the owner.
void finish(Node* node, std::array<List, kPriorities>& lists, Outcome outcome)
{
    NodePtr owned;
    bool withdrawnMeanwhile = false;
    {
        const std::lock_guard guard{manager->lock};
        withdrawnMeanwhile = node->dismountAsked;
        if (withdrawnMeanwhile)
            outcome = {.done = true, .kind = Completion::Cancelled};
        owned = unlink(lists, node);
        if (outcome.kind == Completion::Mounted)
            enterMounted(std::move(owned));
        else
            node->probe.reset();
    }
    // After a dismount the requester's records are no longer the request's: the requester may use them
    // for its next mount, or have ended, and the mount manager then no longer reaches them.
    if (!withdrawnMeanwhile)
        fillVolumeData(node->record, node->data, node->identity);
    writeFinalResult(node->mountId, outcome.kind, outcome.code, outcome.inner);
    const std::lock_guard guard{manager->lock};
    node->takenBy = Owner::None;
    owned.reset();
    promote(lists);
    manager->released.notify_all();
}

/// Gives a node back to its list to be tried again.
void release(Node* node, const kernel::QueueHandle& queue, bool busy)
{
    {
        const std::lock_guard guard{manager->lock};
        node->takenBy = Owner::None;
        manager->released.notify_all();
    }
    if (busy)
        pause();
    lookForWork(queue);
}

/// Looks for a request's volume and mounts it when it is in a drive; `notFound` says what follows when
/// it is in none.
Outcome tryVolume(Node& node, Outcome notFound)
{
    const Identification identification = identify(kDrives, node.record);
    switch (identification.found) {
    case Found::Failed:
        return failed(Code::VolumeNotReachable, toNumber(identification.code));
    case Found::Busy:
        return {.busy = true};
    case Found::Yes:
        return mountNow(node);
    case Found::No:
        break;
    }
    return notFound;
}

void serveRequest(Node* node)
{
    const Outcome outcome = tryVolume(*node, {.handedOn = true});
    if (outcome.handedOn) {
        fillVolumeData(node->record, node->data, node->identity);
        const std::lock_guard guard{manager->lock};
        NodePtr owned = unlink(manager->waiting, node);
        owned->takenBy = Owner::None;
        owned->entered = now();
        manager->offline[owned->priority].push_back(std::move(owned));
        manager->released.notify_all();
        lookForWork(*manager->operatorQueue);
        return;
    }
    if (outcome.done)
        return finish(node, manager->waiting, outcome);
    release(node, *manager->requestQueue, outcome.busy);
}

/// Whether the request that the operator thread holds is to end without its volume.
bool withdrawn(const Node& node)
{
    const std::lock_guard guard{manager->lock};
    return node.dismountAsked || manager->stopping;
}

Wanted wantedOf(const Node& node)
{
    Wanted wanted{.volume = node.record.name, .number = node.record.number};
    const std::lock_guard guard{manager->lock};
    for (const Drive& drive : manager->drives)
        wanted.drives.push_back(drive.text);
    return wanted;
}

/// Asks the operator for a volume that is in no drive, until it is in the drive the operator names or
/// the operator decides otherwise.
Outcome offlineVolumeHandler(Node& node)
{
    Call call{kOfflineHandler, nullptr};
    const Wanted wanted = wantedOf(node);
    for (;;) {
        const PromptAnswer answer =
            manager->prompts->ask(wanted, manager->notifyWindow, [&] { return withdrawn(node); });
        switch (answer.choice) {
        case Choice::LeaveWaiting:
            return {.done = true, .kind = Completion::WaitingForOperator};
        case Choice::Cancel:
            return {.done = true, .kind = Completion::Cancelled};
        case Choice::Failed:
            call.fail(Code::PromptNotShown, Site{1}, {"WinDlgBox"});
            return failed(Code::PromptNotShown);
        case Choice::Inserted:
            break;
        }
        const u16 drive = wanted.drives.size() > 1 ? answer.drive : 0;
        for (;;) {
            const Identification identification = identify(drive, node.record);
            if (identification.found == Found::Failed)
                return failed(Code::VolumeNotReachable, toNumber(identification.code));
            if (identification.found == Found::Yes)
                return mountNow(node);
            if (withdrawn(node))
                return {.done = true, .kind = Completion::Failed};
            const Again again = manager->prompts->askAgain(wanted, drive, manager->notifyWindow);
            if (again == Again::Failed) {
                call.fail(Code::SystemFailure, Site{2}, {"EUI_Pop_Up_Again"});
                return failed(Code::SystemFailure);
            }
            if (again == Again::Cancel)
                break;
            if (withdrawn(node))
                return {.done = true, .kind = Completion::Failed};
        }
    }
}

void serveOfflineRequest(Node* node)
{
    Outcome outcome = tryVolume(*node, {.handedOn = true});
    if (outcome.handedOn)
        outcome = offlineVolumeHandler(*node);
    if (outcome.done)
        return finish(node, manager->offline, outcome);
    release(node, *manager->operatorQueue, outcome.busy);
}

/// Reads a thread's queue until it says stop, serving a node of its lists for each look.
template <typename Serve>
void serveQueue(const Routine& routine, const kernel::QueueHandle& queue,
                std::array<List, kPriorities>& lists, Owner owner, Serve serve)
{
    Call call{routine, nullptr};
    for (;;) {
        const auto element = queue.read();
        if (!element) {
            call.fail(Code::SystemFailure, Site{1}, {"DosReadQueue", element.error()});
            return;
        }
        if (element->request == kStop)
            return;
        if (element->request != kLookForWork) {
            call.log(Code::SystemFailure, Site{2}, {"DosReadQueue", element->request});
            continue;
        }
        Node* node = nullptr;
        {
            const std::lock_guard guard{manager->lock};
            node = takeFirst(lists, owner);
            if (owner == Owner::Operator)
                manager->operatorBusy = node != nullptr;
        }
        if (node)
            serve(node);
        if (owner == Owner::Operator) {
            const std::lock_guard guard{manager->lock};
            manager->operatorBusy = false;
            manager->released.notify_all();
        }
    }
}

/// The operator thread: the window system's objects of the manager live here.
void serveOperator()
{
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    manager->prompts = std::make_unique<Operator>();
    serveQueue(kOperator, *manager->operatorQueue, manager->offline, Owner::Operator, serveOfflineRequest);
    manager->prompts.reset();
}

// --- Start and end --------------------------------------------------------------------------------------

/// Stops both threads and lets every request and volume go. A prompt or a box that the operator thread
/// shows ends first.
void stopAll()
{
    {
        std::unique_lock guard{manager->lock};
        manager->stopping = true;
        manager->released.notify_all();
        while (manager->operatorBusy) {
            guard.unlock();
            cancelOpenPrompt();
            cancelOpenRetryBox();
            guard.lock();
            manager->released.wait_for(guard, std::chrono::milliseconds{kStopLook});
        }
    }
    for (auto* queue : {&manager->requestQueue, &manager->operatorQueue}) {
        if (*queue)
            (*queue)->write({.request = kStop, .priority = kernel::kHighestQueuePriority});
    }
    manager->requestThread.join();
    manager->operatorThread.join();
    manager.reset();
}

Code startFailure(kernel::Error error)
{
    return error == kernel::Error::NoMemory || error == kernel::Error::NoQueueRoom ||
                   error == kernel::Error::TooManyThreads
               ? Code::NoMemory
               : Code::SystemFailure;
}

std::string fieldText(const char* field, size_t size)
{
    return {field, ::strnlen(field, size)};
}

Code start(const mount::DevMgrInitBlock& init, Call& call)
{
    const auto aging = agingInterval(fieldText(init.szParameters, sizeof init.szParameters));
    if (!aging)
        return call.fail(Code::BadAgingInterval, Site{1}, {"DevMgrInit", 137});
    manager = std::make_unique<Manager>();
    manager->agingSeconds = *aging;
    manager->completions = init.hCompletionQueue;
    manager->notifyWindow = init.hwndNotify;
    for (u16 drive = 0; drive < kDrives; ++drive) {
        if ((init.ulValue & (u32{1} << drive)) != 0)
            manager->drives.push_back({.text = {static_cast<char>('A' + drive), ':'}});
    }
    for (auto [name, queue] : {std::pair{kRequestQueue, &manager->requestQueue},
                               std::pair{kOperatorQueue, &manager->operatorQueue}}) {
        auto created = kernel::QueueHandle::create(name, kernel::QueueOrder::ByPriority);
        if (!created)
            return call.fail(startFailure(created.error()), Site{2}, {"DosCreateQueue", created.error()},
                             {name});
        *queue = std::move(*created);
    }
    auto requests = kernel::Thread::start([] {
        serveQueue(kRequests, *manager->requestQueue, manager->waiting, Owner::Requests, serveRequest);
    });
    if (!requests)
        return call.fail(startFailure(requests.error()), Site{3}, {"StartAsync", requests.error()});
    manager->requestThread = std::move(*requests);
    auto operatorThread = kernel::Thread::start(serveOperator);
    if (!operatorThread)
        return call.fail(startFailure(operatorThread.error()), Site{4},
                         {"StartAsync", operatorThread.error()});
    manager->operatorThread = std::move(*operatorThread);
    return call.succeed();
}

NodePtr newNode(u8* pIdentity, u16 usPriority, u16 usMountId, u8* pData)
{
    auto node = std::make_unique<Node>();
    const mount::Identity identity = mount::readIdentity(Bytes{pIdentity, mount::kIdentitySize});
    node->mountId = usMountId;
    node->identity = pIdentity;
    node->data = pData;
    node->entered = now();
    node->priority = std::min<u16>(usPriority, kPriorities - 1);
    node->record.name = identity.name;
    node->record.number = identity.number;
    return node;
}

/// Under the lock: the node of a mount id on any list, and the list.
struct Located {
    Node* node = nullptr;
    enum class Where : u8 { Waiting, Offline, Mounted } where = Where::Waiting;
};

Located locate(u16 mountId)
{
    const auto in = [&](List& list) -> Node* {
        for (NodePtr& node : list) {
            if (node->mountId == mountId)
                return node.get();
        }
        return nullptr;
    };
    for (List& list : manager->waiting) {
        if (Node* node = in(list))
            return {node, Located::Where::Waiting};
    }
    for (List& list : manager->offline) {
        if (Node* node = in(list))
            return {node, Located::Where::Offline};
    }
    if (Node* node = in(manager->mounted))
        return {node, Located::Where::Mounted};
    return {};
}

} // namespace

Snapshot snapshot()
{
    Snapshot taken;
    if (!manager)
        return taken;
    const std::lock_guard guard{manager->lock};
    const auto ids = [](const List& list) {
        std::vector<u16> mountIds;
        for (const NodePtr& node : list)
            mountIds.push_back(node->mountId);
        return mountIds;
    };
    taken.drives = manager->drives;
    taken.agingSeconds = manager->agingSeconds;
    for (u16 priority = 0; priority < kPriorities; ++priority) {
        taken.waiting.push_back(ids(manager->waiting[priority]));
        taken.offline.push_back(ids(manager->offline[priority]));
    }
    taken.mounted = ids(manager->mounted);
    return taken;
}

void promoteAgedRequests()
{
    const std::lock_guard guard{manager->lock};
    promote(manager->waiting);
}

} // namespace optical

using namespace optical;

extern "C" {

Code DevMgrInit(const mount::DevMgrInitBlock* pInit, LmsStatus* pStatus)
{
    Call call{kInit, pStatus};
    if (manager)
        return call.fail(Code::SystemFailure, Site{5}, {"DevMgrInit"});
    const Code code = start(*pInit, call);
    if (isError(code) && manager)
        stopAll();
    return code;
}

Code DevMgrMountVolume(u8* pIdentity, u16 fWait, u16 usPriority, u16 usMountId, u8* pData)
{
    Call call{kMount, nullptr};
    NodePtr node = newNode(pIdentity, usPriority, usMountId, pData);
    if (fWait != 0) {
        const std::lock_guard guard{manager->lock};
        manager->waiting[node->priority].push_back(std::move(node));
        if (const kernel::Error error = manager->requestQueue->write({.request = kLookForWork});
            error != kernel::Error::None) {
            manager->waiting[std::min<u16>(usPriority, kPriorities - 1)].pop_back();
            return call.fail(Code::InternalFailure, Site{1}, {"DosWriteQueue", error});
        }
        return call.succeed();
    }
    // A request that must not wait is served here and now; a refusal writes no completion.
    Held held = Held::Gone;
    if (identify(kDrives, node->record).found == Found::Yes)
        held = holdVolume(*node);
    fillVolumeData(node->record, pData, pIdentity);
    if (held != Held::Yes)
        return call.fail(Code::VolumeNotReachable, Site{2}, {"ADLQueryVolumeInfo"});
    {
        const std::lock_guard guard{manager->lock};
        enterMounted(std::move(node));
    }
    writeFinalResult(usMountId, Completion::Mounted, Code::Ok, kNoInnerCode);
    return call.succeed();
}

Code DevMgrDismountVolume(u16 usMountId, u8* pIdentity, u8* pData)
{
    Call call{kDismount, nullptr};
    const std::string name = mount::readIdentity(Bytes{pIdentity, mount::kIdentitySize}).name;
    std::unique_lock guard{manager->lock};
    Located located = locate(usMountId);
    // Only the operator thread stays long on a node, in a prompt; wait for any other owner to let go.
    const auto waitFor = [](const Located& at) {
        return at.node && at.node->takenBy != Owner::None &&
               !(at.where == Located::Where::Offline && at.node->takenBy == Owner::Operator);
    };
    while (waitFor(located)) {
        manager->released.wait(guard);
        located = locate(usMountId);
    }
    if (!located.node || !equalsIgnoringCase(located.node->record.name, name))
        return call.fail(Code::OpenModesClash, Site{1}, {"FindMountID"});
    Node* node = located.node;
    if (located.where == Located::Where::Offline && node->takenBy == Owner::Operator) {
        // The operator thread owns it and ends it as cancelled, at once when its prompt is open.
        node->dismountAsked = true;
        guard.unlock();
        cancelOpenPrompt();
        return call.succeed();
    }
    NodePtr owned;
    if (located.where == Located::Where::Mounted) {
        owned = leaveMounted(std::find_if(manager->mounted.begin(), manager->mounted.end(),
                                          [&](const NodePtr& p) { return p.get() == node; }));
    } else {
        owned = unlink(located.where == Located::Where::Waiting ? manager->waiting : manager->offline, node);
    }
    guard.unlock();
    const bool wasMounted = located.where == Located::Where::Mounted;
    owned->probe.reset();
    VolumeRecord again = owned->record;
    if (!again.path.empty())
        identify(again.drive, again);
    fillVolumeData(again, pData, pIdentity);
    if (!wasMounted) {
        // The request never had its volume: its requester hears that it was withdrawn.
        fillVolumeData(again, owned->data, owned->identity);
        writeFinalResult(usMountId, Completion::Cancelled, Code::Ok, kNoInnerCode);
    }
    return call.succeed();
}

Code DevMgrQueryVolume(u8* pIdentity, u8* pData, u16* pusFound)
{
    Call call{kQuery, nullptr};
    const mount::Identity identity = mount::readIdentity(Bytes{pIdentity, mount::kIdentitySize});
    VolumeRecord record{.name = identity.name, .number = identity.number};
    const Identification identification = identify(kDrives, record);
    fillVolumeData(record, pData, pIdentity);
    *pusFound = 1;
    return call.finish(identification.code);
}

Code DevMgrQueryOnlineVolumes(void* /*pFirst*/, void* /*pSecond*/)
{
    Call call{kOnline, nullptr};
    return call.finish(static_cast<Code>(kNotProvided));
}

Code DevMgrFree()
{
    Call call{kFree, nullptr};
    if (manager)
        stopAll();
    return call.succeed();
}

} // extern "C"

} // namespace lumaris
