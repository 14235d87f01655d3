// The adapter's run time as the library finds it: the module VXRFS, whose 21 entries each take a record and
// answer 0 for success. The adapter's memory is addressed by 32-bit adapter addresses; the records hold host
// pointers in native width. Every process that binds the run time reaches the same adapter.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <string_view>

namespace lumaris::adapter {

inline constexpr std::string_view kRuntimeModule = "VXRFS";

/// The run time's entries in the order of its table.
enum class RuntimeEntry : u8 {
    OpenAdapter,
    CloseAdapter,
    SetAdapter,
    QueryAdapter,
    LoadProgram,
    UnloadProgram,
    ExecProgram,
    SystemService,
    ReadBytes,
    ReadWords,
    ReadDwords,
    WriteBytes,
    WriteWords,
    WriteDwords,
    ReadIwords,
    WriteIwords,
    SetMouseXy,
    ReadBitmap,
    WriteBitmap,
    ExecLongProgram,
    SpecialWriteBytes,
};
inline constexpr size_t kRuntimeEntries = 21;

inline constexpr std::array<std::string_view, kRuntimeEntries> kRuntimeEntryNames{
    "VXCOPENADAPTER",      "VXCCLOSEADAPTER", "VXCSETADAPTER",    "VXCQUERYADAPTER", "VXCLOADPROGRAM",
    "VXCUNLOADPROGRAM",    "VXCEXECPROGRAM",  "VXCSYSTEMSERVICE", "VXCREADBYTES",    "VXCREADWORDS",
    "VXCREADDWORDS",       "VXCWRITEBYTES",   "VXCWRITEWORDS",    "VXCWRITEDWORDS",  "VXCREADIWORDS",
    "VXCWRITEIWORDS",      "VXCSETMOUSEXY",   "VXCREADBITMAP",    "VXCWRITEBITMAP",  "VXCEXECLONGPROGRAM",
    "VXCSPECIALWRITEBYTES"};

using RuntimeCall = u32(void* record);

/// What an entry that the adapter does not carry out answers.
inline constexpr u32 kRuntimeRefused = 0xFFFF'0001;
/// The open's answer when there is no adapter to open.
inline constexpr u32 kNoAdapter = 0xFFFF'FFFF;

struct OpenRecord {
    u32 adapter = 0; ///< answer
    u16 reserved[2] = {};
    uptr displayContext = 0;
};

struct CloseRecord {
    u32 adapter = 0;
    u16 reserved[2] = {};
};

struct LoadProgramRecord {
    u32 adapter = 0;
    u32 program = 0; ///< answer
    const u8* image = nullptr;
    u32 imageLength = 0;
    const char* name = nullptr;
    u16 kind = 0;
    u16 reserved = 0;
};

/// The three values go in and come back.
struct ServiceRecord {
    u32 adapter = 0;
    u32 service = 0;
    u32 value1 = 0;
    u32 value2 = 0;
    u32 value3 = 0;
    u32 reserved = 0;
};

struct ReadRecord {
    u32 adapter = 0;
    u8* host = nullptr;
    u32 address = 0;
    u32 count = 0;
};

struct WriteRecord {
    u32 adapter = 0;
    u32 address = 0;
    const u8* host = nullptr;
    u32 count = 0;
};

struct PollStep {
    u16 count;
    u32 milliseconds;
};

struct ExecutionBlock {
    u32 adapter = 0;
    u32 program = 0;
    u32 reserved1 = 0;
    u32 one = 1;
    u32 reserved2 = 0;
    u8* commandBlock = nullptr;
    u32 blockLength = 256;
    u32 twelve = 12;
};

struct ExecRecord {
    ExecutionBlock* block = nullptr;
    u32 timeout = 1'500;
    const PollStep* polling = nullptr;
    u16 pollSteps = 0;
};

/// System services of the memory layout: block B below 20, block A at 20 higher.
enum class Service : u32 {
    Attach = 1,
    AllocateB = 3,
    FreeB = 4,
    SizesB = 5,
    AddressB = 6,
    UnlockB = 7,
    GraphicsArea = 10,
    ReleaseProgram = 17,
    AllocateA = 23,
    AllocateDisplay = 34,
    FreeDisplay = 35,
    AddressDisplay = 36,
    UnlockDisplay = 37,
    FreeA = 24,
    SizesA = 25,
    AddressA = 26,
    UnlockA = 27,
};

/// The command block is big-endian and 256 bytes.
inline constexpr size_t kCommandBlockSize = 256;
/// The exchange area's size, at the start of block B.
inline constexpr u32 kExchangeSize = 32'768;

} // namespace lumaris::adapter

namespace lumaris::adapter {

/// The display driver's own transport: escape 0x7FFF, whose first input word says what is asked.
inline constexpr u32 kDriverEscape = 0x7FFF;
enum DriverFunction : u16 {
    kDriverProbe = 0x00CC, ///< with 0x0016: the detection; with a microcode kind: a piece of microcode
    kDriverControl = 0x20CC,
    kDriverReceive = 0x40CC,
    kDriverSend = 0x80CC,
};
inline constexpr u16 kDriverProbeWord = 0x0016;
inline constexpr u16 kMicrocodeCode = 0xE000;
inline constexpr u16 kMicrocodeData = 0xE800;
inline constexpr u16 kDriverLoadData = 5;
inline constexpr u16 kDriverStop = 0;
inline constexpr u16 kDriverWaitWord = 0x0040;
inline constexpr u16 kDriverDoneBit = 0x8000;
/// The send's length word counts the block and the length word itself beside the data.
inline constexpr u16 kDriverFrame = 258;

/// A piece of microcode or of a table for the display driver.
struct MicrocodeRecord {
    u16 function = kDriverProbe;
    u16 kind = kMicrocodeCode;
    const u8* piece = nullptr;
    u16 length = 0;
    u32 address = 0;
};

} // namespace lumaris::adapter

namespace lumaris::adapter {

/// A display-type adapter: the display driver offers the run time's calls through escape 0x7FFE, with the
/// call's function code in the input and its record as the output.
inline constexpr u32 kTypeEscape = 0x7FFE;

/// The function code of each run-time entry through that escape; 0 where the escape has none.
inline constexpr std::array<u16, kRuntimeEntries> kTypeFunctions{
    0x8000, 0x8001, 0, 0, 0xC004, 0, 0, 0xC007, 0x8009, 0, 0x800B, 0x800C, 0, 0, 0, 0, 0, 0, 0, 0xC01E, 0};

/// The bytes of each entry's record, for the escape's output.
inline constexpr std::array<size_t, kRuntimeEntries> kRecordSizes{sizeof(OpenRecord),
                                                                  sizeof(CloseRecord),
                                                                  0,
                                                                  0,
                                                                  sizeof(LoadProgramRecord),
                                                                  0,
                                                                  0,
                                                                  sizeof(ServiceRecord),
                                                                  sizeof(ReadRecord),
                                                                  0,
                                                                  sizeof(ReadRecord),
                                                                  sizeof(WriteRecord),
                                                                  0,
                                                                  0,
                                                                  0,
                                                                  0,
                                                                  0,
                                                                  0,
                                                                  0,
                                                                  sizeof(ExecRecord),
                                                                  sizeof(WriteRecord)};

} // namespace lumaris::adapter

namespace lumaris::adapter {

/// The functions of escape 0x7FFE that reach the graphics program of a display-type adapter: one tells it
/// which plane to take the pels from, the other copies a rectangle of that plane onto the screen.
inline constexpr u16 kDescribePlane = 0x800E;
inline constexpr u16 kRunGraphics = 0xC006;

struct PlaneDescriptor {
    u16 width = 0;
    u16 lines = 0;
    u16 rowPels = 0;
    u8 one = 1;
    u8 bits = 1;
    u32 address = 0;
    u32 bytes = 0;
    u16 zero = 0;
};

struct DescribePlaneRecord {
    u32 adapter = 0;
    u32 displayMemory = 0;
    const PlaneDescriptor* plane = nullptr;
    u32 five = 5;
};

/// Where the rectangle goes on the screen (top down) and where it comes from in the plane.
struct BlitBlock {
    u32 graphicsArea = 0;
    u32 displayMemory = 0;
    u16 targetLeft = 0;
    u16 targetTop = 0;
    u16 sourceLeft = 0;
    u16 sourceTop = 0;
    u16 width = 0;
    u16 height = 0;
    u8 marks[4] = {0xFF, 0, 5, 5};
    u8 reserved[2] = {};
    u8 masks[2] = {0xFF, 0xFF};
    u16 tail[4] = {0, 0, 0xFFFF, 0};
};
static_assert(sizeof(BlitBlock) == 36);

struct GraphicsRecord {
    u32 adapter = 0;
    u32 program = 0;
    u32 reserved = 0;
    u32 one = 1;
    u16 five = 5;
    u16 flags = 0x8000;
    const BlitBlock* block = nullptr;
    u16 nine = 9;
    u16 zero = 0;
    u16 six = 6;
};

} // namespace lumaris::adapter
