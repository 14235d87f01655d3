// The trace file that the processes of one driver share.
#include "drivers/common/trace.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "tests/support/helper_process.h"

#include <fstream>
#include <string>

#include <gmock/gmock.h>

namespace lumaris::drivers {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kName = "zel7402";

struct Record {
    u64 offset;
    u16 process;
    u16 event;
    std::vector<u8> items;
};

/// The records from the header to the zero word behind the newest, each read across its pieces.
std::vector<Record> readTrace()
{
    // Read past the kernel layer: nobody may read the file while the trace has it open.
    std::ifstream file{kernel::machineDirectory() + "/drives/C/TRACE.DAT", std::ios::binary};
    const std::string contents{std::istreambuf_iterator<char>{file}, {}};
    ByteReader reader{asBytes(contents)};
    reader.skip(12);
    std::vector<Record> records;
    for (;;) {
        const u64 offset = reader.position();
        std::vector<u8> data;
        u16 word = 0;
        do {
            word = reader.readU16();
            const Bytes piece = reader.readBytes(word & 0x7FFF);
            data.insert(data.end(), piece.begin(), piece.end());
        } while ((word & 0x8000) != 0 && reader.ok());
        if (!reader.ok() || data.empty())
            return records;
        ByteReader fields{data};
        const u16 process = fields.readU16();
        fields.skip(4);
        const u16 event = fields.readU16();
        const Bytes rest = fields.rest();
        records.push_back({offset, process, event, {rest.begin(), rest.end()}});
    }
}

void writeSettings(u32 limit)
{
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\"), kernel::Error::None);
    const std::string settings = "*zel7402 5 C:\\OTHER.DAT\r\n  ZEL7402\t" + std::to_string(limit) +
                                 " C:\\TRACE.DAT\nzel7402 7 C:\\LATER.DAT\n";
    ASSERT_EQ(kernel::writeWholeFile("C:\\TRACE.INI", settings), kernel::Error::None);
}

/// Joins the trace, tells the parent, and writes as many events as the parent says, numbered from the
/// argument on; "die" makes it die inside its next record.
HELPER_PROCESS(traceEvents)
{
    kernel::attachToMachine();
    QOTraceInit(kName);
    test::tellParent("tracing");
    const std::string word = test::awaitParent();
    if (word == "die")
        kernel::testing::injectFault({.action = kernel::testing::FaultAction::Die,
                                      .process = kernel::currentProcessId(),
                                      .pathPart = "TRACE.DAT"});
    const u16 first = static_cast<u16>(std::stoi(arguments.at(0)));
    const int count = word == "die" ? 1 : std::stoi(word);
    for (int i = 0; i < count; ++i)
        QOTrace(static_cast<u16>(first + i), {traceNumber(static_cast<u32>(i))});
    test::tellParent("done");
    test::awaitParent();
    return 0;
}

/// Takes the trace's lock as a writer in the middle of a record would, tells the parent, and lets it go
/// when the parent says.
HELPER_PROCESS(holdTraceLock)
{
    kernel::attachToMachine();
    // The control segment begins with the lock.
    const auto control = kernel::openSharedSegment("\\SHAREMEM\\zel7402.trc");
    if (!control)
        return 1;
    auto& lock = *static_cast<kernel::OwnedSemaphore*>(*control);
    if (lock.request(0) != kernel::Error::None)
        return 2;
    test::tellParent("holding");
    test::awaitParent();
    (void)lock.clear();
    test::tellParent("released");
    test::awaitParent();
    return 0;
}

class Trace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None); }
    void TearDown() override { QOTraceFree(); }
};

TEST_F(Trace, RecordsCarryTheirItemsAndTheFileWrapsAtTheLimit)
{
    writeSettings(3);
    ASSERT_EQ(QOTraceInit(kName), 0U);
    ASSERT_TRUE(isTracing());

    struct Element {
        u8 bytes[2];
        const Element* next;
    };
    const Element third{{5, 6}, nullptr};
    const Element second{{3, 4}, &third};
    const Element first{{1, 2}, &second};
    QOTrace(1, {traceText("Ab"), traceNumber(0x01020304), traceBytes(nullptr, 9),
                traceList(&first, 2, offsetof(Element, next))});
    auto records = readTrace();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].offset, 12U);
    EXPECT_EQ(records[0].process, kernel::currentProcessId());
    EXPECT_THAT(records[0].items, ElementsAre(1, 0, 2, 0, 'A', 'b',         // text
                                              0, 0, 4, 3, 2, 1,             // number
                                              1, 0, 0, 0,                   // null bytes
                                              2, 0, 2, 0, 1, 2, 2, 0, 2, 0, // three elements
                                              3, 4, 2, 0, 2, 0, 5, 6, 2, 0, 0, 0));

    // A record too large for one block goes on in a second piece.
    const std::vector<u8> large(5'000, 0xA5);
    QOTrace(2, {traceBytes(large.data(), static_cast<u16>(large.size()))});
    records = readTrace();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].items.size(), 4 + large.size());

    QOTrace(3, {});
    const u64 third_offset = readTrace()[2].offset;
    QOTrace(4, {}); // the limit is 3: back to the start
    records = readTrace();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].event, 4);
    EXPECT_EQ(records.size(), 1U) << "the zero word ends the file behind the newest record";
    for (u16 event = 5; event <= 7; ++event)
        QOTrace(event, {});
    EXPECT_EQ(readTrace().size(), 4U);
    QOTrace(8, {});
    EXPECT_EQ(readTrace()[0].event, 8);
    EXPECT_GT(third_offset, 12U);
}

TEST_F(Trace, TwoProcessesShareOneFileWithOneHeaderAndWholeRecords)
{
    writeSettings(1'000);
    ASSERT_EQ(QOTraceInit(kName), 0U);
    QOTrace(1, {traceNumber(1)});
    auto other = test::Process::helper("traceEvents", {"100"});
    ASSERT_EQ(other.readLine(), "tracing");
    other.writeLine("50");
    for (u16 event = 2; event <= 50; ++event)
        QOTrace(event, {traceNumber(event)});
    ASSERT_EQ(other.readLine(), "done");

    const auto records = readTrace();
    ASSERT_EQ(records.size(), 100U) << "the joining process neither replaced the file nor wrote a header";
    size_t theirs = 0;
    for (const Record& record : records) {
        EXPECT_EQ(record.items.size(), 6U);
        theirs += record.process != kernel::currentProcessId() ? 1 : 0;
    }
    EXPECT_EQ(theirs, 50U);
}

TEST_F(Trace, SwitchingOffLeavesTheLockOfAnotherProcessAlone)
{
    writeSettings(100);
    ASSERT_EQ(QOTraceInit(kName), 0U);
    QOTrace(1, {});
    auto holder = test::Process::helper("holdTraceLock");
    ASSERT_EQ(holder.readLine(), "holding");

    QOTraceFree();
    ASSERT_EQ(QOTraceInit(kName), 0U) << "the trace is joined again, the holder keeping it";
    // The lock waits five seconds of the clock; let them pass quickly.
    kernel::testing::setClockSpeed(1'000);
    EXPECT_NE(QOTrace(2, {}), 0U) << "the other process still holds the lock";
    EXPECT_FALSE(isTracing());
    kernel::testing::setClockSpeed(1);

    holder.writeLine("go");
    ASSERT_EQ(holder.readLine(), "released");
    ASSERT_EQ(QOTraceInit(kName), 0U);
    EXPECT_EQ(QOTrace(3, {}), 0U);
    const auto records = readTrace();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].event, 1);
    EXPECT_EQ(records[1].event, 3);
    holder.writeLine("end");
    EXPECT_EQ(holder.wait(), 0);
}

TEST_F(Trace, AKilledTracerStopsNobodyAndAFullDiskLowersTheLimit)
{
    writeSettings(100);
    ASSERT_EQ(QOTraceInit(kName), 0U);
    auto dying = test::Process::helper("traceEvents", {"100"});
    ASSERT_EQ(dying.readLine(), "tracing");
    dying.writeLine("die");
    EXPECT_EQ(dying.wait(), 128 + 9);
    EXPECT_EQ(QOTrace(1, {}), 0U) << "the lock of the dead writer passes on";

    auto later = test::Process::helper("traceEvents", {"1000"});
    ASSERT_EQ(later.readLine(), "tracing");
    for (u16 event = 2; event <= 5; ++event)
        QOTrace(event, {});
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull,
                                  .process = kernel::currentProcessId(),
                                  .pathPart = "TRACE.DAT"});
    EXPECT_NE(QOTrace(6, {}), 0U);
    EXPECT_FALSE(isTracing());
    kernel::testing::clearFault();

    // Seven events counted so far (the dead one's included); the limit fell from 100 to 50.
    later.writeLine("60");
    ASSERT_EQ(later.readLine(), "done");
    const auto records = readTrace();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].offset, 12U);
    EXPECT_EQ(records[0].event, 1000 + 43);
}

} // namespace
} // namespace lumaris::drivers
