// "MoveButton": a push button of a dialog that moves, copies or deletes the selected item of a list box,
// within it or into a second one, and is enabled only while that makes sense. The control holds an inner
// push button, which carries its text and id, and watches both lists through a subclass.
#include "desktop/forms/index/move_button.h"

#include "desktop/common/error_log.h"
#include "outside/desktop-common/memory.h"

#include <algorithm>

namespace lumaris::indexform {
namespace {

constexpr win::MessageId kSetUp = 4097;
constexpr win::MessageId kItemInserted = 4098;
constexpr win::MessageId kItemDeleted = 4099;
constexpr win::MessageId kListChanged = 4100;
constexpr win::MessageId kPassFocus = 4196;

struct MoveButtonData {
    u16 sourceId = 0;
    win::ListBox source;
    u16 targetId = 0;
    win::ListBox target;
    int sourceSelection = win::ItemList::kNone;
    int targetSelection = win::ItemList::kNone;
    win::Button inner;
    int sourceCount = 0;
    int targetCount = 0;
    const win::Icon* handle = nullptr; ///< Given as to a static control; kept, not drawn.
    MoveAction action = MoveAction::Move;
    MovePosition position = MovePosition::Below;
    bool multiple = false;
};

win::WindowProc listClassProc()
{
    static const win::WindowProc procedure = [] {
        const auto found = win::findClass(win::ListBox::kClass);
        return found ? found->procedure : win::defaultProc;
    }();
    return procedure;
}

win::WindowProc buttonClassProc()
{
    static const win::WindowProc procedure = [] {
        const auto found = win::findClass(win::Button::kClass);
        return found ? found->procedure : win::defaultProc;
    }();
    return procedure;
}

MoveButtonData* dataOf(win::Window window)
{
    return window.className() == kMoveButtonClass ? window.data<MoveButtonData>() : nullptr;
}

void tellMoveButtons(win::Window list, win::MessageId notice)
{
    for (const win::Window sibling : list.parent().children()) {
        if (sibling.className() == kMoveButtonClass)
            sibling.post(notice, list);
    }
}

win::Answer listProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kKey: {
        const win::KeyEvent key = win::KeyEvent::from(message);
        if (key.isEnter()) {
            message.window.parent().post(
                win::ControlEvent{message.window.id(), win::Notice::Enter, message.window}.message());
            return 1;
        }
        tellMoveButtons(message.window, kListChanged);
        break;
    }
    case win::msg::kInsertItem:
        tellMoveButtons(message.window, kItemInserted);
        break;
    case win::msg::kDeleteItem:
        tellMoveButtons(message.window, kItemDeleted);
        break;
    case win::msg::kSelectItem:
    case win::msg::kButton1Down:
    case win::msg::kButton1Up:
    case win::msg::kButton2Down:
    case win::msg::kButton2Up:
    case win::msg::kButton3Down:
    case win::msg::kButton3Up:
        tellMoveButtons(message.window, kListChanged);
        break;
    default:
        break;
    }
    return listClassProc()(message);
}

void updateState(win::Window button, MoveButtonData& data)
{
    bool enabled = button.isEnabled();
    if (data.source == data.target) {
        const int selection = data.sourceSelection;
        if (data.position == MovePosition::Below)
            enabled = selection != win::ItemList::kNone && selection < data.sourceCount - 1;
        else if (data.position == MovePosition::Above)
            enabled = selection > 0;
    } else {
        const bool sorted =
            data.position == MovePosition::Ascending || data.position == MovePosition::Descending;
        enabled = data.sourceSelection != win::ItemList::kNone &&
                  !(data.targetSelection == win::ItemList::kNone && data.targetCount > 0 && !sorted &&
                    data.action != MoveAction::Delete);
    }
    data.inner.enable(enabled);
    button.enable(enabled);
}

void onListNotice(win::Window button, MoveButtonData& data, const win::Message& message)
{
    const win::Window list = message.first.as<win::Window>();
    const bool isSource = list == data.source;
    const bool isTarget = list == data.target;
    if (!isSource && !isTarget)
        return;
    if (message.id != kListChanged) {
        if (isSource)
            data.sourceCount = data.source.count();
        if (isTarget)
            data.targetCount = data.target.count();
    }
    if (isSource)
        data.sourceSelection = data.source.selected();
    if (isTarget)
        data.targetSelection = data.target.selected();
    updateState(button, data);
}

int targetIndex(const MoveButtonData& data)
{
    const int selection = data.target.selected();
    switch (data.position) {
    case MovePosition::Above:
        return std::max(selection - 1, 0);
    case MovePosition::Below:
        return selection + 1;
    case MovePosition::AtSelection:
        return std::max(selection, 0);
    case MovePosition::Ascending:
        return win::ItemList::kAscending;
    case MovePosition::Descending:
        return win::ItemList::kDescending;
    }
    return win::ItemList::kAtEnd;
}

void onPress(win::Window button, MoveButtonData& data)
{
    // Every item that was selected at the press moves once, whatever the moves do to the selection.
    std::vector<win::Param> chosen;
    for (int index = data.source.selected(); index != win::ItemList::kNone;
         index = data.source.selected(index)) {
        chosen.push_back(data.source.itemHandle(index));
        if (!data.multiple)
            break;
    }
    for (const win::Param handle : chosen) {
        int from = win::ItemList::kNone;
        for (int index = 0; index < data.source.count(); ++index) {
            if (data.source.itemHandle(index) == handle) {
                from = index;
                break;
            }
        }
        if (from == win::ItemList::kNone)
            continue;
        if (data.source == data.target && data.multiple)
            data.target.select(from);
        const int to = MoveListItem(data.source, data.target, from, data.action, targetIndex(data));
        button.owner().send(kMovedNotice, win::Param::words(data.sourceId, from),
                            win::Param::words(data.targetId, to));
    }
    data.inner.setFocus();
}

win::Answer innerButtonProc(const win::Message& message)
{
    if (message.id == win::msg::kFocus) {
        const win::FocusEvent focus = win::FocusEvent::from(message);
        const win::Window moveButton = message.window.parent();
        if (focus.gained) {
            for (const win::Window sibling : moveButton.parent().children()) {
                if (sibling != moveButton && sibling.className() == win::Button::kClass &&
                    win::Button{sibling}.isDefault())
                    win::Button{sibling}.setDefault(false);
            }
            win::Button{message.window}.setDefault(true);
        } else {
            win::Button{message.window}.setDefault(false);
        }
    }
    return buttonClassProc()(message);
}

bool onCreate(const win::Message& message)
{
    const win::CreateEvent event = win::CreateEvent::from(message);
    const auto* controlData = event.data.as<const std::vector<u16>*>();
    auto data = std::make_unique<MoveButtonData>();
    if (controlData && controlData->size() >= 5) {
        data->action = static_cast<MoveAction>((*controlData)[1]);
        data->position = static_cast<MovePosition>((*controlData)[2]);
        data->sourceId = (*controlData)[3];
        data->targetId = (*controlData)[4];
    }
    ErrorChain chain = 0;
    data->inner = win::createControl<win::Button>(
        {.parent = message.window,
         .owner = message.window,
         .id = event.spec.id,
         .text = event.spec.text,
         .style = (event.spec.style & ~win::style::kTabStop) | win::style::kVisible,
         .rect = win::Rect::at({}, event.spec.rect.size()),
         .behind = true});
    if (!data->inner) {
        ErrorLog{movebutton::kFnCreate, &chain}.failure(2, {called::kCreateWindow, win::lastError()},
                                                        movebutton::kInnerButtonFailed);
        return false;
    }
    data->inner.disable();
    message.window.disable();
    data->inner.subclass(innerButtonProc);
    message.window.setWord(0, data.release());
    message.window.post(kSetUp);
    return true;
}

void onSetUp(win::Window button, MoveButtonData& data)
{
    const win::Window dialog = button.parent();
    data.source = win::ListBox{dialog.child(data.sourceId)};
    data.target = win::ListBox{dialog.child(data.targetId)};
    data.sourceCount = data.source.count();
    data.targetCount = data.target.count();
    data.multiple = (data.source.style() & win::ListBox::kMultiple) != 0;
    // The list procedure hands on to the class's own, so a second MoveButton on a list changes nothing.
    data.source.subclass(listProc);
    data.target.subclass(listProc);
    button.post(kListChanged, data.source);
    button.post(kListChanged, data.target);
}

} // namespace

bool RegisterMoveButton(ErrorChain* chain)
{
    if (win::registerClass(kMoveButtonClass, {MoveButtonWndProc, win::style::kSizeRedraw, 4}))
        return true;
    ErrorLog{movebutton::kFnRegister, chain}.failure(1, called::kRegisterClass, movebutton::kRegisterFailed,
                                                     {std::string{kMoveButtonClass}});
    return false;
}

win::Answer MoveButtonWndProc(const win::Message& message)
{
    if (message.id == win::msg::kCreate)
        return onCreate(message) ? 0 : 1;
    MoveButtonData* data = dataOf(message.window);
    if (!data)
        return win::defaultProc(message);
    switch (message.id) {
    case win::msg::kDestroy:
        message.window.setWord(0, nullptr);
        delete data;
        return win::defaultProc(message);
    case kSetUp:
        onSetUp(message.window, *data);
        return 0;
    case kItemInserted:
    case kItemDeleted:
    case kListChanged:
        onListNotice(message.window, *data, message);
        return 0;
    case win::msg::kCommand:
        onPress(message.window, *data);
        return 0;
    case win::msg::kSize:
        data->inner.place(win::Rect::at({}, win::SizeEvent::from(message).size), win::place::kSize);
        return 0;
    case win::msg::kFocus:
        if (win::FocusEvent::from(message).gained)
            message.window.post(kPassFocus);
        return 0;
    case kPassFocus:
        data->inner.setFocus();
        return 0;
    case win::msg::kSetIcon:
        data->handle = message.first.as<const win::Icon*>();
        message.window.invalidate();
        return 1;
    case win::msg::kEnable:
        message.window.invalidate();
        return win::defaultProc(message);
    case win::msg::kQueryDialogCode:
    case win::msg::kMatchMnemonic:
    case win::msg::kClick:
    case win::msg::kSetDefault:
        return data->inner.send(message);
    default:
        return win::defaultProc(message);
    }
}

int MoveListItem(win::ListBox source, win::ListBox target, int index, MoveAction action, int position)
{
    const std::string text = source.itemText(index).substr(0, 64);
    const win::Param handle = source.itemHandle(index);
    if (action != MoveAction::Copy)
        source.remove(index);
    if (action == MoveAction::Delete)
        return win::ItemList::kNone;
    const int placed = target.insert(text, position, handle);
    if (placed < 0) {
        LibReportNoMemory(nullptr);
        return win::ItemList::kNone;
    }
    target.select(placed);
    return placed;
}

} // namespace lumaris::indexform
