// What QORNVXC keeps: the adapter's state that every process shares, and each process's own. The shared
// record lives in the library's shared block; the adapter lock in it serialises every command and also
// the set-up at the first start, so no two processes start the adapter at once.
#pragma once

#include "drivers/adapter/adapter.h"
#include "drivers/adapter/commands.h"
#include "drivers/adapter/runtime.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/module.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/display_context.h"
#include "platform/window/queue.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>

namespace lumaris::adapter {

inline constexpr std::string_view kLibrary = "QORNVXC";
/// The sizes that programs of the adapter have always seen: the record, and the most that its selector
/// routine hands out.
inline constexpr size_t kCommonSize = 33'644;
inline constexpr size_t kCommonLimit = 36'864;
inline constexpr size_t kPlaneSlots = 19;

enum AdapterFlag : u16 {
    kFound = 0x0001,
    kScannerPort = 0x0002,
    kMemoryTwo = 0x0004,
    kMemoryThree = 0x0008,
    kStandAlone = 0x2000,
    kDisplayDriver = 0x4000,
    kDisplayType = 0x8000,
};

struct PlaneEntry {
    u32 handle;
    u16 bits;
    kernel::ProcessId owner;
};

struct DssCommon {
    u16 attached; ///< processes for which the adapter is open
    u16 flags;
    kernel::OwnedSemaphore lock;
    u16 setUp; ///< the detection has run
    kernel::RamSemaphore others[4];
    PlaneEntry planes[kPlaneSlots + 1]; ///< by slot; slot 0 is never used
    u32 nextHandle;
    u16 planeCount; ///< entries plus one
    u32 adapterHandle;
    u32 microcode;
    u32 blockB;
    u32 blockA;
    u32 exchangeArea;
    u32 tableArea;
    u32 cacheHandle;
    u16 cacheLines;
    u16 cacheRowBits;
    u16 scannedLines;
    u16 scannerType;
    u16 scanResolution;
    u16 scannerState[4];
    u32 scanPlane;
    u16 printerType;
    u16 printParameter;
    u16 paperDrawer;
    u16 displayType;
    u16 displayMode;
    u16 window1;   ///< the type it was opened with, 1 or 3; 0 while closed
    u16 window2;   ///< 2 or 3; 0 while closed
    u16 selection; ///< the windows that the adapter has selected, as a window type
    u32 shown1;
    u32 shown2;
    u16 placeHolder;
    u16 screenWidth;
    u16 screenHeight;
    u32 cancelAddress;
    u32 graphicsProgram;
    u32 graphicsArea;
    u32 displayBlock;
    u32 displayMemory;
    u32 largestFree;
    u8 block[kCommandBlockSize];
    /// The display driver's transport: the escape's two words, then the block and the data, both in
    /// byte-swapped words.
    u8 escapeArea[4 + kCommandBlockSize + kExchangeSize];
};
static_assert(sizeof(DssCommon) <= kCommonLimit);

struct DssProcess {
    bool started = false;
    u16 useCount = 0;
    /// The queue that DSSINIT made for a thread that had none; DSSFREE ends it again.
    std::unique_ptr<win::MessageQueue> queue;
    win::DisplayContext display;
    kernel::Module runtime;
    std::array<RuntimeCall*, kRuntimeEntries> calls{};
    std::atomic<i64> scanTimeBase = 0;
};

DssCommon& common();
DssProcess& process();

/// The entry's frame: the started test, then the adapter lock for the entry's life.
class Entry {
public:
    Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    /// The code that refuses the entry, if any.
    std::optional<u16> refused() const { return refused_; }

private:
    std::optional<u16> refused_;
    kernel::SemaphoreLock lock_;
};

u16 code(DssCode value);

/// The slot of the caller's plane; nothing when it is not the caller's.
std::optional<u16> slotOf(u32 plane);

/// The frame of an entry on one of the caller's planes: the entry's frame, then the plane's slot.
class PlaneCall {
public:
    explicit PlaneCall(u32 plane)
    {
        if (!entry_.refused())
            slot_ = slotOf(plane);
    }
    std::optional<u16> refused() const
    {
        if (entry_.refused())
            return entry_.refused();
        return slot_ ? std::nullopt : std::optional{code(DssCode::NotOwner)};
    }
    u16 slot() const { return *slot_; }

private:
    Entry entry_;
    std::optional<u16> slot_;
};

// Big-endian words of a command block.
u16 blockWord(std::span<const u8> block, size_t at);
void putBlockWord(std::span<u8> block, size_t at, u16 value);
void putBlockLong(std::span<u8> block, size_t at, u32 value);
u32 blockLong(std::span<const u8> block, size_t at);

/// The shared block, cleared as a command of that size wants it.
std::span<u8, kCommandBlockSize> clearedBlock(size_t bytes = kCommandBlockSize);

/// Runs a block on the adapter: the data goes to the exchange area first, and `back` gets `backLength`
/// bytes of it afterwards, for the commands that answer there. Its code, or a run-time call's low word.
u16 exchange(std::span<u8, kCommandBlockSize> block, std::span<const u8> data = {}, u8* back = nullptr,
             u32 backLength = 0);
/// A command of the short kind: 22 bytes cleared, the code, and one optional word.
u16 simpleCommand(u16 commandCode, size_t at = 0, u16 value = 0);
/// A command whose whole block is cleared first, with its plane slot.
u16 slotCommand(u16 commandCode, u16 slot);

u32 callRuntime(RuntimeEntry entry, void* record);
/// A function of a display-type adapter's escape that the run time lacks; the call's result.
u32 callGraphics(u16 function, std::span<u8> record);
u16 bindRuntime();
u16 unbindRuntime();
u16 startAdapter();
u16 shutDownAdapter();

void removeSlot(u16 slot);
/// Asks the adapter for the plane's lines and row; fills the cache.
u16 refreshCache(u32 plane, u16 slot);

/// The reply words every command has: the result class and its detail.
inline constexpr size_t kReplyClass = 0;
inline constexpr size_t kReplyDetail = 2;
inline constexpr size_t kCommandCode = 4;
inline constexpr size_t kSlot = 6;

} // namespace lumaris::adapter
