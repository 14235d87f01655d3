// Opening pull-downs, and the keys that stand for menu items.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

std::optional<MenuItem> pullDownAt(Menu menu, int index)
{
    const MenuTemplate items = menu.items();
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return std::nullopt;
    return items[index];
}

/// Has the owner bring a submenu and those inside it up to date.
void initialize(Menu menu, u16 id)
{
    menu.owner().send(msg::kInitMenu, id, menu);
    for (const MenuItem& item : menu.find(id).value_or(MenuItem{}).items) {
        if (item.isSubmenu && item.id != id)
            initialize(menu, item.id);
    }
}

std::string nameOf(const KeyEvent& event)
{
    constexpr std::string_view kNames[] = {"Enter", "Esc",   "Tab",  "Shift+Tab", "Space", "Backspace",
                                           "Ins",   "Del",   "Home", "End",       "PgUp",  "PgDown",
                                           "Left",  "Right", "Up",   "Down"};
    std::string name = std::string{event.has(key::kCtrl) ? "Ctrl+" : ""} +
                       (event.has(key::kAlt) ? "Alt+" : "") + (event.has(key::kShift) ? "Shift+" : "");
    const Key virtualKey = event.virtualKey == Key::Newline ? Key::Enter : event.virtualKey;
    if (virtualKey == Key::None)
        return name + static_cast<char>(std::toupper(static_cast<u8>(event.character)));
    if (virtualKey >= Key::F1)
        return name + "F" + std::to_string(toNumber(virtualKey) - toNumber(Key::F1) + 1);
    const size_t index = toNumber(virtualKey) - toNumber(Key::Enter);
    return index < std::size(kNames) ? name.append(kNames[index]) : name;
}

void showAccelerators(MenuTemplate& items, const AcceleratorTable& table)
{
    for (MenuItem& item : items) {
        showAccelerators(item.items, table);
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Accelerator& a) { return a.command == item.id; });
        if (found != table.end() && !item.text.empty() && item.text.find('\t') == std::string::npos)
            item.text += '\t' + nameOf(found->key);
    }
}

void open(Menu menu, int index, bool byKeyboard)
{
    const std::optional<MenuItem> before = pullDownAt(menu, index);
    if (!before || !beginMenu(menu, index)) {
        endMenu(menu, std::nullopt, false);
        return;
    }
    MenuItem pullDown = menu.find(before->id).value_or(MenuItem{});
    if (!pullDown.isSubmenu) {
        endMenu(menu, pullDown.id, !byKeyboard);
        return;
    }
    std::vector<Window> frames = Tree
    {
        } -> activeFrames;
    frames.push_back(menu.parent());
    for (const Window frame : frames)
        showAccelerators(pullDown.items,
                         read(frame, [](const Node& node) { return node.frame.accelerators; }));
    toolkit()->showPullDown(menu, pullDownOf(menu, pullDown.id).value_or(index), pullDown.items, byKeyboard);
}

bool matches(const KeyEvent& wanted, const KeyEvent& event)
{
    if (wanted.has(key::kVirtual)) {
        const bool same = wanted.virtualKey == event.pressed() || (wanted.isEnter() && event.isEnter());
        return same && wanted.modifiers() == event.modifiers();
    }
    // Whether a sign needs Shift depends on the keyboard.
    const bool letter = std::isalpha(static_cast<u8>(wanted.character)) != 0;
    const u16 compared = letter ? key::kModifiers : key::kCtrl | key::kAlt;
    return !event.has(key::kVirtual) && wanted.character == event.character &&
           (wanted.flags & compared) == (event.flags & compared);
}

/// Whether the command may act, as the nearest menu bar that holds its item says.
bool isCommandEnabled(std::span<const Window> framesOutwards, u16 command)
{
    for (const Window frame : framesOutwards) {
        const Menu menu = Frame{frame}.menu();
        const std::optional<int> index = pullDownOf(menu, command);
        const std::optional<MenuItem> pullDown = index ? pullDownAt(menu, *index) : std::nullopt;
        if (!pullDown)
            continue;
        if (!menu.isEnabled())
            return false;
        initialize(menu, pullDown->id);
        return menu.isItemEnabled(pullDown->id) && menu.isItemEnabled(command);
    }
    return true;
}

bool runAccelerator(std::span<const Window> framesOutwards, const KeyEvent& event)
{
    const Window frame = framesOutwards.front();
    for (const Accelerator& accelerator :
         read(frame, [](const Node& node) { return node.frame.accelerators; })) {
        if (!matches(accelerator.key, event))
            continue;
        if (isCommandEnabled(framesOutwards, accelerator.command))
            frame.post(CommandEvent{accelerator.command, CommandSource::Accelerator}.message());
        return true;
    }
    return false;
}

bool openByKey(Menu menu, const KeyEvent& event)
{
    const bool first = event.pressed() == Key::F10 && event.modifiers() == 0;
    const bool byMnemonic = event.modifiers() == key::kAlt && !event.has(key::kVirtual);
    int index = 0;
    for (const MenuItem& item : menu.items()) {
        if (first || (byMnemonic && hasMnemonic(item.text, event.character))) {
            open(menu, index, true);
            return true;
        }
        ++index;
    }
    return false;
}

/// Innermost first, up to and with a dialog: what lies around a dialog is not its business.
std::vector<Window> framesOutwardsFrom(Window window)
{
    const Tree tree;
    std::vector<Window> frames = tree.framesAround(window);
    std::reverse(frames.begin(), frames.end());
    const auto dialog = std::find_if(frames.begin(), frames.end(),
                                     [&](Window w) { return tree.find(w)->frame.dialog != nullptr; });
    frames.erase(dialog == frames.end() ? dialog : dialog + 1, frames.end());
    return frames;
}

} // namespace

std::optional<int> core::pullDownOf(Menu menu, u16 id)
{
    int index = 0;
    for (MenuItem& item : menu.items()) {
        if (item.id == id || findItem(item.items, id))
            return index;
        ++index;
    }
    return std::nullopt;
}

bool core::beginMenu(Menu menu, int index)
{
    const std::optional<MenuItem> pullDown = pullDownAt(menu, index);
    if (!pullDown || !host::takesInput(menu))
        return false;
    if (focusWindow() != menu) {
        menu.activate();
        const Window focus = focusWindow();
        Tree
        {
            } -> focusBeforeMenu = focus;
        lendFocus(menu);
    }
    initialize(menu, pullDown->id);
    // A handler may have opened a dialog meanwhile.
    return focusWindow() == menu && menu.isItemEnabled(pullDown->id);
}

void core::endMenu(Menu menu, std::optional<u16> picked, bool byPointer)
{
    if (focusWindow() == menu) {
        const Window before = Tree
        {
            } -> focusBeforeMenu;
        lendFocus(before.alive() ? before : Frame{menu.parent()}.client());
    }
    if (picked && menu.isItemEnabled(*picked))
        menu.owner().post(CommandEvent{*picked, CommandSource::Menu, byPointer}.message());
}

bool core::translateAccelerator(const Message& message)
{
    const KeyEvent event = KeyEvent::from(message);
    if (!event.isPress())
        return false;
    const std::vector<Window> frames = framesOutwardsFrom(message.window);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (runAccelerator(std::span{frames}.subspan(i), event))
            return true;
    }
    for (const Window frame : frames) {
        if (openByKey(Frame{frame}.menu(), event))
            return true;
        const bool closable = frame.parent() != kDesktop && frame.child(frame::kTitleBarId);
        if (closable && event.pressed() == Key::F4 && event.modifiers() == key::kCtrl)
            return frame.post(msg::kSystemCommand, SystemCommand::Close);
    }
    if (event.pressed() == Key::F1 && event.modifiers() == 0)
        return message.window.post(CommandEvent{0, CommandSource::Accelerator}.message(msg::kHelp));
    return false;
}

Answer core::menuBarProc(const Message& message)
{
    if (message.id != msg::kKey)
        return defaultProc(message);
    // Typed while the pull-down was on its way; once it is open, it takes the real keys itself.
    toolkit()->tell(message);
    return true;
}

void host::openMenu(Window menuBar, int index, bool byKeyboard)
{
    queueAction(menuBar, [=] { open(Menu{menuBar}, index, byKeyboard); });
}

void host::menuClosed(Window menuBar, std::optional<u16> picked, bool byPointer)
{
    queueAction(menuBar, [=] { endMenu(Menu{menuBar}, picked, byPointer); });
}

} // namespace lumaris::win
