// The page scanner taking its sheets from SANE's test device instead of its tray, compared with what
// SANE's own scanning program gives.
#include "outside/capture/scan_batch.h"
#include "outside/capture/store.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/window/queue.h"
#include "tests/support/documents.h"
#include "tests/support/isolation.h"
#include "tests/support/office_machine.h"
#include "tests/support/sane_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;

// Both scanimage and the driver are run at this resolution; only then can their pels be compared
// one to one, without scaling. 200 mm are 7.874 inches, which makes 2,362 pels.
constexpr u32 kDpi = 300;
/// The test device's largest area, 200 mm square, at that resolution.
constexpr u32 kFrameSide = 2362;

// One byte for each pel, line after line without padding, 0 being black and 255 white.
struct Grey {
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> pels;
};

/// What scanimage writes for the test device's whole area, in grey.
Grey referenceScan()
{
    const std::string file = scratchDirectory() + "/reference.pnm";
    const Outcome scanned =
        run("scanimage",
            {"-d", "test", "--mode", "Gray", "--resolution", std::to_string(kDpi), "-x", "200", "-y", "200",
             "--format=pnm", "-o", file},
            {.environment = {"SANE_CONFIG_DIR=" + saneConfigDirectory()}, .captureErrors = true});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.output;
    // A header that cannot be read leaves sizes the caller's checks against kFrameSide refuse, so
    // nothing is compared with a broken reference.
    std::ifstream input{file, std::ios::binary};
    std::string magic;
    Grey grey;
    u32 maximum = 0;
    input >> magic;
    for (u32* field : {&grey.width, &grey.height, &maximum}) {
        // Comment lines may stand between the header's numbers. Each round skips white space and,
        // if a '#' follows, the rest of that line; the loop ends in front of a digit. The maximum
        // is read only to get past it.
        while (input >> std::ws && input.peek() == '#')
            input.ignore(1 << 20, '\n');
        input >> *field;
    }
    // Exactly one byte parts the header from the pels. Skipping white space here instead would
    // swallow leading pels whose value happens to be that of a blank or a line end.
    input.get();
    grey.pels.resize(size_t{grey.width} * grey.height);
    input.read(reinterpret_cast<char*>(grey.pels.data()), static_cast<std::streamsize>(grey.pels.size()));
    EXPECT_EQ(magic, "P5");
    return grey;
}

class SaneScan : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        configureSane();
        // Read once, by the first start of SANE in this process.
        setenv("SANE_CONFIG_DIR", saneConfigDirectory().c_str(), 1);
        ASSERT_EQ(kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM"), kernel::Error::None);
        const fs::path directory = fs::path{kernel::machineDirectory()} / "devices" / "RICOH$";
        fs::create_directories(directory);
        // This file in the device's directory turns the simulated scanner from its tray to the
        // SANE device named in it.
        std::ofstream{directory / "sane"} << "test\n";
    }
};

TEST_F(SaneScan, GreyAndBilevelPagesEqualWhatSaneScansItself)
{
    const Grey reference = referenceScan();
    ASSERT_EQ(reference.width, kFrameSide);
    ASSERT_EQ(reference.height, kFrameSide);

    // Declared before the driver, so it is destroyed after it.
    const win::AnchorBlock anchor;
    const auto driver = capture::ScanDriver::load("QORN74");
    ASSERT_TRUE(driver);
    // Eight bits are compared level by level, one bit against the same reference cut at the
    // middle.
    for (const u16 bits : {u16{8}, u16{1}}) {
        std::vector<u8> settings(384);
        u16 depth = bits;
        ASSERT_EQ(driver->init(), 0U);
        // The first call fills the record with the driver's defaults, the second changes the depth
        // alone. In the other order the defaults would overwrite the depth.
        ASSERT_EQ(driver->setParm("ZEL7402-1", settings.data(), 0, nullptr), 0U);
        ASSERT_EQ(driver->setParm("ZEL7402-1", settings.data(), 2, &depth), 0U);
        ASSERT_EQ(driver->free(), 0U);
        // The limit of three stops the batch well before the test device's feeder runs empty at
        // ten.
        const capture::BatchOutcome outcome = capture::scanBatch(
            *driver, {.device = "ZEL7402-1", .settings = settings, .dpi = kDpi, .pageLimit = 3});
        ASSERT_EQ(outcome.code, 0U) << outcome.error;
        ASSERT_EQ(outcome.pages.size(), 3U) << bits;
        const capture::Stored stored = capture::storePages(outcome.pages);
        ASSERT_NE(stored.object, 0U) << stored.failure;

        Document document{stored.object, OpenMode::Read};
        const Pages pages = document.readAll();
        ASSERT_EQ(pages.size(), 3U);
        for (const imaging::Raster& page : pages) {
            ASSERT_EQ(page.shape, (imaging::RasterShape{2544, 3300, bits}));
            // Differences are counted and reported once, as a check on each of the 8.4 million
            // pels could flood the output.
            size_t wrong = 0;
            for (u32 y = 0; y < page.shape.height; ++y)
                for (u32 x = 0; x < page.shape.width; ++x) {
                    // The page is 2,544 by 3,300 but the test device covers only 2,362 by 2,362;
                    // beyond that the page has to be white.
                    const bool inside = x < reference.width && y < reference.height;
                    const u8 level = inside ? reference.pels[size_t{y} * reference.width + x] : u8{255};
                    // In a bilevel page 1 is black: level 127 becomes 1, level 128 becomes 0.
                    const u32 expected = bits == 8 ? level : (level < 128 ? 1 : 0);
                    const u32 got = bits == 8 ? page.colourOf(page.pel(x, y)).red : page.pel(x, y);
                    wrong += got != expected ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0U) << bits << " bits";
        }
    }
}

TEST_F(SaneScan, TheTestDevicesFeederRunsEmptyAfterTenSheetsAndEndsTheBatch)
{
    // Only the basket's existence matters, as SCAN finds it by name; the id goes unused.
    const ItemId basket = makeWorkbasket("SANE");
    const Outcome scanned =
        run("SCAN", {"ZEL7402-1", "12", "-WSANE"},
            {.environment = {"SANE_CONFIG_DIR=" + saneConfigDirectory()}, .captureErrors = true});
    ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
    Document document{static_cast<HOBJ>(std::stoul(scanned.output)), OpenMode::Read};
    // The limit given is 12, so ten pages mean that the empty feeder ended the batch and that this
    // counts as success.
    EXPECT_EQ(document.pageCount, 10U);
    (void)basket;
}

} // namespace
} // namespace lumaris::test
