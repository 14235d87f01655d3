// The audio device driver: a device of the machine's table through which a program learns of the
// adapter's interrupts and sends MIDI bytes. It works in the opener's process, beside that process's
// adapter.
//
// Its requests are controls of category kDriverCategory and function kDriverFunction whose data is a
// DriverRecord. It counts every open on the machine. While a program is registered, each interrupt of
// the adapter's level clears the program's semaphore. What is written to it goes, in order, to the file
// devices/NAME/capture of the machine, NAME being the table's parameters or else the device's name.
#pragma once

#include "platform/kernel/semaphore.h"

#include <atomic>
#include <string_view>

namespace lumaris::audioadapter {

inline constexpr std::string_view kDriverModule = "AUDIO-DRIVER-SIM";
inline constexpr std::string_view kDriverName = "RPT_AUD$";
inline constexpr std::string_view kCaptureFile = "capture";
inline constexpr u16 kDriverCategory = 141;
inline constexpr u16 kDriverFunction = 64;

enum class DriverCommand : u16 {
    Register = 0,
    Deregister = 1,
    QueryOpens = 2,
    ResetMidi = 3,
    QueryMidiPending = 7,
};

/// What the driver and its program share while it is registered.
struct DriverShared {
    std::atomic<u8> controlShadow{0};
    std::atomic<u8> hostBusy{0};
    std::atomic<u16> blockCounter{0};
};

struct DriverRecord {
    DriverCommand command = DriverCommand::Register;
    /// Register: the process id. Answers: the open count, or whether MIDI output is pending.
    u16 value = 0;
    kernel::SemaphoreHandle semaphore;
    u16 portBase = 0;
    u16 interruptLevel = 0;
    /// The answer to a registration.
    DriverShared* shared = nullptr;
};

} // namespace lumaris::audioadapter
