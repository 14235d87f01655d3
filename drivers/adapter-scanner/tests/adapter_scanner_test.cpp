// The scanner driver of the image adapter, loaded by name as a program loads it, against the simulated
// adapter and the scanner on its port.
#include "drivers/adapter/adapter.h"
#include "drivers/common/scan_interface.h"
#include "outside/capture/scan_batch.h"
#include "outside/devices/simulator.h"
#include "outside/image-adapter/setup.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>

namespace lumaris::drivers {
namespace {

using capture::ScanDriver;
namespace fs = std::filesystem;

constexpr const char* kFiles = "C:\\ADAPTER";
constexpr size_t kParmSize = 207;
constexpr u32 k = 0;

u32 code(ScanCode value)
{
    return toNumber(value);
}

fs::path adapterDirectory()
{
    return devices::deviceDirectory(adapter::kCardName);
}

// Attaches a scanner by its adapter type, so 5 makes it a B&H2135, and gives the simulated device
// an empty place for its sheets. A failed ASSERT leaves only this function; the caller goes on.
void install(u16 scanner)
{
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, std::string{kFiles} + "\\"),
              kernel::Error::None);
    ASSERT_EQ(adapter::installAdapter({3, scanner, 1}, kFiles), std::nullopt);
    fs::create_directories(adapterDirectory() / "tray");
}

// Draws blocks of 7 by 5 pels, which do not line up with bytes, so a shift of even one pel shows.
// With seed 1, pels 7 to 13 of rows 5 to 9 are set. The seed moves the pattern, so two sheets
// cannot be taken for each other. The 20 columns on the right and rows 0 to 3 * seed stay white.
imaging::Raster sheet(u32 width, u32 height, u32 seed)
{
    auto raster = imaging::Raster::blank({width, height, 1});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            if ((x / 7 + y / 5 + seed) % 3 == 0 && x < width - 20 && y > seed * 3)
                raster.setPel(x, y, 1);
    return raster;
}

// Writes the sheet as a one-page Group 4 file. The tests that use two sheets count on a.tif being
// fed before b.tif.
void putInTray(const std::string& name, const imaging::Raster& raster, double dpi)
{
    const auto bytes = imaging::toTiffFile(std::span{&raster, 1}, Compression::Group4, dpi);
    std::ofstream{adapterDirectory() / "tray" / name, std::ios::binary}.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The stream is a temporary, so the file is complete and closed when this returns. The simulator
// takes the file away when it acts on it, which the cancel test uses as its signal.
void planFault(const std::string& condition)
{
    std::ofstream{adapterDirectory() / "fault"} << condition << '\n';
}

/// The rows of a sheet as the interface delivers them: `width` pels from the left, 1 for white.
std::vector<u8> delivered(const imaging::Raster& raster, u32 width, u32 lines)
{
    const u32 rowBytes = (width + 7) / 8;
    // Starts all white, so whatever the sheet does not cover, and the spare bits at the end of a
    // row, stay 1. A set pel clears its bit, counted from the high end: pel 9 clears 0x40 in byte
    // 1.
    std::vector<u8> rows(size_t{rowBytes} * lines, 0xFF);
    for (u32 y = 0; y < std::min(lines, raster.shape.height); ++y)
        for (u32 x = 0; x < width && x < raster.shape.width; ++x)
            if (raster.pel(x, y))
                rows[y * rowBytes + x / 8] = static_cast<u8>(rows[y * rowBytes + x / 8] & ~(0x80 >> (x % 8)));
    return rows;
}

// Throws instead of asserting, because a fatal ASSERT cannot stand in a function that returns a
// value, and because the helper process calls this outside a test.
ScanDriver loaded()
{
    auto driver = ScanDriver::load("QORNVXCS");
    if (!driver)
        throw std::runtime_error{"QORNVXCS did not load"};
    return *driver;
}

template <typename Function>
Function* entry(const ScanDriver& driver, std::string_view name)
{
    return driver.module.entry<Function>(name).valueOr(nullptr);
}

/// Opens the scanner with the time-out given and tells the parent; then acts on its words.
HELPER_PROCESS(otherProcess)
{
    kernel::attachToMachine();
    const ScanDriver driver = loaded();
    driver.init();
    const std::string device = arguments.at(0);
    u32 handle = 0;
    // A process that only cancels starts the library before the scan holds its lock.
    if (arguments.at(1) != "none")
        test::tellParent(std::to_string(driver.open(device.c_str(), std::stoul(arguments.at(1)), &handle)));
    else
        test::tellParent(std::to_string(DSSINIT()));
    // Each known word gets exactly one line in answer, so the parent has to read one line for
    // every word it writes. The empty word that follows the parent's endInput() ends the loop.
    for (std::string word = test::awaitParent(); !word.empty(); word = test::awaitParent()) {
        // Starting the library afresh in a second process must not disturb the state it shares
        // with the owner; the parent checks that by going on with its page.
        if (word == "init") {
            driver.free();
            test::tellParent(std::to_string(driver.init()));
        } else if (word == "setparm") {
            std::array<u8, kParmSize> parm{};
            test::tellParent(std::to_string(driver.setParm("B&H3338", parm.data(), 0, nullptr)));
        } else if (word == "reset") {
            test::tellParent(std::to_string(driver.reset(1)));
        } else if (word == "cancel") {
            // The cancel goes straight to the adapter's library and not through the scanner
            // driver. DSSFREE pairs with the DSSINIT above, so this word is meant for a process
            // started with "none".
            test::tellParent(std::to_string(DSSSCANCANCEL()));
            DSSFREE();
        }
    }
    driver.close(handle);
    driver.free();
    return 0;
}

class AdapterScanner : public ::testing::Test {
protected:
    // The order matters: the machine is attached before the adapter is installed on it, and the
    // driver is loaded and started after that. Tests begin with a B&H2135 attached; a test that
    // wants another model installs it itself.
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        install(5);
        driver = loaded();
        ASSERT_EQ(driver.init(), k);
    }
    // The answers are ignored, since a test may not have opened the scanner or may have closed it
    // already, which leaves `handle` at 0.
    void TearDown() override
    {
        driver.close(handle);
        driver.free();
    }

    // Fills `parm` with the model's defaults and opens the scanner without waiting. The name must
    // fit the attached scanner, or the open is refused. The settings stay in `parm` until a test
    // hands them over with setState.
    void openAs(const char* name)
    {
        device = name;
        parm.fill(0);
        ASSERT_EQ(driver.setParm(name, parm.data(), 0, nullptr), k);
        ASSERT_EQ(driver.open(name, 0, &handle), k);
    }

    /// Scans one page with requests of `size` bytes; the answer that ended it.
    u32 scanPage(size_t size, std::vector<u8>& data, u16& lines)
    {
        u8* header = nullptr;
        u32 count = 0;
        const u32 started = driver.areaEject(handle, &header, nullptr, &count);
        // Takes over the header that areaEject handed out, so it is released on both ways out. The
        // getData calls below still use it, so it has to live until the page has ended.
        const kernel::SegmentPtr<u8> owned{header};
        // MoreData means that a page is under way. With any other answer there is nothing to
        // fetch, and `data` and `lines` keep what they held before.
        if (started != code(ScanCode::MoreData))
            return started;
        std::vector<u8> buffer(size);
        data.clear();
        for (;;) {
            // The count goes in as the room in the buffer and comes back as the bytes delivered,
            // so it is set anew for each request.
            count = static_cast<u32>(size);
            const u32 answer = driver.getData(handle, buffer.data(), &count, header);
            // Appended before the answer is looked at, because the answer that ends the page can
            // come with its last bytes.
            data.insert(data.end(), buffer.begin(), buffer.begin() + count);
            if (answer != k) {
                // Read once the page has ended, when the header holds the lines really scanned:
                // 900 for a short sheet in an area of 1200.
                lines = static_cast<u16>(header[28] | header[29] << 8);
                return answer;
            }
        }
    }

    // Changes only the record. The scanner works with the new area after the next setState.
    void setArea(u16 left, u16 top, u16 width, u16 lines)
    {
        const u16 area[4] = {left, top, width, lines};
        ASSERT_EQ(driver.setParm(device.c_str(), parm.data(), 3, const_cast<u16*>(area)), k);
    }

    // The pointer leads into `text`, so the next call overwrites what it shows.
    const char* lastError()
    {
        text.fill(0);
        driver.lastError(text.data(), static_cast<u16>(text.size()));
        return text.data();
    }

    ScanDriver driver;
    std::string device;
    std::array<u8, kParmSize> parm{};
    std::array<char, 128> text{};
    u32 handle = 0;
};

TEST_F(AdapterScanner, EveryModelGivesItsTrayBackPelForPelAndInvertedUntilTheTrayIsEmpty)
{
    const struct {
        u16 type;
        const char* name;
        u32 dpi;
        u32 width;
        u32 lines;
    } models[] = {
        {5, "B&H2135", 200, 1696, 2800},
        {1, "B&H2115", 200, 1696, 2800},
        {4, "B&H3338", 200, 1696, 2800},
        {2, "ZEL8814", 240, 2032, 2640},
    };
    for (const auto& model : models) {
        SCOPED_TRACE(model.name);
        install(model.type);
        const imaging::Raster sheets[] = {sheet(model.width, model.lines, 1),
                                          sheet(model.width, model.lines, 2)};
        putInTray("a.tif", sheets[0], model.dpi);
        putInTray("b.tif", sheets[1], model.dpi);
        openAs(model.name);
        ASSERT_EQ(driver.setState(handle, parm.data()), k);
        for (const imaging::Raster& expected : sheets) {
            std::vector<u8> data;
            u16 lines = 0;
            // A request of 65,536 bytes holds 309 rows of 212 bytes and 28 bytes of the next, so
            // the page is cut in the middle of rows and has to join up again.
            ASSERT_EQ(scanPage(64 * 1024, data, lines), code(ScanCode::NoDataPending));
            EXPECT_EQ(lines, model.lines);
            ASSERT_EQ(data.size(), size_t{model.width / 8} * model.lines);
            EXPECT_TRUE(data == delivered(expected, model.width, model.lines));
        }
        std::vector<u8> data;
        u16 lines = 0;
        EXPECT_EQ(scanPage(64 * 1024, data, lines), code(ScanCode::FeederEmptyModeOne));
        EXPECT_STREQ(lastError(), "Page not inserted");
        ASSERT_EQ(driver.close(handle), k);
        // TearDown closes `handle` once more, so it must not keep the number of a scanner that is
        // closed already.
        handle = 0;
        // As a new program would: the sizes that the last model offered are forgotten.
        driver.free();
        ASSERT_EQ(driver.init(), k);
    }
}

TEST_F(AdapterScanner, OddWidthsShortSheetsAndSmallRequestsKeepTheRowsStraight)
{
    openAs("B&H2135");
    const imaging::Raster page = sheet(1696, 900, 3);
    putInTray("a.tif", page, 200);
    putInTray("b.tif", page, 200);
    // 1001 pels need 126 bytes a row, which is 1008 pels. The comparison below therefore takes
    // 1008 pels of the sheet and not 1001.
    setArea(0, 0, 1001, 1200);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    std::vector<u8> data;
    u16 lines = 0;
    ASSERT_EQ(scanPage(64 * 1024, data, lines), code(ScanCode::NoDataPending));
    EXPECT_EQ(lines, 900) << "the sheet is shorter than the area";
    ASSERT_EQ(data.size(), 126U * 900);
    // The row's last byte holds pels beyond the width, which the plane has scanned too.
    const std::vector<u8> expected = delivered(page, 1008, 900);
    EXPECT_TRUE(data == expected);

    setArea(0, 0, 1696, 900);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    // Each row of 212 bytes is spread over three or four requests, so the driver has to keep the
    // rest of a row from one call to the next.
    ASSERT_EQ(scanPage(100, data, lines), code(ScanCode::NoDataPending));
    EXPECT_TRUE(data == delivered(page, 1696, 900)) << "requests of 100 bytes on rows of 212";
    EXPECT_EQ(lines, 900);
}

TEST_F(AdapterScanner, AnotherProcessLeavesTheOpenScannerAndItsPageAlone)
{
    openAs("B&H2135");
    const imaging::Raster page = sheet(1696, 2800, 1);
    putInTray("a.tif", page, 200);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    u8* header = nullptr;
    u32 count = 0;
    ASSERT_EQ(driver.areaEject(handle, &header, nullptr, &count), code(ScanCode::MoreData));
    const kernel::SegmentPtr<u8> owned{header};
    EXPECT_EQ(count, 593'600U);
    std::vector<u8> data(count);
    // Stops after 1415 rows and 20 bytes, so the page is held in the middle of a row while the
    // other process tries its calls.
    u32 first = 300'000;
    ASSERT_EQ(driver.getData(handle, data.data(), &first, header), k);

    // With a time-out of 0 the open does not wait for the owner and answers Busy.
    auto other = test::Process::helper("otherProcess", {"B&H2135", "0"});
    EXPECT_EQ(other.readLine(), std::to_string(code(ScanCode::Busy)));
    for (const auto& [word, answer] :
         {std::pair{"init", k}, std::pair{"setparm", k}, std::pair{"reset", code(ScanCode::SystemFailure)}}) {
        other.writeLine(word);
        EXPECT_EQ(other.readLine(), std::to_string(answer)) << word;
    }
    other.endInput();
    EXPECT_EQ(other.wait(), 0);

    u32 rest = count - first;
    // The last 293,600 bytes come together with NoDataPending; no further empty request is needed
    // to learn that the page is over.
    ASSERT_EQ(driver.getData(handle, data.data() + first, &rest, header), code(ScanCode::NoDataPending));
    EXPECT_EQ(first + rest, 593'600U);
    EXPECT_TRUE(data == delivered(page, 1696, 2800)) << "the page went on where it was";
}

TEST_F(AdapterScanner, ACancelEndsTheScanAndAKilledOwnerLeavesTheScannerToTheNext)
{
    openAs("B&H2135");
    putInTray("a.tif", sheet(1696, 2800, 1), 200);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    planFault("slow");
    auto canceller = test::Process::helper("otherProcess", {"B&H2135", "none"});
    // The line tells that the canceller has started its library, which it has to do before the
    // scan below takes the lock.
    ASSERT_EQ(canceller.readLine(), "0");
    std::thread scanning{[&] {
        std::vector<u8> data;
        u16 lines = 0;
        EXPECT_EQ(scanPage(64 * 1024, data, lines), code(ScanCode::ScanCancelled));
    }};
    // The fault file disappears once the scan has reached the device. A cancel sent earlier could
    // find no scan to end.
    ASSERT_TRUE(test::eventually([] { return !fs::exists(adapterDirectory() / "fault"); }));
    canceller.writeLine("cancel");
    EXPECT_EQ(canceller.readLine(), "0");
    scanning.join();
    canceller.endInput();
    EXPECT_EQ(canceller.wait(), 0);
    ASSERT_EQ(driver.close(handle), k);
    handle = 0;

    auto owner = test::Process::helper("otherProcess", {"B&H2135", "0"});
    ASSERT_EQ(owner.readLine(), "0");
    owner.kill();
    // The killed process never closed the scanner, so this open succeeds only if the driver takes
    // the place of a dead owner within the five seconds.
    ASSERT_EQ(driver.open("B&H2135", 5'000, &handle), k) << "a dead owner holds nothing";
    std::vector<u8> data;
    u16 lines = 0;
    // No sheet has been added since the cancel, so this is the cancelled one, still in the tray
    // and scanned from its top.
    EXPECT_EQ(scanPage(64 * 1024, data, lines), code(ScanCode::NoDataPending));
    EXPECT_EQ(lines, 2800);
}

TEST_F(AdapterScanner, SettingsAreHeldToWhatTheModelScans)
{
    // Two names of seven characters with their nulls take 16 bytes, and the byte that closes the
    // list makes 17, so a buffer of 16 is one too short. queryInfo gives the same size beforehand.
    std::array<u8, 64> names{};
    EXPECT_EQ(driver.queryDevNames(reinterpret_cast<char*>(names.data()), 16),
              code(ScanCode::NamesBufferTooShort));
    ASSERT_EQ(driver.queryDevNames(reinterpret_cast<char*>(names.data()), 17), k);
    EXPECT_STREQ(reinterpret_cast<char*>(names.data()), "B&H2135");
    EXPECT_STREQ(reinterpret_cast<char*>(names.data() + 8), "B&H3338");
    u16 value = 0;
    EXPECT_EQ(driver.queryInfo(nullptr, 1, &value), k);
    EXPECT_EQ(value, 17);
    EXPECT_EQ(driver.open("B&H2115", 0, &handle), code(ScanCode::UnknownDevice));
    EXPECT_STREQ(lastError(), "Device name is invalid");

    openAs("B&H2135");
    u8 ratio[18] = {};
    EXPECT_EQ(driver.setParm("ZEL8814", parm.data(), 1, ratio), code(ScanCode::NotSettable));
    // One pel wider than the 1696 that the model offers.
    const u16 tooWide[4] = {0, 0, 1697, 100};
    EXPECT_EQ(driver.setParm("B&H2135", parm.data(), 3, const_cast<u16*>(tooWide)),
              code(ScanCode::BadArgument));

    // A value in dots per centimetre is kept in dots per inch, and a value that the model has not is forced.
    const auto ratioAt = [&](size_t offset) {
        u32 pair[2];
        std::memcpy(pair, parm.data() + offset, 8);
        return std::pair{pair[0], pair[1]};
    };
    // 78.74 dots per centimetre times 2.54 is 199.9996 dots per inch, which is kept as 200 over 1,
    // and the unit goes back to inches.
    const u32 perCentimetre[2] = {7874, 100};
    std::memcpy(parm.data() + 57, perCentimetre, 8);
    std::memcpy(parm.data() + 65, perCentimetre, 8);
    parm[73] = 1;
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    EXPECT_EQ(ratioAt(57), (std::pair<u32, u32>{200, 1}));
    EXPECT_EQ(parm[73], 0);
    const u32 threeHundred[2] = {300, 1};
    std::memcpy(parm.data() + 57, threeHundred, 8);
    std::memcpy(parm.data() + 65, threeHundred, 8);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    EXPECT_EQ(ratioAt(65), (std::pair<u32, u32>{200, 1}));
    // Written into the record directly, since setParm would already refuse it. The line buffer's
    // 318 bytes hold 2544 pels, so 2545 is the first width that does not fit.
    const u16 wide[4] = {0, 0, 2545, 100};
    std::memcpy(parm.data() + 44, wide, 8);
    EXPECT_EQ(driver.setState(handle, parm.data()), code(ScanCode::BadArgument)) << "beyond the line buffer";
    EXPECT_STREQ(lastError(), "Invalid scan area");
}

TEST_F(AdapterScanner, TheScanProgramsBatchTakesTheTrayAndStopsAtItsEnd)
{
    const imaging::Raster pages[] = {sheet(1696, 2800, 1), sheet(1696, 2800, 2)};
    putInTray("a.tif", pages[0], 200);
    putInTray("b.tif", pages[1], 200);
    // Undoes the fixture's init, so the batch gets a driver that has not been started, as from a
    // program. The init at the end gives TearDown's free its match again.
    driver.free();
    capture::BatchRequest request;
    request.device = "B&H2135";
    request.requestSize = 64 * 1024;
    const capture::BatchOutcome outcome = capture::scanBatch(driver, request);
    // The tray running empty is the normal end of a batch, so the code is 0 and not the feeder's
    // answer.
    EXPECT_EQ(outcome.code, k) << outcome.error;
    ASSERT_EQ(outcome.pages.size(), 2U);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(outcome.pages[i].width, 1696U);
        EXPECT_EQ(outcome.pages[i].lines, 2800U);
        EXPECT_EQ(outcome.pages[i].dpi, 200U);
        EXPECT_TRUE(outcome.pages[i].data == delivered(pages[i], 1696, 2800)) << i;
    }
    ASSERT_EQ(driver.init(), k);
}

} // namespace
} // namespace lumaris::drivers
