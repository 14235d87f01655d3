// The fax queues' lists as the queue manager reads and changes them, over the fax facility's store.
#include "outside/fax-facility/fax_store.h"
#include "outside/input-devices/fax_queues.h"
#include "outside/input-devices/spool_devices.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using faxfacility::FaxStore;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The ids under which SetUp enters the two devices; the profile lines there must use the same
// numbers.
constexpr u16 kQueue = 5;
constexpr u16 kScanner = 6;

// Runs the queue calls against the system profile and the fax store. Each helper opens a FaxStore
// of its own, and the tests rely on the queue calls and later stores seeing what it wrote.
class FaxQueues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Device 5 has kind 3, a fax queue. Device 6 has kind 0, an input device, and serves as
        // one that exists but is no fax queue.
        const kernel::Profile profile = kernel::Profile::system();
        ASSERT_EQ(profile.writeText(kDeviceApplication, "DEVICE1", "5,3,0,Fax,FAXQ"), kernel::Error::None);
        ASSERT_EQ(profile.writeText(kDeviceApplication, "DEVICE2", "6,0,1,Scanner,SCAN1"),
                  kernel::Error::None);
        // One test writes files straight into this directory, so it must exist beforehand.
        ASSERT_EQ(kernel::makeDirectories(faxfacility::kOutboundDirectory), kernel::Error::None);
    }

    /// Each list's entries as "id pages status tries dial".
    static std::vector<std::string> listed(const char* list)
    {
        LmsStatus status;
        EXPECT_EQ(SdsQueueList(kQueue, list, kSynchronous, 0, 0, &status), Code::Ok);
        const auto* answer = status.valueAs<SdsQueueRecords>();
        EXPECT_EQ(status.usAux, answer->usCount);
        std::vector<std::string> rows;
        for (u16 i = 0; i < answer->usCount; ++i) {
            const SdsQueueRecord& record = *answer->apRecords[i];
            // The dial field is read up to its own size at most, so a number that fills it needs
            // no NUL.
            rows.push_back(std::to_string(record.usEntryId) + " " + std::to_string(record.usPages) + " " +
                           std::to_string(record.usFinalStatus) + " " + std::to_string(record.usTries) + " " +
                           std::string{record.achDial, strnlen(record.achDial, sizeof record.achDial)});
        }
        EXPECT_EQ(kernel::freeSegment(answer), kernel::Error::None) << "one segment holds the whole list";
        return rows;
    }

    // Runs one operation and checks that the status repeats the returned code. Delete goes without
    // a record; the other two carry one with the number in it.
    static Code act(const char* list, u16 id, QueueOperation operation, std::string_view dial = {},
                    u16 queue = kQueue)
    {
        SdsQueueEntryRecord record;
        std::copy(dial.begin(), dial.end(), record.szDial);
        LmsStatus status;
        const Code code =
            SdsQueueAction(queue, list, id, operation == QueueOperation::Delete ? nullptr : &record,
                           toNumber(operation), kSynchronous, 0, 0, &status);
        EXPECT_EQ(status.usReturnCode, code);
        return code;
    }

    /// A pending fax that has given up with status 23 after its only try.
    static u16 givenUp(std::string_view name, std::string_view dial)
    {
        FaxStore store;
        const u16 id = store.submit(name, dial, 2, 100);
        // The result of takeDue is used unchecked and must be the fax just submitted, so no other
        // fax may be due when a helper runs. The empty last argument names no next try, which
        // makes the fax give up instead of waiting.
        store.finish(*store.takeDue(100), false, 23, 200, {});
        return id;
    }

    // A fax of 4 pages that goes through at its first try and is finished at 300.
    static u16 sent(std::string_view name)
    {
        FaxStore store;
        const u16 id = store.submit(name, "5551009", 4, 100);
        store.finish(*store.takeDue(100), true, 0, 300, {});
        return id;
    }
};

// Needs an empty store at the start, then makes a fax for each state: given up, sent, waiting and
// held.
TEST_F(FaxQueues, TheListsShowPendingAndSentFaxesButNoneThatItsSubmitterStillHolds)
{
    EXPECT_THAT(listed(kFaxPendingList), IsEmpty());
    EXPECT_THAT(listed(kFaxSentList), IsEmpty());

    // Each helper's fax is sent or given up before the next is submitted.
    const u16 gaveUp = givenUp("Reminder", "5551003");
    const u16 done = sent("Order");
    FaxStore store;
    // Twenty digits must come back uncut.
    const u16 waits = store.submit("Invoices", "12345678901234567890", 3, 100);
    (void)store.hold("Not yet written", "5551004", 1, 100);
    // The first row reads 2 pages, status 23 and 1 try; the waiting fax has no status or try yet.
    // ElementsAre checks the order as well, and fails if the held fax turns up.
    EXPECT_THAT(listed(kFaxPendingList), ElementsAre(std::to_string(gaveUp) + " 2 23 1 5551003",
                                                     std::to_string(waits) + " 3 0 0 12345678901234567890"));
    EXPECT_THAT(listed(kFaxSentList), ElementsAre(std::to_string(done) + " 4 0 1 5551009"));

    // An entry comes whole with its name, also when it has moved to the other list since the list was read.
    for (const char* list : {kFaxPendingList, kFaxSentList}) {
        LmsStatus status;
        void* files = nullptr;
        ASSERT_EQ(SdsQueueEntry(kQueue, list, done, &files, kSynchronous, 0, 0, &status), Code::Ok) << list;
        const auto* record = status.valueAs<SdsQueueEntryRecord>();
        EXPECT_STREQ(record->szDial, "5551009");
        EXPECT_EQ(std::string(record->achName, 5), "Order");
        // The time of the finish, not that of the submission at 100.
        EXPECT_EQ(record->ulTime, 300U);
        EXPECT_STREQ(static_cast<SdsQueueFiles*>(files)->szFaxId, faxfacility::outboundId(done).c_str());
        // The record and its files are two segments, so each is freed by itself, unlike the list
        // with its records.
        EXPECT_EQ(kernel::freeSegment(record), kernel::Error::None);
        EXPECT_EQ(kernel::freeSegment(files), kernel::Error::None);
    }
    // A name of 32 characters fills its field.
    const u16 longName = store.submit(std::string(32, 'n'), "1", 1, 100);
    LmsStatus status;
    void* files = nullptr;
    ASSERT_EQ(SdsQueueEntry(kQueue, kFaxPendingList, longName, &files, kSynchronous, 0, 0, &status),
              Code::Ok);
    // Built with a length, as the full field may have no NUL to stop at.
    EXPECT_EQ(std::string(status.valueAs<SdsQueueEntryRecord>()->achName, kLongestFaxName),
              std::string(32, 'n'));
    (void)kernel::freeSegment(status.valueAs<SdsQueueEntryRecord>());
    (void)kernel::freeSegment(files);
}

// Takes each case through the entry call and the three operations, and those with a wrong queue or
// list through the list call too; all must give the same code.
TEST_F(FaxQueues, WhatIsNoFaxQueueOrNoEntryIsSaid)
{
    FaxStore store;
    const u16 held = store.hold("Not yet written", "5551004", 1, 100);
    // Queue 0 is no device, the scanner is of another kind, and the next two name no list that is
    // served. In the last two, queue and list are right and the entry is what is missing; the held
    // fax has an id and still must not be found.
    const struct {
        u16 queue;
        const char* list;
        u16 id;
        Code code;
    } cases[] = {
        {0, kFaxPendingList, 1, Code::FaxQueueNotFound},
        {kScanner, kFaxPendingList, 1, Code::FaxQueueNotFound},
        {kQueue, "FAXQRECD", 1, Code::FaxQueueNotFound},
        {kQueue, nullptr, 1, Code::FaxQueueNotFound},
        {kQueue, kFaxPendingList, 999, Code::FaxEntryNotFound},
        {kQueue, kFaxSentList, held, Code::FaxEntryNotFound},
    };
    for (const auto& c : cases) {
        // A null list is spelled out, since a string cannot be joined with a null pointer.
        SCOPED_TRACE(std::to_string(c.queue) + " " + (c.list ? c.list : "null") + " " + std::to_string(c.id));
        LmsStatus status;
        // Starts as a pointer that is not null, so the check below proves that the failing call
        // clears it.
        void* files = &status;
        EXPECT_EQ(SdsQueueEntry(c.queue, c.list, c.id, &files, kSynchronous, 0, 0, &status), c.code);
        EXPECT_EQ(files, nullptr);
        EXPECT_EQ(status.ulValue, 0U);
        for (const QueueOperation operation :
             {QueueOperation::Resubmit, QueueOperation::Delete, QueueOperation::Retry}) {
            // The number is a valid one, so a refused number cannot hide the code looked for.
            EXPECT_EQ(act(c.list, c.id, operation, "5551002", c.queue), c.code) << toNumber(operation);
        }
        // The list call takes no entry id, so the cases that fail on the entry alone do not apply
        // to it.
        if (c.code == Code::FaxQueueNotFound) {
            EXPECT_EQ(SdsQueueList(c.queue, c.list, kSynchronous, 0, 0, &status), c.code);
        }
    }
    LmsStatus status;
    EXPECT_EQ(SdsQueueList(kQueue, kFaxPendingList, kAsynchronous, 0, 0, &status), Code::BadOptions);
    EXPECT_EQ(SdsQueueList(kQueue, kFaxPendingList, kSynchronous, 0, 0, nullptr), Code::NullStatus);
}

// Works on four faxes: gaveUp has no try left, done is sent, waits has a later try ahead and busy
// is on a line. The order of the steps matters, since what an operation may do depends on the
// state that the steps before it left.
TEST_F(FaxQueues, AResubmittedFaxIsDueNowAndADeletedOneTakesItsFilesAlong)
{
    const auto outbound = [] { return kernel::listDirectory(faxfacility::kOutboundDirectory).valueOr({}); };
    const u16 gaveUp = givenUp("Reminder", "5551003");
    const u16 done = sent("Order");
    FaxStore store;
    const u16 waits = store.submit("Invoices", "5551002", 1, 100);
    const u16 busy = store.submit("On the line", "5551005", 1, 100);
    // The fax submitted first is taken first. Finishing it with a next try at 1000 keeps it out of
    // the second takeDue(100), which therefore gives busy; that one is never finished, so it stays
    // on its line.
    ASSERT_EQ(store.takeDue(100)->id, waits);
    store.finish(*store.find(faxfacility::FaxList::Pending, waits), false, 0, 100, {1000});
    ASSERT_EQ(store.takeDue(100)->id, busy);
    // Three files for each of two faxes, six in all; the counts further down rest on this.
    for (const u16 id : {gaveUp, done})
        for (const char* suffix : {"001.TIF", "001.FCX", ".FCB"})
            ASSERT_EQ(kernel::writeWholeFile(std::string{faxfacility::kOutboundDirectory} + "\\" +
                                                 faxfacility::outboundId(id) + suffix,
                                             "x"),
                      kernel::Error::None);

    EXPECT_EQ(act(kFaxPendingList, waits, QueueOperation::Retry), Code::FaxEntryWaits)
        << "it waits for its next try and has not given up";
    EXPECT_EQ(act(kFaxSentList, done, QueueOperation::Retry), Code::FaxEntryWaits) << "a sent fax stays sent";
    for (const QueueOperation operation :
         {QueueOperation::Resubmit, QueueOperation::Retry, QueueOperation::Delete})
        EXPECT_EQ(act(kFaxPendingList, busy, operation, "1"), Code::ResourceBusy) << "a line is sending it";
    // An empty number, one with a letter and one of 21 characters; the fax keeps its old number,
    // as the retry below shows.
    for (const std::string_view dial : {"", "12a", "123456789012345678901"})
        EXPECT_EQ(act(kFaxPendingList, gaveUp, QueueOperation::Resubmit, dial), Code::FaxDialRefused) << dial;

    // Operation 2 keeps the number, operation 0 takes the new one; both make the fax due now with a fresh
    // start.
    EXPECT_EQ(act(kFaxPendingList, gaveUp, QueueOperation::Retry), Code::Ok);
    // Before the retry this fax had status 23 and one try behind it.
    auto again = store.find(faxfacility::FaxList::Pending, gaveUp);
    EXPECT_EQ(again->dial, "5551003");
    EXPECT_EQ(again->status, 0);
    EXPECT_EQ(again->tries, 0);
    // The letters T and P and these signs pass in a number, unlike the small a above.
    EXPECT_EQ(act(kFaxPendingList, waits, QueueOperation::Resubmit, "(555) 1002-*#,;TP!"), Code::Ok);
    again = store.find(faxfacility::FaxList::Pending, waits);
    EXPECT_EQ(again->dial, "(555) 1002-*#,;TP!");
    EXPECT_EQ(again->tries, 0);
    // The store counts in seconds and the clock in milliseconds, hence the division.
    EXPECT_LE(again->due, kernel::epochMilliseconds() / 1000);
    const auto first = store.takeDue(kernel::epochMilliseconds() / 1000);
    const auto second = store.takeDue(kernel::epochMilliseconds() / 1000);
    ASSERT_TRUE(first && second);
    // Either may come first, but busy must not be among them.
    EXPECT_THAT((std::vector{first->id, second->id}), ::testing::UnorderedElementsAre(waits, gaveUp));

    // Delete acts on either list, and the files of other faxes stay.
    EXPECT_EQ(act(kFaxSentList, done, QueueOperation::Delete), Code::Ok);
    EXPECT_THAT(listed(kFaxSentList), IsEmpty());
    // The second delete finds no entry, so the first one removed it for good.
    EXPECT_EQ(act(kFaxSentList, done, QueueOperation::Delete), Code::FaxEntryNotFound);
    for (const std::string& name : outbound())
        EXPECT_FALSE(name.starts_with(faxfacility::outboundId(done))) << name;
    // Of the six files, the three of gaveUp are left.
    EXPECT_EQ(outbound().size(), 3U);
    // Taking the two faxes put them on a line, where a delete is refused with ResourceBusy, so
    // both are finished first.
    store.finish(*first, false, 23, 100, {});
    store.finish(*second, false, 23, 100, {});
    EXPECT_EQ(act(kFaxPendingList, gaveUp, QueueOperation::Delete), Code::Ok);
    EXPECT_THAT(outbound(), IsEmpty());
    // The two still pending are waits and busy.
    EXPECT_EQ(listed(kFaxPendingList).size(), 2U);
}

} // namespace
} // namespace lumaris::test
