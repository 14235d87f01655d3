// The image adapter's engine: its memory and the state of its microcode, one machine-wide shared segment
// that every process's run time maps, and the commands that the microcode carries out. A command runs on
// the caller's thread; the library's adapter lock keeps one in flight, so the engine takes no lock of its
// own, and the scan-cancel word is the one place that two threads touch at once.
#pragma once

#include "drivers/adapter/runtime.h"
#include "platform/kernel/error.h"

#include <filesystem>
#include <span>

namespace lumaris::adapter {

inline constexpr u32 kBlockBBase = 0x0010'0000;
inline constexpr u32 kBlockBSize = 0x0010'0000;
inline constexpr u32 kBlockABase = 0x0100'0000;
inline constexpr u32 kBlockASize = 0x0200'0000;
inline constexpr size_t kEnginePlanes = 20;
inline constexpr size_t kAllocations = 16;
/// Room for the compressed pieces of one page and for one encoded page.
inline constexpr size_t kDecodeRoom = 4 * 1024 * 1024;
inline constexpr size_t kEncodeRoom = 1024 * 1024;
/// The two-page display: window 1 on the left, window 2 on the right, one bit a pel.
inline constexpr u32 kWindowLines = 1'100;
inline constexpr u32 kWindowWidths[] = {728, 864};
/// The screen of a display-type adapter, as large as it may be.
inline constexpr u32 kScreenMostWidth = 2'048;
inline constexpr u32 kScreenMostHeight = 1'536;

struct EnginePlane {
    u32 address;
    u16 width; ///< pels
    u16 lines;
    u16 bits;
    u16 rowBytes;
    /// Quarter turns clockwise that a print applies.
    u16 turn;
};

struct Allocation {
    u32 address;
    u32 size;
};

/// A font that the text to be drawn next names, from the text's preparation.
inline constexpr size_t kTextFonts = 16;
struct TextFont {
    u8 id;
    u16 codePage;
    u32 sizeNumerator; ///< inches
    u32 sizeDenominator;
};

enum class DecodeForm : u8 { Group4, Raw };

struct EngineState {
    u32 openCount;
    u32 adapterHandle;
    u32 nextProgram;
    u32 microcode; ///< the loaded program's handle, 0 before
    u32 started;
    u32 regionA;
    u32 sizeA;
    u32 exchange;
    u32 tables;
    u32 cancelWord;
    u32 lastExchangeWrite; ///< bytes of the last write into the exchange area
    Allocation allocations[kAllocations];
    EnginePlane planes[kEnginePlanes]; ///< by slot; slot 0 is never used
    u16 planeCount;                    ///< slots in use, plus one
    u16 infoSlot;                      ///< of the last plane-information query
    // The load stream's first piece.
    u16 loadRowBytes;
    u16 loadLines;
    u16 loadByte;
    u16 loadTop;
    u16 loadRow;
    // The decode stream: its pieces until they hold the page.
    u32 decodeHeld;
    // The encode stream.
    u32 encodeTotal;
    u32 encodeGiven;
    // Scanner and printer.
    u16 setUp300;
    u16 scannedSinceEmpty; ///< the last scan took a sheet, so an empty tray is no news yet
    // The display.
    u16 selection; ///< 1, 2 or 3 for both
    u16 placeHolderShown;
    u16 placeHolderSize[2];
    // A display-type adapter's screen, and the plane that its graphics program takes pels from.
    u16 screenWidth;
    u16 screenHeight;
    u32 blitPlane;
    u16 blitWidth;
    u16 blitLines;
    u16 blitRowBytes;
    u16 blitBits;
    // Presentation text.
    u16 textFontCount;
    TextFont textFonts[kTextFonts];
};

/// A bilevel picture of the engine's memory, top row first, 1 for black.
struct Frame {
    std::span<u8> pels;
    u32 width;
    u32 height;
    u32 rowBytes() const { return (width + 7) / 8; }
};

/// Window 1 or 2 of the two-page display.
Frame windowFrame(u16 window);
/// The screen of a display-type adapter, at its size; the size is set at its first blit.
Frame screenFrame();
/// Writes the frame into the engine's directory as NAME.pbm, for a person or a test to look at.
void showFrame(const Frame& frame, std::string_view name);

/// The engine's segment, mapped in this process; null when there is no memory for it.
EngineState* engineState();

/// Bytes of the adapter's memory; empty outside it or across its end.
std::span<u8> adapterMemory(u32 address, u32 count);

/// Carries out the 256-byte command block in place, as the microcode would.
void runCommand(std::span<u8, kCommandBlockSize> block);

/// Where the engine's tray, printed sheets, log and fault are.
std::filesystem::path engineDirectory();

/// The attached scanner's and printer's types as the card's setting gives them.
u16 scannerType();
u16 printerType();

} // namespace lumaris::adapter
