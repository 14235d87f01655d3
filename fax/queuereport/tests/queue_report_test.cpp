// The queue report: every field of a record in both forms, the three lists in their order over a
// queue library of the test's own, and faxqlist itself over the machine's fax lists.
#include "fax/queuereport/queue_report.h"
#include "outside/fax-facility/fax_store.h"
#include "platform/kernel/text.h"
#include "tests/support/helper_process.h"

#include <array>
#include <cstring>
#include <map>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using fax::ReportForm;
using ::testing::HasSubstr;

using Record = std::array<u8, fax::kQueueRecordSize>;

// Stores the low byte first, whatever the machine's own order: 9600, which is 0x2580, lies in the
// record as 80 25. Both `offset` and `offset + 1` must lie within the record.
void put16(Record& record, size_t offset, u16 value)
{
    record[offset] = static_cast<u8>(value);
    record[offset + 1] = static_cast<u8>(value >> 8);
}
// The low word goes first, so the four bytes run from lowest to highest. Writing by bytes also
// allows offsets that are not multiples of four, such as the time stamp's 50.
void put32(Record& record, size_t offset, u32 value)
{
    put16(record, offset, static_cast<u16>(value));
    put16(record, offset + 2, static_cast<u16>(value >> 16));
}
// Copies the characters alone, with no NUL after them. A shorter text ends at the zeros of a fresh
// record; one that fills its field runs right up to the next field.
void putText(Record& record, size_t offset, std::string_view text)
{
    std::memcpy(&record[offset], text.data(), text.size());
}

/// A text of exactly `width` characters that starts with `lead`, so that no NUL ends it.
std::string filling(std::string_view lead, size_t width)
{
    std::string text{lead};
    // The digits start at 0 after whatever lead is given: `User` with a width of 34 becomes `User`
    // and thirty digits. A lead longer than the width comes back uncut.
    for (char digit = '0'; text.size() < width; digit = digit == '9' ? '0' : static_cast<char>(digit + 1))
        text += digit;
    return text;
}

// Each width is the distance from the text's offset in fullRecord to the next field: the user text
// at 16 reaches 50, where the time stamp begins. A printer that looked for a NUL without a limit
// would run on into that neighbour and fail the comparison.
const std::string kUser = filling("User", 34);
const std::string kPhone = filling("", 22);
const std::string kModem = filling("Modem", 32);
const std::string kSendCsid = filling("SCSID", 22);
const std::string kHeader = filling("Header", 26);
const std::string kSendFile = filling("SEND", 66);
const std::string kCover = filling("COVER", 66);
const std::string kReceivedFile = filling("RCVD", 66);
const std::string kReceivedCsid = filling("RCSID", 22);

/// A sent record in which every field holds a value of its own and every text fills its field.
Record fullRecord(i16 sentFacilitiesLength = 20, i16 receivedFacilitiesLength = 3)
{
    // The fields below adjoin without a gap from 0 to 516, so a field added or moved here must
    // keep the offsets of the others.
    Record r{};
    put32(r, 0, 11);
    put32(r, 4, 12);
    put32(r, 8, 13);
    // The list number decides the one-line layout; the one-line test turns this same record into a
    // pending one by changing this word to 1.
    put16(r, 12, 3);
    put16(r, 14, 7);
    putText(r, 16, kUser);
    put32(r, 50, 700000000);
    put16(r, 54, 2);
    put16(r, 56, 4);
    put16(r, 58, 5);
    put16(r, 60, 6);
    put32(r, 62, 123456);
    put16(r, 66, 8);
    put32(r, 68, 700000060);
    put16(r, 72, 9);
    put16(r, 74, 10);
    put16(r, 76, 11);
    putText(r, 78, kPhone);
    put16(r, 100, 9600);
    putText(r, 102, kModem);
    r[134] = 2;
    r[135] = 1;
    put16(r, 136, 14);
    putText(r, 138, kSendCsid);
    // Each byte is one more than its index, so a printed value tells its place: 13 hex stands at
    // index 18, where the SDIS group starts.
    for (u8 i = 0; i < 34; ++i)
        r[160 + i] = static_cast<u8>(i + 1);
    // The cast keeps the bits, so a length of -1 is stored as FFFF and must be read back as a
    // signed word.
    put16(r, 194, static_cast<u16>(sentFacilitiesLength));
    putText(r, 196, kHeader);
    put16(r, 222, 15);
    put16(r, 224, 3);
    put16(r, 226, 30);
    putText(r, 228, kSendFile);
    put16(r, 294, 2);
    putText(r, 296, kCover);
    putText(r, 362, kReceivedFile);
    put16(r, 428, 1);
    // One hour before the time stamp, and the completion time is two minutes after it, so the
    // printed 11:26:40, 12:26:40 and 12:28:40 show which time was taken.
    put32(r, 430, 699996400);
    put16(r, 434, 1);
    put32(r, 436, 700000120);
    put16(r, 440, 2);
    putText(r, 442, kReceivedCsid);
    // These run from A0 to C1 and so cannot be mistaken for the sent bytes, which end at 22 hex.
    for (u8 i = 0; i < 34; ++i)
        r[464 + i] = static_cast<u8>(0xA0 + i);
    put16(r, 498, static_cast<u16>(receivedFacilitiesLength));
    put16(r, 500, 4);
    put16(r, 502, 5);
    put16(r, 504, 61);
    put16(r, 506, 14400);
    put16(r, 508, 40);
    put16(r, 510, 41);
    put16(r, 512, 42);
    put16(r, 514, 215);
    return r;
}

// Upper-case pairs with a space after each, the last one too, as the report prints them; a count
// of 0 gives an empty text. The run must end at FF or below, since a larger value would take three
// digits.
std::string hexRun(u8 first, size_t count)
{
    std::string hex;
    for (size_t i = 0; i < count; ++i)
        hex += formatText("%02X ", static_cast<unsigned>(first + i));
    return hex;
}

TEST(QueueRecord, LongFormShowsEveryFieldWithinItsField)
{
    // The user text fills its 34 characters, so `Modem_id:` follows it without a space, and the
    // bytes at 134 and 135 follow the modem text as `2.1`. With a sent length of 20 the SDIS group
    // is missing, because the hex bytes already reach into it.
    const std::string expected = "\n"
                                 "List type:     3   Prev. rec:    11   Curr. rec:    12   Next  rec:    13\n"
                                 "Priority:      2   Time Stamp:    Sat Mar  7 12:26:40 1992\n"
                                 "Rec. control:  7   Retry time:    Sat Mar  7 12:27:40 1992\n"
                                 "Header:        " +
                                 kHeader +
                                 "\n"
                                 "User_id:       " +
                                 kUser + "Modem_id:  " + kModem +
                                 "2.1\n"
                                 "Operation:     5   Control:       6   Message type:  4   Security: 123456\n"
                                 "Retry strat:   9   Retry cnt:    10   Retry delay:  11   Notification:  8\n"
                                 "Protocol:     14   Cd timeout:   30   Number calls:  3   \n"
                                 "Tran.control: 15   Covername:     " +
                                 kCover +
                                 "\n"
                                 "Set Speed:  9600   Phone number:  " +
                                 kPhone +
                                 "\n"
                                 "Items Sent:    4   Send CSID:     " +
                                 kSendCsid +
                                 "\n"
                                 "Send Filetype: 2   Send Filename: " +
                                 kSendFile +
                                 "\n"
                                 "Nsf Length:   20   " +
                                 hexRun(0x01, 20) +
                                 "\n"
                                 "RDCS: [17 18 19 1a] SDCS: [1b 1c 1d 1e] RDIS: [1f 20 21 22]\n"
                                 "Items Rcvd:    5   Received CSID: " +
                                 kReceivedCsid +
                                 "\n"
                                 "Rcvd Filetype: 1   Rcvd Filename: " +
                                 kReceivedFile +
                                 "\n"
                                 "Rcvd Nsf len:  3   A0 A1 A2 \n"
                                 "Msg.Speed: 14400   Line Noise:   42   Signal Qual:  41   Signal Strn: 40\n"
                                 "Duration:     61   Error Status:  215\n"
                                 "Subm.retries:  1   Submit time:   Sat Mar  7 11:26:40 1992\n"
                                 "Comp.retries:  2   Compl. time:   Sat Mar  7 12:28:40 1992\n\n";
    EXPECT_EQ(fax::formatQueueRecord(fullRecord(), ReportForm::Long), expected);
}

TEST(QueueRecord, OneLineFormOfPendingAndOtherRecords)
{
    Record sent = fullRecord();
    // A sent record shows its completion time, the received item count and the user text. The
    // error status comes straight after the user text, with no space between.
    EXPECT_EQ(fax::formatQueueRecord(sent, ReportForm::OneLine),
              "12 Sat Mar  7 12:28:40 1992 pages=5 " + kUser + "215\n");
    // Only the list word differs, yet the line now takes the time stamp, the retry count and the
    // phone number, and a space stands before the error status.
    Record pending = sent;
    put16(pending, 12, 1);
    EXPECT_EQ(fax::formatQueueRecord(pending, ReportForm::OneLine),
              "12 Sat Mar  7 12:26:40 1992 retries=10 " + kPhone + " completed retries=2 215\n");

    // Without an error status neither form shows one.
    put16(sent, 514, 0);
    put16(pending, 514, 0);
    EXPECT_EQ(fax::formatQueueRecord(sent, ReportForm::OneLine),
              "12 Sat Mar  7 12:28:40 1992 pages=5 " + kUser + "\n");
    EXPECT_EQ(fax::formatQueueRecord(pending, ReportForm::OneLine),
              "12 Sat Mar  7 12:26:40 1992 retries=10 " + kPhone + " completed retries=2\n");
}

// The length word may claim more than the 34-byte area, or be negative.
TEST(QueueRecord, FacilitiesLengthsShowTheBytesAndGroupsThatItLeavesRoomFor)
{
    // The groups are four bytes each, from indexes 18, 22, 26 and 30 of the sent area, and
    // together they reach its end at 34.
    const std::string allGroups =
        "SDIS: [13 14 15 16] RDCS: [17 18 19 1a] SDCS: [1b 1c 1d 1e] RDIS: [1f 20 21 22]\n";
    // In these cases a group shows only when the length is below its first index. Length 18 drops
    // SDIS, which starts at 18, though none of its bytes are in the hex run; length 29 keeps only
    // RDIS, which starts at 30. Lengths above 34 print as stored, but the hex run stops at 34
    // bytes.
    const struct {
        i16 length;
        std::string lines;
    } cases[] = {
        {20, "Nsf Length:   20   " + hexRun(0x01, 20) + "\n" +
                 "RDCS: [17 18 19 1a] SDCS: [1b 1c 1d 1e] RDIS: [1f 20 21 22]\n"},
        {-1, "Nsf Length:   -1   \n" + allGroups},
        {0, "Nsf Length:    0   \n" + allGroups},
        {18, "Nsf Length:   18   " + hexRun(0x01, 18) + "\nRDCS: [17 18 19 1a] SDCS: [1b 1c 1d 1e] " +
                 "RDIS: [1f 20 21 22]\n"},
        {29, "Nsf Length:   29   " + hexRun(0x01, 29) + "\nRDIS: [1f 20 21 22]\n"},
        {34, "Nsf Length:   34   " + hexRun(0x01, 34) + "\n"},
        {40, "Nsf Length:   40   " + hexRun(0x01, 34) + "\n"},
        {32767, "Nsf Length:32767   " + hexRun(0x01, 34) + "\n"},
    };
    for (const auto& c : cases) {
        // One length serves both areas, so a single text checks the sent side with its groups and
        // the received side, which has none.
        const std::string text = fax::formatQueueRecord(fullRecord(c.length, c.length), ReportForm::Long);
        const size_t from = text.find("Nsf Length:");
        const size_t to = text.find("Items Rcvd:");
        EXPECT_EQ(text.substr(from, to - from), c.lines) << c.length;

        const size_t received = text.find("Rcvd Nsf len:");
        // The sign is tested before the cast, since -1 as a size_t would be a huge number and the
        // minimum would give 34 instead of 0.
        const size_t shown = c.length <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(c.length), 34);
        EXPECT_EQ(text.substr(received, text.find('\n', received) - received + 1),
                  formatText("Rcvd Nsf len:%3d   ", c.length) + hexRun(0xA0, shown) + "\n")
            << c.length;
    }
}

TEST(QueueRecord, TimesReadTheSameInAnyZone)
{
    const struct {
        const char* zone;
    } zones[] = {{"UTC"}, {"Asia/Tokyo"}, {"America/New_York"}, {"PST8PDT"}};
    for (const auto& [zone] : zones) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(fax::queueTimeText(700000000), "Sat Mar  7 12:26:40 1992\n") << zone;
        // Summer time never moves the queue's clock.
        EXPECT_EQ(fax::queueTimeText(710000000), "Wed Jul  1 06:13:20 1992\n") << zone;
    }
    // Both ends of the range: the count is unsigned, so the largest value falls in 2106. Read as a
    // signed number it would be -1, one second before the first time.
    EXPECT_EQ(fax::queueTimeText(0), "Wed Dec 31 16:00:00 1969\n");
    EXPECT_EQ(fax::queueTimeText(0xFFFFFFFF), "Sat Feb  6 22:28:15 2106\n");
}

// A queue library of the test: each list's records, the code of its report and the reads that fail.
struct FakeQueue {
    // A key is a list number: 2 received, 1 pending, 3 sent. Looking up a list that was not set
    // makes an empty one, and a missing report code becomes 0.
    std::map<i16, std::vector<Record>> lists;
    std::map<i16, u16> reportCodes;
    std::vector<Record> reading;
    size_t next = 0;
    size_t failEvery = 0; ///< the n-th reads fail
    size_t reads = 0;
    std::vector<std::string> calls;
};
// The library entries are plain function pointers and cannot carry a state of their own, so the
// fakes reach theirs through this. It is set only while reportOf runs.
FakeQueue* queue = nullptr;

// Selects the list that the following reads walk, from its first record. The count is given even
// with a failing code, so the report can go on to read the records.
u16 fakeReport(const char* queueFile, i16 list, char* workArea, i16* count)
{
    queue->calls.push_back(formatText("report %s %d [%s]", queueFile, list, workArea));
    queue->reading = queue->lists[list];
    queue->next = 0;
    *count = static_cast<i16>(queue->reading.size());
    return queue->reportCodes[list];
}

u16 fakeRead(const char* queueFile, u8* record, i16 reserved, i16* count)
{
    queue->calls.push_back(formatText("read %s %d", queueFile, reserved));
    // Tested before the end of the list, so the closing read can fail as well. A failed read
    // leaves the record buffer untouched and skips one record, and lowering the count is what lets
    // the caller's loop end.
    if (queue->failEvery != 0 && ++queue->reads % queue->failEvery == 0) {
        --*count;
        ++queue->next;
        return 4;
    }
    // The end is a successful read with a zeroed record and a count of 0. The count of a good read
    // includes the record it delivers, so the last record comes with 1 and one more read is needed
    // to reach 0.
    if (queue->next >= queue->reading.size()) {
        std::memset(record, 0, fax::kQueueRecordSize);
        *count = 0;
        return 0;
    }
    std::memcpy(record, queue->reading[queue->next].data(), fax::kQueueRecordSize);
    *count = static_cast<i16>(queue->reading.size() - queue->next);
    ++queue->next;
    return 0;
}

Record simpleRecord(i16 list, u32 id)
{
    Record r{};
    put32(r, 4, id);
    put16(r, 12, static_cast<u16>(list));
    putText(r, 16, formatText("fax%u", id));
    return r;
}

// The times are zero and the error status is absent. A pending line shows the phone number, which
// simpleRecord leaves empty, hence the two spaces after `retries=0`; other lists show the user
// text.
std::string simpleLine(i16 list, u32 id)
{
    return list == 1 ? formatText("%u Wed Dec 31 16:00:00 1969 retries=0  completed retries=0\n", id)
                     : formatText("%u Wed Dec 31 16:00:00 1969 pages=0 fax%u\n", id, id);
}

std::string reportOf(FakeQueue& fake, ReportForm form)
{
    queue = &fake;
    std::string text;
    fax::printQueueReport({fakeReport, fakeRead}, form, [&text](std::string_view piece) { text += piece; });
    queue = nullptr;
    return text;
}

TEST(QueueReport, ListsComeReceivedPendingSentWithEachRecordOnce)
{
    const struct {
        size_t received, pending, sent;
    } cases[] = {{0, 0, 0}, {1, 3, 0}, {3, 0, 1}, {0, 1, 3}};
    for (const auto& c : cases) {
        FakeQueue fake;
        std::string expected;
        // The numbers run on across the lists: with one received and three pending records they
        // are 100 and then 101 to 103, so a record printed twice or under the wrong list changes
        // the text.
        u32 id = 100;
        for (const auto& [list, name, count] :
             {std::tuple{i16{2}, "received", c.received}, std::tuple{i16{1}, "pend", c.pending},
              std::tuple{i16{3}, "sent", c.sent}}) {
            expected += formatText("%s list: LMXREPORT rc=0 records=%zu\n", name, count);
            for (size_t i = 0; i < count; ++i, ++id) {
                fake.lists[list].push_back(simpleRecord(list, id));
                expected += simpleLine(list, id);
            }
        }
        EXPECT_EQ(reportOf(fake, ReportForm::OneLine), expected);
        EXPECT_EQ(fake.calls.front(), "report GFAX.$QU 2 []");
        EXPECT_THAT(fake.calls, ::testing::Contains("report GFAX.$QU 1 []"));
        if (c.sent != 0) {
            EXPECT_EQ(fake.calls.back(), "read GFAX.$QU 0");
        }

        // The long form has the same records, each opening with a blank line.
        FakeQueue again = fake;
        // The copy is taken after the first run and brings its calls along; the read position
        // needs no reset, because each report call sets it back.
        again.calls.clear();
        const std::string longForm = reportOf(again, ReportForm::Long);
        size_t records = 0;
        for (size_t at = longForm.find("\nList type:"); at != std::string::npos;
             at = longForm.find("\nList type:", at + 1))
            ++records;
        EXPECT_EQ(records, c.received + c.pending + c.sent);
    }
}

TEST(QueueReport, FailuresAreShownAndTheLoopGoesOn)
{
    FakeQueue fake;
    fake.lists[2] = {simpleRecord(2, 1), simpleRecord(2, 2), simpleRecord(2, 3)};
    fake.lists[1] = {simpleRecord(1, 4)};
    fake.reportCodes[1] = 3; // a failed report still gives its count
    // Reads 1, 3 and 5 deliver records 1, 3 and 4. Reads 2, 4 and 6 fail: the first loses record
    // 2, the others stand where the two lists would have closed.
    fake.failEvery = 2;
    // Every second read fails, the closing read of a list too; each failure lowers the count by one.
    const std::string expected = "received list: LMXREPORT rc=0 records=3\n" + simpleLine(2, 1) + "rc=4\n" +
                                 simpleLine(2, 3) + "rc=4\n" + "pend list: LMXREPORT rc=3 records=1\n" +
                                 simpleLine(1, 4) + "rc=4\n" + "sent list: LMXREPORT rc=0 records=0\n";
    EXPECT_EQ(reportOf(fake, ReportForm::OneLine), expected);
    FakeQueue again = fake;
    // The copy carries the reads counted in the first run; from 0 the same reads fail again, and
    // the long form must stay silent about them.
    again.reads = 0;
    EXPECT_THAT(reportOf(again, ReportForm::Long), ::testing::Not(HasSubstr("rc=4")));
}

// faxqlist over the machine's own fax lists, run as a person would.
TEST(Faxqlist, PrintsTheMachinesFaxListsInBothForms)
{
    using namespace faxfacility;
    FaxStore store;
    const u16 received = store.recordReceived({0, 700000000, "5551001", 2, 0, "ITEM1"});
    const u16 pending = store.submit("Invoices March", "5551002", 3, 700000060);
    const u16 gaveUp = store.submit("Reminder", "5551003", 1, 700000000);
    // At this time the first fax, due 60 seconds later, is not yet taken, so this is the reminder.
    // It must be finished before the order is submitted with the same due time. Having failed, it
    // stays in the pending list with its error 23.
    store.finish(*store.takeDue(700000000), false, 23, 700000120, {});
    const u16 sent = store.submit("Order", "5551004", 4, 700000000);
    store.finish(*store.takeDue(700000000), true, 0, 700000180, {});

    const std::string expected =
        "received list: LMXREPORT rc=0 records=1\n" +
        formatText("%u Sat Mar  7 12:26:40 1992 pages=2 5551001\n", received) +
        "pend list: LMXREPORT rc=0 records=2\n" +
        formatText("%u Sat Mar  7 12:27:40 1992 retries=0 5551002 completed retries=0\n", pending) +
        formatText("%u Sat Mar  7 12:26:40 1992 retries=1 5551003 completed retries=0 23\n", gaveUp) +
        "sent list: LMXREPORT rc=0 records=1\n" +
        formatText("%u Sat Mar  7 12:29:40 1992 pages=4 Order\n", sent);
    // The zone given to the program is far from the queue's own, and the expected times must not
    // follow it.
    const Outcome oneLine = run("faxqlist", {}, {.environment = {"TZ=Asia/Tokyo"}});
    EXPECT_EQ(oneLine.exitCode, 0);
    EXPECT_EQ(oneLine.output, expected);

    const Outcome longForm = run("lumaris", {"run", "faxqlist", "x"}, {.environment = {"TZ=UTC"}});
    EXPECT_EQ(longForm.exitCode, 0);
    EXPECT_THAT(longForm.output, HasSubstr("pend list: LMXREPORT rc=0 records=2\n\nList type:     1"));
    // A user text shorter than 23 characters is padded to that width: 14 characters and nine
    // spaces here. A longer one pushes the rest of the line along.
    EXPECT_THAT(longForm.output, HasSubstr("User_id:       Invoices March         Modem_id:  "));
    EXPECT_THAT(longForm.output, HasSubstr("Phone number:  5551003\n"));
    EXPECT_THAT(longForm.output, HasSubstr("Retry cnt:     1"));
    EXPECT_THAT(longForm.output, HasSubstr("Error Status:  23\n"));
    // The page count of the sent fax stands in the received item field, the one that the one-line
    // form prints as `pages=4`.
    EXPECT_THAT(longForm.output, HasSubstr("Items Rcvd:    4   "));
    EXPECT_THAT(longForm.output, HasSubstr("Rcvd Filename: ITEM1\n")) << "the item that the fax became";
    EXPECT_TRUE(longForm.output.ends_with("Compl. time:   Sat Mar  7 12:29:40 1992\n\n"));
}

} // namespace
} // namespace lumaris::test
