// Moving, sizing, showing and stacking windows, and the states of frames.
#include "platform/kernel/process.h"
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

constexpr u32 kStateFlags = place::kMinimize | place::kMaximize | place::kRestore;
constexpr int kMinimizedWidth = 190;
/// Sizes travel in the halves of a message parameter.
constexpr int kMaxExtent = 0x7FFF;

/// A placement by the user is already on the screen.
enum class By { Program, User };

struct Change {
    u32 flags = 0;
    Size oldSize;
    Size size;
};

/// The decoration that the host draws, and which the toolkit's widget therefore lacks.
Insets hostInsets(const Node& node)
{
    return node.parent == kDesktop && node.isFrame() ? insetsOf(node) : Insets{};
}

/// Minimised inner frames line up along the bottom of their parent.
Rect minimizedRect(const Tree& tree, const Node& node)
{
    const Insets insets = insetsOf(node);
    Rect slot{0, 0, kMinimizedWidth, insets.title + 2 * insets.border};
    const Node& parent = *tree.find(node.parent);
    const auto occupies = [&](Window sibling) {
        const Node& other = *tree.find(sibling);
        return &other != &node && other.frame.state == FrameState::Minimized && other.rect.intersects(slot);
    };
    while (std::any_of(parent.children.begin(), parent.children.end(), occupies)) {
        slot.x += slot.width;
        if (slot.right() > parent.rect.width)
            slot = {0, slot.top(), slot.width, slot.height};
    }
    return slot;
}

FrameState requestedState(const Node& node, u32 flags)
{
    if (!node.isFrame() || (flags & kStateFlags) == 0)
        return node.frame.state;
    if (flags & place::kMinimize)
        return FrameState::Minimized;
    return flags & place::kMaximize ? FrameState::Maximized : FrameState::Normal;
}

Rect merged(Rect rect, const Placement& placement)
{
    if (placement.flags & place::kMove)
        rect = Rect::at(placement.rect.origin(), rect.size());
    if (placement.flags & place::kSize) {
        rect.width = std::clamp(placement.rect.width, 0, kMaxExtent);
        rect.height = std::clamp(placement.rect.height, 0, kMaxExtent);
    }
    return rect;
}

/// Works out the new rectangle, and keeps the frame's state and restore rectangle up to date.
Rect settleRect(const Tree& tree, Node& node, const Placement& placement, By by)
{
    FrameData& frame = node.frame;
    const FrameState state = requestedState(node, placement.flags);
    const bool stateChanges = state != frame.state;
    if (frame.state == FrameState::Normal)
        frame.restoreRect = node.rect;
    frame.state = state;

    if (state == FrameState::Normal)
        return merged(stateChanges ? frame.restoreRect : node.rect, placement);
    if (by == By::User)
        return merged(node.rect, placement);
    // What the program asks of a frame that is not in its normal state holds once it is restored.
    if (!stateChanges || frame.restoreRect.empty() || (placement.flags & place::kSize))
        frame.restoreRect = merged(frame.restoreRect, placement);
    if (state == FrameState::Maximized && (stateChanges || node.parent != kDesktop))
        return Rect::at({}, tree.find(node.parent)->rect.size());
    return stateChanges && node.parent != kDesktop ? minimizedRect(tree, node) : node.rect;
}

/// An inner frame in its normal state stays where the user sees it, at its distance from the top of its
/// parent; other children keep theirs from the bottom until the parent's size handler places them.
void keepFramesFromTop(const Tree& tree, const Node& parent, int grown)
{
    for (const Window child : parent.children) {
        Node& node = *tree.find(child);
        if (node.isFrame() && node.frame.state == FrameState::Normal)
            node.rect.y += grown;
    }
}

u32 restack(const Tree& tree, Window window, const Node& node, u32 flags)
{
    const bool raise = (flags & place::kRaise) != 0;
    std::vector<Window>& siblings = tree.find(node.parent)->children;
    if (!(flags & (place::kRaise | place::kLower)) || window == (raise ? siblings.front() : siblings.back()))
        return 0;
    std::erase(siblings, window);
    siblings.insert(raise ? siblings.begin() : siblings.end(), window);
    tree.changed(node.parent);
    return raise ? place::kRaise : place::kLower;
}

Change apply(Window window, const Placement& placement, By by)
{
    const Tree tree;
    Node* node = tree.find(window);
    if (!node)
        return {};
    const Rect old = node->rect;
    const FrameState oldState = node->frame.state;
    node->rect = settleRect(tree, *node, placement, by);

    u32 flags = restack(tree, window, *node, placement.flags);
    if (node->frame.state != oldState)
        flags |= placement.flags & kStateFlags;
    if (node->rect.origin() != old.origin())
        flags |= place::kMove;
    if (node->rect.size() != old.size())
        flags |= place::kSize;
    if (by == By::Program && (flags & (kStateFlags | place::kMove | place::kSize)))
        ++node->frame.placements;
    if (const u32 toggle = node->has(style::kVisible) ? place::kHide : place::kShow;
        placement.flags & toggle) {
        node->style ^= style::kVisible;
        flags |= toggle;
    }

    if (flags != 0)
        tree.changed(window);
    if (const int grown = node->rect.height - old.height; grown != 0)
        keepFramesFromTop(tree, *node, grown);
    // The toolkit counts from the top, so the children move with the height.
    if (flags & (place::kSize | kStateFlags)) {
        for (const Window child : node->children)
            tree.changed(child);
    }
    if ((node->kind == Kind::Custom || node->isFrame()) && (flags & (place::kSize | place::kShow)))
        tree.invalidate(window, Rect::at({}, node->rect.size()), (flags & place::kShow) != 0);
    return {flags, old.size(), node->rect.size()};
}

void announce(Window window, const Change& change)
{
    if (change.flags & place::kMove)
        window.send(msg::kMove);
    // A handler of the move may have sized the window again, and has then announced that.
    if ((change.flags & place::kSize) && window.size() == change.size) {
        window.send(SizeEvent{change.oldSize, change.size}.message());
        for (const Window child : window.children()) {
            if (Frame{child}.isMaximized())
                Frame{child}.maximize();
        }
    }
    if (change.flags & (place::kShow | place::kHide)) {
        window.send(msg::kShow, (change.flags & place::kShow) != 0);
        contentChanged(window);
    }
    if (change.flags != 0)
        window.send(msg::kPositionChanged, change.flags, packSize(change.oldSize));
}

void placeHere(Window window, Placement placement, By by);

/// What the program's starter asked of its first frame on the desktop holds over what the program asks as
/// it shows that frame.
Placement withFirstFrame(Window window, Placement placement)
{
    const auto isHiddenFrame = [](const Node& node) { return node.isFrame() && !node.has(style::kVisible); };
    if (!(placement.flags & place::kShow) || window.parent() != kDesktop || !read(window, isHiddenFrame))
        return placement;
    const auto first = kernel::takeFirstFrame();
    if (!first)
        return placement;
    constexpr u32 kShowAndState = place::kShow | kStateFlags;
    constexpr std::array kFlagsOfStart{place::kShow, 0U, place::kShow | place::kMinimize,
                                       place::kShow | place::kMaximize};
    placement.flags = (placement.flags & ~kShowAndState) | kFlagsOfStart[toNumber(first->state)];
    if (const auto& where = first->place) {
        placement.flags |= place::kMove | place::kSize;
        placement.rect = {where->x, where->y, where->width, where->height};
    }
    // The host keeps a minimised window where it last was, so the frame goes to its place first: from
    // there it is restored.
    if ((placement.flags & place::kMinimize) && (placement.flags & (place::kMove | place::kSize)))
        placeHere(window, Placement{placement.flags & (place::kMove | place::kSize), placement.rect},
                  By::Program);
    return placement;
}

void placeHere(Window window, Placement placement, By by)
{
    if (by == By::Program)
        placement = withFirstFrame(window, placement);
    if (placement.flags & (place::kMove | place::kSize))
        window.send(msg::kAdjustPosition, &placement);
    const Change change = apply(window, placement, by);
    announce(window, change);
    // A frame's scroll bars and menu bar take room only while they show.
    if ((change.flags & (place::kShow | place::kHide)) && isFramePart(window))
        window.parent().send(msg::kUpdateFrame);
    // Keys must not go to a field that cannot be seen.
    const bool folded = (change.flags & place::kMinimize) && window.parent() != kDesktop;
    if (((change.flags & place::kHide) || folded) && read(window, &Node::isFrame))
        leave(window);
    // A host activates the first frame that appears; off screen nobody else would.
    const bool first =
        (change.flags & place::kShow) && window.parent() == kDesktop && !host::activeTopLevel();
    if (first || (placement.flags & place::kActivate))
        window.activate();
}

} // namespace

Area core::areaOf(const Tree& tree, const Node& node)
{
    const Node& parent = *tree.find(node.parent);
    const Insets outer = hostInsets(parent);
    const Insets own = hostInsets(node);
    return {node.rect.x - outer.border + own.border,
            parent.rect.height - node.rect.top() - outer.border - outer.title + own.border + own.title,
            std::max(node.rect.width - 2 * own.border, 0),
            std::max(node.rect.height - 2 * own.border - own.title, 0)};
}

Rect core::rectOf(const Tree& tree, const Node& node, const Area& area)
{
    const Area now = areaOf(tree, node);
    const Insets own = hostInsets(node);
    const Size size{area.width + 2 * own.border, area.height + 2 * own.border + own.title};
    const int top = node.rect.top() - (area.top - now.top);
    return Rect::at({node.rect.x + area.left - now.left, top - size.height}, size);
}

void host::placed(Window frame, const Area& area, FrameState state, u32 placements)
{
    queueAction(frame, [=] {
        Placement placement;
        {
            const Tree tree;
            const Node* node = tree.find(frame);
            if (!node || node->frame.placements != placements)
                return;
            constexpr std::array kFlagOfState{place::kRestore, place::kMinimize, place::kMaximize};
            placement = {place::kMove | place::kSize | kFlagOfState[static_cast<size_t>(state)],
                         rectOf(tree, *node, area)};
        }
        placeHere(frame, placement, By::User);
    });
}

Rect Window::rect() const
{
    if (*this == kDesktop)
        toolkit(); // Loading it measures the screen.
    return read(*this, &Node::rect);
}

Placement Window::placement() const
{
    return read(*this, [](const Node& node) {
        constexpr std::array kFlagOfState{0U, place::kMinimize, place::kMaximize};
        const u32 shown = node.has(style::kVisible) ? place::kShow : place::kHide;
        return Placement{shown | kFlagOfState[static_cast<size_t>(node.frame.state)], node.rect};
    });
}

bool Window::place(const Placement& placement) const
{
    const Window window = *this;
    return call([&] { placeHere(window, placement, By::Program); });
}

bool Window::place(const Rect& rect, u32 flags) const
{
    return place(Placement{flags, rect});
}

Point Window::mapTo(Window target, Point point) const
{
    const Tree tree;
    return point + tree.originOnDesktop(*this) - tree.originOnDesktop(target);
}

} // namespace lumaris::win
