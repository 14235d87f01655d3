// The page printer driver against its device's stand-in, with real processes where they wait for it.
#include "drivers/page-printer/control_block.h"
#include "drivers/page-printer/entries.h"
#include "outside/devices/page_printer.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/window/queue.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace lumaris::printer {
namespace {

namespace fs = std::filesystem;
using imaging::Raster;
using imaging::RasterShape;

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
    std::vector<fs::path> found;
    if (fs::exists(deviceDirectory() / "out"))
        for (const auto& entry : fs::directory_iterator{deviceDirectory() / "out"})
            if (entry.path().extension() == ".pbm")
                found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

Raster readSheet(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    std::string magic;
    u32 width = 0;
    u32 height = 0;
    in >> magic >> width >> height;
    in.get();
    Raster sheet = Raster::blank({width, height, 1});
    in.read(reinterpret_cast<char*>(sheet.pels.data()), static_cast<long>(sheet.pels.size()));
    return sheet;
}

/// Every byte that the device was given, in order.
std::vector<u8> streamBytes()
{
    std::ifstream in{deviceDirectory() / "log"};
    std::vector<u8> bytes;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("write"))
            continue;
        std::istringstream values{line.substr(5)};
        std::string value;
        while (values >> value)
            bytes.push_back(static_cast<u8>(std::stoul(value, nullptr, 16)));
    }
    return bytes;
}

std::string lastError()
{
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
    void SetUp() override
    {
        addPrinter();
        ASSERT_EQ(PrintInit(), 0u);
    }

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

    win::AnchorBlock anchor;
};

TEST_F(Printing, ARawImageFromOpenToCloseIsTheWholeStreamByteForByte)
{
    u32 handle = 0;
    ASSERT_EQ(PrintOpen("ZEL6120", 0, &handle), 0u) << lastError();
    std::vector<u8> parm = record();
    u32 none = 0;
    ASSERT_EQ(PrintSetParm("ZEL6120", parm.data(), 3, &none), 0u);
    ASSERT_EQ(PrintSetState(handle, parm.data()), 0u);
    const u8 pels[] = {0x80, 0x01, 0xF0, 0x0F};
    const PrintArea target{{0, 0}, {16, 2}};
    ASSERT_EQ(PrintImageData(handle, sizeof pels, &target, &target, pels, 16, 2), 0u) << lastError();
    ASSERT_EQ(PrintEject(handle), 0u);
    ASSERT_EQ(PrintClose(handle), 0u);

    const std::vector<u8> expected = {
        0x1B, 0x7E, 0x01, 0x00, 0x00,                                     // open
        0x1B, 0x7E, 0x46, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,       // page set-up, second tray
        0x1B, 0x7E, 0x33, 0x00, 0x02, 0x01, 0x01,                         // one copy
        0x1B, 0x7E, 0x28, 0x00, 0x1A, 0x00, 0x0B, 0xAC, 0x6B, 0x00, 0x00, // area at 0, 0
        0x00, 0x00, 0x00, 0x00, 0xA0, 0x00, 0x0F, 0xA6, 0xFB, 0x00, 0x00,
        0x00, 0x09, 0x60, 0x09, 0x60, 0x00, 0x10, 0x00, 0x02,             // 16 by 2 at 240 per inch
        0x1B, 0x7E, 0x89, 0x00, 0x18, 0x70, 0x04, 0x00, 0x00, 0x00, 0x00, // image: begin, content
        0x91, 0x01, 0xFF, 0x94, 0x09, 0x00, 0x09, 0x60, 0x09, 0x60, 0x00,
        0x10, 0x00, 0x02, 0x95, 0x02, 0x03, 0x01,                         // size, uncompressed
        0x1B, 0x7E, 0x89, 0x00, 0x08, 0xFE, 0x92, 0x00, 0x04,             // four bytes of data
        0x80, 0x01, 0xF0, 0x0F,
        0x1B, 0x7E, 0x89, 0x00, 0x04, 0x93, 0x00, 0x71, 0x00,             // end of image
        0x0C,                                                             // form feed
        0x1B, 0x7E, 0x01, 0x00, 0x00,                                     // close
        0x1B, 0x7E, 0x46, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    ASSERT_EQ(expected.size(), 120u);
    EXPECT_EQ(streamBytes(), expected);

    const auto printed = sheets();
    ASSERT_EQ(printed.size(), 1u);
    Raster sheet = readSheet(printed[0]);
    ASSERT_EQ(sheet.shape, (RasterShape{devices::kSheetWidth, devices::kSheetHeight, 1}));
    Raster wanted = Raster::blank(sheet.shape);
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
    const Raster padded = [&] {
        Raster wide = Raster::blank({208, 120, 1});
        for (u32 y = 0; y < 120; ++y)
            for (u32 x = 0; x < 203; ++x)
                wide.setPel(x, y, page.pel(x, y));
        return wide;
    }();
    const PrintArea target{{30, 50}, {203, 120}};
    for (const Case c : {Case{value::kNoCompression, value::kUpright}, Case{value::kGroup4, value::kUpright},
                         Case{value::kNoCompression, value::kTurned}, Case{value::kMmr, value::kTurned}}) {
        SCOPED_TRACE(testing::Message() << c.compression << " " << c.rotation);
        fs::remove_all(deviceDirectory() / "out");
        const u32 handle = open(c.compression, c.rotation);
        const std::vector<u8> data = c.compression == value::kNoCompression
                                         ? padded.pels
                                         : *imaging::encode(padded, Compression::Group4);
        ASSERT_EQ(PrintImageData(handle, static_cast<u32>(data.size()), nullptr, &target, data.data(), 203, 120), 0u)
            << lastError();
        ASSERT_EQ(PrintEject(handle), 0u) << lastError();
        ASSERT_EQ(PrintClose(handle), 0u);

        const auto printed = sheets();
        ASSERT_EQ(printed.size(), 1u);
        const Raster sheet = readSheet(printed[0]);
        Raster wanted = Raster::blank(sheet.shape);
        // Turned, the page's rows run up the sheet from its foot: the sheet read upright after a quarter turn.
        const u32 paperWidth = c.rotation == value::kTurned ? devices::kSheetHeight : devices::kSheetWidth;
        for (u32 y = 0; y < 120; ++y)
            for (u32 x = 0; x < 203; ++x) {
                if (page.pel(x, y) == 0)
                    continue;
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
    const std::vector<u8> pels(2 * 10 - 1, 0xFF);
    const PrintArea target{{0, 0}, {16, 10}};
    ASSERT_EQ(PrintImageData(handle, static_cast<u32>(pels.size()), nullptr, &target, pels.data(), 16, 10), 0u);
    EXPECT_EQ(PrintEject(handle), 0x6006u);
    EXPECT_EQ(lastError(), "The uncompressed page did not hold as many bytes as its size.");
    const std::vector<u8> stream = streamBytes();
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.back(), 0x18);
    EXPECT_EQ(PrintClose(handle), 0u);
    EXPECT_TRUE(sheets().empty());
}

TEST_F(Printing, AnEjectRightAfterTheOpenGivesABlankSheet)
{
    const u32 handle = open();
    const size_t before = streamBytes().size();
    ASSERT_EQ(PrintEject(handle), 0u);
    const std::vector<u8> stream = streamBytes();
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
    for (const Case c : {Case{nullptr, 8, "No image data was given."},
                         Case{&target, 65'529, "The image has no width, or is too wide."}}) {
        EXPECT_EQ(PrintImageData(handle, sizeof pels, nullptr, c.target, pels, c.width, 1), 0x600Eu);
        EXPECT_EQ(lastError(), c.message);
    }
    EXPECT_EQ(PrintClose(handle), 0u);
}

} // namespace
} // namespace lumaris::printer
