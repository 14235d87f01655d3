/*
 * Checks how logged entries are read back, as linked records or as text, and how the
 * administrator's log is replayed into a queue. The reader tests write entries through the log
 * fixture, damage some of them in the file, and compare what is still reachable. The replay tests
 * log first and then register a queue, from which each element is taken as a shared segment.
 * Helper processes play the other writer and the other replayer, kept in step by lines sent to and
 * from the test.
 */
#include "base/utility/log_reader.h"
#include "base/utility/tests/log_fixture.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/country.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/testing.h"
#include "tests/support/helper_process.h"

namespace lumaris::test {
namespace {

class LogReaderTest : public LogFixture {
protected:
    Code read(u32 chain, bool asText = false)
    {
        // Both results go in with values that are no answer, so a call that succeeds has to set
        // them.
        void* result = this;
        size = 1;
        const Code code = LmsGetLoggedMsg(kLog, chain, asText, &result, &size);
        // Only these two codes hand over a segment. The reset also frees the one from the read
        // before, so pointers into it end here.
        segment.reset(code == Code::Ok || code == Code::MoreData ? static_cast<char*>(result) : nullptr);
        return code;
    }

    kernel::SegmentPtr<char> segment;
    u16 size = 0;
};

TEST_F(LogReaderTest, AnEntryComesBackAsARecordOrAsText)
{
    // The date is written year first, and the reader has to find year, month and day again in that
    // order.
    kernel::Profile::user().writeText(kernel::kNationalApplication, "iDate", "2");
    kernel::testing::setClock({2003, 11, 9, 8, 7, 6, 5});
    createLog(4);
    u32 chain = 0;
    const MsgRecord message{.pText = "Words."};
    LmsLogMsg(kLog, Code::NoSpace, "Outer", 12, 0, "Inner", &chain, &message, 0xCAFE);

    ASSERT_EQ(read(chain), Code::Ok);
    const auto& record = *reinterpret_cast<const LoggedMsg*>(segment.get());
    EXPECT_EQ(std::tuple(record.year, record.month, record.day, record.hours, record.minutes, record.seconds,
                         record.hundredths),
              std::tuple(2003, 11, 9, 8, 7, 6, 5));
    EXPECT_EQ(record.ulCallerData, 0xCAFEU);
    EXPECT_EQ(record.usProcessId, kernel::currentProcessId());
    EXPECT_STREQ(record.szCldFuncStr, "Inner");
    EXPECT_EQ(*kernel::segmentSize(segment.get()), size);

    ASSERT_EQ(read(chain, true), Code::Ok);
    // The first 52 characters are those of the entry's first line; its line count, links and
    // padding are left out. The size counts the closing zero.
    EXPECT_EQ(std::string(segment.get(), size),
              contents().substr(chain, 52) + "       876 Outer         0 InnerWords." + '\0');
}

TEST_F(LogReaderTest, ChainsKeepApartAndANamedOneComesNewestFirst)
{
    createLog(1);
    // Starting from kNoStatusChain, the variable follows the newest entry and the links lead back;
    // starting from 0, it stays on the first entry and they lead forward.
    u32 named = kNoStatusChain;
    u32 plain = 0;
    for (const char* name : {"a", "b"}) {
        logTo(named, name);
        logTo(plain, name);
    }
    logTo(named, "c");
    EXPECT_EQ(functionsOf(plain), "ab");
    EXPECT_EQ(functionsOf(named), "cba");
    for (const u32 noChain : {0U, lineAt(3), lineAt(6), lineAt(2) + 1, lineAt(500), kWindowThreadChain})
        EXPECT_EQ(read(noChain), Code::NoSuchLogEntry) << noChain;

    // An entry of another chain now stands where "b" points back to.
    overwrite(lineAt(0), contents().substr(lineAt(2), 160));
    EXPECT_EQ(functionsOf(named), "cb");
}

TEST_F(LogReaderTest, ReadingStopsBeforeAnEntryWithImpossibleCounts)
{
    // An entry has at least two lines, so a count of 001 is too small, and FFF, 4095 lines, is
    // more than the 3275 that 256 kilobytes hold. The 38 says that 56 characters of the function
    // name's field are unused, but the field has only 55.
    const std::pair<u32, const char*> damages[] = {
        {lineAt(2) + 53, "001"}, {lineAt(2) + 53, "FFF"}, {lineAt(3) + 75, "38"}};
    for (const auto& [offset, text] : damages) {
        LmsDelMsgLogFile(kLog);
        createLog(256);
        u32 chain = 0;
        for (const char* name : {"a", "b", "c"})
            logTo(chain, name);
        overwrite(offset, text);
        // The damage is in b, and c can be reached only through b, so both are lost.
        EXPECT_EQ(functionsOf(chain), "a") << text;
    }
}

TEST_F(LogReaderTest, AChainLargerThanTheResultComesAsFarAsItFitsAndSaysItIsCut)
{
    createLog(256);
    u32 chain = 0;
    for (const char* name : {"a", "b", "c"})
        logTo(chain, name, std::string(30'000, 'x').c_str());
    // Far more lines than the result has room for, but no more than an entry may have.
    u32 alone = 0;
    logTo(alone, "d", std::string(70'000, 'y').c_str());

    const std::pair<u32, std::string> cases[] = {{chain, "abc"}, {alone, "d"}};
    for (const auto& [logged, names] : cases) {
        SCOPED_TRACE(names);
        ASSERT_EQ(read(logged), Code::MoreData);
        // The size is a 16-bit number, so 65,535 bytes is the most a result can have. Two texts of
        // 30,000 fit, and the third is cut, which is why all three names still appear.
        EXPECT_EQ(size, 0xFFFF);
        std::string seen;
        size_t textSize = 0;
        for (const auto* at = reinterpret_cast<const LoggedMsg*>(segment.get()); at; at = at->pNext) {
            seen += at->szClgFuncStr;
            textSize += std::string_view{at->pszText}.size();
            EXPECT_EQ(std::string_view{at->pszText}.find_first_not_of(names == "d" ? "y" : "x"),
                      std::string_view::npos);
        }
        EXPECT_EQ(seen, names);
        // The records must stay well formed when cut: each text ends properly and holds its own
        // letter, but together they are shorter than what was logged.
        EXPECT_LT(textSize, names.size() * (names == "d" ? 70'000 : 30'000));

        ASSERT_EQ(read(logged, true), Code::MoreData);
        EXPECT_EQ(size, 0xFFFF);
        EXPECT_EQ(segment.get()[size - 1], '\0');
    }
}

// What a queue element holds, in the order of its bytes: two for the flag, four for the offset,
// then the text with its terminator.
struct Delivered {
    u16 isReplay = 0;
    u32 offset = 0;
    std::string text;
};

std::optional<Delivered> take(const kernel::Queue& queue)
{
    const auto element = queue.read(0);
    if (!element)
        return std::nullopt;
    // The receiver owns the segment, so it is freed on return, after the text has been copied out.
    const kernel::SegmentPtr<void> segment{*kernel::resolveSharedAddress(element->value)};
    ByteReader reader{{static_cast<const u8*>(segment.get()), element->length}};
    Delivered record{reader.readU16(), reader.readU32(), std::string{reader.readTerminatedText()}};
    EXPECT_TRUE(reader.ok() && reader.atEnd());
    return record;
}

HELPER_PROCESS(logForAdministrator)
{
    kernel::attachToMachine();
    // Logs one entry for each line from the parent and answers, so the test knows that the entry
    // is written before it looks; an empty line ends the loop.
    while (!awaitParent().empty()) {
        LOGADMIN(toNumber(Code::NoMemory), "Helper", 1, nullptr);
        tellParent("logged");
    }
    return 0;
}

constexpr const char* kQueueName = "\\QUEUES\\ADMIN";

TEST_F(LogReaderTest, TheReplaySendsWhatWasNotRetiredInTheReceiversDateFormat)
{
    kernel::testing::setClock({2003, 11, 9, 8, 7, 6, 5});
    LOGADMIN(toNumber(Code::NoMemory), "First", 1, nullptr);
    LOGADMIN(4711, "Second", 1, nullptr);
    // The format changes after the entries are written, so the replay has to convert their dates.
    kernel::Profile::user().writeText(kernel::kNationalApplication, "iDate", "1");
    kernel::Profile::user().writeText(kernel::kNationalApplication, "sDate", ".");
    const auto queue = kernel::Queue::create(kQueueName);

    EXPECT_EQ(GETADMINLOG(std::string(256, 'Q').c_str(), 0), Code::NameTooLong);
    EXPECT_EQ(toNumber(GETADMINLOG("\\QUEUES\\NONE", 0)), toNumber(kernel::Error::NotFound));
    ASSERT_EQ(GETADMINLOG(kQueueName, 0), Code::Ok);
    const Delivered first = take(*queue).value();
    EXPECT_EQ(first.isReplay, 1);
    EXPECT_EQ(first.text, "09.11.200308:07:06.05There is not enough memory.");
    const Delivered second = take(*queue).value();
    // No message belongs to 4711, so only date and time are sent.
    EXPECT_EQ(second.text, "09.11.200308:07:06.05");

    EXPECT_EQ(RETIREADMINLOGHDL(first.offset), Code::Ok);
    // An offset one line past the start of an entry is accepted but retires nothing, as the next
    // replay still sends the second entry.
    EXPECT_EQ(RETIREADMINLOGHDL(second.offset + 80), Code::Ok);
    ASSERT_EQ(GETADMINLOG(kQueueName, 0), Code::Ok);
    EXPECT_EQ(take(*queue).value().offset, second.offset);
    EXPECT_FALSE(take(*queue));
}

TEST_F(LogReaderTest, AnotherProcessesEntriesFollowANewRegistrationOfTheSameName)
{
    Process writer = Process::helper("logForAdministrator");
    for (int registration = 0; registration < 2; ++registration) {
        // The queue of the first round is gone by now, and the writer, which is still the same
        // process, has to reach the new one of that name.
        const auto queue = kernel::Queue::create(kQueueName);
        ASSERT_EQ(GETADMINLOG(kQueueName, 0), Code::Ok);
        writer.writeLine("log");
        ASSERT_EQ(writer.readLine(), "logged");

        // The second round first gets the entry of the first round as a replay, and then the new
        // one as it is logged.
        for (int replayed = 0; replayed < registration; ++replayed)
            EXPECT_EQ(take(*queue).value().isReplay, 1);
        EXPECT_EQ(take(*queue).value().isReplay, 0);
    }
}

HELPER_PROCESS(replayAdminLog)
{
    kernel::attachToMachine();
    // Reports the result and then waits, so that the process does not end and thereby give up
    // references it may still hold.
    tellParent(std::to_string(toNumber(GETADMINLOG(kQueueName, 0))));
    awaitParent();
    return 0;
}

TEST_F(LogReaderTest, AReplayIntoAnotherProcessLeavesEachEntrysSegmentToItsReceiver)
{
    LOGADMIN(toNumber(Code::NoMemory), "First", 1, nullptr);
    LOGADMIN(4711, "Second", 1, nullptr);
    const auto queue = kernel::Queue::create(kQueueName);
    Process replayer = Process::helper("replayAdminLog");
    ASSERT_EQ(replayer.readLine(), "0");

    // The replayer still runs: once the receiver has freed its reference, no other may hold the segment.
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        const auto element = queue->read(0);
        ASSERT_TRUE(element);
        void* const inside = *kernel::resolveSharedAddress(element->value);
        // The handle has to be fetched before the segment is freed, because the address leads
        // nowhere afterwards.
        const kernel::SegmentHandle handle = *kernel::segmentHandle(inside);
        EXPECT_EQ(kernel::freeSegment(inside), kernel::Error::None);
        // Opening by handle succeeds only while somebody still holds the segment, so a failure
        // proves that it is gone.
        const auto reopened = kernel::openSharedSegment(handle);
        EXPECT_FALSE(reopened) << "the replayer kept its reference";
        if (reopened)
            kernel::freeSegment(*reopened);
    }
    replayer.writeLine();
    EXPECT_EQ(replayer.wait(), 0);
}

} // namespace
} // namespace lumaris::test
