/*
 * Checks how the text of the content class setting becomes a table, which code each malformed text
 * gets, and how the services behave when the machine was started without a table. ClassTable's
 * query stores a text, calls LmsQueryObjCls and leaves the result in its table member for the test
 * to inspect. WithoutClassTable changes the setting in install, and its test then puts the default
 * back too late to matter.
 */
#include "access/class_object.h"
#include "access/content_class.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/memory.h"
#include "tests/support/base_machine.h"

namespace lumaris::test {
namespace {

class ClassTable : public BaseMachine {
protected:
    // In this code page 0x81 starts a double-byte character, so a semicolon right after it must
    // not end a field.
    void install() override { kernel::setMachineCodePage(kernel::kJapaneseCodePage); }

    Code query(const std::string& text)
    {
        setProductValue(kContentClassKey, text + '\0');
        LmsStatus status;
        const Code code = callSync(LmsQueryObjCls, &status);
        table.reset(status.valueAs<ContentClassTable>());
        return code;
    }

    kernel::SegmentPtr<ContentClassTable> table;
};

TEST_F(ClassTable, IsReadAnewForEachQuery)
{
    // The second byte of the double-byte character is a semicolon.
    const std::string longName = std::string(30, 'N') + "\x81;";
    // The long name has 32 bytes, the most that is accepted: 33 give code 1014 in the next test.
    ASSERT_EQ(query("2;1;LETTERS;QORNMODC;255;" + longName + ";X;ignored"), Code::Ok);
    // Two entries of 45 bytes leave 8 for the rest of the table: 8 + 2 * 45 = 98.
    EXPECT_EQ(table->usSize, 98);
    ASSERT_EQ(table->usCount, 2);
    EXPECT_EQ(table->pEntries[0].usSize, 45);
    EXPECT_STREQ(table->pEntries[0].szModuleName, "QORNMODC");
    EXPECT_EQ(table->pEntries[1].bClassId, 255);
    EXPECT_EQ(table->pEntries[1].szClassName, longName);

    std::string full = "256;";
    for (int entry = 0; entry < 256; ++entry)
        full += "7;A;B;";
    // 256 is the largest count accepted, as 257 gives 1003 in the next test, and the entries may
    // all share class id 7.
    ASSERT_EQ(query(full), Code::Ok);
    EXPECT_EQ(table->usCount, 256);
}

TEST_F(ClassTable, EachFaultOfTheTextHasItsCode)
{
    const std::pair<std::string, u16> cases[]{
        {"", 1009},
        {"1", 1001},
        {"000001;1;A;B;", 1001},
        {"1x;", 1002},
        {"0;", 1003},
        {";", 1003},
        {"257;", 1003},
        {"2;1;A;B;", 1006},
        {"1;0001;", 1006},
        {"1;+1;A;B;", 1007},
        {"1;0;A;B;", 1008},
        {"1;256;A;B;", 1008},
        {"1;1;;B;", 1010},
        {"1;1;A\x81", 1014},
        {"1;1;A;B", 1004},
        {"1;1;A;NINECHARS;", 1004},
        {"1;1;A;;", 1005},
        {"1;1;A;B C;", 1005},
        {"1;1;" + std::string(33, 'N') + ";B;", 1014},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(query(text), Code{code}) << text;
        EXPECT_EQ(table, nullptr) << text;
    }
}

class WithoutClassTable : public BaseMachine {
protected:
    void install() override { setProductValue(kContentClassKey, ""); }
};

TEST_F(WithoutClassTable, EveryServiceRefusesAndLogsWhy)
{
    setProductValue(kContentClassKey, kDefaultContentClasses);
    LmsStatus status;
    EXPECT_EQ(callSync(LmsQueryObjCls, &status), Code::AccessNotStarted);
    EXPECT_EQ(loggedChain(status.ulLogEntry).at(0).calledCode, toNumber(Code::NoClassTable));
    EXPECT_EQ(callSync(LmsDeleteClsObj, &status, HOBJ{1}), Code::AccessNotStarted);
    EXPECT_EQ(status.usReturnCode, Code::AccessNotStarted);
}

} // namespace
} // namespace lumaris::test
