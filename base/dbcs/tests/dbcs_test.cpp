/*
 * Checks that the double-byte string calls keep pairs whole when they search, fold case and
 * overwrite. placeOf turns a search result into an offset, and expectChange compares a whole
 * buffer after a change in place. The machine's code page and the lead byte table outlast a single
 * test, so within one process the two tests without the fixture need to run before any DbcsTest.
 */
#include "base/dbcs/dbcs.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/module.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

constexpr u16 kWideA = 0x8241;

/// In these tests "^" stands for the lead byte 0x82 and "." for a NUL.
std::string bytes(std::string text)
{
    std::replace(text.begin(), text.end(), '^', '\x82');
    std::replace(text.begin(), text.end(), '.', '\0');
    return text;
}

template <typename Search, typename Argument>
long placeOf(Search search, const char* text, Argument argument)
{
    // The result points into `subject`, so it is turned into an offset while the string still
    // lives.
    const std::string subject = bytes(text);
    const char* found = search(subject.c_str(), argument);
    return found != nullptr ? found - subject.c_str() : -1;
}

template <typename Change, typename... Arguments>
void expectChange(const char* before, const char* after, Change change, Arguments... arguments)
{
    std::string text = bytes(before);
    change(text.data(), arguments...);
    // std::string compares beyond NULs, so the padding and the bytes after the count are checked
    // as well.
    EXPECT_EQ(text, bytes(after)) << before;
}

class DbcsTest : public ::testing::Test {
    void SetUp() override
    {
        // Has to come before NLSInit, which builds the table from the current code page.
        kernel::setMachineCodePage(kernel::kJapaneseCodePage);
        NLSInit();
        ASSERT_TRUE(dbcs::isActive());
    }
};

TEST(SingleByteCodePage, EveryByteIsACharacter)
{
    NLSInit();
    EXPECT_FALSE(dbcs::isActive());
    EXPECT_EQ(placeOf(MXSTRCHR, "^AA", 'A'), 1);
    expectChange("a^a", "A^A", MXSTRUPR);
}

TEST(CompiledInCopies, ShareOneTable)
{
    kernel::setMachineCodePage(kernel::kJapaneseCodePage);
    // The new code page has no effect until an NLSInit runs, so the second byte still matches at
    // offset 1. Once the other copy has run its own, the same search gives 2.
    EXPECT_EQ(placeOf(MXSTRCHR, "^AA", 'A'), 1);
    const auto otherCopy = kernel::Module::load("QORNUTL")->entry<decltype(NLSInit)>("NLSInit");
    ASSERT_TRUE(otherCopy);
    (*otherCopy)(0, 0);
    EXPECT_EQ(placeOf(MXSTRCHR, "^AA", 'A'), 2);
}

TEST_F(DbcsTest, ASecondByteNeverMatchesAsACharacter)
{
    EXPECT_EQ(placeOf(MXSTRCHR, "^AA", 'A'), 2);
    EXPECT_EQ(placeOf(MXSTRCHR, "^^A^A", kWideA), 3);
    EXPECT_EQ(placeOf(MXSTRCHR, "^A", 0), 2);
    EXPECT_EQ(placeOf(MXSTRCHR, "a^", 0x82), -1);
    EXPECT_EQ(placeOf(MXSTRRCHR, "AA^A", 'A'), 1);
    EXPECT_EQ(placeOf(MXSTRSTR, "^ABAB", "AB"), 3);
    EXPECT_EQ(placeOf(MXSTRSTR, "", "A"), -1);
    EXPECT_EQ(placeOf(MXSTRPBRK, "A^B^A", bytes("B^A").c_str()), 3);
    EXPECT_EQ(MXSTRSPN(bytes("B^AA").c_str(), bytes("^AB").c_str()), 3);
    EXPECT_EQ(MXSTRCSPN(bytes("^A^BB").c_str(), "AB"), 4);

    const std::string text = bytes("^^B");
    EXPECT_EQ(MXWHATITIS(text.c_str(), 0), ByteRole::First);
    EXPECT_EQ(MXWHATITIS(text.c_str(), 1), ByteRole::Second);
    EXPECT_EQ(MXWHATITIS(text.c_str(), 2), ByteRole::Single);
    EXPECT_EQ(MXCHRCNT(text.c_str(), 3), 2);
}

TEST_F(DbcsTest, OnlySingleByteLettersHaveACase)
{
    expectChange("ab^a", "AB^a", MXSTRUPR);
    expectChange("^AA", "^Aa", MXSTRLWR);
    EXPECT_EQ(MXSTRICMP(bytes("a^A").c_str(), bytes("A^A").c_str()), 0);
    EXPECT_EQ(MXSTRICMP(bytes("^A").c_str(), bytes("^a").c_str()), -1);
    EXPECT_EQ(MXSTRICMP(bytes("^A").c_str(), "z"), 1);
    // "_" is 0x5F and "A" folds to 0x61, so "_" sorts first. Folding to upper case would give 0x41
    // and the opposite answer.
    EXPECT_EQ(MXSTRICMP("_", "A"), -1);
    EXPECT_EQ(MXSTRNICMP("abX", "ABY", 2), 0);
}

TEST_F(DbcsTest, NoChangeLeavesHalfACharacter)
{
    const std::string mixed = bytes("a^A^B");
    expectChange("x.......", "xa^A....", MXSTRNCAT, mixed.c_str(), 4);
    expectChange("wxyzwxyz", "abc...yz", MXSTRNCPY, "abc", 6);
    // Count 2 splits the pair after "a". This buffer has no older character to keep, so a blank
    // fills the gap. In the next two cases the older last byte decides: a Single "x" stays, while
    // a Second "X" becomes a blank.
    expectChange("....", "a ..", MXSTRNCPY, mixed.c_str(), 2);
    expectChange("wxyz", "axyz", MXSTRNCPY, mixed.c_str(), 2);
    expectChange("^Xyz", "a yz", MXSTRNCPY, mixed.c_str(), 2);
    expectChange("w^Xz", "ab z", MXSTRNCPY, "abc", 2);
    expectChange("abcde", "^A^A ", MXSTRSET, kWideA);
    expectChange("abcde", "^Acde", MXSTRNSET, kWideA, 3);
    expectChange("a^Xd", "-- d", MXSTRNSET, '-', 2);
    expectChange("a^Bc^^", "^^c^Ba", MXSTRREV);
}

} // namespace
} // namespace lumaris
