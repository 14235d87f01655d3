// Standard frames: their controls, their layout and their procedure.
#include "platform/window/core/core.h"

#include <atomic>

namespace lumaris::win {

using namespace core;

namespace {

// A control that the frame does not have counts as unusable, just like a disabled one.
bool isUsable(const Tree& tree, const Node& frame, WindowId id)
{
    const Node* control = tree.find(tree.child(frame, id));
    return control && !control->has(style::kDisabled);
}

// Used both to carry commands out and to describe the frame in frameView, so the buttons on show
// agree with what works.
bool allows(const Tree& tree, const Node& frame, SystemCommand command)
{
    if (frame.has(style::kDisabled))
        return false;
    // Where there is a system menu, its items have a say: removing or disabling an item switches
    // the command off. A disabled menu window stops Close alone. Without a system menu these
    // checks are skipped.
    if (Node* menu = tree.find(tree.child(frame, frame::kSystemMenuId))) {
        const MenuItem* item = findItem(menu->menu, toNumber(command));
        if (!item || !item->enabled || (command == SystemCommand::Close && menu->has(style::kDisabled)))
            return false;
    }
    switch (command) {
    case SystemCommand::Minimize:
        return (frame.frame.flags & frame::kMinimizeButton) && isUsable(tree, frame, frame::kMinMaxId);
    case SystemCommand::Maximize:
        return (frame.frame.flags & frame::kMaximizeButton) && isUsable(tree, frame, frame::kMinMaxId);
    default:
        return true;
    }
}

void carryOut(Frame frame, SystemCommand command)
{
    {
        const Tree tree;
        const Node* node = tree.find(frame);
        // A frame without a title bar has no buttons, and leaves the keys for them to the frame around it.
        if (!node || !(node->frame.flags & frame::kTitleBar) || !allows(tree, *node, command))
            return;
    }
    switch (command) {
    case SystemCommand::Close:
        (frame.client() ? frame.client() : Window{frame}).post(msg::kClose);
        // Close was merely posted: whether the window goes is up to the procedure that handles the
        // message, after this command has returned.
        break;
    case SystemCommand::Minimize:
        frame.minimize();
        break;
    case SystemCommand::Maximize:
        frame.maximize();
        break;
    case SystemCommand::Restore:
        frame.restore();
        break;
    }
}

/// The room that the frame's own parts take from the client on each side.
struct Margins {
    // marginsOf fills these by position, so the order of the fields matters.
    int left, bottom, right, top;
};

Margins marginsOf(Frame frame)
{
    // With a border of 4, a title of 20 and a visible menu bar 22 high, the top margin is 46. The
    // title is counted whether or not there is a menu.
    const Insets insets = read(frame, insetsOf);
    // A hidden bar gives its room to the client.
    const auto bar = [](Window window, int thickness) { return window.isVisible() ? thickness : 0; };
    return {insets.border, insets.border + bar(frame.horizontalScrollBar(), metric::kScrollBarThickness),
            insets.border + bar(frame.verticalScrollBar(), metric::kScrollBarThickness),
            insets.border + insets.title + bar(frame.menu(), metric::menuBarHeight())};
}

void layOut(Frame frame)
{
    // A minimised frame has no room to share out, and one that is being destroyed may already have
    // lost some of its parts.
    if (frame.isMinimized() || read(frame, &Node::destroying))
        return;
    constexpr u32 kMoveAndSize = place::kMove | place::kSize;
    constexpr int kBar = metric::kScrollBarThickness;
    const Size size = frame.size();
    const Margins margins = marginsOf(frame);
    // The y axis points up, so the bottom margin gives the client's lower edge, and the height
    // less the top margin its upper one.
    const Rect client =
        Rect::fromEdges(margins.left, margins.bottom, size.width - margins.right, size.height - margins.top);

    // The menu bar spans the full width between the borders, above the vertical scroll bar as
    // well, hence twice the left margin rather than left and right.
    frame.menu().place({client.x, client.top(), size.width - 2 * margins.left, metric::menuBarHeight()});
    frame.verticalScrollBar().place({client.right(), client.y, kBar, client.height}, kMoveAndSize);
    frame.horizontalScrollBar().place({client.x, client.y - kBar, client.width, kBar}, kMoveAndSize);
    // Last, since its size handler may size the frame again.
    frame.client().place(client, kMoveAndSize);
}

Answer scrollByWheel(Frame frame, const Message& message)
{
    const WheelEvent wheel = WheelEvent::from(message);
    // Shift turns the wheel sideways. The bar gets the wheel message itself, and a disabled bar
    // leaves it with an empty answer.
    const bool sideways = (wheel.modifiers & key::kShift) != 0;
    const ScrollBar bar = sideways ? frame.horizontalScrollBar() : frame.verticalScrollBar();
    return bar.isEnabled() ? bar.send(message) : Answer{};
}

// These are the messages that a program handles in its client procedure although they arrive at
// the frame. Private messages, from kUser upwards, go the same way. A new message meant for
// clients has to be added here, or it ends in defaultProc.
bool goesToClient(MessageId id)
{
    switch (id) {
    case msg::kClose:
    case msg::kCommand:
    case msg::kHelp:
    case msg::kInitMenu:
    case msg::kVerticalScroll:
    case msg::kHorizontalScroll:
    case msg::kActivate:
    case msg::kQueryKeysHelp:
    case msg::kHelpError:
        return true;
    default:
        return id >= msg::kUser;
    }
}

MenuTemplate systemMenuItems()
{
    // The item ids are the command numbers themselves, which is how allows finds the item that
    // belongs to a command.
    return {submenu(frame::kSystemMenuId, "System",
                    {menuItem(toNumber(SystemCommand::Restore), "~Restore"),
                     menuItem(toNumber(SystemCommand::Minimize), "Mi~nimize"),
                     menuItem(toNumber(SystemCommand::Maximize), "Ma~ximize"),
                     menuItem(toNumber(SystemCommand::Close), "~Close")})};
}

void createControls(Frame frame, const FrameSpec& spec)
{
    // One matching flag is enough to create the control; with none, the result is an empty window.
    const auto add = [&](u32 flags, std::string_view className, WindowId id, u32 classStyle = 0) {
        if ((spec.flags & flags) == 0)
            return Window{};
        return createWindow({className, frame, frame, id, {}, style::kVisible | classStyle});
    };
    // A title bar brings the system menu with it even without kSystemMenu, so its items take part
    // in allows for such a frame.
    modify(add(frame::kSystemMenu | frame::kTitleBar, kUnseenClass, frame::kSystemMenuId),
           [](Node& node) { node.menu = systemMenuItems(); });
    add(frame::kTitleBar, kUnseenClass, frame::kTitleBarId);
    add(frame::kMinMax, kUnseenClass, frame::kMinMaxId);
    add(frame::kVerticalScroll, ScrollBar::kClass, frame::kVerticalScrollId, ScrollBar::kVertical);
    add(frame::kHorizontalScroll, ScrollBar::kClass, frame::kHorizontalScrollId);

    // Without a template the bar starts empty, for pull-downs that are inserted later.
    const Window bar = add(frame::kMenu, kMenuClass, frame::kMenuId);
    if (!spec.resources)
        return;
    if (const MenuTemplate* items = spec.resources->menu(spec.id))
        modify(bar, [&](Node& node) { node.menu = *items; });
    // The table is used only if the frame also asks for it with kAccelerators; having it in the
    // resources is not enough.
    if (const AcceleratorTable* table = spec.resources->accelerators(spec.id);
        table && (spec.flags & frame::kAccelerators))
        frame.addAccelerators(*table);
    if (spec.flags & frame::kIcon)
        frame.setIcon(spec.resources->icon(spec.id));
}

/// Two thirds of the parent, each frame a little below and right of the one before.
Rect defaultRect(Window parent)
{
    constexpr int kSteps = 5;
    // Atomic, since frames may be created on several threads at once.
    static std::atomic<int> count = 0;
    // The steps run through -2, -1, 0, 1 and 2 title heights and then start over, so the seventh
    // frame, with a count of 6, is placed at -1. The offset is negated for y because a smaller y
    // is lower.
    const int offset = (count++ % kSteps - kSteps / 2) * metric::kTitleBarHeight;
    const Size room = parent.size();
    return centered({room.width * 2 / 3, room.height * 2 / 3}, parent, {}).moved({offset, -offset});
}

} // namespace

Insets core::insetsOf(const Node& frame)
{
    const u32 flags = frame.frame.flags;
    Insets insets;
    // The wide border wins if a frame has flags for both kinds.
    if (flags & (frame::kSizingBorder | frame::kDialogBorder))
        insets.border = metric::kSizingBorder;
    else if (flags & frame::kBorder)
        insets.border = metric::kBorder;
    if (flags & frame::kTitleBar)
        insets.title = metric::kTitleBarHeight;
    return insets;
}

bool core::isFramePart(Window window)
{
    const WindowId id = window.id();
    // Rests on the ids of the frame's parts being numbered in one run just below that of the
    // client. A new part needs an id inside this range.
    return id >= frame::kSystemMenuId && id < frame::kClientId;
}

FrameView core::frameView(const Tree& tree, Window window, const Node& node)
{
    const Insets insets = insetsOf(node);
    const std::vector<Window>& active = tree->activeFrames;
    Size minimum = node.frame.minimumSize;
    // For a frame on the desktop the minimum is given for the room inside border and title: 200 by
    // 150 with a border of 4 and a title of 20 becomes 192 by 122.
    if (node.parent == kDesktop)
        minimum = {minimum.width - 2 * insets.border, minimum.height - 2 * insets.border - insets.title};
    // A frame counts as active anywhere in the chain of active frames, so a frame and the one
    // around it can both be active. An owner that is not showing is left out.
    return {.state = node.frame.state,
            .border = insets.border,
            .titleHeight = insets.title,
            .sizable = (node.frame.flags & frame::kSizingBorder) != 0,
            .dialog = node.frame.dialog != nullptr,
            .active = std::find(active.begin(), active.end(), window) != active.end(),
            .titleEnabled = isUsable(tree, node, frame::kTitleBarId),
            .canClose = allows(tree, node, SystemCommand::Close),
            .canMinimize = allows(tree, node, SystemCommand::Minimize),
            .canMaximize = allows(tree, node, SystemCommand::Maximize),
            .minimumSize = minimum,
            .ownerFrame = tree.isShowing(tree.topLevel(node.owner)) ? tree.topLevel(node.owner) : Window{},
            .placements = node.frame.placements};
}

Rect core::centered(Size size, Window parent, Window over)
{
    const Rect room = parent.bounds();
    // Without a showing window to centre over, the middle of the parent is used. Otherwise the
    // centre is first mapped into the parent's coordinates.
    const Point center = over.isShowing() ? over.mapTo(parent, over.bounds().center()) : room.center();
    // If it does not fit, its title bar must.
    const int x = std::max(std::min(center.x - size.width / 2, room.width - size.width), 0);
    // The upper limit is applied last, so it wins when the size is too large: a height of 700 in a
    // room of 600 gives y = -100, which keeps the top edge at 600 and lets the bottom hang out.
    const int y = std::min(std::max(center.y - size.height / 2, 0), room.height - size.height);
    return Rect::at({x, y}, size);
}

Answer core::frameProc(const Message& message)
{
    const Frame frame{message.window};
    switch (message.id) {
    case msg::kSize:
    case msg::kUpdateFrame:
        layOut(frame);
        return 0;
    case msg::kSystemCommand:
        carryOut(frame, static_cast<SystemCommand>(message.first.low()));
        return 0;
    case msg::kWheel:
        return scrollByWheel(frame, message);
    case msg::kShow:
        return frame.client().send(message);
    // A frame passes the focus on to its client as soon as it gains it. A loss needs nothing here.
    case msg::kFocus:
        if (FocusEvent::from(message).gained && frame.client())
            frame.client().setFocus();
        return 0;
    default:
        break;
    }
    // A frame without a client falls through to the default handling, even for messages on the
    // list.
    if (const Window client = frame.client(); client && goesToClient(message.id))
        return client.send(message);
    return defaultProc(message);
}

Frame core::createBareFrame(std::string_view className, const FrameSpec& spec)
{
    const Frame frame{createWindow({className, spec.parent, spec.owner, spec.id, spec.title})};
    if (!frame)
        return {};
    // The flags are set before the controls are created, but after createWindow, so whatever runs
    // during the creation of the frame still finds none.
    modify(frame, [&](Node& node) { node.frame.flags = spec.flags; });
    createControls(frame, spec);
    return frame;
}

Frame createFrame(const FrameSpec& spec)
{
    const Frame frame = createBareFrame(kFrameClass, spec);
    if (!frame)
        return {};
    const bool hasClient = !spec.clientClass.empty();
    const u32 clientStyle = spec.clientStyle | style::kVisible;
    if (hasClient &&
        !createWindow({spec.clientClass, frame, frame, frame::kClientId, {}, clientStyle, {}, spec.data})) {
        // Destroying the frame may change the last error, so the one that explains the failure is
        // saved and put back.
        const Error error = lastError();
        frame.destroy();
        setLastError(error);
        return {};
    }
    // The default place is for a frame that still has no size. One that the client has sized while
    // being created keeps that size.
    if ((spec.flags & frame::kDefaultPlacement) && frame.rect().empty())
        frame.place(defaultRect(spec.parent), place::kMove | place::kSize);
    // The client's creation handler may have sized the frame before there was a client to fit.
    if (!frame.rect().empty())
        frame.send(msg::kUpdateFrame);
    return frame;
}

Frame Frame::around(Window window)
{
    const std::vector<Window> frames = Tree{}.framesAround(window);
    // The frames run from the outermost to the innermost, so the last is the nearest. A frame is
    // around itself, which handOver relies on.
    return frames.empty() ? Frame{} : Frame{frames.back()};
}

Rect Frame::restoreRect() const
{
    return read(*this, [](const Node& node) {
        // In the normal state the live rectangle is the one to restore; the stored one counts only
        // while the frame is minimised or maximised.
        return node.frame.state == FrameState::Normal ? node.rect : node.frame.restoreRect;
    });
}

Size Frame::sizeForClient(Size client) const
{
    // The reverse of layOut, for the bars that are visible now: a client of 400 by 300 with
    // margins of 4 left and right, 20 below and 24 above needs 408 by 344.
    const Margins margins = marginsOf(*this);
    return {client.width + margins.left + margins.right, client.height + margins.bottom + margins.top};
}

int Frame::widthForTitle() const
{
    std::string title;
    int decoration = 0;
    {
        const Tree tree;
        const Node* node = tree.find(*this);
        if (!node || !(node->frame.flags & frame::kTitleBar))
            return 0;
        const Insets insets = insetsOf(*node);
        // Close always shows; the other two as the frame allows them, and restore on a minimised one.
        const bool minimized = node->frame.state == FrameState::Minimized;
        const int buttons = 1 + int{allows(tree, *node, SystemCommand::Maximize)} +
                            int{minimized || allows(tree, *node, SystemCommand::Minimize)};
        const int icon = node->icon ? metric::kTitleIconSide + metric::kTitlePadding : 0;
        // Each button is as wide as the title is high. With a border of 4, padding of 6, no icon
        // and three buttons of 20, the decoration takes 8 + 12 + 60 = 80.
        decoration = 2 * insets.border + 2 * metric::kTitlePadding + icon + buttons * insets.title;
        title = node->text;
    }
    return decoration + Font{.bold = true}.textWidth(title);
}

bool Frame::setIcon(const Icon* icon) const
{
    // The pointer is stored, not the picture, so the icon must outlive its use by the frame.
    return modify(*this, [&](Node& node) { node.icon = icon; });
}

bool Frame::addAccelerators(const AcceleratorTable& table) const
{
    return modify(*this, [&](Node& node) {
        // The newest come first, and so win.
        node.frame.accelerators.insert(node.frame.accelerators.begin(), table.begin(), table.end());
    });
}

bool Frame::removeAccelerators(u16 firstCommand, u16 lastCommand) const
{
    return modify(*this, [&](Node& node) {
        // Both ends of the range are included, and the table that an accelerator came from makes
        // no difference. A range that runs backwards removes nothing.
        std::erase_if(node.frame.accelerators, [&](const Accelerator& accelerator) {
            return accelerator.command >= firstCommand && accelerator.command <= lastCommand;
        });
    });
}

} // namespace lumaris::win
