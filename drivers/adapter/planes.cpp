// Bitplanes: the table that maps each process's plane handles to the adapter's slots, the plane entries,
// the copies of rectangles out of a plane and of host rows into one, and the caller's own command block.
#include "drivers/adapter/common.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumaris::adapter {
namespace {

constexpr u32 kPieceBytes = 32'000;
constexpr size_t kDroppedSlots = 22;
constexpr size_t kDroppedCount = 20;
constexpr u16 kLockWord = 1;
constexpr u16 kUnlockWord = 2;

struct Geometry {
    u16 lines;
    u16 bits;
    u16 width;
    u32 address;

    u32 rowBytes() const { return u32{width} * std::max<u16>(bits, 1) / 8; }
};

/// Asks the adapter for the plane's size and where its pels are.
std::optional<Geometry> geometryOf(u16 slot, u16& failure)
{
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kPlaneGeometry);
    putBlockWord(block, kSlot, slot);
    failure = exchange(block);
    if (failure != 0)
        return std::nullopt;
    return Geometry{blockWord(block, 8), blockWord(block, 12), blockWord(block, 16), blockLong(block, 24)};
}

/// Planes whose process has ended are freed before a new one is made; there are only 19.
void freeEndedOwners()
{
    DssCommon& shared = common();
    for (u16 slot = static_cast<u16>(shared.planeCount - 1); slot >= 1 && slot < shared.planeCount; --slot)
        if (!kernel::isProcessAlive(shared.planes[slot].owner) && slotCommand(kFreePlane, slot) == 0)
            removeSlot(slot);
}

u16 readAdapter(u8* target, u32 address, u32 count)
{
    ReadRecord record{common().adapterHandle, target, address, count};
    return callRuntime(RuntimeEntry::ReadBytes, &record) == 0 ? u16{0} : code(DssCode::ReadFailed);
}

u16 loadMode(u16 bits)
{
    if (bits & kLoadModeXor)
        return 2;
    if (bits & kLoadModeOr)
        return 1;
    return 0;
}

} // namespace

std::optional<u16> slotOf(u32 plane)
{
    const DssCommon& shared = common();
    const kernel::ProcessId me = kernel::currentProcessId();
    for (u16 slot = 1; slot < shared.planeCount && slot <= kPlaneSlots; ++slot)
        if (shared.planes[slot].handle == plane && shared.planes[slot].owner == me)
            return slot;
    return std::nullopt;
}

void removeSlot(u16 slot)
{
    DssCommon& shared = common();
    if (slot == 0 || slot >= shared.planeCount)
        return;
    std::copy(shared.planes + slot + 1, shared.planes + shared.planeCount, shared.planes + slot);
    --shared.planeCount;
}

u16 refreshCache(u32 plane, u16 slot)
{
    DssCommon& shared = common();
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kPlaneInformation);
    putBlockWord(block, kSlot, slot);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    shared.cacheHandle = plane;
    shared.cacheLines = blockWord(block, 8);
    shared.scannedLines = blockWord(block, 8);
    shared.cacheRowBits = static_cast<u16>(blockWord(block, 16) * 8);
    return 0;
}

} // namespace lumaris::adapter

using namespace lumaris;
using namespace lumaris::adapter;

extern "C" u16 DSSALLOCATEPLANE(u32* plane, u16 width, u16 lines, u16 bitsPerPel)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (plane == nullptr || bitsPerPel == 0 || (u32{width} * bitsPerPel) % 8 != 0)
        return code(DssCode::OutOfRange);
    u16 rowBytes = static_cast<u16>(u32{width} * bitsPerPel / 8);
    if (bitsPerPel == 2 && rowBytes % 2 != 0)
        ++rowBytes;
    *plane = 0;
    freeEndedOwners();
    DssCommon& shared = common();
    if (shared.planeCount > kPlaneSlots)
        return code(DssCode::NoRoom);
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kAllocatePlane);
    putBlockWord(block, 12, bitsPerPel);
    putBlockWord(block, 16, lines);
    putBlockWord(block, 18, rowBytes);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    if (blockWord(block, 10) != 0)
        return code(DssCode::NoRoom);
    shared.planes[shared.planeCount++] = {shared.nextHandle, bitsPerPel, kernel::currentProcessId()};
    *plane = shared.nextHandle++;
    // Slots that the adapter dropped, up to the first 0; each is checked against the table as it is then.
    std::array<u8, kDroppedCount> dropped{};
    std::copy_n(block.begin() + kDroppedSlots, kDroppedCount, dropped.begin());
    for (const u8 slot : dropped) {
        if (slot == 0)
            break;
        removeSlot(slot);
    }
    return 0;
}

extern "C" u16 DSSFREEPLANE(u32 plane)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    const u16 slot = entry.slot();
    if (const u16 failure = slotCommand(kFreePlane, slot); failure != 0)
        return failure;
    removeSlot(slot);
    return 0;
}

extern "C" u16 DSSLOCKPLANE(u32 plane)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    const u16 slot = entry.slot();
    const auto block = clearedBlock(22);
    putBlockWord(block, kCommandCode, kLockPlane);
    putBlockWord(block, kSlot, slot);
    putBlockWord(block, 14, kLockWord);
    return exchange(block);
}

extern "C" u16 DSSUNLOCKPLANE(u32 plane)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    // The lock goes first, as it always has; only its answer counts.
    const u16 locked = DSSLOCKPLANE(plane);
    if (locked != 0)
        return locked;
    const auto slot = slotOf(plane);
    if (!slot)
        return code(DssCode::NotOwner);
    const auto block = clearedBlock(22);
    putBlockWord(block, kCommandCode, kLockPlane);
    putBlockWord(block, kSlot, *slot);
    putBlockWord(block, 14, kUnlockWord);
    (void)exchange(block);
    return 0;
}

extern "C" u16 DSSREALLOCPLANE(u32 plane, u16 first, u16 second, u16 third)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    const u16 slot = entry.slot();
    const auto block = clearedBlock(22);
    putBlockWord(block, kCommandCode, kResizePlane);
    putBlockWord(block, kSlot, slot);
    putBlockWord(block, 8, second);
    putBlockWord(block, 12, third);
    putBlockWord(block, 16, static_cast<u16>(first / 8));
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    return blockWord(block, 14) != 0 ? code(DssCode::ResizeRefused) : u16{0};
}

extern "C" u16 DSSCLEARPLANE(u32 plane, u16 flag)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    const u16 slot = entry.slot();
    if (const u16 failure = refreshCache(plane, slot); failure != 0)
        return failure;
    return slotCommand(flag != 0 ? kClearPlaneFlagged : kClearPlane, slot);
}

namespace {

u16 rectangleCommand(u32 plane, u16 commandCode, std::array<u16, 5> words)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    const u16 slot = entry.slot();
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, commandCode);
    putBlockWord(block, kSlot, slot);
    constexpr size_t kPlaces[] = {10, 18, 16, 8, 14};
    for (size_t i = 0; i < words.size(); ++i)
        putBlockWord(block, kPlaces[i], words[i]);
    return exchange(block);
}

} // namespace

extern "C" u16 DSSDRAWBOX(u32 plane, u16 left, u16 top, u16 width, u16 lines, u16 mode)
{
    return rectangleCommand(plane, kDrawBox, {left, top, width, lines, mode});
}

extern "C" u16 DSSBLANKAREA(u32 plane, const DssBlankRecord* area)
{
    if (area == nullptr)
        return code(DssCode::OutOfRange);
    return rectangleCommand(plane, kBlankArea, {area->left, area->top, area->width, area->lines, area->mode});
}

extern "C" u16 DSSEXTRACTAREA(u32 plane, const DssArea* area, u8* target)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    if (area == nullptr || target == nullptr)
        return code(DssCode::OutOfRange);
    const u16 slot = entry.slot();
    u16 failure = 0;
    const auto geometry = geometryOf(slot, failure);
    if (!geometry)
        return failure;
    const u32 rowBytes = geometry->width / 8;
    const u32 left = area->left / 8;
    const u32 areaRow = area->width / 8;
    // The area must lie in the plane: beyond it are other processes' planes.
    if (rowBytes == 0 || left + areaRow > rowBytes || u32{area->top} + area->lines > geometry->lines)
        return code(DssCode::OutOfRange);
    u32 address = geometry->address + area->top * rowBytes + left;
    if (left == 0 && areaRow == rowBytes)
        return readAdapter(target, address, areaRow * area->lines);
    std::vector<u8> piece(kPieceBytes);
    const u32 linesEach = std::max<u32>(kPieceBytes / rowBytes, 1);
    for (u32 remaining = area->lines; remaining > 0;) {
        const u32 lines = std::min(remaining, linesEach);
        const u32 bytes =
            std::min<u32>(lines * rowBytes, geometry->address + geometry->lines * rowBytes - address);
        if (readAdapter(piece.data(), address, bytes) != 0)
            return code(DssCode::ReadFailed);
        for (u32 line = 0; line < lines; ++line, target += areaRow)
            std::memcpy(target, piece.data() + line * rowBytes, areaRow);
        address += lines * rowBytes;
        remaining -= lines;
    }
    return 0;
}

extern "C" u16 DSSLOADPLANE(u32 plane, const u8* source, const DssLoadRecord* record)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    if (source == nullptr || record == nullptr)
        return code(DssCode::OutOfRange);
    if ((record->mode & (kLoadModeXor | kLoadModeOr | kLoadModeCopy)) == 0)
        return code(DssCode::OutOfRange);
    const u16 slot = entry.slot();
    u16 failure = 0;
    const auto geometry = geometryOf(slot, failure);
    if (!geometry)
        return failure;
    const u32 planeRow = geometry->rowBytes();
    const u16 bits = record->bitsPerPel;
    const u32 perByte = bits == 2 ? 4 : bits == 4 ? 2 : 8;
    const u32 bitsEach = 8 / perByte;
    const u32 sourceByte = record->sourceLeft / perByte;
    u32 targetByte = record->targetLeft / perByte;
    u32 rowBytes = record->width / perByte;
    bool copied = sourceByte != 0;
    u8 lastMask = 0;
    u16 result = 0;
    if (bits != 4) {
        const u32 over = record->targetLeft % perByte;
        if (targetByte != 0 && over != 0) {
            copied = true;
            if (over > perByte / 2)
                ++targetByte;
        }
        if (const u32 left = record->width % perByte; left != 0) {
            ++rowBytes;
            copied = true;
            lastMask = static_cast<u8>(0xFF >> (left * bitsEach));
        }
    }
    const bool checked = bits == 2 || (bits == 1 && record->width % 8 == 0) || (bits != 1 && bits != 4);
    if (checked && rowBytes + targetByte > planeRow) {
        if (targetByte != 0)
            --targetByte;
        else
            result = code(DssCode::LoadTooWide);
    }
    // Rows of another length than the plane's are always copied, at every depth.
    copied = copied || record->sourceRowBytes != rowBytes;
    if (rowBytes == 0 || rowBytes > kPieceBytes)
        return code(DssCode::OutOfRange);

    std::vector<u8> work(copied ? kPieceBytes : 0);
    const u8* first = source + size_t{record->sourceTop} * record->sourceRowBytes + (copied ? sourceByte : 0);
    const u32 total = rowBytes * record->lines;
    u32 done = 0;
    bool firstPiece = true;
    while (done < total) {
        const u32 piece = std::min(total - done, kPieceBytes) / rowBytes * rowBytes;
        std::span<const u8> data;
        if (copied) {
            const u32 firstRow = done / rowBytes;
            for (u32 row = 0; row < piece / rowBytes; ++row) {
                u8* to = work.data() + row * rowBytes;
                std::memcpy(to, first + size_t{firstRow + row} * record->sourceRowBytes, rowBytes);
                to[rowBytes - 1] = static_cast<u8>(to[rowBytes - 1] | lastMask);
            }
            data = {work.data(), piece};
        } else {
            data = {first + done, piece};
        }
        const auto block = clearedBlock(22);
        if (firstPiece) {
            putBlockWord(block, 16, static_cast<u16>(rowBytes));
            putBlockWord(block, 8, record->lines);
            putBlockWord(block, 10, static_cast<u16>(targetByte));
            putBlockWord(block, 18, record->targetTop);
        }
        putBlockWord(block, 14, loadMode(record->mode));
        putBlockWord(block, kSlot, slot);
        putBlockWord(block, 12, firstPiece ? 4 : 0);
        putBlockWord(block, kCommandCode, kLoadPlane);
        if (const u16 sent = exchange(block, data); sent != 0)
            return sent;
        const u32 taken = blockWord(block, 14);
        // An adapter that takes nothing, or more than it was given, would end the loop early or run past.
        if (taken == 0 || taken > piece)
            return code(DssCode::LoadTooWide);
        done += taken;
        firstPiece = false;
    }
    return result;
}

extern "C" u16 DSSCMD(u8* block)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (block == nullptr)
        return code(DssCode::OutOfRange);
    return exchange(std::span<u8, kCommandBlockSize>{block, kCommandBlockSize});
}
