/*
 * Draws page records into windows held in memory and checks the pels, sizes and answers that the
 * display calls give. Small pages are written as rows of characters: pageOf turns them into a
 * record, drawn paints that through LmsDisplayPage, and rowsOf turns the window back into
 * characters to compare. The view settings and the scale live in the record between calls, so the
 * order of calls within a test matters. Larger tests draw the same page in two ways, by view or by
 * data, from runs or from pels, whole or in strips, and compare the windows.
 */
#include "outside/imaging/image.h"
#include "outside/imaging/page_display.h"
#include "outside/imaging/raster/transform.h"
#include "outside/imaging/tests/page_record.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "platform/window/painter.h"

#include <fstream>
#include <functional>

namespace lumaris::imaging {
namespace {

using PageDisplay = test::BaseMachine;
using Rows = std::vector<std::string>;

// Neither black nor white, so pels that the drawing left alone can be told from painted paper.
constexpr win::Color kDesk = win::Color::rgb(0x3060C0);
// At this resolution one pel of the page is one pel of the window at actual size, which lets the
// expected rows be written by hand.
constexpr PelsPerInch kActual{kActualPelsPerInch, kActualPelsPerInch};

Raster rasterOf(const Rows& rows)
{
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first.
    Raster raster = Raster::blank({static_cast<u32>(rows[0].size()), static_cast<u32>(rows.size()), 1});
    for (u32 y = 0; y < raster.shape.height; ++y) {
        for (u32 x = 0; x < raster.shape.width; ++x)
            raster.setPel(x, y, rows[y][x] == '#');
    }
    return raster;
}

Record pageOf(const Rows& rows)
{
    return Record{imagePage(rasterOf(rows), Compression::ModifiedHuffman, kActual)};
}

win::Image drawn(Record& record, win::Size size, const win::Rect* pArea = nullptr)
{
    win::Image window{size, kDesk};
    {
        // The painter has a block of its own, so it is gone before the window is handed back.
        win::Painter painter{window};
        EXPECT_EQ(callSync(LmsDisplayPage, &record.status, &painter, record.get(), win::Window{}, pArea),
                  Code::Ok);
    }
    return window;
}

// '#' is black, '.' white, ' ' untouched and '+' anything else.
Rows rowsOf(const win::Image& image)
{
    Rows rows;
    // Window coordinates start at the bottom, so the highest y is read first and the rows come out
    // in reading order.
    for (int y = image.size().height - 1; y >= 0; --y) {
        std::string& row = rows.emplace_back();
        for (int x = 0; x < image.size().width; ++x) {
            const win::Color colour = image.at({x, y});
            row += colour == win::kBlack ? '#' : colour == win::kWhite ? '.' : colour == kDesk ? ' ' : '+';
        }
    }
    return rows;
}

Rows shown(Record& record, win::Size size = {4, 4})
{
    return rowsOf(drawn(record, size));
}

std::array<i32, 4> sizeAndOffsets(Record& record)
{
    const auto info = record.ask<PageSizeInfo>(LmsQueryPageSize);
    return {info->width, info->height, info->xOffset, info->yOffset};
}

// Loading at actual size takes no notice of the window size, so such calls may leave it empty.
Code load(Record& record, u16 mode, win::Size size = {})
{
    return record.call(LmsLoadPage, mode, &size, kSmooth, 0);
}

// The bounds of all that is darker than mid grey.
win::Rect inkOf(const win::Image& image)
{
    win::Rect bounds;
    for (int y = 0; y < image.size().height; ++y) {
        for (int x = 0; x < image.size().width; ++x) {
            // The desk must be ruled out first: its green is 0x60, or 96, which would count as
            // ink. The window must therefore start in kDesk, as drawn leaves it.
            if (image.at({x, y}) != kDesk && image.at({x, y}).green < 128)
                bounds = bounds.united({x, y, 1, 1});
        }
    }
    return bounds;
}

// No turn maps this shape onto itself, so a wrong direction or a missed turn shows up at once.
const Rows kHook{"###", "#.."};

TEST_F(PageDisplay, APageHasItsActualSizeUntilItIsFitted)
{
    // 408 pels at 204 to the inch are two inches and 98 at 98 are one, so at 96 window pels to the
    // inch the page is 192 by 96. Fitted to 50 by 400, the width decides: 96 * 50 / 192 is 25.
    Record fax{imagePage(pattern({408, 98, 1}), Compression::Group4, {204, 98})};
    EXPECT_EQ(sizeAndOffsets(fax), (std::array{192, 96, 0, 0}));
    // A mode of 5 is expected to act as fit does.
    for (const u16 mode : {kDisplayModeFit, u16{5}}) {
        ASSERT_EQ(load(fax, mode, {50, 400}), Code::Ok);
        EXPECT_EQ(sizeAndOffsets(fax), (std::array{50, 25, 0, 0}));
    }
    ASSERT_EQ(load(fax, kDisplayModeActualSize, {50, 400}), Code::Ok);
    EXPECT_EQ(sizeAndOffsets(fax), (std::array{192, 96, 0, 0}));

    Record small = pageOf({"###...", "##.#.."});
    // Six by two pels are halved to three by one. The first block of four is all black, the middle
    // one half black and so grey, and the last one white.
    ASSERT_EQ(load(small, kDisplayModeFit, {3, 3}), Code::Ok);
    EXPECT_EQ(shown(small, {4, 2}), (Rows{"#+. ", "    "}));
}

TEST_F(PageDisplay, OnlyTheWantedPartIsDrawn)
{
    Record record = pageOf(kHook);
    // Columns 1 to 3 and the three lowest rows. The page's top row lies above the area and its
    // first column to the left of it, which leaves two white pels of the second row.
    const win::Rect area{1, 0, 3, 3};
    EXPECT_EQ(rowsOf(drawn(record, {4, 4}, &area)), (Rows{"    ", " .. ", "    ", "    "}));
    // One pel to the left and three down: the top row of the hook ends up on the window's lowest
    // row, and the second row falls out below.
    ASSERT_EQ(record.call(LmsScrollPage, -1, 3), Code::Ok);
    EXPECT_EQ(shown(record), (Rows{"    ", "    ", "    ", "##  "}));

    // Drawn whole, this would take tens of gigabytes.
    Record large{imagePage(Raster::blank({2550, 3300, 1}), Compression::Group4, {100, 100})};
    ASSERT_EQ(large.call(LmsSetScaleStep, kLargestScaleStep, 0, kSmooth), Code::Ok);
    // At 100 pels to the inch the page is 2448 by 3168 window pels before scaling. Scrolled this
    // far, only its last two columns and its last row are still in the window.
    ASSERT_EQ(large.call(LmsScrollPage, 2 - 2448 * 64, 1 - 3168 * 64), Code::Ok);
    EXPECT_EQ(shown(large, {3, 2}), (Rows{".. ", "   "}));
}

TEST_F(PageDisplay, AZoomBringsThePointToTheCentre)
{
    Record record = pageOf({"....", "...#", "....", "...."});
    // The scale call below is given no window size. The centre it moves the point to is that of
    // this four by four window.
    drawn(record, {4, 4});
    const win::Point cornerOfDot{3, 3};
    // The point is 3 from the left and 1 below the top, so at twice the size it is 6 and 2. The
    // centre is 2 and 2, which gives offsets of -4 and 0.
    ASSERT_EQ(record.call(LmsSetPageScale, &cornerOfDot, 2, 0, kSmooth), Code::Ok);
    EXPECT_EQ(shown(record), (Rows{"....", "....", "..##", "..##"}));
    EXPECT_EQ(sizeAndOffsets(record), (std::array{8, 8, -4, 0}));

    // Steps count from the actual size and do not multiply: 4 * 3 is 12, not 24. The offsets stay
    // as they were, since this call has no point to centre.
    ASSERT_EQ(record.call(LmsSetScaleStep, 3, 0, kSmooth), Code::Ok);
    EXPECT_EQ(sizeAndOffsets(record), (std::array{12, 12, -4, 0}));
    EXPECT_EQ(record.call(LmsSetScaleStep, 0, 0, kSmooth), Code::BadSize);
    ASSERT_EQ(load(record, kDisplayModeActualSize), Code::Ok);
    EXPECT_EQ(sizeAndOffsets(record), (std::array{4, 4, 0, 0}));
}

TEST_F(PageDisplay, AViewCallAndItsDataCallTogetherActOnce)
{
    const Rows turnedHook{"##  ", ".#  ", ".#  ", "    "};
    Record record = pageOf(kHook);
    ASSERT_EQ(record.call(LmsSetDisplayRotation, 180), Code::Ok);
    // Turns add up and are clockwise when positive: 180 and then -90 leave the view at 90.
    ASSERT_EQ(record.call(LmsSetDisplayRotation, -90), Code::Ok);
    EXPECT_EQ(shown(record), turnedHook);
    // A view turn leaves the stored pels alone.
    EXPECT_EQ(pelsOf(record.image().handle), rasterOf(kHook));
    // The data now takes on the turn that the view already showed, and the view gives its own up.
    // If both stayed in force the page would appear at 180.
    ASSERT_EQ(record.call(LmsRotatePage, 90), Code::Ok);
    EXPECT_EQ(shown(record), turnedHook);
    EXPECT_EQ(record.call(LmsRotatePage, 45), Code::BadSize);

    const Rows negative{"..  ", "#.  ", "#.  ", "    "};
    ASSERT_EQ(record.call(LmsSetInvert), Code::Ok);
    ASSERT_EQ(record.call(LmsSetDisplayRotation, 90), Code::Ok);
    // The reload drops the view turn of 90 just set. The earlier turn remains because it is in the
    // data by now.
    ASSERT_EQ(load(record, kDisplayModeActualSize), Code::Ok);
    EXPECT_EQ(shown(record), negative) << "a load forgets the rotation but not the invert";
    ASSERT_EQ(record.call(LmsInvertPage), Code::Ok);
    EXPECT_EQ(shown(record), negative);

    // A new record has no view settings, so what it shows comes from the data alone: both the turn
    // and the inversion were written to the page, in its old coding.
    Record stored{decomposed(composed(record.page()))};
    EXPECT_EQ(stored.image().format.compression, Compression::ModifiedHuffman);
    EXPECT_EQ(shown(stored), negative);
}

TEST_F(PageDisplay, TurningTheDataMovesImagesAndOverlaysAsTurningTheViewDoes)
{
    // Offsets, sizes, resolutions and page extents all differ between the two axes, so a turn that
    // forgets to swap a pair or measures from the wrong edge changes the picture. The page is two
    // by three inches, or 192 by 288 window pels, and fits the 300 by 300 window either way round.
    const auto makePage = [] {
        Record record{imagePage(withTable(pattern({48, 48, 8})), Compression::Deflate, {96, 48})};
        ImagePart image = record.image();
        image.mapping = kMapPositionAndTrim;
        image.content.offsets = {{90, 1440}, {45, 1440}};
        image.area.offsets = {{1, 4}, {1, 2}};
        image.area.sizes = {{3, 4}, {5, 4}};
        EXPECT_EQ(placeImage(record.page(), image), 0U);
        const RatioPair extents{{2, 1}, {3, 1}};
        EXPECT_EQ(PgSetPageExtents(record.page(), &pages::kInchUnits, &extents), 0U);
        u32 position = 0;
        const IncludePosition place{360, 1080};
        // release hands the overlay over to the page that includes it.
        EXPECT_EQ(env::send(record.page(), PAGEMSG_INCLUDEOVERLAY,
                            imagePage(pattern({96, 24, 1}), Compression::None, kActual).release(), &position),
                  0U);
        EXPECT_EQ(env::send(record.page(), PAGEMSG_SETINCLUDEPOS, position, &place), 0U);
        return record;
    };
    for (const i32 degrees : {90, 180, 270}) {
        Record byView = makePage();
        Record byData = makePage();
        ASSERT_EQ(byView.call(LmsSetDisplayRotation, degrees), Code::Ok);
        ASSERT_EQ(byView.call(LmsSetInvert), Code::Ok);
        ASSERT_EQ(byData.call(LmsRotatePage, degrees), Code::Ok);
        ASSERT_EQ(byData.call(LmsInvertPage), Code::Ok);
        // Both windows are temporaries that last until the end of the whole expression, so their
        // pixels may be compared here without being kept.
        EXPECT_TRUE(
            std::ranges::equal(drawn(byView, {300, 300}).pixels(), drawn(byData, {300, 300}).pixels()))
            << degrees;
    }
}

TEST_F(PageDisplay, ThePaperBesideAFittedImageIsWhiteWhateverTheWindowHeld)
{
    // A black inch in the middle of a page four inches wide and one high.
    Raster ink = Raster::blank({8, 8, 1});
    std::ranges::fill(ink.pels, 0xFF);
    Record record{imagePage(ink, Compression::Group4, {8, 8})};
    ImagePart image = record.image();
    image.area.offsets = {{0, 1}, {0, 1}};
    // The area is four inches wide and the image one inch square, so fitting keeps it at its size
    // and centres it: (384 - 96) / 2 leaves 144 pels of paper on either side. None of them may
    // keep the desk colour.
    image.area.sizes = {{4, 1}, {1, 1}};
    ASSERT_EQ(placeImage(record.page(), image), 0U);
    const RatioPair extents{{4, 1}, {1, 1}};
    ASSERT_EQ(PgSetPageExtents(record.page(), &pages::kInchUnits, &extents), 0U);

    const std::string paper(144, '.');
    EXPECT_EQ(shown(record, {384, 96}), Rows(96, paper + std::string(96, '#') + paper));
}

TEST_F(PageDisplay, TheWhiteOfAnOverlayIsTransparent)
{
    Record record = pageOf({"##.."});
    u32 position = 0;
    ASSERT_EQ(env::send(record.page(), PAGEMSG_INCLUDEOVERLAY,
                        imagePage(rasterOf({".#.#"}), Compression::None, kActual).release(), &position),
              0U);
    // Column 0 is the telling one: the overlay is white there, and the black of the page must show
    // through. Column 3 has the overlay's black over white.
    EXPECT_EQ(shown(record, {4, 1}), (Rows{"##.#"}));
}

TEST_F(PageDisplay, TextIsSetAtItsPitchAndTurnsWithThePage)
{
    Record record{textPage({std::string(kColumnsPerLine, 'M')})};
    // The window is square and as wide as the page is high, so the page fits it before and after
    // the turn.
    const win::Rect upright = inkOf(drawn(record, {1056, 1056}));
    EXPECT_NEAR(upright.left(), 88, 2);
    EXPECT_NEAR(upright.width, 640, 3);
    // y counts from the bottom, so this is 64 pels below the top of the page. An M has no
    // descender, so its ink ends on the baseline.
    EXPECT_NEAR(upright.bottom(), 1056 - 64, 1);
    EXPECT_NEAR(upright.height, 10, 2);

    ASSERT_EQ(record.call(LmsRotatePage, 90), Code::Ok);
    // After a clockwise turn the left margin of 88 is measured from the top, the 640 pels of the
    // line run downwards, and the baseline is 64 pels from the right edge.
    const win::Rect turnedLine = inkOf(drawn(record, {1056, 1056}));
    EXPECT_NEAR(turnedLine.top(), 1056 - 88, 2);
    EXPECT_NEAR(turnedLine.height, 640, 3);
    EXPECT_NEAR(turnedLine.left(), 1056 - 64, 1);
}

TEST_F(PageDisplay, AMissingRecordAndALackOfMemoryAreAnswered)
{
    LmsStatus status;
    const win::Size size{4, 4};
    // Each of these calls gets a null record and must answer with a code of its own accord. The
    // label tells which of them did not.
    const std::pair<const char*, Code> answers[] = {
        {"load", callSync(LmsLoadPage, &status, nullptr, kDisplayModeFit, &size, kSmooth, u16{0})},
        {"size", callSync(LmsQueryPageSize, &status, nullptr)},
        {"scroll", callSync(LmsScrollPage, &status, nullptr, 1, 1)},
        {"step", callSync(LmsSetScaleStep, &status, nullptr, 2U, u16{0}, kSmooth)},
        {"turn", callSync(LmsSetDisplayRotation, &status, nullptr, 90)},
        {"invert", callSync(LmsSetInvert, &status, nullptr)},
        {"turn data", callSync(LmsRotatePage, &status, nullptr, 90)},
        {"invert data", callSync(LmsInvertPage, &status, nullptr)},
    };
    for (const auto& [call, code] : answers)
        EXPECT_EQ(code, Code::NullPageRecord) << call;

    // The reply is a new segment, which cannot be had.
    Record record = pageOf(kHook);
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Allocation});
    EXPECT_EQ(record.call(LmsQueryPageSize), Code::NoMemory);
    // Shows that NoMemory came from the injected fault and from nothing else.
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();
    // The failed call must leave the record usable, so the same question is answered once the
    // fault is cleared.
    EXPECT_EQ(sizeAndOffsets(record), (std::array{3, 2, 0, 0}));
}

TEST_F(PageDisplay, APageThatCannotBeDecodedSaysSoAndStaysAsItIs)
{
    Record record = pageOf(kHook);
    // The data holds two rows, so claiming nine makes decoding fail, while composed can still pass
    // the coded bytes on.
    ASSERT_EQ(ImgSetHeight(record.image().handle, 9), 0U);
    const ByteVector before = composed(record.page());
    // An asynchronous call answers Ok for having been started. The decoding error arrives later in
    // the status record, which must stay alive until then.
    ASSERT_EQ(LmsLoadPage(record.get(), kDisplayModeActualSize, nullptr, kSmooth, 0, kAsynchronous, kNoNotify,
                          0, &record.status),
              Code::Ok);
    EXPECT_EQ(test::awaitCompletion(record.status), Code::BadPageData);
    EXPECT_EQ(record.call(LmsRotatePage, 90), Code::BadPageData);
    EXPECT_EQ(record.call(LmsInvertPage), Code::BadPageData);
    // The turn and the inversion must fail before they change anything, so the page still composes
    // to the same bytes.
    EXPECT_EQ(composed(record.page()), before);
}

// The most that the process's resident memory grew to while `work` ran, in bytes.
size_t peakGrowthOf(const std::function<void()>& work)
{
    const auto kilobytes = [](std::string_view field) {
        std::ifstream status{"/proc/self/status"};
        // stoul skips the blanks after the field name and stops at the unit. A field that is not
        // found counts as 0.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field))
                return std::stoul(line.substr(field.size()));
        return 0UL;
    };
    // On Linux, writing 5 here resets the peak resident size to the current one; otherwise an
    // earlier, higher peak would be counted as growth. The temporary stream closes with this
    // statement, so the reset is done before memory is read.
    std::ofstream{"/proc/self/clear_refs"} << "5";
    const size_t before = kilobytes("VmRSS:");
    work();
    // The peak may read slightly below the earlier figure, and the min keeps the unsigned
    // difference from wrapping to a huge number. The fields are in kilobytes, hence the 1024.
    return (kilobytes("VmHWM:") - std::min(before, kilobytes("VmHWM:"))) * 1024;
}

TEST_F(PageDisplay, TheHighestStepOfALargePageDrawsOnlyAWindowsWorth)
{
    // A letter at 300 pels to the inch; at the highest step it would be 8160 by 10560 window pels.
    Raster pels = Raster::blank({2550, 3300, 1});
    // Puts one black pel in every second row, on a diagonal that starts again at the left after
    // 2550 rows.
    for (u32 y = 0; y < pels.shape.height; y += 2)
        pels.setPel(y % pels.shape.width, y, true);
    Record record{imagePage(pels, Compression::Group4, {300, 300})};
    ASSERT_EQ(load(record, kDisplayModeActualSize), Code::Ok);
    // The pointer is null because no point is to be centred. The cast gives it its type, which a
    // bare nullptr would not have.
    ASSERT_EQ(record.call(LmsSetPageScale, static_cast<const win::Point*>(nullptr), 10U, 0, kSmooth),
              Code::Ok);
    constexpr win::Size kWindow{850, 1100};
    EXPECT_EQ(sizeAndOffsets(record)[0], 8160);
    // Made and filled before the measuring starts, so the window's own memory does not count as
    // growth.
    win::Image window{kWindow, kDesk};
    // The first drawing loads the toolkit, whose libraries are not this drawing's memory.
    drawn(record, {4, 4});
    const size_t growth = peakGrowthOf([&] {
        win::Painter painter{window};
        EXPECT_EQ(callSync(LmsDisplayPage, &record.status, &painter, record.get(), win::Window{}, nullptr),
                  Code::Ok);
    });
    // The window is 850 * 1100 * 4 bytes, or 3.74 million, which sets the limit at just under 15
    // million. The whole page at this step would take about 345 million.
    const size_t windowBytes = size_t{kWindow.width} * kWindow.height * sizeof(u32);
    EXPECT_LT(growth, 4 * windowBytes) << growth;
}

TEST_F(PageDisplay, ASettingTurnsOnASimulatedDisplay)
{
    const win::Driver driver;
    LmsStatus status;
    const auto query = [&status] {
        EXPECT_EQ(callSync(LmsQueryDisplay, &status), Code::Ok);
        // The description is copied out before the temporary SegmentPtr that holds the reply goes
        // away.
        return *kernel::SegmentPtr<DisplayDescription>{status.valueAs<DisplayDescription>()};
    };
    EXPECT_EQ(query().present, 0);
    // The setting must take effect for the next query, within the same process.
    ASSERT_EQ(writeConfigText(kMachineSettings, kSimulatedDisplayKey, "300x400", &status), Code::Ok);
    const DisplayDescription description = query();
    EXPECT_EQ(std::tuple(description.present, description.width, description.height, description.kind),
              std::tuple(1, 300, 400, 1));

    ASSERT_EQ(callSync(LmsOpenDisplay, &status, &description), Code::Ok);
    const DisplayHandle display = status.ulValue;
    Record record = pageOf(kHook);
    ASSERT_EQ(record.call(LmsLoadPageOnDisplay), Code::Ok);
    ASSERT_EQ(record.call(LmsDisplayPageOnDisplay, display), Code::Ok);
    // The page is drawn in another window than the test's own, so a grab before the driver is idle
    // could come too early.
    ASSERT_TRUE(driver.waitForIdle());
    const win::Window screen = driver.find(kSimulatedDisplayClass);
    // Three pels across 300 make 100 window pels each, and the page lies at the top of the 400. At
    // y 250, which is 150 below the top, both points are in the hook's second row, black in its
    // first column and white in its third.
    EXPECT_EQ(driver.grab(screen).at({50, 250}), win::kBlack);
    EXPECT_EQ(driver.grab(screen).at({250, 250}), win::kWhite);

    ASSERT_EQ(callSync(LmsClearDisplay, &status, display), Code::Ok);
    ASSERT_TRUE(driver.waitForIdle());
    // This point was white paper a moment ago, so any other colour shows that the page was cleared
    // away.
    EXPECT_NE(driver.grab(screen).at({250, 250}), win::kWhite);
    EXPECT_EQ(callSync(LmsEndDisplay, &status, display), Code::Ok);
    EXPECT_FALSE(screen.alive());
    // A handle that has been ended must be refused, not used.
    EXPECT_EQ(record.call(LmsDisplayPageOnDisplay, display), Code::HandleNotOpen);
}

// Blocks of ten by ten pels, so that the rows of the page and of its turned copy have few runs.
Raster blocks(RasterShape shape, u32 seed)
{
    // Width and height should be multiples of ten. With a width of 245 the coarse raster has 24
    // columns, and x / 10 would ask for a column past the last.
    const Raster coarse = pattern({shape.width / 10, shape.height / 10, 1}, seed, 3);
    Raster raster = Raster::blank(shape);
    for (u32 y = 0; y < shape.height; ++y) {
        for (u32 x = 0; x < shape.width; ++x)
            raster.setPel(x, y, coarse.pel(x / 10, y / 10));
    }
    return raster;
}

// With an overlay of the same coding.
Record pageWithOverlay(Compression compression)
{
    Record record{imagePage(blocks({240, 170, 1}, 3), compression, kActual)};
    u32 position = 0;
    const IncludePosition place{360, 1080};
    EXPECT_EQ(env::send(record.page(), PAGEMSG_INCLUDEOVERLAY,
                        imagePage(blocks({120, 90, 1}, 7), compression, kActual).release(), &position),
              0U);
    EXPECT_EQ(env::send(record.page(), PAGEMSG_SETINCLUDEPOS, position, &place), 0U);
    return record;
}

TEST_F(PageDisplay, AFaxPageIsDrawnFromItsRunsAsFromItsPelsInEveryView)
{
    const win::Size fit{97, 61};
    const win::Rect part{17, 33, 101, 77};
    // A view is a name for the messages, the calls that bring a record into it, and the part of
    // the window to draw, where null is all of it.
    struct View {
        const char* name;
        std::function<void(Record&)> set;
        const win::Rect* area = nullptr;
    };
    const View views[] = {
        {"as loaded", [](Record&) {}},
        {"turned", [](Record& r) { EXPECT_EQ(r.call(LmsSetDisplayRotation, 90), Code::Ok); }},
        {"upside down", [](Record& r) { EXPECT_EQ(r.call(LmsSetDisplayRotation, 180), Code::Ok); }},
        {"inverted", [](Record& r) { EXPECT_EQ(r.call(LmsSetInvert), Code::Ok); }},
        {"data turned", [](Record& r) { EXPECT_EQ(r.call(LmsRotatePage, 270), Code::Ok); }},
        {"data inverted and turned",
         [](Record& r) {
             EXPECT_EQ(r.call(LmsInvertPage), Code::Ok);
             EXPECT_EQ(r.call(LmsSetDisplayRotation, 90), Code::Ok);
         }},
        {"fitted", [&](Record& r) { EXPECT_EQ(load(r, kDisplayModeFit, fit), Code::Ok); }},
        {"fitted, zoomed and scrolled",
         [&](Record& r) {
             EXPECT_EQ(load(r, kDisplayModeFit, fit), Code::Ok);
             EXPECT_EQ(r.call(LmsSetScaleStep, 3, 0, kSmooth), Code::Ok);
             EXPECT_EQ(r.call(LmsScrollPage, -101, -57), Code::Ok);
         }},
        {"in part",
         [&](Record& r) {
             EXPECT_EQ(load(r, kDisplayModeFit, {177, 123}), Code::Ok);
         },
         &part},
    };
    for (const View& view : views) {
        Record fax = pageWithOverlay(Compression::Group4);
        Record plain = pageWithOverlay(Compression::None);
        view.set(fax);
        view.set(plain);
        std::shared_ptr<const PelRuns> runs;
        // Makes sure that this case tests what it is meant to: without runs the fax page would be
        // drawn from pels too, and the comparison would prove nothing. It is asked after the view
        // is set because a turn or inversion of the data codes the image anew.
        ASSERT_EQ(runsOf(fax.image().handle, &runs), 0U);
        ASSERT_TRUE(runs) << view.name;

        const win::Image fromRuns = drawn(fax, {300, 300}, view.area);
        const win::Image fromPels = drawn(plain, {300, 300}, view.area);
        int most = 0;
        for (size_t at = 0; at < fromRuns.pixels().size(); ++at) {
            // Compares the three low bytes of a pixel one by one. Taken as a whole, a difference
            // of one in a higher byte would look like 256 or more.
            for (const u32 shift : {0U, 8U, 16U}) {
                // The levels are made signed so that their difference may be negative before abs
                // is taken.
                const auto level = [shift](u32 pixel) { return static_cast<int>(pixel >> shift & 0xFF); };
                most = std::max(most, std::abs(level(fromRuns.pixels()[at]) - level(fromPels.pixels()[at])));
            }
        }
        // A mean that falls halfway may round the other way.
        EXPECT_LE(most, 1) << view.name;
    }
}

TEST_F(PageDisplay, AWindowIsDrawnAsItsStripsAreAlsoWhenNoThreadCanStart)
{
    // The whole window is drawn by several threads at once, a strip of it by the caller alone.
    const win::Size window{900, 700};
    // 700 is not a multiple of 37: the last strip starts at 666 and has 34 rows in the window. Its
    // rectangle reaches past the top, so the loop over the rows stops at the window's height.
    constexpr int kStrip = 37;
    for (const Compression compression : {Compression::Group4, Compression::None}) {
        Record record = pageWithOverlay(compression);
        ASSERT_EQ(load(record, kDisplayModeFit, window), Code::Ok);
        const win::Image whole = drawn(record, window);
        int differing = 0;
        for (int bottom = 0; bottom < window.height; bottom += kStrip) {
            const win::Rect strip{0, bottom, window.width, kStrip};
            // Each strip goes into a fresh window, and only its own rows are compared, as the rest
            // was not asked for.
            const win::Image part = drawn(record, window, &strip);
            for (int y = bottom; y < std::min(bottom + kStrip, window.height); ++y) {
                for (int x = 0; x < window.width; ++x)
                    differing += part.at({x, y}) != whole.at({x, y}) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << toNumber(compression);

        // Every start of a thread fails from the first one on, so the caller has to draw the whole
        // window alone and still reach the same pixels.
        kernel::testing::injectFault(
            {.atCall = 1, .lasting = true, .site = kernel::testing::FaultSite::ThreadStart});
        const win::Image alone = drawn(record, window);
        EXPECT_TRUE(std::ranges::equal(alone.pixels(), whole.pixels())) << toNumber(compression);
        // Proves that the drawing did try to start a thread; for a page drawn by one thread
        // anyway, the comparison above would say nothing.
        EXPECT_TRUE(kernel::testing::faultHappened());
        // Cleared within the loop, so that the next coding's whole window is again drawn with
        // threads.
        kernel::testing::clearFault();
    }
}

} // namespace
} // namespace lumaris::imaging
