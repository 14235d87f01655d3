// What every scanner driver shares: the answers of the Scan* entries, the first fields of the parameter
// record, the scan header and the per-process last-error record.
//
// The parameter record and the scan header cross into the caller's hands and into files, so they are
// bytes with fixed offsets, read and written through the bounds-checked reader and writer.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace lumaris::drivers {

enum class ScanCode : u32 {
    Ok = 0,
    Busy = 0x6100,
    AlreadyStarted = 0x6101,
    SystemFailure = 0x6102,
    DialogCancelled = 0x6103,
    TextCut = 0x6104,
    NotSupported = 0x6105,
    HeaderTooShort = 0x6106,
    UnknownDevice = 0x6107,
    BadHandle = 0x6108,
    UnknownInfoId = 0x6109,
    BadArgument = 0x610A,
    NamesBufferTooShort = 0x610B,
    MoreData = 0x610C,
    NoMemory = 0x610D,
    NotStarted = 0x610E,
    NoDataPending = 0x610F,
    NoMessageText = 0x6110,
    NoErrorRecorded = 0x6111,
    QueueFull = 0x6112,
    NotSettable = 0x6113,
    FeederEmpty = 0x6115,
    FeederEmptyModeOne = 0x6116,
    PageFailed = 0x6117,
    ScanCancelled = 0x6118,
    SavedAs = 0x611A,
    NoAnchorBlock = 0x611B,
    NoOwnerWindow = 0x611C,
};

constexpr u32 toNumber(ScanCode code)
{
    return static_cast<u32>(code);
}

/// The little-endian words of a parameter record.
inline u16 read16(const u8* record, size_t at)
{
    return static_cast<u16>(record[at] | record[at + 1] << 8);
}

inline void write16(u8* record, size_t at, u16 value)
{
    record[at] = static_cast<u8>(value);
    record[at + 1] = static_cast<u8>(value >> 8);
}

/// The parameter record's length word, then the caller's own 42 bytes; the member's settings follow.
inline constexpr size_t kParmLengthOffset = 0;
inline constexpr size_t kParmSettingsOffset = 44;

enum class ParmId : u16 { Defaults = 0, Resolution = 1, Bits = 2, Area = 3, Compression = 4, Feeder = 5 };

/// Compression values of parameter id 4 and of the scan header.
enum class ScanCompression : u16 {
    None = 3,
    Group3OneDimensional = 128,
    Group3TwoDimensional = 129,
    Group4 = 130
};

/// The scan header's fields.
namespace header {
inline constexpr size_t kSize = 42;
inline constexpr size_t kLength = 0;
inline constexpr size_t kXResolution = 10; ///< numerator, then denominator
inline constexpr size_t kYResolution = 18;
inline constexpr size_t kLines = 28;
inline constexpr size_t kLineBytes = 30;
inline constexpr size_t kBits = 32;
inline constexpr size_t kCompression = 34;
inline constexpr size_t kSequence = 37;
inline constexpr size_t kDriverMark = 41;
} // namespace header

enum class ErrorType : u8 { Internal, System, Window, Device };

/// One per process: the latest failure, for ScanLastError.
struct LastError {
    bool valid = false;
    u16 message = 0;
    u16 location = 0;
    ErrorType type = ErrorType::Internal;
    u32 code = 0;
};

/// The text of the page and photo scanners: the location in hexadecimal, the message, and for all types
/// but internal the code in hexadecimal.
std::string lastErrorText(const LastError& error, std::string_view message);

/// The Scan* entries as a program binds them by name. The parameter record and the header are bytes.
namespace entry {
using Init = u32();
using QueryDevNames = u32(char* buffer, u16 length);
using QueryInfo = u32(const char* device, u16 id, u16* value);
using SetEnv = u32(const char* device, u16 id, u16* value);
using ParmsDlg = u32(const char* device, u8* parm);
using SetParm = u32(const char* device, u8* parm, u16 id, void* value);
using QueryParm = u32(u8* parm, u16 id, void* value);
using QueryClt = u32(u8* parm, u8* table);
using Open = u32(const char* device, u32 timeout, u32* handle);
using SetState = u32(u32 handle, u8* parm);
using SetSeqNum = u32(u32 handle, u32 number);
using AreaEject = u32(u32 handle, u8** header, void* buffer, u32* count);
using GetData = u32(u32 handle, void* buffer, u32* count, u8* header);
using OnHandle = u32(u32 handle);
using Restart = u32(u32 handle, u32 value);
using LastError = u32(char* buffer, u16 length);
using Free = u32();
} // namespace entry

} // namespace lumaris::drivers
