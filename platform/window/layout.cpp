#include "platform/window/layout.h"

namespace lumaris::win {

namespace {

constexpr int kFieldChars = 24;
constexpr int kListChars = 36;
constexpr int kListLines = 8;
constexpr int kParagraphChars = 50;

LayoutItem control(std::string_view className, WindowId id, std::string text, u32 style)
{
    return {.className = std::string{className},
            .id = id,
            .text = std::move(text),
            .style = style | style::kVisible};
}

LayoutItem field(std::string_view className, WindowId id)
{
    return control(className, id, {}, style::kTabStop).chars(kFieldChars).wide();
}

LayoutItem area(std::string_view className, WindowId id)
{
    return field(className, id).chars(kListChars).lines(kListLines).tall();
}

} // namespace

LayoutItem LayoutItem::chars(int count) &&
{
    widthInChars = count;
    return std::move(*this);
}

LayoutItem LayoutItem::lines(int count) &&
{
    heightInLines = count;
    return std::move(*this);
}

LayoutItem LayoutItem::wide() &&
{
    growsAcross = true;
    return std::move(*this);
}

LayoutItem LayoutItem::tall() &&
{
    growsDown = true;
    return std::move(*this);
}

LayoutItem LayoutItem::fixed() &&
{
    growsAcross = false;
    growsDown = false;
    return std::move(*this);
}

LayoutItem LayoutItem::with(u32 bits) &&
{
    style |= bits;
    return std::move(*this);
}

LayoutItem LayoutItem::asDefault() &&
{
    style |= Button::kDefault;
    return std::move(*this);
}

namespace layout {

LayoutItem grid(int columns, Items items)
{
    return {.kind = LayoutItem::Kind::Grid, .columns = columns, .items = std::move(items)};
}

LayoutItem column(Items items)
{
    return grid(1, std::move(items));
}

LayoutItem row(Items items)
{
    const int columns = static_cast<int>(items.size());
    return grid(columns, std::move(items));
}

LayoutItem group(std::string title, Items items, WindowId id)
{
    LayoutItem box = control(StaticControl::kClass, id, std::move(title),
                             StaticControl::kGroupBox | StaticControl::kMnemonic);
    box.kind = LayoutItem::Kind::Grid;
    box.items = std::move(items);
    return box;
}

LayoutItem buttons(Items items)
{
    items.insert(items.begin(), stretch());
    return row(std::move(items));
}

LayoutItem blank()
{
    return {.kind = LayoutItem::Kind::Space};
}

LayoutItem stretch()
{
    return blank().wide().tall();
}

LayoutItem label(std::string text, WindowId id)
{
    return control(StaticControl::kClass, id, std::move(text), StaticControl::kMnemonic);
}

LayoutItem value(WindowId id, std::string text)
{
    return control(StaticControl::kClass, id, std::move(text), 0).wide();
}

LayoutItem paragraph(std::string text, WindowId id)
{
    return value(id, std::move(text)).with(StaticControl::kWrapped).chars(kParagraphChars);
}

LayoutItem heading(std::string text, WindowId id)
{
    return value(id, std::move(text)).with(StaticControl::kHeading);
}

LayoutItem icon(WindowId id, u16 iconId)
{
    LayoutItem item = control(StaticControl::kClass, id, {}, StaticControl::kIcon);
    item.iconId = iconId;
    return item;
}

LayoutItem button(WindowId id, std::string text)
{
    return control(Button::kClass, id, std::move(text), style::kTabStop);
}

LayoutItem helpButton(WindowId id, std::string text)
{
    return button(id, std::move(text)).with(Button::kHelp);
}

LayoutItem checkBox(WindowId id, std::string text)
{
    return button(id, std::move(text)).with(Button::kCheckBox);
}

LayoutItem radio(WindowId id, std::string text)
{
    return button(id, std::move(text)).with(Button::kRadio);
}

LayoutItem entry(WindowId id)
{
    return field(EntryField::kClass, id);
}

LayoutItem multiLine(WindowId id)
{
    return area(MultiLineField::kClass, id).with(MultiLineField::kIgnoreTab);
}

LayoutItem list(WindowId id)
{
    return area(ListBox::kClass, id);
}

LayoutItem combo(WindowId id)
{
    return field(ComboBox::kClass, id);
}

LayoutItem table(WindowId id)
{
    return area(Table::kClass, id);
}

LayoutItem custom(std::string className, WindowId id, std::string text, std::vector<u16> data)
{
    const u32 tabStop = text.empty() ? 0 : style::kTabStop;
    LayoutItem item = control({}, id, std::move(text), tabStop);
    item.className = std::move(className);
    item.data = std::move(data);
    return item;
}

} // namespace layout

} // namespace lumaris::win
