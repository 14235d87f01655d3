// The GPIB bus's scanner as a driver reaches it: command lines written, the page's size and its lines
// read, through the platform's device calls.
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace lumaris::devices {
namespace {

namespace fs = std::filesystem;
using kernel::Device;

// The simulator's directory bears the device's name, so this has to match the name that SetUp()
// registers.
fs::path directory()
{
    return fs::path{kernel::machineDirectory()} / "devices" / "DEV7";
}

/// Red rising to the right, green downwards, blue only in the top left corner: no two pels alike, and
/// nothing the same turned or mirrored.
imaging::Raster picture(u32 width, u32 height, u32 seed)
{
    auto raster = imaging::Raster::blank({width, height, 24});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            raster.setPel(x, y, (x * 6 + seed) << 16 | (y * 8) << 8 | (x < 5 && y < 3 ? 200 : 0));
    return raster;
}

// The file is written uncompressed and with its resolution, from which the simulator works out how
// the scan's pels fall on it. The temporary stream closes at the end of the statement, so the
// picture is whole before the next command goes out.
void putInTray(const std::string& name, const imaging::Raster& raster, double dpi)
{
    const auto bytes = imaging::toTiffFile(std::span{&raster, 1}, Compression::None, dpi);
    std::ofstream{directory() / "tray" / name, std::ios::binary}.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The same weights and the same rounding down as in the simulator's readPicture(), so grey levels
// can be compared exactly rather than within a tolerance.
u8 luminance(u32 rgb)
{
    return static_cast<u8>((77 * (rgb >> 16 & 0xFF) + 150 * (rgb >> 8 & 0xFF) + 29 * (rgb & 0xFF)) >> 8);
}

// Each test opens DEV7 anew in SetUp() and talks to it through three helpers: send() writes a
// command line, size() reads the head of a page, and line() reads one row. The order matters,
// since the reads carry no address: after "S;" the size comes first and then the lines from the
// top.
class GpibBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steps build on one another: the process joins the machine, the device is listed in
        // its table, the tray is made, and only then is the device opened.
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ASSERT_EQ(kernel::setDevice("DEV7", "GPIB-BUS-SIM"), kernel::Error::None);
        fs::create_directories(directory() / "tray");
        auto opened = Device::open("DEV7", {kernel::Access::ReadWrite, kernel::Disposition::OpenExisting});
        ASSERT_TRUE(opened);
        bus = std::move(*opened);
    }

    // Adds the line end and follows each write with a control call that must answer 0, even when
    // the line was refused. The write's own error is returned, so a test can expect a refusal.
    kernel::Error send(std::string_view line) const
    {
        const std::string text = std::string{line} + "\r\n";
        const auto written = bus.write({reinterpret_cast<const u8*>(text.data()), text.size()});
        std::array<u8, 2> mask{1, 0};
        std::array<u8, 4> semaphore{};
        EXPECT_EQ(bus.control(0x81, 0x76, mask, semaphore), 0);
        return written.error;
    }

    /// Pels and lines of the page that "S;" started.
    std::pair<u32, u32> size() const
    {
        // Two words of 16 bits, low byte first: 1100 pels arrive as 4C 04 and 1700 lines as A4 06.
        std::array<u8, 4> words{};
        EXPECT_EQ(bus.read(words).count, 4U);
        return {words[0] | words[1] << 8U, words[2] | words[3] << 8U};
    }

    // One read takes one line, so `length` has to be its exact size in bytes. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::vector<u8> line(size_t length) const
    {
        std::vector<u8> bytes(length);
        EXPECT_EQ(bus.read(bytes).count, length);
        return bytes;
    }

    // Empty until SetUp() moves the opened device into it.
    Device bus;
};

// Pictures and scan are both at 100 dpi, so each pel of a picture must come back unchanged at its
// own place, with white filling the rest of the page.
TEST_F(GpibBus, TheDriversDefaultsScanTwoPicturesInOrderAtTheirOwnResolution)
{
    const imaging::Raster first = picture(40, 30, 1);
    const imaging::Raster second = picture(30, 40, 7);
    putInTray("a.tif", first, 100);
    putInTray("b.tif", second, 100);
    for (const char* line : {"D4;", "T1;", "A7;", "C1;", "G2;", "E1;", "F7;", "B0;128/128/128/128;B1", "Z1;"})
        ASSERT_EQ(send(line), kernel::Error::None) << line;
    // The settings are sent once, before this loop, and must hold for both scans. Every line is
    // read, because the first picture has to be scanned to its end before "S;" moves on to the
    // second.
    for (const imaging::Raster* sheet : {&first, &second}) {
        ASSERT_EQ(send("S;"), kernel::Error::None);
        const auto [pels, lines] = size();
        ASSERT_EQ(pels, 1'100U) << "11 by 17 inches at 100 dpi";
        ASSERT_EQ(lines, 1'700U);
        for (u32 y = 0; y < lines; ++y) {
            const std::vector<u8> bytes = line(size_t{pels} * 3);
            for (u32 x = 0; x < pels; ++x) {
                const bool inside = x < sheet->shape.width && y < sheet->shape.height;
                const u32 expected = inside ? sheet->pel(x, y) : 0xFFFFFF;
                const u32 got = u32{bytes[x * 3]} << 16 | u32{bytes[x * 3 + 1]} << 8 | bytes[x * 3 + 2];
                ASSERT_EQ(got, expected) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(fs::is_empty(directory() / "tray")) << "a sheet leaves the tray when scanned whole";

    // With the tray empty a scan gives a white page.
    ASSERT_EQ(send("A4;"), kernel::Error::None);
    // Only the paper was changed, so this page is still in colour and its line takes three bytes
    // for each of the 720 pels.
    ASSERT_EQ(send("S;"), kernel::Error::None);
    EXPECT_EQ(size(), (std::pair<u32, u32>{720, 1'012}));
    EXPECT_EQ(line(720 * 3), std::vector<u8>(720 * 3, 255));
}

// Runs one small area through both pixel types and both selectors. The selector turns the bits of
// a bilevel page round and leaves the grey levels as they are, so both grey cases expect the same
// bytes.
TEST_F(GpibBus, GreyAndBilevelPagesOfAUserAreaFollowThePixelTypeAndTheSelector)
{
    const imaging::Raster sheet = picture(40, 30, 3);
    struct Case {
        const char* type;
        const char* selector;
        size_t lineBytes;
        std::function<std::vector<u8>(u32 y)> expected;
    };
    // "A0;4,11,2,1;" at 100 dpi: from pel (4, 4) of the picture, 8 pels by 4 lines.
    const auto levels = [&](u32 y) {
        std::vector<u8> row(8);
        for (u32 x = 0; x < 8; ++x)
            row[x] = luminance(sheet.pel(4 + x, 4 + y));
        return row;
    };
    // Packs eight levels into a byte, the leftmost pel in the highest bit. A level below 128 is
    // dark and gives 1 under "B1" and 0 under "B2". The levels of this area run from 26 to 53, so
    // its lines are FF for "B1" and 00 for "B2".
    const auto bits = [&](u32 y, bool oneIsWhite) {
        u8 byte = 0;
        for (const u8 level : levels(y))
            byte = static_cast<u8>(byte << 1 | ((level < 128) != oneIsWhite ? 1 : 0));
        return std::vector<u8>{byte};
    };
    const Case cases[] = {
        {"C3;", "B1", 8, levels},
        {"C3;", "B2", 8, levels},
        {"C4;", "B1", 1, [&](u32 y) { return bits(y, false); }},
        {"C4;", "B2", 1, [&](u32 y) { return bits(y, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string{c.type} + c.selector);
        // The picture is put there afresh for each case, so no case depends on whether the one
        // before left it in the tray.
        putInTray("a.tif", sheet, 100);
        for (const std::string& command :
             {std::string{"D4;"}, std::string{"A0;4,11,2,1;"}, std::string{c.type},
              "B0;128/128/128/128;" + std::string{c.selector}, std::string{"S;"}})
            ASSERT_EQ(send(command), kernel::Error::None) << command;
        ASSERT_EQ(size(), (std::pair<u32, u32>{8, 4}));
        for (u32 y = 0; y < 4; ++y)
            EXPECT_EQ(line(c.lineBytes), c.expected(y)) << y;
    }
}

// Each refused line differs from an accepted form in one respect, such as three tone values
// instead of four, a selector of 3, or a missing semicolon at the end. The loop uses EXPECT, so
// one wrong answer does not hide the rest.
TEST_F(GpibBus, MalformedCommandsAreRefusedAndAClearDropsThePage)
{
    for (const char* line : {"x;", "D9;", "D0;200,300;", "A0;1,12,10,10;", "A0;3,10,10;", "C2;",
                             "B0;128/128/128;B1", "B0;128/128/128/128;B3", "S"})
        EXPECT_EQ(send(line), kernel::Error::BadArgument) << line;
    // A refused command must not have started a page, so this read has to fail.
    std::array<u8, 4> words{};
    EXPECT_FALSE(bus.read(words)) << "no page before a scan";

    ASSERT_EQ(send("S;"), kernel::Error::None);
    ASSERT_EQ(bus.control(0x81, 0x92), 0);
    EXPECT_FALSE(bus.read(words)) << "the clear dropped the page";

    // A line that the scanner's buffer cannot take is refused, and the page goes on.
    ASSERT_EQ(send("S;"), kernel::Error::None);
    // The page is 1100 pels wide and in colour, so a line takes 3300 bytes. The read of 100 must
    // fail without ending the page, and the full read after it must still get a line, white
    // because the tray is empty.
    EXPECT_EQ(size().first, 1'100U);
    std::vector<u8> small(100);
    EXPECT_FALSE(bus.read(small));
    EXPECT_EQ(line(3'300), std::vector<u8>(3'300, 255));

    // The refused commands must show in the log as well, each with its outcome on the same line.
    std::ifstream log{directory() / "log"};
    const std::string logged{std::istreambuf_iterator<char>{log}, {}};
    EXPECT_NE(logged.find("WRITE D9; -> refused"), std::string::npos) << logged;
}

} // namespace
} // namespace lumaris::devices
