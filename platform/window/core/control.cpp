// The procedures of the standard controls.
//
// Static controls and buttons keep their state in the tree. The others keep it in the toolkit's widgets, to
// which their procedures hand the input and the requests.
#include "platform/kernel/code_page.h"
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

constexpr MessageId kFirstRequest = msg::kSetLimit;
constexpr MessageId kLastRequest = msg::kQueryRowCount;

bool isRequest(MessageId id)
{
    return id >= kFirstRequest && id <= kLastRequest && id != msg::kQueryRowText;
}

/// A form makes these for every field at every scroll, so they must not wait for the toolkit.
bool needsNoAnswer(MessageId id)
{
    constexpr MessageId kIds[] = {msg::kSetLimit,       msg::kSetSelection,      msg::kSetFirstVisible,
                                  msg::kSetScrollRange, msg::kSetScrollPosition, msg::kSetThumbSize};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

void setPressed(Window window, bool pressed)
{
    modify(window, [&](Node& node) { node.pressed = pressed; });
}

Answer ask(const Message& message)
{
    const Reply reply = toolkit()->ask(message);
    for (const Notice notice : reply.notices)
        notifyOwner(message.window, notice);
    if (reply.request != 0)
        message.window.send(reply.request, reply.argument);
    return reply.answer;
}

Answer askAboutPointer(const Message& message)
{
    const Window window = message.window;
    const bool down = message.id == msg::kButton1Down;
    const bool busy = read(window, [](const Node& node) { return node.pressed || node.listShowing; });
    if (message.id == msg::kButton1Up)
        setPressed(window, false);
    if (!busy && (!window.isEnabled() || message.id == msg::kPointerMove || message.id == msg::kButton1Up))
        return false;
    if (down) {
        if (read(window, &Node::kind) != Kind::ScrollBar)
            window.setFocus();
        setPressed(window, true);
    }
    ask(message);
    return true;
}

Answer widgetProc(const Message& message)
{
    switch (message.id) {
    case msg::kKey:
        if (KeyEvent::from(message).isPress() && message.window.isEnabled() && ask(message))
            return true;
        return controlProc(message);
    case msg::kButton1Down:
    case msg::kButton1Up:
    case msg::kButton1DoubleClick:
    case msg::kPointerMove:
        return askAboutPointer(message);
    case msg::kWheel:
        return ask(message) ? Answer{true} : controlProc(message);
    default:
        break;
    }
    if (needsNoAnswer(message.id)) {
        toolkit()->tell(message);
        return true;
    }
    return isRequest(message.id) ? ask(message) : controlProc(message);
}

u32 dialogCodeOf(Window button)
{
    const u32 style = button.style();
    switch (style & Button::kKindMask) {
    case Button::kCheckBox:
        return dialog_code::kCheckBox;
    case Button::kRadio:
        return dialog_code::kRadioButton;
    default:
        return dialog_code::kPushButton | (style & Button::kDefault ? dialog_code::kDefault : 0);
    }
}

void setCheck(Window button, bool checked)
{
    if (checked && dialogCodeOf(button) == dialog_code::kRadioButton) {
        for (const Window other : groupOf(button)) {
            if (other.className() == Button::kClass && dialogCodeOf(other) == dialog_code::kRadioButton)
                modify(other, [](Node& node) { node.checked = false; });
        }
    }
    modify(button, [&](Node& node) { node.checked = checked; });
}

void click(Button button, bool byPointer)
{
    if (!button.isEnabled())
        return;
    const u32 code = dialogCodeOf(button);
    if (code & dialog_code::kPushButton) {
        const MessageId kind = button.style() & Button::kHelp ? msg::kHelp : msg::kCommand;
        button.owner().post(CommandEvent{button.id(), CommandSource::Button, byPointer}.message(kind));
        return;
    }
    button.setChecked(code == dialog_code::kRadioButton || !button.isChecked());
    notifyOwner(button, Notice::Clicked);
}

Answer buttonPointer(const Message& message)
{
    const Button button{message.window};
    if (message.id == msg::kButton1Down && button.isEnabled()) {
        button.setFocus();
        setPressed(button, true);
    } else if (message.id == msg::kButton1Up && read(button, &Node::pressed)) {
        setPressed(button, false);
        if (button.bounds().contains(PointerEvent::from(message).position) && host::takesInput(button))
            button.send(msg::kClick, true);
    } else if (message.id == msg::kButton1DoubleClick && !(dialogCodeOf(button) & dialog_code::kPushButton)) {
        notifyOwner(button, Notice::DoubleClicked);
    }
    return true;
}

void drawItem(ListBox list, int index, Size size)
{
    const double density = toolkit()->density();
    Image image{{static_cast<int>(size.width * density), static_cast<int>(size.height * density)}};
    if (image.empty() || index >= list.count())
        return;
    {
        const bool selected = list.selected(index - 1) == index;
        const std::string text = list.itemText(index);
        const Pen pen{systemColor(selected ? SystemColor::HighlightedText : SystemColor::Text)};
        Painter painter{toolkit()->canvas(image.rows(), density), pen, Rect::at({}, size)};
        painter.fill(painter.area(), systemColor(selected ? SystemColor::Highlight : SystemColor::Window));
        DrawItem item{painter, painter.area(), index, text, list.itemHandle(index), selected};
        list.owner().send(msg::kDrawItem, list.id(), &item);
    }
    ask({list, msg::kSetItemImage, index, &image});
}

void showComboList(Window combo, bool show)
{
    if (read(combo, &Node::listShowing) == show || (show && !combo.isEnabled()))
        return;
    if (show) {
        notifyOwner(combo, Notice::ListShowing);
        combo.capturePointer();
    } else {
        releasePointer();
    }
    modify(combo, [&](Node& node) { node.listShowing = show; });
    ask({combo, msg::kShowList, show});
}

} // namespace

void core::notifyOwner(Window control, Notice notice)
{
    control.owner().send(ControlEvent{control.id(), notice, control}.message());
}

bool core::hasMnemonic(std::string_view text, u16 character)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    for (size_t i = 0; i + 1 < text.size(); i += codePage.isLeadByte(text[i]) ? 2 : 1) {
        if (text[i] == kMnemonicMarker)
            return character <= UINT8_MAX && codePage.upper(text[i + 1]) == codePage.upper(character);
    }
    return false;
}

std::vector<Window> core::groupOf(Window control)
{
    std::vector<Window> group;
    bool reached = false;
    for (const Window sibling : control.parent().children()) {
        if (sibling.style() & style::kGroup) {
            if (reached)
                break;
            group.clear();
        }
        group.push_back(sibling);
        reached = reached || sibling == control;
    }
    return group;
}

Answer core::controlProc(const Message& message)
{
    const Window window = message.window;
    switch (message.id) {
    case msg::kFocus:
        notifyOwner(window, FocusEvent::from(message).gained ? Notice::FocusGained : Notice::FocusLost);
        return 0;
    case msg::kSetText:
        defaultProc(message);
        contentChanged(window);
        return true;
    case msg::kMatchMnemonic:
        return hasMnemonic(window.text(), message.first.low()) &&
               (window.className() == Button::kClass ||
                (window.className() == StaticControl::kClass && (window.style() & StaticControl::kMnemonic)));
    case msg::kPaint:
        window.validate();
        toolkit()->tell(message);
        return 0;
    default:
        return defaultProc(message);
    }
}

Answer core::staticProc(const Message& message)
{
    const auto setKind = [](Node& node, u32 kind) {
        node.style = (node.style & ~StaticControl::kKindMask) | kind;
    };
    switch (message.id) {
    case msg::kQueryDialogCode:
        return dialog_code::kStatic;
    case msg::kSetIcon:
        return modify(message.window, [&](Node& node) {
            node.icon = message.first.as<const Icon*>();
            setKind(node, StaticControl::kIcon);
        });
    case msg::kSetImage:
        return modify(message.window, [&](Node& node) {
            node.image = std::make_shared<const Image>(*message.first.as<const Image*>());
            setKind(node, StaticControl::kImage);
        });
    default:
        return controlProc(message);
    }
}

Answer core::buttonProc(const Message& message)
{
    const Button button{message.window};
    switch (message.id) {
    case msg::kQueryDialogCode:
        return dialogCodeOf(button);
    case msg::kSetDefault:
        return button.setStyle(message.first ? Button::kDefault : 0, Button::kDefault);
    case msg::kClick:
        click(button, message.first.as<bool>());
        return true;
    case msg::kSetCheck:
        setCheck(button, message.first.as<bool>());
        return true;
    case msg::kQueryCheck:
        return read(button, &Node::checked);
    case msg::kButton1Down:
    case msg::kButton1Up:
    case msg::kButton1DoubleClick:
        return buttonPointer(message);
    case msg::kKey:
        if (KeyEvent::from(message).pressed() == Key::Space)
            return button.send(msg::kClick, false);
        return controlProc(message);
    case msg::kFocus:
        setPressed(button, false);
        return controlProc(message);
    default:
        return controlProc(message);
    }
}

Answer core::textProc(const Message& message)
{
    switch (message.id) {
    case msg::kCreate:
        if (const std::string_view text = CreateEvent::from(message).spec.text; !text.empty())
            message.window.setText(text);
        return 0;
    case msg::kSetText:
        toolkit()->tell(message, std::string{*message.first.as<const std::string_view*>()});
        return true;
    case msg::kGetText:
        return ask(message);
    case msg::kQueryDialogCode:
        return read(message.window, &Node::kind) == Kind::MultiLine ? 0 : dialog_code::kEntry;
    case msg::kMatchMnemonic:
        return false;
    default:
        return widgetProc(message);
    }
}

Answer core::listProc(const Message& message)
{
    const ListBox list{message.window};
    if (message.id == msg::kContentWanted) {
        drawItem(list, message.first.as<int>(), unpackSize(message.second));
        return 0;
    }
    if (message.id == msg::kKey && KeyEvent::from(message).isEnter()) {
        // A dialog's default button has the first claim, or Enter would act twice.
        if (!controlProc(message))
            notifyOwner(list, Notice::Enter);
        return true;
    }
    if (message.id == msg::kInsertItem && (list.style() & ListBox::kOwnerDrawn) && list.count() == 0)
        toolkit()->tell({list, msg::kSetItemHeight, list.owner().send(msg::kMeasureItem, list.id()).low()});
    return widgetProc(message);
}

Answer core::comboProc(const Message& message)
{
    const ComboBox combo{message.window};
    const auto closeList = [&] {
        if (combo.isListShowing())
            combo.showList(false);
    };
    switch (message.id) {
    case msg::kCreate:
        createWindow({.className = kUnseenClass, .parent = combo, .owner = combo, .style = style::kVisible});
        break;
    case msg::kSize: {
        const Size size = SizeEvent::from(message).size;
        for (const Window entryPart : combo.children())
            entryPart.place({0, size.height - metric::controlHeight(), size.width, metric::controlHeight()});
        break;
    }
    case msg::kShowList:
        showComboList(combo, message.first.as<bool>());
        return true;
    case msg::kQueryListShowing:
        return read(combo, &Node::listShowing);
    case msg::kFocus:
    case msg::kShow:
    case msg::kEnable:
        if (!(message.id == msg::kFocus ? message.second : message.first))
            closeList();
        break;
    default:
        break;
    }
    return textProc(message);
}

Answer core::scrollBarProc(const Message& message)
{
    return widgetProc(message);
}

Answer core::tableProc(const Message& message)
{
    const Window table = message.window;
    if (message.id != msg::kContentWanted)
        return widgetProc(message);
    RowText text{.row = message.first.value()};
    // The row may have been removed since it came into view, and its owner must then not be asked.
    if (!ask(message))
        return 0;
    table.owner().send(msg::kQueryRowText, table.id(), &text);
    return ask({table, msg::kSetRowText, &text});
}

} // namespace lumaris::win
