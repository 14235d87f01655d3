// Both builds of the GPIB scanner driver against the bus's simulator, loaded by name as a program loads
// them.
#include "drivers/common/tests/page_calls.h"
#include "drivers/common/tests/waiting_line.h"
#include "outside/capture/scan_batch.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/driver_trace.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/scanned_pictures.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::drivers {
namespace {

using capture::ScanDriver;
namespace fs = std::filesystem;

constexpr u32 k = 0;

fs::path directory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "DEV7";
}

imaging::Raster picture(u32 width, u32 height, u32 seed)
{
    return test::colourPicture(width, height, seed);
}

void putInTray(const std::string& name, const imaging::Raster& raster)
{
    test::putInTray("DEV7", name, raster, 100);
}

std::vector<u8> expected(const imaging::Raster& raster, u16 bits, u32 pels, u32 lines)
{
    return test::scannedBytes(raster, bits, pels, lines);
}

std::vector<std::string> written()
{
    std::ifstream log{directory() / "log"};
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        if (line.rfind("WRITE ", 0) == 0)
            lines.push_back(line.substr(6));
    return lines;
}

/// The driver's last-error text, which its call gives once.
std::string lastError(const ScanDriver& driver)
{
    char text[200] = {};
    return driver.lastError(text, sizeof text) == 0 ? text : "";
}

/// Loads the build given by module name, opens the scanner of that build with the time-out given, and
/// tells the parent the answer and the last-error text; closes at its word.
HELPER_PROCESS(openBus)
{
    kernel::attachToMachine();
    kernel::testing::setClockSpeed(1'000);
    const win::AnchorBlock anchor;
    const auto driver = ScanDriver::load(arguments.at(0));
    if (!driver || driver->init() != 0)
        return 1;
    u32 handle = 0;
    const u32 answer =
        driver->open(arguments.at(1).c_str(), static_cast<u32>(std::stoul(arguments.at(2))), &handle);
    test::tellParent(std::to_string(answer));
    test::tellParent(answer == 0 ? "" : lastError(*driver));
    test::awaitParent();
    driver->close(handle);
    test::tellParent("closed");
    test::awaitParent();
    return 0;
}

class GpibScanner : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ASSERT_EQ(kernel::setDevice("DEV7", "GPIB-BUS-SIM"), kernel::Error::None);
        fs::create_directories(directory() / "tray");
        // The driver gives the scanner three seconds to measure each page.
        kernel::testing::setClockSpeed(1'000);
        auto loaded = ScanDriver::load(module());
        ASSERT_TRUE(loaded);
        driver = *loaded;
    }

    static std::string module() { return GetParam() == std::string{"SHARP"} ? "qornjx45" : "QORNHOTK"; }
    static const char* name() { return GetParam(); }

    std::vector<u8> defaults() const
    {
        std::vector<u8> record(72);
        EXPECT_EQ(driver.init(), k);
        EXPECT_EQ(driver.setParm(name(), record.data(), 0, nullptr), k);
        driver.free();
        return record;
    }

    const win::AnchorBlock anchor;
    ScanDriver driver;
};

TEST_P(GpibScanner, TheDefaultsSendTheirCommandsByteForByteAndScanALetterSheetOfElevenBySeventeen)
{
    const capture::BatchOutcome outcome = capture::scanBatch(driver, {.device = name(), .pageLimit = 1});
    ASSERT_EQ(outcome.code, k) << outcome.error;
    ASSERT_EQ(outcome.pages.size(), 1U);
    EXPECT_EQ(outcome.pages[0].width, 1'100U);
    EXPECT_EQ(outcome.pages[0].lines, 1'700U);
    EXPECT_EQ(outcome.pages[0].bits, 24);
    EXPECT_EQ(outcome.pages[0].data, std::vector<u8>(size_t{1'100} * 1'700 * 3, 255)) << "an empty tray";
    EXPECT_THAT(written(), ::testing::ElementsAre("D4;", "T1;", "A7;", "C1;", "G2;", "E1;", "F7;",
                                                  "B0;128/128/128/128;B1", "Z1;", "S;"));
    std::ifstream log{directory() / "log", std::ios::binary};
    const std::string bytes{std::istreambuf_iterator<char>{log}, {}};
    EXPECT_THAT(bytes, ::testing::HasSubstr("CONTROL 81 76 0100")) << "each command waits with mask 1";
}

TEST_P(GpibScanner, EveryDepthGivesTwoPicturesPelForPelInOrderWhateverTheRequestSize)
{
    const imaging::Raster sheets[] = {picture(44, 36, 1), picture(48, 40, 9)};
    constexpr u32 kPels = 48;
    constexpr u32 kLines = 40;
    for (const u16 bits : {u16{24}, u16{8}, u16{1}}) {
        std::vector<u8> record = defaults();
        ASSERT_EQ(driver.init(), k);
        ASSERT_EQ(driver.setParm(name(), record.data(), 2, const_cast<u16*>(&bits)), k);
        record[69] = 2; // the area of its own, from the bed's corner
        const u16 area[4] = {12, 40, kPels, kLines};
        ASSERT_EQ(driver.setParm(name(), record.data(), 3, const_cast<u16*>(area)), k);
        driver.free();
        const u32 lineBytes = bits == 24 ? kPels * 3 : bits == 8 ? kPels : kPels / 8;
        for (const u32 size : {1U, lineBytes - 1, lineBytes * kLines, 200'000U}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, requests of " << size);
            putInTray("a.tif", sheets[0]);
            putInTray("b.tif", sheets[1]);
            const capture::BatchOutcome outcome = capture::scanBatch(
                driver, {.device = name(), .settings = record, .pageLimit = 2, .requestSize = size});
            ASSERT_EQ(outcome.code, k) << outcome.error;
            ASSERT_EQ(outcome.pages.size(), 2U);
            for (size_t page = 0; page < 2; ++page) {
                EXPECT_EQ(outcome.pages[page].lines, kLines);
                EXPECT_EQ(outcome.pages[page].lineBytes, lineBytes);
                EXPECT_TRUE(outcome.pages[page].data == expected(sheets[page], bits, kPels, kLines)) << page;
            }
        }
    }
}

TEST_P(GpibScanner, SettingsAreCheckedWhereTheDriverSaysAndNothingIsSentForABadRecord)
{
    ASSERT_EQ(driver.init(), k);
    std::vector<u8> record(72);
    ASSERT_EQ(driver.setParm(name(), record.data(), 0, nullptr), k);
    struct Resolution {
        u32 x[2];
        u32 y[2];
        u16 unit;
    };
    static_assert(sizeof(Resolution) == 20);
    struct Case {
        Resolution value;
        u32 answer;
        u16 stored;
    };
    for (const Case c :
         {Case{{{300, 1}, {600, 2}, 0}, k, 300}, Case{{{300, 1}, {200, 1}, 0}, 0x610A, 300},
          Case{{{150, 1}, {150, 1}, 1}, 0x610A, 150}, Case{{{150, 0}, {150, 0}, 0}, 0x610A, 150},
          Case{{{250, 1}, {250, 1}, 0}, 0x610A, 150}}) {
        Resolution value = c.value;
        EXPECT_EQ(driver.setParm(name(), record.data(), 1, &value), c.answer) << c.value.x[0];
        EXPECT_EQ(record[44] | record[45] << 8, c.stored) << "a unit is refused after the resolution is kept";
    }
    u16 area[4] = {0, 40, 48, 40};
    EXPECT_EQ(driver.setParm(name(), record.data(), 3, area), 0x6113U) << "only for an area of its own";
    EXPECT_EQ(driver.setParm(name(), record.data(), 4, area), 0x6113U);
    EXPECT_EQ(driver.setParm("NOSUCH", record.data(), 0, nullptr), 0x610AU);
    record[69] = 2;
    EXPECT_EQ(driver.setParm(name(), record.data(), 3, area), k);
    EXPECT_EQ(record[48], 0);

    u32 handle = 0;
    ASSERT_EQ(driver.open(name(), 0, &handle), k);
    EXPECT_EQ(driver.setState(handle, record.data()), 0x610AU) << "an x offset below 3";
    EXPECT_TRUE(written().empty());

    char text[200] = {};
    EXPECT_EQ(driver.lastError(text, 0), 0x610AU);
    EXPECT_EQ(driver.lastError(text, sizeof text), k);
    EXPECT_THAT(text, ::testing::StartsWith(" HOW"));
    EXPECT_THAT(text, ::testing::HasSubstr("left edge"));
    EXPECT_EQ(driver.lastError(text, sizeof text), 0x6111U) << "the text is given once";

    // Bilevel with polarity 1 sends the selector that makes 1 white; polarity 2 the other.
    const u16 one = 1;
    ASSERT_EQ(driver.setParm(name(), record.data(), 0, nullptr), k);
    ASSERT_EQ(driver.setParm(name(), record.data(), 2, const_cast<u16*>(&one)), k);
    ASSERT_EQ(driver.setState(handle, record.data()), k);
    record[67] = 2;
    ASSERT_EQ(driver.setState(handle, record.data()), k);
    const auto lines = written();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "B0;128/128/128/128;B2"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "C4;"), 2);
    EXPECT_EQ(lines.back(), "Z1;");
    EXPECT_EQ(driver.close(handle), k);
    EXPECT_EQ(driver.close(handle), 0x6108U) << "closed already";
    driver.free();
}

TEST_P(GpibScanner, TheBuildsDifferInTheirEnvironmentEntryAndTheLengthOfTheirNames)
{
    ASSERT_EQ(driver.init(), k);
    const bool second = module() == "QORNHOTK";
    const auto setEnv = driver.module.entry<entry::SetEnv>("SCANSETENV");
    EXPECT_EQ(static_cast<bool>(setEnv), second);
    u16 value = 1;
    if (setEnv) {
        EXPECT_EQ((*setEnv)(name(), 2, &value), k);
        EXPECT_EQ((*setEnv)(name(), 9, &value), 0x610AU);
        EXPECT_EQ((*setEnv)("NOSUCH", 2, &value), 0x610AU);
    }
    u16 length = 0;
    EXPECT_EQ(driver.queryInfo(nullptr, 1, &length), k);
    EXPECT_EQ(length, second ? 8 : 7);
    EXPECT_EQ(driver.queryInfo(name(), 3, &length), 0x6109U);
    driver.free();
}

TEST_P(GpibScanner, AShortLineFailsThePageRatherThanPassOnOldBytes)
{
    std::ofstream{directory() / "fault"} << "short\n";
    const capture::BatchOutcome outcome = capture::scanBatch(driver, {.device = name(), .pageLimit = 1});
    EXPECT_EQ(outcome.code, 0x6102U);
    EXPECT_THAT(outcome.error, ::testing::HasSubstr("line of the page could not be read"));
    EXPECT_TRUE(outcome.pages.empty());
}

TEST_P(GpibScanner, EntriesAndFailuresAreTracedUnderTheDriversOwnNumbers)
{
    const std::string traceName = module() == "qornjx45" ? "SHARP" : "HOWTEK";
    ASSERT_EQ(kernel::setMachineVariable("DPATH", "C:\\"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\TRACE.INI", traceName + " 500 C:\\GPIB.TRC\n"),
              kernel::Error::None);
    ASSERT_EQ(driver.init(), k);
    u32 handle = 0;
    ASSERT_EQ(driver.open(name(), 0, &handle), k);
    std::vector<u8> record(72);
    EXPECT_EQ(driver.setState(handle, record.data()), 0x610AU);
    ASSERT_EQ(driver.close(handle), k);
    // A name shorter than the event's seven bytes is traced as far as it goes, not with what follows it.
    const char shortName[8] = {'D', 'E', 'V', '\0', 'X', 'X', 'X', 'X'};
    u32 refused = 0;
    EXPECT_NE(driver.open(shortName, 0, &refused), k);
    ASSERT_EQ(driver.free(), k);
    const fs::path file = fs::path{kernel::machineDirectory()} / "drives" / "C" / "GPIB.TRC";
    const std::vector<std::pair<u16, std::string>> expected{
        {8, "ScanInit"},  {10, "ScanOpen"}, {21, "ScanSetState"}, {100, "DevError"},
        {3, "ScanClose"}, {10, "ScanOpen"}, {100, "DevError"},    {6, "ScanFree"}};
    EXPECT_EQ(test::tracedEvents(file), expected);
    std::vector<std::string> names;
    for (const auto& [event, items] : test::tracedBytes(file))
        if (event == 10 && !items.empty())
            names.push_back(items.back());
    EXPECT_THAT(names, ::testing::ElementsAre(std::string{name()}.substr(0, 7), "DEV"));
}

TEST_P(GpibScanner, TheTwoBuildsKeepALineEachSoTheSecondToOpenTheBusIsRefused)
{
    const std::string other = module() == "qornjx45" ? "QORNHOTK" : "qornjx45";
    const char* otherName = module() == "qornjx45" ? "HOWTEK" : "SHARP";
    auto second = ScanDriver::load(other);
    ASSERT_TRUE(second);
    ASSERT_EQ(driver.init(), k);
    ASSERT_EQ(second->init(), k);
    u32 first = 0;
    u32 refused = 0;
    ASSERT_EQ(driver.open(name(), 0, &first), k);
    EXPECT_EQ(second->open(otherName, 0, &refused), 0x6102U);
    char text[200] = {};
    EXPECT_EQ(second->lastError(text, sizeof text), k);
    EXPECT_THAT(text, ::testing::HasSubstr("bus could not be opened"));
    EXPECT_EQ(driver.close(first), k);
    EXPECT_EQ(second->open(otherName, 0, &refused), k) << "free again once closed";
    EXPECT_EQ(second->close(refused), k);
    second->free();
    driver.free();
}

TEST_P(GpibScanner, AProcessWaitsForTheBusUntilItsOwnerClosesOrDiesAndARefusedWaiterHoldsNothing)
{
    ASSERT_EQ(driver.init(), k);
    u32 handle = 0;
    ASSERT_EQ(driver.open(name(), 0, &handle), k);
    auto* common = static_cast<DriverCommon*>(kernel::librarySharedBlock(module(), 12'800));
    ASSERT_NE(common, nullptr);
    const auto waiting = [&] { return waitingCount(*common); };

    test::Process impatient = test::Process::helper("openBus", {module(), name(), "0"});
    EXPECT_EQ(impatient.readLine(), "24832") << "0x6100: busy, and no wait asked for";
    EXPECT_THAT(impatient.readLine(), ::testing::HasSubstr("in use by another program"));
    test::Process patient = test::Process::helper("openBus", {module(), name(), "4294967295"});
    ASSERT_TRUE(test::eventually([&] { return waiting() == 1; }));
    EXPECT_EQ(waiting(), 1U) << "the refused one left no place in the line";

    ASSERT_EQ(driver.close(handle), k);
    EXPECT_EQ(patient.readLine(), "0") << "the waiter has the bus once its owner closes";
    EXPECT_EQ(patient.readLine(), "");
    EXPECT_EQ(driver.open(name(), 0, &handle), 0x6100U);
    patient.kill();
    EXPECT_EQ(driver.open(name(), 0, &handle), k) << "an owner that died holds the bus no longer";
    EXPECT_EQ(waiting(), 0U);
    EXPECT_EQ(driver.close(handle), k);
    driver.free();
}

TEST_P(GpibScanner, ARefusedOpenOrAFailingCallOnTheBusGivesItsMessageAndHoldsNothing)
{
    namespace t = kernel::testing;
    using At = PageCall;
    const struct {
        const char* plan; // a call of the bus, as the platform layer knows it
        At at;
        u32 expected;
        const char* text;
    } cases[] = {
        {"DEV7 OPEN", At::Open, 0x6102, "bus could not be opened"},
        {"DEV7 WRITE", At::SetState, 0x6102, "refused the resolution"},
        {"DEV7 CONTROL 81 76", At::SetState, 0x6102, "refused the resolution"},
        {"DEV7 CONTROL 81 92", At::Reset, 0x6102, "bus could not be cleared"},
        {"DEV7 READ", At::Eject, 0x6102, "did not tell the size of the page"},
    };
    putInTray("a.tif", picture(300, 200, 1));
    std::vector<u8> record = defaults();
    ASSERT_EQ(driver.init(), k);
    for (const auto& [plan, at, expected, text] : cases) {
        const auto arm = [&, at = at, plan = plan](At now) {
            if (now == at)
                t::injectFault({.site = t::FaultSite::Device, .pathPart = plan});
        };
        u32 handle = 0;
        const u32 answer = throughPage(driver, name(), record.data(), handle, arm, At::Reset);
        EXPECT_TRUE(t::faultHappened()) << plan;
        EXPECT_EQ(answer, expected) << plan;
        EXPECT_THAT(lastError(driver), ::testing::HasSubstr(text)) << plan;
        t::clearFault();
        if (at != At::Open) {
            EXPECT_EQ(driver.close(handle), k) << plan;
        }
        // Nothing stays held: another process has the bus at once.
        test::Process next = test::Process::helper("openBus", {module(), name(), "0"});
        EXPECT_EQ(next.readLine(), "0") << plan;
        next.readLine();
        next.writeLine();
        EXPECT_EQ(next.readLine(), "closed") << plan;
    }
    driver.free();
}

INSTANTIATE_TEST_SUITE_P(Builds, GpibScanner, ::testing::Values("SHARP", "HOWTEK"));

} // namespace
} // namespace lumaris::drivers
