// Decoding compressed pages into a plane, encoding a plane, and rendering presentation text into one.
// The data streams through the exchange area in pieces; the adapter's state word says whether it wants
// or has more.
#include "drivers/adapter/common.h"
#include "platform/kernel/memory.h"

#include <algorithm>

namespace lumaris::adapter {
namespace {

constexpr u32 kPiece = kExchangeSize;
constexpr u16 kMoreWanted = 4;
constexpr u16 kMoreGiven = 5;
constexpr u16 kDone = 7;
constexpr u16 kStartStream = 0x04;
constexpr u16 kGoOn = 0x02;
// The two differ only in the bits of kStartStream and kGoOn: 0x2C is 0x28 with 0x04 for the first
// piece, 0x2A is 0x28 with 0x02 for the later ones.
constexpr u16 kEncodeOptions = 0x002C;
constexpr u16 kEncodeGoOn = 0x002A;
constexpr u16 kGroup4 = 130;
constexpr size_t kSegmentBytes = 0x10000;
constexpr size_t kMostSegments = 8;
constexpr u16 kWorkLines = 300;

/// The option word's two bytes: the first for the stream, the second for the ratio and the kind.
struct DecodeOptions {
    u16 first;
    u16 second;
};

// Works with whole-number ratios, so the caller must already have refused a target width or line
// count of 0. In the second byte the ratio takes the high bits and the kind the low ones; they do
// not overlap, so adding sets bits without a carry. Ratios that match no branch, such as 4 to 1
// both ways, leave the ratio bits at 0, just as equal sizes do.
DecodeOptions decodeOptions(const DssDecodeRecord& record)
{
    DecodeOptions options{static_cast<u16>(record.variant == 1 ? 0x14 : kStartStream), 0};
    const u32 h = record.sourceWidth / record.targetWidth;
    const u32 v = record.sourceLines / record.targetLines;
    if (h == v) {
        if (h == 2)
            options.second += 0x20;
        if (h == 3)
            options.second += 0x60;
        // A ratio of 1.5 would divide down to 1, so the width is doubled first: 1728 to 1152 gives
        // 3456 / 1152 = 3.
        if (2U * record.sourceWidth / record.targetWidth == 3)
            options.second += 0x40;
    } else if (h == 1 && v == 0) {
        // The target has more lines than the source: 1000 lines onto 2000 make v 0. This ratio
        // also needs a bit in the stream byte.
        options.second += 0x10;
        options.first += 0x08;
    } else if (v != 0 && h / v == 2) {
        // The width shrinks twice as much as the lines, for example h = 2 with v = 1. The test of
        // v guards the division.
        options.second += 0x30;
    }
    if (record.kind == kRawRows || record.kind == kRawRowsAlso) {
        options.second += 0x04;
        if (record.kind == kRawRowsAlso)
            options.second += record.variant == 4 ? 0x0A : 0x08;
    }
    return options;
}

} // namespace
} // namespace lumaris::adapter

using namespace lumaris;
using namespace lumaris::adapter;

// Sends the data in pieces under one hold of the adapter lock, so that no other process's command
// falls between two pieces of a stream. Raw rows succeed once all bytes are sent; a Group 4 stream
// succeeds only when the adapter answers kDone.
extern "C" u16 DSSDECODE(u32 plane, const u8* data, u32 length, const DssDecodeRecord* record)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    if (record == nullptr || (data == nullptr && length != 0))
        return code(DssCode::OutOfRange);
    const u16 slot = entry.slot();
    if (record->targetWidth == 0 || record->targetLines == 0)
        return code(DssCode::OutOfRange);
    DecodeOptions options = decodeOptions(*record);
    const bool raw = record->kind == kRawRows || record->kind == kRawRowsAlso;
    u16 state = kMoreWanted;
    for (u32 done = 0;;) {
        const u32 left = length - done;
        // Tested before the state, so the reply to the last raw piece is not looked at. A length
        // of 0 succeeds here without a command, while for Group 4 it ends in BadState.
        if (left == 0 && raw)
            return 0;
        if (state != kMoreWanted)
            return code(DssCode::BadState);
        // Data that ends while the adapter still wants more is cut short.
        if (left == 0)
            return code(DssCode::BadState);
        const u32 piece = std::min(left, kPiece);
        if (record->options & 0x10)
            options.first = static_cast<u16>(options.first | 0x80);
        // The reply comes back in this same block, so it is built afresh for each piece.
        const auto block = clearedBlock();
        putBlockWord(block, kCommandCode, kDecodePiece);
        putBlockWord(block, kSlot, slot);
        putBlockWord(block, 8, static_cast<u16>(piece));
        // A Group 4 page halved both ways, with variant 0 and no option bits, sends 0x2004 with
        // its first piece and 0x2002 with the others.
        putBlockWord(block, 12, static_cast<u16>(options.second << 8 | (options.first & 0xFF)));
        putBlockWord(block, 18, record->sourceWidth);
        putBlockWord(block, 24, record->sourceLeft);
        putBlockWord(block, 26, record->sourceTop);
        const u16 tail[] = {record->sourceLines, record->targetLeft, record->targetTop, record->targetWidth,
                            record->targetLines};
        for (size_t i = 0; i < std::size(tail); ++i)
            putBlockWord(block, 28 + 2 * i, tail[i]);
        putBlockWord(block, 38, (record->options & 0x04) ? 0x0003 : 0);
        if (const u16 sent = exchange(block, {data + done, piece}); sent != 0)
            return sent;
        state = blockWord(block, kReplyDetail);
        // Swaps the start bit for the go-on bit and keeps the rest: variant 1 goes from 0x14 to
        // 0x12.
        options.first = static_cast<u16>((options.first & ~kStartStream) | kGoOn);
        done += piece;
        if (state == kDone)
            return 0;
    }
}

// With a buffer of the caller's, `*size` gives its room on entry. A segment made here stays in
// `output->data` when a later step fails, so the caller has to free it then too.
extern "C" u16 DSSENCODE(u32 plane, const DssEncodeRecord* record, DssEncodeOutput* output, u32* size)
{
    const PlaneCall entry{plane};
    if (entry.refused())
        return *entry.refused();
    if (record == nullptr || output == nullptr || size == nullptr)
        return code(DssCode::OutOfRange);
    const u16 slot = entry.slot();
    const bool ours = output->data == nullptr;
    size_t capacity = *size;
    if (ours) {
        auto made = kernel::allocateSegment(kSegmentBytes, kSegmentBytes * kMostSegments);
        if (!made)
            return toNumber(made.error());
        output->data = static_cast<u8*>(*made);
        capacity = kSegmentBytes;
    }
    u32 produced = 0;
    u16 options = kEncodeOptions;
    for (u16 state = kMoreGiven; state != kDone;) {
        if (state != kMoreGiven) {
            *size = produced;
            return code(DssCode::BadState);
        }
        // Each exchange copies back a full piece, however few bytes are coded, so a full piece
        // must fit. A caller's buffer therefore needs that much room left even for a short last
        // piece. A segment of the library's own grows by 64 KB up to 512 KB.
        if (produced + size_t{kPiece} > capacity) {
            if (!ours || capacity >= kSegmentBytes * kMostSegments) {
                *size = produced;
                return code(DssCode::OutputTooSmall);
            }
            // The pointer is used unchanged afterwards: growing must leave the segment at its
            // address.
            if (const kernel::Error grown = kernel::resizeSegment(output->data, capacity + kSegmentBytes);
                failed(grown))
                return toNumber(grown);
            capacity += kSegmentBytes;
        }
        const auto block = clearedBlock();
        putBlockWord(block, kCommandCode, kEncodePiece);
        putBlockWord(block, kSlot, slot);
        putBlockWord(block, 10, record->kind == kGroup4 ? 4 : 0);
        putBlockWord(block, 12, options);
        putBlockWord(block, 26, record->rowBytes);
        putBlockWord(block, 22, record->left);
        putBlockWord(block, 24, record->top);
        putBlockWord(block, 18, record->width);
        putBlockWord(block, 8, record->lines);
        if (const u16 sent = exchange(block, {}, output->data + produced, kPiece); sent != 0) {
            *size = produced;
            return sent;
        }
        state = blockWord(block, kReplyDetail);
        const u32 count = blockWord(block, 14);
        // Only kPiece bytes were copied back, so a larger count would include bytes that this
        // command never delivered.
        if ((state == kMoreGiven || state == kDone) && count > kPiece) {
            *size = produced;
            return code(DssCode::BadState);
        }
        if (state == kMoreGiven || state == kDone)
            produced += count;
        options = kEncodeGoOn;
    }
    if (ours)
        if (const kernel::Error shrunk = kernel::resizeSegment(output->data, produced); failed(shrunk))
            return toNumber(shrunk);
    *size = produced;
    return 0;
}

namespace {

// Runs as two commands, prepare and then render, with a temporary work plane for the second. Once
// that plane exists there is no early return, so that it is freed whatever the outcome.
u16 renderText(const DssTextRequest* request, bool withExtra)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (request == nullptr || request->ratio == nullptr || request->ratio[1] == 0)
        return code(DssCode::NotAccepted);
    // The division drops the remainder, so 3/2 passes as 1 and 5/2 as 2; 1/2 gives 0 and is
    // refused.
    const u16 ratio = static_cast<u16>(request->ratio[0] / request->ratio[1]);
    if (ratio != 1 && ratio != 2)
        return code(DssCode::NotAccepted);
    const auto slot = slotOf(request->plane);
    if (!slot)
        return code(DssCode::NotOwner);
    const u16 extraLength = withExtra ? request->extraLength : 0;
    auto block = clearedBlock();
    putBlockWord(block, kCommandCode, extraLength != 0 ? kPrepareTextWithData : kPrepareText);
    if (const u16 sent = exchange(block, extraLength != 0 ? std::span<const u8>{request->extra, extraLength}
                                                          : std::span<const u8>{});
        sent != 0)
        return sent;
    u16 options = ratio == 1 ? 0x0008 : 0x2000;
    if (ratio == 1)
        if (const u16 refreshed = refreshCache(request->plane, *slot); refreshed != 0)
            return refreshed;
    // The limit halves at ratio 2: an extent of 1,500 sets the bit there but not at ratio 1.
    if (request->pageExtent > (ratio == 1 ? 2'200 : 1'100))
        options |= 0x0040;
    u32 work = 0;
    // The width is rounded up to a whole number of bytes, so 1001 pels become 1008.
    if (const u16 made =
            DSSALLOCATEPLANE(&work, static_cast<u16>((request->workWidth + 7) / 8 * 8), kWorkLines, 1);
        made != 0)
        return made;
    // The target's slot is looked up again: the work plane's allocation may have moved it.
    const auto target = slotOf(request->plane);
    const auto workSlot = slotOf(work);
    u16 result = 0;
    if (!target || !workSlot) {
        result = code(DssCode::NotOwner);
    } else {
        block = clearedBlock();
        putBlockWord(block, kCommandCode, kRenderText);
        putBlockWord(block, kSlot, *target);
        putBlockWord(block, 8, request->length);
        putBlockWord(block, 10, request->word14);
        putBlockWord(block, 18, request->word13);
        putBlockWord(block, 12, options);
        putBlockWord(block, 14, *workSlot);
        result = exchange(block, {request->text, request->length});
    }
    const u16 freed = DSSFREEPLANE(work);
    // A rendering error takes precedence over an error from freeing the work plane.
    return result != 0 ? result : freed;
}

} // namespace

extern "C" u16 DSSDECODEPTOCA(const DssTextRequest* request)
{
    return renderText(request, false);
}

extern "C" u16 DSSDECODEPTOCA2(const DssTextRequest* request)
{
    return renderText(request, true);
}
