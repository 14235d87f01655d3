// QORNVXCS's insides that its entries and its dialogs share: the models it serves, the shared state of the
// one scanner that is attached to the adapter, the parameter record's fields and the message numbers of its
// string table.
#pragma once

#include "drivers/adapter/adapter.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/semaphore.h"

#include <optional>
#include <span>
#include <string_view>

namespace lumaris::drivers::vxc {

enum class Message : u16 {
    UnknownDevice = 3,
    Unavailable = 4,
    NoProcessId = 8,
    LoadModuleFailed = 9,
    SemaphoreClear = 11,
    SemaphoreRequest = 12,
    HeaderTooShort = 13,
    BadInfoId = 14,
    Internal = 15,
    BadCompression = 16,
    BadXResolution = 22,
    UnsupportedResolution = 25,
    BadBits = 26,
    BadArea = 27,
    BadUnit = 32,
    BadYResolution = 33,
    CopyFailed = 35,
    NotAttached = 36,
    NoHeaderMemory = 37,
    NotOwner = 38,
    NotOpen = 39,
    PageFailed = 40,
    BadNamesPointer = 42,
    BadPointer = 45,
    NullHeaderPointer = 46,
    BadColourPointer = 47,
    BadRecord = 48,
    NullBuffer = 49,
    NullLength = 50,
    BadParameterId = 63,
    NoAnchorBlock = 65,
    NoActiveWindow = 66,
    NoPlaneMemory = 67,
    AdapterStartFailed = 68,
    PageNotInserted = 69,
    NoPlane = 70,
};

struct Model {
    u16 adapterType;
    std::string_view name;
    u16 dialogKind;
    u16 dialogId;
    u16 largestWidth; ///< the default area
    u16 largestLines;
};

inline constexpr Model kModels[] = {
    {1, "B&H2115", 2, 3101, 1696, 2800},
    {5, "B&H2135", 3, 3151, 1696, 2800},
    {4, "B&H3338", 6, 3201, 1696, 2800},
    {2, "ZEL8814", 7, 3251, 2032, 2640},
};

const Model* modelNamed(const char* name);
const Model* modelOfType(u16 adapterType);

/// The parameter record's fields, by byte offset; little-endian.
namespace parm {
inline constexpr size_t kSize = 207;
inline constexpr size_t kLength = 0;
inline constexpr size_t kReservedEnd = 44;
inline constexpr size_t kLeft = 44;
inline constexpr size_t kTop = 46;
inline constexpr size_t kWidth = 48;
inline constexpr size_t kHeight = 50;
inline constexpr size_t kBits = 52;
inline constexpr size_t kRowBytes = 54;
inline constexpr size_t kFormat = 56;
inline constexpr size_t kXResolution = 57; ///< numerator, then denominator, 32 bits each
inline constexpr size_t kYResolution = 65;
inline constexpr size_t kUnit = 73;
inline constexpr size_t kDialogUnit = 75;
inline constexpr size_t kOptionA = 77;
inline constexpr size_t kOptionB = 83;
inline constexpr size_t kLevelB = 85;
inline constexpr size_t kLevelA = 99;
inline constexpr size_t kUncutWidth = 107;
/// The option words that a set state copies.
inline constexpr size_t kCopiedOptions[] = {77, 79, 81, 83, 85, 87, 93, 99, 101};
inline constexpr u8 kRawFormat = 3;
inline constexpr u16 kInches = 0;
inline constexpr u16 kOtherUnit = 1;
} // namespace parm

using Record = std::span<u8, parm::kSize>;

u16 get16(std::span<const u8> bytes, size_t at);
u32 get32(std::span<const u8> bytes, size_t at);
void put16(std::span<u8> bytes, size_t at, u16 value);
void put32(std::span<u8> bytes, size_t at, u32 value);

/// The record of a model as it comes without settings; `area` is the largest that the model offers.
void fillDefaults(Record record, const Model& model, u16 width, u16 lines);

inline constexpr size_t kWaiting = 5;
inline constexpr size_t kLineBuffer = 318;
inline constexpr size_t kLeftoverBuffer = 320;
inline constexpr u16 kMostPels = 2'544;

/// The state of the attached scanner that every process of the driver sees.
struct ScanCommonVxc {
    i16 openState;
    kernel::ProcessId owner;
    kernel::ThreadId ownerThread;
    kernel::ProcessId waiting[kWaiting];
    /// Held by the owner while the scanner is open; a dead holder leaves it to the next.
    kernel::ProcessLock device;
    kernel::OwnedSemaphore queueLock;
    u16 newPage;
    u16 moreData;
    u16 pageCleared;
    u32 leftoverCount;
    u32 leftoverOffset;
    u32 sequence;
    char deviceName[10];
    u16 infoOne;
    u32 handle;
    u32 pagePlane;
    u16 adapterType;
    u16 adapterStatus;
    u16 dialogKind;
    adapter::DssScanSizes capability;
    u8 lineBuffer[kLineBuffer];
    u16 areaLeft;
    u16 nextLine;
    u16 areaWidth;
    u16 linesLeft;
    u16 areaTop;
    u16 planeAllocated;
};

inline constexpr i16 kClosed = -1;
inline constexpr i16 kOpen = 1;

} // namespace lumaris::drivers::vxc
