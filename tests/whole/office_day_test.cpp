// One day in the office, on a sample machine, under an X server of its own with real keys and clicks: a
// Group 4 scan is converted and imported, opened from its workbasket and looked at; then every service is
// killed, the machine starts again, and all of it is still there.
//
// The desktop runs in a helper process on the sample machine, so that the window layer's driver can say
// where its windows are and what they show. The helper writes a line for each thing it saw, and the test
// compares them all at once.
#include "desktop/common/window_tools.h"
#include "desktop/logon/logon.h"
#include "desktop/panel/icon_grid.h"
#include "desktop/panel/messages.h"
#include "desktop/panel/program.h"
#include "desktop/viewer/viewer.h"
#include "outside/administration/services.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"
#include "platform/window/driver.h"
#include "platform/window/system.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/whole/lookup.h"

#include <climits>
#include <thread>

#include <gtest/gtest.h>
#include <tiffio.h>

namespace lumaris::test {
namespace {

constexpr const char* kPassword = "secret";
constexpr const char* kWorkbasket = "Scans";
constexpr const char* kNumber = "OD-4711";
constexpr win::WindowId kTableId = 100;
/// The main panel's tick that ends its wait for the lists to close.
constexpr u16 kCloseTimer = 1;

/// The scan, small enough to be seen whole: a black block over the top left quarter of a white page.
imaging::Raster scanPels()
{
    imaging::Raster page = imaging::Raster::blank({200, 240, 1});
    for (u32 y = 0; y < page.shape.height / 2; ++y)
        for (u32 x = 0; x < page.shape.width / 2; ++x)
            page.setPel(x, y, 1);
    return page;
}

/// As a scanner writes it: Group 4, black as 1, one strip.
void writeGroup4(const std::string& hostPath, const imaging::Raster& page)
{
    TIFF* tiff = TIFFOpen(hostPath.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.shape.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.shape.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.shape.height);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 100.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 100.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (u32 y = 0; y < page.shape.height; ++y) {
        std::vector<u8> row{page.row(y).begin(), page.row(y).end()};
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

std::string officeDirectory()
{
    return scratchDirectory() + "/office";
}

ProcessOptions onTheOffice(std::vector<std::string> environment = {})
{
    environment.push_back(std::string{"LUMARIS_PASSWORD="} + kPassword);
    return {.machine = officeDirectory(), .environment = std::move(environment), .captureErrors = true};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, onTheOffice());
}

/// The helper's side: the desktop on one thread, real input from this one.
class Desk {
public:
    Desk()
        : desktop_{[this] {
              panel::runDesktop();
              ended_ = true;
          }}
    {}

    /// A desktop that does not end by its close would hold the helper forever.
    ~Desk()
    {
        if (!ended_ && !end())
            kernel::exitProcessAtOnce(1);
        desktop_.join();
    }

    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    /// Records what was seen.
    void say(const std::string& line) const { tellParent(line); }

    bool until(const std::function<bool()>& condition) const { return driver.waitUntil(condition); }

    void xdotool(const kernel::Arguments& arguments) const
    {
        driver.waitForIdle();
        if (run("xdotool", arguments).exitCode != 0)
            say("xdotool failed");
    }

    void moveTo(win::Window window, win::Point point) const
    {
        const win::Point at = window.mapTo(win::kDesktop, point);
        xdotool({"mousemove", std::to_string(at.x), std::to_string(win::kDesktop.size().height - 1 - at.y)});
    }

    void click(win::Window window, std::optional<win::Point> at = {}, int times = 1) const
    {
        moveTo(window, at.value_or(window.bounds().center()));
        xdotool({"click", "--repeat", std::to_string(times), "1"});
    }

    void type(const std::string& text) const { xdotool({"type", "--delay", "0", text}); }
    void key(const std::string& name) const { xdotool({"key", name}); }

    static win::Window clientOf(std::string_view panelClass)
    {
        const auto frames = framesWithClient(panelClass);
        return frames.empty() ? win::Window{} : frames.front().client();
    }

    /// Selects the panel's item with the arrow keys and opens it with Enter.
    bool open(std::string_view panelClass, const std::string& caption) const
    {
        int index = -1;
        win::Window panel;
        until([&] {
            panel = clientOf(panelClass);
            for (int i = 0; panel && i < grid::itemCount(panel); ++i)
                if (grid::itemText(panel, i) == caption)
                    index = i;
            return index >= 0 && win::focusWindow() == panel;
        });
        if (index < 0 || win::focusWindow() != panel) {
            std::string seen;
            for (int i = 0; panel && i < grid::itemCount(panel); ++i)
                seen += " [" + grid::itemText(panel, i) + "]";
            say(std::string{panelClass} + " shows" + seen +
                (win::focusWindow() == panel ? "" : " without focus"));
            return false;
        }
        key("Home");
        for (int i = 0; i < index; ++i)
            key("Right");
        key("Return");
        return true;
    }

    static win::Window mainClient()
    {
        const auto frames = framesWithClient(panel::kMainPanelClass);
        return frames.empty() ? win::Window{} : frames.front().client();
    }

    static win::Window listClient()
    {
        const auto frames = framesWithClient(kListWindowClass);
        return frames.empty() ? win::Window{} : frames.front().client();
    }

    static win::Frame viewerIn(win::Window list)
    {
        for (const win::Window frame : list.children())
            if (win::Frame{frame}.client().className() == viewer::kWindowClass)
                return win::Frame{frame};
        return {};
    }

    /// Closes the main panel and serves its wait for the lists to end.
    bool end()
    {
        driver.close(win::Frame::around(mainClient()));
        return until([&] { return ended_ || (driver.fireTimer(mainClient(), kCloseTimer), false); });
    }

    win::Driver driver{win::Driver::Screen::Host};

private:
    std::atomic<bool> ended_ = false;
    std::thread desktop_;
};

struct Box {
    int left = INT_MAX;
    int top = INT_MAX;
    int right = -1; ///< past the last
    int bottom = -1;

    void add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

/// Says whether the picture shows the scan: a white page on the desk whose top left quarter is solid
/// black.
std::string describePage(const win::Image& image)
{
    Box page;
    Box black;
    int blacks = 0;
    const auto shade = [&](int x, int yFromTop) {
        const win::Color colour = image.at({x, image.size().height - 1 - yFromTop});
        return (colour.red + colour.green + colour.blue) / 3;
    };
    for (int y = 0; y < image.size().height; ++y) {
        for (int x = 0; x < image.size().width; ++x) {
            const int level = shade(x, y);
            if (level < 32) {
                black.add(x, y);
                ++blacks;
            }
            if (level < 32 || level > 250)
                page.add(x, y);
        }
    }
    if (blacks == 0 || page.width() < 100)
        return "no page";
    // Scaling to the screen may blur the block's edge, but no more.
    int greys = 0;
    for (int y = page.top; y < page.bottom; ++y)
        for (int x = page.left; x < page.right; ++x)
            if (const int level = shade(x, y); level >= 32 && level <= 250)
                ++greys;
    if (greys > 2 * (black.width() + black.height()))
        return "grey inside the page";
    const bool quarter =
        black.left == page.left && black.top == page.top && std::abs(2 * black.width() - page.width()) <= 2 &&
        std::abs(2 * black.height() - page.height()) <= 2 && blacks == black.width() * black.height();
    return quarter ? "page with its top left quarter black" : "page with other black";
}

HELPER_PROCESS(workTheDesktop)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Desk desk;
    const win::Dialog logon = desk.driver.waitForDialog(logon::kLogonDialog);
    if (!logon)
        return desk.say("no logon"), 1;
    desk.click(logon.child(logon::kUserIdField));
    desk.key("ctrl+a");
    desk.type("admin");
    desk.click(logon.child(logon::kPasswordField));
    desk.type(kPassword);
    desk.key("Return");

    // The main panel leads to the panel of the workbaskets, which shows ours with its count.
    if (!desk.open(panel::kMainPanelClass, "Workbaskets"))
        return desk.say("no workbaskets on the main panel"), 1;
    const std::string caption = std::string{kWorkbasket} + " (1)";
    if (!desk.open(panel::kWorkbasketsClass, caption))
        return desk.say("no " + caption), 1;
    desk.say("panel shows " + caption);

    win::Table table;
    if (!desk.until([&] {
            table = win::Table{Desk::listClient().child(kTableId)};
            return table && table.isVisible() && table.count() == 1;
        }))
        return desk.say("no list"), 1;
    desk.say("list rows " + std::to_string(table.count()));
    desk.click(table, desk.driver.itemPosition(table, 0));
    desk.key("Return");

    win::Frame viewer;
    if (!desk.until([&] {
            viewer = Desk::viewerIn(Desk::listClient());
            return viewer && viewer.isVisible() && viewer.text().ends_with("of 1") &&
                   queryState(viewer.client()) != WindowState::Busy;
        }))
        return desk.say("no viewer"), 1;
    desk.say("viewer " + viewer.text());
    desk.driver.waitForIdle();
    const win::Image picture = desk.driver.grab(viewer.client());
    desk.say(describePage(picture));

    desk.say(desk.end() ? "desktop ended" : "desktop hangs");
    return 0;
}

/// `kill -9` of every service process, as a power cut would leave them.
HELPER_PROCESS(killServices)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    int killed = 0;
    for (const char* program : services::allPrograms())
        for (const kernel::ProcessInfo& process : kernel::runningProcesses())
            if (equalsIgnoringCase(process.program, program) &&
                !kernel::failed(kernel::killProcess(process.id))) {
                kernel::waitForProcessEnd(process.id);
                ++killed;
            }
    tellParent(killed > 0 ? "killed" : "none killed");
    return 0;
}

/// What the office holds of the scan, a line for each fact.
HELPER_PROCESS(lookAtTheScan)
{
    joinOffice();
    const auto workbasket =
        named<ItemId, oim::WorkbasketInfo>(OIMENUMERATEWORKBASKETS, OIMGETWORKBASKETINFO, kWorkbasket);
    const auto number = named<oim::AttrId, oim::AttrInfo>(OIMENUMERATEATTRS, OIMGETATTRINFO, "NUMBER");
    if (!workbasket || !number)
        return tellParent("no workbasket or attribute"), 1;
    const std::vector<ItemId> items = contentsOf(*workbasket);
    tellParent("workbasket holds " + std::to_string(items.size()));
    for (const ItemId& item : items) {
        tellParent("number " + valueOf(item, *number));
        const HOBJ object = parseNumber<HOBJ>(valueOf(item, oim::kAttrObject)).value_or(0);
        const Pages pages = readDocument(object);
        tellParent(
            std::to_string(pages.size()) + " page" +
            (pages.size() == 1 && pages[0].shape == scanPels().shape && pages[0].pels == scanPels().pels
                 ? " with the scan's pels"
                 : "s or other pels"));
    }
    return 0;
}

std::string transcript(Process& helper)
{
    std::string lines = helper.readAll();
    EXPECT_EQ(helper.wait(), 0) << lines;
    return lines;
}

TEST(OfficeDay, AScanIsImportedLookedAtAndSurvivesAKillOfEveryService)
{
    const Outcome made = lumaris({"init", "--sample"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    ASSERT_EQ(lumaris({"admin", "workbasket", "add", kWorkbasket}).exitCode, 0);

    const imaging::Raster pels = scanPels();
    writeGroup4(scratchDirectory() + "/scan.tif", pels);
    const Outcome converted = lumaris({"run", "CONVIMG", "scan.tif", "scan.mod", "MO:DCA-P", "OFF"});
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    const Outcome imported = lumaris({"run", "LM2IMPRT", "scan.mod", "MODCA", "-DINVOICE",
                                      std::string{"-ANUMBER="} + kNumber, std::string{"-W"} + kWorkbasket});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;

    Process server =
        Process::program("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-noreset"});
    const std::string display = server.readLine();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    const std::vector<std::string> screen{"DISPLAY=:" + display, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY",
                                          win::kUnattendedVariable};

    Process desk = Process::helper("workTheDesktop", {}, onTheOffice(screen));
    EXPECT_EQ(transcript(desk), "panel shows Scans (1)\n"
                                "list rows 1\n"
                                "viewer Document - Page 1 of 1\n"
                                "page with its top left quarter black\n"
                                "desktop ended\n");

    Process killer = Process::helper("killServices", {}, onTheOffice());
    EXPECT_EQ(transcript(killer), "killed\n");
    const Outcome restarted = lumaris({"start"});
    ASSERT_EQ(restarted.exitCode, 0) << restarted.output;

    Process reader = Process::helper("lookAtTheScan", {}, onTheOffice());
    EXPECT_EQ(transcript(reader), "workbasket holds 1\n"
                                  "number OD-4711\n"
                                  "1 page with the scan's pels\n");
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

} // namespace
} // namespace lumaris::test
