// A module's strings, dialogs, menus, accelerators, icons and help panels, each kind by numeric id. Needs no
// display.
//
// One thread fills it; after that any thread may read it. It must outlive the windows made from it.
// Texts are bytes of the process code page, so keep the built-in ones to ASCII.
#pragma once

#include "platform/window/layout.h"
#include "platform/window/menu.h"

#include <unordered_map>

namespace lumaris::win {

using ResourceId = u16;

struct StringResource {
    ResourceId id;
    std::string_view text;
};

struct HelpPanel {
    std::string title;
    std::string text; ///< Plain; it is wrapped to the window.
};

class Resources {
public:
    /// Adding an id again replaces the earlier one.
    void addStrings(std::span<const StringResource> strings);
    void addStrings(std::initializer_list<StringResource> strings);
    void addDialog(ResourceId id, std::string title, LayoutItem content);
    void addMenu(ResourceId id, MenuTemplate menu);
    void addAccelerators(ResourceId id, AcceleratorTable table);
    void addIcon(ResourceId id, std::vector<IconShape> shapes);
    void addHelp(ResourceId id, std::string title, std::string text);

    /// Nothing, or null, with Error::NoSuchResource for an id that is missing.
    std::optional<std::string_view> string(ResourceId id) const;
    const DialogTemplate* dialog(ResourceId id) const;
    const MenuTemplate* menu(ResourceId id) const;
    const AcceleratorTable* accelerators(ResourceId id) const;
    const Icon* icon(ResourceId id) const;
    const HelpPanel* help(ResourceId id) const;
    /// In ascending order.
    std::vector<ResourceId> helpIds() const;

private:
    template <typename T>
    using ById = std::unordered_map<ResourceId, T>;

    ById<std::string> strings_;
    ById<DialogTemplate> dialogs_;
    ById<MenuTemplate> menus_;
    ById<AcceleratorTable> accelerators_;
    ById<Icon> icons_;
    ById<HelpPanel> help_;
};

} // namespace lumaris::win
