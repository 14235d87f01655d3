// Named devices: printers, scanners, sound cards and the like, each behind a name of the machine's device
// table, which names the module that serves it (see device_module.h). The name NUL is always there: its
// reads give 0 bytes and its writes take everything.
//
// A device's handle comes from the same table as those of files and pipes, so File::borrow() can read
// and write through it too. Any thread may call these.
//
// A test aims a fault of the site Device at the device's name and the call: "PRN OPEN", "PRN READ",
// "PRN WRITE", "PRN ASYNCWRITE", "PRN CLOSE", or "PRN CONTROL 85 67" with category and function in hex.
#pragma once

#include "platform/kernel/device_module.h"
#include "platform/kernel/semaphore.h"

namespace lumaris::kernel {

inline constexpr std::string_view kNullDevice = "NUL";

/// Lists a device for every process of the machine, or replaces its entry. The name is bare: neither a
/// drive nor a slash (BadName), and not NUL. The module is loaded by its bare name at the device's opens.
Error setDevice(std::string_view name, std::string_view module, std::string_view parameters = {});
/// Removing what is not listed succeeds.
Error removeDevice(std::string_view name);

/// Whether a path is a device's name: NUL or a listed one, in any case. File::open() and copyFile() take
/// such a name for the device, before they look for a file.
bool isDeviceName(std::string_view path);

class Device : public HandleOwner<Device> {
public:
    /// NotFound unless the name, in any case, is NUL or listed; otherwise NotFound or BadModule for a module
    /// that cannot be had, SharingViolation for a clash with what another open denies, or the module's
    /// refusal. The disposition does not matter: nothing is ever created.
    static Result<Device> open(std::string_view name, const OpenOptions& options = {});

    /// AccessDenied on an open for writing only. A short count comes with its error, if there is one.
    Transfer read(MutableBytes buffer) const;
    /// AccessDenied on an open for reading only.
    Transfer write(Bytes bytes) const;
    /// The device's answer as it gave it, or the layer's code, such as BadHandle.
    DeviceAnswer control(u16 category, u16 function, MutableBytes parameters = {},
                         MutableBytes data = {}) const;

    /// Copies the bytes and writes them later, after the earlier asynchronous writes of this open. When the
    /// device's write returns, its outcome is stored and `done` is cleared; both must last until then.
    /// Refused at once, with `done` and `outcome` untouched, when the open is not for writing or there is
    /// no memory. A close waits for the writes that it finds.
    Error writeAsync(Bytes bytes, SemaphoreHandle done, Transfer& outcome) const;
};

} // namespace lumaris::kernel
