// The photo scanner driver against its device's simulator, loaded by name as a program loads it.
#include "outside/capture/scan_batch.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/scanned_pictures.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::drivers {
namespace {

using capture::ScanDriver;
namespace fs = std::filesystem;
namespace t = kernel::testing;

// The answer of a call that succeeded.
constexpr u32 k = 0;
constexpr const char* kName = "POLAROID-1";
// 4 inches at 125 dpi are 500 pels, and the width is cut to a multiple of 8: 62 * 8 = 496.
constexpr u32 kPels = 496; ///< 4 inches at 125 dpi, in whole bytes
constexpr u32 kLines = 500;

// The simulated device's directory. The tests put sheets in its tray, read its log and plan its
// faults there.
fs::path directory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "POLRD$";
}

imaging::Raster picture(u32 width, u32 height, u32 seed)
{
    return test::colourPicture(width, height, seed);
}

void putInTray(const std::string& name, const imaging::Raster& raster, u32 dpi = 125)
{
    test::putInTray("POLRD$", name, raster, dpi);
}

std::vector<u8> expected(const imaging::Raster& raster, bool colour, u32 pels, u32 lines, u32 top = 0)
{
    return test::scannedBytes(raster, colour ? 24 : 8, pels, lines, top);
}

// The whole log as it stands now. Binary mode keeps the line ends as written, which matters where
// a test looks for text that spans two lines.
std::string logged()
{
    std::ifstream log{directory() / "log", std::ios::binary};
    return {std::istreambuf_iterator<char>{log}, {}};
}

void planFault(const std::string& condition)
{
    // Opening the file empties it, so a new plan replaces the last one. The stream is a temporary
    // and closes at the end of the statement, so the plan is on disk before the next driver call.
    std::ofstream{directory() / "fault"} << condition << "\n";
}

// Sets up the simulated device and loads the driver for each test, but does not start it. Tests
// call init themselves, through start, or leave it to scanBatch.
class PhotoScanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        // The device must be set up after attaching to the machine and before the driver is used
        // on it.
        ASSERT_EQ(kernel::setDevice("POLRD$", "PHOTO-SCANNER-SIM"), kernel::Error::None);
        fs::create_directories(directory() / "tray");
        auto loaded = ScanDriver::load("QORNPS");
        ASSERT_TRUE(loaded);
        driver = *loaded;
    }

    std::vector<u8> defaults() const
    {
        // The filler makes bytes that setParm leaves alone recognisable: they still read 0xEE
        // afterwards.
        std::vector<u8> record(57, 0xEE);
        // A test may call this with the driver started or not. Only a start made here is undone
        // below, so a test that has already called init keeps its driver running.
        const bool started = driver.init() == k;
        EXPECT_EQ(driver.setParm(kName, record.data(), 0, nullptr), k);
        if (started)
            driver.free();
        return record;
    }

    /// Started, opened and set to the record.
    void start(const std::vector<u8>& record)
    {
        ASSERT_EQ(driver.init(), k);
        ASSERT_EQ(driver.open(kName, 0, &handle), k);
        // The copy lives as long as the fixture, so the pointer given to setState stays valid
        // after start returns.
        parm = record;
        ASSERT_EQ(driver.setState(handle, parm.data()), k);
    }

    std::string lastError() const
    {
        // Zeroed first, so the result is an empty string if the driver writes nothing.
        char text[300] = {};
        driver.lastError(text, sizeof text);
        return text;
    }

    // Declared before the driver, so it is constructed first and destroyed last.
    const win::AnchorBlock anchor;
    ScanDriver driver;
    u32 handle = 0;
    std::vector<u8> parm;
};

TEST_F(PhotoScanner, TheDefaultsSendTheirWordsAndScanFourByFourInchesInColour)
{
    const std::vector<u8> record = defaults();
    EXPECT_EQ(record[2] | record[3] << 8, 0) << "the caller's first word is cleared";
    EXPECT_EQ(record[4], 0xEE) << "the rest of the caller's area is left";
    // Run before any sheet is in the tray. defaults has freed the driver again, so scanBatch
    // begins with one that is not started.
    const capture::BatchOutcome outcome = capture::scanBatch(driver, {.device = kName, .pageLimit = 1});
    ASSERT_EQ(outcome.code, 0x6117U) << "an empty tray";
    putInTray("a.tif", picture(300, 200, 1));
    const capture::BatchOutcome scanned = capture::scanBatch(driver, {.device = kName, .pageLimit = 1});
    ASSERT_EQ(scanned.code, k) << scanned.error;
    ASSERT_EQ(scanned.pages.size(), 1U);
    EXPECT_EQ(scanned.pages[0].width, kPels);
    EXPECT_EQ(scanned.pages[0].lines, kLines);
    EXPECT_EQ(scanned.pages[0].bits, 24);
    // 496 pels * 3 bytes * 500 lines = 744,000.
    EXPECT_EQ(scanned.pages[0].data.size(), 744'000U);
    // -38, -13 and -186, little-endian, then the resolution code and the colour flag.
    EXPECT_THAT(logged(), ::testing::HasSubstr("CONTROL 80 01 DAFFF3FF46FF0000000000020100 -> 0000"));
    EXPECT_TRUE(fs::is_empty(directory() / "tray")) << "the sheet leaves the tray once scanned whole";
}

TEST_F(PhotoScanner, BothDepthsGiveTwoPicturesPelForPelInOrderWhateverTheRequestSize)
{
    // The first sheet is smaller than the scanned area of 496 by 500, and the second is 20 lines
    // longer, so both filling up and cutting off are compared.
    const imaging::Raster sheets[] = {picture(300, 200, 1), picture(496, 520, 9)};
    for (const u16 bits : {u16{24}, u16{8}}) {
        std::vector<u8> record = defaults();
        ASSERT_EQ(driver.init(), k);
        // setParm takes a pointer to non-const data, though here it only has to read the 24 or 8.
        // Id 2 sets the colour flag in the record.
        ASSERT_EQ(driver.setParm(kName, record.data(), 2, const_cast<u16*>(&bits)), k);
        driver.free();
        const bool colour = bits == 24;
        const u32 lineBytes = colour ? kPels * 3 : kPels;
        // The sizes cover a single byte, one byte short of a line, a whole page and requests that
        // end inside a line. 1,000 bytes are less than a colour line of 1,488 but two grey lines
        // and 8 bytes more. 200,000 is no multiple of either line length.
        for (const u32 size : {1U, lineBytes - 1, 1'000U, lineBytes * kLines, 200'000U}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, requests of " << size);
            // Both sheets are put back every round, because a sheet leaves the tray once it is
            // scanned whole.
            putInTray("a.tif", sheets[0]);
            putInTray("b.tif", sheets[1]);
            const capture::BatchOutcome outcome = capture::scanBatch(
                driver, {.device = kName, .settings = record, .pageLimit = 2, .requestSize = size});
            ASSERT_EQ(outcome.code, k) << outcome.error;
            ASSERT_EQ(outcome.pages.size(), 2U);
            for (size_t page = 0; page < 2; ++page) {
                EXPECT_EQ(outcome.pages[page].lineBytes, lineBytes);
                EXPECT_TRUE(outcome.pages[page].data == expected(sheets[page], colour, kPels, kLines))
                    << page;
            }
        }
    }
}

// Follows the bytes of one grey sheet across calls. Lines are 496 bytes and come from the device
// in pairs of 992, so each count below can be traced to the pair it came from.
TEST_F(PhotoScanner, ARequestEndingInsideAPairOfLinesKeepsTheRestForTheNextCallAndNoLonger)
{
    const imaging::Raster sheet = picture(496, 500, 3);
    putInTray("a.tif", sheet);
    std::vector<u8> record = defaults();
    record[56] = 0; // grey
    start(record);
    u8* header = nullptr;
    std::vector<u8> data(1'000);
    // 1,000 bytes take the first pair whole and 8 bytes of the second, which leaves 984 for later
    // calls.
    u32 count = 1'000;
    ASSERT_EQ(driver.areaEject(handle, &header, data.data(), &count), 0x610CU);
    EXPECT_EQ(count, 1'000U);
    const std::vector<u8> lines = expected(sheet, false, kPels, 4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), lines.begin()));
    EXPECT_THAT(logged(), ::testing::HasSubstr("LINES 2 MORE -> 0000\nCONTROL 80 02 LINES 2 MORE"));
    // A request smaller than what was kept gets only what it asks for.
    count = 10;
    // Served from the kept bytes alone: positions 1,000 to 1,009 of the page, after which 974
    // remain.
    ASSERT_EQ(driver.getData(handle, data.data(), &count, header), k);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, lines.begin() + 1'000));
    count = 1'000;
    // The 974 kept bytes come first, then 26 bytes from the start of the fifth line, which needs a
    // third pair.
    ASSERT_EQ(driver.getData(handle, data.data(), &count, header), k);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 974, lines.begin() + 1'010))
        << "the rest of the pair";
    EXPECT_TRUE(std::equal(data.begin() + 974, data.end(), expected(sheet, false, kPels, 1, 4).begin()));

    // A page given up leaves nothing of its pair to the next one.
    count = 1'000;
    // The last call left 966 bytes of the third pair. The new page must begin with the seventh
    // line, so those bytes are dropped and do not appear at its start.
    ASSERT_EQ(driver.areaEject(handle, &header, data.data(), &count), 0x610CU);
    const std::vector<u8> next = expected(sheet, false, kPels, 2, 6);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 992, next.begin())) << "whole lines, none kept";
    kernel::freeSegment(header);
    EXPECT_EQ(driver.close(handle), k);
    driver.free();
}

TEST_F(PhotoScanner, SettingsAreCheckedAsTheScannerTakesThem)
{
    ASSERT_EQ(driver.init(), k);
    std::vector<u8> record = defaults();
    // A resolution as two fractions, numerator first, with the unit after them.
    struct Resolution {
        u32 x[2];
        u32 y[2];
        u16 unit;
    };
    struct Case {
        Resolution value;
        u32 answer;
        u8 code;
    };
    // The cases share one record, so their order counts. The first moves the code from the default
    // 2 to 1, the refused ones must leave that 1 in place, and the last sets 2 again. 500/2 equals
    // 250/1 and is accepted. A zero denominator, unequal axes, unit 1 and 500 dpi are refused.
    for (const Case c : {Case{{{250, 1}, {500, 2}, 0}, k, 1}, Case{{{500, 1}, {500, 1}, 0}, 0x6113, 1},
                         Case{{{125, 0}, {125, 0}, 0}, 0x6113, 1}, Case{{{125, 1}, {250, 1}, 0}, 0x6113, 1},
                         Case{{{125, 1}, {125, 1}, 1}, 0x6113, 1}, Case{{{125, 1}, {125, 1}, 0}, k, 2}}) {
        Resolution value = c.value;
        EXPECT_EQ(driver.setParm(kName, record.data(), 1, &value), c.answer) << c.value.x[0];
        EXPECT_EQ(record[54], c.code) << c.value.x[0];
    }
    u16 value = 8;
    EXPECT_EQ(driver.setParm(kName, record.data(), 2, &value), k);
    EXPECT_EQ(record[56], 0);
    // For id 2 the value is a number of bits a pel, so 1 is refused although the record's own flag
    // uses 1 for colour.
    value = 1;
    EXPECT_EQ(driver.setParm(kName, record.data(), 2, &value), 0x6113U);
    for (const u16 id : {3, 4, 5, 9})
        EXPECT_EQ(driver.setParm(kName, record.data(), id, &value), 0x6113U) << id;
    EXPECT_EQ(driver.setParm("NOSUCH", record.data(), 2, &value), 0x6107U);
    EXPECT_EQ(driver.setParm(kName, record.data(), 2, nullptr), 0x610AU);

    u16 area[4] = {};
    // The record is at 125 dpi here, the code the last resolution case left.
    ASSERT_EQ(driver.queryParm(record.data(), 3, area), k);
    EXPECT_THAT(area, ::testing::ElementsAre(1, 1, 496, 500)) << "offsets of 0 give 1";
    // At 125 dpi a top of 2 tenths gives 25, a width of 13 gives 162, cut to 160, and a height of
    // 15 gives 187, cut to 186.
    record[46] = 2;
    record[48] = 13;
    record[50] = 15;
    ASSERT_EQ(driver.queryParm(record.data(), 3, area), k);
    EXPECT_THAT(area, ::testing::ElementsAre(1, 25, 160, 186)) << "y made odd, width in bytes, height even";
    u8 table[768] = {};
    EXPECT_EQ(driver.queryClt(record.data(), table), k);
    // Each grey level has three bytes, and entry 200 holds 200, as in a straight grey ramp.
    EXPECT_EQ(table[3 * 200 + 1], 200);
    record[56] = 1;
    EXPECT_EQ(driver.queryClt(record.data(), table), 0x610AU) << "colour has no table";
    // The codes run from 0 to 2, so 3 is the first one outside the table of resolutions.
    record[54] = 3;
    EXPECT_EQ(driver.queryParm(record.data(), 1, area), 0x610AU);
    EXPECT_THAT(lastError(), ::testing::HasSubstr("not those of this scanner"));

    // What the dialog alone can choose scans too: 500 dpi.
    record = defaults();
    // Set directly in the record, since setParm refuses 500 dpi. 4 tenths of an inch are then 200
    // pels and 200 lines, which no rounding changes.
    record[54] = 0;
    record[48] = 4;
    record[50] = 4;
    const imaging::Raster sheet = picture(200, 200, 5);
    putInTray("a.tif", sheet, 500);
    // Ends the start made at the top of the test, so that scanBatch can make its own.
    driver.free();
    const capture::BatchOutcome outcome =
        capture::scanBatch(driver, {.device = kName, .settings = record, .pageLimit = 1});
    ASSERT_EQ(outcome.code, k) << outcome.error;
    EXPECT_EQ(outcome.pages[0].dpi, 500U);
    EXPECT_TRUE(outcome.pages[0].data == expected(sheet, true, 200, 200));
}

TEST_F(PhotoScanner, EntriesOutsideTheScannersOfferAndOutOfOrderAreRefused)
{
    const auto setSeqNum = driver.module.entry<entry::SetSeqNum>("SCANSETSEQNUM");
    ASSERT_TRUE(setSeqNum);
    // This and the reset below must run before init, as they check the answers of a driver that is
    // not started.
    EXPECT_EQ((*setSeqNum)(1, 1), 0x6105U) << "before any other test";
    EXPECT_EQ(driver.reset(1), 0x610EU);
    ASSERT_EQ(driver.init(), k);
    EXPECT_EQ(driver.init(), 0x6101U);
    u16 value = 0;
    // Pairs of an information id and the value expected for it. Id 0 gives the record's size, 57.
    const std::pair<u16, u16> infos[] = {{0, 57}, {2, 8}, {3, 42}};
    for (const auto& [id, answer] : infos) {
        ASSERT_EQ(driver.queryInfo(kName, id, &value), k);
        EXPECT_EQ(value, answer);
    }
    // Id 1 is answered without a device name. Its 12 is also the size that the name list below
    // fills.
    ASSERT_EQ(driver.queryInfo(nullptr, 1, &value), k);
    EXPECT_EQ(value, 12);
    char names[12];
    ASSERT_EQ(driver.queryDevNames(names, sizeof names), k);
    // The length is given because the list contains zero bytes: 10 characters, the zero that ends
    // the name and one more that ends the list.
    EXPECT_EQ(std::string(names, sizeof names), std::string("POLAROID-1\0\0", 12));

    ASSERT_EQ(driver.open(kName, 0, &handle), k);
    u8* header = nullptr;
    u32 count = 0;
    // The device is open but has no settings yet, so the page is refused.
    EXPECT_EQ(driver.areaEject(handle, &header, nullptr, &count), 0x610AU) << "before any ScanSetState";
    u32 again = 0;
    EXPECT_EQ(driver.open(kName, 0, &again), 0x6100U) << "a second open queues behind the first";
    EXPECT_EQ(driver.close(handle), k);
    // A handle is good for one close. The second attempt gets the same answer as a handle from an
    // earlier start, tested below.
    EXPECT_EQ(driver.close(handle), 0x6108U);
    ASSERT_EQ(driver.free(), k);
    // The resource module stays: a second start needs no new one, and the texts are there.
    ASSERT_EQ(driver.init(), k);
    EXPECT_EQ(driver.close(handle), 0x6108U);
    EXPECT_THAT(lastError(), ::testing::HasSubstr("not open in this program"));
    driver.free();
}

// Each case makes one step fail, then checks the answer and the error text. Every round leaves the
// driver freed and the tray empty for the next.
TEST_F(PhotoScanner, DeviceFaultsGiveTheirCodesAndLeaveNoPageHalfRead)
{
    enum class At { Open, SetState, Eject };
    // Several faults share an answer, so the text is checked too: a picture that is not ready and
    // a refused device call both give 0x6102, but their texts differ.
    const struct {
        const char* plan; // a condition of the device, or a call of the kernel layer
        At at;
        u32 expected;
        const char* text;
    } cases[] = {
        {"offline", At::Open, 0x6102, "system refused"},
        {"POLRD$ OPEN", At::Open, 0x6102, "system refused"},
        {"POLRD$ CONTROL 80 01", At::SetState, 0x6102, "system refused"},
        {"empty", At::Eject, 0x6117, "reported an error"},
        {"jam", At::Eject, 0x6117, "reported an error"},
        {"not ready", At::Eject, 0x6102, "reported an error"},
        {"POLRD$ CONTROL 80 02", At::Eject, 0x6102, "system refused"},
        // The first batch of a large request reads, the second finds no picture ready.
        {"not ready 2", At::Eject, 0x6102, "reported an error"},
    };
    std::vector<u8> record = defaults();
    record[54] = 0; // 500 dpi, 4 by 4 inches in colour: 24 MB, more than one batch
    for (const auto& [plan, at, expected, text] : cases) {
        putInTray("a.tif", picture(100, 100, 0), 500);
        const std::string_view planned = plan;
        // Plans that begin with the device's name are injected into the kernel layer's device
        // calls. The others go to the simulator through its fault file.
        const bool layer = planned.starts_with("POLRD$");
        // Called before every step but acts only at the case's own, so the steps before it run
        // without the fault.
        const auto arm = [&, at = at, plan = plan](At now) {
            if (now != at)
                return;
            if (layer)
                t::injectFault({.site = t::FaultSite::Device, .pathPart = plan});
            else
                planFault(plan);
        };
        ASSERT_EQ(driver.init(), k);
        arm(At::Open);
        u32 answer = driver.open(kName, 0, &handle);
        if (answer == k) {
            arm(At::SetState);
            answer = driver.setState(handle, record.data());
        }
        // At 500 dpi a colour line takes 6,000 bytes, so this holds 166 lines and part of another.
        std::vector<u8> buffer(1'000'000);
        // A failure in open or setState skips this step, and its answer is the one compared below.
        if (answer == k) {
            arm(At::Eject);
            u8* header = nullptr;
            u32 count = static_cast<u32>(buffer.size());
            answer = driver.areaEject(handle, &header, buffer.data(), &count);
            kernel::freeSegment(header);
        }
        EXPECT_EQ(answer, expected) << plan;
        // Read before close and free, so that neither can replace the text of the failing step.
        EXPECT_THAT(lastError(), ::testing::HasSubstr(text)) << plan;
        // Both kinds of fault are cleared before close and free, so the clean-up runs without
        // them. Close's answer is not checked, because after a failed open there is nothing to
        // close.
        t::clearFault();
        fs::remove(directory() / "fault");
        driver.close(handle);
        driver.free();
        // A failed page can leave its sheet behind, so the tray is emptied for the next case.
        fs::remove_all(directory() / "tray");
        fs::create_directories(directory() / "tray");
    }
}

} // namespace
} // namespace lumaris::drivers
