// The page printer driver against its device's stand-in, with real processes where they wait for it.
#include "drivers/page-printer/control_block.h"
#include "drivers/page-printer/entries.h"
#include "outside/devices/page_printer.h"
#include "outside/devices/sheets.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace lumaris::printer {
namespace {

namespace fs = std::filesystem;
using imaging::Raster;
using imaging::RasterShape;

// Given to waiters that must stay in the line until the printer is handed to them.
constexpr u32 kForever = 0xFFFF;
const fs::path kDevice = "PRN";

fs::path deviceDirectory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / kDevice;
}

void addPrinter()
{
    ASSERT_FALSE(kernel::failed(kernel::setDevice("PRN", devices::kPagePrinterModule, "PRN")));
}

std::vector<fs::path> sheets()
{
    return devices::sheetsIn(deviceDirectory() / "out");
}

// A sheet that cannot be read becomes a default raster instead of ending the test here.
Raster readSheet(const fs::path& path)
{
    return devices::readSheet(path).value_or(Raster{});
}

/// Every byte that the device was given, in order.
std::vector<u8> streamBytes()
{
    std::ifstream in{deviceDirectory() / "log"};
    std::vector<u8> bytes;
    std::string line;
    while (std::getline(in, line)) {
        // The log holds other calls too; only the writes make up the stream.
        if (!line.starts_with("write"))
            continue;
        const std::string digits = line.substr(std::string_view{"write "}.size());
        // Two hex digits make a byte: "write 1B7E01" adds 0x1B, 0x7E and 0x01. A single digit left
        // at the end would be ignored.
        for (size_t at = 0; at + 1 < digits.size(); at += 2)
            bytes.push_back(static_cast<u8>(std::stoul(digits.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

std::string lastError()
{
    // The buffer starts as zeros, so the result is an empty string when PrintLastError stores
    // nothing.
    char text[200] = {};
    (void)PrintLastError(text, sizeof text);
    return text;
}

std::vector<u8> record(const char* device = "ZEL6120")
{
    std::vector<u8> parm(kParmSize);
    EXPECT_EQ(PrintSetParm(device, parm.data(), 0, nullptr), 0u);
    return parm;
}

/// PrintInit and PrintOpen on the first model, with the record's compression set as asked.
class Printing : public ::testing::Test {
protected:
    // The device has to exist on the machine before the driver is initialised and opens it.
    void SetUp() override
    {
        addPrinter();
        ASSERT_EQ(PrintInit(), 0u);
    }

    // The lower-case name shows that the driver matches device names without regard to case.
    // Compression and rotation are put straight into the record's bytes, so PrintSetParm's checks
    // are not involved and PrintSetState is the first to judge them.
    u32 open(u16 compression = value::kMmr, u16 rotation = value::kUpright)
    {
        u32 handle = 0;
        EXPECT_EQ(PrintOpen("zel6120-h01", 0, &handle), 0u) << lastError();
        std::vector<u8> parm = record("ZEL6120-H01");
        PrintParm fields = parmFromBytes(parm.data());
        fields.usCompression = compression;
        fields.usRotation = rotation;
        toBytes(fields, parm.data());
        EXPECT_EQ(PrintSetState(handle, parm.data()), 0u) << lastError();
        return handle;
    }

    // A member, so it is built before SetUp calls PrintInit.
    win::AnchorBlock anchor;
};

TEST_F(Printing, ARawImageFromOpenToCloseIsTheWholeStreamByteForByte)
{
    u32 handle = 0;
    ASSERT_EQ(PrintOpen("ZEL6120", 0, &handle), 0u) << lastError();
    std::vector<u8> parm = record();
    // Id 3 with no flag set selects uncompressed data, which lets the four pel bytes appear in the
    // stream as they are.
    u32 none = 0;
    ASSERT_EQ(PrintSetParm("ZEL6120", parm.data(), 3, &none), 0u);
    ASSERT_EQ(PrintSetState(handle, parm.data()), 0u);
    const u8 pels[] = {0x80, 0x01, 0xF0, 0x0F};
    const PrintArea target{{0, 0}, {16, 2}};
    ASSERT_EQ(PrintImageData(handle, sizeof pels, &target, &target, pels, 16, 2), 0u) << lastError();
    ASSERT_EQ(PrintEject(handle), 0u);
    ASSERT_EQ(PrintClose(handle), 0u);

    // In the data header 0x0008 counts the four bytes FE 92 00 04 and the four pels behind them,
    // while the 0x0004 counts the pels alone. The close sends its own record and then a second
    // page set-up.
    const std::vector<u8> expected = {
        0x1B, 0x7E, 0x01, 0x00, 0x00,                                     // open
        0x1B, 0x7E, 0x46, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,       // page set-up, second tray
        0x1B, 0x7E, 0x33, 0x00, 0x02, 0x01, 0x01,                         // one copy
        0x1B, 0x7E, 0x28, 0x00, 0x1A, 0x00, 0x0B, 0xAC, 0x6B, 0x00, 0x00, // area at 0, 0
        0x00, 0x00, 0x00, 0x00, 0xA0, 0x00, 0x0F, 0xA6, 0xFB, 0x00, 0x00, 0x00, 0x09,
        0x60, 0x09, 0x60, 0x00, 0x10, 0x00, 0x02,                         // 16 by 2 at 240 per inch
        0x1B, 0x7E, 0x89, 0x00, 0x18, 0x70, 0x04, 0x00, 0x00, 0x00, 0x00, // image: begin, content
        0x91, 0x01, 0xFF, 0x94, 0x09, 0x00, 0x09, 0x60, 0x09, 0x60, 0x00, 0x10, 0x00,
        0x02, 0x95, 0x02, 0x03, 0x01,                                                 // size, uncompressed
        0x1B, 0x7E, 0x89, 0x00, 0x08, 0xFE, 0x92, 0x00, 0x04,                         // four bytes of data
        0x80, 0x01, 0xF0, 0x0F, 0x1B, 0x7E, 0x89, 0x00, 0x04, 0x93, 0x00, 0x71, 0x00, // end of image
        0x0C,                                                                         // form feed
        0x1B, 0x7E, 0x01, 0x00, 0x00,                                                 // close
        0x1B, 0x7E, 0x46, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    // The records add up to 5 + 10 + 7 + 31 + 29 + 9 + 4 + 9 + 1 + 5 + 10 = 120 bytes. A wrong
    // table is caught here, before it is compared with the driver's stream.
    ASSERT_EQ(expected.size(), 120u);
    EXPECT_EQ(streamBytes(), expected);

    const auto printed = sheets();
    ASSERT_EQ(printed.size(), 1u);
    Raster sheet = readSheet(printed[0]);
    ASSERT_EQ(sheet.shape, (RasterShape{devices::kSheetWidth, devices::kSheetHeight, 1}));
    Raster wanted = Raster::blank(sheet.shape);
    // Rows are two bytes long and the highest bit is the leftmost pel: 0x80 sets x = 0 and 0x01
    // sets x = 15 in row 0, while 0xF0 and 0x0F set both ends of row 1.
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 16; ++x)
            wanted.setPel(x, y, (pels[y * 2 + x / 8] >> (7 - x % 8)) & 1);
    EXPECT_TRUE(sheet == wanted);
}

/// An asymmetric page: a frame, a diagonal and a block in one corner, so that every turn and mirror shows.
Raster samplePage(u32 width, u32 height)
{
    Raster page = Raster::blank({width, height, 1});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // For 203 by 120 the corner block covers x below 50 and y below 24, and the diagonal
            // passes x = 101 at y = 60. The modulo term scatters further pels, such as (1, 5) with
            // 7 + 15 = 22, so that a shifted row shows as well.
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool corner = x < width / 4 && y < height / 5;
            if (frame || corner || x == y * width / height || (x * 7 + y * 3) % 11 == 0)
                page.setPel(x, y, 1);
        }
    return page;
}

TEST_F(Printing, APageLandsOnTheSheetUprightAndTurnedRawAndCoded)
{
    struct Case {
        u16 compression;
        u16 rotation;
    };
    const Raster page = samplePage(203, 120);
    // Image rows fill whole bytes: 203 pels take 26 bytes, which is 208 pels. The five spare pels
    // stay 0, and the driver is still told a width of 203.
    const Raster padded = [&] {
        Raster wide = Raster::blank({208, 120, 1});
        for (u32 y = 0; y < 120; ++y)
            for (u32 x = 0; x < 203; ++x)
                wide.setPel(x, y, page.pel(x, y));
        return wide;
    }();
    // Unequal origins make a swap of the two axes visible.
    const PrintArea target{{30, 50}, {203, 120}};
    for (const Case c : {Case{value::kNoCompression, value::kUpright}, Case{value::kGroup4, value::kUpright},
                         Case{value::kNoCompression, value::kTurned}, Case{value::kMmr, value::kTurned}}) {
        SCOPED_TRACE(testing::Message() << c.compression << " " << c.rotation);
        // Sheets of the previous case are removed, so the count of one below speaks for this case
        // alone.
        fs::remove_all(deviceDirectory() / "out");
        const u32 handle = open(c.compression, c.rotation);
        // The uncompressed cases send the padded rows as they are; the kGroup4 and the kMmr case
        // both send the same Group 4 coding of them.
        const std::vector<u8> data = c.compression == value::kNoCompression
                                         ? padded.pels
                                         : *imaging::encode(padded, Compression::Group4);
        ASSERT_EQ(
            PrintImageData(handle, static_cast<u32>(data.size()), nullptr, &target, data.data(), 203, 120),
            0u)
            << lastError();
        ASSERT_EQ(PrintEject(handle), 0u) << lastError();
        ASSERT_EQ(PrintClose(handle), 0u);

        const auto printed = sheets();
        ASSERT_EQ(printed.size(), 1u);
        const Raster sheet = readSheet(printed[0]);
        Raster wanted = Raster::blank(sheet.shape);
        // Turned, the page's rows run up the sheet from its foot: the sheet read upright after a quarter
        // turn.
        const u32 paperWidth = c.rotation == value::kTurned ? devices::kSheetHeight : devices::kSheetWidth;
        for (u32 y = 0; y < 120; ++y)
            for (u32 x = 0; x < 203; ++x) {
                // The wanted sheet starts blank, so only set pels need a place.
                if (page.pel(x, y) == 0)
                    continue;
                // Turned, the page's y picks the sheet's column and its x counts up from the foot.
                // Pel (0, 0) lands in column 50 at row height - 31, and pel (202, 0) in the same
                // column at row height - 233.
                if (c.rotation == value::kUpright)
                    wanted.setPel(30 + x, 50 + y, 1);
                else
                    wanted.setPel(50 + y, paperWidth - 30 - 1 - x, 1);
            }
        EXPECT_TRUE(sheet == wanted);
    }
}

TEST_F(Printing, AnUncompressedPageOneByteShortIsCancelledWithoutASheet)
{
    const u32 handle = open(value::kNoCompression);
    // Sixteen pels take 2 bytes a row, so ten rows need 20 bytes and 19 are given.
    const std::vector<u8> pels(2 * 10 - 1, 0xFF);
    const PrintArea target{{0, 0}, {16, 10}};
    // The short data is accepted at this call; the shortage comes out only at the eject, which
    // knows that the page is complete.
    ASSERT_EQ(PrintImageData(handle, static_cast<u32>(pels.size()), nullptr, &target, pels.data(), 16, 10),
              0u);
    EXPECT_EQ(PrintEject(handle), 0x6006u);
    EXPECT_EQ(lastError(), "The uncompressed page did not hold as many bytes as its size.");
    // The stream is read before PrintClose, because the close adds its own records behind the
    // 0x18. That byte stands where a good page ends with its form feed, 0x0C.
    const std::vector<u8> stream = streamBytes();
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.back(), 0x18);
    EXPECT_EQ(PrintClose(handle), 0u);
    EXPECT_TRUE(sheets().empty());
}

TEST_F(Printing, AnEjectRightAfterTheOpenGivesABlankSheet)
{
    const u32 handle = open();
    // Remembering the length cuts off what the open wrote, so the comparison covers the eject
    // alone.
    const size_t before = streamBytes().size();
    ASSERT_EQ(PrintEject(handle), 0u);
    const std::vector<u8> stream = streamBytes();
    // With no image data the eject still sends page set-up and copy count, then one space and the
    // form feed, 19 bytes in all and no image record.
    const std::vector<u8> blank = {0x1B, 0x7E, 0x46, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x1B, 0x7E, 0x33, 0x00, 0x02, 0x01, 0x01, 0x20, 0x0C};
    EXPECT_EQ(std::vector<u8>(stream.begin() + static_cast<long>(before), stream.end()), blank);
    const auto printed = sheets();
    ASSERT_EQ(printed.size(), 1u);
    const Raster sheet = readSheet(printed[0]);
    EXPECT_TRUE(sheet == Raster::blank(sheet.shape));
    EXPECT_EQ(PrintClose(handle), 0u);
}

TEST_F(Printing, ImageDataWithoutATargetOrTooWideIsRefused)
{
    const u32 handle = open();
    const u8 pels[8] = {};
    const PrintArea target{{0, 0}, {8, 1}};
    struct Case {
        const PrintArea* target;
        u16 width;
        std::string_view message;
    };
    // Rounded up to whole bytes, 65,529 pels become 65,536, which no longer fits in 16 bits;
    // 65,528 is the last width that does.
    for (const Case c : {Case{nullptr, 8, "No image data was given."},
                         Case{&target, 65'529, "The image has no width, or is too wide."}}) {
        EXPECT_EQ(PrintImageData(handle, sizeof pels, nullptr, c.target, pels, c.width, 1), 0x600Eu);
        EXPECT_EQ(lastError(), c.message);
    }
    // A refused argument leaves the handle open and valid, so it still closes normally.
    EXPECT_EQ(PrintClose(handle), 0u);
}

// ---- the waiting line, with real processes ----------------------------------------------------------

size_t waiting()
{
    // Other processes enter and leave the line at the same time, so the count is taken under the
    // line's own semaphore. A place holding process id 0 is free.
    ControlBlock& block = *sharedBlock();
    kernel::SemaphoreLock line{block.semSystem};
    return static_cast<size_t>(std::count_if(block.waitingLine, block.waitingLine + kLinePlaces,
                                             [](kernel::ProcessId id) { return id != 0; }));
}

/// Waits for the printer as long as the argument says, tells the answer, and when it has the printer
/// prints one page or dies inside it, as the parent says, then closes.
HELPER_PROCESS(waitForPrinter)
{
    // The helper joins the test's machine before anything else, since the printer and the shared
    // block it is to meet belong to that machine.
    kernel::attachToMachine();
    win::AnchorBlock anchor;
    (void)PrintInit();
    u32 handle = 0;
    const u32 answer = PrintOpen("ZEL6120", std::stoi(arguments.at(0)), &handle);
    test::tellParent(std::to_string(answer));
    // Without the printer there is nothing to close, so a refused or timed-out helper ends here.
    if (answer != 0)
        return 0;
    // The helper keeps the printer until the parent speaks, which lets a test decide how long it
    // is held. Any word other than "page" leads straight to the close.
    const std::string next = test::awaitParent();
    if (next == "page") {
        const u8 pels[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        const PrintArea target{{0, 0}, {16, 2}};
        (void)PrintImageData(handle, sizeof pels, nullptr, &target, pels, 16, 2);
        test::tellParent("sent");
        // Stopping between the image data and the close gives the parent a moment to kill the
        // process inside a page.
        test::awaitParent();
    }
    (void)PrintClose(handle);
    test::tellParent("closed");
    // The process stays alive after the close, so the next waiter gets the printer through
    // PrintClose and not through the end of this process.
    test::awaitParent();
    return 0;
}

/// Prints one page with the debug log on and its n-th write failing; tells the first failing answer with
/// its message number, "went on" when the failing line was one that stops nothing, or "whole" when no write
/// failed; then whether a page prints after the failure.
HELPER_PROCESS(printLoggedPage)
{
    kernel::attachToMachine();
    win::AnchorBlock anchor;
    // The fault is set before PrintInit so that log writes made there are counted too. It counts
    // only this process's writes to the log file, which leaves writes to the device alone.
    kernel::testing::injectFault({.atCall = static_cast<u32>(std::stoul(arguments.at(0))),
                                  .site = kernel::testing::FaultSite::Write,
                                  .process = kernel::currentProcessId(),
                                  .pathPart = "L2PRINT.DAT"});
    u32 answer = PrintInit();
    u32 handle = 0;
    const u8 pels[4] = {0x80, 0x01, 0xF0, 0x0F};
    const PrintArea target{{0, 0}, {16, 2}};
    std::vector<u8> parm(kParmSize);
    // The steps are closures so that the loop can stop at the first failing entry. The answer of
    // PrintInit seeds the loop, and if that failed no step runs.
    const std::function<u32()> steps[] = {
        [&] { return PrintOpen("ZEL6120", 0, &handle); },
        [&] { return PrintSetParm("ZEL6120", parm.data(), 0, nullptr); },
        [&] {
            u32 none = 0;
            return PrintSetParm("ZEL6120", parm.data(), 3, &none);
        },
        [&] { return PrintSetState(handle, parm.data()); },
        [&] { return PrintImageData(handle, sizeof pels, nullptr, &target, pels, 16, 2); },
        [&] { return PrintEject(handle); },
        [&] { return PrintClose(handle); },
        [&] { return PrintFree(); },
    };
    for (const auto& step : steps)
        if (answer == 0)
            answer = step();
    // No fault means that the page made fewer log writes than the number asked for, which tells
    // the caller that its walk is over. A nonzero answer without a fault is a failure of its own
    // and is reported as "failed".
    if (!kernel::testing::faultHappened()) {
        test::tellParent(answer == 0 ? "whole" : "failed " + std::to_string(answer));
        return 0;
    }
    // PrintFree's own failure leaves the process uninitialised, where PrintLastError tells nothing.
    test::tellParent(answer == 0 ? "went on"
                                 : std::to_string(answer) + " " + std::to_string(self().usErrorMsgNbr));
    (void)PrintClose(handle);
    (void)PrintFree();
    // A full cycle from PrintInit to PrintClose, with a blank sheet in between, shows that the
    // failed log write left neither the process nor the printer stuck.
    const bool usable = PrintInit() == 0 && PrintOpen("ZEL6120", 0, &handle) == 0 &&
                        PrintEject(handle) == 0 && PrintClose(handle) == 0;
    test::tellParent(usable ? "usable" : "broken: " + lastError());
    return 0;
}

HELPER_PROCESS(holdTheLine)
{
    // The request is never released; the parent kills this process while it still holds the line's
    // semaphore.
    kernel::attachToMachine();
    (void)sharedBlock()->semSystem.request();
    test::tellParent("held");
    test::awaitParent();
    return 0;
}

class Waiting : public Printing {
protected:
    test::Process queue(const std::string& timeout, size_t before)
    {
        // Returns only once the new process is seen in the line. Without this wait, processes
        // started one after another could enter in another order, and the tests that count on the
        // order would be unsteady.
        auto waiter = test::Process::helper("waitForPrinter", {timeout});
        EXPECT_TRUE(test::eventually([&] { return waiting() == before + 1; }));
        return waiter;
    }
};

TEST_F(Waiting, ThreeWaitersAreServedInOrderAndASixthIsRefused)
{
    u32 handle = 0;
    ASSERT_EQ(PrintOpen("ZEL6120", 0, &handle), 0u);
    std::vector<test::Process> waiters;
    // Five waiters fill the line while this process holds the printer, each one started only after
    // the one before has its place.
    for (size_t place = 0; place < 5; ++place)
        waiters.push_back(queue(std::to_string(kForever), place));
    auto sixth = test::Process::helper("waitForPrinter", {std::to_string(kForever)});
    // LineFull is answered at once despite the long time-out, and the five places stay as they
    // were.
    EXPECT_EQ(sixth.readLine(), "24594"); // 0x6012
    EXPECT_EQ(waiting(), 5u);

    ASSERT_EQ(PrintClose(handle), 0u);
    // Reading in starting order also proves the order of service. A waiter served too early would
    // hold the printer while waiting for its parent's word, and the one read here would get no
    // answer.
    for (auto& waiter : waiters) {
        ASSERT_EQ(waiter.readLine(), "0");
        waiter.writeLine("close");
        ASSERT_EQ(waiter.readLine(), "closed");
    }
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(Waiting, AWaiterWhoseTimeRunsOutLeavesTheLine)
{
    u32 handle = 0;
    ASSERT_EQ(PrintOpen("ZEL6120", 0, &handle), 0u);
    auto patient = queue(std::to_string(kForever), 0);
    // It stands behind the patient waiter, and the printer stays held until after its time has run
    // out, so it can only fail.
    auto hasty = queue("300", 1);
    EXPECT_EQ(hasty.readLine(), "24582"); // 0x6006
    // Only the timed-out waiter gives up its place; the one in front keeps its own.
    EXPECT_EQ(waiting(), 1u);
    ASSERT_EQ(PrintClose(handle), 0u);
    // From here the patient helper holds the printer and waits for a word that never comes, so the
    // single attempt below finds the printer taken.
    EXPECT_EQ(patient.readLine(), "0");

    // A time-out of 0 makes one attempt and leaves the line as it was.
    auto once = test::Process::helper("waitForPrinter", {"0"});
    EXPECT_EQ(once.readLine(), "24582");
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(Waiting, KilledOwnersWaitersAndLockHoldersLeaveThePrinterUsable)
{
    {
        auto owner = test::Process::helper("waitForPrinter", {"0"});
        ASSERT_EQ(owner.readLine(), "0");
        auto waiter = queue(std::to_string(kForever), 0);
        // The waiter dies before the owner does, so it cannot be given the printer in between.
        // What remains is a dead process in the line and a dead owner.
        waiter.kill();
        owner.kill();
    }
    {
        auto holder = test::Process::helper("holdTheLine");
        ASSERT_EQ(holder.readLine(), "held");
        holder.kill();
    }
    u32 handle = 0;
    // This open has to get past the dead owner, the dead waiter and the semaphore whose holder was
    // killed. The time-out gives it some room to do so.
    ASSERT_EQ(PrintOpen("ZEL6120", 5'000, &handle), 0u) << lastError();
    // The dead waiter's place has been cleared as well, or the count would still be 1.
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(PrintClose(handle), 0u);
}

TEST_F(Waiting, APrinterKilledInsideAPageLeavesNoSheet)
{
    {
        auto printer = test::Process::helper("waitForPrinter", {"0"});
        ASSERT_EQ(printer.readLine(), "0");
        printer.writeLine("page");
        // "sent" comes after the image data and before any eject, so the kill hits a page that is
        // begun but not finished.
        ASSERT_EQ(printer.readLine(), "sent");
        printer.kill();
    }
    EXPECT_TRUE(sheets().empty());
    const u32 handle = open();
    ASSERT_EQ(PrintEject(handle), 0u);
    EXPECT_EQ(PrintClose(handle), 0u);
    ASSERT_EQ(sheets().size(), 1u);
    const Raster sheet = readSheet(sheets()[0]);
    // The dead process had sent only black pels. A blank sheet shows that none of them carried
    // over into the next page.
    EXPECT_TRUE(sheet == Raster::blank(sheet.shape));
}

// ---- faults at the device -------------------------------------------------------------------------

struct Failure {
    u32 answer = 0;
    std::string text;
};

/// Prints one small page from the open to the close; the first failing answer with its text, or 0.
Failure printOnePage()
{
    u32 handle = 0;
    // A failed open leaves no handle to close, so the function returns at once.
    if (const u32 opened = PrintOpen("ZEL6120", 0, &handle); opened != 0)
        return {opened, lastError()};
    const u8 pels[4] = {0xFF, 0x00, 0x00, 0xFF};
    const PrintArea target{{0, 0}, {16, 2}};
    u32 answer = PrintImageData(handle, sizeof pels, nullptr, &target, pels, 16, 2);
    if (answer == 0)
        answer = PrintEject(handle);
    // The text is fetched before PrintClose so that it belongs to the call that failed, not to the
    // close.
    Failure failure{answer, answer == 0 ? "" : lastError()};
    (void)PrintClose(handle);
    return failure;
}

TEST_F(Printing, AFaultAtAnyDeviceCallOfAPageFailsItWithoutASheet)
{
    struct Case {
        std::string_view aim;
        kernel::testing::FaultAction action;
        std::string_view message;
    };
    using kernel::testing::FaultAction;
    // Each aim names a kind of device call. "PRN CONTROL 85 67" is the driver's status query, with
    // category 0x85 and function 0x67.
    const Case cases[] = {
        {"PRN OPEN", FaultAction::Fail, "The printer port could not be opened."},
        {"PRN CONTROL 85 67", FaultAction::Fail, "The printer is not ready."},
        {"PRN WRITE", FaultAction::Fail, "The printer is not ready."},
        {"PRN WRITE", FaultAction::DiskFull, "The printer is not ready."},
    };
    for (const Case& c : cases) {
        // The fault moves one matching call further each round: first call, second call and so on.
        // The loop has no fixed end; it stops at the first number past the page's last such call,
        // where the fault no longer happens and the page must succeed.
        for (u32 call = 1;; ++call) {
            SCOPED_TRACE(testing::Message() << c.aim << " " << static_cast<int>(c.action) << " at " << call);
            // An old sheet would make the check for a finished page below true for the wrong
            // reason.
            fs::remove_all(deviceDirectory() / "out");
            kernel::testing::injectFault({.action = c.action,
                                          .atCall = call,
                                          .site = kernel::testing::FaultSite::Device,
                                          .pathPart = std::string{c.aim}});
            const Failure failure = printOnePage();
            if (!kernel::testing::faultHappened()) {
                EXPECT_EQ(failure.answer, 0u);
                break;
            }
            const bool closing = !sheets().empty();
            if (closing)
                continue; // the page was out before the fault, in the close's writes, which it does not look
                          // at
            EXPECT_EQ(failure.answer, 0x6006u);
            EXPECT_EQ(failure.text, c.message);
        }
        kernel::testing::clearFault();
        // Whatever failed, the printer is free and whole again.
        fs::remove_all(deviceDirectory() / "out");
        // One more page without a fault must print exactly one sheet, so nothing of the failed
        // rounds may be left in the driver or the printer.
        EXPECT_EQ(printOnePage().text, "");
        EXPECT_EQ(sheets().size(), 1u);
    }
}

TEST_F(Printing, ThePrintersOwnConditionsGiveTheirMessages)
{
    struct Case {
        std::string_view fault;
        u32 answer;
        std::string_view message;
    };
    // Only the cancelled page has an answer of its own, 0x6005; the other conditions share 0x6006
    // and differ in their text.
    const Case cases[] = {
        {"not ready", 0x6006, "The printer is not ready."},
        {"offline", 0x6006, "The printer is offline."},
        {"jam", 0x6006, "The printer needs attention."},
        {"cancelled", 0x6005, "The page was cancelled at the printer."},
    };
    const u32 handle = open();
    const u8 pels[2] = {0xFF, 0x01};
    const PrintArea target{{0, 0}, {16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Opening the file for output empties it, so each condition replaces the one before. The
        // same handle is used throughout, so a failure must not make it unusable.
        std::ofstream{deviceDirectory() / "fault"} << c.fault << '\n';
        EXPECT_EQ(PrintImageData(handle, sizeof pels, nullptr, &target, pels, 16, 1), c.answer);
        EXPECT_EQ(lastError(), c.message);
    }
    EXPECT_EQ(PrintClose(handle), 0u);
    EXPECT_TRUE(sheets().empty());
}

// ---- the parameter record -------------------------------------------------------------------------

TEST_F(Printing, ParameterValuesAreStoredOrRefusedAsTheModelAllows)
{
    struct Case {
        const char* device;
        u16 id;
        std::vector<u8> value;
        u32 answer;
    };
    // The record is copied as raw bytes because PrintSetParm takes an untyped pointer and reads
    // the caller's struct in its own layout.
    const auto resolution = [](u32 n0, u32 d0, u32 n1, u32 d1, u16 uom) {
        const ResolutionRecord r{{{n0, d0}, {n1, d1}}, uom};
        std::vector<u8> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        return bytes;
    };
    // Low byte first, as the processor stores numbers: 254 becomes FE 00. The 32-bit form keeps
    // its top byte at 0, which suits the small flags used here.
    const auto u16s = [](u16 v) { return std::vector<u8>{static_cast<u8>(v), static_cast<u8>(v >> 8)}; };
    const auto u32s = [](u32 v) {
        return std::vector<u8>{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), 0};
    };
    // A resolution may be given per centimetre: 945/10 is 94.5, and times 2.54 that is 240.03 per
    // inch, accepted as 240. What is allowed depends on the model too, as id 5 and the flags of id
    // 3 show. Id 9 is tried on both sides of its limit, 254 and 255.
    const Case cases[] = {
        {"ZEL6120", 1, resolution(240, 1, 240, 1, 0), 0},
        {"ZEL6120", 1, resolution(945, 10, 945, 10, 1), 0},
        {"ZEL6120", 1, resolution(250, 1, 250, 1, 0), 0x6014},
        {"ZEL6120", 1, resolution(240, 1, 200, 1, 0), 0x600E},
        {"ZEL6118-H01", 3, u32s(0x11), 0},
        {"ZEL6120", 3, u32s(0x10), 0x600E},
        {"ZEL6120", 9, u16s(254), 0},
        {"ZEL6120", 9, u16s(255), 0x600E},
        {"ZEL6120", 4, u16s(2), 0x600E},
        {"ZEL6120", 2, u16s(1), 0x6014},
        {"ZEL6120", 10, u16s(1), 0x600D},
        {"ZEL6122-H01", 5, u16s(1), 0},
        {"ZEL6122-H01", 5, u16s(2), 0x600E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " id " << c.id);
        std::vector<u8> parm = record(c.device);
        // The entry takes a pointer to writable data, so it gets a copy and the table stays
        // constant.
        std::vector<u8> value = c.value;
        EXPECT_EQ(PrintSetParm(c.device, parm.data(), c.id, value.data()), c.answer);
    }
    std::vector<u8> parm = record("ZEL6118-H01");
    u32 flags = 0x11;
    ASSERT_EQ(PrintSetParm("ZEL6118-H01", parm.data(), 3, &flags), 0u);
    // The caller's flags are translated, not stored: 0x11 becomes the record's own kGroup4 value.
    EXPECT_EQ(parmFromBytes(parm.data()).usCompression, value::kGroup4);

    // A record's area follows its turn; an unknown size is no area at all.
    parm = record();
    PrintParm turned = parmFromBytes(parm.data());
    turned.usRotation = value::kTurned;
    toBytes(turned, parm.data());
    PageSize size{};
    // Turned, the longer side is reported as the width, 2712 against 1890.
    ASSERT_EQ(PrintQueryInfo("ZEL6120", parm.data(), 8, &size), 0u);
    EXPECT_EQ(size.ratWidth.ulNum, 2712u);
    EXPECT_EQ(size.ratHeight.ulNum, 1890u);
    // An unknown paper size is refused with an error instead of being answered with an area of
    // zero.
    turned.usPaperSize = 1100;
    toBytes(turned, parm.data());
    EXPECT_EQ(PrintQueryInfo("ZEL6120", parm.data(), 8, &size), 0x600Eu);
    EXPECT_EQ(lastError(), "The printer parameters are not valid for this printer.");

    // The names need exactly 57 bytes, so 57 is enough and 56 is one too few. The size query below
    // answers the same number and needs neither a device nor a record.
    char names[57];
    EXPECT_EQ(PrintQueryDevNames(names, 57), 0u);
    EXPECT_EQ(PrintQueryDevNames(names, 56), 0x600Fu);
    u16 namesSize = 0;
    EXPECT_EQ(PrintQueryInfo(nullptr, nullptr, 1, &namesSize), 0u);
    EXPECT_EQ(namesSize, 57u);
    EXPECT_EQ(PrintQueryInfo("ZEL9999", nullptr, 0, &namesSize), 0x600Bu);
}

TEST_F(Printing, SetStateCorrectsWhatTakesADefaultAndTheRecordStaysTheCallers)
{
    u32 handle = 0;
    ASSERT_EQ(PrintOpen("ZEL6118-H01", 0, &handle), 0u);
    std::vector<u8> parm = record("ZEL6118-H01");
    PrintParm odd = parmFromBytes(parm.data());
    // Three values that this model does not accept but that have a substitute: the tray falls back
    // to kTray1Of18, 300 copies become 255, and size 9 in the third list becomes 0.
    odd.usPaperTray = 1600;
    odd.usCopy = 300;
    odd.usPaperSizeLst[2] = 9;
    toBytes(odd, parm.data());
    const std::vector<u8> before = parm;
    ASSERT_EQ(PrintSetState(handle, parm.data()), 0u);
    // The corrections go into the driver's own settings; the caller's bytes are only read.
    EXPECT_EQ(parm, before);
    EXPECT_EQ(self().settings.usPaperTray, value::kTray1Of18);
    EXPECT_EQ(self().settings.usCopy, 255u);
    EXPECT_EQ(self().settings.usPaperSizeLst[2], 0u);
    // An unknown compression has no substitute, so the whole record is refused.
    odd.usCompression = 7;
    toBytes(odd, parm.data());
    EXPECT_EQ(PrintSetState(handle, parm.data()), 0x6006u);
    EXPECT_EQ(PrintClose(handle), 0u);
}

// ---- the debug log --------------------------------------------------------------------------------

/// The log with what changes from run to run (the date, process, thread and handle numbers) starred out.
std::string steadyLog()
{
    std::ifstream in{"L2PRINT.DAT", std::ios::binary};
    std::string steady;
    std::string line;
    constexpr std::string_view kVarying[] = {"Date:",         "Ctl-pidPID",      "Ctl-tidTID", "Ctl-hDevHdl",
                                             "Ctl-hPrintHdl", "Input-hPrintHdl", "habHAB"};
    while (std::getline(in, line)) {
        // The log's lines end in carriage return and line feed. Reading up to the line feed leaves
        // the carriage return in the line, so the replacement puts one back: a process line
        // becomes "Ctl-pidPID *" with the same ending.
        for (const std::string_view start : kVarying)
            if (line.starts_with(start))
                line = std::string{start} + " *\r";
        steady += line + "\n";
    }
    return steady;
}

std::string checkedIn(const std::string& name)
{
    // Read as binary so that the carriage returns take part in the comparison. A file that is
    // absent reads as empty and fails it.
    std::ifstream in{fs::path{PRINTER_TEST_DIRECTORY} / name, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, {}};
}

TEST(DebugLog, OnePageLogsAsTheCheckedInCopyAndAFailedWriteStopsTheEntry)
{
    addPrinter();
    win::AnchorBlock anchor;
    EXPECT_EQ(PrintInit(), 0u);
    // Without a request file PrintInit writes no log. The driver is freed before the request is
    // made, and the next PrintInit turns the log on.
    EXPECT_FALSE(fs::exists("L2PRINT.DAT"));
    EXPECT_EQ(PrintFree(), 0u);

    std::ofstream{"L2DEBUG.REQ"} << "on\n";
    ASSERT_EQ(PrintInit(), 0u);
    u32 handle = 0;
    ASSERT_EQ(PrintOpen("ZEL6120", 0, &handle), 0u);
    std::vector<u8> parm = record();
    u32 none = 0;
    ASSERT_EQ(PrintSetParm("ZEL6120", parm.data(), 3, &none), 0u);
    ASSERT_EQ(PrintSetState(handle, parm.data()), 0u);
    const u8 pels[4] = {0x80, 0x01, 0xF0, 0x0F};
    const PrintArea target{{0, 0}, {16, 2}};
    ASSERT_EQ(PrintImageData(handle, sizeof pels, nullptr, &target, pels, 16, 2), 0u);
    ASSERT_EQ(PrintEject(handle), 0u);
    ASSERT_EQ(PrintClose(handle), 0u);
    ASSERT_EQ(PrintFree(), 0u);
    // With LUMARIS_WRITE_LOG_COPY set, the copy is rewritten just before it is compared, so such a
    // run renews the copy and does not check against the old one.
    if (std::getenv("LUMARIS_WRITE_LOG_COPY") != nullptr)
        std::ofstream{fs::path{PRINTER_TEST_DIRECTORY} / "one_page.log", std::ios::binary} << steadyLog();
    EXPECT_EQ(steadyLog(), checkedIn("one_page.log"));

    ASSERT_EQ(PrintInit(), 0u);
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Write, .pathPart = "L2PRINT.DAT"});
    EXPECT_EQ(PrintOpen("ZEL6120", 0, &handle), 0x6006u);
    EXPECT_EQ(lastError(), "The printer debug log could not be written.");
    // The logged page above put 120 bytes into the stream. More than that would mean that the
    // failed open had still written to the printer.
    EXPECT_FALSE(fs::exists(deviceDirectory() / "log") && streamBytes().size() > 120);
    // The log is off for good; the printer goes on.
    EXPECT_EQ(PrintOpen("ZEL6120", 0, &handle), 0u);
    EXPECT_EQ(PrintClose(handle), 0u);
}

/// The walk over every log write of a page, dealt out round-robin over a few cases so that each stays short
/// in the slower builds; each case stops at the first write number past the page's last.
class FailedLogWrite : public testing::TestWithParam<u32> {};
// Six shares split the walk by remainder: share 0 takes writes 1, 7, 13 and so on, share 5 takes
// 6, 12, 18.
constexpr u32 kLogWriteShares = 6;

TEST_P(FailedLogWrite, AnywhereInAPageGives3007AndLeavesThePrinterUsable)
{
    addPrinter();
    win::AnchorBlock anchor;
    std::ofstream{"L2DEBUG.REQ"} << "on\n";
    for (u32 call = GetParam() + 1;; call += kLogWriteShares) {
        SCOPED_TRACE(testing::Message() << "log write " << call);
        // Each round is a process of its own, since a failed log stays off for the rest of one.
        auto round = test::Process::helper("printLoggedPage", {std::to_string(call)});
        const std::string outcome = round.readLine();
        ASSERT_FALSE(outcome.starts_with("failed")) << outcome;
        if (outcome == "whole") {
            // A share that meets no write at all would walk nothing: the page logs far more lines than that.
            EXPECT_GT(call, kLogWriteShares) << "the page wrote no log line for this share to fail";
            break;
        }
        // "went on" comes from log lines whose failure the driver ignores. Every other failed line
        // must stop its entry with 0x6006, which is 24582, and message 3007.
        if (outcome != "went on") {
            EXPECT_EQ(outcome, "24582 3007");
        }
        EXPECT_EQ(round.readLine(), "usable");
        // A bound on the walk, in case a round never reports that the page came through whole.
        ASSERT_LT(call, 5'000u);
    }
}

// The range leaves out its upper end, so the shares run from 0 to 5 and together cover every write
// number once.
INSTANTIATE_TEST_SUITE_P(DebugLog, FailedLogWrite, testing::Range(0u, kLogWriteShares));

} // namespace
} // namespace lumaris::printer
