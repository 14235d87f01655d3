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
    if (message.id == msg::kKey) {
        callInputHooks(message);
        return !translateAccelerator(message);
    }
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

namespace {

/// Where the keys lie on a plain keyboard, for the keys whose place the host does not say. The numbers are
/// those that the host's keyboards give, so that a key has one code whichever way it arrives.
constexpr std::pair<Key, u16> kKeyPlaces[] = {
    {Key::Escape, 1},   {Key::Backspace, 14}, {Key::Tab, 15},   {Key::Backtab, 15}, {Key::Newline, 28},
    {Key::Ctrl, 29},    {Key::Shift, 42},     {Key::Alt, 56},   {Key::Space, 57},   {Key::F1, 59},
    {Key::F2, 60},      {Key::F3, 61},        {Key::F4, 62},    {Key::F5, 63},      {Key::F6, 64},
    {Key::F7, 65},      {Key::F8, 66},        {Key::F9, 67},    {Key::F10, 68},     {Key::F11, 87},
    {Key::F12, 88},     {Key::Enter, 96},     {Key::Home, 102}, {Key::Up, 103},     {Key::PageUp, 104},
    {Key::Left, 105},   {Key::Right, 106},    {Key::End, 107},  {Key::Down, 108},   {Key::PageDown, 109},
    {Key::Insert, 110}, {Key::Delete, 111},
};

/// A row of keys: the code of its first, and what each key types without and with Shift.
struct KeyRow {
    u16 first;
    std::string_view plain;
    std::string_view shifted;
};

constexpr KeyRow kCharacterRows[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

u16 scanCodeOf(Key virtualKey)
{
    for (const auto& [place, code] : kKeyPlaces) {
        if (place == virtualKey)
            return code;
    }
    return 0;
}

u16 scanCodeOf(char character)
{
    for (const KeyRow& row : kCharacterRows) {
        for (const std::string_view keys : {row.plain, row.shifted}) {
            if (const size_t at = keys.find(character); at != std::string_view::npos)
                return static_cast<u16>(row.first + at);
        }
    }
    return 0;
}

} // namespace

KeyEvent KeyEvent::of(Key virtualKey, u16 modifiers)
{
    constexpr std::pair<Key, char> kTyping[] = {{Key::Space, ' '},
                                                {Key::Backspace, '\b'},
                                                {Key::Tab, '\t'},
                                                {Key::Newline, '\r'},
                                                {Key::Enter, '\r'}};
    KeyEvent event{static_cast<u16>(key::kVirtual | modifiers), 0, virtualKey, scanCodeOf(virtualKey)};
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
    const u16 scanCode = scanCodeOf(character);
    if ((modifiers & (key::kCtrl | key::kAlt)) == 0)
        return {static_cast<u16>(key::kCharacter | modifiers), static_cast<u8>(character), Key::None,
                scanCode};
    const bool capital = character >= 'A' && character <= 'Z';
    return {modifiers, static_cast<u8>(capital ? character - 'A' + 'a' : character), Key::None, scanCode};
}

} // namespace lumaris::win
