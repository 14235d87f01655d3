#include "platform/kernel/scope.h"
#include "platform/window/core/core.h"

#include <atomic>

#include <unistd.h>

namespace lumaris::win::core {

namespace {

thread_local Error threadError = Error::None;

State& state()
{
    static kernel::Immortal<State> instance;
    return *instance;
}

/// Clears up after a thread that ends with windows or with calls waiting for it.
struct ThreadEnd {
    ~ThreadEnd()
    {
        closeMailbox();
        // The main thread's end is the last moment before the toolkit's static objects are destroyed.
        if (Toolkit* kit = loadedToolkit(); kit && gettid() == getpid())
            kit->stop();
    }

    static void closeMailbox()
    {
        Tree tree;
        Mailbox& mailbox = tree.ownMailbox();
        std::vector<Window> windows;
        for (const auto& [window, node] : tree->nodes) {
            if (node.mailbox == &mailbox)
                windows.push_back(window);
        }
        for (const Window window : windows)
            tree.erase(window);
        for (Call* call : mailbox.calls) {
            call->finished = true;
            tree.wake(*call->caller);
        }
        tree->mailboxes.erase(threadNumber());
    }
};

} // namespace

State::State()
{
    nodes[kDesktop].style = style::kVisible;
    nodes[kObjectWindow].style = 0;
}

u32 threadNumber()
{
    static std::atomic<u32> count = 0;
    thread_local const u32 number = ++count;
    return number;
}

void setLastError(Error error)
{
    threadError = error;
}

Tree::Tree() : state_(state()), lock_(state_.mutex) {}

Node* Tree::find(Window window) const
{
    const auto found = state_.nodes.find(window);
    return found == state_.nodes.end() ? nullptr : &found->second;
}

Window Tree::parentOf(Window window) const
{
    const Node* node = find(window);
    return node ? node->parent : Window{};
}

Window Tree::child(const Node& parent, WindowId id) const
{
    for (const Window window : parent.children) {
        if (find(window)->id == id)
            return window;
    }
    return {};
}

Window Tree::topLevel(Window window) const
{
    while (window && !isRoot(parentOf(window)))
        window = parentOf(window);
    return window;
}

bool Tree::isInside(Window window, Window ancestor) const
{
    for (; find(window); window = parentOf(window)) {
        if (window == ancestor)
            return true;
    }
    return false;
}

bool Tree::isShowing(Window window) const
{
    for (const Node* node = find(window); node && node->has(style::kVisible); node = find(node->parent)) {
        if (!node->parent)
            return true;
    }
    return false;
}

std::vector<Window> Tree::framesAround(Window window) const
{
    std::vector<Window> frames;
    for (; find(window); window = parentOf(window)) {
        if (find(window)->isFrame())
            frames.insert(frames.begin(), window);
    }
    return frames;
}

Point Tree::originOnDesktop(Window window) const
{
    Point origin;
    for (const Node* node = find(window); node; node = find(node->parent))
        origin = origin + node->rect.origin();
    return origin;
}

Mailbox& Tree::ownMailbox()
{
    thread_local const ThreadEnd end;
    return state_.mailboxes[threadNumber()];
}

void Tree::wake(Mailbox& mailbox) const
{
    ++state_.activity;
    mailbox.changed.notify_one();
}

void Tree::changed(Window window) const
{
    Toolkit* kit = loadedToolkit();
    if (!kit)
        return;
    // The frame draws these itself.
    if (const Node* node = find(window); node && node->kind == Kind::Unseen)
        window = node->parent;
    kit->changed(window);
}

void Tree::erase(Window window)
{
    Node* node = find(window);
    if (!node)
        return;
    while (!node->children.empty())
        erase(node->children.front());

    changed(window);
    Node& parent = *find(node->parent);
    std::erase(parent.children, window);
    if (parent.activeChild == window)
        parent.activeChild = {};
    std::erase(state_.activeFrames, window);
    std::erase(state_.wantedFrames, window);
    if (state_.focus == window)
        state_.focus = {};
    if (state_.capture == window)
        state_.capture = {};

    Mailbox& mailbox = *node->mailbox;
    std::erase_if(mailbox.timers, [&](const Timer& timer) { return timer.window == window; });
    mailbox.toPaint.erase(window);
    --mailbox.windowCount;
    state_.nodes.erase(window);
    wake(mailbox);
}

void Tree::invalidate(Window window, const Rect& area, bool withChildren) const
{
    Node* node = find(window);
    if (!node || !node->mailbox)
        return;
    node->invalid.add(area.intersected(Rect::at({}, node->rect.size())));
    if (!node->invalid.empty()) {
        node->mailbox->toPaint.insert(window);
        wake(*node->mailbox);
    }
    if (!withChildren)
        return;
    for (const Window child : node->children) {
        const Node& childNode = *find(child);
        if (childNode.kind == Kind::Custom || childNode.isFrame())
            invalidate(child, Rect::at({}, childNode.rect.size()), true);
    }
}

} // namespace lumaris::win::core

lumaris::win::Error lumaris::win::lastError()
{
    return core::threadError;
}
