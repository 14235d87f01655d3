// SCAN, run as a program: from the page scanner's tray into a workbasket of a furnished office.
#include "outside/capture/kept_settings.h"
#include "outside/capture/scan_batch.h"
#include "outside/capture/store.h"
#include "outside/imaging/raster/codec.h"
#include "outside/item-manager/criteria.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/isolation.h"
#include "tests/support/office_machine.h"
#include "tests/support/scanned_pictures.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kWorkbasket = "SCANNED";

fs::path deviceDirectory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "RICOH$";
}

// SCAN runs as its own process, or a test calls the capture library directly; either way the paper
// is a set of TIFF files in the simulated scanner's tray. The results are looked up in the store
// and among the office's items.
class Scan : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        ASSERT_EQ(kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM"), kernel::Error::None);
        fs::create_directories(deviceDirectory() / "tray");
        basket = makeWorkbasket(kWorkbasket);
    }

    // Sheet i carries markedSheet(i), so a test can work out the picture it expects. The names
    // repeat from call to call: filling the tray again replaces a sheet left over from a refused
    // scan and does not add a second one.
    static void fillTray(u32 sheets)
    {
        for (u32 i = 0; i < sheets; ++i) {
            const imaging::Raster pels = markedSheet(i);
            const auto bytes = imaging::toTiffFile(std::span{&pels, 1}, Compression::Group4, 200);
            std::ofstream{deviceDirectory() / "tray" / ("sheet" + std::to_string(i) + ".tif"),
                          std::ios::binary}
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Replaces any earlier plan. The number in a condition such as "jam 2" counts sheets from 1.
    static void planFault(const std::string& condition)
    {
        std::ofstream{deviceDirectory() / "fault"} << condition << '\n';
    }

    // Searches by class alone, without any value, so each document waiting in the pending class is
    // a hit. The ids are copied out because the reply that holds them ends with this function.
    std::vector<ItemId> documents() const
    {
        oim::Criteria criteria;
        criteria.addClass(office.pendingClass);
        oim::Reply hits;
        EXPECT_EQ(hits.call(OIMSEARCH, oim::Filter{oim::KindFilter::Documents}, oim::ClassId{0},
                            criteria.bytes(), Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{},
                            oim::Match::Exact),
                  Code::Ok);
        return {hits.list<ItemId>().begin(), hits.list<ItemId>().end()};
    }

    static Outcome scan(const kernel::Arguments& arguments = {"ZEL7402-1", std::string{"-W"} + kWorkbasket})
    {
        return run("SCAN", arguments, {.captureErrors = true});
    }

    ItemId basket;
};

TEST_F(Scan, ThreeSheetsBecomeOneDocumentInTheWorkbasketEqualToThePictures)
{
    fillTray(3);
    const Outcome outcome = scan();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_THAT(outcome.output, HasSubstr(kWorkbasket));
    // SCAN's output starts with the document's number and goes on with text naming the workbasket;
    // stoul stops at the first character that is not a digit.
    const HOBJ stored = static_cast<HOBJ>(std::stoul(outcome.output));

    Document document{stored, OpenMode::Read};
    const Pages pages = document.readAll();
    ASSERT_EQ(pages.size(), 3U);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_TRUE(pages[i] == markedSheet(i)) << "page " << i + 1;
    const auto items = documents();
    // Three sheets, one item: the batch is filed as a whole and not page by page.
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(workbasketOf(items[0]), basket);
    EXPECT_TRUE(fs::is_empty(deviceDirectory() / "tray")) << "the feeder ran empty";
}

TEST_F(Scan, AJamAtTheSecondSheetLeavesNothingAndTheScannerFree)
{
    fillTray(3);
    planFault("jam 2");
    // Taken before the scan because the furnished office may have objects of its own; what counts
    // is that the number does not grow.
    const size_t objects = storedObjects().size();
    const Outcome jammed = scan();
    EXPECT_NE(jammed.exitCode, 0);
    EXPECT_THAT(jammed.output, HasSubstr("0x6117"));
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(storedObjects().size(), objects);

    // No new sheets and no new plan: the first sheet was already drawn in when the second jammed,
    // so two of the three are left, and the jam does not come again.
    const Outcome next = scan();
    ASSERT_EQ(next.exitCode, 0) << next.output;
    Document document{static_cast<HOBJ>(std::stoul(next.output)), OpenMode::Read};
    EXPECT_EQ(document.readAll().size(), 2U) << "the jammed sheet and the one behind it";
}

TEST_F(Scan, AKilledScanLeavesNoDocumentAndNoItem)
{
    fillTray(3);
    planFault("slow 2");
    const size_t objects = storedObjects().size();
    {
        // Started without waiting for its end, unlike run(), so that the test can act while the
        // scan is under way.
        auto scanning = Process::program("SCAN", {"ZEL7402-1", std::string{"-W"} + kWorkbasket});
        // The simulator takes the plan's file away when it reaches the slow sheet, and that serves
        // as the signal. Killing on a fixed delay could hit the program before it had read a page.
        ASSERT_TRUE(eventually([] { return !fs::exists(deviceDirectory() / "fault"); }))
            << "inside the second sheet";
        scanning.kill();
    }
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(storedObjects().size(), objects);
    // The next scan has to open the scanner, which fails if the killed program's hold on it
    // lasted.
    const Outcome next = scan();
    EXPECT_EQ(next.exitCode, 0) << next.output;
}

TEST_F(Scan, TheCaptureLibraryScansAtAnotherResolutionOverTheSamePaper)
{
    // A letter page at 300 dpi, whose marks end before the window's right edge.
    auto picture = imaging::Raster::blank({2550, 3300, 1});
    for (u32 y = 0; y < 3300; y += 3)
        for (u32 x = y % 7; x < 2500 - y / 2; x += 5)
            picture.setPel(x, y, 1);
    const auto bytes = imaging::toTiffFile(std::span{&picture, 1}, Compression::Group4, 300);
    std::ofstream{deviceDirectory() / "tray" / "letter.tif", std::ios::binary}.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const win::AnchorBlock anchor;
    const auto driver = capture::ScanDriver::load("QORN74");
    ASSERT_TRUE(driver);
    // No settings are passed, so the batch runs with the driver's defaults and only the resolution
    // differs.
    const capture::BatchOutcome outcome =
        capture::scanBatch(*driver, {.device = "ZEL7402-1", .dpi = 300, .pageLimit = 1});
    ASSERT_EQ(outcome.code, 0U) << outcome.error;
    ASSERT_EQ(outcome.pages.size(), 1U);
    const capture::ScannedPage& page = outcome.pages[0];
    EXPECT_EQ(page.dpi, 300U);
    // The window is whole bytes wide: of the letter page's 2,550 pels, 318 bytes or 2,544 are
    // scanned, and the six at the right are lost.
    EXPECT_EQ(page.width, 2544U);
    EXPECT_EQ(page.lines, 3300U);
    const auto scanned = imaging::decode(page.data, Compression::Group4, {page.width, page.lines, 1});
    ASSERT_TRUE(scanned);
    // 97 is no multiple of 3, so the 35 lines looked at include blank ones as well as marked ones
    // such as 0 and 291.
    for (u32 y = 0; y < 3300; y += 97)
        for (u32 x = 0; x < 2544; ++x)
            ASSERT_EQ(scanned->pel(x, y), picture.pel(x, y)) << x << ", " << y;

    const capture::Stored stored = capture::storePages(outcome.pages);
    ASSERT_NE(stored.object, 0U) << stored.failure;
    Document document{stored.object, OpenMode::Read};
    EXPECT_EQ(document.readAll().at(0).shape, (imaging::RasterShape{2544, 3300, 1}));
}

TEST_F(Scan, GreyAndColourPicturesOfTheFlatbedAndPhotoScannersReadBackEqual)
{
    // The flatbed scanner gives its scanner three seconds to measure each page.
    kernel::testing::setClockSpeed(1'000);
    // One row for each scanner, filled in by position, so the order of the fields must stay as the
    // rows have it. The last two are the page's size at the row's resolution: 1,100 by 1,700 at
    // 100 is 11 by 17 inches.
    const struct {
        const char* table; // the device's name in the device table
        const char* simulator;
        const char* module;
        const char* device;
        size_t recordSize;
        double dpi; // of the picture and of the driver's defaults
        u32 pels;
        u32 lines;
    } scanners[] = {
        {"DEV7", "GPIB-BUS-SIM", "qornjx45", "SHARP", 72, 100, 1100, 1700},
        {"POLRD$", "PHOTO-SCANNER-SIM", "QORNPS", "POLAROID-1", 57, 125, 496, 500},
    };
    // Smaller than either scanner's page, so the expected bytes also cover the area beside and
    // below the picture.
    const imaging::Raster picture = colourPicture(300, 200, 4);
    const win::AnchorBlock anchor;
    for (const auto& scanner : scanners) {
        ASSERT_EQ(kernel::setDevice(scanner.table, scanner.simulator), kernel::Error::None);
        fs::create_directories(trayOf(scanner.table));
        const auto driver = capture::ScanDriver::load(scanner.module);
        ASSERT_TRUE(driver);
        for (const u16 bits : {u16{24}, u16{8}}) {
            SCOPED_TRACE(std::string{scanner.device} + " at " + std::to_string(bits));
            // Put in again for each depth, as each batch takes one page. The file's resolution
            // equals the driver's default, so no scaling blurs the comparison.
            putInTray(scanner.table, "a.tif", picture, scanner.dpi);
            std::vector<u8> record(scanner.recordSize);
            ASSERT_EQ(driver->init(), 0U);
            ASSERT_EQ(driver->setParm(scanner.device, record.data(), 0, nullptr), 0U);
            // bits is const, while setParm asks for a plain pointer: the driver must only read the
            // depth through it.
            ASSERT_EQ(driver->setParm(scanner.device, record.data(), 2, const_cast<u16*>(&bits)), 0U);
            // The settings session is closed before scanBatch uses the same driver.
            driver->free();
            const capture::BatchOutcome outcome =
                capture::scanBatch(*driver, {.device = scanner.device, .settings = record, .pageLimit = 1});
            ASSERT_EQ(outcome.code, 0U) << outcome.error;
            const capture::Stored stored = capture::storePages(outcome.pages);
            ASSERT_NE(stored.object, 0U) << stored.failure;
            Document document{stored.object, OpenMode::Read};
            const imaging::Raster page = document.readAll().at(0);
            EXPECT_EQ(page.shape, (imaging::RasterShape{scanner.pels, scanner.lines, bits}));
            EXPECT_TRUE(page.pels == scannedBytes(picture, bits, scanner.pels, scanner.lines));
        }
    }
}

TEST_F(Scan, PicturesGoToFilesAndMistakesAreSaid)
{
    fillTray(1);
    const std::string file = scratchDirectory() + "/page.tif";
    const Outcome toFile = scan({"zel7402-1", file});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.output;
    EXPECT_TRUE(fs::exists(file));

    // Exit code 2 stands for arguments that make no sense, here none at all.
    EXPECT_EQ(scan({}).exitCode, 2);
    EXPECT_THAT(scan({"NOSUCH"}).output, HasSubstr("no scanner driver"));
    EXPECT_THAT(scan({"ZEL7402-1", "--settings"}).output, HasSubstr("settings could not be shown"));
    // The tray is empty, its one sheet having gone to the file. The name of the basket is just as
    // wrong, but the missing paper is what gets reported; only with a sheet in the tray does the
    // basket come up.
    EXPECT_THAT(scan({"ZEL7402-1", "-WNOSUCH"}).output, HasSubstr("nothing to scan"));
    fillTray(1);
    EXPECT_THAT(scan({"ZEL7402-1", "-WNOSUCH"}).output, HasSubstr("NOSUCH"));
    // Neither the picture sent to a file nor the refused scans may leave an item behind.
    EXPECT_TRUE(documents().empty());
}

TEST_F(Scan, KeptSettingsAreTheUsersOrEverybodysAndOnlyARecordOfTheScannerIsUsed)
{
    // A grey record, as the desktop's dialog keeps it when the user chose 8 bits.
    std::vector<u8> grey;
    {
        const win::AnchorBlock anchor;
        const auto driver = capture::ScanDriver::load("QORN74");
        ASSERT_TRUE(driver);
        // The driver is asked for the length of its record, so grey has the exact size. The check
        // near the end depends on that, taking one byte less as a wrong record.
        u16 size = 0;
        ASSERT_EQ(driver->init(), 0U);
        ASSERT_EQ(driver->queryInfo("ZEL7402-1", 0, &size), 0U);
        grey.assign(size, 0);
        u16 bits = 8;
        ASSERT_EQ(driver->setParm("ZEL7402-1", grey.data(), 0, nullptr), 0U);
        ASSERT_EQ(driver->setParm("ZEL7402-1", grey.data(), 2, &bits), 0U);
        driver->free();
    }
    // Tells from the stored page which settings were used: 8 for the grey record, 1 for the
    // bilevel one and for the driver's defaults.
    const auto bitsOfStored = [](const Outcome& outcome) {
        Document document{static_cast<HOBJ>(std::stoul(outcome.output)), OpenMode::Read};
        return document.readAll().at(0).shape.bitsPerPel;
    };
    const std::string basketOption = std::string{"-W"} + kWorkbasket;

    fillTray(1);
    // This refused scan leaves its sheet in the tray, and the next one takes it without a new
    // filling.
    EXPECT_THAT(scan({"ZEL7402-1", "--kept", basketOption}).output, HasSubstr("no settings are kept"));
    // User 0 stands for everybody: the record serves any user without one of his own.
    ASSERT_TRUE(capture::keepSettings("ZEL7402-1", 0, grey));
    const Outcome everybodys = scan({"ZEL7402-1", "--kept=7", basketOption});
    ASSERT_EQ(everybodys.exitCode, 0) << everybodys.output;
    EXPECT_EQ(bitsOfStored(everybodys), 8U) << "user 7 has none of his own";

    // The user's own record comes first; SCAN alone keeps the driver's defaults.
    std::vector<u8> bilevel(grey.size(), 0);
    {
        const win::AnchorBlock anchor;
        const auto driver = capture::ScanDriver::load("QORN74");
        ASSERT_TRUE(driver);
        ASSERT_EQ(driver->init(), 0U);
        ASSERT_EQ(driver->setParm("ZEL7402-1", bilevel.data(), 0, nullptr), 0U);
        driver->free();
    }
    ASSERT_TRUE(capture::keepSettings("ZEL7402-1", 7, bilevel));
    // Everybody's record is still the grey one, so one bit proves in the first round that user 7's
    // own went before it, and in the second that without --kept no record is used at all. The
    // number of arguments, 3 or 2, names the round in a failure.
    for (const kernel::Arguments& arguments : {kernel::Arguments{"ZEL7402-1", "--kept=7", basketOption},
                                               kernel::Arguments{"ZEL7402-1", basketOption}}) {
        fillTray(1);
        const Outcome outcome = scan(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_EQ(bitsOfStored(outcome), 1U) << arguments.size();
    }

    // Replaces everybody's record with one a byte too short, which has to be refused and not
    // padded.
    ASSERT_TRUE(capture::keepSettings("ZEL7402-1", 0, std::vector<u8>(grey.size() - 1, 0)));
    fillTray(1);
    EXPECT_THAT(scan({"ZEL7402-1", "--kept", basketOption}).output, HasSubstr("not this scanner's"));
    // An empty number, one that is not a number and one above 65,535 are mistakes in the
    // arguments, unlike a user without a record.
    for (const char* wrong : {"--kept=", "--kept=x", "--kept=70000"})
        EXPECT_EQ(scan({"ZEL7402-1", wrong}).exitCode, 2) << wrong;
    EXPECT_EQ(scan({"ZEL7402-1", "--kept", "--settings"}).exitCode, 2);
    // One from everybody's record and two from the loop.
    EXPECT_EQ(documents().size(), 3U) << "a refused record stores nothing";
}

} // namespace
} // namespace lumaris::test
