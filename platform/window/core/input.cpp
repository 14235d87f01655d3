// The road of keys and clicks from the toolkit to a window procedure.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

bool isButtonDown(MessageId id)
{
    return id == msg::kButton1Down || id == msg::kButton2Down || id == msg::kButton3Down;
}

Window keyTarget(const Tree& tree, Window fallback)
{
    if (tree.find(tree->focus) && !isRoot(tree->focus))
        return tree->focus;
    const Window frame = tree->activeFrames.empty() ? fallback : tree->activeFrames.back();
    const Node* node = tree.find(frame);
    const Window client = node ? tree.child(*node, frame::kClientId) : Window{};
    return client ? client : frame;
}

/// The target is chosen only now, so that what is typed ahead follows the focus.
bool routeKey(Tree& tree, Message& message)
{
    message.window = keyTarget(tree, message.window);
    const Node* node = tree.find(message.window);
    if (!node)
        return false;
    if (node->mailbox != &tree.ownMailbox()) {
        queueInput(tree, {message});
        return false;
    }
    // A control that was disabled while it had the focus passes its keys on, or Tab could never leave it.
    const bool control = node->kind != Kind::Custom && !node->isFrame();
    return takesInput(tree, control ? node->parent : message.window);
}

} // namespace

bool core::takesInput(const Tree& tree, Window window)
{
    for (const Node* node = tree.find(window); node; node = tree.find(node->parent)) {
        if (node->has(style::kDisabled) || !node->blockers.empty())
            return false;
        if (node->frame.modal || !node->parent)
            return true;
    }
    return false;
}

bool core::routeInput(Tree& tree, Message& message)
{
    if (message.id == msg::kKey)
        return routeKey(tree, message);
    // A release always arrives, so that nothing stays pressed behind a dialog that the press has opened.
    if (takesInput(tree, message.window) ||
        (message.id == msg::kButton1Up && tree.find(message.window) && tree.find(message.window)->pressed))
        return true;
    if (isButtonDown(message.id)) {
        const Window window = message.window;
        queueInput(tree, {{window}, [window] {
                              if (const Window front = frontBlocker(window); front != window)
                                  host::activated(front);
                          }});
    }
    return false;
}

bool core::prepare(const Message& message)
{
    if (message.id == msg::kKey)
        return !translateAccelerator(message);
    if (!isButtonDown(message.id))
        return true;

    // A control that takes the focus activates its frames by that.
    const Kind kind = read(message.window, &Node::kind);
    if (kind == Kind::Custom && message.window.id() == frame::kClientId && message.window.children().empty())
        message.window.setFocus();
    else if (kind == Kind::Custom || kind == Kind::Frame || kind == Kind::Static || kind == Kind::ScrollBar)
        message.window.activate();
    return true;
}

bool host::takesInput(Window window)
{
    return core::takesInput(Tree{}, window);
}

void host::key(Window topLevel, const KeyEvent& event)
{
    const Tree tree;
    Message message = event.message();
    message.window = keyTarget(tree, topLevel);
    queueInput(tree, {message});
}

void host::pointer(const Message& message)
{
    const Tree tree;
    Message routed = message;
    tree->pointer = tree.originOnDesktop(message.window) + unpackPoint(message.first);
    if (message.id == msg::kButton1Down || message.id == msg::kButton1Up)
        tree->button1Down = message.id == msg::kButton1Down;
    if (tree->capture) {
        routed.window = tree->capture;
        routed.first = packPoint(tree->pointer - tree.originOnDesktop(tree->capture));
    }
    queueInput(tree, {routed});
}

bool host::isButton1Down()
{
    const Tree tree;
    return tree->button1Down;
}

void host::activated(Window frame)
{
    const Window front = frontBlocker(frame);
    queueAction(front, [front] {
        if (front.isShowing())
            front.activate();
    });
}

void host::systemCommand(Window frame, SystemCommand command)
{
    queueInput(Tree{}, {{frame, msg::kSystemCommand, command}});
}

void host::endSession()
{
    const Tree tree;
    tree->sessionEndCancelled = false;
    std::set<const Mailbox*> told;
    // Each thread hears of it through its oldest frame, which is its main one.
    std::vector<Window> frames = tree.find(kDesktop)->children;
    std::sort(frames.begin(), frames.end());
    for (const Window frame : frames) {
        const Node& node = *tree.find(frame);
        if (node.isFrame() && told.insert(node.mailbox).second) {
            node.mailbox->posted.push_back({{{}, msg::kQuit, frame}});
            tree.wake(*node.mailbox);
        }
    }
}

bool host::isSessionEndCancelled()
{
    return Tree { } -> sessionEndCancelled; }

bool Window::capturePointer() const
{
    const Tree tree;
    if (!tree.find(*this))
        return false;
    tree->capture = *this;
    return true;
}

void releasePointer()
{
    Tree { } -> capture = {}; }

KeyEvent KeyEvent::of(Key virtualKey, u16 modifiers)
{
    constexpr std::pair<Key, char> kTyping[] = {{Key::Space, ' '},
                                                {Key::Backspace, '\b'},
                                                {Key::Tab, '\t'},
                                                {Key::Newline, '\r'},
                                                {Key::Enter, '\r'}};
    KeyEvent event{static_cast<u16>(key::kVirtual | modifiers), 0, virtualKey};
    for (const auto& [typingKey, character] : kTyping) {
        if (typingKey == virtualKey) {
            event.flags |= key::kCharacter;
            event.character = static_cast<u8>(character);
        }
    }
    return event;
}

KeyEvent KeyEvent::of(char character, u16 modifiers)
{
    switch (character) {
    case ' ':
        return of(Key::Space, modifiers);
    case '\b':
        return of(Key::Backspace, modifiers);
    case '\t':
        return of(Key::Tab, modifiers);
    case '\n':
    case '\r':
        return of(Key::Newline, modifiers);
    default:
        break;
    }
    if ((modifiers & (key::kCtrl | key::kAlt)) == 0)
        return {static_cast<u16>(key::kCharacter | modifiers), static_cast<u8>(character)};
    const bool capital = character >= 'A' && character <= 'Z';
    return {modifiers, static_cast<u8>(capital ? character - 'A' + 'a' : character)};
}

} // namespace lumaris::win
