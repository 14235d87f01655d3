/*
 * Runs the commands of an image adapter in software: each command is one fixed-size block whose
 * words carry the request in and the answer out. runCommand presets a good answer, refuses
 * everything but a start until a start has succeeded, and hands the block to runOne, which picks
 * the handler by code. Planes, stream positions and window pictures live in one shared memory
 * segment, which starts with the EngineState. Bulk data passes through an exchange area: load and
 * decode read from it, encode writes to it. Scan, reduce and print work on the plane that an
 * information command last selected.
 */
#include "outside/image-adapter/engine.h"

#include "base/environment/block.h"
#include "drivers/adapter/commands.h"
#include "outside/devices/sheets.h"
#include "outside/devices/simulator.h"
#include "outside/image-adapter/setup.h"
#include "outside/imaging/ptext.h"
#include "outside/imaging/raster/codec.h"
#include "outside/imaging/utf8.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "platform/window/image.h"
#include "platform/window/painter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace lumaris::adapter {
namespace {

constexpr std::string_view kSegmentName = "\\SHAREMEM\\VXCENGIN";
// The state has a fixed room at the front of the segment, and the assertion stops it from growing
// into block B.
constexpr size_t kStateRoom = 4'096;
static_assert(sizeof(EngineState) <= kStateRoom);
// Each part starts where the one before it ends, so changing one size moves all later parts.
// Everything that maps the segment must agree on these offsets.
constexpr size_t kBlockBOffset = kStateRoom;
constexpr size_t kBlockAOffset = kBlockBOffset + kBlockBSize;
constexpr size_t kDecodeOffset = kBlockAOffset + kBlockASize;
constexpr size_t kEncodeOffset = kDecodeOffset + kDecodeRoom;
// Room is set aside for rows of 128 bytes, or 1024 pels, though windowFrame packs its rows to the
// real width. A wider window would need more room here.
constexpr size_t kWindowRowBytes = 128;
constexpr size_t kWindowOffset = kEncodeOffset + kEncodeRoom;
constexpr size_t kWindowBytes = kWindowRowBytes * kWindowLines;
constexpr size_t kScreenOffset = kWindowOffset + 2 * kWindowBytes;
// The screen holds one bit a pel. The division drops a remainder while screenFrame rounds its rows
// up, so the greatest width has to be a multiple of 8.
constexpr size_t kSegmentSize = kScreenOffset + kScreenMostWidth / 8 * kScreenMostHeight;

// Both bytes are alike, so the word reads the same in either byte order and the scan can compare
// it without swapping.
constexpr u16 kCancelValue = 0xFFFF;
/// A slow sheet keeps the scan going until a cancel or a minute is over.
constexpr kernel::Milliseconds kSlowScan = 60'000;
// At one look every 20 milliseconds, a slow scan looks at the cancel word about 3000 times before
// the minute is over.
constexpr kernel::Milliseconds kCancelPoll = 20;

/// The answer words that every command writes: the result class at 0, its detail at 2.
enum Class : u16 { kGood = 0, kFault = 5 };
// The detail goes with kFault in the class word, but some handlers report failure in a word of
// their own and leave the class good.
enum Detail : u16 {
    kNoSheet = 1,
    kJam = 2,
    kBadSlot = 6,
    kNoRoom = 8,
    kBadData = 13,
    kCancelled = 21,
    kUnknownCommand = 99,
};
// A successful start answers 10 and 12, not zeros, so a caller cannot test a start against kGood.
enum StartAnswer : u16 { kStartedClass = 10, kStartedDetail = 12 };
/// The two-page display, in bits 4 to 7 of the status.
constexpr u16 kTwoPageStatus = 0xE0;
// Thickness of the place-holder's frame in pels.
constexpr u32 kPlaceHolderBorder = 4;
/// The stream states of decode and encode.
enum StreamState : u16 { kMoreWanted = 4, kMoreGiven = 5, kDone = 7 };

// Option bit at word 12 of both streams: decode drops what it holds, and encode codes the plane
// afresh.
constexpr u16 kStreamStart = 0x04;
// Option bit of decode for rows that come uncompressed.
constexpr u16 kRawRows = 0x0400;
constexpr u16 kStatusNoPage = 0x40;
constexpr u16 kKindFour = 80;

// The mapping is made once, on the first call, and the static keeps it for the life of the
// process. A failure is kept as null as well and is not tried again.
u8* segment()
{
    static u8* const mapped = [] {
        auto opened = kernel::createOrOpenSharedSegment(kSegmentName, kSegmentSize);
        return opened ? static_cast<u8*>(opened->memory) : nullptr;
    }();
    return mapped;
}

// A view of the caller's command block. Handlers take it by value, but the copies share the same
// bytes, so whatever they put is the answer the caller sees.
struct Block {
    std::span<u8, kCommandBlockSize> bytes;

    // Words are stored high byte first whatever the host's order: the bytes 0x12 0x34 read as
    // 0x1234.
    u16 word(size_t at) const { return static_cast<u16>(bytes[at] << 8 | bytes[at + 1]); }
    u32 longWord(size_t at) const { return u32{word(at)} << 16 | word(at + 2); }
    void put(size_t at, u16 value)
    {
        bytes[at] = static_cast<u8>(value >> 8);
        bytes[at + 1] = static_cast<u8>(value);
    }
    // The high word goes first, to match longWord.
    void putLong(size_t at, u32 value)
    {
        put(at, static_cast<u16>(value >> 16));
        put(at + 2, static_cast<u16>(value));
    }
    // Overwrites only the first four bytes. The stream handlers put their state at 2 directly and
    // so keep the good class.
    void answer(u16 resultClass, u16 detail)
    {
        put(0, resultClass);
        put(2, detail);
    }
};

// Needs a mapped segment, since the reference comes straight from the pointer.
EngineState& state()
{
    return *engineState();
}

// Slots count from 1, and planeCount is one more than the highest slot in use: with a count of 3,
// slots 1 and 2 exist. The pointer goes into the shared table, where freePlane moves entries, so
// do not keep it from one command to the next.
EnginePlane* planeAt(u16 slot)
{
    EngineState& engine = state();
    return slot >= 1 && slot < engine.planeCount ? &engine.planes[slot] : nullptr;
}

// The factors are widened first because two 16-bit values would multiply as signed int and could
// overflow. The span is empty when the plane does not lie wholly within one memory block.
std::span<u8> pelsOf(const EnginePlane& plane)
{
    return adapterMemory(plane.address, u32{plane.rowBytes} * plane.lines);
}

/// The lowest place in block A with room for `size` bytes among the planes that exist.
std::optional<u32> roomFor(u32 size, u16 except = 0)
{
    // `except` lets a plane that is being resized count its own old room as free. The default of 0
    // leaves out nothing, because the slots start at 1.
    EngineState& engine = state();
    std::vector<std::pair<u32, u32>> taken;
    for (u16 slot = 1; slot < engine.planeCount; ++slot)
        if (slot != except)
            taken.emplace_back(engine.planes[slot].address,
                               u32{engine.planes[slot].rowBytes} * engine.planes[slot].lines);
    // The walk below looks for gaps between neighbours and so needs the planes in address order.
    std::sort(taken.begin(), taken.end());
    u32 at = engine.regionA;
    // First fit: with planes at offsets 0 (100 bytes) and 300 (50 bytes), a request for 150 moves
    // past the first to 100, sees that 300 is not below 250, and returns 100.
    for (const auto& [address, length] : taken) {
        if (address >= at + size)
            break;
        at = std::max(at, address + length);
    }
    // The sums are made in 64 bits so that a region near the top of the address range cannot wrap
    // and seem to fit.
    if (at + u64{size} > u64{engine.regionA} + engine.sizeA)
        return std::nullopt;
    return at;
}

// The length is cut to the exchange size, as it may come from a command word. The result is a view
// and not a copy, so it changes when the exchange area is written again.
std::span<const u8> exchangePiece(u32 length)
{
    return adapterMemory(state().exchange, std::min(length, kExchangeSize));
}

// Mode 1 ORs, mode 2 flips and any other replaces. A target of 0xF0 and a value of 0x3C give 0xFC,
// 0xCC and 0x3C.
void combine(u8& target, u8 value, u16 mode)
{
    target = mode == 1   ? static_cast<u8>(target | value)
             : mode == 2 ? static_cast<u8>(target ^ value)
                         : value;
}

void start(Block block)
{
    EngineState& engine = state();
    // A card that does not confirm its start answers otherwise.
    if (devices::takeFault(engineDirectory(), {devices::Condition::Start, devices::Condition::NotReady})) {
        block.answer(kFault, 0);
        return;
    }
    // The layout has to be read before the answer is written, because the cancel word's address
    // goes back at 32, where the base of region A came in.
    engine.regionA = block.longWord(32);
    engine.sizeA = block.longWord(36);
    engine.exchange = block.longWord(40);
    engine.tables = block.longWord(48);
    // The cancel word lies directly behind the exchange area, so that its address needs no field
    // of its own in the request.
    engine.cancelWord = engine.exchange + kExchangeSize;
    // A count of 1 means no planes, so a repeated start forgets the earlier ones. With infoSlot at
    // 0, scan, reduce and print answer kBadSlot or their own error until an information command
    // selects a plane.
    engine.planeCount = 1;
    engine.infoSlot = 0;
    engine.started = 1;
    block.answer(kStartedClass, kStartedDetail);
    block.putLong(32, engine.cancelWord);
}

// The new plane takes the next free slot number, which the answer does not carry. Word 10 tells
// success (0) or failure (1), and the class stays good in both cases.
void allocatePlane(Block block)
{
    EngineState& engine = state();
    // At least one bit, because the width is found by dividing by it.
    const u16 bits = std::max<u16>(block.word(12), 1);
    const u16 lines = block.word(16);
    const u16 rowBytes = block.word(18);
    // A full slot table and a full block A lead to the same failure answer.
    const auto address = engine.planeCount < kEnginePlanes ? roomFor(u32{rowBytes} * lines) : std::nullopt;
    for (size_t at = 22; at < 42; ++at)
        block.bytes[at] = 0;
    if (!address) {
        block.put(10, 1);
        return;
    }
    EnginePlane& plane = engine.planes[engine.planeCount++];
    // The width follows from the row size: 216 bytes make 1728 pels at one bit and 864 at two.
    plane = {*address, static_cast<u16>(rowBytes * 8 / bits), lines, bits, rowBytes, 0};
    // The room may have belonged to a freed plane and still hold its pels.
    std::ranges::fill(pelsOf(plane), u8{0});
    block.put(10, 0);
}

void freePlane(Block block)
{
    EngineState& engine = state();
    const u16 slot = block.word(6);
    if (!planeAt(slot)) {
        block.answer(kFault, kBadSlot);
        return;
    }
    // The later entries move down one place, so their slot numbers change: after slot 2 is freed,
    // the old slot 3 is slot 2. Only the table moves; the pels keep their addresses.
    std::copy(engine.planes + slot + 1, engine.planes + engine.planeCount, engine.planes + slot);
    --engine.planeCount;
}

void resizePlane(Block block)
{
    EnginePlane* plane = planeAt(block.word(6));
    if (!plane) {
        block.answer(kFault, kBadSlot);
        return;
    }
    const u16 lines = block.word(8);
    const u16 bits = std::max<u16>(block.word(12), 1);
    const u16 rowBytes = block.word(16);
    // Clears the result before the early return below, so that unchanged geometry reports success.
    block.put(14, 0);
    // Printing resizes to the geometry that the plane has, and keeps its pels.
    if (lines == plane->lines && bits == plane->bits && rowBytes == plane->rowBytes)
        return;
    // The new place may overlap the old one. When no room is found, the plane keeps its geometry
    // and its pels.
    const auto address = roomFor(u32{rowBytes} * lines, block.word(6));
    if (!address) {
        block.put(14, 1);
        return;
    }
    *plane = {*address, static_cast<u16>(rowBytes * 8 / bits), lines, bits, rowBytes, 0};
    // The old bytes mean nothing under a new row size.
    std::ranges::fill(pelsOf(*plane), u8{0});
}

// Two queries share this handler and answer in the same words with different meanings: word 16 is
// the width in pels for the geometry query and the row size in bytes for the other.
void planeInformation(Block block, bool geometry)
{
    const u16 slot = block.word(6);
    const EnginePlane* plane = planeAt(slot);
    if (!plane) {
        block.answer(kFault, kBadSlot);
        return;
    }
    block.put(8, plane->lines);
    if (geometry) {
        block.put(12, plane->bits);
        block.put(16, plane->width);
        block.putLong(24, plane->address);
        return;
    }
    // The plain query has a lasting effect: it makes this the plane that scanPage, reduce and
    // print use. The geometry query leaves the selection alone.
    state().infoSlot = slot;
    block.put(16, plane->rowBytes);
}

/// Sets, ORs or flips the pels of a rectangle; clear sets them to 0.
void paintRectangle(Block block, bool clear)
{
    EnginePlane* plane = planeAt(block.word(6));
    if (!plane || plane->bits != 1) {
        block.answer(kFault, kBadSlot);
        return;
    }
    const u32 left = block.word(10);
    const u32 top = block.word(18);
    // The edges are added in 32 bits, so they cannot wrap, and are then clipped to the plane. A
    // rectangle that starts outside leaves the loops empty.
    const u32 right = std::min<u32>(left + block.word(16), plane->width);
    const u32 bottom = std::min<u32>(top + block.word(8), plane->lines);
    const u16 mode = block.word(14);
    const std::span<u8> pels = pelsOf(*plane);
    for (u32 y = top; y < bottom; ++y)
        for (u32 x = left; x < right; ++x) {
            u8& byte = pels[y * plane->rowBytes + x / 8];
            // The leftmost pel is the highest bit of a byte: x = 10 lies in byte 1 under the mask
            // 0x20.
            const u8 bit = static_cast<u8>(0x80 >> (x % 8));
            if (clear)
                byte = static_cast<u8>(byte & ~bit);
            else if (mode == 2)
                byte = static_cast<u8>(byte ^ bit);
            else
                byte = static_cast<u8>(byte | bit);
        }
}

// Declared early because the window functions come further down, with the display.
void clearWindows();

void clearPlane(Block block)
{
    // Slot 0 stands for the selected display windows.
    if (block.word(6) == 0)
        return clearWindows();
    EnginePlane* plane = planeAt(block.word(6));
    if (!plane) {
        block.answer(kFault, kBadSlot);
        return;
    }
    std::ranges::fill(pelsOf(*plane), u8{0});
}

// A load runs over several commands. The first gives the geometry, and the row reached is kept in
// the shared state, so one load has to end before another begins.
void loadPlane(Block block)
{
    EngineState& engine = state();
    EnginePlane* plane = planeAt(block.word(6));
    block.put(14, 0);
    if (!plane) {
        block.answer(kFault, kBadSlot);
        return;
    }
    const u16 mode = block.word(14);
    // The value 4 marks the first piece. Later pieces go on from loadRow and use the geometry
    // stored here.
    if (block.word(12) == 4) {
        engine.loadRowBytes = block.word(16);
        engine.loadLines = block.word(8);
        engine.loadByte = block.word(10);
        engine.loadTop = block.word(18);
        engine.loadRow = 0;
    }
    // Without a row size there is nothing to divide by, and the answer stays at zero bytes taken.
    if (engine.loadRowBytes == 0)
        return;
    // The piece is as long as the last write to the exchange area; the block gives no length.
    const std::span<const u8> piece = exchangePiece(engine.lastExchangeWrite);
    // Only whole rows are taken, and no more than the load still expects. A piece of 1000 bytes
    // with rows of 216 gives 4 rows, and the answer of 864 tells the sender where to go on.
    const u32 rows = std::min<u32>(static_cast<u32>(piece.size() / engine.loadRowBytes),
                                   engine.loadLines - std::min(engine.loadLines, engine.loadRow));
    const std::span<u8> pels = pelsOf(*plane);
    // Bytes that would run past the end of the plane's row are cut off, and a start beyond the row
    // copies nothing.
    const u32 room = plane->rowBytes > engine.loadByte ? plane->rowBytes - engine.loadByte : 0;
    const u32 copied = std::min<u32>(room, engine.loadRowBytes);
    for (u32 row = 0; row < rows; ++row, ++engine.loadRow) {
        const u32 y = u32{engine.loadTop} + engine.loadRow;
        // Rows below the plane are dropped but still count as taken, so the sender can finish its
        // load.
        if (y >= plane->lines)
            continue;
        u8* target = pels.data() + y * plane->rowBytes + engine.loadByte;
        const u8* source = piece.data() + row * engine.loadRowBytes;
        for (u32 i = 0; i < copied; ++i)
            combine(target[i], source[i], mode);
    }
    // A faulty card may say that it took nothing, or more than it was given.
    const auto fault =
        devices::takeFault(engineDirectory(), {devices::Condition::Short, devices::Condition::Long});
    const u32 taken = !fault                                ? rows * engine.loadRowBytes
                      : *fault == devices::Condition::Short ? 0
                                                            : static_cast<u32>(piece.size()) + 1;
    block.put(14, static_cast<u16>(taken));
}

/// The rectangle of a 1-bit plane as a raster.
imaging::Raster rasterOf(const EnginePlane& plane, u32 left, u32 top, u32 width, u32 lines)
{
    // The rectangle is clipped to the plane, and one that starts outside becomes empty where the
    // subtraction would otherwise wrap.
    width = std::min(width, plane.width > left ? plane.width - left : 0U);
    lines = std::min(lines, plane.lines > top ? plane.lines - top : 0U);
    imaging::Raster raster = imaging::Raster::blank({width, lines, 1});
    const std::span<u8> pels = pelsOf(plane);
    // When the left edge falls on a byte, plane and raster have the same bit positions and whole
    // rows can be copied.
    if (left % 8 == 0) {
        for (u32 y = 0; y < lines; ++y)
            std::memcpy(raster.row(y).data(), pels.data() + (top + y) * plane.rowBytes + left / 8,
                        raster.shape.rowBytes());
        return raster;
    }
    // Otherwise the pels move one by one, and only the black ones, as the raster starts blank.
    // With left = 13, pel 0 comes from byte 1 under the mask 0x04.
    for (u32 y = 0; y < lines; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u32 at = left + x;
            if (pels[(top + y) * plane.rowBytes + at / 8] & (0x80 >> (at % 8)))
                raster.setPel(x, y, 1);
        }
    return raster;
}

/// Puts a raster into a 1-bit plane at (left, top), scaled to width by lines, clipped.
void place(const imaging::Raster& raster, EnginePlane& plane, u32 left, u32 top, u32 width, u32 lines)
{
    const std::span<u8> pels = pelsOf(plane);
    const u32 right = std::min<u32>(left + width, plane.width);
    const u32 bottom = std::min<u32>(top + lines, plane.lines);
    // Without scaling and with a start on a byte, the rows are copied as they are.
    if (width == raster.shape.width && lines == raster.shape.height && left % 8 == 0) {
        // A remainder of fewer than eight pels counts as a whole byte: 13 pels take 2.
        const u32 bytes = std::min<u32>(static_cast<u32>(raster.shape.rowBytes()),
                                        (right > left ? right - left + 7 : 0) / 8);
        for (u32 y = top; y < bottom; ++y)
            std::memcpy(pels.data() + y * plane.rowBytes + left / 8, raster.row(y - top).data(), bytes);
        return;
    }
    for (u32 y = top; y < bottom; ++y) {
        const u32 sourceY = static_cast<u32>(u64{y - top} * raster.shape.height / lines);
        for (u32 x = left; x < right; ++x) {
            const u32 sourceX = static_cast<u32>(u64{x - left} * raster.shape.width / width);
            u8& byte = pels[y * plane.rowBytes + x / 8];
            const u8 bit = static_cast<u8>(0x80 >> (x % 8));
            // White is written as well as black, so the picture replaces what was there.
            byte = raster.pel(sourceX, sourceY) ? static_cast<u8>(byte | bit) : static_cast<u8>(byte & ~bit);
        }
    }
}

/// Whether Group 4 data ends with its end-of-block mark, two end-of-line codes.
bool endsWithMark(std::span<const u8> data)
{
    if (data.size() < 3)
        return false;
    const size_t n = data.size();
    // The mark is 24 bits long, 0x001001, but can end at any bit, with up to seven fill bits after
    // it.
    const u32 tail = u32{data[n - 3]} << 16 | u32{data[n - 2]} << 8 | data[n - 1];
    // Each shift drops one more fill bit: the bytes 00 80 08 match at a shift of 3. The bits that
    // move in on the left are zeros, like the start of the mark, so three bytes are enough to look
    // at.
    for (u32 shift = 0; shift < 8; ++shift)
        if (((tail >> shift) & 0xFFFFFF) == 0x001001)
            return true;
    return false;
}

// Collects the pieces of a page in the segment's decode room and puts the picture into the plane
// once the data is complete. Word 2 tells the sender whether to go on.
void decode(Block block)
{
    EngineState& engine = state();
    EnginePlane* plane = planeAt(block.word(6));
    if (!plane || plane->bits != 1) {
        block.answer(kFault, kBadSlot);
        return;
    }
    const u16 options = block.word(12);
    const u32 pieceLength = std::min<u32>(block.word(8), kExchangeSize);
    if (options & kStreamStart)
        engine.decodeHeld = 0;
    // Checked before the copy, so that the held data never runs past its room.
    if (engine.decodeHeld + pieceLength > kDecodeRoom) {
        block.answer(kFault, kBadData);
        return;
    }
    const std::span<const u8> piece = exchangePiece(pieceLength);
    u8* held = segment() + kDecodeOffset;
    std::memcpy(held + engine.decodeHeld, piece.data(), piece.size());
    engine.decodeHeld += static_cast<u32>(piece.size());
    // A zero word means a default: the source size falls back to the plane's, and the target size
    // to the source's, which means no scaling.
    const u32 width = block.word(18) != 0 ? block.word(18) : plane->width;
    const u32 lines = block.word(28) != 0 ? block.word(28) : plane->lines;
    const u32 targetWidth = block.word(34) != 0 ? block.word(34) : width;
    const u32 targetLines = block.word(36) != 0 ? block.word(36) : lines;
    const std::span<const u8> data{held, engine.decodeHeld};
    const imaging::RasterShape shape{width, lines, 1};
    std::optional<imaging::Raster> raster;
    // Raw rows have no end mark, so they are complete when there are enough bytes for the shape.
    if (options & kRawRows) {
        if (data.size() >= shape.byteCount())
            raster = imaging::Raster{
                shape, {data.begin(), data.begin() + static_cast<long>(shape.byteCount())}, {}};
    } else if (piece.size() < kExchangeSize || endsWithMark(data)) {
        // Pieces come full until the last, so a page is tried once.
        raster = imaging::decode(data, Compression::Group4, shape);
    }
    // Data that does not decode gets the same answer as data that is still short. The held bytes
    // stay, and the next piece is added to them.
    if (!raster) {
        block.put(2, kMoreWanted);
        return;
    }
    place(*raster, *plane, block.word(30), block.word(32), targetWidth, targetLines);
    // The next page starts from nothing even if its first piece lacks the start bit.
    engine.decodeHeld = 0;
    block.put(2, kDone);
}

// The first command codes the whole rectangle into the encode room; it and the later ones hand out
// the result piece by piece. Changes to the plane in between do not reach the data.
void encode(Block block)
{
    EngineState& engine = state();
    const EnginePlane* plane = planeAt(block.word(6));
    block.put(14, 0);
    if (!plane || plane->bits != 1) {
        block.answer(kFault, kBadSlot);
        return;
    }
    u8* output = segment() + kEncodeOffset;
    if (block.word(12) & kStreamStart) {
        const u32 width = block.word(18) != 0 ? block.word(18) : plane->width;
        const u32 lines = block.word(8) != 0 ? block.word(8) : plane->lines;
        const auto coded = imaging::encode(rasterOf(*plane, block.word(22), block.word(24), width, lines),
                                           Compression::Group4);
        if (!coded || coded->size() > kEncodeRoom) {
            block.answer(kFault, kBadData);
            return;
        }
        std::memcpy(output, coded->data(), coded->size());
        engine.encodeTotal = static_cast<u32>(coded->size());
        engine.encodeGiven = 0;
    }
    // With data for two and a half exchange areas, three commands answer kMoreGiven, kMoreGiven
    // and kDone. A further one without the start bit gives 0 bytes and kDone again.
    const u32 piece = std::min(kExchangeSize, engine.encodeTotal - engine.encodeGiven);
    std::memcpy(adapterMemory(engine.exchange, kExchangeSize).data(), output + engine.encodeGiven, piece);
    engine.encodeGiven += piece;
    block.put(2, engine.encodeGiven == engine.encodeTotal ? kDone : kMoreGiven);
    // The length of this piece, which the receiver needs because the last one is seldom full.
    block.put(14, static_cast<u16>(piece));
}

// Looks in the engine's directory at the time of the call, so a sheet put there later is noticed.
bool trayIsEmpty()
{
    return !devices::nextSheet(engineDirectory());
}

void scannerStatus(Block block, bool typeTwoQuery)
{
    const u16 type = scannerType();
    // A type 2 scanner answers only the query of its own kind, and the other types only the plain
    // one. Type 0 means that there is no scanner.
    const bool present = type != 0 && ((type == 2) == typeTwoQuery);
    block.put(14, present ? 1 : 0);
    // An empty tray is news only before a scan: a scan that has just taken the last sheet did not fail.
    block.put(22, trayIsEmpty() && !state().scannedSinceEmpty ? kStatusNoPage : 0);
}

void scannerKind(Block block)
{
    const u16 type = scannerType();
    block.put(14, type == 4 ? kKindFour : 1);
    block.put(16, type == 1 ? 0 : 1);
}

/// Waits out a slow sheet while watching the cancel word; whether a cancel came.
bool cancelledWhileSlow(std::atomic_ref<u16> cancel)
{
    // Another program may set the word during the wait, hence the atomic reads. If the time runs
    // out without a cancel, the scan goes on as usual.
    for (kernel::Milliseconds waited = 0; waited < kSlowScan; waited += kCancelPoll) {
        if (cancel.load() == kCancelValue)
            return true;
        kernel::sleep(kCancelPoll);
    }
    // One more look, for a cancel that came during the last sleep.
    return cancel.load() == kCancelValue;
}

// Scans the next sheet into the plane selected by the information command, and not into a slot
// named in the block. The checks run in a fixed order: plane, simulated fault, sheet, picture.
void scanPage(Block block)
{
    EngineState& engine = state();
    const std::filesystem::path directory = engineDirectory();
    block.put(14, 0);
    const std::span<u8> word = adapterMemory(engine.cancelWord, 2);
    // The atomic reference needs the word at an even address, so the exchange area that start was
    // given has to be aligned for it.
    std::atomic_ref<u16> cancel{*reinterpret_cast<u16*>(word.data())};
    // Clears a cancel left from an earlier scan, which would otherwise end a slow sheet at once.
    cancel.store(0);
    // Reset before anything can fail, so that after a failed scan scannerStatus reports an empty
    // tray again.
    engine.scannedSinceEmpty = 0;
    EnginePlane* plane = planeAt(engine.infoSlot);
    if (!plane || plane->bits != 1) {
        block.answer(kFault, kBadSlot);
        return;
    }
    using devices::Condition;
    const auto fault = devices::takeFault(
        directory, {Condition::Empty, Condition::Jam, Condition::Cancelled, Condition::Slow});
    if (fault == Condition::Jam) {
        block.answer(kFault, kJam);
        return;
    }
    // A simulated cancel ends the scan at once. The cancel word itself is watched only while a
    // slow sheet waits.
    if (fault == Condition::Cancelled || (fault == Condition::Slow && cancelledWhileSlow(cancel))) {
        block.answer(kFault, kCancelled);
        return;
    }
    // A simulated empty tray hides the sheets that are there and leaves them for the next scan.
    const auto sheet = fault == Condition::Empty ? std::nullopt : devices::nextSheet(directory);
    if (!sheet) {
        block.answer(kFault, kNoSheet);
        return;
    }
    const auto picture = devices::readPicture(*sheet);
    std::error_code ignored;
    // The sheet is removed before the read is judged, so an unreadable one is not met again by
    // every later scan. It is reported as a jam.
    std::filesystem::remove(*sheet, ignored);
    if (!picture) {
        block.answer(kFault, kJam);
        return;
    }
    // A type 2 scanner has one resolution, and the set-up word matters only to the others.
    const u32 dpi = scannerType() == 2 ? 240 : engine.setUp300 == 1 ? 300 : 200;
    // The sheet's length at the scan's resolution: 1100 rows at 100 dots per inch become 2200
    // lines at 200. A picture with no resolution is taken as 1, to avoid dividing by zero.
    const u32 sheetLines = static_cast<u32>(u64{picture->height} * dpi / std::max<u32>(picture->dpi, 1));
    const u32 lines = std::min<u32>(plane->lines, sheetLines);
    const devices::Window window{dpi, 0, 0};
    // The source columns are the same for every row, so they are worked out once.
    const std::vector<u32> columns = devices::columnsOf(*picture, window, plane->width);
    std::vector<u8> levels(plane->width);
    const std::span<u8> pels = pelsOf(*plane);
    // A sheet shorter than the plane leaves white below it and nothing of the page before.
    std::ranges::fill(pels, u8{0});
    for (u32 y = 0; y < lines; ++y) {
        devices::sampleRow(*picture, window, columns, y, levels);
        // Levels below 128 count as black. The row was cleared above, so only those bits need to
        // be set.
        u8* row = pels.data() + y * plane->rowBytes;
        for (u32 x = 0; x < plane->width; ++x)
            if (levels[x] < 128)
                row[x / 8] = static_cast<u8>(row[x / 8] | 0x80 >> (x % 8));
    }
    engine.scannedSinceEmpty = 1;
    block.put(14, static_cast<u16>(lines));
    devices::logLine(directory, "SCAN " + sheet->filename().string() + " " + std::to_string(lines));
}

/// Halves the current scan, or takes a third at 300 dots per inch, into the target plane: at one bit a
/// pel a block with any black is black; at two bits the level counts the black pels.
void reduce(Block block, u32 factor)
{
    const EnginePlane* source = planeAt(state().infoSlot);
    EnginePlane* target = planeAt(block.word(6));
    if (!source || !target || source->bits != 1 || (target->bits != 1 && target->bits != 2)) {
        block.answer(kFault, kBadSlot);
        return;
    }
    // This is a copy, so the target may be the scanned plane itself.
    const imaging::Raster scan = rasterOf(*source, 0, 0, source->width, source->lines);
    const std::span<u8> pels = pelsOf(*target);
    // Blocks that are not complete at the right and lower edges are dropped: 1000 pels by thirds
    // give 333.
    const u32 width = std::min<u32>(target->width, source->width / factor);
    const u32 lines = std::min<u32>(target->lines, source->lines / factor);
    const u32 top = target->bits == 1 ? 1 : 3;
    for (u32 y = 0; y < lines; ++y)
        for (u32 x = 0; x < width; ++x) {
            u32 black = 0;
            for (u32 dy = 0; dy < factor; ++dy)
                for (u32 dx = 0; dx < factor; ++dx)
                    black += scan.pel(x * factor + dx, y * factor + dy);
            // Two-bit levels round down: 2 black of 4 give 2 * 3 / 4 = 1, 5 of 9 also give 1, and
            // only a fully black block reaches 3.
            const u32 level = target->bits == 1 ? (black > 0 ? 1 : 0) : black * top / (factor * factor);
            const u32 bit = x * target->bits;
            u8& byte = pels[y * target->rowBytes + bit / 8];
            // Pels fill a byte from the high end: at two bits, x = 5 starts at bit 10, so it lies
            // in byte 1 with a shift of 4.
            const u32 shift = 8 - target->bits - bit % 8;
            byte = static_cast<u8>((byte & ~(top << shift)) | level << shift);
        }
}

// Gives the page turned by quarters, clockwise. The last branch handles three quarters and counts
// on turn() storing only 1 or 3.
imaging::Raster turned(const imaging::Raster& page, u16 quarters)
{
    if (quarters % 4 == 0)
        return page;
    imaging::Raster out = imaging::Raster::blank({page.shape.height, page.shape.width, 1});
    for (u32 y = 0; y < page.shape.height; ++y)
        for (u32 x = 0; x < page.shape.width; ++x)
            if (page.pel(x, y)) {
                // The top left pel goes to the top right corner for one quarter and to the bottom
                // left for three.
                if (quarters % 4 == 1)
                    out.setPel(page.shape.height - 1 - y, x, 1);
                else
                    out.setPel(y, page.shape.width - 1 - x, 1);
            }
    return out;
}

// Writes the selected plane as a sheet into the "out" directory. Errors show as 5 in word 14,
// while the class stays good.
void print(Block block)
{
    EnginePlane* plane = planeAt(state().infoSlot);
    block.put(14, 0);
    if (!plane || plane->bits != 1) {
        block.put(14, 5);
        return;
    }
    const imaging::Raster page = turned(rasterOf(*plane, 0, 0, plane->width, plane->lines), plane->turn);
    // A turn holds for one print only and is used up even if the writing then fails. The plane's
    // own pels are never turned.
    plane->turn = 0;
    const std::filesystem::path out = engineDirectory() / "out";
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);
    if (!devices::writeSheet(out, page))
        block.put(14, 5);
}

// Only notes the turn, and print carries it out. A second turn replaces the first and is not added
// to it.
void turn(Block block, u16 quarters)
{
    if (EnginePlane* plane = planeAt(block.word(6)))
        plane->turn = quarters;
    else
        block.answer(kFault, kBadSlot);
}

// Presentation text.

constexpr u16 kTextAtHalf = 0x2000;
constexpr u32 kTextDpi = 200;
// The painter may smooth the edges of characters, so ink is what is darker than the middle level.
constexpr u8 kInkLevel = 128;
// Type smaller than this many pels is left out.
constexpr double kSmallestType = 2;
constexpr env::Module kEngineModule{"VXRFS"};

/// A preparation with data names the fonts of the text that follows, in records of 11 bytes: the id, the
/// code page and the size in inches as a numerator and a denominator, high byte first. One without data
/// leaves the text library's default type.
void prepareText(Block block, bool withFonts)
{
    EngineState& engine = state();
    // Reset first, so that a bad list leaves no fonts behind from an earlier preparation.
    engine.textFontCount = 0;
    if (!withFonts)
        return;
    constexpr size_t kRecord = 11;
    const std::span<const u8> data = exchangePiece(engine.lastExchangeWrite);
    // A list with a broken record, or with more fonts than the table holds, is refused whole
    // before any font is stored.
    if (data.size() % kRecord != 0 || data.size() / kRecord > kTextFonts) {
        block.answer(kFault, kBadData);
        return;
    }
    const auto big = [&data](size_t at, size_t bytes) {
        u32 value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | data[at + i];
        return value;
    };
    // The size stays a fraction: a numerator of 10 and a denominator of 72 mean 10/72 inch, which
    // is ten points.
    for (size_t at = 0; at < data.size(); at += kRecord)
        engine.textFonts[engine.textFontCount++] = {
            static_cast<u8>(data[at]), static_cast<u16>(big(at + 1, 2)), big(at + 3, 4), big(at + 7, 4)};
}

/// The runs that the text library lays the controls out into, on a page of the plane's size.
std::optional<TextLayout> layOutText(std::span<const u8> controls, double widthInches, double heightInches)
{
    // The text library is given a block of its own to keep, so the controls are copied out of the
    // exchange area first.
    env::Block<u8> copy;
    if (copy.assign(controls, kEngineModule) != 0)
        return std::nullopt;
    TextHandle text = nullptr;
    if (PtxCreate(0, nullptr, &text) != 0)
        return std::nullopt;
    const EngineState& engine = state();
    std::vector<PageFont> fonts;
    for (size_t i = 0; i < std::min<size_t>(engine.textFontCount, kTextFonts); ++i) {
        const TextFont& font = engine.textFonts[i];
        fonts.push_back(
            {.id = font.id, .codePage = font.codePage, .size = {font.sizeNumerator, font.sizeDenominator}});
    }
    TextLayout layout;
    const TextSetting setting{fonts, {widthInches, heightInches}};
    // The copy is released only after PtxSetData has accepted it, as the library then owns the
    // block. If that call fails, the copy still frees it.
    const bool laidOut = PtxSetData(text, copy.get(), static_cast<u32>(controls.size())) == 0 &&
                         (copy.release(), PtxGetLayout(text, &setting, &layout) == 0);
    // Reached whether the layout worked or not, so the handle does not leak.
    PtxDestroy(text);
    return laidOut ? std::optional{std::move(layout)} : std::nullopt;
}

/// Draws presentation text into the target plane: 200 dots per inch, or 100 when the option asks for half
/// the size. The controls' lengths are in 1/1440 inch. Ink is ORed into what the plane holds.
void renderText(Block block)
{
    EnginePlane* plane = planeAt(block.word(6));
    // Word 14 must also name an existing plane, though nothing is drawn into it.
    if (!plane || plane->bits != 1 || planeAt(block.word(14)) == nullptr) {
        block.answer(kFault, kBadSlot);
        return;
    }
    // The resolution sets the page's size in inches: a plane 1728 pels wide is 8.64 inches at 200
    // and 17.28 at 100.
    const double dpi = (block.word(12) & kTextAtHalf) != 0 ? kTextDpi / 2.0 : kTextDpi;
    // The length is capped by the last write, so that older bytes in the exchange area are not
    // read as controls.
    const std::span<const u8> controls =
        exchangePiece(std::min<u32>(block.word(8), state().lastExchangeWrite));
    const auto layout = layOutText(controls, plane->width / dpi, plane->lines / dpi);
    if (!layout) {
        block.answer(kFault, kBadData);
        return;
    }
    // The text is drawn on a separate white page first and turned into bits afterwards, as the
    // painter does not work on 1-bit planes here.
    win::Image page{{plane->width, plane->lines}, win::kWhite};
    {
        // The painter ends with this scope, before the page's pixels are read below.
        win::Painter painter{page};
        // Without the window toolkit nothing is drawn: better no page than a blank one.
        if (!painter.canDraw() && !layout->runs.empty()) {
            block.answer(kFault, kBadData);
            return;
        }
        painter.setColor(win::kBlack);
        for (const TextLayout::Run& run : layout->runs) {
            const double size = run.size * dpi;
            if (size < kSmallestType)
                continue;
            painter.setFont({.pixelSize = size, .fixedPitch = true});
            double x = run.x;
            double y = run.y;
            // Each character moves on by a fixed part of the type size, so the spacing does not
            // depend on the font the toolkit picks.
            const double step = run.size * TextLayout::kPitch;
            // The layout's y grows upwards: one quarter turn runs the text up the page, two to the
            // left and three down.
            const double dx = run.quarterTurns % 4 == 0 ? step : run.quarterTurns % 4 == 2 ? -step : 0;
            const double dy = run.quarterTurns % 4 == 1 ? step : run.quarterTurns % 4 == 3 ? -step : 0;
            for (const std::string_view character : imaging::charactersOf(run.characters)) {
                // A space draws nothing, but it still moves the position on.
                if (character != " ")
                    painter.drawUtf8Text(
                        {static_cast<int>(x * dpi), plane->lines - static_cast<int>(y * dpi)}, character,
                        -90.0 * run.quarterTurns);
                x += dx;
                y += dy;
            }
        }
        for (const TextLayout::Rule& rule : layout->rules) {
            // With y growing upwards, `bottom` is the larger y and so the upper edge of the box.
            // Both directions get at least one pel: edges of 1.000 and 1.002 inches at 200 dots
            // per inch both fall on 200, and the far one becomes 201.
            const win::Rect box = win::Rect::fromEdges(
                static_cast<int>(rule.left * dpi),
                plane->lines -
                    std::max(static_cast<int>(rule.bottom * dpi), static_cast<int>(rule.top * dpi) + 1),
                std::max(static_cast<int>(rule.right * dpi), static_cast<int>(rule.left * dpi) + 1),
                plane->lines - static_cast<int>(rule.top * dpi));
            painter.fill(box, win::kBlack);
        }
    }
    const std::span<u8> pels = pelsOf(*plane);
    for (u32 y = 0; y < plane->lines; ++y) {
        // The page is black on white with greys at most, so one colour byte of each pixel is
        // enough to judge it.
        const std::span<const u32> row = page.pixels().subspan(size_t{y} * plane->width, plane->width);
        for (u32 x = 0; x < plane->width; ++x)
            if (static_cast<u8>(row[x] >> 8) < kInkLevel)
                pels[y * plane->rowBytes + x / 8] |= static_cast<u8>(0x80 >> (x % 8));
    }
}

// The display.

/// A pel of a plane of one or two bits, black from half the levels up.
bool blackAt(const EnginePlane& plane, std::span<const u8> pels, u32 x, u32 y)
{
    // Points outside the plane count as white.
    if (x >= plane.width || y >= plane.lines)
        return false;
    const u32 bit = x * plane.bits;
    const u32 level =
        pels[y * plane.rowBytes + bit / 8] >> (8 - plane.bits - bit % 8) & ((1U << plane.bits) - 1);
    // At two bits, levels 2 and 3 are black and 0 and 1 white; at one bit, 1 is black.
    return level * 2 >= (1U << plane.bits);
}

// Checks no bounds, so the caller has to keep x and y inside the frame.
void setFramePel(const Frame& frame, u32 x, u32 y, bool black)
{
    u8& byte = frame.pels[y * frame.rowBytes() + x / 8];
    const u8 bit = static_cast<u8>(0x80 >> (x % 8));
    byte = black ? static_cast<u8>(byte | bit) : static_cast<u8>(byte & ~bit);
}

// Selection 3 means both windows. Any other value than 1 to 3 gives an empty list, and the window
// commands then draw nothing.
std::vector<u16> selectedWindows()
{
    const u16 selection = state().selection;
    if (selection == 3)
        return {1, 2};
    if (selection == 1 || selection == 2)
        return {selection};
    return {};
}

void showWindows()
{
    for (const u16 window : selectedWindows())
        showFrame(windowFrame(window), window == 1 ? "window1" : "window2");
}

void clearWindows()
{
    // Only the selected windows are emptied, and showWindows then writes those same windows out.
    for (const u16 window : selectedWindows())
        std::ranges::fill(windowFrame(window).pels, u8{0});
    showWindows();
}

/// Copies the plane, turned clockwise by the code's quarters, into the selected windows: the plane's pel
/// at (left, top) of the turned page comes to the corner of window 1, and window 2 goes on beside it.
void displayPlane(Block block)
{
    const EnginePlane* plane = planeAt(block.word(6));
    if (!plane || (plane->bits != 1 && plane->bits != 2)) {
        block.answer(kFault, kBadSlot);
        return;
    }
    const u16 quarters = block.word(8) % 4;
    const u32 left = block.word(10);
    const u32 top = block.word(18);
    const std::span<const u8> pels = pelsOf(*plane);
    const u32 width = plane->width;
    const u32 lines = plane->lines;
    const bool across = quarters % 2 != 0;
    // An odd number of quarters swaps width and height.
    const u32 turnedWidth = across ? lines : width;
    const u32 turnedLines = across ? width : lines;
    const u16 selection = state().selection;
    for (const u16 window : selectedWindows()) {
        const Frame frame = windowFrame(window);
        // Only with both windows selected does window 2 continue the page; selected alone, it
        // starts at the left itself.
        const u32 offset = selection == 3 && window == 2 ? kWindowWidths[0] : 0;
        for (u32 y = 0; y < frame.height; ++y)
            for (u32 x = 0; x < frame.width; ++x) {
                // The loop runs over the window and asks which plane pel belongs at each place, so
                // every window pel is written and places beyond the page turn white.
                const u32 tx = left + offset + x;
                const u32 ty = top + y;
                bool black = false;
                if (tx < turnedWidth && ty < turnedLines) {
                    // The reverse of the turn: with one quarter and a plane of 100 by 200, the
                    // window's first pel (0, 0) reads px = 0, py = 199, the plane's lower left
                    // corner.
                    const u32 px = quarters == 0   ? tx
                                   : quarters == 1 ? ty
                                   : quarters == 2 ? width - 1 - tx
                                                   : width - 1 - ty;
                    const u32 py = quarters == 0   ? ty
                                   : quarters == 1 ? lines - 1 - tx
                                   : quarters == 2 ? lines - 1 - ty
                                                   : tx;
                    black = blackAt(*plane, pels, px, py);
                }
                setFramePel(frame, x, y, black);
            }
    }
    showWindows();
}

/// The place-holder is a frame of the set size in the middle of each selected window; hiding it clears it.
void showPlaceHolder(Block block)
{
    EngineState& engine = state();
    engine.placeHolderShown = block.word(14) != 0 ? 1 : 0;
    for (const u16 window : selectedWindows()) {
        const Frame frame = windowFrame(window);
        std::ranges::fill(frame.pels, u8{0});
        if (engine.placeHolderShown == 0)
            continue;
        // A size of zero means half the window's width and a quarter of its height. The cap to the
        // window keeps the centring below from wrapping.
        const u32 width = std::min<u32>(
            engine.placeHolderSize[0] != 0 ? engine.placeHolderSize[0] : frame.width / 2, frame.width);
        const u32 height = std::min<u32>(
            engine.placeHolderSize[1] != 0 ? engine.placeHolderSize[1] : frame.height / 4, frame.height);
        const u32 left = (frame.width - width) / 2;
        const u32 top = (frame.height - height) / 2;
        // The far edges are tested by adding the border to x and y, as subtracting it could wrap
        // for a very small frame. With left 0 and width 100, columns 0 to 3 and 96 to 99 are
        // drawn.
        for (u32 y = top; y < top + height; ++y)
            for (u32 x = left; x < left + width; ++x)
                if (x < left + kPlaceHolderBorder || x + kPlaceHolderBorder >= left + width ||
                    y < top + kPlaceHolderBorder || y + kPlaceHolderBorder >= top + height)
                    setFramePel(frame, x, y, true);
    }
    showWindows();
}

// Also receives every code that runOne does not know. Such a code changes nothing, and
// runCommand's good answer stands.
void displayCommand(Block block, u16 code)
{
    EngineState& engine = state();
    switch (code) {
    case kDisplayStatus:
        block.put(14, kTwoPageStatus);
        return;
    case kSetUpTwoPages:
    case kSelectBoth:
        engine.selection = 3;
        return;
    case kSelectSecond:
        engine.selection = 2;
        return;
    case kSelectOther:
        // Goes from 1 to 2, and from any other selection, including both, to 1.
        engine.selection = engine.selection == 1 ? 2 : 1;
        return;
    case kDisplayPlane:
    case kDisplayPlaneFlagged:
        return displayPlane(block);
    case kShowPlaceHolder:
        return showPlaceHolder(block);
    case kSetPlaceHolder:
        // Only stores the size; the place-holder takes it the next time it is shown.
        engine.placeHolderSize[0] = block.word(16);
        engine.placeHolderSize[1] = block.word(10);
        return;
    default:
        return;
    }
}

// Called after the handler, so the two words logged are the answer's class and detail.
void logCommand(Block block, u16 code)
{
    char line[48];
    std::snprintf(line, sizeof line, "COMMAND %02X %04X %04X", code, block.word(0), block.word(2));
    devices::logLine(engineDirectory(), line);
}

} // namespace

// Any number but 2 gives window 1. The rows are packed to the window's width rounded up to bytes,
// and the frame is a view into the segment, so drawing into it changes the shared picture.
Frame windowFrame(u16 window)
{
    const size_t at = kWindowOffset + (window == 2 ? kWindowBytes : 0);
    const u32 width = kWindowWidths[window == 2 ? 1 : 0];
    return {{segment() + at, size_t{(width + 7) / 8} * kWindowLines}, width, kWindowLines};
}

Frame screenFrame()
{
    const EngineState& engine = state();
    // The size comes from the shared state, and the caps keep the frame inside its part of the
    // segment.
    const u32 width = std::min<u32>(engine.screenWidth, kScreenMostWidth);
    const u32 height = std::min<u32>(engine.screenHeight, kScreenMostHeight);
    return {{segment() + kScreenOffset, size_t{(width + 7) / 8} * height}, width, height};
}

void showFrame(const Frame& frame, std::string_view name)
{
    const std::filesystem::path directory = engineDirectory();
    // The picture is written under another name and then renamed, so a reader never opens a
    // half-written file. If writing fails, the last picture stays.
    const std::filesystem::path part = directory / ("." + std::string{name} + ".part");
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    {
        std::ofstream file{part, std::ios::binary | std::ios::trunc};
        // The binary PBM format packs rows to bytes with the leftmost pel highest and 1 as black,
        // just as the frames do, so the pels need no conversion.
        file << "P4\n" << frame.width << ' ' << frame.height << '\n';
        file.write(reinterpret_cast<const char*>(frame.pels.data()),
                   static_cast<std::streamsize>(frame.pels.size()));
        if (!file)
            return;
    }
    std::filesystem::rename(part, directory / (std::string{name} + ".pbm"), ignored);
}

namespace {} // namespace

// The state lies at the very start of the segment, and the pointer is null when the segment could
// not be mapped.
EngineState* engineState()
{
    return reinterpret_cast<EngineState*>(segment());
}

// Turns an adapter address into a view of the segment. The whole range has to lie within block A
// or block B, and anything else gives an empty span, which callers must expect.
std::span<u8> adapterMemory(u32 address, u32 count)
{
    u8* const base = segment();
    if (base == nullptr)
        return {};
    // Added in 64 bits, as an address near the top plus the count would wrap in 32 and pass the
    // tests below.
    const u64 end = u64{address} + count;
    if (address >= kBlockBBase && end <= u64{kBlockBBase} + kBlockBSize)
        return {base + kBlockBOffset + (address - kBlockBBase), count};
    if (address >= kBlockABase && end <= u64{kBlockABase} + kBlockASize)
        return {base + kBlockAOffset + (address - kBlockABase), count};
    return {};
}

std::filesystem::path engineDirectory()
{
    return devices::deviceDirectory(kCardName);
}

// A missing parameter reads as 0, which the scanner queries report as no scanner.
u16 scannerType()
{
    return static_cast<u16>(cardParameter("scanner").value_or(0));
}

u16 printerType()
{
    return static_cast<u16>(cardParameter("printer").value_or(0));
}

namespace {
// Declared here because runCommand, which lies outside the unnamed namespace, calls it before its
// body.
void runOne(Block block, u16 code);
} // namespace

// The entry point for one command: the answer overwrites parts of the same block. A command
// refused for want of a start is not logged by logCommand.
void runCommand(std::span<u8, kCommandBlockSize> bytes)
{
    Block block{bytes};
    // Kept in a variable so that dispatch and log use the code as it came, whatever a handler
    // writes to the block.
    const u16 code = block.word(4);
    // The start's block as it came, with the memory layout in it.
    if (code == kStartCommand)
        devices::logLine(engineDirectory(), "START " + devices::hexOf(block.bytes));
    // Blocks arrive with the old contents of earlier commands, so every answer word is written.
    block.answer(kGood, 0);
    if (state().started == 0 && code != kStartCommand) {
        block.answer(kFault, kUnknownCommand);
        return;
    }
    runOne(block, code);
    logCommand(block, code);
}

namespace {

// Picks the handler by code. Cases that only return accept the command without any work, and the
// good answer set by runCommand stands.
void runOne(Block block, u16 code)
{
    switch (code) {
    case kStartCommand:
        return start(block);
    case kAllocatePlane:
        return allocatePlane(block);
    case kFreePlane:
        return freePlane(block);
    case kLockPlane:
        return;
    case kResizePlane:
        return resizePlane(block);
    case kPlaneInformation:
        return planeInformation(block, false);
    case kPlaneGeometry:
        return planeInformation(block, true);
    case kClearPlane:
    case kClearPlaneFlagged:
        return clearPlane(block);
    case kDrawBox:
        return paintRectangle(block, false);
    case kBlankArea:
        return paintRectangle(block, true);
    case kLoadPlane:
        return loadPlane(block);
    case kDecodePiece:
        return decode(block);
    case kEncodePiece:
        return encode(block);
    case kScanProbe:
        block.put(14, scannerType() != 0 ? 1 : 0);
        return;
    case kScanStatus:
        return scannerStatus(block, false);
    case kScanStatusTwo:
        return scannerStatus(block, true);
    case kScanKind:
        return scannerKind(block);
    case kScanSetUp:
        // Takes effect at the next scan, where only the value 1 asks for 300 dots per inch.
        state().setUp300 = block.word(14);
        return;
    case kScanPage:
    case kScanPageTwo:
        return scanPage(block);
    case kReleaseScanner:
        return;
    case kReduceHalf:
    case kReduceHalfTwoBits:
        // The one-bit and two-bit codes share a handler, as the target plane's own depth decides
        // the result.
        return reduce(block, 2);
    case kReduceThird:
    case kReduceThirdTwoBits:
        return reduce(block, 3);
    case kPrinterProbeOne:
    case kPrinterProbeTwo:
        return;
    case kPrinterStatusOne:
        block.put(14, printerType() == 1 ? 1 : 0);
        return;
    case kPrinterStatusTwo:
        block.put(14, printerType() == 2 ? 1 : 0);
        return;
    case kTurnQuarter:
        return turn(block, 1);
    case kTurnThreeQuarters:
        return turn(block, 3);
    case kPrintOne:
    case kPrintTwo:
        return print(block);
    case kPrepareText:
    case kPrepareTextWithData:
        return prepareText(block, code == kPrepareTextWithData);
    case kRenderText:
        return renderText(block);
    default:
        // Display codes have a switch of their own, so what is left over goes there.
        return displayCommand(block, code);
    }
}

} // namespace
} // namespace lumaris::adapter
