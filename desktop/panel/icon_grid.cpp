#include "desktop/panel/icon_grid.h"

#include "base/dbcs/dbcs.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/all.h"

#include <algorithm>
#include <memory>

namespace lumaris::grid {
namespace {

/// The caption is at most two lines of this many average characters.
constexpr int kCaptionChars = 32;

/// Captions take the smallest size of this face from 10 to 12 points that is no wider than normal.
constexpr std::string_view kCaptionFace = "Helv";
constexpr int kSmallestCaptionDecipoints = 100;
constexpr int kLargestCaptionDecipoints = 120;
constexpr int kWidestCaptionWidthClass = 5;

struct Item {
    std::string text;
    u16 iconId = 0;
    const win::Icon* icon = nullptr;
    win::Rect textRect;
    win::Rect iconRect;
};

/// Rows count from 1. The follow range is where the keyboard and the mouse work; the view is what shows.
struct Grid {
    std::vector<Item> items;
    int selected = -1;
    int rows = 1;
    int columns = 1;
    int top = 1;
    int bottom = 1;
    int total = 1;
    int first = 1;
    int last = 1;
    bool atSelection = false;
    bool follow = true;
    win::WindowProc previous = nullptr;

    int lastIndex() const { return static_cast<int>(items.size()) - 1; }
    bool empty() const { return items.empty(); }
};

struct Metrics {
    win::Font font;
    int lineHeight = 0;
    int iconSize = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int gap = 0;

    int rowStep() const { return gap + cellHeight; }
    int columnStep() const { return gap + cellWidth; }
};

/// A double-byte code page keeps the window's own font, whose face has its characters; so does a system
/// without a caption face of a fitting size.
win::Font captionFont()
{
    if (dbcs::isActive())
        return {};
    const std::vector<win::FontInfo> fonts = win::listFonts(kCaptionFace);
    const win::FontInfo* chosen = nullptr;
    for (const win::FontInfo& info : fonts) {
        const bool fits = info.decipoints >= kSmallestCaptionDecipoints &&
                          info.decipoints <= kLargestCaptionDecipoints &&
                          info.widthClass <= kWidestCaptionWidthClass;
        if (fits && (!chosen || info.decipoints < chosen->decipoints))
            chosen = &info;
    }
    return chosen ? chosen->font : win::Font{};
}

const Metrics& metrics()
{
    static const Metrics shared = [] {
        Metrics m;
        m.font = captionFont();
        const win::FontMetrics font = m.font.metrics();
        m.lineHeight = font.lineHeight;
        m.iconSize = win::metric::iconSize();
        m.cellWidth = std::max(kCaptionChars * font.averageWidth, m.iconSize);
        m.cellHeight = m.iconSize + m.lineHeight;
        m.gap = m.iconSize / 3;
        return m;
    }();
    return shared;
}

Grid* gridOf(win::Window window)
{
    return window.data<Grid>(0);
}

int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

/// Moves a range that reaches the last row up until the window is full.
void bottomRule(const Grid& g, int& first, int& last)
{
    if (first == g.total && g.total != 1) {
        first = std::max(1, first - g.rows + 1);
        last = std::min(g.total, first + g.rows - 1);
    }
    if (last == g.total && g.total != 1)
        first = std::max(1, last - g.rows + 1);
}

void setScrollBar(win::Window window, const Grid& g)
{
    const win::ScrollBar bar = win::Frame{window.parent()}.verticalScrollBar();
    bar.setThumbSize(g.rows, g.total);
    bar.set(g.follow ? g.first : g.top, 1, std::max(1, g.total - g.rows + 1));
    // The bar shows only while some rows are out of view at the width the window has without it. Showing it
    // narrows the window, which can only add rows, so it is never shown needlessly or hidden too soon.
    const int width = window.size().width + (bar.isVisible() ? win::metric::kScrollBarThickness : 0);
    const int columns = std::max(1, width / metrics().columnStep());
    bar.show(ceilDiv(static_cast<int>(g.items.size()), columns) > g.rows);
}

void countRows(win::Window window, Grid& g)
{
    g.total = std::max(1, ceilDiv(static_cast<int>(g.items.size()), g.columns));
    if (g.follow) {
        g.last = std::min(g.total, g.first + g.rows - 1);
        g.first = std::min(g.first, g.last);
        bottomRule(g, g.first, g.last);
    } else {
        g.bottom = std::min(g.total, g.top + g.rows - 1);
        g.top = std::min(g.top, g.bottom);
        bottomRule(g, g.top, g.bottom);
    }
    window.invalidate();
    setScrollBar(window, g);
}

void layout(win::Window window, Grid& g)
{
    if (win::Frame{window.parent()}.isMinimized())
        return;
    const Metrics& m = metrics();
    const win::Size size = window.size();
    const int oldColumns = g.columns;
    g.columns = std::max(1, size.width / m.columnStep());
    g.rows = std::max(1, (size.height - m.gap) / m.rowStep());
    g.total = std::max(1, ceilDiv(static_cast<int>(g.items.size()), g.columns));

    g.first = g.selected >= 0 ? ceilDiv(g.selected + 1, g.columns) : 1;
    g.last = std::min(g.total, g.first + g.rows - 1);
    bottomRule(g, g.first, g.last);

    g.top = std::max(1, ceilDiv((g.top - 1) * oldColumns + 1, g.columns));
    g.top = std::min(g.top, g.total);
    g.bottom = std::min(g.total, g.top + g.rows - 1);
    bottomRule(g, g.top, g.bottom);

    window.invalidate();
    setScrollBar(window, g);
}

void computeGeometry(win::Window window, Grid& g, int firstIndex, int lastIndex)
{
    const Metrics& m = metrics();
    const int top = window.size().height;
    for (int i = firstIndex; i <= lastIndex; ++i) {
        const int row = (i - firstIndex) / g.columns;
        const int column = (i - firstIndex) % g.columns;
        const int left = column * m.columnStep();
        const int iconY = top - m.gap - m.iconSize - row * m.rowStep();
        Item& item = g.items[static_cast<size_t>(i)];
        item.iconRect = {left + (m.cellWidth - m.iconSize) / 2, iconY, m.iconSize, m.iconSize};
        item.textRect = win::Rect::fromEdges(left, iconY - 2 * m.lineHeight, left + m.cellWidth, iconY);
    }
}

std::pair<int, int> viewIndexes(const Grid& g)
{
    const int first = (g.top - 1) * g.columns;
    return {first, std::min(g.lastIndex(), first + g.rows * g.columns - 1)};
}

void drawCaption(win::Painter& painter, const Item& item, bool selected)
{
    const Metrics& m = metrics();
    const win::Rect box = item.textRect;
    const std::size_t firstLength = m.font.fitLine(item.text, box.width);
    const std::string_view line1 = std::string_view{item.text}.substr(0, firstLength);
    const std::string_view line2 = std::string_view{item.text}.substr(firstLength);
    const int width = std::min(box.width, std::max(m.font.textWidth(line1), m.font.textWidth(line2)) + 6);
    const int lines = line2.empty() ? 1 : 2;
    const win::Rect band{box.x + (box.width - width) / 2, box.top() - lines * m.lineHeight, width,
                         lines * m.lineHeight};
    painter.fill(band, win::systemColor(selected ? win::SystemColor::Highlight : win::SystemColor::Window));
    painter.setColor(win::systemColor(selected ? win::SystemColor::HighlightedText : win::SystemColor::Text));
    painter.drawText(win::Rect{box.x, box.top() - m.lineHeight, box.width, m.lineHeight}, line1,
                     win::Align::Center);
    if (!line2.empty())
        painter.drawText(win::Rect{box.x, box.top() - 2 * m.lineHeight, box.width, m.lineHeight}, line2,
                         win::Align::Center);
}

void paint(win::Window window, Grid& g)
{
    if (g.follow) {
        g.top = g.first;
        g.bottom = g.last;
    }
    auto painter = win::Painter::beginPaint(window);
    painter.fill(painter.area(), win::systemColor(win::SystemColor::Window));
    if (g.empty())
        return;

    const auto [firstIndex, lastIndex] = viewIndexes(g);
    computeGeometry(window, g, firstIndex, lastIndex);
    painter.setFont(metrics().font);
    const win::Rect area = painter.area();
    for (int i = firstIndex; i <= lastIndex; ++i) {
        const Item& item = g.items[static_cast<size_t>(i)];
        if (!item.textRect.united(item.iconRect).intersects(area))
            continue;
        painter.drawIcon(item.iconRect, item.icon);
        drawCaption(painter, item, i == g.selected);
    }
    window.post(kSelectionChanged, g.selected);
    win::Frame{window.parent()}.verticalScrollBar().setPosition(g.top);
}

/// The range moves by `d` rows within 1 to total; gives the rows by which it really moved.
int scrollRange(win::Window window, const Grid& g, int& first, int& last, int d)
{
    const int old = first;
    first += d;
    last = first + g.rows - 1;
    if (last > g.total) {
        last = g.total;
        first = g.total - g.rows + 1;
    }
    if (first < 1) {
        first = 1;
        last = std::min(g.rows, g.total);
    }
    window.invalidate();
    return first - old;
}

void alarm()
{
    win::alarm(win::Alarm::Warning);
}

void selectionMoved(win::Window window, const Grid& g)
{
    window.post(kSelectionChanged, g.selected);
}

/// After Left, Right, Up or Down: keeps the selection inside the follow range.
void rowStep(win::Window window, Grid& g, int d)
{
    const int row = g.selected / g.columns + 1;
    if (row < g.first || row > g.last)
        scrollRange(window, g, g.first, g.last, d);
    window.invalidate();
}

bool keyIgnored(win::Key key, u16 modifiers)
{
    using win::Key;
    const bool arrowLike = key == Key::Newline || key == Key::Space || key == Key::PageUp ||
                           key == Key::PageDown || key == Key::Left || key == Key::Right || key == Key::Up ||
                           key == Key::Down || key == Key::Enter;
    if (arrowLike && (modifiers & win::key::kCtrl))
        return true;
    return (arrowLike || key == Key::Home || key == Key::End) &&
           (modifiers & (win::key::kShift | win::key::kAlt));
}

void handleKey(win::Window window, Grid& g, const win::KeyEvent& event)
{
    using win::Key;
    Key key = event.pressed();
    const u16 modifiers = event.modifiers();
    if (key == Key::Tab || key == Key::Backtab) {
        if (modifiers & (win::key::kCtrl | win::key::kAlt))
            return;
        key = key == Key::Tab ? Key::Right : Key::Left;
    } else if (key == Key::None || keyIgnored(key, modifiers)) {
        return;
    }
    if (key == Key::Space || g.empty())
        return;

    const bool at = g.atSelection;
    const int last = g.lastIndex();
    const int old = g.selected;
    g.follow = true;
    switch (key) {
    case Key::Newline:
    case Key::Enter:
        if (!at)
            window.invalidate();
        window.post(kOpenSelected, g.selected);
        return;
    case Key::PageUp: {
        if (at && g.first == 1)
            return alarm();
        const int moved = scrollRange(window, g, g.first, g.last, -g.rows);
        g.selected = std::max(0, g.selected + moved * g.columns);
        selectionMoved(window, g);
        return;
    }
    case Key::PageDown: {
        if (at && g.last == g.total)
            return alarm();
        const int moved = scrollRange(window, g, g.first, g.last, g.rows);
        g.selected = std::min(last, g.selected + moved * g.columns);
        selectionMoved(window, g);
        return;
    }
    case Key::Home:
        if (at && g.first == 1 && g.selected == 0)
            return alarm();
        g.selected = 0;
        if (old != 0)
            selectionMoved(window, g);
        if (!(g.first == 1 && at))
            scrollRange(window, g, g.first, g.last, 1 - g.first);
        window.invalidate();
        return;
    case Key::End:
        if (at && g.last == g.total && g.selected == last)
            return alarm();
        g.selected = last;
        if (old != last)
            selectionMoved(window, g);
        if (!(g.last == g.total && at))
            scrollRange(window, g, g.first, g.last, std::max(1, g.total - g.rows + 1) - g.first);
        window.invalidate();
        return;
    case Key::Left:
        if (at && g.selected == 0)
            return alarm();
        g.selected = std::max(0, g.selected - 1);
        selectionMoved(window, g);
        return rowStep(window, g, -1);
    case Key::Right:
        if (at && g.bottom == g.total && g.selected == last)
            return alarm();
        g.selected = std::min(last, g.selected + 1);
        selectionMoved(window, g);
        return rowStep(window, g, 1);
    case Key::Up:
        if (at && g.selected < g.columns)
            return alarm();
        if (g.selected >= g.columns) {
            g.selected -= g.columns;
            selectionMoved(window, g);
        }
        return rowStep(window, g, -1);
    case Key::Down:
        if (at && g.bottom == g.total && last < g.selected + g.columns)
            return alarm();
        if (g.selected + g.columns <= last) {
            g.selected += g.columns;
            selectionMoved(window, g);
        }
        return rowStep(window, g, 1);
    default:
        return;
    }
}

void handleScroll(win::Window window, Grid& g, const win::ScrollEvent& event)
{
    g.follow = false;
    g.atSelection = false;
    switch (event.command) {
    case win::ScrollCommand::LineBack:
        if (g.top == 1)
            return alarm();
        scrollRange(window, g, g.top, g.bottom, -1);
        break;
    case win::ScrollCommand::LineForward:
        if (g.bottom == g.total)
            return alarm();
        scrollRange(window, g, g.top, g.bottom, 1);
        break;
    case win::ScrollCommand::PageBack:
        if (g.top == 1)
            return alarm();
        scrollRange(window, g, g.top, g.bottom, -g.rows);
        break;
    case win::ScrollCommand::PageForward:
        if (g.bottom == g.total)
            return alarm();
        scrollRange(window, g, g.top, g.bottom, g.rows);
        break;
    case win::ScrollCommand::SliderPosition:
    case win::ScrollCommand::SliderTrack:
        if (event.position != g.top)
            scrollRange(window, g, g.top, g.bottom, event.position - g.top);
        break;
    default:
        return;
    }
    setScrollBar(window, g);
}

int hitTest(win::Window window, Grid& g, win::Point point)
{
    if (g.empty())
        return -1;
    const auto [firstIndex, lastIndex] = viewIndexes(g);
    computeGeometry(window, g, firstIndex, lastIndex);
    for (int i = firstIndex; i <= lastIndex; ++i) {
        const Item& item = g.items[static_cast<size_t>(i)];
        if (item.textRect.contains(point) || item.iconRect.contains(point))
            return i;
    }
    return -1;
}

void handleButton(const win::Message& m, Grid& g)
{
    const int hit = hitTest(m.window, g, win::PointerEvent::from(m).position);
    if (hit < 0)
        return;
    if (m.id == win::msg::kButton1Down) {
        g.selected = hit;
        selectionMoved(m.window, g);
    } else {
        m.window.post(kOpenSelected, g.selected);
    }
    g.follow = true;
    g.first = g.top;
    g.last = g.bottom;
    m.window.invalidate();
}

GridResult* resultRecord(bool success, ErrorChain chain)
{
    auto* record = static_cast<GridResult*>(LibSegAlloc(sizeof(GridResult), nullptr));
    if (record)
        *record = {static_cast<u16>(success ? 1 : 0), chain};
    return record;
}

bool setText(win::Window window, Grid& g, int index, std::string_view text, ErrorChain* chain)
{
    const ErrorLog log{fn::kSetItemText, chain};
    if (index < 0 || index > g.lastIndex())
        return log.failure(1, {}, text::kIndexOutside).answer(false);
    if (text.empty())
        return log.failure(2, {}, text::kEmptyText).answer(false);
    g.items[static_cast<size_t>(index)].text = std::string{text.substr(0, kLongestCaption)};
    window.invalidate();
    return true;
}

bool deleteItem(win::Window window, Grid& g, int index, ErrorChain* chain)
{
    if (g.selected < 0 || index < 0 || index > g.lastIndex())
        return ErrorLog{fn::kDeleteItem, chain}.failure(1, {}, text::kIndexOutside).answer(false);
    g.items.erase(g.items.begin() + index);
    if (g.items.empty())
        g.selected = -1;
    else if (g.selected >= index)
        g.selected = std::max(0, g.selected - 1);
    countRows(window, g);
    return true;
}

bool insertItem(win::Window window, Grid& g, const PanelItem& item, int position, ErrorChain* chain)
{
    const ErrorLog log{fn::kInsertItem, chain};
    if (position < 0 || position > static_cast<int>(g.items.size()))
        return log.failure(1, {}, text::kIndexOutside).answer(false);
    if (item.text.empty())
        return log.failure(2, {}, text::kEmptyText).answer(false);
    g.items.insert(g.items.begin() + position,
                   {item.text.substr(0, kLongestCaption), item.iconId, desktopResources().icon(item.iconId)});
    if (g.selected < 0)
        g.selected = 0;
    else if (g.selected >= position)
        g.selected = std::min(g.lastIndex(), g.selected + 1);
    countRows(window, g);
    return true;
}

bool endGrid(win::Window window)
{
    std::unique_ptr<Grid> g{gridOf(window)};
    if (!g)
        return false;
    window.setWord(0, nullptr);
    window.subclass(g->previous);
    window.invalidate();
    return true;
}

win::Answer itemMessage(const win::Message& m, Grid& g)
{
    ErrorChain chain = 0;
    bool done = false;
    switch (m.id) {
    case kSetText:
        done = setText(m.window, g, m.second.as<int>(), m.first.as<const char*>(), &chain);
        break;
    case kDelete:
        done = deleteItem(m.window, g, m.first.as<int>(), &chain);
        break;
    default:
        done = insertItem(m.window, g, *m.first.as<const PanelItem*>(), m.second.as<int>(), &chain);
        break;
    }
    return resultRecord(done, chain);
}

win::Answer gridProc(const win::Message& m)
{
    Grid* g = gridOf(m.window);
    if (!g) {
        ErrorLog{fn::kGridProcedure}.failure(1, called::kQueryWindowWord);
        return win::defaultProc(m);
    }
    switch (m.id) {
    case win::msg::kSize:
        layout(m.window, *g);
        return 0;
    case win::msg::kPaint:
        paint(m.window, *g);
        return 0;
    case win::msg::kVerticalScroll:
        handleScroll(m.window, *g, win::ScrollEvent::from(m));
        return 0;
    case win::msg::kButton1Down:
    case win::msg::kButton1DoubleClick:
        handleButton(m, *g);
        return g->previous(m);
    case win::msg::kKey:
        g->atSelection = g->top == g->first;
        handleKey(m.window, *g, win::KeyEvent::from(m));
        return 1;
    case kEndAndNotify:
        endGrid(m.window);
        m.window.post(kEndedOnRequest);
        return 0;
    case kQueryIsGrid:
        return -1;
    case kQuerySelection:
        return g->selected;
    case kEnd: {
        const bool ended = endGrid(m.window);
        m.window.post(ended ? kEnded : kEndFailed);
        return ended ? 1 : 0;
    }
    case kSetText:
    case kDelete:
    case kInsert:
        return itemMessage(m, *g);
    case kSelect:
        if (m.first.as<int>() >= 0 && m.first.as<int>() <= g->lastIndex()) {
            g->selected = m.first.as<int>();
            g->follow = true;
            layout(m.window, *g);
        }
        return 1;
    default:
        return g->previous(m);
    }
}

} // namespace

bool makeGrid(win::Window window, std::span<const PanelItem> items, int selection, ErrorChain* pChain)
{
    const ErrorLog log{fn::kMakeGrid, pChain};
    if (window.send(kQueryIsGrid).as<int>() == -1)
        return log.failure(1, text::kAlreadyGrid).answer(false);
    if (!win::Frame{window.parent()}.verticalScrollBar())
        return log.failure(2, text::kNoScrollBar).answer(false);
    if (items.empty() || selection < 0 || selection >= static_cast<int>(items.size()))
        return false;

    auto g = std::make_unique<Grid>();
    for (const PanelItem& item : items) {
        if (item.text.empty())
            return log.failure(14, {}, text::kEmptyText).answer(false);
        g->items.push_back(
            {item.text.substr(0, kLongestCaption), item.iconId, desktopResources().icon(item.iconId)});
    }
    g->selected = selection;
    Grid* grid = g.get();
    window.setWord(0, g.release());
    grid->previous = window.subclass(gridProc);
    if (!grid->previous) {
        delete grid;
        window.setWord(0, nullptr);
        return log.failure(22, called::kSubclassWindow).answer(false);
    }
    layout(window, *grid);
    return true;
}

bool setItemText(win::Window window, int index, std::string_view text)
{
    const std::string copy{text};
    const kernel::SegmentPtr<GridResult> result{window.send(kSetText, copy.c_str(), index).as<GridResult*>()};
    return result && result->fSuccess != 0;
}

int itemCount(win::Window window)
{
    int count = 0;
    window.call([&] {
        if (const Grid* g = gridOf(window))
            count = static_cast<int>(g->items.size());
    });
    return count;
}

std::string itemText(win::Window window, int index)
{
    std::string text;
    window.call([&] {
        const Grid* g = gridOf(window);
        if (g && index >= 0 && index <= g->lastIndex())
            text = g->items[static_cast<size_t>(index)].text;
    });
    return text;
}

} // namespace lumaris::grid
