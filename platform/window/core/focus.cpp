// The focus and the activation of frames.
//
// Any handler may move the focus again in the middle of a change. So a change first records where it is
// going, then tells one window at a time, and stops as soon as a later change has overtaken it.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

// Follows makes the frames around the target the wanted active ones. Stays moves the focus and
// leaves the wanted frames as they are.
enum class Activation { Follows, Stays };

/// Another thread's windows get a post, so that a thread that is blocked cannot hold up this one.
void tell(const Message& message)
{
    if (read(message.window, &Node::destroying))
        return;
    if (isOwnWindow(message.window))
        message.window.send(message);
    else
        message.window.post(message);
}

/// The next deactivation, innermost first, or else the next activation, outermost first.
std::optional<Message> nextActivation()
{
    const Tree tree;
    std::vector<Window>& active = tree->activeFrames;
    const std::vector<Window>& wanted = tree->wantedFrames;
    if (active == wanted)
        return std::nullopt;
    // Going deeper is right only while the active frames are a prefix of the wanted ones. From {A,
    // B} to {A, C}, B is popped first, and the next call finds {A} and pushes C.
    const bool activates =
        active.size() < wanted.size() && std::equal(active.begin(), active.end(), wanted.begin());
    const Window frame = activates ? wanted[active.size()] : active.back();
    if (activates) {
        active.push_back(frame);
        Node& parent = *tree.find(tree.parentOf(frame));
        parent.activeChild = frame;
        // The activated frame moves to the front of its siblings. successorOf and the driver's
        // searches go through the children in this order.
        std::erase(parent.children, frame);
        parent.children.insert(parent.children.begin(), frame);
        tree.changed(tree.parentOf(frame));
    } else {
        active.pop_back();
    }
    tree.changed(frame);
    return Message{frame, msg::kActivate, activates, frame};
}

void moveFocus(Window target, Activation activation)
{
    Window old;
    bool mustTellOld = false;
    u64 change = 0;
    {
        const Tree tree;
        if (activation == Activation::Follows) {
            tree->wantedFrames = tree.framesAround(target);
            // Each frame around the target remembers it, so that activating the frame later can
            // bring the focus back there.
            for (const Window frame : tree->wantedFrames)
                tree.find(frame)->frame.lastFocus = target;
        }
        old = std::exchange(tree->focus, target);
        if (old != target) {
            // focusAnnounced tells whether the present holder has heard of its gain. Say A's loss
            // handler, during a change from A to B, moves the focus on to C: B was never told that
            // it gained, so it is not told that it lost.
            mustTellOld = std::exchange(tree->focusAnnounced, false);
            change = ++tree->focusChanges;
        }
    }

    if (mustTellOld && old)
        tell({old, msg::kFocus, target, false});
    // Each step is worked out afresh from the two lists, so a handler that changes the wanted
    // frames redirects the loop instead of being overrun by it.
    while (const std::optional<Message> message = nextActivation())
        tell(*message);
    {
        const Tree tree;
        tree.changed({});
        // A nested change has raised the counter, for example from 5 to 6, and has made its own
        // announcement, so the outer one must keep quiet.
        if (old == target || change != tree->focusChanges)
            return;
        tree->focusAnnounced = true;
    }
    tell({target, msg::kFocus, old, true});
}

// Climbs from the window to the frame, whose own state is not looked at. A window that is not
// inside the frame climbs until no node is found, and so fails.
bool canHoldFocus(const Tree& tree, Window window, Window frame)
{
    for (; window != frame; window = tree.parentOf(window)) {
        const Node* node = tree.find(window);
        if (!node || node->destroying || !node->has(style::kVisible))
            return false;
    }
    return true;
}

Window focusForActivation(Window frame)
{
    const Tree tree;
    const Node* node = tree.find(frame);
    if (!node)
        return {};
    // In order of preference: the focus if it is already inside, the remembered window if it can
    // still hold it, the client, and the bare frame.
    if (tree->focus != frame && tree.isInside(tree->focus, frame))
        return tree->focus;
    if (node->frame.lastFocus != frame && canHoldFocus(tree, node->frame.lastFocus, frame))
        return node->frame.lastFocus;
    const Window client = tree.child(*node, frame::kClientId);
    return client ? client : frame;
}

/// Who gets the focus after a window that goes away.
Window successorOf(const Tree& tree, Window window)
{
    const Node& node = *tree.find(window);
    const auto usable = [&](Window other) {
        return other != window && tree.isShowing(other) && !tree.find(other)->destroying;
    };
    if (!isRoot(node.parent))
        return node.parent;
    if (const Window ownerFrame = tree.topLevel(node.owner); usable(ownerFrame))
        return ownerFrame;
    const std::vector<Window>& frames = tree.find(kDesktop)->children;
    const auto found = std::find_if(frames.begin(), frames.end(), usable);
    return found == frames.end() ? Window{} : *found;
}

void handOver(Window successor)
{
    const Window frame = Frame::around(successor);
    if (frame == successor || (frame && !focusWindow()))
        frontBlocker(frame).activate();
}

} // namespace

void core::lendFocus(Window window)
{
    moveFocus(window, Activation::Stays);
}

void core::leave(Window window)
{
    Window successor;
    {
        const Tree tree;
        const Node* node = tree.find(window);
        if (!node)
            return;
        if (Node& parent = *tree.find(node->parent); parent.activeChild == window)
            parent.activeChild = {};
        std::vector<Window>& wanted = tree->wantedFrames;
        const auto position = std::find(wanted.begin(), wanted.end(), window);
        if (position == wanted.end() && !tree.isInside(tree->focus, window))
            return;
        // Drops the leaving frame together with those inside it: with {A, B, C} wanted and B
        // leaving, {A} remains. lendFocus then sends the deactivations through nextActivation.
        wanted.erase(position, wanted.end());
        // Chosen while the window is still in the tree, since its parent and owner are read from
        // its node.
        successor = successorOf(tree, window);
        // A frame around it must not give the focus straight back.
        for (const Window frame : tree.framesAround(node->parent)) {
            if (Window& last = tree.find(frame)->frame.lastFocus; tree.isInside(last, window))
                last = {};
        }
    }
    // Clearing the focus first lets handOver see whether a handler has meanwhile given it to some
    // other window.
    lendFocus({});
    if (isOwnWindow(successor)) {
        handOver(successor);
        return;
    }
    // That thread may be waiting for this one.
    queueAction(successor, [successor] {
        if (!focusWindow())
            handOver(successor);
    });
}

Window core::frontBlocker(Window window)
{
    const Tree tree;
    std::set<Window> seen;
    // Follows the newest blocker of each window on the way up, and the blockers of that blocker:
    // if D1 blocks the frame and D2 blocks D1, the answer is D2. A modal frame ends the climb, and
    // the set of seen windows stops a ring.
    for (Window at = window; tree.find(at) && seen.insert(at).second;) {
        const Node& node = *tree.find(at);
        const Node* blocker = node.blockers.empty() ? nullptr : tree.find(node.blockers.back());
        if (blocker && !blocker->destroying)
            at = window = node.blockers.back();
        else if (node.frame.modal)
            break;
        else
            at = node.parent;
    }
    return window;
}

Window focusWindow()
{
    return Tree { } -> focus; }

bool Window::setFocus() const
{
    const Window window = *this;
    if (window && !isRoot(window))
        return call([window] { moveFocus(window, Activation::Follows); });
    // Taking the focus away runs on the thread of its present holder, which has to be told. If
    // that call fails, as when nobody holds the focus, the change is made here.
    if (!focusWindow().call([window] { lendFocus(window); }))
        lendFocus(window);
    return true;
}

bool Window::activate() const
{
    const Window frame = Frame::around(*this);
    return frame.call([frame] {
        if (const Window target = focusForActivation(frame))
            moveFocus(target, Activation::Follows);
    });
}

Window Window::activeChild() const
{
    return read(*this, &Node::activeChild);
}

} // namespace lumaris::win
