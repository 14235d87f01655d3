// Window classes, and the birth and death of windows.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

constexpr StandardClass kStandardClasses[] = {
    {kFrameClass, Kind::Frame, frameProc},
    {kDialogClass, Kind::Frame, defaultDialogProc},
    {kBoxClass, Kind::Box, boxProc},
    {kMenuClass, Kind::MenuBar, menuBarProc},
    {kUnseenClass, Kind::Unseen, defaultProc},
    {kHelpClass, Kind::Custom, helpProc},
    {StaticControl::kClass, Kind::Static, staticProc},
    {Button::kClass, Kind::Button, buttonProc},
    {EntryField::kClass, Kind::Entry, textProc},
    {MultiLineField::kClass, Kind::MultiLine, textProc},
    {ListBox::kClass, Kind::List, listProc},
    {ComboBox::kClass, Kind::Combo, comboProc},
    {ScrollBar::kClass, Kind::ScrollBar, scrollBarProc},
    {Table::kClass, Kind::Table, tableProc},
};

const StandardClass* findStandardClass(std::string_view name)
{
    for (const StandardClass& standard : kStandardClasses) {
        if (standard.name == name)
            return &standard;
    }
    return nullptr;
}

Window fail(Error error)
{
    setLastError(error);
    return {};
}

Window addNode(const WindowSpec& spec, const WindowClass& windowClass, Kind kind)
{
    Tree tree;
    Node* parent = tree.find(spec.parent);
    const Node* owner = tree.find(spec.owner);
    if (!parent || parent->destroying || parent->doomed || (owner && owner->awaitsDestruction()))
        return fail(Error::InvalidWindow);

    const Window window{++tree->lastHandle};
    Node& node = tree->nodes[window];
    node.kind = kind;
    node.className = spec.className;
    node.procedure = windowClass.procedure;
    node.mailbox = &tree.ownMailbox();
    ++node.mailbox->windowCount;
    node.parent = spec.parent;
    node.owner = spec.owner;
    node.id = spec.id;
    node.style = (spec.style & ~style::kVisible) | (windowClass.style & style::kSyncPaint);
    node.rect = Rect::at(spec.rect.origin(), {});
    node.words.resize((windowClass.wordBytes + kBytesPerWord - 1) / kBytesPerWord);
    node.text = spec.text;
    parent->children.insert(spec.behind ? parent->children.end() : parent->children.begin(), window);
    tree.changed(window);
    tree.changed(spec.parent);
    return window;
}

std::vector<Window> ownedFrames(const Tree& tree, Window owner)
{
    std::vector<Window> frames;
    for (const auto& [window, node] : tree->nodes) {
        if (node.owner == owner && node.isFrame() && !tree.isInside(window, owner) &&
            !tree.isInside(owner, window))
            frames.push_back(window);
    }
    return frames;
}

/// The window, all in it and the frames that these own: what its destruction takes along.
std::vector<Window> takenAlong(const Tree& tree, Window window)
{
    std::vector<Window> parts{window};
    const auto add = [&parts](Window part) {
        if (std::ranges::find(parts, part) == parts.end())
            parts.push_back(part);
    };
    for (size_t next = 0; next < parts.size(); ++next) {
        const Window part = parts[next];
        for (const Window child : tree.find(part)->children)
            add(child);
        for (const Window frame : ownedFrames(tree, part))
            add(frame);
    }
    return parts;
}

bool isInUse(const Tree& tree, const std::vector<Window>& parts)
{
    return std::ranges::any_of(parts, [&tree](Window part) { return tree.find(part)->running > 0; });
}

/// A procedure that runs in what the window takes along still holds its blocks, and would go on with freed
/// memory once its box, dialog or loop returns. So then the destroy only marks it, which ends the loops that
/// wait on it, and is done when the last of those procedures returns. False if it may go now.
bool deferDestruction(Window window)
{
    const Tree tree;
    const Node* node = tree.find(window);
    if (!node || node->destroying)
        return false;
    const std::vector<Window> parts = takenAlong(tree, window);
    const bool inUse = isInUse(tree, parts);
    // Once it goes, it goes as any other: its destroy messages see each other alive.
    for (const Window part : parts)
        tree.find(part)->doomed = inUse;
    if (!inUse)
        return false;
    if (std::ranges::find(tree->doomed, window) == tree->doomed.end())
        tree->doomed.push_back(window);
    if (node->mailbox)
        tree.wake(*node->mailbox);
    return true;
}

/// False if its destruction is under way already.
bool markDestroying(Window window)
{
    return read(window, [](Node& node) { return !std::exchange(node.destroying, true); });
}

void announceDestruction(Window window)
{
    const std::vector<Window> frames = ownedFrames(Tree{}, window);
    for (const Window frame : frames)
        frame.destroy();
    window.send(msg::kDestroy);

    // A client's handler may still need the frame's other children.
    std::vector<Window> children = window.children();
    std::stable_partition(children.begin(), children.end(),
                          [](Window c) { return c.id() == frame::kClientId; });
    for (const Window child : children) {
        if (markDestroying(child))
            announceDestruction(child);
    }
}

} // namespace

void core::destroyDoomed()
{
    std::vector<Window> ready;
    {
        const Tree tree;
        std::erase_if(tree->doomed, [&](Window window) {
            if (!tree.find(window))
                return true;
            if (isInUse(tree, takenAlong(tree, window)))
                return false;
            ready.push_back(window);
            return true;
        });
    }
    for (const Window window : ready)
        window.destroy();
}

bool registerClass(std::string_view name, const WindowClass& windowClass)
{
    if (name.empty() || !windowClass.procedure || findStandardClass(name)) {
        setLastError(Error::InvalidArgument);
        return false;
    }
    Tree
    {
        } -> classes.insert_or_assign(std::string{name}, windowClass);
    return true;
}

std::optional<WindowClass> findClass(std::string_view name)
{
    if (const StandardClass* standard = findStandardClass(name))
        return WindowClass{standard->procedure, 0, kBytesPerWord};
    const Tree tree;
    const auto found = tree->classes.find(name);
    if (found == tree->classes.end())
        return std::nullopt;
    return found->second;
}

Window createWindow(const WindowSpec& spec)
{
    const std::optional<WindowClass> windowClass = findClass(spec.className);
    if (!windowClass)
        return fail(Error::UnknownClass);
    const StandardClass* standard = findStandardClass(spec.className);
    const Kind kind = standard ? standard->kind : Kind::Custom;
    if ((kind != Kind::Custom || spec.parent == kDesktop) && !requireDisplay())
        return fail(Error::NoDisplay);

    const Window window = addNode(spec, *windowClass, kind);
    if (!window)
        return {};
    if (window.send(msg::kCreate, spec.data, &spec)) {
        markDestroying(window);
        for (const Window child : window.children())
            child.destroy();
        leave(window);
        Tree{}.erase(window);
    }
    const u32 sized = spec.rect.size() == Size{} ? 0 : place::kSize;
    const u32 shown = (spec.style & style::kVisible) != 0 ? place::kShow : 0;
    if ((sized | shown) != 0)
        window.place(spec.rect, sized | shown);
    return window.alive() ? window : fail(Error::CreationRefused);
}

bool Window::destroy() const
{
    const Window window = *this;
    return call([window] {
        if (deferDestruction(window) || !markDestroying(window))
            return;
        announceDestruction(window);
        leave(window);
        const Window parent = window.parent();
        const bool framePart = isFramePart(window);
        Tree{}.erase(window);
        if (framePart)
            parent.send(msg::kUpdateFrame);
    });
}

} // namespace lumaris::win
