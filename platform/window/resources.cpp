#include "platform/window/resources.h"

#include "platform/window/core/state.h"

namespace lumaris::win {

namespace {

template <typename T>
const T* lookUp(const std::unordered_map<ResourceId, T>& table, ResourceId id)
{
    const auto found = table.find(id);
    if (found != table.end())
        return &found->second;
    core::setLastError(Error::NoSuchResource);
    return nullptr;
}

template <typename T>
std::vector<ResourceId> idsOf(const std::unordered_map<ResourceId, T>& table)
{
    std::vector<ResourceId> ids;
    for (const auto& entry : table)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

void Resources::addStrings(std::span<const StringResource> strings)
{
    for (const StringResource& entry : strings)
        strings_[entry.id] = entry.text;
}

void Resources::addStrings(std::initializer_list<StringResource> strings)
{
    addStrings(std::span{strings.begin(), strings.size()});
}

void Resources::addDialog(ResourceId id, std::string title, LayoutItem content)
{
    dialogs_[id] = {std::move(title), std::move(content)};
}

void Resources::addMenu(ResourceId id, MenuTemplate menu)
{
    menus_[id] = std::move(menu);
}

void Resources::addAccelerators(ResourceId id, AcceleratorTable table)
{
    accelerators_[id] = std::move(table);
}

void Resources::addIcon(ResourceId id, std::vector<IconShape> shapes)
{
    icons_[id] = {std::move(shapes)};
}

void Resources::addHelp(ResourceId id, std::string title, std::string text)
{
    help_[id] = {std::move(title), std::move(text)};
}

std::optional<std::string_view> Resources::string(ResourceId id) const
{
    if (const std::string* text = lookUp(strings_, id))
        return *text;
    return std::nullopt;
}

const DialogTemplate* Resources::dialog(ResourceId id) const
{
    return lookUp(dialogs_, id);
}

const MenuTemplate* Resources::menu(ResourceId id) const
{
    return lookUp(menus_, id);
}

const AcceleratorTable* Resources::accelerators(ResourceId id) const
{
    return lookUp(accelerators_, id);
}

const Icon* Resources::icon(ResourceId id) const
{
    return lookUp(icons_, id);
}

const HelpPanel* Resources::help(ResourceId id) const
{
    return lookUp(help_, id);
}

std::vector<ResourceId> Resources::helpIds() const
{
    return idsOf(help_);
}

} // namespace lumaris::win
