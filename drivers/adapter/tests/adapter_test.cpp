// QORNVXC against the simulated adapter: the card in a slot, the run time with its engine, and the
// microcode and table files on the data path.
#include "base/environment/block.h"
#include "drivers/adapter/adapter.h"
#include "drivers/adapter/runtime.h"
#include "outside/devices/sheets.h"
#include "outside/devices/simulator.h"
#include "outside/image-adapter/screen_view.h"
#include "outside/image-adapter/setup.h"
#include "outside/imaging/ptext.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/trace.h"
#include "platform/window/display_context.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"
#include "platform/window/window.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

namespace lumaris::adapter {
namespace {

namespace fs = std::filesystem;
namespace t = kernel::testing;

// Calls the library's exported functions against a simulated card that works through a directory:
// sheets for the scanner and planned faults go in, and a log, printed sheets and window pictures
// come out. The Adapter fixture sets the card up but leaves the start to the test, then stops the
// library as often as it was started. Tests load patterned rasters and compare pels, command codes
// or answers with values worked out here. Helper processes, kept in step by lines of text, cover
// ownership, cancelling and deaths in mid-call. EveryTransport repeats one course of work over
// each transport.
constexpr const char* kFiles = "C:\\ADAPTER";

u16 code(DssCode value)
{
    return toNumber(value);
}

fs::path adapterDirectory()
{
    return devices::deviceDirectory(kCardName);
}

// Tests call this again with another transport after the fixture's own set-up, and do so before
// the library starts, so that the start finds the new setting. A failing ASSERT leaves only this
// function, not the test that called it.
void install(const AdapterSetting& setting = {})
{
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, std::string{kFiles} + "\\"),
              kernel::Error::None);
    ASSERT_EQ(installAdapter(setting, kFiles), std::nullopt);
    fs::create_directories(adapterDirectory() / "tray");
}

/// Marks that differ across the page and are not the same turned or mirrored.
imaging::Raster pattern(u32 width, u32 height, u32 seed = 0)
{
    auto raster = imaging::Raster::blank({width, height, 1});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            if ((x / 5 + y / 3 + seed) % 4 == 0 && x < width - 9 && y > 2)
                raster.setPel(x, y, 1);
    return raster;
}

void putInTray(const std::string& name, const imaging::Raster& raster, double dpi = 200)
{
    // One raster becomes a file of one page. The stream is a temporary, so the file is closed and
    // complete when the statement ends and a scan can take it at once.
    const auto bytes = imaging::toTiffFile(std::span{&raster, 1}, Compression::Group4, dpi);
    std::ofstream{adapterDirectory() / "tray" / name, std::ios::binary}.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The condition waits in a file until the simulator meets it. Tests rely on the file then being
// gone: it tells them that the fault has struck or that a slow scan is under way.
void planFault(const std::string& condition)
{
    std::ofstream{adapterDirectory() / "fault"} << condition << '\n';
}

// A log that does not exist yet counts as no lines.
size_t logLines(std::string_view start)
{
    std::ifstream log{adapterDirectory() / "log"};
    size_t count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.starts_with(start) ? 1 : 0;
    return count;
}

/// The codes of the commands that the engine ran since the last call, in hexadecimal.
std::vector<std::string> commandsSince(size_t& seen)
{
    // The whole log is read each time and the caller's counter moves on: with 2 seen and 5
    // commands logged, the last three come back and the counter becomes 5. The index grows only on
    // COMMAND lines. A call whose result is dropped just skips what was sent so far.
    std::ifstream log{adapterDirectory() / "log"};
    std::vector<std::string> codes;
    size_t index = 0;
    for (std::string line; std::getline(log, line);)
        if (line.starts_with("COMMAND ") && index++ >= seen)
            codes.push_back(line.substr(8, 2));
    seen = index;
    return codes;
}

/// The start's block as the engine took it, in hexadecimal.
std::string startBlock()
{
    // The last START line wins, so after several starts this is the newest block; without any it
    // is empty.
    std::ifstream log{adapterDirectory() / "log"};
    std::string found;
    for (std::string line; std::getline(log, line);)
        if (line.starts_with("START "))
            found = line.substr(6);
    return found;
}

/// A 256-byte block of zeros with the start's code 0 and these big-endian values from byte 32 on.
std::string startBlockWith(std::initializer_list<u32> values)
{
    // Two digits stand for a byte, so 512 digits make the block and digit 64 is byte 32. Each
    // value takes eight digits: 0x01000000 as the first fills digits 64 to 71.
    std::string hex(512, '0');
    size_t at = 64;
    for (const u32 value : values) {
        char word[9];
        std::snprintf(word, sizeof word, "%08X", value);
        hex.replace(at, 8, word);
        at += 8;
    }
    return hex;
}

/// Hexadecimal as the log writes it, with the bytes of every word exchanged, as the display driver takes
/// them.
std::string swappedHex(const std::string& hex)
{
    // Four digits are one word, so CC80 becomes 80CC. The source of both replacements is the
    // untouched input, so the first cannot spoil the second. Doing it twice gives the input back,
    // which is why it serves for reading and for building log text.
    std::string swapped = hex;
    for (size_t at = 0; at + 4 <= hex.size(); at += 4) {
        swapped.replace(at, 2, hex, at + 2, 2);
        swapped.replace(at + 2, 2, hex, at, 2);
    }
    return swapped;
}

/// The block of the display driver's first send, which is the start's, as the library wrote it.
std::string startBlockSentToTheDisplayDriver()
{
    // The prefix is the send function 0x80CC and the length 258 (0x0102), both low byte first.
    // With "ESCAPE " before it, it takes 15 characters, and the block's digits follow.
    std::ifstream log{adapterDirectory() / "log"};
    for (std::string line; std::getline(log, line);)
        if (line.starts_with("ESCAPE CC800201"))
            return swappedHex(line.substr(15));
    return {};
}

/// Loads a whole raster into a plane of its width, straight from its rows.
u16 loadRaster(u32 plane, const imaging::Raster& raster)
{
    // The rows are handed over as they lie in the raster, so the source row length is the raster's
    // own. Sides are narrowed to 16 bits; the rasters here stay far below that.
    DssLoadRecord record;
    record.mode = kLoadModeCopy;
    record.sourceRowBytes = static_cast<u16>(raster.shape.rowBytes());
    record.width = static_cast<u16>(raster.shape.width);
    record.lines = static_cast<u16>(raster.shape.height);
    return DSSLOADPLANE(plane, raster.pels.data(), &record);
}

std::vector<u8> extract(u32 plane, DssArea area)
{
    // The buffer is sized in whole bytes per row, so callers must pass widths that are multiples
    // of eight: 1712 by 2000 needs 214 * 2000 bytes. A failing extract is reported, and the test
    // goes on with the zeroed buffer.
    std::vector<u8> out(size_t{area.width} / 8 * area.lines);
    EXPECT_EQ(DSSEXTRACTAREA(plane, &area, out.data()), 0);
    return out;
}

/// Starts the library, allocates a plane, tells the parent its handle and frees at the parent's word.
HELPER_PROCESS(holdPlane)
{
    // The parent reads two lines, the start's answer and then the allocation's answer with the
    // handle. It sends one word: "free" with a handle and "cancel" get one more line back, another
    // word gets none. Parents must read in this order or both sides wait for each other.
    kernel::attachToMachine();
    test::tellParent(std::to_string(DSSINIT()));
    u32 plane = 0;
    const u16 allocated = DSSALLOCATEPLANE(&plane, 64, 8, 1);
    test::tellParent(std::to_string(allocated) + " " + std::to_string(plane));
    const std::string word = test::awaitParent();
    if (word.starts_with("free "))
        test::tellParent(std::to_string(DSSFREEPLANE(static_cast<u32>(std::stoul(word.substr(5))))));
    else if (word == "cancel")
        test::tellParent(std::to_string(DSSSCANCANCEL()));
    // This second wait keeps the process and its plane alive until the parent has made its checks.
    test::awaitParent();
    DSSFREE();
    return 0;
}

/// Scans one slow sheet; tells the parent when it is about to start, then the scan's answer.
HELPER_PROCESS(scanSlowly)
{
    // The query comes first because DSSSCANSTART needs the scanner type that it finds. "scanning"
    // is written before the scan call, so it does not prove that the scan runs; parents also wait
    // until the planned "slow" condition has been taken up.
    kernel::attachToMachine();
    DSSINIT();
    u16 type = 0, status = 0;
    DssScanSizes sizes;
    DSSSCANQUERY(&type, &status, &sizes);
    u32 plane = 0;
    DSSALLOCATEPLANE(&plane, 1712, 2800, 1);
    test::tellParent("scanning");
    const DssResolution resolution{200, 1, 200, 1};
    DssArea area{0, 0, 1696, 2800};
    test::tellParent(std::to_string(DSSSCANSTART(plane, 1, &resolution, &area)));
    test::awaitParent();
    return 0;
}

// The library is not started in SetUp, so a test can check the answers before a start or change
// the card first. Handles made by plane and scan are not freed one by one.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        install();
    }
    void TearDown() override
    {
        // Starts are counted, so one stop is not enough after two starts. The loop ends at the
        // first refusal, which comes at once when a test has already stopped the library.
        while (DSSFREE() == 0) {
        }
    }

    void start() { ASSERT_EQ(DSSINIT(), 0); }

    // EXPECT is used because a function with a result cannot hold an ASSERT. After a failed
    // allocation the test goes on with whatever handle the call left.
    u32 plane(u16 width, u16 lines, u16 bits = 1)
    {
        u32 handle = 0;
        EXPECT_EQ(DSSALLOCATEPLANE(&handle, width, lines, bits), 0);
        return handle;
    }

    /// Queries the scanner and scans the next sheet into a new plane.
    u16 scan(u32& target, DssArea& area, u32 dpi = 200, u16 width = 1712, u16 lines = 2800)
    {
        // The query finds the scanner type for the start that follows. The scan's answer is
        // returned unchecked, because some tests expect a refusal; the target is a new plane in
        // that case too.
        u16 type = 0, status = 0;
        DssScanSizes sizes;
        EXPECT_EQ(DSSSCANQUERY(&type, &status, &sizes), 0);
        target = plane(width, lines);
        const DssResolution resolution{dpi, 1, dpi, 1};
        return DSSSCANSTART(target, 1, &resolution, &area);
    }
};

TEST_F(Adapter, TheFirstStartFindsTheCardAndLoadsTheMicrocodeOnceForEveryProcess)
{
    // The card can be queried before a start, but the library's information cannot.
    u16 card = 0xFFFF;
    EXPECT_EQ(DSSQUERYCARD(&card), 0);
    EXPECT_EQ(card, 3) << "found, with the scanner and printer port";
    EXPECT_EQ(DSSQUERYINFO(7, &card), code(DssCode::NotStarted));
    start();
    // With this the process has two starts to its name, so below two stops succeed and the third
    // answers NotStarted.
    ASSERT_EQ(DSSINIT(), 0) << "a second start of the process only counts";
    u16 flags = 0;
    EXPECT_EQ(DSSQUERYINFO(7, &flags), 0);
    EXPECT_EQ(flags, 0x2000 | 0x0008 | 0x0004 | 0x0002 | 0x0001);
    u16 kind = 0;
    EXPECT_EQ(DSSQUERYINFO(6, &kind), 0);
    EXPECT_EQ(kind, 2) << "stand-alone";
    u32 free = 0;
    EXPECT_EQ(DSSQUERYINFO(8, &free), 0);
    EXPECT_EQ(free, 0x0200'0000U);
    for (const u16 id : {2, 3, 9})
        EXPECT_EQ(DSSQUERYINFO(id, &kind), code(DssCode::OutOfRange)) << id;
    EXPECT_EQ(DSSCHECK(), 0);
    EXPECT_EQ(DSSCHECKSEM(), code(DssCode::NoSemaphoreSegment));

    auto other = test::Process::helper("holdPlane");
    EXPECT_EQ(other.readLine(), "0");
    EXPECT_EQ(other.readLine().substr(0, 2), "0 ");
    // One START line in the log, although two processes have called DSSINIT by now.
    EXPECT_EQ(logLines("START"), 1U) << "the second process found the adapter started";
    other.writeLine("done");
    other.writeLine();
    EXPECT_EQ(other.wait(), 0);

    EXPECT_EQ(DSSFREE(), 0);
    EXPECT_EQ(DSSFREE(), 0);
    EXPECT_EQ(DSSFREE(), code(DssCode::NotStarted));
    start();
    // The adapter starts anew only because the helper has ended and both starts of this process
    // have been taken back.
    EXPECT_EQ(logLines("START"), 2U) << "after the last stop the adapter starts again";
}

TEST_F(Adapter, AStartMakesAQueueOnlyForAThreadWithoutOneAndItsStopEndsThatOne)
{
    // A queue belongs to a thread, so the first half runs on a thread of its own that has none. A
    // second queue on one thread is refused, which shows that the start made one; after the stop
    // the thread can make its own.
    std::thread{[] {
        ASSERT_EQ(DSSINIT(), 0);
        const win::MessageQueue second;
        EXPECT_FALSE(second) << "the start made the thread's queue";
        EXPECT_EQ(DSSFREE(), 0);
        const win::MessageQueue after;
        EXPECT_TRUE(after) << "the stop ended it";
    }}.join();
    const win::MessageQueue own;
    ASSERT_TRUE(own);
    start();
    EXPECT_EQ(DSSFREE(), 0);
    // Had the stop ended the queue that this thread made for itself, the posted message could not
    // be taken out again.
    ASSERT_TRUE(own.post(0x7777));
    EXPECT_TRUE(win::peekMessage({}, 0x7777)) << "the thread's own queue goes on";
}

TEST_F(Adapter, PlanesKeepADenseTableAndBelongToTheirProcess)
{
    start();
    u32 handle = 0;
    // 1700 pels of one bit end in the middle of a byte and are refused. The two planes below have
    // widths that fill whole bytes at two bits: 1704 gives 426 and 1708 gives 427.
    EXPECT_EQ(DSSALLOCATEPLANE(&handle, 1700, 10, 1), code(DssCode::OutOfRange));
    const u32 first = plane(1704, 10, 2);
    const u32 second = plane(1708, 10, 2);
    const u32 third = plane(64, 16);
    EXPECT_THAT((std::vector<u32>{first, second, third}), ::testing::ElementsAre(1, 2, 3));
    // Handles and slots part here: the third plane keeps handle 3 while the table closes up. The
    // freed handle must then be refused instead of reaching the plane that moved into its slot.
    EXPECT_EQ(DSSFREEPLANE(second), 0);
    EXPECT_EQ(DSSFREEPLANE(second), code(DssCode::NotOwner));

    // The third plane now has slot 2: a box drawn through its handle lands in it.
    EXPECT_EQ(DSSDRAWBOX(third, 8, 2, 16, 3, 0), 0);
    const auto pels = extract(third, {0, 0, 64, 16});
    for (u32 y = 0; y < 16; ++y)
        for (u32 byte = 0; byte < 8; ++byte)
            EXPECT_EQ(pels[y * 8 + byte], y >= 2 && y < 5 && (byte == 1 || byte == 2) ? 0xFF : 0x00)
                << y << ' ' << byte;
    DssBlankRecord blank;
    blank.left = 8;
    blank.top = 3;
    blank.width = 8;
    blank.lines = 1;
    EXPECT_EQ(DSSBLANKAREA(third, &blank), 0);
    EXPECT_EQ(extract(third, {8, 3, 8, 1}), std::vector<u8>{0x00});
    EXPECT_EQ(DSSCLEARPLANE(third, 0), 0);
    EXPECT_EQ(extract(third, {0, 2, 64, 1}), std::vector<u8>(8, 0));

    auto other = test::Process::helper("holdPlane");
    ASSERT_EQ(other.readLine(), "0");
    // Handles go on counting across processes: 1 to 3 were given out, so the helper gets 4
    // although 2 is free again.
    ASSERT_EQ(other.readLine(), "0 4");
    other.writeLine("free " + std::to_string(third));
    EXPECT_EQ(other.readLine(), std::to_string(code(DssCode::NotOwner)));
    other.writeLine();
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(DSSLOCKPLANE(third), 0);
    EXPECT_EQ(DSSUNLOCKPLANE(third), 0);
    // Handle 4 was the helper's, so it is not valid here.
    EXPECT_EQ(DSSUNLOCKPLANE(4), code(DssCode::NotOwner));
}

TEST_F(Adapter, TheNineteenPlanesAreSharedAndThoseOfEndedProcessesComeBack)
{
    start();
    auto other = test::Process::helper("holdPlane");
    ASSERT_EQ(other.readLine(), "0");
    ASSERT_EQ(other.readLine(), "0 1");
    // With the helper's plane these 18 fill the table of nineteen, so the next request has no room
    // whichever process makes it.
    for (int i = 0; i < 18; ++i)
        plane(64, 4);
    u32 refused = 7;
    // The handle starts at 7 so that the zero shows a refused allocation clearing it.
    EXPECT_EQ(DSSALLOCATEPLANE(&refused, 64, 4, 1), code(DssCode::NoRoom));
    EXPECT_EQ(refused, 0U);
    // A killed process cannot stop the library or free its plane, so the next allocation has to
    // take the plane back by itself.
    other.kill();
    EXPECT_EQ(DSSALLOCATEPLANE(&refused, 64, 4, 1), 0) << "the killed process's plane was freed";
}

TEST_F(Adapter, LoadsAndExtractsGiveThePelsBackAtEveryPlaceAndRefuseAreasOutsideThePlane)
{
    start();
    const imaging::Raster page = pattern(1696, 400);
    const u32 target = plane(1696, 400);
    ASSERT_EQ(loadRaster(target, page), 0);
    EXPECT_EQ(extract(target, {0, 0, 1696, 400}), page.pels) << "whole rows, in one read";
    // The area starts one byte in and ten lines down, and its 1600 pels make rows of 200 bytes;
    // hence the offset 1 and the row y + 10 in the comparison.
    const std::vector<u8> inner = extract(target, {8, 10, 1600, 300});
    for (u32 y = 0; y < 300; ++y)
        ASSERT_EQ(0, std::memcmp(inner.data() + y * 200, page.row(y + 10).data() + 1, 200)) << y;

    // A source of wider rows, placed a byte in and four lines down, then ORed over.
    const imaging::Raster wide = pattern(240, 20, 1);
    const u32 small = plane(256, 30);
    DssLoadRecord record;
    record.mode = kLoadModeCopy;
    record.sourceRowBytes = 30;
    record.sourceLeft = 16;
    record.width = 200;
    record.lines = 20;
    record.targetLeft = 8;
    record.targetTop = 4;
    ASSERT_EQ(DSSLOADPLANE(small, wide.pels.data(), &record), 0);
    const auto pels = extract(small, {0, 0, 256, 30});
    for (u32 y = 0; y < 30; ++y)
        for (u32 byte = 0; byte < 32; ++byte) {
            const bool inside = y >= 4 && y < 24 && byte >= 1 && byte < 26;
            ASSERT_EQ(pels[y * 32 + byte], inside ? wide.row(y - 4)[byte + 1] : 0) << y << ' ' << byte;
        }

    const DssArea outside[] = {{0, 0, 264, 1}, {0, 29, 256, 2}, {200, 0, 64, 1}};
    for (const DssArea& area : outside) {
        std::vector<u8> out(64 * 4);
        EXPECT_EQ(DSSEXTRACTAREA(small, &area, out.data()), code(DssCode::OutOfRange)) << area.left;
    }
    // An area without width is refused even though it lies inside the plane.
    const u32 narrow = plane(4, 8, 4);
    std::vector<u8> none(8);
    const DssArea tiny{0, 0, 0, 1};
    EXPECT_EQ(DSSEXTRACTAREA(narrow, &tiny, none.data()), code(DssCode::OutOfRange));
}

/// The bytes of a plane of any depth, read from the adapter's memory where its geometry says they are.
std::vector<u8> planeBytes(u32 rowBytes, u32 lines, u16 slot)
{
    // Asks the adapter for the plane's geometry and takes the address from bytes 24 to 27 of the
    // reply, high byte first. The argument is the slot, not the handle; the two differ once a
    // lower plane has been freed. Reading through the run time leaves DSSEXTRACTAREA out of the
    // check.
    std::array<u8, 256> block{};
    block[5] = 0x98;
    block[7] = static_cast<u8>(slot);
    EXPECT_EQ(DSSCMD(block.data()), 0);
    const u32 address = u32{block[24]} << 24 | u32{block[25]} << 16 | u32{block[26]} << 8 | block[27];
    // Being static, the module is loaded on the first call and stays bound for later ones.
    static const auto runtime = kernel::Module::load("VXRFS");
    std::vector<u8> bytes(size_t{rowBytes} * lines);
    ReadRecord read{0, bytes.data(), address, static_cast<u32>(bytes.size())};
    EXPECT_EQ((*runtime->entry<RuntimeCall>("VXCREADBYTES"))(&read), 0U);
    return bytes;
}

TEST_F(Adapter, RowsOfFourBitsInLongerSourceRowsLoadWithoutShearing)
{
    start();
    // A plane row is 64 * 4 / 8 = 32 bytes but a source row is 40, so the loader must skip 8 bytes
    // after each row. If it ran the rows together, row 1 would begin at source byte 32 instead of
    // 40.
    const u32 target = plane(64, 10, 4);
    std::vector<u8> source(40 * 10);
    // Seven shares no factor with 256, so two bytes less than 256 apart never have the same value,
    // and a shifted row cannot match by chance.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<u8>(i * 7 + 1);
    DssLoadRecord record;
    record.mode = kLoadModeCopy;
    record.bitsPerPel = 4;
    record.sourceRowBytes = 40;
    record.width = 64;
    record.lines = 10;
    ASSERT_EQ(DSSLOADPLANE(target, source.data(), &record), 0);
    const std::vector<u8> loaded = planeBytes(32, 10, 1);
    for (u32 y = 0; y < 10; ++y)
        ASSERT_EQ(0, std::memcmp(loaded.data() + y * 32, source.data() + y * 40, 32)) << "row " << y;
}

TEST_F(Adapter, ALoadRefusesACardThatTakesNothingOrMoreThanItWasGiven)
{
    start();
    const imaging::Raster page = pattern(64, 40);
    const u32 target = plane(64, 40, 1);
    // Both conditions must give the same refusal. That the fault file is gone proves the refusal
    // came from the planned condition; the load after the loop then shows that a refused one
    // leaves the library usable.
    for (const char* condition : {"short", "long"}) {
        planFault(condition);
        EXPECT_EQ(loadRaster(target, page), code(DssCode::LoadTooWide)) << condition;
        EXPECT_FALSE(fs::exists(adapterDirectory() / "fault")) << condition << " was never met";
    }
    ASSERT_EQ(loadRaster(target, page), 0) << "the lock was left free";
    EXPECT_EQ(extract(target, {0, 0, 64, 40}), page.pels);
}

TEST_F(Adapter, AnEncodedPlaneDecodesToTheSamePelsAndCutDataAnswersThirteen)
{
    start();
    const imaging::Raster page = pattern(1696, 2200);
    const u32 source = plane(1696, 2200);
    ASSERT_EQ(loadRaster(source, page), 0);

    DssEncodeRecord encodeRecord;
    DssEncodeOutput output;
    u32 size = 0;
    ASSERT_EQ(DSSENCODE(source, &encodeRecord, &output, &size), 0);
    // The block came from the library and now belongs to the test, so it is freed when this goes
    // out of scope.
    const kernel::SegmentPtr<u8> owned{output.data};
    EXPECT_EQ(kernel::segmentSize(output.data).valueOr(0), size) << "shrunk to what it holds";
    const std::span<const u8> coded{output.data, size};
    // The coded bytes are checked with the imaging library's decoder, independently of the
    // adapter's own decoding below.
    EXPECT_EQ(imaging::decode(coded, Compression::Group4, page.shape), page);

    // Data arrives in pieces of up to 32,768 bytes, the exchange area's size. A room of 40,000
    // takes the first piece but not the second, so the answer is OutputTooSmall and the size tells
    // how much was delivered.
    std::vector<u8> small(40'000);
    u32 room = static_cast<u32>(small.size());
    DssEncodeOutput given{small.data()};
    ASSERT_GT(size, 32'768U);
    EXPECT_EQ(DSSENCODE(source, &encodeRecord, &given, &room), code(DssCode::OutputTooSmall));
    EXPECT_EQ(room, 32'768U) << "the bytes produced before the room ran out";

    const u32 target = plane(1696, 2200);
    DssDecodeRecord record;
    record.kind = 3;
    record.sourceWidth = record.targetWidth = 1696;
    record.sourceLines = record.targetLines = 2200;
    ASSERT_EQ(DSSDECODE(target, coded.data(), size, &record), 0);
    EXPECT_EQ(extract(target, {0, 0, 1696, 2200}), page.pels);

    EXPECT_EQ(DSSDECODE(target, coded.data(), size / 2, &record), code(DssCode::BadState));
    // With no bytes to send, the null pointer is accepted. The next call has data again but a
    // target width of 0, which is refused.
    record.kind = kRawRows;
    EXPECT_EQ(DSSDECODE(target, nullptr, 0, &record), 0) << "nothing to send";
    record.targetWidth = 0;
    EXPECT_EQ(DSSDECODE(target, coded.data(), size, &record), code(DssCode::OutOfRange));
    // The call is refused for a ratio of 3 to 1; the ratios 1 and 2 are drawn in the presentation
    // text test.
    const u16 ratio[] = {3, 1};
    DssTextRequest text;
    text.plane = target;
    text.ratio = ratio;
    EXPECT_EQ(DSSDECODEPTOCA(&text), code(DssCode::NotAccepted));
}

TEST_F(Adapter, ASheetIsScannedIntoThePlaneAndAnEmptyTrayIsNoPage)
{
    start();
    const u32 early = plane(64, 8);
    EXPECT_EQ(DSSSCANRESMOD(early, 0), code(DssCode::BadResolution)) << "nothing to reduce before a scan";
    const imaging::Raster sheet = pattern(1696, 2000, 2);
    putInTray("a.tif", sheet);
    u32 target = 0;
    DssArea area{0, 0, 1696, 2800};
    ASSERT_EQ(scan(target, area), 0);
    // The width is that of the plane's rows, 1712, and not the sheet's 1696; only the lines come
    // from the sheet.
    EXPECT_EQ(area.width, 1712);
    EXPECT_EQ(area.lines, 2000) << "a short sheet gives its own lines";
    const std::vector<u8> pels = extract(target, {0, 0, 1712, 2000});
    // A plane row has 214 bytes and a sheet row 212, so each step in the plane is longer than what
    // is compared. The lines are sampled, one in 97.
    for (u32 y = 0; y < 2000; y += 97)
        ASSERT_EQ(0, std::memcmp(pels.data() + y * 214, sheet.row(y).data(), 212)) << y;
    u16 lines = 0;
    EXPECT_EQ(DSSQUERYINFO(5, &lines), 0);
    // After the scan this value is half of the 2000 lines.
    EXPECT_EQ(lines, 1000);
    u16 width = 0;
    EXPECT_EQ(DSSQUERYINFO(4, &width), 0);
    EXPECT_EQ(width, 864);

    const u32 reduced = plane(856, 1400);
    EXPECT_EQ(DSSSCANRESMOD(reduced, 0), 0);
    DssArea again{0, 0, 1696, 2800};
    u32 next = 0;
    // The first scan used up the only sheet, so this one finds the tray empty.
    EXPECT_EQ(scan(next, again), code(DssCode::NoPageScanned));

    const DssResolution uneven{200, 1, 300, 1};
    EXPECT_EQ(DSSSCANSTART(next, 1, &uneven, &again), code(DssCode::BadResolution));
    // The resolution is still uneven, but the kind is checked first, so BadKind is the answer.
    EXPECT_EQ(DSSSCANSTART(next, 2, &uneven, &again), code(DssCode::BadKind));
    planFault("jam");
    putInTray("b.tif", sheet);
    const DssResolution even{200, 1, 200, 1};
    // A jam answers NoPage, unlike the empty tray's NoPageScanned, even though a sheet lies in the
    // tray. The plane from the refused scan is used again.
    EXPECT_EQ(DSSSCANSTART(next, 1, &even, &again), code(DssCode::NoPage));
    EXPECT_EQ(DSSSCANUNLOCK(), 0);
}

TEST_F(Adapter, APlaneIsPrintedWholeAndTurnedForTheCrossPaper)
{
    start();
    u16 type = 0, status = 0;
    // Must come before the first page: DSSPRINTPAGE does not look for a printer itself.
    ASSERT_EQ(DSSPRINTQUERY(&type, &status), 0);
    EXPECT_EQ(type, 1);
    const imaging::Raster page = pattern(320, 200);
    const u32 source = plane(320, 200);
    ASSERT_EQ(loadRaster(source, page), 0);
    const DssArea area{0, 0, 320, 200};
    const u16 upright[] = {1, 1};
    // For printer 1 these words carry a quarter turn, and 5, 6 below has a rule for printer 2
    // only.
    const u16 across[] = {6, 5};
    const u16 unknown[] = {5, 6};
    EXPECT_EQ(DSSPRINTPARMS(3), code(DssCode::NotAccepted));
    EXPECT_EQ(DSSPRINTDRAWERS(2), code(DssCode::NotAccepted));
    EXPECT_EQ(DSSPRINTPAGE(source, &area, unknown), code(DssCode::NotAccepted));
    const DssArea tooLarge{0, 0, 321, 200};
    EXPECT_EQ(DSSPRINTPAGE(source, &tooLarge, upright), code(DssCode::NotAccepted));
    ASSERT_EQ(DSSPRINTPAGE(source, &area, upright), 0);
    ASSERT_EQ(DSSPRINTPAGE(source, &area, across), 0);
    const auto sheets = devices::sheetsIn(adapterDirectory() / "out");
    ASSERT_EQ(sheets.size(), 2U);
    EXPECT_EQ(devices::readSheet(sheets[0]), page);
    const auto turned = devices::readSheet(sheets[1]);
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->shape.width, 200U);
    EXPECT_EQ(turned->pel(199 - 7, 11), page.pel(11, 7));
}

/// The codes behind the 205s of failed starts, from the system trace, oldest first.
std::vector<u16> startFailures()
{
    // DSSINIT answers StartFailed whatever went wrong, so tests learn the cause from the trace.
    // Fields are split at blanks: the fifth must be 240, and the sixth is the code. Without a
    // trace file the list is empty.
    const auto trace = kernel::readWholeFile(kernel::traceFilePath());
    std::vector<u16> codes;
    if (!trace)
        return codes;
    std::istringstream lines{std::string{trace->begin(), trace->end()}};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields{line};
        std::string date, time, process, thread, major, minor;
        fields >> date >> time >> process >> thread >> major >> minor;
        if (major == "240")
            codes.push_back(static_cast<u16>(std::stoul(minor)));
    }
    return codes;
}

/// Starts the library in a helper process, which a fault kills at the start command: the microcode is
/// loaded and the adapter lock held.
HELPER_PROCESS(dieInStart)
{
    kernel::attachToMachine();
    // The process filter keeps the fault to this helper, so the parent's own calls are not hit.
    // The helper returns an answer only if the fault does not strike.
    t::injectFault({.action = t::FaultAction::Die,
                    .site = t::FaultSite::Device,
                    .process = kernel::currentProcessId(),
                    .pathPart = "ADAPTER EXEC"});
    return DSSINIT();
}

/// Starts the library, allocates a plane and is killed in the middle of loading it.
HELPER_PROCESS(dieInLoad)
{
    kernel::attachToMachine();
    DSSINIT();
    u32 plane = 0;
    DSSALLOCATEPLANE(&plane, 1696, 400, 1);
    // Planted after the allocation, so the call count starts with the load. The 84,800 bytes do
    // not fit into two exchange areas of 32,768, which leaves the third command inside the load.
    t::injectFault({.action = t::FaultAction::Die,
                    .atCall = 3,
                    .site = t::FaultSite::Device,
                    .process = kernel::currentProcessId(),
                    .pathPart = "ADAPTER EXEC"});
    const std::vector<u8> rows(212 * 400, 0x5A);
    DssLoadRecord record;
    record.mode = kLoadModeCopy;
    record.sourceRowBytes = 212;
    record.width = 1696;
    record.lines = 400;
    return DSSLOADPLANE(plane, rows.data(), &record);
}

TEST_F(Adapter, AStartThatFailsSaysWhyLeavesNoCountAndTheLibraryStartsLater)
{
    const std::string table = std::string{kFiles} + "\\" + std::string{kTableFiles[1]};
    // The table file is kept in memory, so the case that deletes it can put it back for the start
    // that must succeed.
    const auto kept = kernel::readWholeFile(table);
    ASSERT_TRUE(kept);
    // Each case breaks one step of the start, names the code expected in the trace and mends the
    // damage. Where the fault is planned through the simulator's file there is nothing to mend,
    // since meeting it uses it up.
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mend;
        u16 failure;
    };
    const Case cases[] = {
        {"ports refused", [] { t::injectFault({.site = t::FaultSite::Device, .pathPart = "PORTS"}); },
         [] { t::clearFault(); }, code(DssCode::NoAdapter)},
        {"a table file missing", [&] { ASSERT_EQ(kernel::deleteFile(table), kernel::Error::None); },
         [&] { ASSERT_EQ(kernel::writeWholeFile(table, *kept), kernel::Error::None); },
         code(DssCode::FileMissing)},
        {"no confirmation", [] { planFault("start"); }, [] {}, code(DssCode::NotConfirmed)},
        {"a run-time call fails",
         [] { t::injectFault({.site = t::FaultSite::Device, .pathPart = "ADAPTER EXEC"}); },
         [] { t::clearFault(); }, 2},
    };
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.what);
        failing.breakIt();
        // Counted before the attempt, because the rounds of this loop share one log.
        const size_t loads = logLines("LOAD ImagDevS");
        EXPECT_EQ(DSSINIT(), code(DssCode::StartFailed));
        const std::vector<u16> failures = startFailures();
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures.back(), failing.failure);
        if (failing.failure == code(DssCode::FileMissing)) {
            EXPECT_EQ(logLines("LOAD ImagDevS"), loads + 1) << "the microcode was loaded before the tables";
        }
        failing.mend();
        // One start and one stop must balance. If the failed start had left a count, the second
        // stop would succeed.
        ASSERT_EQ(DSSINIT(), 0);
        EXPECT_EQ(DSSFREE(), 0);
        EXPECT_EQ(DSSFREE(), code(DssCode::NotStarted)) << "the failed start left no count";
    }
    u16 card = 7;
    t::injectFault({.site = t::FaultSite::Device, .pathPart = "PORTS"});
    EXPECT_EQ(DSSQUERYCARD(&card), code(DssCode::NoAdapter));
    EXPECT_EQ(card, 0);
    t::clearFault();

    // A process killed in its start leaves the lock and a half-started adapter to the next.
    auto dying = test::Process::helper("dieInStart");
    // 128 plus 9 is how an end by signal 9 is reported, so the helper died from the kill and did
    // not return.
    EXPECT_EQ(dying.wait(), 128 + 9) << "killed";
    start();
    u32 handle = 0;
    t::injectFault({.site = t::FaultSite::Device, .pathPart = "ADAPTER EXEC"});
    EXPECT_EQ(DSSALLOCATEPLANE(&handle, 64, 8, 1), 2) << "the run time's low word";
    t::clearFault();
    EXPECT_EQ(DSSALLOCATEPLANE(&handle, 64, 8, 1), 0);

    // One killed between the pieces of a load leaves the lock, and its plane is given back.
    auto loading = test::Process::helper("dieInLoad");
    EXPECT_EQ(loading.wait(), 128 + 9) << "killed";
    // This process already holds one plane, so 18 more make the full nineteen. The last one fits
    // only if the dead helper's plane was taken back.
    for (int more = 0; more < 18; ++more)
        ASSERT_EQ(DSSALLOCATEPLANE(&handle, 64, 8, 1), 0) << more;
}

// A set-up that fails on its way, in a read or in a write, says which and leaves the card in the machine,
// the display driver and the board's memory usage as they were.
TEST_F(Adapter, ASetUpThatFailsLeavesTheAdapterAsItWasAndSaysWhatFailed)
{
    const kernel::Profile system = kernel::Profile::system();
    // Set to a value that a display-type set-up replaces with MINIMUM, so a change left behind by
    // a failed one would show.
    ASSERT_EQ(system.writeText("SH_GRAPHICS_BOARD", "MEMORYUSAGE", "FULL"), kernel::Error::None);
    const std::vector<kernel::CardSetting> cards = kernel::installedCards();
    const std::string driver = win::displayDriver();
    // Each case fails the set-up at another place: reading a source file, writing an adapter file
    // and writing the system profile. The last column is the start of the message that must name
    // what failed.
    const struct {
        t::FaultSite site;
        const char* pathPart;
        const char* said;
    } cases[] = {
        {t::FaultSite::Read, "share/QORN3338.HLP", "cannot read "},
        {t::FaultSite::Write, "ADAPTER/QORNADMN.HLP", "cannot write C:\\ADAPTER\\QORNADMN.HLP: "},
        {t::FaultSite::Write, "profiles/system.ini", "cannot write the board's memory usage: "},
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.pathPart);
        t::injectFault({.site = failing.site, .pathPart = failing.pathPart});
        const auto problem = installAdapter({4, 1, 2, Transport::DisplayType}, kFiles);
        // Checked before the fault is cleared: without it, a set-up that failed for another reason
        // could pass as this case.
        EXPECT_TRUE(t::faultHappened());
        t::clearFault();
        ASSERT_TRUE(problem);
        EXPECT_THAT(*problem, ::testing::StartsWith(failing.said));
        EXPECT_EQ(kernel::installedCards(), cards);
        EXPECT_EQ(win::displayDriver(), driver);
        EXPECT_EQ(system.readText("SH_GRAPHICS_BOARD", "MEMORYUSAGE"), "FULL");
    }
    start();
    EXPECT_EQ(cardParameter("scanner"), 5U) << "the adapter that was set up before still serves";
}

TEST_F(Adapter, ACancelFromAnotherProcessEndsARunningScanAndAKilledScannerFreesTheLock)
{
    start();
    putInTray("a.tif", pattern(1696, 2200));
    planFault("slow");
    auto scanner = test::Process::helper("scanSlowly");
    ASSERT_EQ(scanner.readLine(), "scanning");
    // The fault file disappears when the scan has begun, so the cancel cannot come too early. The
    // helper's line alone was written before its scan call.
    ASSERT_TRUE(test::eventually([] { return !fs::exists(adapterDirectory() / "fault"); }));
    EXPECT_EQ(DSSSCANCANCEL(), 0);
    // This is what the helper's own DSSSCANSTART returned, so the cancel ended the scan from
    // outside.
    EXPECT_EQ(scanner.readLine(), std::to_string(code(DssCode::ScanCancelled)));
    scanner.writeLine();
    EXPECT_EQ(scanner.wait(), 0);

    planFault("slow");
    auto killed = test::Process::helper("scanSlowly");
    ASSERT_EQ(killed.readLine(), "scanning");
    ASSERT_TRUE(test::eventually([] { return !fs::exists(adapterDirectory() / "fault"); }));
    killed.kill();
    u32 target = 0;
    DssArea area{0, 0, 1696, 2800};
    // Only one sheet was ever put in the tray. That it is scanned now, with all its 2200 lines,
    // shows that neither the cancelled nor the killed scan used it up.
    EXPECT_EQ(scan(target, area), 0) << "the lock and the sheet are there for the next";
    EXPECT_EQ(area.lines, 2200);
}

TEST_F(Adapter, TheDisplayWindowsShowPlanesTurnedAndSelectOnlyWhatTheyNeed)
{
    start();
    u16 created = 0;
    EXPECT_EQ(DSSWINCREATE(1, &created), code(DssCode::NoWindows)) << "before the display is enabled";
    size_t seen = 0;
    // Drops the commands of the start, so the next call lists only those of enabling the display.
    commandsSince(seen);
    // The type starts at 9 so that the 3 read below is known to be written by the call.
    u16 mode = 2, type = 9;
    ASSERT_EQ(DSSDISPLAYENABLE(&mode, &type), 0);
    EXPECT_EQ(type, 3) << "the two-page display";
    EXPECT_THAT(commandsSince(seen), ::testing::ElementsAre("42", "40", "58", "43"));

    // Window 3 is 1600 pels wide and does not go together with window 1, so that one is refused
    // until it is destroyed. Windows 1 and 2 can then be open side by side.
    ASSERT_EQ(DSSWINCREATE(3, &created), 0);
    EXPECT_EQ(DSSWINCREATE(1, &created), code(DssCode::WindowOpen));
    EXPECT_EQ(DSSWINCREATE(4, &created), code(DssCode::WindowTypeRefused));
    DssWindowSize size;
    ASSERT_EQ(DSSQUERYWININFO(3, 3, &size), 0);
    EXPECT_EQ(size.width, 1600U);
    EXPECT_EQ(size.height, 1100U);
    ASSERT_EQ(DSSWINDESTROY(3), 0);
    EXPECT_EQ(DSSWINCLEAR(1), code(DssCode::WindowNotOpen));
    ASSERT_EQ(DSSWINCREATE(1, &created), 0);
    ASSERT_EQ(DSSQUERYWININFO(3, 1, &size), 0);
    EXPECT_EQ(size.width, 728U);
    EXPECT_EQ(DSSQUERYWININFO(3, 2, &size), code(DssCode::OutOfRange));
    ASSERT_EQ(DSSWINCREATE(2, &created), 0);
    u16 open = 0;
    ASSERT_EQ(DSSQUERYWININFO(2, 0, &open), 0);
    EXPECT_EQ(open, 3);
    commandsSince(seen);
    EXPECT_TRUE(commandsSince(seen).empty()) << "opening and closing send nothing";

    const imaging::Raster page = pattern(1000, 1200);
    const u32 shown = plane(1000, 1200);
    ASSERT_EQ(loadRaster(shown, page), 0);
    commandsSince(seen);
    const auto window = [](int number) {
        return devices::readSheet(adapterDirectory() / ("window" + std::to_string(number) + ".pbm"));
    };
    // Window 1 shows the plane from pel 40 of line 16 at its corner; window 2 shows it turned a quarter.
    ASSERT_EQ(DSSWINDISPLAY(1, shown, 0, 0, 40, 16, 0), 0);
    // The library remembers what is selected. The first display sends 73 and 72 before the drawing
    // command, the second on the same plane drops 73, and the third on the same window drops 72 as
    // well. The last argument decides between 9F and 99.
    EXPECT_THAT(commandsSince(seen), ::testing::ElementsAre("73", "72", "99"));
    ASSERT_EQ(DSSWINDISPLAY(2, shown, 90, 0, 0, 0, 1), 0);
    EXPECT_THAT(commandsSince(seen), ::testing::ElementsAre("72", "9F"));
    ASSERT_EQ(DSSWINDISPLAY(2, shown, 90, 0, 0, 0, 0), 0);
    EXPECT_THAT(commandsSince(seen), ::testing::ElementsAre("99"));
    EXPECT_EQ(DSSWINDISPLAY(2, shown, 45, 0, 0, 0, 0), code(DssCode::OutOfRange));
    EXPECT_EQ(DSSWINDISPLAY(2, shown + 1, 0, 0, 0, 0, 0), code(DssCode::NotOwner));
    const auto first = window(1);
    const auto second = window(2);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->shape.width, 728U);
    ASSERT_EQ(second->shape.width, 864U);
    // The points include the window's corners, and with the offset 40, 16 all of them stay inside
    // the plane of 1000 by 1200.
    for (const auto& [x, y] : {std::pair{0U, 0U}, {3U, 5U}, {500U, 700U}, {727U, 1099U}, {123U, 1000U}})
        EXPECT_EQ(first->pel(x, y), page.pel(x + 40, y + 16)) << x << ' ' << y;
    // Turned clockwise: the plane's lower left corner comes to the window's upper left.
    for (const auto& [x, y] : {std::pair{0U, 0U}, {7U, 9U}, {863U, 999U}, {500U, 300U}})
        EXPECT_EQ(second->pel(x, y), page.pel(y, 1199 - x)) << x << ' ' << y;
    EXPECT_EQ(second->pel(100, 1050), 0) << "below the turned plane";

    ASSERT_EQ(DSSWINCLEAR(1), 0);
    // Window 2 was the last one drawn in, so window 1 has to be selected again with 72 before it
    // is cleared.
    EXPECT_THAT(commandsSince(seen), ::testing::ElementsAre("72", "10"));
    EXPECT_EQ(window(1)->pels, std::vector<u8>(91 * 1100, 0));
    // The place-holder is centred in the window of 728 by 1100: (728 - 100) / 2 = 314 and (1100 -
    // 60) / 2 = 520 give its corner, and 364, 550 is its middle.
    ASSERT_EQ(DSSWINSETPHOLDER(0, 100, 60), 0);
    ASSERT_EQ(DSSWINSHOWPHOLDER(0, 1), 0);
    ASSERT_EQ(DSSWINSHOWPHOLDER(0, 1), 0);
    EXPECT_THAT(commandsSince(seen), ::testing::ElementsAre("9A", "70")) << "the stored state sends nothing";
    EXPECT_EQ(window(1)->pel(314, 520), 1) << "the place-holder's frame";
    EXPECT_EQ(window(1)->pel(364, 550), 0) << "inside it";
}

TEST_F(Adapter, TheDisplayDriversOwnTransportGivesTheSamePelsAndSendsItsRecordsAsTheyStand)
{
    install({.transport = Transport::DisplayDriver});
    start();
    u16 flags = 0;
    EXPECT_EQ(DSSQUERYINFO(7, &flags), 0);
    EXPECT_EQ(flags, 0x4000 | 0x0008 | 0x0004 | 0x0002 | 0x0001)
        << "the display driver's mode, 3,000,000 bytes";

    // Planes, coding and printing through this transport are in EveryTransport; here its scan and records.
    const imaging::Raster sheet = pattern(1696, 500, 1);
    putInTray("a.tif", sheet);
    u32 scanned = 0;
    DssArea area{0, 0, 1696, 2800};
    ASSERT_EQ(scan(scanned, area), 0);
    EXPECT_EQ(area.lines, 500);
    EXPECT_EQ(0, std::memcmp(extract(scanned, {0, 100, 1712, 1}).data(), sheet.row(100).data(), 212));

    // Every escape of the start as the driver got it, the pieces with the bytes that they point to: the code
    // and the data of the microcode file, the two tables, the start command's block and its receive.
    const auto fileBody = [](std::string_view name) {
        // The file's first byte is the length of a heading, and the body starts two bytes plus
        // that length in: a first byte of 30 puts it at byte 32. The cast stops a value above 127
        // from becoming negative.
        const auto bytes = kernel::readWholeFile(std::string{kFiles} + "\\" + std::string{name});
        EXPECT_TRUE(bytes && bytes->size() > 2);
        return bytes ? bytes->substr(2 + static_cast<u8>((*bytes)[0])) : std::string{};
    };
    const auto piece = [](u16 kind, std::string_view bytes, u32 address) {
        // Builds the record as the log shows it: function, kind, length and address with the low
        // byte first, then the bytes of the piece in place of the pointer. Kind 0xE800 thus
        // appears as 00E8.
        std::vector<u8> record{0xCC,
                               0x00,
                               static_cast<u8>(kind),
                               static_cast<u8>(kind >> 8),
                               static_cast<u8>(bytes.size()),
                               static_cast<u8>(bytes.size() >> 8)};
        for (int shift = 0; shift < 32; shift += 8)
            record.push_back(static_cast<u8>(address >> shift));
        record.insert(record.end(), bytes.begin(), bytes.end());
        return devices::hexOf(record);
    };
    const std::string image = fileBody(kDisplayMicrocodeFile);
    ASSERT_GT(image.size(), 28U);
    const auto bigEndian = [&](size_t at, size_t size) {
        u32 value = 0;
        // Without the cast, a byte above 127 would be sign-extended and set all the higher bits of
        // the value.
        for (size_t i = 0; i < size; ++i)
            value = value << 8 | static_cast<u8>(image[at + i]);
        return value;
    };
    // The image starts with 28 bytes of heading: the code's length is in bytes 4 to 7, the data's
    // in 10 and 11. The code follows the heading, the data follows the code, and together they
    // must fill the file exactly.
    const u32 codeLength = bigEndian(4, 4);
    const u32 dataLength = bigEndian(10, 2);
    ASSERT_EQ(image.size(), 28 + codeLength + dataLength);
    ASSERT_LE(codeLength, 32'768U) << "the code goes in one piece";
    // The order matters. The control record with 5 stands between code and data, the tables come
    // before the start's block, and the receive is last. The first table's address, 0x0074C000, is
    // the exchange area's 0x00710000 plus its 0x0003C000 bytes.
    const std::vector<std::string> expected{
        piece(0xE000, std::string_view{image}.substr(28, codeLength), 0),
        "CC2000000500",
        piece(0xE800, std::string_view{image}.substr(28 + codeLength), 0x0070'0000),
        piece(0xE800, fileBody(kTableFiles[0]), 0x0074'C000),
        piece(0xE800, fileBody(kTableFiles[1]), 0x0074'E000),
        "CC800201" + swappedHex(startBlockWith({0, 0, 0x0071'0000, 0x0003'C000, 0x0010'0000, 0x0010'0000})),
        "CC4040000000",
    };
    const auto escapes = [] {
        std::ifstream log{adapterDirectory() / "log"};
        std::vector<std::string> found;
        for (std::string line; std::getline(log, line);)
            if (line.starts_with("ESCAPE "))
                found.push_back(line.substr(7));
        return found;
    };
    const std::vector<std::string> started = escapes();
    // Guards the loop below, which indexes the log's escapes by the length of the expected list.
    ASSERT_GE(started.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(started[i] == expected[i]) << "escape " << i << ": " << started[i].substr(0, 80);

    t::injectFault({.site = t::FaultSite::Device, .pathPart = "DISPLAY ESCAPE 7FFF"});
    u32 refused = 0;
    EXPECT_EQ(DSSALLOCATEPLANE(&refused, 64, 8, 1), code(DssCode::EscapeFailed));
    t::clearFault();
    EXPECT_EQ(DSSALLOCATEPLANE(&refused, 64, 8, 1), 0);

    // After the last stop the next start sends the microcode again, and a failing escape stops it.
    while (DSSFREE() == 0) {
    }
    // This is the control function 0x20CC with the stop value 0, where the start's control record
    // carried 5.
    EXPECT_EQ(escapes().back(), "CC2000000000") << "the last stop tells the driver, and nothing else";
    t::injectFault({.site = t::FaultSite::Device, .pathPart = "DISPLAY ESCAPE 7FFF"});
    EXPECT_EQ(DSSINIT(), code(DssCode::StartFailed));
    t::clearFault();
    const std::vector<u16> failures = startFailures();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back(), code(DssCode::EscapeFailed));
    start();
}

TEST_F(Adapter, ADisplayDriverThatAnswersMoreThanItWasAskedForIsAFailingEscape)
{
    install({.transport = Transport::DisplayDriver});
    start();
    planFault("long");
    u32 refused = 0;
    // The fault file being gone proves that the overlong answer was given; the load after it shows
    // that one failed exchange does not spoil those that follow.
    EXPECT_EQ(DSSALLOCATEPLANE(&refused, 64, 8, 1), code(DssCode::EscapeFailed));
    EXPECT_FALSE(fs::exists(adapterDirectory() / "fault"));
    const imaging::Raster page = pattern(64, 8);
    const u32 target = plane(64, 8, 1);
    ASSERT_EQ(loadRaster(target, page), 0) << "the next exchanges go through";
    EXPECT_EQ(extract(target, {0, 0, 64, 8}), page.pels);
}

TEST_F(Adapter, ADisplayTypeAdapterTakesTheRunTimesCallsThroughItsDriver)
{
    // The card and the display driver are set by hand, so everything but the memory usage entry is
    // in place and the refused start can be put down to that entry. The full set-up then writes
    // it.
    ASSERT_EQ(kernel::setCard({std::string{kCardName}, std::string{kCardModule},
                               "id=8DF1 scanner=5 printer=1 transport=7FFE", 3}),
              kernel::Error::None);
    ASSERT_EQ(win::setDisplayDriver("ADAPTER-DISPLAY"), kernel::Error::None);
    EXPECT_EQ(DSSINIT(), code(DssCode::StartFailed)) << "without the board's memory usage";
    install({.transport = Transport::DisplayType});
    EXPECT_EQ(kernel::Profile::system().readText("SH_GRAPHICS_BOARD", "MEMORYUSAGE"), "MINIMUM");
    start();
    u16 kind = 0;
    // A display-type adapter gives 1 here; the stand-alone one in the first test gives 2.
    EXPECT_EQ(DSSQUERYINFO(6, &kind), 0);
    EXPECT_EQ(kind, 1);

    const imaging::Raster page = pattern(1696, 400);
    const u32 source = plane(1696, 400);
    ASSERT_EQ(loadRaster(source, page), 0);
    EXPECT_EQ(extract(source, {0, 0, 1696, 400}), page.pels);
    const imaging::Raster sheet = pattern(1696, 300, 3);
    putInTray("a.tif", sheet);
    u32 scanned = 0;
    DssArea area{0, 0, 1696, 2800};
    ASSERT_EQ(scan(scanned, area), 0);
    EXPECT_EQ(area.lines, 300);
    EXPECT_EQ(0, std::memcmp(extract(scanned, {0, 100, 1712, 1}).data(), sheet.row(100).data(), 212));

    t::injectFault({.site = t::FaultSite::Device, .pathPart = "DISPLAY ESCAPE 7FFE"});
    u32 refused = 0;
    EXPECT_EQ(DSSALLOCATEPLANE(&refused, 64, 8, 1), code(DssCode::EscapeFailed));
    t::clearFault();
}

TEST_F(Adapter, ARepaintOnADisplayTypeAdapterBlitsThePlaneWhereNoWindowCoversIt)
{
    const win::Driver driver;
    install({.transport = Transport::DisplayType});
    start();
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    ASSERT_TRUE(win::registerClass("AdapterPaintTest", {win::defaultProc}));
    const auto topLevel = [](win::Rect rect) {
        return win::createWindow({.className = "AdapterPaintTest",
                                  .parent = win::kDesktop,
                                  .style = win::style::kVisible,
                                  .rect = rect});
    };
    // The parent holds the repainted window; a window above it covers a box in its middle.
    const win::Window parent = topLevel({100, 200, 400, 300});
    const win::Window shown = win::createWindow({.className = "AdapterPaintTest",
                                                 .parent = parent,
                                                 .style = win::style::kVisible,
                                                 .rect = {0, 0, 400, 300}});
    // The covering window lies inside the parent and touches none of its edges, so the visible
    // part falls into four rectangles, each with a blit of its own.
    const win::Window cover = topLevel({200, 250, 100, 50});
    ASSERT_TRUE(parent && shown && cover);

    const imaging::Raster page = pattern(416, 320);
    const u32 source = plane(416, 320);
    ASSERT_EQ(loadRaster(source, page), 0);
    EXPECT_EQ(DSSSHPAINTWINDOW(0, shown.handle(), nullptr, 0, 0), 0) << "no plane, nothing to do";
    const DssPaintRect whole{0, 0, 400, 300};
    EXPECT_EQ(DSSSHPAINTWINDOW(source + 1, shown.handle(), &whole, 0, 0), code(DssCode::NotOwner));
    ASSERT_EQ(DSSSHPAINTWINDOW(source, shown.handle(), &whole, 6, 4), 0);
    EXPECT_EQ(logLines("BLIT "), 4U) << "above, left of, right of and below the covering window";

    const auto screen = devices::readSheet(adapterDirectory() / "screen.pbm");
    ASSERT_TRUE(screen);
    const win::Size desktop = win::kDesktop.size();
    ASSERT_EQ(screen->shape.width, u32(desktop.width));
    // Window coordinates count lines from the bottom and the screen picture from the top, so line
    // y is read at height - 1 - y.
    const int height = desktop.height;
    // The plane's line 0 lies at the parent's upper edge, shifted by the source offsets.
    for (int y = 200; y < 500; y += 7)
        for (int x = 100; x < 500; x += 5) {
            // The covering window draws nothing into the adapter's picture, so zero there shows
            // that no blit went through it.
            const bool covered = x >= 200 && x < 300 && y >= 250 && y < 300;
            const u32 expected = covered ? 0 : page.pel(u32(x - 100 + 6), u32(500 - 1 - y + 4));
            ASSERT_EQ(screen->pel(u32(x), u32(height - 1 - y)), expected) << x << ' ' << y;
        }
    EXPECT_EQ(screen->pel(99, u32(height - 1 - 300)), 0) << "left of the window";

    // Half off the screen's left edge, the part that shows still shows its own columns of the plane.
    cover.destroy();
    // At -63 the first visible column is the window's 63rd, so screen column 0 shows plane pel 63
    // + 6 = 69, and 400 - 63 = 337 columns remain. As 63 is no multiple of eight, the blit starts
    // inside a byte.
    parent.move({-63, 200});
    ASSERT_EQ(DSSSHPAINTWINDOW(source, shown.handle(), &whole, 6, 4), 0);
    const auto moved = devices::readSheet(adapterDirectory() / "screen.pbm");
    ASSERT_TRUE(moved);
    for (int y = 200; y < 500; y += 7)
        for (int x = 0; x < 337; ++x)
            ASSERT_EQ(moved->pel(u32(x), u32(height - 1 - y)),
                      page.pel(u32(x + 63 + 6), u32(500 - 1 - y + 4)))
                << x << ' ' << y;
    shown.destroy();
    parent.destroy();
}

TEST_F(Adapter, AWindowOnADisplayTypeAdapterShowsThePlaneThatItsRepaintPutsOnTheScreen)
{
    // A real screen of its own, as a person sees the window.
    auto server =
        test::Process::program("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"});
    // The server was told to write its display number to its standard output, which it does once
    // it is ready. Reading that line gives both the number and the wait.
    setenv("DISPLAY", (":" + server.readLine()).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv(win::kUnattendedVariable);
    const win::Driver driver{win::Driver::Screen::Host};
    install({.transport = Transport::DisplayType});
    start();
    const imaging::Raster page = pattern(800, 640);
    const u32 source = plane(800, 640);
    ASSERT_EQ(loadRaster(source, page), 0);
    win::Frame frame;
    const win::Driver::Thread desktop{[&] {
        ASSERT_TRUE(registerScreenView());
        const ScreenViewPage shown{source, 800, 640};
        frame = win::createFrame(
            {.flags = win::frame::kStandard | win::frame::kVerticalScroll | win::frame::kHorizontalScroll,
             .title = "Image adapter",
             .clientClass = kScreenViewClass,
             .data = &shown});
        frame.place({40, 60, 520, 420});
    }};
    // An ASSERT that fails inside the thread's function leaves only that function, so the frame is
    // checked here as well.
    ASSERT_TRUE(frame);
    ASSERT_TRUE(driver.waitForIdle());
    const win::Window client = frame.client();
    // The bars reach as far as the page is larger than the window.
    EXPECT_EQ(frame.horizontalScrollBar().state().maximum, 800 - client.size().width);
    EXPECT_EQ(frame.verticalScrollBar().state().maximum, 640 - client.size().height);
    // The window's upper left corner shows the plane's, or as far in as it is scrolled; its rows count up.
    i32 across = 0;
    // The functions below hold both offsets by reference, so changing them after the scroll is
    // enough to check the new position.
    i32 down = 0;
    const auto expected = [&](int x, int y) {
        return page.pel(u32(x + across), u32(client.size().height - 1 - y + down)) != 0;
    };
    const auto matches = [&](const win::Image& image) {
        if (image.size() != client.size())
            return false;
        for (int y = 0; y < client.size().height; y += 7)
            for (int x = 0; x < client.size().width; x += 5)
                if (image.at({x, y}) != (expected(x, y) ? win::kBlack : win::kWhite))
                    return false;
        return true;
    };
    // The X server shows the frame's first paint a little after the layer is idle on a loaded machine.
    win::Image shown;
    // First waits until the picture matches, then compares again with asserts, so that a wait that
    // ran out names the wrong pel. The count of black pels rules out passing on an area where the
    // page is blank.
    const auto showsThePage = [&] {
        driver.waitUntil([&] {
            shown = driver.grabShown(client);
            return matches(shown);
        });
        ASSERT_EQ(shown.size(), client.size());
        u32 black = 0;
        for (int y = 0; y < client.size().height; y += 7)
            for (int x = 0; x < client.size().width; x += 5) {
                black += expected(x, y) ? 1 : 0;
                ASSERT_EQ(shown.at({x, y}), expected(x, y) ? win::kBlack : win::kWhite)
                    << x << ' ' << y << " scrolled " << across << ' ' << down;
            }
        EXPECT_GT(black, 100U);
    };
    ASSERT_NO_FATAL_FAILURE(showsThePage());
    // Scrolled to the right as far as it goes, and a line step down: the page's right edge meets the
    // window's.
    client.post(
        win::ScrollEvent{win::ScrollCommand::SliderPosition, 5'000, win::frame::kHorizontalScrollId}.message(
            win::msg::kHorizontalScroll));
    client.post(win::ScrollEvent{win::ScrollCommand::LineForward, 0, win::frame::kVerticalScrollId}.message(
        win::msg::kVerticalScroll));
    ASSERT_TRUE(driver.waitForIdle());
    across = 800 - client.size().width;
    down = 20;
    EXPECT_EQ(frame.horizontalScrollBar().state().position, across);
    EXPECT_EQ(frame.verticalScrollBar().state().position, down);
    ASSERT_NO_FATAL_FAILURE(showsThePage());
    if (const char* folder = std::getenv("LUMARIS_SCREENSHOTS"))
        driver.saveScreenshot(frame, std::string{folder} + "/adapter-screen.png");
}

TEST_F(Adapter, PresentationTextIsDrawnIntoThePlaneAtTheRatiosResolution)
{
    const win::Driver driver;
    start();
    // "ADAPTER" in the default code page 500, with its baseline a tenth of an inch in and a fifth down, in
    // 1/1440 inch.
    PtxBuffer buffer;
    // 144 of 1440 is a tenth of an inch and 288 a fifth: 20 and 40 pels at 200 to the inch.
    const AxisPair<u16> at{144, 288};
    ASSERT_EQ(PtxPutMove(&buffer, &at), 0U);
    ASSERT_EQ(PtxPutText(&buffer, "\xC1\xC4\xC1\xD7\xE3\xC5\xD9", 7), 0U);
    std::vector<u32> ink;
    const u32 target = plane(800, 400);
    // The first number of the ratio divides the resolution, so the second round draws into the
    // same plane at half the size. The plane is cleared before each round so that the ink counts
    // stay apart.
    for (const u16 half : {1, 2}) {
        SCOPED_TRACE(half);
        ASSERT_EQ(DSSCLEARPLANE(target, 0), 0);
        const u16 ratio[] = {half, 1};
        DssTextRequest request;
        request.plane = target;
        request.text = buffer.data;
        request.length = static_cast<u16>(buffer.used);
        request.workWidth = 800;
        request.ratio = ratio;
        ASSERT_EQ(DSSDECODEPTOCA(&request), 0);
        const std::vector<u8> pels = extract(target, {0, 0, 800, 400});
        // The default type is a sixth of an inch, each character six tenths of that wide.
        const u32 left = 20 / half;
        const u32 baseline = 40 / half;
        const u32 size = 34 / half;
        const u32 right = left + 7 * size * 6 / 10;
        u32 black = 0;
        for (u32 y = 0; y < 400; ++y)
            for (u32 x = 0; x < 800; ++x)
                if (pels[y * 100 + x / 8] & (0x80 >> (x % 8))) {
                    ++black;
                    // Two pels of play are allowed at either side, and a third of the type size
                    // below the baseline. The margins are added on the left of the comparisons
                    // because the values are unsigned and a subtraction could wrap.
                    ASSERT_TRUE(x + 2 >= left && x <= right + 2 && y + size >= baseline &&
                                y <= baseline + size / 3)
                        << x << ' ' << y;
                }
        EXPECT_GT(black, 7 * size) << "every letter has ink";
        ink.push_back(black);
    }
    // Half the width and half the height give a quarter of the area. The two checks leave room for
    // rounding, between a sixth and two fifths of the full ink.
    EXPECT_LT(ink[1] * 5, ink[0] * 2) << "half the size has about a quarter of the ink";
    EXPECT_GT(ink[1] * 6, ink[0]);
    env::freeBlock(buffer.data);
}

/// The same work through each of the three ways to the adapter.
class EveryTransport : public Adapter, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override
    {
        // The base class sets up the default card first; this second set-up replaces the transport
        // while the library is still stopped.
        Adapter::SetUp();
        install({.transport = GetParam()});
    }
};

TEST_P(EveryTransport, PlanesGiveThePelsThatTheTestComputesAfterALowerSlotIsFreed)
{
    start();
    // Through the run time: block A and its size, block B and its size less the 16 KB of the tables at its
    // end, the tables. The display driver lays the memory out itself and is told only its exchange area and,
    // with 3,000,000 bytes, the large area twice.
    switch (GetParam()) {
    case Transport::RunTime:
        // Block B is 1 MB, and 0x00100000 less 0x4000 leaves 0x000FC000; the tables then start
        // where that part ends, at 0x001FC000.
        EXPECT_EQ(startBlock(),
                  startBlockWith({0x0100'0000, 0x0200'0000, 0x0010'0000, 0x000F'C000, 0x001F'C000}));
        break;
    case Transport::DisplayType:
        // The block before block B takes 20 bytes (0x14), so the start moves up and the size
        // shrinks by as much, while the tables stay at the same address.
        EXPECT_EQ(startBlock(),
                  startBlockWith({0x0100'0000, 0x0200'0000, 0x0010'0014, 0x000F'BFEC, 0x001F'C000}))
            << "the display's block lies before block B";
        break;
    case Transport::DisplayDriver:
        EXPECT_EQ(startBlockSentToTheDisplayDriver(),
                  startBlockWith({0, 0, 0x0071'0000, 0x0003'C000, 0x0010'0000, 0x0010'0000}));
        break;
    }
    // Allocated only to be freed, so that the page moves down a slot while its handle stays. Each
    // later call must therefore find the slot again from the handle.
    const u32 lower = plane(64, 8);
    const u32 page = plane(1696, 600);
    ASSERT_EQ(DSSFREEPLANE(lower), 0);

    imaging::Raster expected = pattern(1696, 600, 1);
    ASSERT_EQ(loadRaster(page, expected), 0);
    ASSERT_EQ(DSSDRAWBOX(page, 16, 20, 64, 10, 0), 0);
    DssBlankRecord blank;
    blank.left = 40;
    blank.top = 24;
    blank.width = 200;
    blank.lines = 3;
    ASSERT_EQ(DSSBLANKAREA(page, &blank), 0);
    // The expected raster repeats the two calls in their order. The box sets pels 16 to 79 and the
    // blank then clears 40 to 239 on three lines, so where they overlap the blank wins.
    for (u32 y = 20; y < 30; ++y)
        for (u32 x = 16; x < 80; ++x)
            expected.setPel(x, y, 1);
    for (u32 y = 24; y < 27; ++y)
        for (u32 x = 40; x < 240; ++x)
            expected.setPel(x, y, 0);
    EXPECT_EQ(extract(page, {0, 0, 1696, 600}), expected.pels);

    DssEncodeRecord encodeRecord;
    DssEncodeOutput output;
    u32 size = 0;
    ASSERT_EQ(DSSENCODE(page, &encodeRecord, &output, &size), 0);
    const kernel::SegmentPtr<u8> owned{output.data};
    const u32 decoded = plane(1696, 600);
    DssDecodeRecord record;
    record.sourceWidth = record.targetWidth = 1696;
    record.sourceLines = record.targetLines = 600;
    ASSERT_EQ(DSSDECODE(decoded, output.data, size, &record), 0);
    EXPECT_EQ(extract(decoded, {0, 0, 1696, 600}), expected.pels);
    // Cutting 40 bytes off the end is enough for the decoder to report bad data.
    EXPECT_EQ(DSSDECODE(decoded, output.data, size - 40, &record), code(DssCode::BadState));

    u16 type = 0, status = 0;
    ASSERT_EQ(DSSPRINTQUERY(&type, &status), 0);
    const u16 upright[] = {1, 1};
    const DssArea area{0, 0, 1696, 600};
    // Paper 1, 1 has no turn, so the sheet must equal the plane pel for pel, and the same plane
    // can be shown afterwards.
    ASSERT_EQ(DSSPRINTPAGE(page, &area, upright), 0);
    const auto sheets = devices::sheetsIn(adapterDirectory() / "out");
    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_EQ(devices::readSheet(sheets[0]), expected);

    u16 mode = 2;
    u16 created = 0;
    ASSERT_EQ(DSSDISPLAYENABLE(&mode, &type), 0);
    ASSERT_EQ(DSSWINCREATE(1, &created), 0);
    ASSERT_EQ(DSSWINDISPLAY(1, page, 0, 0, 0, 0, 0), 0);
    const auto window = devices::readSheet(adapterDirectory() / "window1.pbm");
    ASSERT_TRUE(window);
    // The plane has 600 lines and the window 1100, so the lines below must be blank. Every third
    // pel in both directions is compared.
    for (u32 y = 0; y < 1100; y += 3)
        for (u32 x = 0; x < 728; x += 3)
            ASSERT_EQ(window->pel(x, y), y < 600 ? expected.pel(x, y) : 0) << x << ' ' << y;
}

INSTANTIATE_TEST_SUITE_P(Transports, EveryTransport,
                         ::testing::Values(Transport::RunTime, Transport::DisplayDriver,
                                           Transport::DisplayType));

} // namespace
} // namespace lumaris::adapter
