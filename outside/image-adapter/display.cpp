// ADAPTER-DISPLAY: a display driver that owns the image adapter when the card's setting says
// "transport=7FFF". Its escape 0x7FFF takes the microcode in pieces, and takes a command block with its data
// in byte-swapped words; it swaps them back, runs the command on the engine and keeps the answer for the
// receive, which it marks complete. Each escape's record goes into the engine's log.
#include "drivers/adapter/runtime.h"
#include "outside/devices/simulator.h"
#include "outside/image-adapter/engine.h"
#include "outside/image-adapter/setup.h"
#include "platform/kernel/module.h"
#include "platform/window/display_context.h"
#include "platform/window/window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace lumaris;
using namespace lumaris::adapter;

namespace {

// Answers display escapes for one of two transports, which the card's setting chooses. Under
// kTypeEscape, runtimeCall passes a call to the run time's module, except for the two graphics
// functions, which work here on the plane kept in the engine state. Under kDriverEscape, the first
// input word selects microcode, control, send or receive. A send leaves its block in one static
// Exchange and its data in adapter memory at kBlockBBase, and a receive reads both, so it must
// follow its send. The open count in the engine state rises with the first microcode piece and
// falls with a stop.
constexpr u32 kAdapterType = 8;
constexpr u32 kMemorySize = 3'000'000;
// Two words stand before the command block: the function, which DisplayEscape reads, and the
// count, which send checks.
constexpr size_t kHeader = 4;

// This and isTypeAdapter compare the same setting with different values, so at most one of the two
// transports is active.
bool ownsAdapter()
{
    return cardParameter("transport") == kDriverEscape;
}

/// A display-type adapter, whose run time the driver offers through escape 0x7FFE.
bool isTypeAdapter()
{
    return cardParameter("transport") == kTypeEscape;
}

// The call's own result, 0 for success and 1 for refusal in the graphics calls, overwrites the
// function number in the input. The escape's return value tells only whether the call was carried
// out. The caller must have checked for two bytes.
void answerIn(std::span<u8> input, u16 result)
{
    input[0] = static_cast<u8>(result);
    input[1] = static_cast<u8>(result >> 8);
}

/// The graphics program takes its pels from the plane that it was last told of.
i32 describePlane(std::span<u8> input, std::span<u8> output)
{
    EngineState* engine = engineState();
    if (output.size() < sizeof(DescribePlaneRecord) || engine == nullptr)
        return win::escape::kFailed;
    DescribePlaneRecord record;
    // The output buffer carries the record in. It is copied out because a byte buffer need not be
    // aligned for the record's pointer.
    std::memcpy(&record, output.data(), sizeof record);
    if (record.plane == nullptr)
        return win::escape::kFailed;
    const PlaneDescriptor& plane = *record.plane;
    // 640 pels of 1 bit make 80 bytes a row, so 480 lines need 38400 bytes of adapter memory. Zero
    // bits give a row of 0, which counts as not fitting.
    const u32 rowBytes = plane.bits != 0 ? u32{plane.rowPels} * plane.bits / 8 : 0;
    const bool fits = rowBytes != 0 && !adapterMemory(plane.address, rowBytes * plane.lines).empty();
    // A plane that does not fit clears the earlier one, so the next graphics call answers 1 and
    // does not copy from a stale address.
    engine->blitPlane = fits ? plane.address : 0;
    engine->blitWidth = plane.width;
    engine->blitLines = plane.lines;
    engine->blitRowBytes = static_cast<u16>(rowBytes);
    engine->blitBits = plane.bits;
    answerIn(input, fits ? 0 : 1);
    return win::escape::kDone;
}

/// Copies a rectangle of that plane onto the screen, which the adapter is; the screen's picture goes to the
/// engine's directory as screen.pbm.
i32 runGraphics(std::span<u8> input, std::span<u8> output)
{
    EngineState* engine = engineState();
    if (output.size() < sizeof(GraphicsRecord) || engine == nullptr)
        return win::escape::kFailed;
    GraphicsRecord record;
    std::memcpy(&record, output.data(), sizeof record);
    if (record.block == nullptr)
        return win::escape::kFailed;
    const BlitBlock& blit = *record.block;
    // The size is taken from the desktop once, at the first copy that finds it unset, and held
    // within the adapter's limits.
    if (engine->screenWidth == 0) {
        const win::Size screen = win::kDesktop.size();
        engine->screenWidth = static_cast<u16>(std::clamp<int>(screen.width, 0, kScreenMostWidth));
        engine->screenHeight = static_cast<u16>(std::clamp<int>(screen.height, 0, kScreenMostHeight));
    }
    const std::span<const u8> pels =
        adapterMemory(engine->blitPlane, u32{engine->blitRowBytes} * engine->blitLines);
    // Only planes of one bit a pel are copied. Others are refused through the result word, while
    // the escape itself still counts as done.
    if (engine->blitPlane == 0 || pels.empty() || engine->blitBits != 1) {
        answerIn(input, 1);
        return win::escape::kDone;
    }
    const Frame screen = screenFrame();
    for (u32 y = 0; y < blit.height; ++y)
        for (u32 x = 0; x < blit.width; ++x) {
            const u32 sx = u32{blit.sourceLeft} + x;
            const u32 sy = u32{blit.sourceTop} + y;
            const u32 tx = u32{blit.targetLeft} + x;
            const u32 ty = u32{blit.targetTop} + y;
            // Clips pel by pel: a rectangle that reaches over an edge of the plane or the screen
            // copies the part that lies inside both.
            if (sx >= engine->blitWidth || sy >= engine->blitLines || tx >= screen.width ||
                ty >= screen.height)
                continue;
            // The leftmost pel is the highest bit: sx 10 lies in byte 1 of its row under the mask
            // 0x20.
            const bool black = (pels[sy * engine->blitRowBytes + sx / 8] & (0x80 >> (sx % 8))) != 0;
            u8& byte = screen.pels[ty * screen.rowBytes() + tx / 8];
            const u8 bit = static_cast<u8>(0x80 >> (tx % 8));
            byte = black ? static_cast<u8>(byte | bit) : static_cast<u8>(byte & ~bit);
        }
    showFrame(screen, "screen");
    devices::logLine(engineDirectory(),
                     "BLIT " + std::to_string(blit.width) + "x" + std::to_string(blit.height) + " from " +
                         std::to_string(blit.sourceLeft) + "," + std::to_string(blit.sourceTop) + " to " +
                         std::to_string(blit.targetLeft) + "," + std::to_string(blit.targetTop));
    answerIn(input, 0);
    return win::escape::kDone;
}

/// Carries a call of the run time out with the run time's own entry; its low word goes back in the input.
i32 runtimeCall(std::span<u8> input, std::span<u8> output)
{
    if (input.size() < 2 || output.empty())
        return win::escape::kFailed;
    const u16 function = static_cast<u16>(input[0] | input[1] << 8);
    if (function == kDescribePlane)
        return describePlane(input, output);
    if (function == kRunGraphics)
        return runGraphics(input, output);
    const auto found = std::find(kTypeFunctions.begin(), kTypeFunctions.end(), function);
    // A zero function is refused whatever the table holds.
    if (function == 0 || found == kTypeFunctions.end())
        return win::escape::kFailed;
    // Loaded at the first call that gets here and kept for the later ones. If the load gives
    // nothing, that result is kept as well and each later call fails.
    static const auto runtime = kernel::Module::load(kRuntimeModule);
    if (!runtime)
        return win::escape::kFailed;
    // The position in kTypeFunctions picks the name, so the two tables must keep the same order.
    const auto entry = runtime->entry<RuntimeCall>(kRuntimeEntryNames[found - kTypeFunctions.begin()]);
    if (!entry)
        return win::escape::kFailed;
    const u32 result = (*entry)(output.data());
    input[0] = static_cast<u8>(result);
    input[1] = static_cast<u8>(result >> 8);
    return win::escape::kDone;
}

// Reads low byte first: FF 7F gives 0x7FFF. There is no length check here; callers make sure that
// at + 1 lies inside.
u16 wordAt(std::span<const u8> bytes, size_t at)
{
    return static_cast<u16>(bytes[at] | bytes[at + 1] << 8);
}

void putWord(std::span<u8> bytes, size_t at, u16 value)
{
    bytes[at] = static_cast<u8>(value);
    bytes[at + 1] = static_cast<u8>(value >> 8);
}

// Swapping twice restores the bytes, so send and receive share it: 12 34 56 becomes 34 12 56, an
// odd last byte staying in place. The target must be at least as long as the source and must not
// be the same memory, since each pair is written before its first byte is read again.
void swapInto(std::span<const u8> from, std::span<u8> to)
{
    for (size_t i = 0; i + 1 < from.size(); i += 2) {
        to[i] = from[i + 1];
        to[i + 1] = from[i];
    }
    if (from.size() % 2 != 0)
        to[from.size() - 1] = from[from.size() - 1];
}

// What a receive needs from the last send: the block, and how many data bytes lie in the exchange
// area.
struct Exchange {
    std::array<u8, kCommandBlockSize> block{};
    u32 dataLength = 0;
};

// One exchange serves the whole driver, so a new send replaces an answer that was not yet
// received. Before the first send it is all zeros with no data.
Exchange& kept()
{
    static Exchange exchange;
    return exchange;
}

void log(std::span<const u8> record)
{
    devices::logLine(engineDirectory(), "ESCAPE " + devices::hexOf(record));
}

/// The engine is opened by the first piece of microcode, as the run time's open would.
void openEngine()
{
    EngineState& engine = *engineState();
    // From a closed engine the first open takes program 1 and leaves 2 as the next; another open
    // without a stop between takes 2 and raises the count to 2.
    if (engine.openCount++ == 0)
        engine.nextProgram = 1;
    engine.adapterHandle = 1;
    engine.microcode = engine.nextProgram++;
    engine.started = 0;
}

i32 microcode(std::span<u8> input)
{
    if (input.size() != sizeof(MicrocodeRecord))
        return win::escape::kFailed;
    MicrocodeRecord record;
    std::memcpy(&record, input.data(), sizeof record);
    if (record.piece == nullptr)
        return win::escape::kFailed;
    // The record as it stands without its pointer, then the bytes that the pointer gives.
    std::vector<u8> logged(10);
    putWord(logged, 0, record.function);
    putWord(logged, 2, record.kind);
    putWord(logged, 4, record.length);
    putWord(logged, 6, static_cast<u16>(record.address));
    putWord(logged, 8, static_cast<u16>(record.address >> 16));
    logged.insert(logged.end(), record.piece, record.piece + record.length);
    log(logged);
    // Only the code piece for address 0 opens the engine. Other pieces are logged and answered as
    // done, so an upload in many pieces counts as one open.
    if (record.kind == kMicrocodeCode && record.address == 0)
        openEngine();
    return win::escape::kDone;
}

i32 send(std::span<u8> input)
{
    if (input.size() < kHeader + kCommandBlockSize)
        return win::escape::kFailed;
    const u32 dataLength = static_cast<u32>(input.size() - kHeader - kCommandBlockSize);
    // The count word must agree with the real length. It has 16 bits, so a longer total can never
    // match and is refused.
    if (wordAt(input, 2) != dataLength + kDriverFrame || engineState() == nullptr)
        return win::escape::kFailed;
    Exchange& exchange = kept();
    // The block must be swapped back before the test of bytes 4 and 5 below. The log keeps the
    // header and block as they arrived, still swapped and without the data.
    swapInto(input.subspan(kHeader, kCommandBlockSize), exchange.block);
    log(input.first(kHeader + kCommandBlockSize));
    EngineState& engine = *engineState();
    // The driver lays the adapter's memory out itself: the start's addresses are the engine's.
    if (exchange.block[4] == 0 && exchange.block[5] == 0) {
        // Each address goes in high byte first, four bytes apiece from byte 32 on: the second one
        // fills bytes 36 to 39.
        const u32 places[] = {kBlockABase, kBlockASize - 0x4000, kBlockBBase, kBlockBSize,
                              kBlockABase + kBlockASize - 0x4000};
        for (size_t i = 0; i < std::size(places); ++i)
            for (size_t byte = 0; byte < 4; ++byte)
                exchange.block[32 + 4 * i + byte] = static_cast<u8>(places[i] >> (24 - 8 * byte));
        engine.exchange = kBlockBBase;
    }
    // Data beyond kExchangeSize is dropped. A block without data asks for 0 bytes and passes the
    // check.
    const std::span<u8> area = adapterMemory(kBlockBBase, std::min(dataLength, kExchangeSize));
    if (area.size() != std::min(dataLength, kExchangeSize))
        return win::escape::kFailed;
    swapInto(input.subspan(kHeader + kCommandBlockSize, area.size()), area);
    engine.lastExchangeWrite = static_cast<u32>(area.size());
    exchange.dataLength = static_cast<u32>(area.size());
    // The data and its length must be in place before the command runs. A done escape does not
    // tell how the command went; the answer waits for the receive.
    runCommand(exchange.block);
    return win::escape::kDone;
}

i32 receive(std::span<u8> input, std::span<u8> output, size_t* outputCount)
{
    if (input.size() < 6 || outputCount == nullptr)
        return win::escape::kFailed;
    log(input.first(6));
    const Exchange& exchange = kept();
    // The caller's count limits the answer: with 100 data bytes kept and room for the frame and 40
    // more, 40 are given. A count below the frame fails.
    const size_t count = std::min<size_t>(*outputCount, kDriverFrame + exchange.dataLength);
    if (count < kDriverFrame || output.size() < count)
        return win::escape::kFailed;
    putWord(output, 0, static_cast<u16>(count));
    swapInto(exchange.block, output.subspan(2, kCommandBlockSize));
    const std::span<u8> area = adapterMemory(kBlockBBase, static_cast<u32>(count - kDriverFrame));
    swapInto(area, output.subspan(kDriverFrame, area.size()));
    // A faulty driver may claim more than it was asked for; it writes no more than the output holds.
    *outputCount = count + (devices::takeFault(engineDirectory(), {devices::Condition::Long}) ? 2 : 0);
    // Set last, so a receive that failed above leaves the input without the mark; the log line
    // shows the input as it was before.
    putWord(input, 2, static_cast<u16>(wordAt(input, 2) | kDriverDoneBit));
    return win::escape::kDone;
}

i32 control(std::span<u8> input)
{
    if (input.size() != 6)
        return win::escape::kFailed;
    log(input);
    // The test of the count keeps an extra stop from taking it below zero. Only the stop that
    // matches the first open clears the started state; other control words are just logged.
    if (wordAt(input, 4) == kDriverStop && engineState() != nullptr && engineState()->openCount > 0) {
        EngineState& engine = *engineState();
        if (--engine.openCount == 0)
            engine.started = 0;
    }
    return win::escape::kDone;
}

} // namespace

extern "C" i32 DisplayEscape(u32 code, std::span<u8> input, std::span<u8> output, size_t* outputCount)
{
    if (code == win::escape::kQuerySupport) {
        // All four bytes count, so a number with a nonzero upper half is not mistaken for an
        // escape. Shorter input asks for 0.
        const u32 asked = input.size() >= 4 ? wordAt(input, 0) | u32{wordAt(input, 2)} << 16 : 0;
        return (asked == kDriverEscape && ownsAdapter()) || (asked == kTypeEscape && isTypeAdapter())
                   ? win::escape::kDone
                   : win::escape::kNotSupported;
    }
    if (code == kTypeEscape && isTypeAdapter())
        return runtimeCall(input, output);
    if (code != kDriverEscape || !ownsAdapter() || input.size() < 4)
        return win::escape::kNotSupported;
    switch (wordAt(input, 0)) {
    case kDriverProbe:
        // A probe and a microcode record share their first word; the second tells them apart.
        return wordAt(input, 2) == kDriverProbeWord ? win::escape::kDone : microcode(input);
    case kDriverControl:
        return control(input);
    case kDriverSend:
        return send(input);
    case kDriverReceive:
        return receive(input, output, outputCount);
    default:
        return win::escape::kFailed;
    }
}

extern "C" bool DisplayConfiguration(win::VideoConfiguration* configuration)
{
    if (configuration == nullptr)
        return false;
    *configuration =
        ownsAdapter() ? win::VideoConfiguration{kAdapterType, kMemorySize} : win::VideoConfiguration{};
    // A card without the driver's transport still succeeds, with a default configuration; only a
    // null pointer gives false.
    return true;
}
