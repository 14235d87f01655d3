/*
 * Writes settings to the desktop profile and reads them back as text, number or list, and resolves
 * the user exits that a class names there. An empty optional can mean an absent value or a failed
 * call; the error chain tells which, as it stays 0 for mere absence.
 */
#include "desktop/common/item_scopes.h"
#include "outside/desktop-common/exits.h"
#include "outside/desktop-common/profile.h"
#include "platform/kernel/module.h"
#include "tests/support/desktop_machine.h"

#include <gmock/gmock.h>

namespace lumaris {
namespace {

using profile::Name;
using testing::HasSubstr;

class DesktopProfile : public test::DesktopMachine {};

TEST_F(DesktopProfile, AnAbsentValueIsNotAnEmptyOneAndLeavesTheTransactionOpen)
{
    ErrorChain chain = 0;
    oim::Reply reply;
    {
        // Leaves its block without a commit, so the write is undone and Enabled is absent again
        // below.
        const Transaction backedOut{reply};
        ASSERT_TRUE(profile::write(Name::Counters, Name::Enabled, "lost"));
    }
    Transaction transaction{reply};
    ASSERT_TRUE(profile::write(Name::Counters, Name::Letters, ""));
    EXPECT_EQ(profile::read(Name::Counters, Name::Enabled, &chain), std::nullopt);
    EXPECT_EQ(chain, 0U);
    EXPECT_EQ(transaction.commit(reply), Code::Ok);
    EXPECT_EQ(profile::read(Name::Counters, Name::Letters), "");

    // Without a logon the same empty result comes with a logged error.
    ASSERT_EQ(reply.call(OIMLOGOFF), Code::Ok);
    EXPECT_EQ(profile::read(Name::Counters, Name::Letters, &chain), std::nullopt);
    EXPECT_EQ(test::loggedChain(chain).back().calledCode, toNumber(Code::NotLoggedOn));
}

TEST_F(DesktopProfile, NumbersAreReadAsFarAsTheyGo)
{
    // Leading blanks and a sign are accepted, and reading stops at the first other character. The
    // result is cut to 16 bits: -1 becomes 0xFFFF, and 65537 becomes 1.
    const std::pair<const char*, u16> cases[]{{" 12", 12}, {"-1", 0xFFFF}, {"+7x", 7}, {"", 0}, {"65537", 1}};
    for (const auto& [text, number] : cases) {
        ASSERT_TRUE(profile::write(Name::Counters, Name::Priority, text));
        EXPECT_EQ(profile::readNumber(Name::Counters, Name::Priority), number) << text;
    }
    ASSERT_TRUE(profile::write(Name::Counters, Name::Priority, "12, 15 17"));
    EXPECT_EQ(profile::readList(Name::Counters, Name::Priority), (std::vector<u16>{12, 15, 17}));
}

TEST_F(DesktopProfile, AnInsertCompletesTheSectionAlsoForACallerThatBindsByName)
{
    const auto library = kernel::Module::findLoaded("QORTLIB");
    const auto write = library->entry<decltype(LibProfileWriteByIdInsert)>("LibProfileWriteByIdInsertAlt");
    ASSERT_TRUE(write);
    // The section is named without its user, whose number goes in as "7"; the value must then be
    // found in preferencesSection(7).
    ASSERT_TRUE((*write)(Name::Preferences, Name::PersonalList, "7", "ID", nullptr));

    std::string value;
    EXPECT_TRUE(
        LibProfileReadByKeyIdAlt2(profile::preferencesSection(7), Name::PersonalList, value, nullptr));
    EXPECT_EQ(value, "ID");
}

TEST_F(DesktopProfile, AnExitIsTheEntryThatItsClassNames)
{
    ErrorChain chain = 0;
    // Yields three outcomes: an empty optional if loading failed, a null pointer if the class
    // names no exit, else the entry.
    const auto find = [&](const char* setting) {
        profile::write(profile::classSection(office.invoice), {Name::Exit, toNumber(ExitKind::Index)},
                       setting);
        return findExit<IndexExit>(ExitKind::Index, office.invoice, &chain);
    };
    const auto groupChosenBy = [](std::optional<IndexExit*> exit) {
        u16 group = 0;
        if (exit.value_or(nullptr))
            (*exit)({}, {}, group, group);
        return group;
    };

    // Without an entry name, the one called IndexExit is taken. The module's name is found in any
    // case.
    EXPECT_EQ(groupChosenBy(find("FORMEXIT")), 1);
    EXPECT_EQ(groupChosenBy(find("formexit.SecondIndexExit")), 2);
    EXPECT_EQ(findExit<IndexExit>(ExitKind::Index, office.pendingClass, &chain),
              std::optional<IndexExit*>{nullptr});
    EXPECT_EQ(findExit<RouteExit>(ExitKind::Route, office.invoice, &chain),
              std::optional<RouteExit*>{nullptr});
    EXPECT_EQ(chain, 0U);

    // An unknown module, an unknown entry and a path are each refused.
    for (const char* broken : {"NOSUCH", "FORMEXIT.NoSuch", "/tmp/FORMEXIT"}) {
        chain = 0;
        EXPECT_FALSE(find(broken).has_value()) << broken;
        EXPECT_THAT(test::loggedChain(chain).back().text, HasSubstr("cannot be loaded"));
    }
}

} // namespace
} // namespace lumaris
