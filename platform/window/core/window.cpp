// A window's place in the tree, its state, and the default procedure.
#include "platform/kernel/ids.h"
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

Param* wordAt(Node& node, unsigned offset)
{
    const bool valid = offset % kBytesPerWord == 0 && offset / kBytesPerWord < node.words.size();
    return valid ? &node.words[offset / kBytesPerWord] : nullptr;
}

Answer passHelpOn(const Message& message)
{
    const Window window = message.window;
    if (read(window, &Node::isFrame) || isRoot(window.parent())) {
        showHelpFor(window);
    } else if (window.id() == frame::kClientId) {
        // The frame would only hand it back.
        showHelpFor(window.parent());
    } else {
        const Window owner = window.owner();
        return (owner ? owner : window.parent()).send(message);
    }
    return 0;
}

} // namespace

bool Window::alive() const
{
    const Tree tree;
    const Node* node = tree.find(*this);
    return node && !node->awaitsDestruction();
}

Window Window::parent() const
{
    return read(*this, &Node::parent);
}

Window Window::owner() const
{
    return read(*this, &Node::owner);
}

bool Window::setParent(Window parent) const
{
    if (parent == kDesktop && !requireDisplay())
        return false;
    const Tree tree;
    Node* node = tree.find(*this);
    Node* newParent = tree.find(parent);
    if (!node || !newParent || isRoot(*this) || tree.isInside(parent, *this)) {
        setLastError(Error::InvalidWindow);
        return false;
    }
    Node& oldParent = *tree.find(node->parent);
    std::erase(oldParent.children, *this);
    if (oldParent.activeChild == *this)
        oldParent.activeChild = {};
    newParent->children.insert(newParent->children.begin(), *this);
    node->parent = parent;
    ++node->frame.placements;

    tree.changed(*this);
    for (const Window child : node->children)
        tree.changed(child);
    tree.invalidate(*this, Rect::at({}, node->rect.size()), true);
    return true;
}

Window Window::child(WindowId id) const
{
    const Tree tree;
    const Node* node = tree.find(*this);
    return node ? tree.child(*node, id) : Window{};
}

std::vector<Window> Window::children() const
{
    return read(*this, &Node::children);
}

Window Window::topLevel() const
{
    return Tree{}.topLevel(*this);
}

bool Window::isInside(Window ancestor) const
{
    return Tree{}.isInside(*this, ancestor);
}

WindowId Window::id() const
{
    return read(*this, &Node::id);
}

std::string Window::className() const
{
    return read(*this, &Node::className);
}

u32 Window::processId() const
{
    return alive() ? kernel::currentProcessId() : 0;
}

u32 Window::style() const
{
    return read(*this, &Node::style);
}

bool Window::setStyle(u32 bits, u32 mask) const
{
    return modify(*this, [&](Node& node) { node.style = (node.style & ~mask) | (bits & mask); });
}

std::string Window::text() const
{
    std::string text;
    send(msg::kGetText, &text);
    return text;
}

bool Window::setText(std::string_view text) const
{
    return static_cast<bool>(send(msg::kSetText, &text));
}

bool Window::isVisible() const
{
    return (style() & style::kVisible) != 0;
}

bool Window::isShowing() const
{
    return Tree{}.isShowing(*this);
}

bool Window::show(bool visible) const
{
    return place(Placement{visible ? place::kShow : place::kHide});
}

bool Window::isEnabled() const
{
    return read(*this, [](const Node& node) { return !node.has(style::kDisabled); });
}

bool Window::enable(bool enabled) const
{
    const Window window = *this;
    return call([&] {
        if (window.isEnabled() == enabled)
            return;
        window.setStyle(enabled ? 0 : style::kDisabled, style::kDisabled);
        window.send(msg::kEnable, enabled);
    });
}

bool Window::setColor(ColorRole role, const Color& color) const
{
    return modify(*this, [&](Node& node) { node.colors[static_cast<size_t>(role)] = color; });
}

Param Window::word(unsigned offset) const
{
    // A window that waits to be destroyed looks gone to whoever asks for its block anew, while those who
    // hold the block still have it.
    return read(*this, [&](Node& node) {
        const Param* word = wordAt(node, offset);
        return word && !node.awaitsDestruction() ? *word : Param{};
    });
}

bool Window::setWord(unsigned offset, Param value) const
{
    return read(*this, [&](Node& node) {
        Param* word = wordAt(node, offset);
        if (word)
            *word = value;
        return word != nullptr;
    });
}

WindowProc Window::subclass(WindowProc procedure) const
{
    if (!procedure || isRoot(*this))
        return nullptr;
    return read(*this, [&](Node& node) { return std::exchange(node.procedure, procedure); });
}

Answer defaultProc(const Message& message)
{
    const Window window = message.window;
    switch (message.id) {
    case msg::kSetText:
        return modify(window, [&](Node& node) { node.text = *message.first.as<const std::string_view*>(); });
    case msg::kGetText:
        *message.first.as<std::string*>() = read(window, &Node::text);
        return true;
    case msg::kPaint:
        Painter::beginPaint(window);
        return 0;
    case msg::kKey:
        return read(window, &Node::isFrame) ? Answer{} : window.owner().send(message);
    case msg::kHelp:
        return passHelpOn(message);
    case msg::kWheel:
        return window.parent().send(message);
    default:
        return 0;
    }
}

} // namespace lumaris::win
