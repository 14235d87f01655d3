/*
 * Exercises named devices through a probe module and NUL: the table of names, sharing between
 * processes, control packets, reads, writes and copies, asynchronous writes, and failures at
 * chosen calls. The fixture enters PROBE in the device table before each test, and the device
 * itself is asked for its totals of opens and bytes. Faults are aimed at a text that describes the
 * call, such as "PROBE READ". Where a second process is needed, the openProbe helper reports its
 * result in one line and keeps the device open until its parent lets it go or kills it.
 */
#include "platform/kernel/bytes.h"
#include "platform/kernel/device.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/probe_device.h"
#include "platform/kernel/tests/support.h"

#include <array>
#include <thread>

namespace lumaris::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::string_view kProbe = "PROBE";
constexpr OpenOptions kDenyAll{Access::ReadWrite, Disposition::OpenExisting, Deny::All};
constexpr OpenOptions kShared{Access::ReadWrite};

struct Counts {
    u32 opens = 0;
    u64 bytesWritten = 0;
};

// Asks over a handle that is already open, so that the question adds no opening to the count it
// reads.
Counts countsOf(const Device& device)
{
    std::array<u8, probe::kCountSize> data{};
    EXPECT_EQ(device.control(probe::kCategory, probe::Count, {}, data), 0);
    ByteReader reader{data};
    // The braces fix the order of evaluation from left to right, so the u32 is taken from the
    // packet before the u64.
    return {reader.readU32(), reader.readU64()};
}

// Opens the device for the question, and that opening is part of the count returned. Tests that
// compare two counts must add one for the second call.
Counts probeCounts()
{
    return countsOf(*Device::open(kProbe, kShared));
}

class Devices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(setDevice(kProbe, probe::kModule, "one"), Error::None); }
};

TEST_F(Devices, TheTableNamesADeviceInAnyCaseAndNothingElse)
{
    // The three entries fail in different ways: the first device refuses to open, the second names
    // a module that does not exist, and the third a module that cannot serve as a device.
    setDevice("Shy", probe::kModule, probe::kRefusing);
    setDevice("GHOST", "NO-SUCH-MODULE");
    setDevice("PLAIN", "PROBE-A");
    const struct {
        std::string_view name;
        Error expected;
    } opens[] = {
        {"probe", Error::None},       {"nul", Error::None},     {"prn", Error::NotFound},
        {"C:PROBE", Error::NotFound}, {"SHY", Error::NotReady}, {"ghost", Error::NotFound},
        {"PLAIN", Error::BadModule},
    };
    for (const auto& [name, expected] : opens)
        EXPECT_EQ(Device::open(name, {Access::Write, Disposition::OpenOrCreate}).error(), expected) << name;

    // A device's name must be a bare one: empty names, drives, separators and dots are refused,
    // and so is NUL, which exists without an entry.
    for (const std::string_view name : {"", "NUL", "C:X", "A\\B", "A/B", ".."})
        EXPECT_EQ(setDevice(name, probe::kModule), Error::BadName) << name;
    // The name is acceptable here, so the error comes from the module, which may not be given by a
    // path.
    EXPECT_EQ(setDevice("X", "C:\\PROBE-DEV"), Error::BadName);

    // Nothing is ever created, be it by the device or beside it.
    for (const Disposition disposition : {Disposition::OpenOrCreate, Disposition::Replace}) {
        EXPECT_EQ(File::open("PrObE", {Access::Write, disposition})->write(asBytes("x")).count, 1U);
        EXPECT_FALSE(pathExists("PROBE"));
    }
    // The failed opening of "prn" in the table above asked for OpenOrCreate, and yet must not have
    // left a file of that name.
    EXPECT_FALSE(pathExists("prn"));
    setDevice("prn", probe::kModule, "printer");
    EXPECT_TRUE(Device::open("prn", {Access::Write, Disposition::OpenOrCreate}));
    EXPECT_EQ(removeDevice("PRN"), Error::None);
    EXPECT_EQ(Device::open("prn").error(), Error::NotFound);
    EXPECT_FALSE(pathExists("prn"));
}

// Runs in a process of its own. The device stays open while it waits for the parent, since
// `device` is closed only on return.
HELPER_PROCESS(openProbe)
{
    const auto device = Device::open(kProbe, arguments[0] == "all" ? kDenyAll : kShared);
    test::tellParent(device ? "open" : std::to_string(toNumber(device.error())));
    test::awaitParent();
    return 0;
}

TEST_F(Devices, DenialHoldsAcrossProcessesUntilItsHolderIsKilledAndEveryOpenIsCounted)
{
    const u32 before = probeCounts().opens;
    std::vector<test::Process> sharers;
    for (int i = 0; i < 3; ++i) {
        sharers.push_back(test::Process::helper("openProbe", {"none"}));
        ASSERT_EQ(sharers.back().readLine(), "open");
    }
    // Three helpers and the opening that probeCounts() makes itself give four.
    EXPECT_EQ(probeCounts().opens, before + 4);
    // A refusal comes back as the error's number, here that of a sharing violation, because the
    // three sharers still have the device open.
    EXPECT_EQ(test::Process::helper("openProbe", {"all"}).readLine(), "32");
    // The sharers must be gone before the next helper can open the device for itself alone.
    sharers.clear();

    auto holder = test::Process::helper("openProbe", {"all"});
    ASSERT_EQ(holder.readLine(), "open");
    EXPECT_EQ(Device::open(kProbe, kDenyAll).error(), Error::SharingViolation);
    EXPECT_EQ(Device::open(kProbe, {Access::Read}).error(), Error::SharingViolation);
    EXPECT_EQ(File::open("probe").error(), Error::SharingViolation);
    EXPECT_TRUE(Device::open("NUL", kDenyAll)); // another device
    // The holder gets no chance to close its handle, so the denial has to end with the process.
    holder.kill();
    EXPECT_TRUE(Device::open(kProbe, kDenyAll));
    // Refused openings are not counted. To the four from before come the holder, the opening after
    // its death and the one in probeCounts(), which makes seven.
    EXPECT_EQ(probeCounts().opens, before + 7);
}

TEST_F(Devices, ControlsHandBothPacketsToTheDeviceAndItsAnswerBack)
{
    const Device device = *Device::open(kProbe, kDenyAll);
    std::array<u8, 3> parameters{0x01, 0x02, 0xF0};
    std::array<u8, 2> data{0x00, 0x7F};
    EXPECT_EQ(device.control(probe::kCategory, probe::Echo, parameters, data), 0);
    // The device answers Echo by inverting each byte in place, so 0x01 becomes 0xFE. A packet that
    // was only copied, or swapped with the other, would show.
    EXPECT_THAT(parameters, ElementsAre(0xFE, 0xFD, 0x0F));
    EXPECT_THAT(data, ElementsAre(0xFF, 0x80));

    std::array<u8, 1> status{3};
    EXPECT_EQ(device.control(probe::kCategory, probe::Status, status), 0xFF03);
    EXPECT_EQ(device.control(0x81, probe::Status, status), toNumber(Error::BadArgument));
    EXPECT_EQ(Device::open("NUL")->control(probe::kCategory, probe::Status, status),
              toNumber(Error::BadArgument));
    EXPECT_EQ(Device::borrow(kNoHandle).control(probe::kCategory, probe::Status, status),
              toNumber(Error::BadHandle));

    // The aim names the device, the kind of call, the category and the function. Echo in the same
    // category therefore still succeeds, while Status fails.
    testing::injectFault(
        {.lasting = true, .site = testing::FaultSite::Device, .pathPart = "probe control 80 02"});
    EXPECT_EQ(device.control(probe::kCategory, probe::Echo, parameters, data), 0);
    EXPECT_EQ(device.control(probe::kCategory, probe::Status, status), toNumber(Error::DeviceFailure));
}

TEST_F(Devices, ReadsAndWritesGoThroughTheHandleOfAFileToo)
{
    const File file = *File::open("Probe", {Access::ReadWrite, Disposition::OpenOrCreate, Deny::All});
    EXPECT_EQ(file.write(asBytes("written")).count, 7U);
    std::array<u8, 16> buffer{};
    const Transfer read = file.read(buffer);
    EXPECT_EQ(asText(Bytes{buffer}.first(read.count)), "written");
    // The borrowed handle is the file's own, so the denial to others does not matter. The first
    // read took all seven bytes, which leaves none for this one.
    EXPECT_EQ(Device::borrow(file.handle()).read(buffer).count, 0U);

    // Opened without options, the device can only be read.
    const Device reader = *Device::open("nul");
    EXPECT_EQ(reader.write(asBytes("x")).error, Error::AccessDenied);
    EXPECT_EQ(Device::open("NUL", {Access::Write})->read(buffer).error, Error::AccessDenied);
    EXPECT_EQ(File::open("NUL", {Access::Write})->write(asBytes("gone")).count, 4U);
}

TEST_F(Devices, ACopyToNulReadsTheWholeSource)
{
    const std::string contents(200'000, 'c');
    ASSERT_EQ(writeWholeFile("C:\\SOURCE", contents), Error::None);
    EXPECT_EQ(copyFile("C:\\SOURCE", "nul"), Error::None);
    EXPECT_EQ(copyFile("C:\\SOURCE", "PROBE"), Error::None);
    // Only the second copy reached the probe; what went to NUL is not in its count.
    EXPECT_EQ(probeCounts().bytesWritten, contents.size());

    // The last read finds the end.
    testing::injectFault({.atCall = 4, .site = testing::FaultSite::Read, .pathPart = "SOURCE"});
    // The error can arrive only if the copy really goes on to a fourth read, although NUL has no
    // use for the bytes.
    EXPECT_EQ(copyFile("C:\\SOURCE", "NUL"), Error::DeviceFailure);
    EXPECT_EQ(copyFile("C:\\NONE", "NUL"), Error::NotFound);

    EXPECT_EQ(copyFile("NUL", "C:\\EMPTY"), Error::None);
    EXPECT_EQ(fileStatus("C:\\EMPTY")->size, 0U);
    testing::injectFault({.site = testing::FaultSite::Device, .pathPart = "PROBE READ"});
    EXPECT_EQ(copyFile("PROBE", "C:\\EMPTY"), Error::DeviceFailure);
    // The target existed, empty, from the copy before. A copy that fails takes it away rather than
    // leaving a part behind.
    EXPECT_FALSE(pathExists("C:\\EMPTY"));
}

TEST_F(Devices, AsynchronousWritesArriveInOrderAndACloseWaitsForThem)
{
    constexpr size_t kWrites = 1000;
    std::array<RamSemaphore, kWrites> done;
    std::array<Transfer, kWrites> outcomes;
    const auto writeAll = [&](const Device& device) {
        for (u32 i = 0; i < kWrites; ++i) {
            // A set semaphore means that the write is outstanding, and its completion clears it.
            // The outcome starts as BadData so that one that was never filled in can be told from
            // a success.
            done[i].set();
            outcomes[i] = {0, Error::BadData};
            // These bytes live for one round of the loop only, while the write may still be
            // waiting, so they must not be needed after writeAsync() returns.
            const std::array<u8, 4> bytes{static_cast<u8>(i), static_cast<u8>(i >> 8)};
            ASSERT_EQ(device.writeAsync(bytes, done[i], outcomes[i]),
                      i == 500 ? Error::DeviceFailure : Error::None);
        }
    };
    const auto expectAllDone = [&] {
        for (size_t i = 0; i < kWrites; ++i) {
            // Write 500 was refused at the call, so its semaphore stays set and its outcome keeps
            // the value from before.
            EXPECT_EQ(done[i].isSet(), i == 500) << i;
            EXPECT_EQ(outcomes[i].count, i == 500 ? 0U : 4U) << i;
            EXPECT_EQ(outcomes[i].error, i == 500 ? Error::BadData : Error::None) << i;
        }
    };

    Device device = *Device::open(kProbe, {Access::ReadWrite});
    // atCall counts from 1 and the loop from 0, so call 501 is the write with i == 500.
    testing::injectFault({.atCall = 501, .site = testing::FaultSite::Device, .pathPart = "PROBE ASYNCWRITE"});
    writeAll(device);
    // Waiting for the last write is enough, because writes finish in the order in which they were
    // made.
    EXPECT_EQ(done[kWrites - 1].wait(), Error::None);
    expectAllDone();
    std::vector<u8> arrived(kWrites * 4);
    ASSERT_EQ(device.read(arrived).count, (kWrites - 1) * 4);
    std::vector<u8> expected;
    // Each write is its number, low byte first, and two zeros: 258 arrives as 2, 1, 0, 0. The
    // refused write leaves no gap.
    for (u32 i = 0; i < kWrites; ++i)
        if (i != 500)
            expected.insert(expected.end(), {static_cast<u8>(i), static_cast<u8>(i >> 8), 0, 0});
    arrived.resize(expected.size());
    EXPECT_THAT(arrived, ElementsAreArray(expected));

    // The writes wait at the device, and the close waits for them.
    const Device other = *Device::open(kProbe);
    std::array<u8, 1> hold{1};
    other.control(probe::kCategory, probe::Hold, hold);
    testing::injectFault({.atCall = 501, .site = testing::FaultSite::Device, .pathPart = "PROBE ASYNCWRITE"});
    writeAll(device);
    // Kept apart because the test goes on asking about the handle while another thread closes the
    // device.
    const Handle handle = device.handle();
    std::atomic<bool> closed{false};
    std::thread closer{[&] {
        EXPECT_EQ(device.close(), Error::None);
        closed = true;
    }};
    // Once the handle is refused, the close has begun. It must still not have returned, since the
    // device is holding the writes back.
    EXPECT_TRUE(
        test::eventually([&] { return Device::borrow(handle).control(0, 0) == toNumber(Error::BadHandle); }));
    EXPECT_FALSE(closed);
    // Sent through the other handle, as the one being closed accepts no more calls.
    hold[0] = 0;
    other.control(probe::kCategory, probe::Hold, hold);
    closer.join();
    expectAllDone();
    EXPECT_EQ(Device::borrow(handle).writeAsync(asBytes("late"), done[0], outcomes[0]), Error::BadHandle);
    EXPECT_EQ(Device::open(kProbe, {Access::Read})->writeAsync({}, done[0], outcomes[0]),
              Error::AccessDenied);
}

TEST_F(Devices, AFaultAtAnyCallGivesAFailureOrAShortCount)
{
    for (const auto action : {testing::FaultAction::Fail, testing::FaultAction::DiskFull}) {
        const Error expected = action == testing::FaultAction::Fail ? Error::DeviceFailure : Error::DiskFull;
        u32 atCall = 1;
        // Moves the fault one call further each round, until a round passes without meeting it.
        for (;; ++atCall) {
            testing::injectFault({.action = action,
                                  .atCall = atCall,
                                  .site = testing::FaultSite::Device,
                                  .pathPart = "PROBE"});
            std::vector<Error> failures;
            const auto note = [&](Error error) {
                if (failed(error))
                    failures.push_back(error);
            };
            auto device = Device::open(kProbe, kDenyAll);
            note(device.error());
            if (device) {
                const Transfer written = device->write(asBytes("12345678"));
                // A failing write moves nothing, one on a full disk half of its eight bytes.
                EXPECT_EQ(written.count, !written ? (action == testing::FaultAction::Fail ? 0U : 4U) : 8U);
                note(written.error);
                std::array<u8, 8> buffer{};
                const Transfer read = device->read(buffer);
                EXPECT_LE(read.count, 8U);
                note(read.error);
                std::array<u8, 2> packet{};
                note(static_cast<Error>(device->control(probe::kCategory, probe::Echo, packet, packet)));
                note(device->close());
            }
            if (!testing::faultHappened())
                break;
            // The fault is not lasting, so exactly one call of the round reports it. If that is
            // the opening, the others are not made.
            EXPECT_THAT(failures, ElementsAre(expected)) << atCall;
        }
        // Open, write, read, control and close are five calls, so the sixth is the first that is
        // never reached.
        EXPECT_EQ(atCall, 6U);
        // The last plan has counted five calls and waits for a sixth, which would be the opening
        // below.
        testing::clearFault();
        EXPECT_TRUE(Device::open(kProbe, kDenyAll)) << "nothing is left held";
    }
}

// Writers on several threads race a close: what it found is written before it returns, what comes after
// it is refused, and nothing is lost between.
TEST_F(Devices, AsynchronousWritesOfManyThreadsAreWrittenOrRefusedAroundAClose)
{
    constexpr int kThreads = 6;
    constexpr int kEach = 100;
    for (int round = 0; round < 20; ++round) {
        // Taken out of its Device, so that closeHandle() below is the only close.
        const Handle handle = Device::open(kProbe, {Access::Write})->release();
        std::vector<RamSemaphore> done(kThreads * kEach);
        std::vector<Transfer> outcomes(kThreads * kEach);
        // BadData is neither of the two answers allowed below, so a write that got no answer would
        // be noticed.
        std::vector<Error> answers(kThreads * kEach, Error::BadData);
        std::atomic<int> started{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&, t] {
                ++started;
                // Each thread keeps to its own hundred elements, and the vectors do not grow, so
                // they need no lock.
                for (int n = t * kEach; n < (t + 1) * kEach; ++n) {
                    done[n].set();
                    answers[n] = Device::borrow(handle).writeAsync(asBytes("abcd"), done[n], outcomes[n]);
                }
            });
        // Holds the close back until every writer runs, so that it falls among their writes.
        while (started < kThreads) {
        }
        EXPECT_EQ(closeHandle(handle), Error::None);
        for (std::thread& writer : writers)
            writer.join();
        for (int n = 0; n < kThreads * kEach; ++n) {
            const bool taken = answers[n] == Error::None;
            EXPECT_TRUE(taken || answers[n] == Error::BadHandle) << n;
            // A write that was taken must be complete by now: semaphore cleared and four bytes
            // counted. A refused one must have touched neither.
            EXPECT_EQ(done[n].isSet(), !taken) << n;
            EXPECT_EQ(outcomes[n].count, taken ? 4U : 0U) << n;
        }
    }
}

} // namespace
} // namespace lumaris::kernel
