/*
 * Guards the ids and texts of QORTRES. Every filler runs into a table of its own, because in the
 * common table an id given twice could no longer be traced to two sets.
 */
#include "outside/desktop-common/profile_names.h"
#include "outside/desktop-common/resources.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

TEST(Resources, NoTwoComponentsGiveTheSameId)
{
    std::vector<win::Resources> sets;
    for (const ResourceSet::Filler fill : ResourceSet::all())
        fill(sets.emplace_back());

    const auto expectUnique = [&](const char* kind, auto find) {
        // The counter is wider than an id: a u16 could never exceed UINT16_MAX, and the loop would
        // not end.
        for (u32 id = 0; id <= UINT16_MAX; ++id) {
            int givers = 0;
            for (const win::Resources& set : sets)
                givers += (set.*find)(static_cast<u16>(id)) ? 1 : 0;
            EXPECT_LE(givers, 1) << kind << ' ' << id;
        }
    };
    expectUnique("string", &win::Resources::string);
    expectUnique("dialog", &win::Resources::dialog);
    expectUnique("menu", &win::Resources::menu);
    expectUnique("accelerators", &win::Resources::accelerators);
    expectUnique("icon", &win::Resources::icon);
    expectUnique("help", &win::Resources::help);
}

// The names are stored in every office's database, so a changed one would lose its settings.
TEST(Resources, TheProfileNamesNeverChange)
{
    u32 digest = 0;
    for (const profile::NameText& name : profile::kNames) {
        EXPECT_EQ(desktopResources().string(toNumber(name.name)), name.text);
        // The hash starts from the id, so two names that swap their texts are noticed. The hashes
        // are added up, so the order of kNames does not matter. For id 5 and the text "A" it is 5
        // * 31 + 65 = 220.
        u32 hash = toNumber(name.name);
        for (const char c : name.text)
            hash = hash * 31 + static_cast<u8>(c);
        digest += hash;
    }
    EXPECT_EQ(digest, 477039807U) << "a new name changes the digest too; an existing one must stay as it is";
}

} // namespace
} // namespace lumaris
