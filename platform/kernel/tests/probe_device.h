// The controls of the test device (probe_device.cpp), for the tests and measurements that drive it.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::kernel::probe {

inline constexpr std::string_view kModule = "PROBE-DEV";
inline constexpr u16 kCategory = 0x80;

enum Function : u16 {
    Echo = 1,   ///< turns every byte of both packets into its complement
    Status = 2, ///< answers the device status with the first parameter byte
    Count = 3,  ///< the data packet gets the opens (u32) and the bytes written (u64) of every process
    Hold = 4,   ///< a first parameter byte of 1 holds every write of every process until one of 0
};
inline constexpr size_t kCountSize = 12;

/// The parameter text of a device that refuses every open with NotReady.
inline constexpr std::string_view kRefusing = "refuse";

} // namespace lumaris::kernel::probe
