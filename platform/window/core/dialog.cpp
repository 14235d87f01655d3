// Loading and running dialogs and message boxes.
#include "platform/kernel/code_page.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/testing.h"
#include "platform/window/core/core.h"
#include "platform/window/core/dialog_layout.h"

#include <cstdio>

namespace lumaris::win {

using namespace core;

namespace {

constexpr int kMargin = 14;
constexpr int kSide = metric::kDialogBorder + kMargin;

std::shared_ptr<DialogData> dataOf(Window dialog)
{
    return read(dialog, [](const Node& node) { return node.frame.dialog; });
}

Size outerSize(const Cell& root)
{
    return {root.natural.width + 2 * kSide, root.natural.height + 2 * kSide + metric::kTitleBarHeight};
}

void arrangeIn(Cell& root, Size size)
{
    const Rect room{kSide, kSide, size.width - 2 * kSide, size.height - 2 * kSide - metric::kTitleBarHeight};
    if (root.item->kind == LayoutItem::Kind::Grid)
        arrange(root, room);
    else
        root.rect = room;
}

void placeControls(const Cell& cell)
{
    if (cell.window)
        cell.window.place(cell.rect, place::kMove | place::kSize);
    for (const Cell& inner : cell.cells)
        placeControls(inner);
}

/// Sizes the dialog to its contents around its present centre, and lays those out.
void fit(Window dialog, DialogData& data)
{
    measure(data.root);
    const Size needed = outerSize(data.root);
    const Rect old = dialog.rect();
    modify(dialog, [&](Node& node) { node.frame.minimumSize = needed; });
    // One that the user sees, or may have sized, never shrinks.
    const bool keeps = dialog.isVisible() || data.root.growsDown;
    const Size size =
        keeps ? Size{std::max(needed.width, old.width), std::max(needed.height, old.height)} : needed;
    if (size != old.size()) {
        const Point shift{(old.width - size.width) / 2, (old.height - size.height) / 2};
        dialog.place(Rect::at(old.origin() + shift, size), place::kMove | place::kSize);
    }
    arrangeIn(data.root, dialog.size());
    placeControls(data.root);
}

/// Neighbouring radio buttons form a group, and so do neighbouring push buttons.
bool continuesGroup(const Cell* previous, const LayoutItem& item)
{
    return previous && item.className == Button::kClass && previous->item->className == Button::kClass &&
           (item.style & Button::kKindMask) == (previous->item->style & Button::kKindMask);
}

/// Each control goes behind the earlier ones, so the stacking order is the order of Tab and a box is behind
/// its contents.
bool createControls(Window dialog, const Resources& resources, Cell& cell, const Cell* previous)
{
    for (size_t i = 0; i < cell.cells.size(); ++i) {
        if (!createControls(dialog, resources, cell.cells[i], i > 0 ? &cell.cells[i - 1] : nullptr))
            return false;
    }
    const LayoutItem& item = *cell.item;
    if (item.className.empty())
        return true;
    const u32 style = item.style | (continuesGroup(previous, item) ? 0 : style::kGroup);
    cell.window = createWindow(
        {item.className, dialog, dialog, item.id, item.text, style, cell.rect, &item.data, true});
    if (item.iconId != 0)
        StaticControl{cell.window}.setIcon(resources.icon(item.iconId));
    return static_cast<bool>(cell.window);
}

Answer handleOwnMessage(const Message& message)
{
    const std::shared_ptr<DialogData> data = dataOf(message.window);
    if (!data || !data->ready)
        return 0;
    if (message.id == msg::kUpdateFrame) {
        fit(message.window, *data);
    } else {
        arrangeIn(data->root, message.window.size());
        placeControls(data->root);
    }
    return 0;
}

std::vector<BoxButton> buttonsOf(const BoxSpec& spec)
{
    const BoxButton ok{BoxAnswer::Ok, "OK"};
    const BoxButton cancel{BoxAnswer::Cancel, "Cancel"};
    const BoxButton yes{BoxAnswer::Yes, "~Yes"};
    const BoxButton no{BoxAnswer::No, "~No"};
    const BoxButton retry{BoxAnswer::Retry, "~Retry"};
    std::vector<BoxButton> buttons{ok};
    switch (spec.style & box::kButtonMask) {
    case box::kOkCancel:
        buttons = {ok, cancel};
        break;
    case box::kRetryCancel:
        buttons = {retry, cancel};
        break;
    case box::kCancel:
        buttons = {cancel};
        break;
    case box::kYesNo:
        buttons = {yes, no};
        break;
    case box::kYesNoCancel:
        buttons = {yes, no, cancel};
        break;
    default:
        break;
    }
    for (size_t i = 0; i < std::min(buttons.size(), spec.buttonTexts.size()); ++i)
        buttons[i].text = spec.buttonTexts[i];
    return buttons;
}

BoxAnswer printBox(const BoxSpec& spec)
{
    std::string line{spec.title};
    line.append(line.empty() ? "" : ": ").append(spec.text).append("\n");
    std::fputs(kernel::CodePage::current().toUtf8(line).c_str(), stderr);
    return BoxAnswer::Cancel;
}

void blockOwner(Window window)
{
    const Tree tree;
    Node* node = tree.find(window);
    if (!node)
        return;
    node->frame.modal = true;
    tree->capture = {};
    const Window blocked = node->parent == kDesktop ? tree.topLevel(node->owner) : node->owner;
    if (Node* target = tree.find(blocked); target && !isRoot(blocked) && blocked != window)
        target->blockers.push_back(window);
}

void unblock(Window window)
{
    const Tree tree;
    for (auto& [other, node] : tree->nodes)
        std::erase(node.blockers, window);
}

} // namespace

void core::runModal(Window window, const std::function<bool()>& ended)
{
    blockOwner(window);
    const kernel::ScopeExit release{[window] { unblock(window); }};
    window.place(Placement{place::kShow | place::kActivate});
    dispatchUntil([&] { return ended() || !window.alive(); });
}

void core::contentChanged(Window control)
{
    const Window parent = control.parent();
    if (dataOf(parent) && !read(control, &Node::isFrame))
        parent.send(msg::kUpdateFrame);
}

Dialog loadDialog(const DialogSpec& spec)
{
    const DialogTemplate* source = spec.resources ? spec.resources->dialog(spec.id) : nullptr;
    if (!source) {
        setLastError(Error::NoSuchResource);
        return {};
    }
    if (!requireDisplay())
        return {};
    // Making a dialog is a call of the display, where a test can plan the failure of one dialog.
    if (kernel::testing::isFaultPlanned() && kernel::failed(kernel::testing::passDeviceFaultPoint(
                                                 "DISPLAY LOADDIALOG " + std::to_string(spec.id)))) {
        setLastError(Error::CreationRefused);
        return {};
    }
    const auto data = std::make_shared<DialogData>(source->content);
    measure(data->root);
    const u32 border = data->root.growsDown ? frame::kSizingBorder : frame::kDialogBorder;
    const Dialog dialog{createBareFrame(kDialogClass, {.parent = spec.parent,
                                                       .owner = spec.owner,
                                                       .flags = frame::kTitleBar | border,
                                                       .title = source->title,
                                                       .id = spec.id})};
    if (!modify(dialog, [&](Node& node) { node.frame.dialog = data; }))
        return {};

    const Window over = spec.parent == kDesktop ? spec.owner.topLevel() : spec.owner;
    dialog.place(centered(outerSize(data->root), spec.parent, over), place::kMove | place::kSize);
    arrangeIn(data->root, dialog.size());
    if (!createControls(dialog, *spec.resources, data->root, nullptr)) {
        dialog.destroy();
        setLastError(Error::CreationRefused);
        return {};
    }
    data->ready = true;
    fit(dialog, *data);

    dialog.subclass(spec.procedure);
    dialog.send(msg::kInitDialog, {}, spec.data);
    return dialog;
}

int runDialog(const DialogSpec& spec)
{
    const Dialog dialog = loadDialog(spec);
    if (!dialog)
        return kDialogFailed;
    const int result = dialog.run();
    dialog.destroy();
    return result;
}

int Dialog::run() const
{
    const Dialog dialog = *this;
    int result = kDialogCancel;
    call([&] {
        const std::shared_ptr<DialogData> data = dataOf(dialog);
        if (!data)
            return;
        if (!data->result)
            runModal(dialog, [&] { return data->result.has_value(); });
        result = std::exchange(data->result, std::nullopt).value_or(kDialogCancel);
        dialog.hide();
    });
    return result;
}

bool Dialog::end(int result) const
{
    const Dialog dialog = *this;
    return call([&] {
        if (const std::shared_ptr<DialogData> data = dataOf(dialog))
            data->result = result;
        // First, so that the owner can take the focus back.
        unblock(dialog);
        dialog.hide();
    });
}

Answer defaultDialogProc(const Message& message)
{
    const Dialog dialog{message.window};
    switch (message.id) {
    case msg::kCommand:
        dialog.end(CommandEvent::from(message).id);
        return 0;
    case msg::kClose:
        dialog.post(msg::kCommand, kDialogCancel);
        return 0;
    case msg::kKey:
        return handleDialogKey(dialog, KeyEvent::from(message));
    case msg::kSize:
    case msg::kUpdateFrame:
        return handleOwnMessage(message);
    case msg::kFocus:
        if (FocusEvent::from(message).gained)
            focusFirstControl(dialog);
        return 0;
    default:
        return frameProc(message);
    }
}

Answer core::boxProc(const Message& message)
{
    const Window box = message.window;
    switch (message.id) {
    case msg::kCommand:
        box.setWord(0, CommandEvent::from(message).id);
        return 0;
    case msg::kKey:
        // Only the driver's keys come this way; the toolkit's box takes the real ones itself.
        toolkit()->tell(message);
        return true;
    default:
        return defaultProc(message);
    }
}

BoxAnswer messageBox(const BoxSpec& spec)
{
    if (isUnattended() || !hasDisplay())
        return printBox(spec);
    const Window box =
        createWindow({kBoxClass, kDesktop, spec.owner, spec.id, spec.title, spec.style & UINT16_MAX});
    modify(box, [&](Node& node) {
        node.boxText = spec.text;
        node.boxButtons = buttonsOf(spec);
        node.help = spec.help;
    });
    runModal(box, [box] { return static_cast<bool>(box.word(0)); });
    const Param answer = box.word(0);
    box.destroy();
    return answer ? answer.as<BoxAnswer>() : BoxAnswer::Cancel;
}

} // namespace lumaris::win
