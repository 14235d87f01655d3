// PRINT, run as a program: a stored document onto the page printer's stand-in.
#include "access/content_class.h"
#include "outside/devices/sheets.h"
#include "outside/image-adapter/setup.h"
#include "outside/imaging/parts/page_builder.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/window/system.h"
#include "tests/support/documents.h"
#include "tests/support/isolation.h"
#include "tests/support/office_machine.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;
using imaging::Raster;
using ::testing::HasSubstr;

// At 240 pels to the inch, the resolution storeAt240 gives its pages, the sheet measures 7.875 by
// 11.3 inches. A page stored so lands on it pel for pel, while one of 120 to the inch doubles both
// ways.
constexpr u32 kSheetWidth = 1890;
constexpr u32 kSheetHeight = 2712;

fs::path deviceDirectory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "PRN";
}

// Reads back what the printer put out, in the order sheetsIn lists the files; the tests take index
// 0 for the first page printed. A file that cannot be read becomes an empty raster, so it still
// counts in size() and then fails the comparison with the wanted sheet.
std::vector<Raster> sheets()
{
    std::vector<Raster> read;
    for (const fs::path& file : devices::sheetsIn(deviceDirectory() / "out"))
        read.push_back(devices::readSheet(file).value_or(Raster{}));
    return read;
}

// Stores one document with the given pages in the order of the vector, which is the order the
// tests expect on paper. The checks are EXPECT and not ASSERT because GoogleTest's fatal checks
// need a function returning void. The document is closed before its handle goes out, since another
// process opens it by that number.
HOBJ storeAt240(const std::vector<std::pair<Raster, Compression>>& pages)
{
    Document document;
    EXPECT_EQ(document.create(kModcaClass), Code::Ok);
    for (const auto& [pels, compression] : pages)
        EXPECT_EQ(document.put(makePage(pels, compression, 240), kAppendPage, kInsertPage), Code::Ok);
    EXPECT_EQ(document.close(), Code::Ok);
    return document.hObj;
}

// Test and program meet only on the machine's disk: the test stores a document or writes a
// picture, PRINT runs as its own process and drives the simulated printer, and sheets() reads the
// result from the device's "out" directory.
class Print : public StoreMachine {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base's, so it has to be called by hand, and first, because
        // the device is then set on the machine it prepares. A failed ASSERT in here keeps the
        // test body from running.
        StoreMachine::SetUp();
        ASSERT_EQ(kernel::setDevice("PRN", "PAGE-PRINTER-SIM"), kernel::Error::None);
        // Made beforehand, so that tests expecting no sheet have a directory to list even when
        // nothing was ever printed.
        fs::create_directories(deviceDirectory() / "out");
    }
};

TEST_F(Print, AStoredDocumentPrintsPageForPageUprightAndTurned)
{
    // One page taller than wide and one wider than tall, each with its own compression, so a
    // single print covers both orientations and both ways of decoding.
    const Raster upright = markedPage(300, 420, 1);
    const Raster landscape = markedPage(500, 260, 2);
    const HOBJ stored = storeAt240({{upright, Compression::Group4}, {landscape, Compression::None}});
    const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(stored)}, {.captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_THAT(printed.output, HasSubstr("2 pages printed"));

    const std::vector<Raster> out = sheets();
    ASSERT_EQ(out.size(), 2U);
    // The wanted sheet is built whole and compared whole: a stray pel in the blank area beyond the
    // page's 300 by 420 fails the test as well.
    Raster first = Raster::blank({kSheetWidth, kSheetHeight, 1});
    for (u32 y = 0; y < upright.shape.height; ++y)
        for (u32 x = 0; x < upright.shape.width; ++x)
            first.setPel(x, y, upright.pel(x, y));
    EXPECT_TRUE(out[0] == first);
    // Turned: the sheet shows the page upright after a quarter turn clockwise.
    Raster second = Raster::blank({kSheetWidth, kSheetHeight, 1});
    // Column x of the page becomes a line counted from the sheet's bottom, and line y becomes a
    // column. Page pel (0, 0) goes to (0, 2711), the lower left corner, and (499, 0) to (0, 2212),
    // so the page fills the lowest 500 lines and the first 260 columns.
    for (u32 y = 0; y < landscape.shape.height; ++y)
        for (u32 x = 0; x < landscape.shape.width; ++x)
            second.setPel(y, kSheetHeight - 1 - x, landscape.pel(x, y));
    EXPECT_TRUE(out[1] == second);
}

TEST_F(Print, ATiffFilePrintsAtThePrintersResolution)
{
    // At 120 dpi each pel of the picture becomes two by two on the sheet.
    const Raster picture = markedPage(100, 150, 4);
    const auto bytes = imaging::toTiffFile(std::span{&picture, 1}, Compression::Group4, 120);
    // The stream is a temporary, destroyed at the end of this statement. The file is thus flushed
    // and closed before PRINT opens it by the same relative name.
    std::ofstream{"picture.tif", std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    // The driver's name is in small letters here and in capitals in the other tests; both have to
    // find the same driver.
    const Outcome printed = run("PRINT", {"zel6120", "picture.tif"}, {.captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    const std::vector<Raster> out = sheets();
    ASSERT_EQ(out.size(), 1U);
    Raster wanted = Raster::blank({kSheetWidth, kSheetHeight, 1});
    // The bounds are the picture's 100 by 150 doubled. Dividing by two picks the source pel: sheet
    // pels (4, 6) to (5, 7) all come from picture pel (2, 3).
    for (u32 y = 0; y < 300; ++y)
        for (u32 x = 0; x < 200; ++x)
            wanted.setPel(x, y, picture.pel(x / 2, y / 2));
    EXPECT_TRUE(out[0] == wanted);
}

TEST_F(Print, ThePagesFirstPartShowsInTheImageAdaptersDisplayWindows)
{
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\ADAPTER\\"), kernel::Error::None);
    // An empty optional is the good outcome; a value would be the reason the installation failed.
    // The directory is the one the data path variable was just set to, there with a closing
    // backslash.
    ASSERT_EQ(adapter::installAdapter({}, "C:\\ADAPTER"), std::nullopt);
    const Raster picture = markedPage(1600, 1300, 5);
    const auto bytes = imaging::toTiffFile(std::span{&picture, 1}, Compression::Group4, 200);
    std::ofstream{"picture.tif", std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    const Outcome shown = run("PRINT", {"--adapter", "--show", "picture.tif"}, {.captureErrors = true});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    const fs::path adapterDirectory = fs::path{kernel::machineDirectory()} / "devices" / "ADAPTER";
    const auto first = devices::readSheet(adapterDirectory / "window1.pbm");
    const auto second = devices::readSheet(adapterDirectory / "window2.pbm");
    // Both optionals are dereferenced in the loop, so a window file that is missing or unreadable
    // has to end the test here.
    ASSERT_TRUE(first && second);
    // Window 2 goes on where window 1 ends; both end at the page's last line or their own.
    for (u32 y = 0; y < 1100; ++y)
        for (u32 x = 0; x < 728; x += 3) {
            // Fatal on purpose: a shifted window would differ in thousands of places, and the
            // first one tells enough.
            ASSERT_EQ(first->pel(x, y), picture.pel(x, y)) << x << ' ' << y;
            ASSERT_EQ(second->pel(x, y), picture.pel(x + 728, y)) << x << ' ' << y;
        }
}

// The same stored page goes to two printers. The page printer has to refuse it without putting out
// a sheet, the adapter has to draw it, and the place and extent of the ink show which type was
// used.
TEST_F(Print, APageOfTextIsDrawnByTheImageAdapterInItsOwnTypeAlsoWithoutADisplay)
{
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\ADAPTER\\"), kernel::Error::None);
    ASSERT_EQ(adapter::installAdapter({}, "C:\\ADAPTER"), std::nullopt);
    pages::OwnedPage text;
    ASSERT_EQ(imaging::makeTextPage(std::vector<std::string>{"LUMARIS"}, text), 0);
    Document document;
    ASSERT_EQ(document.create(kModcaClass), Code::Ok);
    // The page is moved into the record, so text must not be used after this line.
    ASSERT_EQ(document.put(access::makePageRecord(std::move(text))), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);
    const std::string handle = std::to_string(document.hObj);

    const Outcome refused = run("PRINT", {"ZEL6120", handle}, {.captureErrors = true});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_THAT(refused.output, HasSubstr("presentation text"));
    EXPECT_TRUE(sheets().empty());

    // The entries are bare names, where the tests of SANE pass NAME=value: no display is announced
    // to the program, and it must draw the text all the same.
    const Outcome printed =
        run("PRINT", {"--adapter", handle},
            {.environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", win::kUnattendedVariable},
             .captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    const fs::path out = fs::path{kernel::machineDirectory()} / "devices" / "ADAPTER" / "out";
    const auto files = devices::sheetsIn(out);
    ASSERT_EQ(files.size(), 1U);
    const auto sheet = devices::readSheet(files[0]);
    ASSERT_TRUE(sheet);
    // 8.5 inches at 200 are 1,700 pels, or 212.5 bytes; rounded up to 213 bytes that makes 1,704.
    EXPECT_EQ(sheet->shape.width, 1704U) << "a letter page at 200 dpi, in whole bytes";
    EXPECT_EQ(sheet->shape.height, 2200U);
    // The line's baseline starts 1,320 by 960 twips in, its type 200 twips: 28 pels, each character six
    // tenths of that wide. The text library's default type, a sixth of an inch, would reach further.
    const u32 left = 183;
    const u32 baseline = 133;
    const u32 size = 28;
    // The product is taken before the division, as 6 / 10 alone would be 0 in whole numbers: 7 *
    // 28 * 6 is 1,176, a tenth of it 117, and right becomes 300. Type of 33 pels would end near
    // 323.
    const u32 right = left + 7 * size * 6 / 10;
    u32 black = 0;
    for (u32 y = 0; y < sheet->shape.height; ++y)
        for (u32 x = 0; x < sheet->shape.width; ++x)
            if (sheet->pel(x, y) != 0) {
                ++black;
                ASSERT_TRUE(x + 3 >= left && x <= right + 3 && y + size >= baseline &&
                            y <= baseline + size / 3)
                    << x << ' ' << y;
            }
    // At least 197 black pels are asked for, so a blank sheet, which passes the loop untouched,
    // still fails.
    EXPECT_GT(black, 7 * size) << "every letter has ink";
}

// The frame's pels are not square, so the picture must be scaled differently across and down.
// Filling 1,024 pels at 252 to the inch makes it 4.06 inches wide, hence 2.03 high, and at 160
// lines to the inch that is 325 lines.
TEST_F(Print, APictureFillsTheFilmPrintersFrameAsFarAsItsShapeAllows)
{
    ASSERT_EQ(kernel::setDevice("POLAR$", "FILM-PRINTER-SIM"), kernel::Error::None);
    const fs::path film = fs::path{kernel::machineDirectory()} / "devices" / "POLAR$";
    fs::create_directories(film / "out");
    // 2 by 1 inches, its left half black: at 252 by 160 to the inch the frame's width bounds it.
    Raster picture = Raster::blank({200, 100, 1});
    for (u32 y = 0; y < 100; ++y)
        for (u32 x = 0; x < 100; ++x)
            picture.setPel(x, y, 1);
    const auto bytes = imaging::toTiffFile(std::span{&picture, 1}, Compression::Group4, 100);
    std::ofstream{"picture.tif", std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    const Outcome printed = run("PRINT", {"polaroid-vip", "picture.tif"}, {.captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    const auto frames = devices::sheetsIn(film / "out");
    ASSERT_EQ(frames.size(), 1U);
    const auto frame = devices::readSheet(frames[0]);
    ASSERT_TRUE(frame);
    // A frame holds three bytes for each pel. The first two are compared, and the third is left
    // out.
    const auto pel = [&](u32 x, u32 y) { return std::array{frame->row(y)[x * 3], frame->row(y)[x * 3 + 1]}; };
    // 1,024 by 325 pels, 87 lines from the top.
    EXPECT_EQ(pel(700, 86), (std::array<u8, 2>{0, 0})) << "the frame's black above the picture";
    // Column 700 lies in the white half, which begins at column 512. In the black half the
    // picture's edge could not be told from the frame around it.
    EXPECT_EQ(pel(700, 87), (std::array<u8, 2>{255, 255}));
    EXPECT_EQ(pel(1'023, 411), (std::array<u8, 2>{255, 255}));
    EXPECT_EQ(pel(1'023, 412), (std::array<u8, 2>{0, 0}));
    EXPECT_EQ(pel(300, 250), (std::array<u8, 2>{0, 0})) << "the picture's black half";
}

TEST_F(Print, AKilledPrintLeavesNoSheetAndThePrinterFree)
{
    const HOBJ stored = storeAt240({{markedPage(400, 600, 3), Compression::Group4}});
    // The kill comes amid the page's image data, after its set-up records went out.
    constexpr u32 kFirstImageBytes = 7;
    // The fault has to be planned before PRINT starts; it ends the program at its seventh write to
    // PRN.
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::Die,
                                  .atCall = kFirstImageBytes,
                                  .site = kernel::testing::FaultSite::Device,
                                  .pathPart = "PRN WRITE"});
    const Outcome killed = run("PRINT", {"ZEL6120", std::to_string(stored)});
    // Without this check the test would also pass if PRINT failed early for some other reason and
    // never reached the seventh write.
    EXPECT_TRUE(kernel::testing::faultHappened());
    EXPECT_NE(killed.exitCode, 0);
    EXPECT_TRUE(sheets().empty());
    kernel::testing::clearFault();

    const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(stored)}, {.captureErrors = true});
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    // One sheet, not two: the killed print's partial page must not come out along with the next
    // one.
    EXPECT_EQ(sheets().size(), 1U);
}

TEST_F(Print, AFilmPrintKilledAmidItsFrameLeavesNoFrameAndThePrinterFree)
{
    ASSERT_EQ(kernel::setDevice("POLAR$", "FILM-PRINTER-SIM"), kernel::Error::None);
    const fs::path film = fs::path{kernel::machineDirectory()} / "devices" / "POLAR$";
    fs::create_directories(film / "out");
    const Raster picture = markedPage(200, 100, 2);
    const auto bytes = imaging::toTiffFile(std::span{&picture, 1}, Compression::Group4, 100);
    std::ofstream{"picture.tif", std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    // The page's lines are with the printer, which is exposing the frame.
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::Die,
                                  .atCall = 1,
                                  .site = kernel::testing::FaultSite::Device,
                                  .pathPart = "POLAR$ CONTROL 80 03"});
    const Outcome killed = run("PRINT", {"POLAROID-VIP", "picture.tif"});
    EXPECT_TRUE(kernel::testing::faultHappened());
    EXPECT_NE(killed.exitCode, 0);
    EXPECT_TRUE(devices::sheetsIn(film / "out").empty());
    kernel::testing::clearFault();

    const Outcome printed = run("PRINT", {"POLAROID-VIP", "picture.tif"}, {.captureErrors = true});
    EXPECT_EQ(printed.exitCode, 0) << printed.output
                                   << " (the killed one's open is not held against the next)";
    EXPECT_EQ(devices::sheetsIn(film / "out").size(), 1U);
}

TEST_F(Print, ASheetThatAFullTrayCannotHoldFailsThePrintAsAPrinterNotReady)
{
    const HOBJ stored = storeAt240({{markedPage(64, 64, 1), Compression::None}});
    // The test never takes the plan back, yet expects the second print to succeed: the simulator
    // has to drop it after one use.
    std::ofstream{deviceDirectory() / "fault"} << "full\n";
    const Outcome lost = run("PRINT", {"ZEL6120", std::to_string(stored)}, {.captureErrors = true});
    EXPECT_NE(lost.exitCode, 0) << lost.output;
    EXPECT_THAT(lost.output, HasSubstr("The printer is not ready."));
    EXPECT_TRUE(sheets().empty());

    // Once the tray takes sheets again, the printer prints.
    const Outcome printed = run("PRINT", {"ZEL6120", std::to_string(stored)}, {.captureErrors = true});
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_EQ(sheets().size(), 1U);
}

TEST_F(Print, WhatCannotBePrintedIsSaid)
{
    struct Case {
        kernel::Arguments arguments;
        std::string_view said;
    };
    const Case cases[] = {
        {{"ZEL9999", "1"}, "no printer driver serves ZEL9999"},
        {{"ZEL6120", "404"}, "cannot be opened"},
        {{"ZEL6120", "missing.tif"}, "no picture that can be read"},
    };
    // The checks in the loop are not fatal, so one wrong message does not hide the rows after it.
    // A numeric second argument is looked up as a stored document, anything else as a picture
    // file.
    for (const Case& c : cases) {
        const Outcome outcome = run("PRINT", c.arguments, {.captureErrors = true});
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_THAT(outcome.output, HasSubstr(c.said));
    }
    // Comes last because the machine has no page printer from here on. The document printed next
    // is a good one, so the missing port is the only thing left to complain of.
    ASSERT_EQ(kernel::removeDevice("PRN"), kernel::Error::None);
    const Outcome noPrinter =
        run("PRINT", {"ZEL6120", std::to_string(storeAt240({{markedPage(64, 64, 1), Compression::None}}))},
            {.captureErrors = true});
    EXPECT_NE(noPrinter.exitCode, 0);
    EXPECT_THAT(noPrinter.output, HasSubstr("The printer port could not be opened."));
}

// Needs the office's item classes, hence the other base. The helpers above are free functions, so
// they serve this fixture too.
class PrintFiled : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        ASSERT_EQ(kernel::setDevice("PRN", "PAGE-PRINTER-SIM"), kernel::Error::None);
    }
};

TEST_F(PrintFiled, ADocumentIsFoundByItsClassAndValues)
{
    const Raster pels = markedPage(200, 300, 5);
    const HOBJ stored = storeAt240({{pels, Compression::Group4}});
    // The item points to its stored pages by the object's number in decimal, kept as an attribute
    // value. PRINT has to go from the class and number to the item, and from there to the
    // document.
    makeDocument(office.invoice, {{office.number, "4711"}, {oim::kAttrObject, std::to_string(stored)}});

    const Outcome missing = run("PRINT", {"ZEL6120", "-DINVOICE", "-ANUMBER=9999"}, {.captureErrors = true});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_THAT(missing.output, HasSubstr("no document of INVOICE has those values"));
    const Outcome printed = run("PRINT", {"ZEL6120", "-DINVOICE", "-ANUMBER=4711"}, {.captureErrors = true});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    const std::vector<Raster> out = sheets();
    // One sheet after two runs also shows that the search without a hit printed nothing.
    ASSERT_EQ(out.size(), 1U);
    Raster wanted = Raster::blank({kSheetWidth, kSheetHeight, 1});
    for (u32 y = 0; y < pels.shape.height; ++y)
        for (u32 x = 0; x < pels.shape.width; ++x)
            wanted.setPel(x, y, pels.pel(x, y));
    EXPECT_TRUE(out[0] == wanted);
}

} // namespace
} // namespace lumaris::test
