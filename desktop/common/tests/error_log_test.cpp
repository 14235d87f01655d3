/*
 * Follows a failure from message text to log entry: how inserts are filled in and cut, how entries
 * are linked into one chain, and where they go when the log cannot be written. The fixture
 * switches the product directory in the user profile to steer entries to the log or to the trace.
 * Log entries are read back by chain number, trace entries by searching the trace file for their
 * bytes.
 */
#include "base/utility/log.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/resources.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"
#include "tests/support/base_machine.h"

#include <gmock/gmock.h>

namespace lumaris {
namespace {

using testing::HasSubstr;

// The values run on from 65000, so kMissing is 65002, the number expected in the texts below. No
// string is registered for it.
enum : StringId { kSave = 65000, kNotSaved, kMissing };

const ResourceSet resources{[](win::Resources& r) {
    addFunctionNames(r, {{kSave, "SaveNote"}});
    r.addStrings({{kNotSaved, "%1 has %2 pages"}});
}};

class ErrorLogging : public test::BaseMachine {
protected:
    static void setProductDirectory(std::string_view directory)
    {
        kernel::Profile::user().writeText(kProductDirectoryKey.application, kProductDirectoryKey.key,
                                          directory);
    }

    /// The trace holds its data in hexadecimal.
    static bool traced(std::string_view line)
    {
        // Each character becomes two digits, so "Sa" is sought as 5361. The trace is put in upper
        // case and loses its spaces to match.
        std::string wanted;
        for (const char c : line)
            wanted += formatText("%02X", c);
        // A trace file that cannot be read counts as empty, so nothing is found in it.
        std::string trace = upperAscii(kernel::readWholeFile(kernel::traceFilePath()).valueOr({}));
        std::erase(trace, ' ');
        return trace.find(wanted) != std::string::npos;
    }
};

TEST_F(ErrorLogging, MessagesTakeInsertsAndAreCutToTheirBuffer)
{
    // An insert is not scanned again: the "%2" put in for %1 stays as it is.
    EXPECT_EQ(messageText(kNotSaved, {"%2", 7}), "%2 has 7 pages");
    // The null ends the list, so the 7 after it is not used either and both marks remain.
    EXPECT_EQ(messageText(kNotSaved, {static_cast<const char*>(nullptr), 7}), "%1 has %2 pages");
    // The 300 characters alone pass kLongestMessage, so the rest of the message is lost as well.
    EXPECT_EQ(messageText(kNotSaved, {std::string(300, 'x'), 7}), std::string(255, 'x'));

    char small[8] = "kept";
    ErrorChain chain = 0;
    EXPECT_FALSE(LoadMsg(kMissing, small, &chain));
    EXPECT_STREQ(small, "kept");
    EXPECT_THAT(test::loggedChain(chain).at(0).text, HasSubstr("65002"));

    EXPECT_TRUE(LoadMsg(kNotSaved, small, nullptr, {"Note", 7}));
    // Eight bytes hold seven characters and the terminator, so "Note has 7 pages" ends after "ha".
    EXPECT_STREQ(small, "Note ha");
    EXPECT_TRUE(InsertMsg("<%1>", small, {"a"}));
    EXPECT_STREQ(small, "<a>");
}

TEST_F(ErrorLogging, AnEntryJoinsTheChainOfTheCallThatFailed)
{
    setProductDirectory("C:\\LUMARIS\\");
    LmsStatus status{.usReturnCode = Code::CommunicationFailed};
    // Makes the first entry and leaves its chain in status, as a failing call would.
    LOGERROR(status.usReturnCode, "LmsWriteObject", 1, 0, nullptr, &status, nullptr);

    ErrorChain chain = 0;
    ErrorLog log{kSave, &chain};
    // The local chain is still 0; failure sets it to the status's link before it logs, which joins
    // the two.
    EXPECT_EQ(
        log.returning(3).failure(5, {called::kLmsWriteObject, status}, kNotSaved, {"Note", 2}).answer(3), 3);
    // With link 0 the entry continues the chain it is given. Names and text without a string fall
    // back to their numbers.
    ErrLogEntry(kMissing, 6, 0, kMissing, 0, &chain, 0, kMissing);

    EXPECT_EQ(chain, status.ulLogEntry);
    const auto entries = test::loggedChain(chain);
    // One entry each from LOGERROR, failure and ErrLogEntry, in that order.
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[1].function, "SaveNote 5");
    EXPECT_EQ(toNumber(entries[1].code), 3);
    EXPECT_EQ(trimmed(entries[1].called), "LmsWriteObject");
    EXPECT_EQ(entries[1].calledCode, 2131U);
    EXPECT_EQ(trimmed(entries[1].text), "Note has 2 pages");
    EXPECT_EQ(entries[2].function, "string id=65002 seq=6");
    EXPECT_EQ(entries[2].called, "string id = 65002");
    EXPECT_EQ(trimmed(entries[2].text), "error string id = 65002");
}

TEST_F(ErrorLogging, EntriesGoToTheTraceWhileTheLogCannotBeWritten)
{
    const ErrorLog log{kSave};
    setProductDirectory("");
    log.failure(1, {called::kLmsWriteObject, 0xABC});
    // An entry that went to the trace gives no chain number, so the log's own chain stays 0.
    EXPECT_EQ(log.value(), 0U);
    EXPECT_TRUE(traced("   szClgFuncStr    = 'SaveNote 1'"));
    EXPECT_TRUE(traced("   erCldFuncRc     = abc"));

    // The same ErrorLog now reaches the log, so an earlier failure to write is not held against
    // later entries.
    setProductDirectory(kProductDirectory);
    log.failure(2);
    EXPECT_NE(log.value(), 0U);
    // An entry that reached the log is not traced as well.
    EXPECT_FALSE(traced("'SaveNote 2'"));

    ASSERT_EQ(LmsDelMsgLogFile("C:\\LUMARIS\\QORNERR"), Code::Ok);
    log.failure(33);
    EXPECT_TRUE(traced("   usClgFuncSeqNum = 33"));
}

} // namespace
} // namespace lumaris
