// What the input-device windows and calls need to know of a scanner and of the user who scans: which driver
// serves an entry, whether it has a feeder, the settings record that the user last accepted, the user's
// workbaskets and inbox, and a batch scanned and filed in the caller's session. Any thread; one batch or
// dialog at a time in the process for each driver (see DriverUse).
#pragma once

#include "outside/capture/scan_batch.h"
#include "outside/capture/store.h"
#include "outside/input-devices/input_devices.h"
#include "outside/item-manager/item_id.h"
#include "platform/kernel/thread.h"
#include "platform/window/message.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::inpt {

/// The driver module for a scanner entry; empty for a fax queue or a device that no driver serves.
std::string_view scannerModuleOf(const DeviceEntry& entry);

/// A driver loaded and held for one use. Drivers count their starts per process, so a batch on one
/// thread and a dialog on another would end each other's start: only one use at a time is let in.
class DriverUse {
public:
    /// Empty when another use runs, with `busy` set, or when the driver cannot be loaded.
    static std::optional<DriverUse> take(std::string_view module, bool* busy = nullptr);

    const capture::ScanDriver& driver() const { return driver_; }

private:
    DriverUse(capture::ScanDriver driver, std::unique_lock<std::mutex> lock)
        : driver_(std::move(driver)), lock_(std::move(lock))
    {}

    capture::ScanDriver driver_;
    std::unique_lock<std::mutex> lock_;
};

/// The driver's last-error text after a failed call, or a plain one when it has none.
std::string lastErrorOf(const capture::ScanDriver& driver, u32 code);

/// Whether the device takes sheets from a feeder, by its driver's default record; a scanner without one
/// scans a page count.
bool hasFeeder(const capture::ScanDriver& driver, const std::string& device);

/// A desktop runs for one user, whom its panel names when asked. Where no window answers, the calls that
/// are not told who he is take the user that the process named last, or 0 before any.
void rememberUser(u16 userNumber);
u16 rememberedUser();

/// Shows the driver's dialog on the calling thread over the user's record; an accepted record is kept.
/// 0 when accepted or cancelled (`accepted` says which), else the driver's answer after a box that says why.
u32 editSettings(win::Window owner, const DeviceEntry& entry, u16 userNumber, bool* accepted);

/// Whether the driver loads and the device opens; otherwise a box that says why, owned by `owner`.
bool deviceAnswers(win::Window owner, const DeviceEntry& entry);

struct Workbasket {
    std::string name;
    ItemId id;
};

/// The workbaskets that the user may work in, by name; and the name of the user's own one.
std::vector<Workbasket> userWorkbaskets(u16 userNumber);
std::string inboxOf(u16 userNumber);

struct BatchResult {
    u32 pages = 0;
    bool stopped = false; ///< the batch was stopped, and nothing was stored
    HOBJ object = 0;      ///< the stored document
    std::string workbasket;
    std::string failure; ///< what went wrong, when nothing was stored
};

struct BatchOrder {
    u16 userNumber = 0;
    std::string workbasket;
    u32 pageLimit = 0; ///< 0: as many as the feeder holds
    /// Told of each page on the scanning thread; false stops the batch after that page, and nothing
    /// is stored.
    std::function<bool(u32 pagesSoFar)> onPage;
};

/// Scans a batch with the user's settings and files it in the workbasket as one document awaiting
/// indexing, in the caller's session. Nothing is left behind by a failure or a stop.
BatchResult scanIntoWorkbasket(const DeviceEntry& entry, const BatchOrder& order);

/// A batch that a window runs on a thread of its own. The thread posts `pageMessage` to the window after
/// each page, with the count so far, and `doneMessage` at the end. Only the window's thread calls these.
class WindowBatch {
public:
    WindowBatch() = default;
    WindowBatch(const WindowBatch&) = delete;
    WindowBatch& operator=(const WindowBatch&) = delete;
    /// Stops the batch after the page under way and waits for it.
    ~WindowBatch();

    /// Empty when the thread started; `entry` and `order` must last until finish().
    std::optional<std::string> start(win::Window client, const DeviceEntry& entry, BatchOrder order,
                                     win::MessageId pageMessage, win::MessageId doneMessage);
    bool running() const { return worker_.joinable(); }
    /// The batch stops after the page under way, and stores nothing.
    void stop() { stopping_ = true; }
    /// Waits for the thread, and gives what the batch did.
    BatchResult finish();

private:
    std::atomic<bool> stopping_ = false;
    std::mutex resultLock_;
    BatchResult result_;
    kernel::Thread worker_;
};

} // namespace lumaris::inpt
