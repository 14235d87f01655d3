// What a device module provides: the code behind a name of the machine's device table (see device.h).
//
// A module is a library of the installation that exports one entry, which answers its table:
//
//     const kernel::DeviceFunctions kScanner{.open = openScanner, .control = controlScanner};
//     extern "C" const kernel::DeviceFunctions* DeviceEntry() { return &kScanner; }
//
// It runs in the process that opened the device, since control packets point into that process's memory.
// What the processes of one device share lies in a named segment of the module's own. The layer keeps
// the name, the handle and what each open denies; every open and close reaches the module, so a device
// that counts its opens counts them itself.
//
// Any thread may call a function, also at once for one instance, except that the asynchronous writes of
// an open come one after another, in the order of their asking.
#pragma once

#include "platform/kernel/error.h"
#include "platform/kernel/file.h"

namespace lumaris::kernel {

/// What an open asks for.
struct DeviceOpening {
    std::string_view name;       ///< as the table lists it, in upper case
    std::string_view parameters; ///< the table's text for it
    Access access = Access::Read;
    Deny deny = Deny::None;
};

/// A device's answer to a control: 0, a system code, or kDeviceStatus with the device's status byte.
using DeviceAnswer = u16;
inline constexpr DeviceAnswer kDeviceStatus = 0xFF00;

/// Both packets are the caller's own memory, which the device may change.
struct DeviceControl {
    u16 category = 0;
    u16 function = 0;
    MutableBytes parameters;
    MutableBytes data;
};

/// `instance` is what the open gave. A function that is left out acts as the NUL device does: an open
/// succeeds with a null instance, a read gives 0 bytes, a write takes all, and a control answers
/// BadArgument.
struct DeviceFunctions {
    /// An error refuses the open.
    Result<void*> (*open)(const DeviceOpening& opening) = nullptr;
    /// After the open's last call has returned.
    void (*close)(void* instance) = nullptr;
    Transfer (*read)(void* instance, MutableBytes buffer) = nullptr;
    Transfer (*write)(void* instance, Bytes bytes) = nullptr;
    /// An asynchronous write, for a device that tells it from an ordinary one; left out, `write` takes it.
    Transfer (*writeAsync)(void* instance, Bytes bytes) = nullptr;
    DeviceAnswer (*control)(void* instance, const DeviceControl& request) = nullptr;
};

/// The name of the entry that a device module exports.
inline constexpr std::string_view kDeviceEntry = "DeviceEntry";
using DeviceEntry = const DeviceFunctions*();

} // namespace lumaris::kernel
