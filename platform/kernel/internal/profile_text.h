// A profile's contents, and their form as text (see profile.h). Comments stay with the line below them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumaris::kernel {

struct ProfileEntry {
    std::string name;
    std::string value;
    std::string comments;
};

struct ProfileSection {
    std::string name;
    std::vector<ProfileEntry> entries;
    std::string comments;
};

struct ProfileContents {
    std::vector<ProfileSection> sections;
    std::string closingComments;
};

/// Nothing when the text is not a profile.
std::optional<ProfileContents> parseProfile(std::string_view text);
std::string formatProfile(const ProfileContents& contents);

/// The section or entry of that name, or null.
template <typename Items>
auto* findNamed(Items& items, std::string_view name)
{
    decltype(items.data()) found = nullptr;
    for (auto item = items.begin(); !found && item != items.end(); ++item)
        if (item->name == name)
            found = &*item;
    return found;
}

/// The same, added at the end when there is none.
template <typename Item>
Item& findOrAddNamed(std::vector<Item>& items, std::string_view name)
{
    Item* found = findNamed(items, name);
    return found ? *found : items.emplace_back(Item{std::string{name}});
}

} // namespace lumaris::kernel
