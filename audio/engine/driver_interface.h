// What the engine asks of the audio device driver, a device of the machine's table: controls of one
// category and function whose data is a DriverRecord, in the caller's own memory. While a program is
// registered, the driver clears its semaphore at each interrupt of the adapter, and shares a small area
// with it.
#pragma once

#include "platform/kernel/semaphore.h"

#include <array>
#include <atomic>
#include <string_view>

namespace lumaris::audio {

inline constexpr std::string_view kDriverDevice = "RPT_AUD$";
inline constexpr u16 kDriverCategory = 141;
inline constexpr u16 kDriverFunction = 64;

enum class DriverCommand : u16 {
    Register = 0,
    Deregister = 1,
    QueryOpens = 2,
    ResetMidi = 3,
    QueryMidiPending = 7,
};

/// The system's own MIDI messages: F0, the maker's three bytes, group, command, three data bytes, F7.
inline constexpr std::array<u8, 3> kOwnMaker{0x00, 0x00, 0x4C};
inline constexpr size_t kOwnMessageBytes = 10;
/// The group of the settings that the engine sends, and its volume commands, which play no time.
inline constexpr u8 kOwnVolumeGroup = 3;
inline constexpr u8 kOwnVolumeRamp = 7;
inline constexpr u8 kOwnMixRamp = 8;
inline constexpr u8 kOwnVolumeNow = 9;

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

} // namespace lumaris::audio
