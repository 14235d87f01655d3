// Menu bars and accelerators. Any thread. An item that is absent is harmless: the call answers false.
//
// Before a pull-down opens, and before an accelerator of one of its items acts, the frame's client gets
// msg::kInitMenu and may grey, check, add and remove items. Picking an item posts it msg::kCommand.
#pragma once

#include "platform/window/events.h"

namespace lumaris::win {

struct MenuItem {
    u16 id = 0;
    /// With '~' before the mnemonic. The item's accelerator is shown beside it; a text after a tab replaces
    /// that. Empty for a separator.
    std::string text = {};
    std::vector<MenuItem> items = {};
    bool isSubmenu = false;
    bool enabled = true;
    bool checked = false;
};

using MenuTemplate = std::vector<MenuItem>;

inline MenuItem menuItem(u16 id, std::string text)
{
    return {.id = id, .text = std::move(text)};
}
inline MenuItem submenu(u16 id, std::string text, std::vector<MenuItem> items)
{
    return {.id = id, .text = std::move(text), .items = std::move(items), .isSubmenu = true};
}
inline MenuItem separator(u16 id = 0)
{
    return {.id = id};
}

/// A frame's menu bar or system menu. Items are found by id at any depth.
class Menu : public Window {
public:
    static constexpr int kAtEnd = -1;
    static constexpr u16 kTopLevel = 0;

    Menu() = default;
    explicit Menu(Window window) : Window(window) {}

    /// Copies of the bar's items and of one item.
    MenuTemplate items() const;
    std::optional<MenuItem> find(u16 id) const;
    bool contains(u16 id) const { return find(id).has_value(); }

    /// Into the submenu `parent`, or into the bar itself.
    bool insert(const MenuItem& item, u16 parent = kTopLevel, int position = kAtEnd) const;
    bool remove(u16 id) const;
    bool enableItem(u16 id, bool enabled = true) const;
    bool checkItem(u16 id, bool checked = true) const;
    bool setItemText(u16 id, std::string_view text) const;
    bool isItemEnabled(u16 id) const;
    bool isItemChecked(u16 id) const;
};

/// `{KeyEvent::of('s', key::kCtrl), kSave}`, `{KeyEvent::of(Key::F5), kRefresh}`
struct Accelerator {
    KeyEvent key;
    u16 command = 0;
};

using AcceleratorTable = std::vector<Accelerator>;

} // namespace lumaris::win
