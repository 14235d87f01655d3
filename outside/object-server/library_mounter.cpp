#include "outside/object-server/library_mounter.h"

#include "base/utility/call.h"
#include "outside/object-server/service.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "storage/filemgr/filemgr.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace lumaris::server {
namespace {

constexpr Routine kAttach{"ObjectServerMounter"};
constexpr const char* kFileManagerLibrary = "QORNOMFM";
constexpr const char* kStagingName = "STAGING";

/// The server's mounts come before those of the migration program, and may wait for an operator.
constexpr u16 kPriority = 0;
constexpr u16 kWaitForOperator = 1;
/// How soon a mount notices that its stage is given up.
constexpr kernel::Milliseconds kWaitSlice = 250;

/// Answers of a mount after which the volume is held all the same: its space was not recorded.
bool leftMounted(Code answer)
{
    return answer == Code::VolumeSpaceNotRecorded || answer == Code::DatabaseFailure;
}

void writeStagingArea(u8* record, const StagingArea& staging)
{
    const auto field = [record](StagingField at, size_t size) {
        return MutableBytes{record + static_cast<size_t>(at), size};
    };
    const u64 bytes = u64{staging.ulCapacityKb} * 1024;
    std::string directory{fieldText(staging.szPath)};
    if (!directory.ends_with('\\'))
        directory += '\\';
    ByteWriter{field(StagingField::Capacity, 4)}.writeU32(
        static_cast<u32>(std::min<u64>(bytes, std::numeric_limits<u32>::max())));
    ByteWriter{field(StagingField::FreeSpace, 4)}.writeI32(
        static_cast<i32>(std::min<u64>(bytes, std::numeric_limits<i32>::max())));
    ByteWriter{field(StagingField::Directory, kStagingDirectorySize)}.writePaddedText(
        std::string_view{directory}.substr(0, kStagingDirectorySize - 1), kStagingDirectorySize);
    ByteWriter{field(StagingField::Name, kStagingNameSize)}.writePaddedText(kStagingName, kStagingNameSize);
    // Last: a reservation uses the area from the moment that it reads it as defined.
    std::atomic_ref<u16>{*reinterpret_cast<u16*>(field(StagingField::Defined, 2).data())}.store(
        1, std::memory_order_release);
}

/// The file manager's copies through the staging area reserve room there: the area is this server's,
/// so it defines it unless a process of this start has done so.
void defineStagingArea(const StagingArea& staging)
{
    Call call{kAttach, nullptr};
    const auto library = kernel::Module::load(kFileManagerLibrary);
    if (!library) {
        call.log(Code::SystemFailure, Site{10}, {"DosLoadModule", library.error()});
        return;
    }
    const auto areas = library->entry<decltype(_LOCALSTAGINGAREAS)>("_LOCALSTAGINGAREAS");
    const auto count = library->entry<decltype(_USNUMLOCALSTAGINGAREAS)>("_USNUMLOCALSTAGINGAREAS");
    u8* record = areas ? (*areas)() : nullptr;
    u16* number = count ? (*count)() : nullptr;
    if (!record || !number) {
        call.log(Code::SystemFailure, Site{11}, {"DosGetProcAddr", kernel::Error::EntryNotFound});
        return;
    }
    const u16 defined =
        std::atomic_ref<u16>{*reinterpret_cast<u16*>(record + static_cast<size_t>(StagingField::Defined))}
            .load(std::memory_order_acquire);
    if (defined == 0)
        writeStagingArea(record, staging);
    *number = 1;
}

} // namespace

struct LibraryMounter::Entries {
    decltype(MntMountVolume)* mount;
    decltype(MntDismountVolume)* dismount;
    decltype(MntFreeMounter)* free;
};

/// Held as long as the server uses the volume; its end gives the volume back without waiting.
class LibraryMounter::Mounted final : public MountedVolume {
public:
    Mounted(LibraryMounter& mounter, u16 mountId, std::string root)
        : MountedVolume(std::move(root)), mounter_(mounter), mountId_(mountId)
    {}
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    ~Mounted() override { mounter_.dismountLater(mountId_); }

private:
    LibraryMounter& mounter_;
    u16 mountId_;
};

LibraryMounter::~LibraryMounter()
{
    stopLooking_.clear();
    looker_.join();
    {
        const std::scoped_lock lock{dismountsMutex_};
        ending_ = true;
    }
    dismountsWaiting_.notify_all();
    dismounter_.join();
    // What is still mounted goes back to its device manager at once, rather than at the primary's
    // next look for clients that have gone.
    if (isAttached()) {
        LmsStatus status;
        entries_->free(&status);
    }
}

void LibraryMounter::start(const StagingArea& staging)
{
    staging_ = staging;
    if (auto semaphore =
            kernel::NamedSemaphore::createOrOpen(kMounterSemaphore, kernel::NamedSemaphore::Initially::Set)) {
        notYetAttached_ = std::move(*semaphore);
        (void)notYetAttached_.set();
    }
    stopLooking_.set();
    if (auto thread = kernel::Thread::start([this] { serveDismounts(); }))
        dismounter_ = std::move(*thread);
    if (auto thread = kernel::Thread::start([this] { lookForMountManager(); }))
        looker_ = std::move(*thread);
}

bool LibraryMounter::isAttached() const
{
    const std::scoped_lock lock{attaching_};
    return entries_ != nullptr;
}

void LibraryMounter::lookForMountManager()
{
    while (!attach()) {
        if (stopLooking_.wait(kLookInterval) != kernel::Error::TimedOut)
            return;
    }
}

bool LibraryMounter::attach()
{
    const std::scoped_lock lock{attaching_};
    if (entries_)
        return true;
    // Loading the library any earlier would leave this process refused by it for good.
    if (!kernel::QueueWriter::open(mount::kQueryQueue))
        return false;

    Call call{kAttach, nullptr};
    const auto library = kernel::Module::load(mount::kLibraryName);
    if (!library) {
        call.log(Code::SystemFailure, Site{1}, {"DosLoadModule", library.error()});
        return false;
    }
    const auto init = library->entry<decltype(MntInitSecondary)>("MntInitSecondary");
    const auto mount = library->entry<decltype(MntMountVolume)>("MntMountVolume");
    const auto dismount = library->entry<decltype(MntDismountVolume)>("MntDismountVolume");
    const auto free = library->entry<decltype(MntFreeMounter)>("MntFreeMounter");
    if (!init || !mount || !dismount || !free) {
        call.log(Code::SystemFailure, Site{2}, {"DosGetProcAddr", kernel::Error::EntryNotFound});
        return false;
    }
    if (!blocks_) {
        auto memory = kernel::createSharedSegment("", sizeof(MounterClientBlock) * kBlocks);
        if (!memory) {
            call.log(Code::NoMemory, Site{3}, {"DosAllocShrSeg", memory.error()});
            return false;
        }
        blocks_ = static_cast<MounterClientBlock*>(*memory);
        for (size_t i = 0; i < kBlocks; ++i)
            new (blocks_ + i) MounterClientBlock{};
    }
    LmsStatus status;
    if (const Code code = (*init)(kernel::segmentHandle(blocks_).valueOr(0), &status); code != Code::Ok) {
        call.log(code, Site{4}, {"MntInitSecondary", code});
        return false;
    }
    defineStagingArea(staging_);
    static const Entries entries{*mount, *dismount, *free};
    entries_ = &entries;
    (void)notYetAttached_.clear();
    return true;
}

MounterClientBlock* LibraryMounter::takeBlock(const std::stop_token& stop)
{
    std::unique_lock lock{blocksMutex_};
    bool* free = nullptr;
    blockFreed_.wait(lock, stop, [&] {
        free = std::find(std::begin(taken_), std::end(taken_), false);
        return free != std::end(taken_);
    });
    if (stop.stop_requested() || free == std::end(taken_))
        return nullptr;
    *free = true;
    return blocks_ + (free - std::begin(taken_));
}

void LibraryMounter::giveBack(MounterClientBlock* block)
{
    {
        const std::scoped_lock lock{blocksMutex_};
        taken_[block - blocks_] = false;
    }
    blockFreed_.notify_one();
}

void LibraryMounter::dismount(u16 mountId) const
{
    LmsStatus status;
    if (const Code code = entries_->dismount(mountId, &status); code != Code::Ok && !leftMounted(code))
        Call{kAttach, nullptr}.log(code, Site{5}, {"MntDismountVolume", code});
}

void LibraryMounter::dismountLater(u16 mountId)
{
    {
        const std::scoped_lock lock{dismountsMutex_};
        dismounts_.push_back(mountId);
    }
    dismountsWaiting_.notify_one();
}

void LibraryMounter::serveDismounts()
{
    std::unique_lock lock{dismountsMutex_};
    for (;;) {
        dismountsWaiting_.wait(lock, [this] { return ending_ || !dismounts_.empty(); });
        if (dismounts_.empty())
            return;
        const u16 mountId = dismounts_.front();
        dismounts_.pop_front();
        lock.unlock();
        dismount(mountId);
        lock.lock();
    }
}

std::unique_ptr<MountedVolume> LibraryMounter::mount(const VolumeIdentity& volume,
                                                     const std::stop_token& stop)
{
    if (!attach())
        return nullptr;
    MounterClientBlock* block = takeBlock(stop);
    if (!block)
        return nullptr;
    const kernel::ScopeExit giveItBack{[&] { giveBack(block); }};

    mount::writeIdentity(MutableBytes{block->identity},
                         {std::string{fieldText(volume.szName)}, volume.ulSerial, volume.bStgClass});
    mount::writeVolumeData(MutableBytes{block->data}, {});
    const StatusBytes cleared = encodeStatus(LmsStatus{});
    std::memcpy(block->status, cleared.data(), kStatusSize);
    block->completion.set();
    u16 mountId = 0;
    LmsStatus status;
    if (const Code code = entries_->mount(block->identity, kPriority, kWaitForOperator, &block->completion,
                                          block->data, &mountId, &status);
        code != Code::Ok) {
        Call{kAttach, nullptr}.log(code, Site{6}, {"MntMountVolume", code});
        return nullptr;
    }

    // A reader that gives up, or a request that nobody answers, withdraws it: an operator's prompt
    // for it then closes.
    const kernel::Deadline deadline{kLongestWait};
    for (;;) {
        if (stop.stop_requested() || deadline.expired()) {
            dismount(mountId);
            return nullptr;
        }
        const kernel::Error waited = block->completion.wait(std::min(kWaitSlice, deadline.remaining()));
        if (waited == kernel::Error::None)
            break;
        if (waited != kernel::Error::TimedOut) {
            dismount(mountId);
            return nullptr;
        }
    }
    const Code answer = decodeStatus(std::span<const u8, kStatusSize>{block->status}).usReturnCode;
    std::string root = mount::readVolumeData(Bytes{block->data}).path;
    if (answer != Code::Ok || root.empty()) {
        if (answer == Code::Ok || leftMounted(answer))
            dismount(mountId);
        return nullptr;
    }
    root.erase(root.find_last_not_of('\\') + 1);
    return std::make_unique<Mounted>(*this, mountId, std::move(root));
}

} // namespace lumaris::server
