// The items of a menu.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

template <typename Change>
bool changeItem(Menu menu, u16 id, Change change)
{
    bool found = false;
    modify(menu, [&](Node& node) {
        MenuItem* item = findItem(node.menu, id);
        found = item != nullptr;
        if (found)
            change(*item);
    });
    return found;
}

bool removeItem(MenuTemplate& items, u16 id)
{
    for (auto item = items.begin(); item != items.end(); ++item) {
        if (item->id == id) {
            items.erase(item);
            return true;
        }
        if (removeItem(item->items, id))
            return true;
    }
    return false;
}

} // namespace

MenuItem* core::findItem(MenuTemplate& items, u16 id)
{
    for (MenuItem& item : items) {
        if (item.id == id)
            return &item;
        if (MenuItem* nested = findItem(item.items, id))
            return nested;
    }
    return nullptr;
}

MenuTemplate Menu::items() const
{
    return read(*this, &Node::menu);
}

std::optional<MenuItem> Menu::find(u16 id) const
{
    return read(*this, [id](Node& node) {
        const MenuItem* item = findItem(node.menu, id);
        return item ? std::optional{*item} : std::nullopt;
    });
}

bool Menu::insert(const MenuItem& item, u16 parent, int position) const
{
    const auto insertInto = [&](MenuTemplate& items) {
        const bool inside = position >= 0 && static_cast<size_t>(position) < items.size();
        items.insert(inside ? items.begin() + position : items.end(), item);
    };
    if (parent == kTopLevel)
        return modify(*this, [&](Node& node) { insertInto(node.menu); });
    return changeItem(*this, parent, [&](MenuItem& holder) { insertInto(holder.items); });
}

bool Menu::remove(u16 id) const
{
    bool removed = false;
    modify(*this, [&](Node& node) { removed = removeItem(node.menu, id); });
    return removed;
}

bool Menu::enableItem(u16 id, bool enabled) const
{
    return changeItem(*this, id, [&](MenuItem& item) { item.enabled = enabled; });
}

bool Menu::checkItem(u16 id, bool checked) const
{
    return changeItem(*this, id, [&](MenuItem& item) { item.checked = checked; });
}

bool Menu::setItemText(u16 id, std::string_view text) const
{
    return changeItem(*this, id, [&](MenuItem& item) { item.text = text; });
}

bool Menu::isItemEnabled(u16 id) const
{
    const std::optional<MenuItem> item = find(id);
    return item && item->enabled;
}

bool Menu::isItemChecked(u16 id) const
{
    const std::optional<MenuItem> item = find(id);
    return item && item->checked;
}

} // namespace lumaris::win
