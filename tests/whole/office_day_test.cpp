// One day in the office, on a sample machine, under an X server of its own with real keys and clicks: a
// Group 4 scan is converted and imported, opened from its workbasket, looked at, indexed as an invoice,
// given a note, forwarded to the next step and found again in the file room; then every service is
// killed, the machine starts again, and all of it is still there.
//
// The desktop runs in a helper process on the sample machine, so that the window layer's driver can say
// where its windows are and what they show. The helper writes a line for each thing it saw, and the test
// compares them all at once.
#include "desktop/browsers/file_room.h"
#include "desktop/browsers/note_ids.h"
#include "desktop/browsers/note_window.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index/ids.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/logon/logon.h"
#include "desktop/panel/icon_grid.h"
#include "desktop/panel/messages.h"
#include "desktop/panel/program.h"
#include "desktop/viewer/viewer.h"
#include "desktop/wip/ids.h"
#include "outside/administration/services.h"
#include "outside/list-window/icons.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/system.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/support/real_input.h"
#include "tests/support/reserved_port.h"
#include "tests/support/store_machine.h"
#include "tests/whole/lookup.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include <tiffio.h>

namespace lumaris::test {
namespace {

constexpr const char* kPassword = "secret";
constexpr const char* kWorkbasket = "Scans";
constexpr const char* kClass = "INVOICE";
constexpr const char* kNumber = "OD-4711";
constexpr const char* kCustomer = "Kestrel Printing";
constexpr const char* kAmount = "120.50";
constexpr const char* kNote = "Checked against the order.";
/// The sample's workflow takes a saved invoice to its first step; the clerk forwards it to the next.
constexpr const char* kFirstStep = "Invoice check";
constexpr const char* kNextStep = "Invoice approval";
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

std::string machineDirectory(const std::string& name)
{
    return scratchDirectory() + "/" + name;
}

ProcessOptions onMachine(const std::string& machine, std::vector<std::string> environment = {})
{
    environment.push_back(std::string{"LUMARIS_PASSWORD="} + kPassword);
    return {.machine = machine, .environment = std::move(environment), .captureErrors = true};
}

Outcome lumaris(const std::string& machine, const kernel::Arguments& arguments,
                std::vector<std::string> environment = {})
{
    return run("lumaris", arguments, onMachine(machine, std::move(environment)));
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

    void click(win::Window window, std::optional<win::Point> at = {}, int times = 1) const
    {
        clickAt(driver, window, at.value_or(window.bounds().center()), times);
    }

    void type(const std::string& text) const { typeText(driver, text); }
    void keys(const std::vector<std::string>& names) const { pressKeys(driver, names); }
    void key(const std::string& name) const { keys({name}); }

    /// Waits until the focus is in the window; says where it is instead if it never comes.
    bool focusIn(win::Window window, const std::string& what) const
    {
        if (until([&] { return window && contains(window, win::focusWindow()); }))
            return true;
        say("the focus is not in " + what + " but " + whereTheFocusIs());
        return false;
    }

    static std::string whereTheFocusIs()
    {
        const win::Window focus = win::focusWindow();
        return focus ? "in " + focus.className() + " of " + win::Frame::around(focus).text() : "nowhere";
    }

    static bool contains(win::Window outer, win::Window inner)
    {
        for (win::Window window = inner; window; window = window.parent())
            if (window == outer)
                return true;
        return false;
    }

    /// The first window of that class inside, depth first.
    static win::Window findIn(win::Window outer, std::string_view className)
    {
        for (const win::Window child : outer.children()) {
            if (child.className() == className)
                return child;
            if (const win::Window found = findIn(child, className))
                return found;
        }
        return {};
    }

    static win::Frame frameWith(std::string_view clientClass, win::Window parent = win::kDesktop)
    {
        const auto frames = framesWithClient(clientClass, parent);
        return frames.empty() ? win::Frame{} : frames.front();
    }

    static win::Window clientOf(std::string_view clientClass, win::Window parent = win::kDesktop)
    {
        const win::Frame frame = frameWith(clientClass, parent);
        return frame ? frame.client() : win::Window{};
    }

    static bool isShown(win::Window window)
    {
        return window && window.isVisible() && !window.bounds().empty();
    }

    /// A frame that shows and has ended what it was doing.
    static bool isReady(win::Frame frame)
    {
        return isShown(frame) && queryState(frame.client()) != WindowState::Busy;
    }

    /// Selects the panel's item whose caption starts so with the arrow keys and opens it with Enter.
    bool open(std::string_view panelClass, const std::string& caption) const
    {
        int index = -1;
        win::Window panel;
        until([&] {
            panel = clientOf(panelClass);
            for (int i = 0; panel && i < grid::itemCount(panel); ++i)
                if (grid::itemText(panel, i).starts_with(caption))
                    index = i;
            return index >= 0 && win::focusWindow() == panel;
        });
        if (index < 0 || win::focusWindow() != panel) {
            std::string seen;
            for (int i = 0; panel && i < grid::itemCount(panel); ++i)
                seen += " [" + grid::itemText(panel, i) + "]";
            say(std::string{panelClass} + " shows" + seen +
                (win::focusWindow() == panel ? "" : " without focus, which is " + whereTheFocusIs()));
            return false;
        }
        key("Home");
        for (int i = 0; i < index; ++i)
            key("Right");
        key("Return");
        return true;
    }

    static win::Window listClient() { return clientOf(kListWindowClass); }

    static win::Table tableOf(win::Window list)
    {
        return win::Table{list ? list.child(kTableId) : win::Window{}};
    }

    /// What a row of the list shows: whether it is a folder, its item and its class.
    static std::string rowOf(win::Window list, win::RowKey key)
    {
        win::RowText text{.row = key};
        list.send(win::msg::kQueryRowText, kTableId, &text);
        const bool folder = text.icon == desktopResources().icon(lobj::kFolderRowIcon);
        return std::string{folder ? "folder " : "document "} + (text.cells.empty() ? "" : text.cells[0]) +
               " " + (text.cells.size() < 2 ? "" : text.cells[1]);
    }

    /// The position of the first row that shows so, or -1.
    static int rowShowing(win::Window list, const std::string& shown)
    {
        const std::vector<win::RowKey> keys = tableOf(list).rows();
        for (size_t i = 0; i < keys.size(); ++i)
            if (rowOf(list, keys[i]) == shown)
                return static_cast<int>(i);
        return -1;
    }

    /// Fills the first field of a form, its class, as a user does: a click, then typing over what is there.
    bool chooseClass(win::Frame form, const std::string& what) const
    {
        const win::Window classField = findIn(form.client(), win::ComboBox::kClass);
        if (!classField)
            return say("no class field in " + what), false;
        click(classField);
        if (!focusIn(classField, "the class field of " + what))
            return false;
        key("ctrl+a");
        type(kClass);
        key("Tab");
        // The form is built anew for the class, and the focus goes on to its first value.
        return until([&] {
                   const win::Window focus = win::focusWindow();
                   return form.text().ends_with(kClass) && contains(form, focus) &&
                          !contains(classField, focus) && focus.className() == win::EntryField::kClass;
               }) ||
               (say(what + " is not for an invoice: " + form.text()), false);
    }

    /// Closes the main panel and serves its wait for the lists to end.
    bool end()
    {
        driver.close(win::Frame::around(clientOf(panel::kMainPanelClass)));
        return until([&] {
            return ended_ || (driver.fireTimer(clientOf(panel::kMainPanelClass), kCloseTimer), false);
        });
    }

    bool hasEnded() const { return ended_; }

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

bool logOn(Desk& desk)
{
    const win::Dialog logon = desk.driver.waitForDialog(logon::kLogonDialog);
    if (!logon)
        return desk.say("no logon"), false;
    desk.click(logon.child(logon::kUserIdField));
    desk.key("ctrl+a");
    desk.type("admin");
    desk.click(logon.child(logon::kPasswordField));
    desk.type(kPassword);
    desk.key("Return");
    return true;
}

/// Opens the workbasket's list from the main panel, by way of the panel of the workbaskets, which shows
/// each with its count.
win::Window openWorkbasket(Desk& desk, const std::string& caption)
{
    if (!desk.open(panel::kMainPanelClass, "Workbaskets"))
        return desk.say("no workbaskets on the main panel"), win::Window{};
    if (!desk.open(panel::kWorkbasketsClass, caption))
        return desk.say("no " + caption), win::Window{};
    win::Window list;
    if (!desk.until([&] {
            list = Desk::listClient();
            const win::Table table = Desk::tableOf(list);
            return table && table.isVisible() && table.count() > 0;
        }))
        return desk.say("no list of " + caption), win::Window{};
    return list;
}

/// Ends the list with its key, and the panel of the workbaskets with its menu.
bool leaveWorkbaskets(Desk& desk, win::Window list)
{
    if (!desk.focusIn(list, "the list"))
        return false;
    desk.key("F3");
    if (!desk.until([&] { return !list.alive(); }))
        return desk.say("the list stays"), false;
    const win::Window panel = Desk::clientOf(panel::kWorkbasketsClass);
    if (!desk.focusIn(panel, "the panel of the workbaskets"))
        return false;
    desk.keys({"alt+f", "x"});
    return desk.until([&] { return !panel.alive(); }) || (desk.say("the workbaskets stay"), false);
}

/// The scan waits in its workbasket to be indexed. It is looked at, indexed as an invoice and given a note
/// in one save, which files it into the folder of its number and starts it on the invoices' workflow.
bool indexTheScan(Desk& desk)
{
    const win::Window list = openWorkbasket(desk, std::string{kWorkbasket} + " (1)");
    if (!list)
        return false;
    const win::Table table = Desk::tableOf(list);
    desk.say("list rows " + std::to_string(table.count()));
    desk.click(table, desk.driver.itemPosition(table, 0));
    desk.key("Return");

    win::Frame viewer;
    if (!desk.until([&] {
            viewer = Desk::frameWith(viewer::kWindowClass, list);
            return Desk::isReady(viewer) && viewer.text().ends_with("of 1");
        }))
        return desk.say("no viewer"), false;
    desk.say("viewer " + viewer.text());
    desk.driver.waitForIdle();
    desk.say(describePage(desk.driver.grab(viewer.client())));

    win::Frame form;
    if (!desk.until([&] { return Desk::isReady(form = Desk::frameWith(fm::kFormClass, list)); }))
        return desk.say("no index form"), false;
    if (!desk.chooseClass(form, "the index form"))
        return false;
    desk.type(kNumber);
    desk.key("Tab");
    desk.type(kCustomer);
    desk.key("Tab");
    desk.type(kAmount);
    desk.say("form " + form.text());

    // Item, Note.
    desk.keys({"alt+i", "t"});
    win::Frame note;
    if (!desk.until([&] { return Desk::isReady(note = Desk::frameWith(note::kWindowClass, list)); }) ||
        !desk.focusIn(note.client().child(note::kNoteField), "the note"))
        return desk.say("no note"), false;
    desk.type(kNote);

    desk.key("ctrl+s");
    const win::Dialog noFolder = desk.driver.waitForDialog(indexform::kNoMatchDialog);
    if (!noFolder || !desk.focusIn(noFolder, "the question for a folder"))
        return desk.say("no question for a folder"), false;
    desk.say("asked for a folder");
    // Its first choice makes the folder and files the item into it.
    desk.key("Return");
    if (!desk.until([&] {
            return queryState(form.client()) == WindowState::Unchanged &&
                   queryState(note.client()) == WindowState::Unchanged;
        }))
        return desk.say("not saved"), false;
    desk.say("saved");

    if (!desk.focusIn(list, "the list"))
        return false;
    desk.keys({"alt+i", "c"});
    // Its windows stay for the next item, with no room in the list.
    if (!desk.until([&] { return !Desk::isShown(viewer) && !Desk::isShown(form) && !Desk::isShown(note); }))
        return desk.say("the item stays open"), false;
    // The keys go back to the rows, and the note's pull-down leaves the menu bar with them.
    if (!desk.until([&] {
            return win::focusWindow() == table && !win::Frame::around(list).menu().find(note::kMenu);
        }))
        return desk.say("the closed item keeps the keys or its menu"), false;
    return leaveWorkbaskets(desk, list);
}

/// The invoice waits at the workflow's first step with its folder, and is forwarded to the next.
bool forwardTheInvoice(Desk& desk)
{
    const win::Window list = openWorkbasket(desk, std::string{kFirstStep} + " (");
    if (!list)
        return false;
    const std::string document = std::string{"document "} + kNumber + " " + kClass;
    const std::string folder = std::string{"folder "} + kNumber + " " + kClass;
    int row = -1;
    if (!desk.until([&] { return (row = Desk::rowShowing(list, document)) >= 0; }))
        return desk.say("no invoice at " + std::string{kFirstStep}), false;
    desk.say(std::string{kFirstStep} + (Desk::rowShowing(list, folder) >= 0
                                            ? " holds it and its folder"
                                            : " holds it without its folder"));
    const win::Table table = Desk::tableOf(list);
    desk.click(table, desk.driver.itemPosition(table, row));

    // Process, Forward.
    desk.keys({"alt+p", "f"});
    const win::Dialog forward = desk.driver.waitForDialog(wip::kForwardDialog);
    if (!forward || !desk.focusIn(forward.child(wip::kForwardWorkbasket), "the workbasket to forward to"))
        return desk.say("no forward dialog"), false;
    desk.key("ctrl+a");
    desk.type(kNextStep);
    desk.key("Return");
    if (!desk.until([&] { return Desk::rowShowing(list, document) < 0; }))
        return desk.say("still at " + std::string{kFirstStep}), false;
    desk.say("forwarded");
    return leaveWorkbaskets(desk, list);
}

/// The file room finds the invoice by its number, and its folder beside it.
bool findTheInvoice(Desk& desk)
{
    if (!desk.open(panel::kMainPanelClass, "File room"))
        return desk.say("no file room on the main panel"), false;
    win::Frame room;
    win::Frame search;
    if (!desk.until([&] {
            room = Desk::frameWith(fileroom::kWindowClass);
            return room && Desk::isReady(search = Desk::frameWith(fm::kFormClass, room.client()));
        }))
        return desk.say("no search form"), false;
    if (!desk.chooseClass(search, "the search form"))
        return false;
    desk.type(kNumber);
    desk.key("Return");

    win::Window hits;
    if (!desk.until([&] {
            hits = Desk::listClient();
            const win::Table table = Desk::tableOf(hits);
            return table && table.isVisible() && table.count() > 0;
        }))
        return desk.say("no hits"), false;
    std::vector<std::string> rows;
    for (const win::RowKey key : Desk::tableOf(hits).rows())
        rows.push_back(Desk::rowOf(hits, key));
    std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows)
        desk.say("found " + row);

    if (!desk.focusIn(hits, "the hits"))
        return false;
    desk.key("F3");
    if (!desk.until([&] { return !hits.alive(); }) || !desk.focusIn(room, "the file room"))
        return desk.say("the hits stay"), false;
    // Search, Close the file room.
    desk.keys({"alt+s", "c"});
    return desk.until([&] { return !room.alive(); }) || (desk.say("the file room stays"), false);
}

HELPER_PROCESS(workTheDesktop)
{
    if (kernel::failed(kernel::attachToMachine()))
        return 1;
    Desk desk;
    if (!logOn(desk) || !indexTheScan(desk) || !forwardTheInvoice(desk) || !findTheInvoice(desk))
        return 1;
    const win::Window main = Desk::clientOf(panel::kMainPanelClass);
    if (!desk.focusIn(main, "the main panel"))
        return 1;
    // File, Exit.
    desk.keys({"alt+f", "x"});
    desk.say(desk.until([&] { return desk.hasEnded(); }) ? "desktop ended" : "desktop stays");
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

/// What the office holds of the invoice, a line for each fact.
HELPER_PROCESS(lookAtTheInvoice)
{
    joinOffice();
    const auto workbasket = [](const char* name) {
        return named<ItemId, oim::WorkbasketInfo>(OIMENUMERATEWORKBASKETS, OIMGETWORKBASKETINFO, name);
    };
    const auto attribute = [](const char* name) {
        return named<oim::AttrId, oim::AttrInfo>(OIMENUMERATEATTRS, OIMGETATTRINFO, name);
    };
    const auto scans = workbasket(kWorkbasket);
    const auto nextStep = workbasket(kNextStep);
    const auto invoice = named<oim::ClassId, oim::ClassInfo>(OIMENUMERATECLASSES, OIMGETCLASSINFO, kClass);
    const auto number = attribute("NUMBER");
    const auto customer = attribute("CUSTOMER");
    const auto amount = attribute("AMOUNT");
    if (!scans || !nextStep || !invoice || !number || !customer || !amount)
        return tellParent("the sample's workbaskets, class or attributes are missing"), 1;

    tellParent(std::string{kWorkbasket} + " holds " + std::to_string(contentsOf(*scans).size()));
    std::vector<ItemId> invoices;
    for (const ItemId& item : contentsOf(*nextStep))
        if (valueOf(item, *number) == kNumber)
            invoices.push_back(item);
    tellParent(std::string{kNextStep} + " holds " + std::to_string(invoices.size()) + " numbered " + kNumber);
    for (const ItemId& item : invoices) {
        const oim::ItemInfo info = infoOf(item);
        tellParent(std::string{info.usType == oim::ItemType::Document ? "a document" : "a folder"} + " of " +
                   (info.usClass == *invoice ? kClass : "another class") + " for " +
                   valueOf(item, *customer) + ", " + valueOf(item, *amount));

        const auto note = parseNumber<HOBJ>(valueOf(item, oim::kAttrNoteObject));
        // Each entry comes behind a header with the date, the time and the user, ruled off below.
        const std::string noteText = note ? objectContents(*note) : std::string{};
        const std::string header =
            noteText.substr(0, noteText.size() - std::min(noteText.size(), std::strlen(kNote)));
        const bool behindHeader = noteText.ends_with(kNote) && header.find(" ADMIN ") != std::string::npos &&
                                  header.ends_with("*\n");
        tellParent(behindHeader ? "with its note behind its header" : "without its note: " + noteText);

        // The file room keeps its hits in a folder of its own, too.
        oim::Reply folders;
        requireOk(folders.call(OIMGETITEMXREF, item, oim::XrefKind::Folders));
        const auto invoices = std::ranges::count_if(folders.list<ItemId>(), [&](const ItemId& folder) {
            return infoOf(folder).usClass == *invoice && valueOf(folder, *number) == kNumber;
        });
        tellParent(invoices == 1 ? "filed in the folder of its number"
                                 : "not filed in the folder of its number");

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

/// The day's work, with the services and the folder database on `server` and the desktop on `desk`: the
/// same machine, or a workstation of it. The server's machine is made, with the sample, and runs.
void workADay(const std::string& server, const std::string& desk)
{
    ASSERT_EQ(lumaris(server, {"admin", "workbasket", "add", kWorkbasket}).exitCode, 0);

    // As it comes from the scanner: no class and no values yet.
    const imaging::Raster pels = scanPels();
    writeGroup4(scratchDirectory() + "/scan.tif", pels);
    const Outcome converted = lumaris(server, {"run", "CONVIMG", "scan.tif", "scan.mod", "MO:DCA-P", "OFF"});
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    const Outcome imported =
        lumaris(server, {"run", "LM2IMPRT", "scan.mod", "MODCA", std::string{"-W"} + kWorkbasket});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;

    Process display =
        Process::program("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-noreset"});
    const std::string number = display.readLine();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::vector<std::string> screen{"DISPLAY=:" + number, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY",
                                          win::kUnattendedVariable};

    Process worker = Process::helper("workTheDesktop", {}, onMachine(desk, screen));
    EXPECT_EQ(transcript(worker), "list rows 1\n"
                                  "viewer Document - Page 1 of 1\n"
                                  "page with its top left quarter black\n"
                                  "form Index values - INVOICE\n"
                                  "asked for a folder\n"
                                  "saved\n"
                                  "Invoice check holds it and its folder\n"
                                  "forwarded\n"
                                  "found document OD-4711 INVOICE\n"
                                  "found folder OD-4711 INVOICE\n"
                                  "desktop ended\n");

    Process killer = Process::helper("killServices", {}, onMachine(server));
    EXPECT_EQ(transcript(killer), "killed\n");
    const Outcome restarted = lumaris(server, {"start"});
    ASSERT_EQ(restarted.exitCode, 0) << restarted.output;

    Process reader = Process::helper("lookAtTheInvoice", {}, onMachine(desk));
    EXPECT_EQ(transcript(reader), "Scans holds 0\n"
                                  "Invoice approval holds 1 numbered OD-4711\n"
                                  "a document of INVOICE for Kestrel Printing, 120.50\n"
                                  "with its note behind its header\n"
                                  "filed in the folder of its number\n"
                                  "1 page with the scan's pels\n");
}

/// A test that fails half-way leaves no machine running in a directory that is about to go.
struct Stopped {
    std::string machine;
    ~Stopped() { lumaris(machine, {"stop"}); }
};

TEST(OfficeDay, AScanIsIndexedFiledAndForwardedOnTheScreenAndSurvivesAKillOfEveryService)
{
    const std::string office = machineDirectory("office");
    const Outcome made = lumaris(office, {"init", "--sample"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const Stopped stopped{office};
    ASSERT_EQ(lumaris(office, {"start"}).exitCode, 0);
    workADay(office, office);
    EXPECT_EQ(lumaris(office, {"stop"}).exitCode, 0);
}

TEST(OfficeDay, TheSameDayAtAWorkstationOfAServerThatKeepsTheFolderDatabaseOnPostgresql)
{
    constexpr const char* kDatabasePassword = "Office7pw";
    const std::vector<std::string> withPassword{std::string{"LUMARIS_DATABASE_PASSWORD="} +
                                                kDatabasePassword};
    const std::string server = machineDirectory("hq");
    const std::string desk = machineDirectory("pc1");
    // Under root the database server runs as a user of its own, which must reach the machine's directory.
    if (geteuid() == 0) {
        ASSERT_EQ(run("setfacl", {"-m", "u:postgres:x", scratchDirectory()}).exitCode, 0);
    }
    const ReservedPort port;
    const std::string listen = port.address();
    const Outcome made = lumaris(
        server,
        {"init", "--name", "HQ", "--server", "--sample", "--database", "postgresql", "--listen", listen},
        withPassword);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const Stopped stopped{server};
    ASSERT_EQ(lumaris(server, {"start"}).exitCode, 0);

    const Outcome joined = lumaris(desk,
                                   {"init", "--name", "PC1", "--workstation", "HQ", "--database",
                                    "postgresql://" + listen + "/lumaris?user=lumaris"},
                                   withPassword);
    ASSERT_EQ(joined.exitCode, 0) << joined.output;
    ASSERT_EQ(lumaris(desk, {"admin", "machine", "HQ", server}).exitCode, 0);
    workADay(server, desk);
    EXPECT_EQ(lumaris(server, {"stop"}).exitCode, 0);
}

} // namespace
} // namespace lumaris::test
