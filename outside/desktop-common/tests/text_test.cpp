/*
 * Exercises the helpers for text, sorting, machine settings and memory blocks, which work without
 * a logon to the desktop's database. One fixture keeps the usual code page; the other installs the
 * Japanese one, where a character may take two bytes and the second may look like a separator.
 */
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/network_users.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "tests/support/base_machine.h"

#include <cstring>
#include <thread>

#include <gmock/gmock.h>

namespace lumaris {
namespace {

using testing::ElementsAre;

class Text : public test::BaseMachine {};

class DoubleByteText : public test::BaseMachine {
    void install() override { ASSERT_FALSE(failed(kernel::setMachineCodePage(kernel::kJapaneseCodePage))); }
};

TEST_F(Text, TokensSkipEmptyRunsAndEachThreadKeepsItsOwnPlace)
{
    EXPECT_THAT(tokensOf(",12, 15  17,", ", "), ElementsAre("12", "15", "17"));
    EXPECT_THAT(tokensOf(",,", ","), ElementsAre());

    char mine[] = "-a--b";
    EXPECT_STREQ(LibStrTok(mine, "-"), "a");
    // Runs between two calls of the outer thread. It has no text to continue at first, and its own
    // "x-y" must not disturb the place in "-a--b", where "b" comes next.
    std::thread{[] {
        char other[] = "x-y";
        EXPECT_EQ(LibStrTok(nullptr, "-"), nullptr);
        EXPECT_STREQ(LibStrTok(other, "-"), "x");
    }}.join();
    EXPECT_STREQ(LibStrTok(nullptr, "-"), "b");
    EXPECT_EQ(LibStrTok(nullptr, "-"), nullptr);

    char padded[] = "  1 2  ";
    EXPECT_STREQ(LibTrimText(padded), "1 2");
}

TEST_F(DoubleByteText, TheSecondHalfOfACharacterIsNeitherASeparatorNorCutOff)
{
    // \x83 opens a character of two bytes, and the bar after it is the second half. Only the later
    // bar separates.
    EXPECT_THAT(tokensOf("\x83|a|b", "|"), ElementsAre("\x83|a", "b"));
    // This backslash is the second half of \x95, so the path still needs a separator; the next
    // path ends with a real one.
    EXPECT_TRUE(LibPathNeedsSeparator("C:\\\x95\\"));
    EXPECT_FALSE(LibPathNeedsSeparator("C:\\\x95\\\\"));

    // Two bytes and the final zero fit. The second byte would be half a character, so the copy
    // stops after "a" and reports the loss.
    char field[3];
    EXPECT_FALSE(LibCopyText(field, "a\x83|"));
    EXPECT_STREQ(field, "a");
}

TEST_F(Text, SortingIsStableAndNational)
{
    struct Entry {
        int number;
        char name[4];
    };
    // \x84 is an a with two dots, and the last name fills its field.
    std::vector<Entry> table{{1, "b"}, {2, "Zoo"}, {3, "\x84x"},
                             {4, "b"}, {5, "Ab"},  {6, {'c', 'c', 'c', 'c'}}};
    // Case does not count, and \x84 sorts as an a: Ab, \x84x, b, b, cccc, Zoo. Entries 1 and 4 are
    // equal and keep their order. The full name has no final zero, so comparing must stop at the
    // end of the entry.
    ASSERT_TRUE(LibSortTable(table.data(), table.size(), sizeof(Entry), offsetof(Entry, name)));

    std::vector<int> order;
    for (const Entry& entry : table)
        order.push_back(entry.number);
    EXPECT_THAT(order, ElementsAre(5, 3, 1, 4, 6, 2));
    // A key that starts at the entry's end lies outside it and is refused.
    EXPECT_FALSE(LibSortTable(table.data(), table.size(), sizeof(Entry), sizeof(Entry)));
}

TEST_F(Text, TheMachineAnswersWithoutADatabase)
{
    std::string text;
    EXPECT_FALSE(LibMakeDir(text));
    // The path comes back with exactly one backslash at its end, whether or not the setting has
    // one.
    for (const char* path : {"C:\\LUMARIS", "C:\\LUMARIS\\"}) {
        ASSERT_TRUE(LibProfileWriteSel(ProfileSelector::User, kDesktopApplication, kDesktopPathKey, path));
        EXPECT_TRUE(LibMakeDir(text));
        EXPECT_EQ(text, "C:\\LUMARIS\\");
    }
    EXPECT_TRUE(LibQueryMachineType(text, nullptr));
    EXPECT_EQ(text, "STANDALONE");

    NetworkUser user{};
    u16 total = 0;
    // Without room the call only gives the total, which the second call passes as its capacity.
    EXPECT_EQ(KwlListUsers(UserScope::Network, nullptr, 0, &total), KwlCode::MoreData);
    EXPECT_EQ(KwlListUsers(UserScope::Network, &user, total, &total), KwlCode::Ok);
    EXPECT_STRNE(user.szUserId, "");
    EXPECT_EQ(user.szNode, kernel::machineName());
}

TEST_F(Text, ABlockGrowsWithZerosAndSurvivesAFailure)
{
    auto* block = static_cast<char*>(LibMemAlloc(3, nullptr));
    std::memcpy(block, "abc", 3);
    // The Mem, Seg and Huge calls work on each other's blocks. The two added bytes are zero.
    block = static_cast<char*>(LibSegRealloc(block, 5, nullptr));
    EXPECT_EQ(std::string(block, 5), std::string("abc\0\0", 5));

    ErrorChain chain = 0;
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Allocation});
    // On failure the old block stays valid and still belongs to the caller, so the result must not
    // overwrite the only pointer to it.
    EXPECT_EQ(LibMemRealloc(block, 9, &chain), nullptr);
    EXPECT_NE(chain, 0U);
    EXPECT_STREQ(block, "abc");

    EXPECT_TRUE(LibSegFree(block));
    EXPECT_TRUE(LibMemFree(nullptr));
    EXPECT_TRUE(LibMemFree(LibHugeAlloc(0, nullptr)));
    // An address that no allocation returned is refused.
    EXPECT_FALSE(LibMemFree(&chain));
}

} // namespace
} // namespace lumaris
