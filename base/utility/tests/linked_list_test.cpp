/*
 * Checks a locked list with a current position, both through the codes its calls return and
 * through the trace records they leave. The fixture creates an empty list for each test and locks
 * and deletes it afterwards; tests that need records lock and fill it first. The last test
 * switches tracing on and compares the event numbers written by one call at a time.
 */
#include "base/utility/linked_list.h"
#include "base/utility/trace.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"
#include "tests/support/base_machine.h"

#include <string>

namespace lumaris {
namespace {

class LinkedListTest : public test::BaseMachine {
protected:
    LinkedListTest() { LLCreate(&list, &status); }

    ~LinkedListTest() override
    {
        // The result goes unchecked because a test may end with the lock still held, and then this
        // call gives ListLockTimeout.
        LLLock(list, 0, &status);
        EXPECT_EQ(LLDel(&list, &status), Code::Ok);
        EXPECT_EQ(list, nullptr);
    }

    void lockAndFill()
    {
        ASSERT_EQ(LLLock(list, 0, &status), Code::Ok);
        // The list hands back the addresses of these characters, so letters must not be resized
        // while the list holds them.
        for (char& letter : letters)
            ASSERT_EQ(LLAddRecord(list, &letter, &status), Code::Ok);
    }

    /// The letter that a call gives, or '-'.
    char via(decltype(LLBegin) call)
    {
        // Works for the routines that share the signature of LLBegin; a failure turns into '-',
        // which is not among the letters.
        return call(list, &record, &status) == Code::Ok ? *static_cast<char*>(record) : '-';
    }

    LmsStatus status;
    ListHandle list = nullptr;
    void* record = nullptr;
    std::string letters = "abcd";
};

TEST_F(LinkedListTest, CallsCheckTheHandleTheLockAndThatThereIsARecord)
{
    EXPECT_EQ(LLBegin(list, &record, &status), Code::ListNotLocked);
    EXPECT_EQ(LLNextRecord(list, &record, &status), Code::ListEmpty);
    EXPECT_EQ(LLDelRecNoCheck(list, &status), Code::ListEmpty);
    ASSERT_EQ(LLLock(list, 0, &status), Code::Ok);
    // The lock does not nest: with no time to wait, even its holder gets a timeout.
    EXPECT_EQ(LLLock(list, 0, &status), Code::ListLockTimeout);
    EXPECT_EQ(LLBegin(list, &record, &status), Code::ListEmpty);
    // The failures up to here wrote no log entry, whereas the null handles below do.
    EXPECT_EQ(status.ulLogEntry, 0U);

    EXPECT_EQ(LLNextRecord(nullptr, &record, &status), Code::NullList);
    EXPECT_EQ(LLDelRecNoCheck(nullptr, &status), Code::NullList);
    EXPECT_NE(status.ulLogEntry, 0U);
}

TEST_F(LinkedListTest, ThePositionMovesStopsAtTheEndsAndSurvivesDeletions)
{
    lockAndFill();
    EXPECT_EQ(LLCurrentPosition(list, &status), Code::ListAtFirst);
    EXPECT_EQ(LLPrevRecord(list, &record, &status), Code::NoPreviousRecord);
    EXPECT_EQ(via(LLNextRecord), 'b');
    EXPECT_EQ(LLCurrentPosition(list, &status), Code::ListInMiddle);
    // Deleting b from the middle moves the position on to c. Deleting d at the end, further down,
    // moves it back to c, as nothing follows.
    LLDelRecord(list, &status);
    EXPECT_EQ(via(LLCurrentRecord), 'c');

    EXPECT_EQ(via(LLEnd), 'd');
    EXPECT_EQ(LLNextRecord(list, &record, &status), Code::NoNextRecord);
    EXPECT_EQ(LLCurrentPosition(list, &status), Code::ListAtLast);
    LLDelRecord(list, &status);
    EXPECT_EQ(via(LLCurrentRecord), 'c');
    EXPECT_EQ(via(LLPrevRecord), 'a');

    LLDelRecord(list, &status);
    LLDelRecord(list, &status);
    EXPECT_EQ(LLDelRecord(list, &status), Code::ListEmpty);
}

TEST_F(LinkedListTest, AFindGoesOnFromThePositionAndALookUpFromTheStart)
{
    lockAndFill();
    EXPECT_EQ(LLFindRecord(list, "c", 1, &record, &status), Code::Ok);
    // The search goes from c to the end without coming round to a, clears the record and leaves
    // the position on d.
    EXPECT_EQ(LLFindRecord(list, "a", 1, &record, &status), Code::RecordNotFound);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(via(LLCurrentRecord), 'd');
    EXPECT_EQ(LLFindRecord(list, "a", 0, &record, &status), Code::BadListKeyLength);
    LLUnlock(list, &status);

    // The b lies before d, where the last search stopped, so it is found only by starting over.
    // The list is unlocked here: true lets the look-up take the lock, and the next one passes
    // false under it.
    EXPECT_EQ(LLGetListNode(list, "b", 1, &record, true, &status), Code::Ok);
    EXPECT_EQ(record, &letters[1]);
    EXPECT_EQ(LLGetListNode(list, "z", 1, &record, false, &status), Code::RecordNotFound);
    EXPECT_EQ(LLUnlock(list, &status), Code::Ok);
}

/// The records of the list's routines written since the last call, as "event data;".
std::string newListRecords()
{
    constexpr size_t kEventColumn = 39;
    const auto isListEvent = [](unsigned event) {
        // An exit event has the number of its entry event plus 500, so 10548 belongs to 10048.
        const unsigned entry = event >= 10500 ? event - 500 : event;
        return entry >= 10016 && entry <= 10048 && entry != 10037 && entry != 10038;
    };
    const std::string trace = kernel::readWholeFile(kernel::traceFilePath()).valueOr({});
    // Removing the file makes the next call see only what was traced after this one.
    kernel::deleteFile(kernel::traceFilePath());
    std::string records;
    for (const std::string_view line : splitText(trace, '\n')) {
        if (line.size() <= kEventColumn)
            continue;
        const std::string record{trimmed(line.substr(kEventColumn))};
        // The conversion stops at the first character that is no digit, so "10548 E308" gives
        // 10548.
        if (isListEvent(static_cast<unsigned>(std::stoul(record))))
            records.append(record).append(";");
    }
    return records;
}

TEST_F(LinkedListTest, TheCheckOfTheListAndItsLockLeavesItsOwnRecordsWithItsCode)
{
    LmsLogTraceN(0, 0, nullptr, kTraceSetMask | kTraceOn | traceFlags(TraceClass::Base, kTraceInternal));
    // Drops what has been traced so far, so that the next comparison starts from nothing.
    newListRecords();

    EXPECT_EQ(LLBegin(list, &record, &status), Code::ListNotLocked);
    // The check, 10048 to 10548, runs inside LLBegin, 10020 to 10520, and both exits carry the
    // same failure.
    EXPECT_EQ(newListRecords(), "10020;10048;10548 E308;10520 E308;");
    ASSERT_EQ(LLLock(list, 0, &status), Code::Ok);
    newListRecords();
    EXPECT_EQ(LLBegin(list, &record, &status), Code::ListEmpty);
    // With the lock held the check ends with 0000, and only the outer exit carries the code for
    // the empty list.
    EXPECT_EQ(newListRecords(), "10020;10048;10548 0000;10520 DD08;");
    // The calls that do without the lock run no check of it.
    EXPECT_EQ(LLNextRecord(nullptr, &record, &status), Code::NullList);
    EXPECT_EQ(newListRecords(), "10027;10527 D908;");
    EXPECT_EQ(LLCreate(nullptr, &status), Code::NullListVariable);
    EXPECT_EQ(newListRecords(), "10029;10529 DA08;");
}

} // namespace
} // namespace lumaris
