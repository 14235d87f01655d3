#include "platform/window/core/dialog_layout.h"

#include "platform/window/core/core.h"

#include <numeric>

namespace lumaris::win::core {

namespace {

constexpr int kColumnGap = 10;
constexpr int kRowGap = 8;
constexpr int kGroupPadding = 10;
constexpr int kFieldPadding = 12;
constexpr int kButtonPadding = 28;
constexpr int kMinButtonWidth = 84;
constexpr int kIndicatorWidth = 28;
/// Keeps a text that the toolkit measures a little wider from being cut or wrapped.
constexpr int kSlack = 4;
constexpr int kMaxLabelChars = 110;
constexpr int kDropDownLines = 10;

bool is(const LayoutItem& item, std::string_view className, u32 kindMask, u32 kind)
{
    return item.className == className && (item.style & kindMask) == kind;
}

bool isPushButton(const LayoutItem& item)
{
    const bool custom = !item.className.empty() && !item.className.starts_with('#');
    return is(item, Button::kClass, Button::kKindMask, Button::kPush) || (custom && !item.text.empty());
}

Size textSize(std::string_view text, const Font& font, std::optional<int> wrapWidth)
{
    Size size{wrapWidth.value_or(0), 0};
    do {
        const size_t length = font.fitLine(text, wrapWidth.value_or(INT32_MAX));
        if (!wrapWidth)
            size.width = std::max(size.width, font.textWidth(text.substr(0, length)));
        size.height += font.metrics().lineHeight;
        text.remove_prefix(length);
    } while (!text.empty());
    return {size.width + kSlack, size.height + kSlack / 2};
}

Size staticSize(const LayoutItem& item, const std::string& text, int wantedWidth)
{
    switch (item.style & StaticControl::kKindMask) {
    case StaticControl::kRule:
        return {0, 2};
    case StaticControl::kIcon:
    case StaticControl::kImage:
        return {metric::iconSize(), metric::iconSize()};
    default:
        break;
    }
    Font font{.bold = (item.style & (StaticControl::kBold | StaticControl::kHeading)) != 0};
    if (item.style & StaticControl::kHeading)
        font.pixelSize = theme().font.emHeight * StaticControl::kHeadingScale;
    const bool wrapped = (item.style & StaticControl::kWrapped) != 0;
    const Size size = textSize(text, font, wrapped ? std::optional{wantedWidth} : std::nullopt);
    return {std::min(size.width, kMaxLabelChars * theme().font.averageWidth), size.height};
}

bool isTextList(const LayoutItem& item)
{
    return item.className == ListBox::kClass && !(item.style & ListBox::kOwnerDrawn) &&
           theme().listRowHeight > 0;
}

/// The height of a list that shows so many whole rows.
int listHeight(int rows)
{
    return rows * theme().listRowHeight + 2 * theme().listFrame;
}

/// A list shows no row in part: the room below its last whole row stays empty.
int wholeRowsIn(int height)
{
    const int rows = (height - listHeight(0)) / theme().listRowHeight;
    return rows > 0 ? listHeight(rows) : height;
}

Size controlSize(const Cell& cell)
{
    const LayoutItem& item = *cell.item;
    const FontMetrics& font = theme().font;
    std::string text = cell.window ? read(cell.window, &Node::text) : item.text;
    if (item.className != StaticControl::kClass || (item.style & StaticControl::kMnemonic))
        std::erase(text, kMnemonicMarker);
    const Size wanted{item.widthInChars * font.averageWidth, item.heightInLines * font.lineHeight};

    Size size;
    if (item.className == StaticControl::kClass)
        size = staticSize(item, text, wanted.width);
    else if (isPushButton(item))
        size = {std::max(Font{}.textWidth(text) + kButtonPadding, kMinButtonWidth), metric::controlHeight()};
    else if (item.className == Button::kClass)
        size = {Font{}.textWidth(text) + kIndicatorWidth, font.lineHeight + kSlack};
    else if (isTextList(item))
        size = {wanted.width + kFieldPadding, listHeight(std::max(item.heightInLines, 1))};
    else if (item.className.starts_with('#'))
        size = {wanted.width + kFieldPadding,
                std::max(wanted.height + kFieldPadding / 2, metric::controlHeight())};
    return {std::max(size.width, wanted.width), std::max(size.height, wanted.height)};
}

/// A row or a column of a grid.
struct Track {
    int extent = 0;
    bool shown = false;
    bool grows = false;
    int start = 0;
};

struct Tracks {
    std::vector<Track> columns;
    std::vector<Track> rows;
};

Tracks tracksOf(const Cell& grid)
{
    const size_t columns = std::max(grid.item->columns, 1);
    Tracks tracks{std::vector<Track>(columns),
                  std::vector<Track>((grid.cells.size() + columns - 1) / columns)};
    const auto include = [](Track& track, int extent, bool grows, bool takesGap) {
        track = {std::max(track.extent, extent), track.shown || takesGap, track.grows || grows};
    };
    for (size_t i = 0; i < grid.cells.size(); ++i) {
        const Cell& cell = grid.cells[i];
        if (!cell.shown)
            continue;
        const bool solid = cell.item->kind != LayoutItem::Kind::Space;
        // A stretch works along its row or column only.
        include(tracks.columns[i % columns], cell.natural.width, cell.growsAcross && (solid || columns > 1),
                solid);
        include(tracks.rows[i / columns], cell.natural.height, cell.growsDown && (solid || columns == 1),
                solid);
    }
    return tracks;
}

int total(const std::vector<Track>& tracks, int gap)
{
    int sum = 0;
    for (const Track& track : tracks)
        sum += track.shown ? track.extent + gap : 0;
    return std::max(sum - gap, 0);
}

bool anyGrows(const std::vector<Track>& tracks, bool countSpaces)
{
    return std::any_of(tracks.begin(), tracks.end(),
                       [&](const Track& track) { return track.grows && (track.shown || countSpaces); });
}

void distribute(std::vector<Track>& tracks, int room, int gap)
{
    int spare = std::max(room - total(tracks, gap), 0);
    auto growing =
        std::count_if(tracks.begin(), tracks.end(), [](const Track& track) { return track.grows; });
    int position = 0;
    for (Track& track : tracks) {
        if (track.grows) {
            const int share = spare / static_cast<int>(growing--);
            track.extent += share;
            spare -= share;
        }
        track.start = position;
        position += track.extent + (track.shown ? gap : 0);
    }
}

/// The room that a titled box takes around its contents: at the sides and below, and for its title.
Insets boxInsets(const LayoutItem& grid)
{
    return grid.className.empty() ? Insets{} : Insets{kGroupPadding, theme().font.lineHeight + kSlack};
}

Rect controlRect(const Cell& cell, const Rect& room, bool fillsWidth)
{
    const int width = cell.growsAcross || fillsWidth ? room.width : cell.natural.width;
    int height = cell.growsDown ? room.height : cell.natural.height;
    if (isTextList(*cell.item))
        height = wholeRowsIn(height);
    // Short things line up with the middle of the fields beside them, or with the first line of a list.
    const int drop = std::max(std::min(room.height, metric::controlHeight()) - height, 0) / 2;
    const int list = cell.item->className == ComboBox::kClass ? kDropDownLines * theme().font.lineHeight : 0;
    return {room.x, room.top() - drop - height - list, width, height + list};
}

} // namespace

Cell::Cell(const LayoutItem& source) : item(&source), cells(source.items.begin(), source.items.end()) {}

void measure(Cell& cell)
{
    const LayoutItem& item = *cell.item;
    cell.shown = cell.window ? cell.window.isVisible() : (item.style & style::kVisible) != 0;
    cell.growsAcross = item.growsAcross;
    cell.growsDown = item.growsDown;
    if (item.kind != LayoutItem::Kind::Grid) {
        cell.natural = controlSize(cell);
        return;
    }

    for (Cell& inner : cell.cells)
        measure(inner);
    const Tracks tracks = tracksOf(cell);
    const Insets box = boxInsets(item);
    const int contents = std::max({total(tracks.columns, kColumnGap), Font{}.textWidth(item.text),
                                   item.widthInChars * theme().font.averageWidth});
    cell.natural = {contents + 2 * box.border, total(tracks.rows, kRowGap) + 2 * box.border + box.title};
    cell.growsAcross = item.growsAcross || anyGrows(tracks.columns, true);
    cell.growsDown = item.growsDown || anyGrows(tracks.rows, false);
    cell.shown =
        cell.shown && std::any_of(tracks.rows.begin(), tracks.rows.end(), std::mem_fn(&Track::shown));
}

void arrange(Cell& cell, const Rect& room)
{
    cell.rect = room;
    const Insets box = boxInsets(*cell.item);
    Rect inner = room.inset(box.border, box.border);
    inner.height -= box.title;
    Tracks tracks = tracksOf(cell);
    // A single column has nobody to leave its spare width to.
    tracks.columns.front().grows |= tracks.columns.size() == 1;
    distribute(tracks.columns, inner.width, kColumnGap);
    distribute(tracks.rows, inner.height, kRowGap);

    const bool buttonColumn =
        tracks.columns.size() == 1 && std::all_of(cell.cells.begin(), cell.cells.end(), [](const Cell& c) {
            return isPushButton(*c.item) || c.item->kind == LayoutItem::Kind::Space;
        });
    for (size_t i = 0; i < cell.cells.size(); ++i) {
        const Track& column = tracks.columns[i % tracks.columns.size()];
        const Track& row = tracks.rows[i / tracks.columns.size()];
        const Rect slot{inner.x + column.start, inner.top() - row.start - row.extent, column.extent,
                        row.extent};
        Cell& child = cell.cells[i];
        if (child.item->kind == LayoutItem::Kind::Grid)
            arrange(child, slot);
        else
            child.rect = controlRect(child, slot, buttonColumn);
    }
}

} // namespace lumaris::win::core
