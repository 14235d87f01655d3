// What a device's handle stands for, and the device table behind the names.
#pragma once

#include "platform/kernel/device.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace lumaris::kernel {

/// A name of the device table, and what serves it.
struct DeviceListing {
    const DeviceFunctions* functions = nullptr;
    std::string parameters;
};

/// NotFound unless the upper-case name is NUL or listed; NotFound or BadModule when its module cannot
/// be had.
Result<DeviceListing> findDevice(std::string_view name);

/// An asynchronous write that waits for its turn.
struct PendingWrite {
    std::unique_ptr<u8[]> bytes;
    size_t size = 0;
    SemaphoreHandle done;
    Transfer* outcome = nullptr;
};

struct OpenDevice final : OpenThing {
    ~OpenDevice() override;
    /// Waits for the asynchronous writes that are pending. The module's instance is closed when the
    /// last call on it has ended, with this.
    Error close() override;

    void runWrites();
    void finishWrites();

    std::string name;
    const DeviceFunctions* functions = nullptr;
    void* instance = nullptr;
    bool isOpen = false; ///< whether the module's open succeeded
    /// The machine's file of the device, which carries what this open does and denies as a file's open
    /// would.
    OpenFile marks;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PendingWrite> pending; ///< the first is being written
    bool closing = false;
    Thread writer; ///< started by the first asynchronous write
};

Transfer readDevice(Handle handle, MutableBytes buffer);
Transfer writeDevice(Handle handle, Bytes bytes);

/// copyFile() where either end is a device: the source is read to its end and written to the target.
Error copyWithDevice(std::string_view from, std::string_view to);

} // namespace lumaris::kernel
