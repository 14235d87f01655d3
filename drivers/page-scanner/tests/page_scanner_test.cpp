// The page scanner driver against the page scanner's simulator, loaded by name as a program loads them.
#include "drivers/common/tests/page_calls.h"
#include "drivers/common/tests/waiting_line.h"
#include "drivers/common/wait_queue.h"
#include "outside/capture/scan_driver.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/bytes.h"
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

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::drivers {
namespace {

using capture::ScanDriver;
namespace fs = std::filesystem;

// Runs the driver's entries against a simulated scanner and compares the pages, codes and texts
// that come back. Tests and simulator meet in one device folder: putInTray() leaves sheets there,
// planFault() a condition, and the simulator its log. A scan goes through open(), setState() with
// the record, and then scanPage(), which ejects a sheet and reads until an answer other than
// success. Success is 0, and a page read to its end answers NoDataPending. Tests of contention
// start further processes, since the scanner's owner and its waiting line are shared between
// processes.
constexpr const char* kName = "ZEL7402-1";
constexpr size_t kParmSize = 384;
constexpr u32 k = 0; // the answer of success

u32 code(ScanCode scanCode)
{
    return toNumber(scanCode);
}

// Built from the machine's directory at each call, so the process must be attached to the machine
// first, as SetUp() does.
fs::path deviceDirectory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "RICOH$";
}

/// Blocks and stripes that differ from sheet to sheet and are not the same turned or mirrored.
imaging::Raster sheet(u32 seed, u32 width, u32 height)
{
    auto raster = imaging::Raster::blank({width, height, 1});
    // Blocks are 13 pels wide and 7 high. The seed shifts the pattern and widens the blank
    // margins: with seed 1 and width 400, columns from 392 and rows 0 to 4 stay 0. The numbers are
    // unsigned, so seed * 8 must not exceed the width, or the subtraction wraps round.
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            if ((x / 13 + y / 7 + seed) % 3 == 0 && x < width - seed * 8 && y > seed * 4)
                raster.setPel(x, y, 1);
    return raster;
}

void putInTray(const std::string& name, const imaging::Raster& raster, double dpi = 200)
{
    // Group 4 codes one bit per pel only, so deeper pictures are stored uncompressed.
    const Compression coding = raster.shape.bitsPerPel == 1 ? Compression::Group4 : Compression::None;
    const auto bytes = imaging::toTiffFile(std::span{&raster, 1}, coding, dpi);
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // return. The tray folder must exist already, since opening a stream creates no folders.
    std::ofstream{deviceDirectory() / "tray" / name, std::ios::binary}.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets a condition of the simulated device itself. It stays until the file is removed, so a test
// that goes on must remove it.
void planFault(const std::string& condition)
{
    std::ofstream{deviceDirectory() / "fault"} << condition << '\n';
}

std::string lastError(const ScanDriver& driver)
{
    char text[256] = {};
    driver.lastError(text, sizeof text);
    return text;
}

// Throws instead of asserting because it returns a value and also runs in the helper process,
// outside any test.
ScanDriver loaded()
{
    auto driver = ScanDriver::load("QORN74");
    if (!driver)
        throw std::runtime_error{"QORN74 did not load"};
    return *driver;
}

/// Starts the driver, opens the scanner, tells the parent the answer and closes at its word.
HELPER_PROCESS(openScanner)
{
    // A helper is a process of its own, so it attaches to the machine and loads the driver for
    // itself.
    kernel::attachToMachine();
    const win::AnchorBlock anchor;
    const ScanDriver driver = loaded();
    driver.init();
    u32 handle = 0;
    // The argument is how long to wait for the scanner: 0 is answered at once, 4294967295 stands
    // in line. Nothing is sent to the parent before this call returns, so silence means still
    // waiting.
    const u32 answer = driver.open(kName, static_cast<u32>(std::stoul(arguments.at(0))), &handle);
    test::tellParent(std::to_string(answer));
    // Holds the scanner until the parent writes a line, which lets a test decide when the next
    // waiter's turn comes.
    test::awaitParent();
    driver.close(handle);
    test::tellParent("closed");
    // Stays alive after closing, so that the next waiter is served because of the close and not
    // because this process ended.
    test::awaitParent();
    return 0;
}

class PageScanner : public ::testing::Test {
protected:
    // The order matters: attaching comes before the device and its folder are used, and the record
    // is zeroed before parameter 0 fills it with the defaults that the tests start from.
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ASSERT_EQ(kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM"), kernel::Error::None);
        fs::create_directories(deviceDirectory() / "tray");
        driver = loaded();
        ASSERT_EQ(driver.init(), k);
        parm.fill(0);
        ASSERT_EQ(driver.setParm(kName, parm.data(), 0, nullptr), k);
    }
    void TearDown() override { driver.free(); }

    // A wait of 0 makes a scanner in use answer Busy at once instead of holding up the test.
    u32 open() { return driver.open(kName, 0, &handle); }

    /// Scans one page with requests of `size` bytes; the answer that ended it.
    u32 scanPage(size_t size, std::vector<u8>& data, u16& lines)
    {
        u8* header = nullptr;
        u32 count = 0;
        const u32 started = driver.areaEject(handle, &header, nullptr, &count);
        // areaEject() hands over a header segment that the caller must free. Taking ownership
        // before the answer is looked at covers the early return as well.
        const kernel::SegmentPtr<u8> owned{header};
        if (started != k)
            return started;
        EXPECT_EQ(header[0], 42);
        std::vector<u8> buffer(size);
        for (;;) {
            // The count goes in as the room in the buffer and comes back as the bytes delivered,
            // so it has to be set again for each request.
            count = static_cast<u32>(size);
            const u32 answer = driver.getData(handle, buffer.data(), &count, header);
            // The bytes are kept before the answer is looked at, because the call that ends the
            // page may still deliver the last of them.
            data.insert(data.end(), buffer.begin(), buffer.begin() + count);
            if (answer != k) {
                // The line count is read from the header only at the end of the page, low byte
                // first; the header was passed to each getData() call until then.
                lines = static_cast<u16>(header[28] | header[29] << 8);
                return answer;
            }
        }
    }

    /// A small window of 400 by 300 pels at 200 dpi.
    void setSmallArea()
    {
        // Left, top, width and length in pels. At 200 dpi this is 20 by 15 tenths of an inch and
        // 50 whole bytes a row, so nothing is rounded.
        const u16 area[4] = {0, 0, 400, 300};
        ASSERT_EQ(driver.setParm(kName, parm.data(), 3, const_cast<u16*>(area)), k);
    }

    // Declared before the driver, so it is constructed first and destroyed last.
    const win::AnchorBlock anchor;
    ScanDriver driver;
    std::array<u8, kParmSize> parm{};
    u32 handle = 0;
};

TEST_F(PageScanner, SettingsKeepPelsAndTenthsInStepAndRefuseWhatTheScannerCannotDo)
{
    u16 words[4] = {};
    ASSERT_EQ(driver.queryParm(parm.data(), 3, words), k);
    EXPECT_THAT(words, ::testing::ElementsAre(0, 0, 1696, 2200));
    // Reads the driver's own copy of the area, low byte first. By default 85 tenths are 1,700 pels
    // at 200 dpi, cut to the 1,696 of the pel width.
    const auto tenths = [&](size_t offset) { return parm[offset] | parm[offset + 1] << 8; };
    EXPECT_EQ(tenths(376), 85);
    EXPECT_EQ(tenths(378), 110);

    struct Resolution {
        u32 xn, xd, yn, yd;
        u16 unit;
    };
    // The resolutions are fractions, so 800/2 counts as 400 and matches 400/1, while 400 by 300 is
    // refused. The accepted row is last, as the checks below rely on its 400 dpi.
    const struct {
        Resolution value;
        u32 expected;
    } resolutions[] = {
        {{60, 1, 60, 1, 0}, code(ScanCode::BadArgument)},   // 1,696 pels are 282 tenths at 60 dpi
        {{300, 0, 300, 1, 0}, code(ScanCode::BadArgument)}, // no denominator
        {{400, 1, 800, 2, 1}, code(ScanCode::BadArgument)}, // not in inches
        {{400, 1, 300, 1, 0}, code(ScanCode::BadArgument)}, {{400, 1, 800, 2, 0}, k},
    };
    for (const auto& [value, expected] : resolutions) {
        // The parameter is 18 bytes without padding: four 32-bit numbers, then the 16-bit unit.
        // The struct is padded to 20, so its parts are copied one by one.
        u8 bytes[18];
        std::memcpy(bytes, &value, 16);
        std::memcpy(bytes + 16, &value.unit, 2);
        EXPECT_EQ(driver.setParm(kName, parm.data(), 1, bytes), expected) << value.xn << '/' << value.xd;
    }
    ASSERT_EQ(driver.queryParm(parm.data(), 3, words), k);
    EXPECT_THAT(words, ::testing::ElementsAre(0, 0, 1696, 2200)) << "the pels stay";
    // With the pels kept, twice the resolution halves the tenths: 1,696 pels at 400 dpi are 42.4,
    // held as 42, and 2,200 are 55.
    EXPECT_EQ(tenths(376), 42);
    EXPECT_EQ(tenths(378), 55);

    // The depth is set first because the refusal below depends on it: Group 4 does not go with
    // grey.
    u16 grey = 8;
    ASSERT_EQ(driver.setParm(kName, parm.data(), 2, &grey), k);
    u16 group4 = 130;
    EXPECT_EQ(driver.setParm(kName, parm.data(), 4, &group4), code(ScanCode::BadArgument));
    i16 feeder = 1;
    ASSERT_EQ(driver.setParm(kName, parm.data(), 5, &feeder), k);
    EXPECT_EQ(parm[382], 1);
    EXPECT_EQ(driver.setParm(kName, parm.data(), 9, &feeder), code(ScanCode::UnknownInfoId));
    EXPECT_EQ(driver.setParm("SHARP", parm.data(), 5, &feeder), code(ScanCode::UnknownDevice));
    // A wrong first byte is enough for the record to be refused. This comes last because the
    // record is of no use afterwards.
    parm[0] = 72;
    EXPECT_EQ(driver.queryParm(parm.data(), 2, words), code(ScanCode::BadArgument));
}

TEST_F(PageScanner, ThreeSheetsComeBackPelForPelAndTheFeederEndsTheBatch)
{
    for (u32 i = 0; i < 3; ++i)
        putInTray("sheet" + std::to_string(i) + ".tif", sheet(i, 1696, 2200));
    ASSERT_EQ(open(), k);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    for (u32 i = 0; i < 3; ++i) {
        std::vector<u8> data;
        u16 lines = 0;
        // Reaching the end of the page is the good outcome here; an answer of success would mean
        // that more data follows.
        ASSERT_EQ(scanPage(200'000, data, lines), code(ScanCode::NoDataPending)) << i;
        EXPECT_EQ(lines, 2200);
        // Group 4 data does not carry its own size, so the shape has to be given.
        const auto pels = imaging::decode(data, Compression::Group4, {1696, 2200, 1});
        ASSERT_TRUE(pels) << i;
        EXPECT_TRUE(*pels == sheet(i, 1696, 2200)) << "sheet " << i;
    }
    std::vector<u8> none;
    u16 lines = 0;
    // The refusal comes from the eject, so scanPage() returns before it requests any data.
    EXPECT_EQ(scanPage(200'000, none, lines), code(ScanCode::FeederEmpty));
    EXPECT_THAT(lastError(driver), ::testing::HasSubstr("no paper"));
    EXPECT_TRUE(fs::is_empty(deviceDirectory() / "tray"));

    // What reached the device: the window block is the record's bytes 44 to 371.
    std::ifstream log{deviceDirectory() / "log"};
    const std::string logged{std::istreambuf_iterator<char>{log}, {}};
    std::string window;
    // 328 bytes become 656 hex digits. The buffer for a pair has room for two digits and the
    // closing zero.
    for (size_t i = 44; i < 372; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", parm[i]);
        window += pair;
    }
    // The two lines must stand next to each other in the log, so the order of the calls is checked
    // along with the window's bytes.
    EXPECT_THAT(logged,
                ::testing::HasSubstr("CONTROL 80 02 0100 -> 0000\nCONTROL 80 01 " + window + " -> 0000"));
}

TEST_F(PageScanner, EveryRequestSizeGivesTheWholePage)
{
    setSmallArea();
    const imaging::Raster picture = sheet(1, 400, 300);
    // Four equal sheets: one for the reference scan and one for each of the three request sizes,
    // as a scan uses up its sheet.
    for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif"})
        putInTray(name, picture);
    ASSERT_EQ(open(), k);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    std::vector<u8> first;
    u16 lines = 0;
    ASSERT_EQ(scanPage(200'000, first, lines), code(ScanCode::NoDataPending));
    ASSERT_TRUE(imaging::decode(first, Compression::Group4, {400, 300, 1}) == picture);
    // One byte at a time, 49 bytes, which is one short of an uncompressed row, and exactly the
    // coded page, where the end falls together with the end of the buffer.
    for (const size_t size : {size_t{1}, size_t{400 / 8 - 1}, first.size()}) {
        std::vector<u8> data;
        EXPECT_EQ(scanPage(size, data, lines), code(ScanCode::NoDataPending)) << size;
        EXPECT_EQ(data, first) << size;
        EXPECT_EQ(lines, 300);
    }
}

TEST_F(PageScanner, BuffersAreCutInto64KPiecesFromTheirStartTwelveToACall)
{
    putInTray("grey.tif", imaging::Raster::blank({1696, 2200, 8}));
    u16 depth = 8;
    ASSERT_EQ(driver.setParm(kName, parm.data(), 2, &depth), k);
    ASSERT_EQ(open(), k);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    u8* header = nullptr;
    u32 count = 0;
    // Ejects directly, because scanPage() would read the page to its end. The header is freed at
    // once, and the requests below pass none.
    ASSERT_EQ(driver.areaEject(handle, &header, nullptr, &count), k);
    kernel::freeSegment(header);
    // 200,000 is three pieces of 65,536 and one of 3,392. The second size is one byte more than
    // twelve pieces, so it needs a second device call. Both together stay well below the page's
    // 3,731,200 bytes, hence the answer of success.
    for (const u32 size : {200'000U, 12 * 65'536U + 1}) {
        std::vector<u8> buffer(size);
        count = size;
        EXPECT_EQ(driver.getData(handle, buffer.data(), &count, nullptr), k);
        EXPECT_EQ(count, size);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](u8 level) { return level == 255; }));
    }
    std::ifstream log{deviceDirectory() / "log"};
    const std::string logged{std::istreambuf_iterator<char>{log}, {}};
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += " 65536";
    EXPECT_THAT(logged, ::testing::HasSubstr("READ 65536 65536 65536 3392 -> 0000\n"
                                             "CONTROL 80 03 READ" +
                                             twelve +
                                             " -> 0000\n"
                                             "CONTROL 80 03 READ 1 -> 0000\n"));
}

TEST_F(PageScanner, RawPagesCarryOneForWhiteAndGreyKeepsItsLevels)
{
    setSmallArea();
    putInTray("a.tif", sheet(2, 400, 300));
    u16 none = 3;
    ASSERT_EQ(driver.setParm(kName, parm.data(), 4, &none), k);
    ASSERT_EQ(open(), k);
    ASSERT_EQ(driver.setState(handle, parm.data()), k);
    std::vector<u8> data;
    u16 lines = 0;
    // The page is 15,000 bytes, so it takes requests of 7,000, 7,000 and 1,000.
    ASSERT_EQ(scanPage(7'000, data, lines), code(ScanCode::NoDataPending));
    imaging::Raster raw{{400, 300, 1}, data, {}};
    // The scan has 1 for white and the raster 1 for black, so the bits are turned before
    // comparing. A row is 50 full bytes, so there are no padding bits to be turned with them.
    for (u8& byte : raw.pels)
        byte = static_cast<u8>(~byte);
    EXPECT_TRUE(raw == sheet(2, 400, 300));

    u8 clt[768] = {};
    ASSERT_EQ(driver.queryClt(parm.data(), clt), k);
    // The table agrees with the raw page: entry 0 is black and entry 1 white.
    EXPECT_THAT(std::vector<u8>(clt, clt + 6), ::testing::ElementsAre(0, 0, 0, 255, 255, 255));
}

TEST_F(PageScanner, GreyScansCarryTheLuminanceAtEachDepth)
{
    setSmallArea();
    // Without a table, the picture's 0 is white.
    auto picture = imaging::Raster::blank({400, 300, 8});
    for (u32 y = 0; y < 300; ++y)
        for (u32 x = 0; x < 400; ++x)
            picture.setPel(x, y, (x + 3 * y) % 256);
    // The sheet is put in again for each depth because the round before used it up.
    for (const u16 bits : {u16{8}, u16{4}}) {
        putInTray("grey.tif", picture);
        u16 depth = bits;
        ASSERT_EQ(driver.setParm(kName, parm.data(), 2, &depth), k);
        ASSERT_EQ(open(), k);
        ASSERT_EQ(driver.setState(handle, parm.data()), k);
        std::vector<u8> data;
        u16 lines = 0;
        ASSERT_EQ(scanPage(65'536, data, lines), code(ScanCode::NoDataPending)) << bits;
        auto expected = imaging::Raster::blank({400, 300, bits});
        // The levels are turned round and then cut to the depth: the pel at 10, 20 holds 70, which
        // becomes 185, and 11 at four bits.
        for (u32 y = 0; y < 300; ++y)
            for (u32 x = 0; x < 400; ++x)
                expected.setPel(x, y, (255 - picture.pel(x, y)) >> (8 - bits));
        EXPECT_EQ(data, expected.pels) << bits;
        u8 clt[768] = {};
        ASSERT_EQ(driver.queryClt(parm.data(), clt), k);
        // This is the first component of entry 1, so it shows the step between levels: 1 for 256
        // levels, and 17 for 16 levels, as 255 / 15.
        EXPECT_EQ(clt[3], bits == 8 ? 1 : 17);
        // Closing frees the scanner for the next round, whose open() would otherwise answer Busy.
        ASSERT_EQ(driver.close(handle), k);
    }
}

TEST_F(PageScanner, AGreyWindowGivesThePicturesPelsWhereverItLiesAndWhiteBeyondThem)
{
    // 400 by 320 pels at the scan's 200 dpi, so that a window at the corner can take the rows as they are.
    auto picture = imaging::Raster::blank({400, 320, 8});
    // The product term makes rows differ by more than a shift, so a row taken from the wrong place
    // is noticed.
    for (u32 y = 0; y < 320; ++y)
        for (u32 x = 0; x < 400; ++x)
            picture.setPel(x, y, (x * 7 + y * 3 + x * y / 64) % 256);
    // The driver keeps windows in tenths of an inch, 20 pels here, and whole bytes wide.
    const std::array<u16, 4> windows[] = {
        {0, 0, 400, 320},   // the whole picture
        {0, 0, 400, 280},   // its top rows
        {0, 0, 400, 340},   // longer than the picture
        {0, 0, 360, 280},   // narrower
        {0, 20, 400, 280},  // lower down
        {40, 20, 360, 280}, // away from the corner
        {0, 0, 440, 280},   // wider
    };
    u16 depth = 8;
    ASSERT_EQ(driver.setParm(kName, parm.data(), 2, &depth), k);
    for (auto window : windows) {
        ASSERT_EQ(driver.setParm(kName, parm.data(), 3, window.data()), k);
        std::array<u16, 4> set{};
        ASSERT_EQ(driver.queryParm(parm.data(), 3, set.data()), k);
        // The expected pels are worked out from the window asked for, so a window that had been
        // rounded would spoil the comparison below.
        ASSERT_EQ(set, window) << "the window is kept as it was asked for";
        const auto [left, top, width, length] = window;
        putInTray("grey.tif", picture);
        ASSERT_EQ(open(), k);
        ASSERT_EQ(driver.setState(handle, parm.data()), k);
        std::vector<u8> data;
        u16 lines = 0;
        ASSERT_EQ(scanPage(50'000, data, lines), code(ScanCode::NoDataPending));
        std::vector<u8> expected;
        // Builds the page from the picture alone. Pels outside it count as white, 255: the window
        // 440 wide ends each row with 40 of them, and the one 340 long ends with 20 white rows.
        for (u32 y = top; y < u32{top} + length; ++y)
            for (u32 x = left; x < u32{left} + width; ++x)
                expected.push_back(x < 400 && y < 320 ? static_cast<u8>(255 - picture.pel(x, y)) : u8{255});
        EXPECT_EQ(lines, length) << left << ',' << top << ' ' << width << 'x' << length;
        EXPECT_TRUE(data == expected) << left << ',' << top << ' ' << width << 'x' << length;
        ASSERT_EQ(driver.close(handle), k);
    }
}

TEST_F(PageScanner, FaultsAtEachDeviceCallGiveTheirCodesAndTexts)
{
    namespace t = kernel::testing;
    using At = PageCall;
    const struct {
        const char* plan; // a condition of the device, or a call of the kernel layer
        At at;
        u32 expected;
        const char* text;
    } cases[] = {
        {"offline", At::Open, code(ScanCode::SystemFailure), "system refused"},
        {"RICOH$ OPEN", At::Open, code(ScanCode::SystemFailure), "system refused"},
        {"RICOH$ CONTROL 80 09", At::Open, code(ScanCode::SystemFailure), "system refused"},
        {"RICOH$ CONTROL 80 02", At::SetState, code(ScanCode::SystemFailure), "system refused"},
        {"RICOH$ CONTROL 80 01", At::SetState, code(ScanCode::SystemFailure), "system refused"},
        {"empty", At::Eject, code(ScanCode::FeederEmpty), "no paper"},
        {"RICOH$ CONTROL 80 06", At::Eject, code(ScanCode::SystemFailure), "feeder"},
        {"jam", At::Eject, code(ScanCode::PageFailed), ""},
        {"cancelled", At::GetData, code(ScanCode::PageFailed), ""},
        {"RICOH$ CONTROL 80 07", At::Eject, code(ScanCode::SystemFailure), "system refused"},
        {"RICOH$ CONTROL 80 03", At::GetData, code(ScanCode::SystemFailure), "system refused"},
    };
    setSmallArea();
    for (const auto& [plan, at, expected, text] : cases) {
        // There is a sheet in every round, so the answer that the feeder is empty comes from the
        // planned condition.
        putInTray("a.tif", sheet(0, 400, 300));
        const std::string_view planned = plan;
        const bool layer = planned.starts_with("RICOH$");
        // Acts only at the stage named in the row, so the calls before it run without the fault.
        const auto arm = [&, at = at, plan = plan](At now) {
            if (now != at)
                return;
            // Plans that begin with the device's name fail a call in the kernel layer; the others
            // are conditions that the simulator reads from its file.
            if (layer)
                t::injectFault({.site = t::FaultSite::Device, .pathPart = plan});
            else
                planFault(plan);
        };
        const u32 answer = throughPage(driver, kName, parm.data(), handle, arm, At::GetData);
        EXPECT_EQ(answer, expected) << plan;
        // An empty text is found in any string, so the rows for a jam and a cancelled page check
        // the code only.
        EXPECT_THAT(lastError(driver), ::testing::HasSubstr(text)) << plan;
        // The fault is lifted before the close so that it cannot strike there. The tray is emptied
        // because a fault before the eject leaves its sheet behind, which would be scanned in the
        // next round.
        t::clearFault();
        fs::remove(deviceDirectory() / "fault");
        driver.close(handle);
        fs::remove_all(deviceDirectory() / "tray");
        fs::create_directories(deviceDirectory() / "tray");
    }
}

TEST_F(PageScanner, TheLastErrorIsNeverCopiedPastTheBuffer)
{
    EXPECT_EQ(open(), k);
    // The refused second open leaves an error text to read. It is given the same handle variable,
    // so the close at the end also shows that the first handle survived.
    EXPECT_EQ(open(), code(ScanCode::Busy));
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(driver.lastError(text, 0), code(ScanCode::BadArgument));
    // Room for five means four characters and the closing zero. The marker byte at index 5 shows
    // that nothing was written beyond.
    EXPECT_EQ(driver.lastError(text, 5), code(ScanCode::TextCut));
    EXPECT_STREQ(text, "21 T");
    EXPECT_EQ(text[5], 'x');
    char whole[200];
    EXPECT_EQ(driver.lastError(whole, sizeof whole), k);
    // Cutting the text is an error in itself and replaces the one that was cut, so the longer
    // buffer now gets this message.
    EXPECT_STREQ(whole, "94 The text of the last error was cut to fit.");
    EXPECT_EQ(driver.close(handle), k);
    EXPECT_EQ(driver.close(handle), code(ScanCode::BadHandle)) << "a second close frees nothing";
}

TEST_F(PageScanner, EveryEntryIsTracedWithItsExitWhenTraceIniAsks)
{
    // The driver is ended and started again so that init() runs with the trace file in place.
    ASSERT_EQ(driver.free(), k);
    ASSERT_EQ(kernel::setMachineVariable("DPATH", "C:\\"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\TRACE.INI", "ZEL7402 500 C:\\ZEL.TRC\n"), kernel::Error::None);
    ASSERT_EQ(driver.init(), k);
    ASSERT_EQ(open(), k);
    ASSERT_EQ(driver.close(handle), k);
    ASSERT_EQ(driver.free(), k);
    // Drive C of the simulated machine is a folder below the machine's directory.
    const auto events = test::tracedEvents(fs::path{kernel::machineDirectory()} / "drives" / "C" / "ZEL.TRC");
    const std::vector<std::pair<u16, std::string>> entries{
        {1536, "ScanInit"}, {2048, "ScanOpen"}, {768, "ScanClose"}, {1024, "ScanFree"}};
    std::vector<std::pair<u16, std::string>> seen;
    size_t exits = 0;
    for (const auto& event : events) {
        // Events numbered 5632 stay out of the list of entries. The exits must be among them, or
        // they would appear in `seen` and break the comparison.
        if (event.first != 5632)
            seen.push_back(event);
        exits += event.second == "Exit" ? 1 : 0;
    }
    EXPECT_EQ(seen, entries);
    EXPECT_GE(exits, 3U) << "ScanFree ends the trace before its own exit";
    // TearDown() frees the driver once more, so it is started again here.
    ASSERT_EQ(driver.init(), k);
}

TEST_F(PageScanner, WaitersAreServedInOrderAndEndedProcessesLeaveTheScannerUsable)
{
    ASSERT_EQ(open(), k);
    // The library's shared block holds the waiting line, so its length can be watched from this
    // process while the others wait.
    auto* common = static_cast<DriverCommon*>(kernel::librarySharedBlock("QORN74", 2'000));
    const auto waiting = [&] { return waitingCount(*common); };
    std::vector<test::Process> line;
    for (size_t i = 0; i < 5; ++i) {
        line.push_back(test::Process::helper("openScanner", {"4294967295"}));
        // Waiting for the count after each start fixes the order: line[i] is the waiter at place
        // i.
        ASSERT_TRUE(test::eventually([&] { return waiting() == i + 1; }));
    }
    // Five waiters fill the line, so a sixth is turned away even though it is willing to wait. One
    // that will not wait is told Busy instead.
    EXPECT_EQ(test::Process::helper("openScanner", {"4294967295"}).readLine(),
              std::to_string(code(ScanCode::QueueFull)));
    EXPECT_EQ(test::Process::helper("openScanner", {"0"}).readLine(), std::to_string(code(ScanCode::Busy)));

    line[1].kill(); // a waiter
    ASSERT_EQ(driver.close(handle), k);
    ASSERT_EQ(line[0].readLine(), "0");
    // Killed while holding the scanner, so no close is ever called for it. The next in line,
    // line[1], is dead too, and the turn must pass to line[2].
    line[0].kill(); // an owner
    EXPECT_EQ(line[2].readLine(), "0") << "the next waiter finds the dead owner gone";
    // The line releases the helper from its first wait; it closes the scanner, and line[3] is
    // served.
    line[2].writeLine();
    EXPECT_EQ(line[2].readLine(), "closed");
    EXPECT_EQ(line[3].readLine(), "0");
}

} // namespace
} // namespace lumaris::drivers
