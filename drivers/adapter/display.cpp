// The adapter's display: one window, or two side by side on the two-page display, that show planes; and
// the repaint of a window of the window layer from a plane on a display-type adapter, where the adapter is
// the screen itself.
#include "drivers/adapter/common.h"
#include "platform/window/window.h"

#include <algorithm>

namespace lumaris::adapter {
namespace {

// Only the upper half of the low byte decides: a status word of 0x12A7 masks to 0xA0, type one. A
// value without a constant here is treated as type six.
constexpr u16 kStatusMask = 0xF0;
constexpr u16 kStatusUnusable = 0xF0;
constexpr u16 kStatusTwoPages = 0xE0;
constexpr u16 kStatusTypeOne = 0xA0;
constexpr u16 kStatusTypeFour = 0x50;
constexpr size_t kStatusWord = 14;

enum DisplayType : u16 { kTypeOne = 1, kTwoPages = 3, kTypeFour = 4, kTypeSix = 6 };
enum WindowType : u16 { kFirst = 1, kSecond = 2, kBoth = 3 };
enum InfoId : u16 { kOpenWindows = 2, kWindowSize = 3 };

struct SizeRow {
    u16 type;
    DssWindowSize first;
    DssWindowSize second;
    DssWindowSize both;
};

// Searched by the type in each row, not by position. On the two-page display the width for both is
// a figure of its own, 1600, not the sum of 728 and 864.
constexpr SizeRow kSizes[] = {
    {1, {848, 1100}, {848, 1100}, {848, 1100}},  {2, {1024, 768}, {1024, 768}, {1024, 768}},
    {3, {728, 1100}, {864, 1100}, {1600, 1100}}, {4, {1024, 768}, {1024, 768}, {1024, 768}},
    {5, {1024, 768}, {1024, 768}, {1024, 768}},  {6, {640, 480}, {640, 480}, {640, 480}},
};

u16 refusal(DssCode value)
{
    return code(value);
}

// Type 3 needs both windows open, whether they were opened as a pair or one by one. A number
// outside 1 to 3 counts as closed, so entries can pass the caller's type straight in.
bool isOpen(u16 type)
{
    const DssCommon& shared = common();
    switch (type) {
    case kFirst:
        return shared.window1 != 0;
    case kSecond:
        return shared.window2 != 0;
    case kBoth:
        return shared.window1 != 0 && shared.window2 != 0;
    default:
        return false;
    }
}

/// Brings the adapter's selection to the window type, sending only the steps that it needs.
u16 select(u16 type)
{
    // kSelectOther switches between the two single windows. From the pair, window 1 is therefore
    // reached by kSelectSecond and then kSelectOther, while going from window 1 to 2 or back takes
    // one command. The steps are chosen from `selection`, so it must agree with what the adapter
    // has selected.
    DssCommon& shared = common();
    if (shared.selection == type)
        return 0;
    if (type == 0 || type > kBoth)
        return refusal(DssCode::WindowNotOpen);
    u16 sent = 0;
    if (type == kBoth) {
        sent = simpleCommand(kSelectBoth);
    } else if (shared.selection == kBoth) {
        sent = simpleCommand(kSelectSecond);
        if (sent == 0 && type == kFirst)
            sent = simpleCommand(kSelectOther);
    } else {
        sent = simpleCommand(kSelectOther);
    }
    if (sent == 0)
        shared.selection = type;
    return sent;
}

// 0, 90, 180 and 270 become 0 to 3. 45 fails the first test, and 360 fails the second instead of
// counting as 0.
std::optional<u16> rotationCode(u16 degrees)
{
    if (degrees % 90 != 0 || degrees >= 360)
        return std::nullopt;
    return static_cast<u16>(degrees / 90);
}

// The repaint of a window from a plane.

struct PaintSource {
    u32 plane;
    u16 sourceLeft;
    u16 sourceLine;
    win::Rect parent; ///< on the desktop
};

win::Rect onDesktop(win::Window window)
{
    const win::Rect own = window.rect();
    const win::Point origin =
        window.parent() ? window.parent().mapTo(win::kDesktop, own.origin()) : own.origin();
    return win::Rect::at(origin, own.size());
}

/// The windows above `window` among its siblings, nearest first.
std::vector<win::Window> windowsAbove(win::Window window)
{
    const win::Window parent = window.parent();
    if (!parent)
        return {};
    // The children are read as topmost first: whatever is listed before `window` lies above it.
    std::vector<win::Window> above;
    for (const win::Window sibling : parent.children()) {
        if (sibling == window)
            break;
        above.push_back(sibling);
    }
    std::reverse(above.begin(), above.end());
    return above;
}

void blit(const PaintSource& source, win::Rect part)
{
    const DssCommon& shared = common();
    const int right = std::min(part.right(), int{shared.screenWidth});
    const int top = std::min(part.top(), int{shared.screenHeight});
    part = win::Rect::fromEdges(std::max(part.left(), 0), std::max(part.bottom(), 0), right, top);
    // The source follows the part that is left on the screen, so that a window beyond the screen's left or
    // upper edge does not show its plane shifted.
    const int sourceLeft = part.left() + source.sourceLeft - source.parent.left();
    const int sourceTop = source.parent.top() - part.top() + source.sourceLine;
    // Nothing is drawn for a part off the screen or one that would start before the plane's first
    // column or line. Past this test the casts to u16 meet no negative position.
    if (part.empty() || sourceLeft < 0 || sourceTop < 0)
        return;
    BlitBlock block;
    block.graphicsArea = shared.graphicsArea;
    block.displayMemory = shared.displayMemory;
    block.targetLeft = static_cast<u16>(part.left());
    block.targetTop = static_cast<u16>(shared.screenHeight - part.top());
    block.sourceLeft = static_cast<u16>(sourceLeft);
    block.sourceTop = static_cast<u16>(sourceTop);
    block.width = static_cast<u16>(part.width);
    block.height = static_cast<u16>(part.height);
    // The record holds the address of `block`, so both have to live until the call returns.
    GraphicsRecord record;
    record.adapter = shared.adapterHandle;
    record.program = shared.graphicsProgram;
    record.block = &block;
    // What the graphics program answers does not change the repaint's answer.
    (void)callGraphics(kRunGraphics, {reinterpret_cast<u8*>(&record), sizeof record});
}

/// Paints the part of the parent window that no window above it covers.
void paintUncovered(const PaintSource& source, const std::vector<win::Window>& above, size_t from,
                    const win::Rect& part)
{
    if (part.empty())
        return;
    for (size_t i = from; i < above.size(); ++i) {
        if (!above[i].isVisible())
            continue;
        const win::Rect cover = onDesktop(above[i]);
        if (!cover.intersects(part))
            continue;
        // Cuts the part around the cover into four strips that do not overlap. For a part of 0 to
        // 100 both ways and a cover of 30 to 60 across and 20 to 50 up, these are full-width
        // strips at 50 to 100 and 0 to 20, and between them 0 to 30 on the left and 60 to 100 on
        // the right. Where the cover reaches past an edge of the part, the strip on that side is
        // empty.
        const int coverTop = std::clamp(cover.top(), part.bottom(), part.top());
        const int coverBottom = std::clamp(cover.bottom(), part.bottom(), part.top());
        const win::Rect aboveIt = win::Rect::fromEdges(part.left(), coverTop, part.right(), part.top());
        const win::Rect leftOf =
            win::Rect::fromEdges(part.left(), coverBottom, std::max(part.left(), cover.left()), coverTop);
        const win::Rect rightOf =
            win::Rect::fromEdges(std::min(part.right(), cover.right()), coverBottom, part.right(), coverTop);
        const win::Rect below = win::Rect::fromEdges(part.left(), part.bottom(), part.right(), coverBottom);
        // The windows before i are hidden or miss the whole part, so they miss its pieces too, and
        // the search goes on at i + 1.
        for (const win::Rect& piece : {aboveIt, leftOf, rightOf, below})
            paintUncovered(source, above, i + 1, piece);
        // The pieces have replaced the part; falling through to the blit would draw over the
        // cover.
        return;
    }
    blit(source, part);
}

} // namespace
} // namespace lumaris::adapter

using namespace lumaris;
using namespace lumaris::adapter;

extern "C" u16 DSSDISPLAYENABLE(u16* mode, u16* type)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (mode == nullptr || type == nullptr)
        return refusal(DssCode::OutOfRange);
    DssCommon& shared = common();
    *type = 0;
    // Cleared before the status command, so that after a failure there is no display type and
    // DSSWINCREATE answers NoWindows.
    shared.displayType = 0;
    auto block = clearedBlock(22);
    putBlockWord(block, kCommandCode, kDisplayStatus);
    if (const u16 sent = exchange(block); sent != 0)
        return sent;
    u16 displayType = kTypeSix;
    switch (blockWord(block, kStatusWord) & kStatusMask) {
    case kStatusUnusable:
        return refusal(DssCode::DeviceFault);
    case kStatusTwoPages:
        displayType = kTwoPages;
        (void)simpleCommand(kSetUpTwoPages);
        (void)simpleCommand(kSelectBoth);
        break;
    case kStatusTypeOne:
        displayType = kTypeOne;
        (void)simpleCommand(kSetUpTypeOne);
        break;
    case kStatusTypeFour:
        displayType = kTypeFour;
        (void)simpleCommand(kSetUpTypeFour);
        break;
    default:
        *mode = 2;
        (void)simpleCommand(kSetUpTypeSix);
        break;
    }
    shared.displayType = displayType;
    // For type six this is the 2 written above, whatever mode the caller asked for. A mode other
    // than 2 or 4 is recorded without a further command.
    shared.displayMode = *mode;
    shared.window1 = 0;
    shared.window2 = 0;
    // Matches the kSelectBoth sent above for the two-page display; select works out its steps from
    // this value.
    shared.selection = kBoth;
    *type = displayType;
    if (*mode == 2)
        return slotCommand(kDisplayModeTwo, 0);
    if (*mode == 4)
        return slotCommand(kDisplayModeFour, 0);
    return 0;
}

// Opening a window only changes the shared record; no command goes to the adapter until something
// is cleared or displayed.
extern "C" u16 DSSWINCREATE(u16 type, u16* created)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (created == nullptr)
        return refusal(DssCode::OutOfRange);
    DssCommon& shared = common();
    if (shared.displayType != kTwoPages && shared.displayType != kTypeOne)
        return refusal(DssCode::NoWindows);
    if (shared.displayType == kTypeOne && type != kFirst)
        return refusal(DssCode::WindowTypeRefused);
    switch (type) {
    case kFirst:
        if (shared.window1 != 0)
            return refusal(DssCode::WindowOpen);
        shared.window1 = kFirst;
        shared.shown1 = 0;
        break;
    case kSecond:
        if (shared.window2 != 0)
            return refusal(DssCode::WindowOpen);
        shared.window2 = kSecond;
        shared.shown2 = 0;
        break;
    case kBoth:
        if (shared.window1 != 0 || shared.window2 != 0)
            return refusal(DssCode::WindowOpen);
        // The 3 in both words marks a pair opened as one, which DSSQUERYWININFO tells apart from
        // windows opened as 1 and 2.
        shared.window1 = shared.window2 = kBoth;
        shared.shown1 = shared.shown2 = 0;
        break;
    default:
        return refusal(DssCode::WindowTypeRefused);
    }
    *created = type;
    return 0;
}

extern "C" u16 DSSWINDESTROY(u16 type)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (!isOpen(type))
        return refusal(DssCode::WindowNotOpen);
    DssCommon& shared = common();
    if (type != kSecond)
        shared.window1 = 0;
    if (type != kFirst)
        shared.window2 = 0;
    return 0;
}

extern "C" u16 DSSWINCLEAR(u16 type)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (!isOpen(type))
        return refusal(DssCode::WindowNotOpen);
    // The clear command names no window and acts on the selected one, so the selection has to come
    // first.
    if (const u16 selected = select(type); selected != 0)
        return selected;
    return simpleCommand(kClearPlane);
}

extern "C" u16 DSSWINDISPLAY(u16 type, u32 plane, u16 rotation, u16 first, u16 second, u16 third, u16 flag)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (!isOpen(type))
        return refusal(DssCode::WindowNotOpen);
    const auto slot = slotOf(plane);
    if (!slot)
        return refusal(DssCode::NotOwner);
    const auto turn = rotationCode(rotation);
    if (!turn)
        return refusal(DssCode::OutOfRange);
    // Comes after the checks, so that a call refused for its type, plane or rotation leaves the
    // selection alone, and before the block is filled, because select sends commands of its own.
    if (const u16 selected = select(type); selected != 0)
        return selected;
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, flag != 0 ? kDisplayPlaneFlagged : kDisplayPlane);
    putBlockWord(block, kSlot, *slot);
    putBlockWord(block, 8, *turn);
    putBlockWord(block, 14, first);
    putBlockWord(block, 10, second);
    putBlockWord(block, 18, third);
    if (const u16 sent = exchange(block); sent != 0)
        return sent;
    DssCommon& shared = common();
    if (type != kSecond)
        shared.shown1 = plane;
    if (type != kFirst)
        shared.shown2 = plane;
    // With the state back at 0, a later DSSWINSHOWPHOLDER with a nonzero state sends its command
    // instead of finding that state already recorded.
    shared.placeHolder = 0;
    return 0;
}

extern "C" u16 DSSWINSHOWPHOLDER(u16, u16 state)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    DssCommon& shared = common();
    if (shared.placeHolder == state)
        return 0;
    if (const u16 sent = simpleCommand(kShowPlaceHolder, 14, state); sent != 0)
        return sent;
    // Recorded only after the adapter has accepted it, so that a failed change can be tried again
    // with the same call.
    shared.placeHolder = state;
    return 0;
}

extern "C" u16 DSSWINSETPHOLDER(u16, u16 first, u16 second)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kSetPlaceHolder);
    putBlockWord(block, 16, first);
    putBlockWord(block, 10, second);
    return exchange(block);
}

// What `answer` must point to depends on the id: one u16 for id 2, which ignores `type`, and a
// DssWindowSize of eight bytes for id 3.
extern "C" u16 DSSQUERYWININFO(u16 id, u16 type, void* answer)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (answer == nullptr)
        return refusal(DssCode::OutOfRange);
    const DssCommon& shared = common();
    if (id == kOpenWindows) {
        const bool first = shared.window1 != 0;
        const bool second = shared.window2 != 0;
        *static_cast<u16*>(answer) = first && second ? 3 : first ? 1 : second ? 2 : 0;
        return 0;
    }
    if (id != kWindowSize)
        return refusal(DssCode::OutOfRange);
    // `type` is compared with the type used at opening: on the two-page display a pair opened as 3
    // answers 1600 by 1100 for type 3, but OutOfRange for 1 or 2.
    const bool first = shared.window1 == type;
    const bool second = shared.window2 == type;
    if (!first && !second)
        return refusal(DssCode::OutOfRange);
    const auto row = std::ranges::find(kSizes, shared.displayType, &SizeRow::type);
    if (row == std::end(kSizes))
        return refusal(DssCode::OutOfRange);
    *static_cast<DssWindowSize*>(answer) = first && second ? row->both : first ? row->first : row->second;
    return 0;
}

extern "C" u16 DSSSHPAINTWINDOW(u32 plane, u32 window, const DssPaintRect* rect, u16 sourceLeft,
                                u16 sourceLine)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (plane == 0)
        return 0;
    const auto slot = slotOf(plane);
    if (!slot)
        return refusal(DssCode::NotOwner);
    if (rect == nullptr)
        return refusal(DssCode::OutOfRange);
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kPlaneGeometry);
    putBlockWord(block, kSlot, *slot);
    if (const u16 sent = exchange(block); sent != 0)
        return sent;
    const u16 width = blockWord(block, 16);
    const u16 lines = blockWord(block, 8);
    // A depth of 0 is raised to 1 because the descriptor's row width below is divided by it.
    const u16 bits = std::max<u16>(blockWord(block, 12), 1);
    // Rounds a row up to an even number of bytes: 1010 pels of 1 bit give 1025 / 8 = 128 bytes, so
    // the descriptor's row is 1024 pels wide. The division is done before the `&`, which clears
    // the odd byte.
    const u32 rowLength = (u32{width} * bits + 15) / 8 & ~1U;
    DssCommon& shared = common();
    PlaneDescriptor descriptor{width,
                               lines,
                               static_cast<u16>(rowLength * 8 / bits),
                               1,
                               static_cast<u8>(bits),
                               blockLong(block, 24),
                               rowLength * lines,
                               0};
    // The blits carry the display memory but not the plane, so the plane has to be described
    // before any of them.
    DescribePlaneRecord describe{shared.adapterHandle, shared.displayMemory, &descriptor, 5};
    (void)callGraphics(kDescribePlane, {reinterpret_cast<u8*>(&describe), sizeof describe});

    const win::Window target{window};
    const win::Point origin = target.mapTo(win::kDesktop, {rect->left, rect->bottom});
    const int shownWidth = std::min(rect->right - rect->left, int{width} - sourceLeft);
    // What is missing is left out at the bottom, as the part hangs from the rectangle's top edge:
    // with 1000 lines and a source line of 800, a rectangle 500 high is painted in its upper 200
    // only.
    const int shownHeight = std::min(rect->top - rect->bottom, int{lines} - sourceLine);
    const int top = origin.y + (rect->top - rect->bottom);
    const win::Rect part = win::Rect::fromEdges(origin.x, top - shownHeight, origin.x + shownWidth, top);
    const win::Window parent = target.parent();
    // Without a parent there is no corner to measure the source from, so nothing is drawn and the
    // call still succeeds.
    if (!parent)
        return 0;
    const PaintSource source{plane, sourceLeft, sourceLine, onDesktop(parent)};
    // The covering windows are sought among the siblings of the parent, not among those of
    // `target`.
    paintUncovered(source, windowsAbove(parent), 0, part);
    return 0;
}
