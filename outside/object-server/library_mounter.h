// The object server's mounts through the machine's mount manager, once that serves.
//
// The mount manager refuses for its whole life a process that loads it before its primary has made
// the query queue, so the server loads it by name only once that queue exists: it looks every second,
// and again at each mount. Until then a volume that needs mounting cannot be had. With the mount
// manager the server also loads the file manager, and defines the staging area for it.
#pragma once

#include "outside/object-server/mounter.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace lumaris {
struct MounterClientBlock;
}

namespace lumaris::server {

class LibraryMounter final : public Mounter {
public:
    /// How many mounts may wait for their answer at once; one more waits for a block.
    static constexpr size_t kBlocks = 16;
    static constexpr kernel::Milliseconds kLongestWait = 1'200'000;
    static constexpr kernel::Milliseconds kLookInterval = 1000;

    LibraryMounter() = default;
    LibraryMounter(const LibraryMounter&) = delete;
    LibraryMounter& operator=(const LibraryMounter&) = delete;
    /// Waits for the dismounts that were handed over.
    ~LibraryMounter() override;

    /// Starts to look for the mount manager. `staging` is the area that the file manager gets. Until
    /// it is found, the semaphore kMounterSemaphore stays set.
    void start(const StagingArea& staging);

    std::unique_ptr<MountedVolume> mount(const VolumeIdentity& volume, const std::stop_token& stop) override;

    /// Whether the mount manager's library is loaded and this process is its client.
    bool isAttached() const;

private:
    struct Entries;
    class Mounted;

    /// Loads the libraries if the mount manager serves. Whether they are loaded.
    bool attach();
    MounterClientBlock* takeBlock(const std::stop_token& stop);
    void giveBack(MounterClientBlock* block);
    /// Withdraws a request or gives a volume back, on the caller's thread.
    void dismount(u16 mountId) const;
    /// Hands the dismount to the mounter's own thread.
    void dismountLater(u16 mountId);
    void serveDismounts();
    void lookForMountManager();

    StagingArea staging_;
    mutable std::mutex attaching_;
    const Entries* entries_ = nullptr;
    MounterClientBlock* blocks_ = nullptr;

    std::mutex blocksMutex_;
    std::condition_variable_any blockFreed_;
    bool taken_[kBlocks] = {};

    std::mutex dismountsMutex_;
    std::condition_variable dismountsWaiting_;
    std::deque<u16> dismounts_;
    bool ending_ = false;

    kernel::NamedSemaphore notYetAttached_;
    kernel::RamSemaphore stopLooking_;
    kernel::Thread looker_;
    kernel::Thread dismounter_;
};

} // namespace lumaris::server
