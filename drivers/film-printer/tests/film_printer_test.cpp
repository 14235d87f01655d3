// The film printer driver, linked in, against its device's simulator.
#include "drivers/common/wait_queue.h"
#include "drivers/film-printer/colour.h"
#include "drivers/page-printer/printer.h"
#include "outside/devices/sheets.h"
#include "platform/kernel/device.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/driver_trace.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::drivers::film {
namespace {

namespace fs = std::filesystem;
namespace t = kernel::testing;
using imaging::Raster;

constexpr u32 k = 0;
constexpr const char* kName = "POLAROID-VIP";

// The simulated device's folder. Ejected frames land in its "out", and a file named "fault" makes
// an eject fail.
fs::path directory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "POLAR$";
}

// Call it straight after the failing call, because a call that succeeds clears the last error. The
// buffer starts zeroed, so the result is an empty string if nothing is written.
std::string lastError()
{
    char text[200] = {};
    (void)PrintLastError(text, sizeof text);
    return text;
}

/// Red, green and blue of the pel at (x, y) of a colour raster.
std::array<u8, 3> pelOf(const Raster& raster, u32 x, u32 y)
{
    // Three bytes a pel with red first: the pel at x = 2 starts at byte 6.
    const auto row = raster.row(y);
    return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
}

/// A picture of three bands: white, grey 128 and black, each a third of its height.
std::vector<u8> bands(u32 width, u32 height)
{
    std::vector<u8> pels;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // Whole-number division sets the edges. For 100 lines, white is 0 to 32, grey 33 to 65
            // and black 66 to 99.
            const u8 level = y < height / 3 ? 255 : y < 2 * height / 3 ? 128 : 0;
            pels.insert(pels.end(), {level, level, level});
        }
    return pels;
}

/// Opens the printer with the time-out it is given, says the answer, and closes when told.
HELPER_PROCESS(openPrinter)
{
    kernel::attachToMachine();
    const win::AnchorBlock anchor;
    PrintInit();
    u32 handle = 0;
    // With -1 the call waits in the queue for the printer; with 0 it answers at once if another
    // process holds it.
    const u32 answer = PrintOpen(kName, static_cast<i32>(std::stol(arguments.at(0))), &handle);
    test::tellParent(std::to_string(answer));
    test::awaitParent();
    PrintClose(handle);
    test::tellParent("closed");
    // The process stays alive after closing, so the next waiter is let in by the close and not by
    // this process ending.
    test::awaitParent();
    return 0;
}

// Each test drives the public Print calls and then looks at what the simulated device wrote to its
// folder. SetUp ties the device name to the simulator before the driver starts, and open() gives a
// handle with default settings, ready for print() and PrintEject. A test that frees the driver
// itself starts it again before it ends, so that TearDown has something to free.
class FilmPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ASSERT_EQ(kernel::setDevice("POLAR$", "FILM-PRINTER-SIM"), kernel::Error::None);
        fs::create_directories(directory() / "out");
        ASSERT_EQ(PrintInit(), k);
    }

    void TearDown() override { PrintFree(); }

    // The lower-case name also shows that case doesn't matter. The filled record stays in parm, so
    // tests can pass it again or hand it to a stale handle.
    u32 open()
    {
        u32 handle = 0;
        EXPECT_EQ(PrintOpen("polaroid-vip", 0, &handle), k) << lastError();
        parm.assign(56, 0);
        EXPECT_EQ(PrintSetParm(kName, parm.data(), 0, nullptr), k);
        EXPECT_EQ(PrintSetState(handle, parm.data()), k) << lastError();
        return handle;
    }

    // The same area serves as source and target, so nothing is scaled by it. The length is that of
    // pels, not width * height * 3, which lets a test pass a picture that is too short.
    u32 print(u32 handle, const std::vector<u8>& pels, u16 width, u16 height)
    {
        const printer::PrintArea area{{0, 0}, {width, height}};
        return PrintImageData(handle, static_cast<u32>(pels.size()), &area, &area, pels.data(), width,
                              height);
    }

    std::vector<fs::path> frames() const { return devices::sheetsIn(directory() / "out"); }

    // As a member it exists before SetUp starts the driver and outlasts the PrintFree in TearDown.
    const win::AnchorBlock anchor;
    std::vector<u8> parm;
};

// The frame is 1,024 by 500, so a picture of 512 by 100 starts at (1,024 - 512) / 2 = 256 across
// and (500 - 100) / 2 = 200 down. Its pels run from 256 to 767 and its lines from 200 to 299.
TEST_F(FilmPrinter, APictureLandsCentredCorrectedAndWholeWhenTheEjectReturns)
{
    const u32 handle = open();
    ASSERT_EQ(print(handle, bands(512, 100), 512, 100), k) << lastError();
    ASSERT_EQ(PrintEject(handle), k) << lastError();
    ASSERT_EQ(frames().size(), 1U) << "the frame is there when the eject returns";
    const auto frame = devices::readSheet(frames()[0]);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->shape.width, 1'024U);
    EXPECT_EQ(frame->shape.height, 500U);
    const auto& tones = toneCurves();
    const std::array<u8, 3> black{0, 0, 0};
    const std::array<u8, 3> white{255, 255, 255};
    // Blue is looked up at 131, not 128, because the colour correction raises it before the tone
    // curves apply; the check on correct() below shows that step alone.
    const std::array<u8, 3> grey{tones[0][128], tones[1][128], tones[2][131]};
    // 256 pels from the left, 200 lines from the top; black around it.
    EXPECT_EQ(pelOf(*frame, 255, 250), black);
    EXPECT_EQ(pelOf(*frame, 256, 200), white);
    // The last pel of the white band: 256 + 511 across and 200 + 32 down.
    EXPECT_EQ(pelOf(*frame, 767, 232), white);
    EXPECT_EQ(pelOf(*frame, 768, 232), black);
    EXPECT_EQ(pelOf(*frame, 256, 199), black);
    EXPECT_EQ(pelOf(*frame, 400, 250), grey);
    EXPECT_EQ(pelOf(*frame, 400, 298), black);
    EXPECT_EQ(pelOf(*frame, 400, 299), black);
    EXPECT_EQ(pelOf(*frame, 400, 300), black) << "below the picture";

    u8 pel[3] = {128, 128, 128};
    correct(makeColourTables(), pel);
    EXPECT_THAT(pel, ::testing::ElementsAre(128, 128, 131)) << "grey before the tone curves";
    EXPECT_EQ(tones[0][0], 0);
    EXPECT_EQ(tones[2][255], 255);
    EXPECT_EQ(PrintClose(handle), k);
}

TEST_F(FilmPrinter, PicturesOfEveryShapeFillTheFrameAsFarAsTheyGo)
{
    const u32 handle = open();
    // A full frame leaves no border; a taller one keeps its first 500 lines.
    for (const u16 height : {u16{500}, u16{800}}) {
        std::vector<u8> pels(size_t{1'024} * height * 3, 255);
        std::fill(pels.begin() + size_t{1'024} * 499 * 3, pels.end(), 0);
        ASSERT_EQ(print(handle, pels, 1'024, height), k) << lastError();
        ASSERT_EQ(PrintEject(handle), k) << lastError();
        const auto frame = devices::readSheet(frames().back());
        ASSERT_TRUE(frame);
        EXPECT_EQ(pelOf(*frame, 0, 0), (std::array<u8, 3>{255, 255, 255})) << height;
        EXPECT_EQ(pelOf(*frame, 1'023, 498), (std::array<u8, 3>{255, 255, 255})) << height;
        EXPECT_EQ(pelOf(*frame, 1'023, 499), (std::array<u8, 3>{0, 0, 0})) << height;
    }
    std::vector<u8> pels = bands(16, 3);
    // A picture of 16 by 3 needs 144 bytes; this leaves 143.
    pels.pop_back();
    EXPECT_EQ(print(handle, pels, 16, 3), 0x600EU) << "one byte short";
    EXPECT_EQ(print(handle, std::vector<u8>(1'025 * 3), 1'025, 1), 0x600EU) << "too wide";
    // Refused pictures leave no frame behind, so there is nothing to eject and the count stays at
    // the two from the loop.
    EXPECT_EQ(PrintEject(handle), 0x600FU) << "nothing was built";
    EXPECT_EQ(frames().size(), 2U);
    EXPECT_EQ(PrintClose(handle), k);
}

TEST_F(FilmPrinter, AFailedEjectAndAResetKeepTheFrameAndAFreeDropsIt)
{
    const u32 handle = open();
    ASSERT_EQ(print(handle, bands(30, 30), 30, 30), k);
    // A reset between the picture and the eject must not drop the frame already built.
    EXPECT_EQ(PrintReset(handle), k);
    std::ofstream{directory() / "fault"} << "not ready\n";
    EXPECT_EQ(PrintEject(handle), 0x6006U);
    EXPECT_TRUE(frames().empty());
    // The fault file is not taken away here, yet this eject works: one file fails one eject.
    EXPECT_EQ(PrintEject(handle), k) << "the frame was kept for another try";
    EXPECT_EQ(frames().size(), 1U);
    // A second frame is built and left without an eject, so that PrintFree has one to drop.
    ASSERT_EQ(print(handle, bands(30, 30), 30, 30), k);
    // The frame goes with the driver; a new start has nothing to eject.
    ASSERT_EQ(PrintFree(), k);
    ASSERT_EQ(PrintInit(), k);
    const u32 again = open();
    EXPECT_EQ(PrintEject(again), 0x600FU);
    EXPECT_EQ(PrintClose(again), k);
}

TEST_F(FilmPrinter, HandlesStartsAndLastErrorsAreCheckedAndTextsNeverRunPastTheBuffer)
{
    const u32 handle = open();
    EXPECT_EQ(PrintClose(handle), k);
    EXPECT_EQ(PrintClose(handle), 0x600CU) << "closed already";
    EXPECT_THAT(lastError(), ::testing::StartsWith("482 ")) << "the close's second step";
    EXPECT_EQ(PrintSetState(handle, parm.data()), 0x600CU);

    // The fault hits the device's open, so PrintOpen fails after its own checks on the name. It is
    // cleared before the last error is read.
    t::injectFault({.site = t::FaultSite::Device, .pathPart = "POLAR$ OPEN"});
    u32 other = 0;
    EXPECT_EQ(PrintOpen(kName, 0, &other), 0x6006U);
    t::clearFault();
    EXPECT_THAT(lastError(), ::testing::MatchesRegex("107 The system refused .*::[0-9A-F]+"));
    char text[8];
    std::memset(text, 'x', sizeof text);
    // Five bytes hold four characters and the closing zero. The text is cut to "107 ", the answer
    // says so, and byte 5 keeps its 'x'.
    EXPECT_EQ(PrintLastError(text, 5), 0x6009U);
    EXPECT_EQ(std::string(text, 5), std::string("107 \0", 5));
    EXPECT_EQ(text[5], 'x');
    EXPECT_EQ(PrintLastError(text, 0), 0x600EU);
    EXPECT_THAT(lastError(), ::testing::StartsWith("702 ")) << "a refused call of its own is the last error";
    EXPECT_EQ(PrintReset(0), 0x600CU);
    EXPECT_EQ(PrintQueryDevNames(text, sizeof text), 0x600FU);
    // Any success will do here: it clears the last error, so the next call has none to give.
    EXPECT_EQ(PrintQueryInfo(kName, nullptr, 0, &other), k);
    EXPECT_EQ(PrintLastError(text, sizeof text), 0x601AU) << "a call that succeeds leaves none";

    const u32 again = open();
    EXPECT_EQ(PrintSetState(again, nullptr), 0x600EU);
    // Byte 0 of a record holds its length, 56 when filled in; here it is 0.
    std::vector<u8> shortRecord(56);
    EXPECT_EQ(PrintSetState(again, shortRecord.data()), 0x600EU) << "a record of length 0";
    EXPECT_EQ(PrintClose(again), k);
    ASSERT_EQ(PrintFree(), k);
    // After PrintFree each of these calls answers 0x6010, even with a record that was good before,
    // and so does a second free.
    EXPECT_EQ(PrintSetState(again, parm.data()), 0x6010U);
    EXPECT_EQ(PrintFree(), 0x6010U);
    ASSERT_EQ(PrintInit(), k);
    EXPECT_EQ(PrintInit(), 0x6001U);
    EXPECT_THAT(lastError(), ::testing::HasSubstr("started in this program already"))
        << "the texts load again";
}

TEST_F(FilmPrinter, EntriesTraceANameOrAPictureShorterThanTheirEventsOnlyAsFarAsItGoes)
{
    // The driver is stopped while DPATH and TRACE.INI are set up, so that its next start finds
    // them.
    ASSERT_EQ(PrintFree(), k);
    ASSERT_EQ(kernel::setMachineVariable("DPATH", "C:\\"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\TRACE.INI", "POLAROID 500 C:\\FILM.TRC\n"), kernel::Error::None);
    ASSERT_EQ(PrintInit(), k);
    // The name event keeps 12 bytes and the picture's 64: what follows a shorter one is not traced.
    const char shortName[16] = {'P', 'O', 'L', '\0', 'X', 'X', 'X', 'X',
                                'X', 'X', 'X', 'X',  'X', 'X', 'X', 'X'};
    u32 refused = 0;
    // The name is refused, but the entry is traced all the same. The X's after the zero would show
    // in the trace if a full 12 bytes were taken.
    EXPECT_NE(PrintOpen(shortName, 0, &refused), k);
    const u32 handle = open();
    // The picture is 2 by 2 pels, so 12 bytes of 0x77. The 0x55 bytes after it fill up the event's
    // 64 and must not turn up in the trace.
    std::vector<u8> pels(64, 0x55);
    std::fill(pels.begin(), pels.begin() + 12, u8{0x77});
    const printer::PrintArea area{{0, 0}, {2, 2}};
    EXPECT_EQ(PrintImageData(handle, 12, &area, &area, pels.data(), 2, 2), k) << lastError();
    EXPECT_EQ(PrintClose(handle), k);

    std::vector<std::string> opened;
    std::vector<std::string> pictures;

    for (const auto& [event, items] :
         test::tracedBytes(fs::path{kernel::machineDirectory()} / "drives" / "C" / "FILM.TRC")) {
        // Event 2 is the entry to PrintOpen and event 6 that to PrintImageData; the first item of
        // each is the name or the picture.
        if (event == 2 && !items.empty())
            opened.push_back(items.front());
        if (event == 6 && !items.empty())
            pictures.push_back(items.front());
    }
    EXPECT_THAT(opened, ::testing::ElementsAre("POL", "polaroid-vip"));
    EXPECT_THAT(pictures, ::testing::ElementsAre(std::string(12, '\x77')));
}

TEST_F(FilmPrinter, WaitersAreServedInOrderAndEndedProcessesLeaveThePrinterUsable)
{
    const u32 handle = open();
    // The block the driver's processes share, reached by its name so that the test can watch the
    // queue itself.
    auto* common = static_cast<DriverCommon*>(kernel::librarySharedBlock("QORNPP", 2'048));
    const auto waiting = [&] {
        kernel::SemaphoreLock lock{common->lock};
        size_t count = 0;
        // Places count from 1 and 0 ends the list, so place 3 is elements[2]. The lock is held
        // throughout because the helpers change the queue from their own processes.
        for (Place place = common->queueHead; place != 0; place = common->elements[place - 1].next)
            ++count;
        return count;
    };
    std::vector<test::Process> line;
    for (size_t i = 0; i < 5; ++i) {
        line.push_back(test::Process::helper("openPrinter", {"-1"}));
        // The next helper starts only once this one is queued, so the order in line is the order
        // of waiting.
        ASSERT_TRUE(test::eventually([&] { return waiting() == i + 1; }));
    }
    EXPECT_EQ(test::Process::helper("openPrinter", {"-1"}).readLine(), "24594") << "0x6012: five wait";
    EXPECT_EQ(test::Process::helper("openPrinter", {"0"}).readLine(), "24576") << "0x6000: held";

    // The queue must pass over line[1], dead while waiting, and take the printer back from
    // line[0], dead while holding it. So line[2] is next, and its close lets in line[3].
    line[1].kill(); // a waiter
    ASSERT_EQ(PrintClose(handle), k);
    ASSERT_EQ(line[0].readLine(), "0");
    line[0].kill(); // an owner
    EXPECT_EQ(line[2].readLine(), "0") << "the next waiter finds the dead owner gone";
    line[2].writeLine();
    EXPECT_EQ(line[2].readLine(), "closed");
    EXPECT_EQ(line[3].readLine(), "0");
}

TEST_F(FilmPrinter, SettingsAndFactsAreTheFilmPrintersOwn)
{
    std::vector<u8> record(56, 0);
    ASSERT_EQ(PrintSetParm(kName, record.data(), 0, nullptr), k);
    EXPECT_EQ(record[0], 56);
    EXPECT_EQ(record[44], 0xFF);
    EXPECT_EQ(record[54] | record[55] << 8, 1) << "the scale";
    printer::ResolutionRecord film{{{252, 1}, {160, 1}}, 0};
    printer::ResolutionRecord other{{{240, 1}, {240, 1}}, 0};
    u16 zero = 0;
    u16 two = 2;
    // The one resolution accepted is the film printer's own. Parameters 2 and 9 get 0x6014, while
    // 10 is refused like a bad value. The scale of 0 set through parameter 4 stays in the record
    // for the queries below.
    const struct {
        u16 id;
        void* value;
        u32 answer;
    } sets[] = {{1, &film, k},      {1, &other, 0x600E}, {4, &zero, k},      {5, &two, 0x600E},
                {2, &zero, 0x6014}, {9, &zero, 0x6014},  {10, &zero, 0x600E}};
    for (const auto& set : sets)
        EXPECT_EQ(PrintSetParm(kName, record.data(), set.id, set.value), set.answer) << set.id;
    // The value and parameter are good ones, so the refusal is for the name alone.
    EXPECT_EQ(PrintSetParm("ZEL6120", record.data(), 4, &zero), 0x600BU);

    u16 list[10] = {};
    ASSERT_EQ(PrintQueryInfo(kName, record.data(), 4, list), k);
    EXPECT_THAT(list, ::testing::ElementsAre(252, 0, 1, 160, 0, 1, 1, 0, 0, 0)) << "scale 0";
    u16 value = 0;
    EXPECT_EQ(PrintQueryInfo(nullptr, nullptr, 1, &value), k);
    // The room PrintQueryDevNames needs: 12 characters and two closing zeros.
    EXPECT_EQ(value, 14);
    EXPECT_EQ(PrintQueryInfo("NOSUCH", nullptr, 0, &value), 0x600BU);
    EXPECT_EQ(PrintQueryInfo(kName, nullptr, 10, &value), 0x600EU);
    u32 size[4] = {};
    ASSERT_EQ(PrintQueryInfo(kName, nullptr, 8, size), k);
    EXPECT_THAT(size, ::testing::ElementsAre(906, 252, 500, 160));
    ASSERT_EQ(PrintQueryParm(record.data(), 4, &value), k);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(PrintQueryParm(record.data(), 10, &value), 0x600EU);

    char names[14];
    ASSERT_EQ(PrintQueryDevNames(names, sizeof names), k);
    // Both strings are given their length, so the two closing zeros are compared as well.
    EXPECT_EQ(std::string(names, sizeof names), std::string("POLAROID-VIP\0\0", 14));
    // One byte too few is refused outright; the list is not cut as PrintLastError cuts its text.
    EXPECT_EQ(PrintQueryDevNames(names, 13), 0x600FU);
    u16 on = 1;
    // The environment takes 2, which PrintSetParm refused above, and refuses 5.
    EXPECT_EQ(PrintSetEnv(kName, 2, &on), k);
    EXPECT_EQ(PrintSetEnv(kName, 5, &on), 0x600EU);
}

} // namespace
} // namespace lumaris::drivers::film
