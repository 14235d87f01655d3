// QORNSDS: the machine's input devices, printers and fax queues, as the list that the desktop keeps in a
// named shared segment. Any thread may call.
//
// The list's bytes, little-endian: u16 total size, u16 number of entries, then 87 bytes for each entry:
// u16 not used, u16 device id, u16 kind, u16 number, char[33] title and char[46] name, both ended by NUL.
#pragma once

#include "base/status.h"
#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris {

inline constexpr const char* kSpoolDeviceSegment = "\\SHAREMEM\\LUMARIS\\SPLDEVS";

enum class DeviceKind : u16 { Input = 0, Printer = 1, OtherPrinter = 2, FaxQueue = 3 };

struct SplDevEntry {
    static constexpr size_t kSize = 87;
    static constexpr size_t kLongestTitle = 32;
    static constexpr size_t kLongestName = 45;

    u16 usReserved = 0;
    u16 usDeviceId = 0;
    DeviceKind usKind = DeviceKind::Input;
    u16 usNumber = 0;
    std::string title;
    std::string name;
};

/// The list in its bytes, and back. Nothing when the bytes are no list or its count does not fit its size.
std::vector<u8> encodeDeviceList(const std::vector<SplDevEntry>& entries);
std::optional<std::vector<SplDevEntry>> decodeDeviceList(std::span<const u8> bytes);

/// The machine's system profile names its devices under this application, one a key "DEVICEn" with the
/// value "id,kind,number,title,name". A new machine names none.
inline constexpr const char* kDeviceApplication = "LM_DEVICES";

/// The devices that the system profile names, in its order; those that cannot be read are left out.
std::vector<SplDevEntry> listedDevices();

extern "C" {

/// Only synchronous: other options are refused. Reply: a segment that holds the list's bytes; Aux: the
/// number of entries. An empty list is a success.
Code SdsQueryDevices(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
