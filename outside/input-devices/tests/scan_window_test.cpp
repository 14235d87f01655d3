// The window of a scanner entry and the calls of the desktop's device commands, over the simulated page
// and photo scanners of a furnished office.
#include "desktop/common/window_tools.h"
#include "desktop/panel/messages.h"
#include "outside/desktop-common/profile.h"
#include "outside/image-adapter/setup.h"
#include "outside/input-devices/input_devices.h"
#include "outside/input-devices/scan_window.h"
#include "platform/kernel/device.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/window/all.h"
#include "platform/window/driver.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/office_machine.h"
#include "tests/support/scanned_pictures.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace inpt::scanwin;

// The port name is also the key of the simulated tray: setDevice, trayOf, putInTray and sheetsIn
// take the same string, so a port is renamed in one place only.
constexpr const char* kPageScanner = "RICOH$";
constexpr const char* kPhotoScanner = "POLRD$";
constexpr u16 kPageScannerId = 4;

/// What the desktop's main panel hears from the device windows.
std::atomic<int> endsAnswered = 0;
// ownerProc is a free function and cannot reach the fixture, so what it hears goes into globals.
// They are atomic because some tests run the owner window on a thread of its own while the test
// thread polls them.
std::atomic<int> windowsEnded = 0;
std::atomic<u16> endedDevice = 0;
/// What the main panel answers when asked for its user; 0 for a window that does not answer.
std::atomic<u32> desktopUser = 0;

// Stands in for the main panel. The user query is answered here and goes no further; the two
// notices are counted and then still passed to the default procedure.
win::Answer ownerProc(const win::Message& m)
{
    if (m.id == panel::kQueryUserNumber)
        return desktopUser.load();
    if (m.id == panel::kDeviceEndAnswered)
        ++endsAnswered;
    // The device id is written before the count goes up, so a test that has seen the count change
    // can read the id that belongs to it.
    if (m.id == panel::kDeviceWindowEnded) {
        endedDevice = m.first.low();
        ++windowsEnded;
    }
    return win::defaultProc(m);
}

// Gives each test two simulated scanners with trays, a second workbasket beside the user's inbox
// and an owner window that records the notices. Tests look at results from outside: the status
// text, the stored objects, the workbaskets and the sheets left in the tray.
class ScanWindow : public OfficeMachine {
protected:
    void SetUp() override
    {
        // The base comes first, because the steps below use the office that it provides, such as
        // office.admin.
        OfficeMachine::SetUp();
        // Globals outlive a test, so the counts start again here. endedDevice is left as it is:
        // tests read it only after windowsEnded has moved, and by then it has been written anew.
        endsAnswered = 0;
        windowsEnded = 0;
        desktopUser = 0;
        // Each port gets its simulator and its tray directory. The directory has to exist before a
        // sheet is put in or sheetsIn walks it, since a directory_iterator throws on a missing
        // path.
        for (const auto& [port, simulator] :
             {std::pair{kPageScanner, "PAGE-SCANNER-SIM"}, std::pair{kPhotoScanner, "PHOTO-SCANNER-SIM"}}) {
            ASSERT_EQ(kernel::setDevice(port, simulator), kernel::Error::None);
            fs::create_directories(trayOf(port));
        }
        scanned = makeWorkbasket("SCANNED", oim::kDefaultWorkbasketLimit, {office.admin});
        win::registerClass("InptOwner", {ownerProc});
        ownerFrame = win::createFrame({.title = "Owner", .clientClass = "InptOwner"});
        // Taken as the last step, so that anything stored during setup does not count as new.
        objectsBefore = storedObjects().size();
    }

    // Leaves usKind at its default; the fax queue tests set that field and therefore build their
    // entries by hand.
    static DeviceEntry entry(u16 id, std::string title, std::string name)
    {
        return {
            .device = {.usDeviceId = id, .usNumber = 1, .title = std::move(title), .name = std::move(name)}};
    }

    // Names start at sheet0.tif on every call, so a refill suits a tray that a batch has emptied.
    // Each sheet carries the mark of its index, which lets a test check the order of the pages and
    // not just their number.
    static void fillTray(u32 sheets)
    {
        for (u32 i = 0; i < sheets; ++i)
            putInTray(kPageScanner, "sheet" + std::to_string(i) + ".tif", markedSheet(i), 200);
    }

    // Writes the file "fault" beside the port's tray directory. The temporary stream closes at the
    // end of the statement, so the condition is complete on return. Tests take the file's
    // disappearance as the sign that the batch has reached the faulty sheet.
    static void planFault(const std::string& condition)
    {
        std::ofstream{trayOf(kPageScanner).parent_path() / "fault"} << condition << '\n';
    }

    // Creates the window on the calling thread. A function that returns a value cannot use ASSERT,
    // so callers check the result themselves before going on. Tests in which a modal dialog would
    // block this thread call InptStartDevice on a Driver::Thread instead.
    win::Window open(const DeviceEntry& device)
    {
        const win::Window client = InptStartDevice(ownerFrame.client(), office.admin, &device);
        EXPECT_TRUE(client);
        return client;
    }

    // Counts the files still in the tray, which are the sheets that no batch has taken.
    static long sheetsIn(const char* port)
    {
        return std::distance(fs::directory_iterator{trayOf(port)}, fs::directory_iterator{});
    }

    static size_t pagesOf(HOBJ object) { return Document{object, OpenMode::Read}.readAll().size(); }

    static std::string status(win::Window client) { return client.child(kStatus).text(); }

    // Compares only the start of the text, so the rest, such as the workbasket's name, can be
    // checked on its own afterwards.
    bool waitForStatus(win::Window client, std::string_view start)
    {
        return driver.waitUntil([&] { return status(client).starts_with(start); });
    }

    // Does nothing unless LUMARIS_PICTURES names a directory; an ordinary run writes no pictures.
    void picture(win::Window client, const std::string& name) const
    {
        if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
            driver.saveScreenshot(win::Frame::around(client), std::string{pictures} + "/" + name + ".png");
    }

    /// The objects stored since the test began.
    std::vector<HOBJ> newObjects() const
    {
        std::vector<HOBJ> objects = storedObjects();
        // Relies on storedObjects listing older objects first and on none of them being deleted
        // during the test. With 5 objects before and 7 now, the first 5 are dropped and the last 2
        // are returned in the order they were stored.
        objects.erase(objects.begin(), objects.begin() + static_cast<ptrdiff_t>(objectsBefore));
        return objects;
    }

    static std::vector<ItemId> itemsIn(const ItemId& workbasket) { return contentsOf(workbasket); }

    /// The frame of a batch that the device commands run for `owner`; null when there is none.
    static win::Window batchFrame(win::Window owner)
    {
        // Batches have no handle that a test could hold, so they are found among the top-level
        // windows by owner and title. The prefix ties this helper to entries titled "Page
        // scanner".
        for (const win::Window frame : win::Window{win::kDesktop}.children())
            if (frame.alive() && frame.owner() == owner && frame.text().starts_with("Page scanner"))
                return frame;
        return {};
    }

    win::Driver driver;
    /// As the desktop's thread has, for the drivers.
    const win::AnchorBlock anchor;
    // Declared after the anchor and so destroyed before it, as members go in reverse order.
    win::Frame ownerFrame;
    ItemId scanned;
    size_t objectsBefore = 0;
};

// A fax queue opens in the fax queue manager. The window that the panel keeps for it stays hidden, and
// ends when the program ends: here it says that the machine has no fax queue, and ends.
TEST_F(ScanWindow, AFaxQueueOpensTheQueueManagerAndItsWindowEndsWithIt)
{
    // Set before the window starts the program, because a child process gets the environment as it
    // stands at its start.
    ASSERT_EQ(::setenv(win::kUnattendedVariable, "1", 1), 0);
    const DeviceEntry queue{.device = {.usDeviceId = 9,
                                       .usKind = DeviceKind::FaxQueue,
                                       .usNumber = 0,
                                       .title = "Fax queue",
                                       .name = "FAXQ"}};
    const win::Window client = InptStartDevice(ownerFrame.client(), office.admin, &queue);
    ASSERT_TRUE(client);
    EXPECT_FALSE(win::Frame::around(client).isVisible());
    EXPECT_EQ(client.send(panel::kQueryDeviceId).as<u16>(), 9);
    // No InptEnd is sent in this test: the notice comes because the program ended by itself.
    ASSERT_TRUE(driver.waitUntil([] { return windowsEnded == 1; }));
    EXPECT_EQ(endedDevice, 9);
    EXPECT_FALSE(client.alive());
}

// Matches by program name over all running processes, so it tells whether some manager runs, not
// which window started it.
bool queueManagerRuns()
{
    const auto processes = kernel::runningProcesses();
    return std::any_of(processes.begin(), processes.end(),
                       [](const kernel::ProcessInfo& process) { return process.program == "qortqmgr"; });
}

// While the queue manager that a fax queue started runs, opening the queue again says where it is and starts
// no second one; ending the queue's window, as a closing desktop does, ends the manager first.
TEST_F(ScanWindow, AFaxQueueOpenedAgainSaysItsManagerIsOpenAndEndingItEndsTheManager)
{
    // The manager draws off screen too.
    ASSERT_EQ(::setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    // The profile lists the same queue as the entry below: id 9, number 0, and the same title and
    // name.
    ASSERT_EQ(kernel::Profile::system().writeText(kDeviceApplication, "DEVICE1", "9,3,0,Fax queue,FAXQ"),
              kernel::Error::None);
    ASSERT_EQ(kernel::Profile::user().writeText(kControlPanelApplication, kLogoDisplayTimeKey, "0"),
              kernel::Error::None);
    const DeviceEntry queue{.device = {.usDeviceId = 9,
                                       .usKind = DeviceKind::FaxQueue,
                                       .usNumber = 0,
                                       .title = "Fax queue",
                                       .name = "FAXQ"}};
    // The box is modal on the window's thread, where the panel stands beside it.
    win::Window panel;
    win::Window client;
    win::Driver::Thread ui{[&] {
        panel = win::createFrame({.title = "Panel", .clientClass = "InptOwner"}).client();
        client = InptStartDevice(panel, office.admin, &queue);
    }};
    ASSERT_TRUE(client);
    ASSERT_TRUE(eventually(queueManagerRuns));
    const win::Frame frame = win::Frame::around(client);
    // Two rounds, because the second shows that answering the first box left the window able to
    // give the notice again.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opened again " + std::to_string(opening) + " times");
        bringForward(frame);
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, "Fax queue");
        EXPECT_EQ(box->text, "The fax queue manager is open already, in a window of its own.");
        ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
        // Bringing the window forward must produce the box only; the frame itself stays hidden and
        // alive after the answer.
        EXPECT_FALSE(frame.isVisible());
        EXPECT_TRUE(client.alive());
    }
    EXPECT_EQ(endsAnswered, 0);

    // The call is made on the thread that owns both windows. The ASSERT inside leaves only the
    // lambda, so the waits below still run if it fails.
    ui.run([&] { ASSERT_TRUE(InptEnd(panel, client)); });
    ASSERT_TRUE(driver.waitUntil([] { return endsAnswered == 1; }));
    // Looked at once, as soon as the answer is seen. Waiting here would hide a manager that ends
    // later than the answer.
    EXPECT_FALSE(queueManagerRuns()) << "the window answered before its manager ended";
    EXPECT_FALSE(client.alive());
    EXPECT_TRUE(driver.waitUntil([] { return windowsEnded == 1; }));
}

TEST_F(ScanWindow, TheChosenWorkbasketGetsTheSheetsAsOneDocumentAndTheWindowEndsWhenAsked)
{
    fillTray(2);
    const win::Window client = open(entry(kPageScannerId, "Page scanner", "ZEL7402-1"));
    ASSERT_TRUE(client);
    EXPECT_EQ(win::Frame::around(client).text(), "Page scanner");
    EXPECT_EQ(client.send(panel::kQueryDeviceId).low(), kPageScannerId);
    const win::ComboBox baskets{client.child(kWorkbasketList)};
    EXPECT_EQ(baskets.text(), "ADMIN Inbox") << "the user's own workbasket comes first";
    // The two are the user's inbox and SCANNED, which SetUp opened to office.admin.
    EXPECT_EQ(baskets.count(), 2) << "only those the user may work in";
    EXPECT_FALSE(client.child(kPages)) << "a feeder needs no page count";
    picture(client, "scan-window");

    // The choice is made as a user makes it: a click opens the list, the letter S moves to SCANNED
    // and Enter takes it.
    driver.click(baskets);
    driver.type("S");
    driver.press(win::Key::Enter);
    ASSERT_EQ(baskets.text(), "SCANNED");
    driver.click(client.child(kScan));
    ASSERT_TRUE(waitForStatus(client, "2 pages were stored")) << status(client);
    EXPECT_THAT(status(client), HasSubstr("SCANNED"));
    picture(client, "scan-window-done");

    const auto objects = newObjects();
    ASSERT_EQ(objects.size(), 1U);
    const Pages pages = Document{objects[0], OpenMode::Read}.readAll();
    ASSERT_EQ(pages.size(), 2U);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_TRUE(pages[i] == markedSheet(i)) << "page " << i + 1;
    // The sheets lie in the chosen workbasket and the inbox is empty, so the preselected entry was
    // not used in place of the choice.
    EXPECT_EQ(itemsIn(scanned).size(), 1U);
    EXPECT_TRUE(itemsIn(office.inbox).empty());
    EXPECT_EQ(callOim(OIMENUMERATEWORKBASKETS, oim::kSystemName), Code::Ok) << "the session stays";

    ASSERT_TRUE(InptEnd(ownerFrame.client(), client));
    ASSERT_TRUE(driver.waitUntil([&] { return endsAnswered == 1 && windowsEnded == 1; }));
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(endedDevice.load(), kPageScannerId);
}

// Of three sheets the first is read, the second is in progress when the end arrives and is
// finished, and the third stays: 3 - 2 = 1 file left in the tray.
TEST_F(ScanWindow, AnEndMidBatchStopsAfterThePageInProgressAndStoresNothing)
{
    fillTray(3);
    planFault("slow 2");
    const win::Window client = open(entry(kPageScannerId, "Page scanner", "ZEL7402-1"));
    ASSERT_TRUE(client);
    driver.click(client.child(kScan));
    // Without this wait the end could arrive during the first sheet, and the count of sheets left
    // would differ.
    ASSERT_TRUE(driver.waitUntil([] { return !fs::exists(trayOf(kPageScanner).parent_path() / "fault"); }))
        << "inside the second sheet";
    ASSERT_TRUE(InptEnd(ownerFrame.client(), client));
    ASSERT_TRUE(waitForStatus(client, "Stopping after this page"));
    EXPECT_EQ(endsAnswered, 0) << "the window answers once it has ended";
    // The slow sheet finishes only once the simulated clock moves. It is moved after the two
    // checks above, which need the batch still waiting inside that sheet.
    kernel::testing::advanceClock(10'000);
    ASSERT_TRUE(driver.waitUntil([&] { return endsAnswered == 1 && windowsEnded == 1; }));

    EXPECT_TRUE(newObjects().empty());
    EXPECT_TRUE(itemsIn(office.inbox).empty());
    EXPECT_EQ(sheetsIn(kPageScanner), 1) << "the third sheet was never taken";
}

TEST_F(ScanWindow, TheImageAdaptersScannerScansItsTrayIntoTheChosenWorkbasket)
{
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\ADAPTER\\"), kernel::Error::None);
    ASSERT_EQ(adapter::installAdapter({}, "C:\\ADAPTER"), std::nullopt);
    // SetUp makes trays only for its two ports, so the adapter's card needs its own before sheets
    // go in.
    fs::create_directories(trayOf(adapter::kCardName));
    for (u32 i = 0; i < 2; ++i)
        putInTray(adapter::kCardName, "sheet" + std::to_string(i) + ".tif", markedSheet(i), 200);
    const win::Window client = open(entry(5, "Adapter scanner", "B&H2135"));
    ASSERT_TRUE(client);
    // The field exists only for a scanner that needs a page count. The test accepts either form:
    // with the field it asks for 2, without it the two sheets in the tray set the number.
    if (const win::Window pages = client.child(kPages))
        pages.setText("2");
    picture(client, "adapter-scan-window");
    driver.click(client.child(kScan));
    ASSERT_TRUE(waitForStatus(client, "2 pages were stored")) << status(client);
    EXPECT_THAT(status(client), HasSubstr("ADMIN Inbox"));
    ASSERT_EQ(newObjects().size(), 1U);
    const Pages pages = Document{newObjects()[0], OpenMode::Read}.readAll();
    ASSERT_EQ(pages.size(), 2U);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_TRUE(pages[i] == markedSheet(i))
            << "page " << i + 1 << ": " << pages[i].shape.width << " by " << pages[i].shape.height;
    EXPECT_EQ(itemsIn(office.inbox).size(), 1U);
}

// The jam strikes at sheet 2 of 3. Sheet 1 has left the tray by then and is not put back, so the
// next batch finds 3 - 1 = 2 sheets and reports two pages.
TEST_F(ScanWindow, AFailedBatchSaysWhyStoresNothingAndTheNextOneGoesIn)
{
    fillTray(3);
    planFault("jam 2");
    const win::Window client = open(entry(kPageScannerId, "Page scanner", "ZEL7402-1"));
    ASSERT_TRUE(client);
    driver.click(client.child(kScan));
    // The scan button is enabled again when the batch is over, which marks the end without
    // presuming how the status text begins.
    ASSERT_TRUE(driver.waitUntil([&] { return client.child(kScan).isEnabled(); }));
    EXPECT_THAT(status(client), HasSubstr("0x6117"));
    EXPECT_THAT(status(client), HasSubstr("Nothing was stored"));
    EXPECT_TRUE(newObjects().empty());
    EXPECT_TRUE(itemsIn(office.inbox).empty());

    driver.click(client.child(kScan));
    ASSERT_TRUE(waitForStatus(client, "2 pages were stored")) << status(client);
    EXPECT_EQ(itemsIn(office.inbox).size(), 1U);
}

// The count decides, not the tray: with three pictures in it and a count of 2, two are stored and
// one remains.
TEST_F(ScanWindow, AScannerWithoutAFeederScansTheCountThatTheUserGives)
{
    for (u32 i = 0; i < 3; ++i)
        putInTray(kPhotoScanner, "p" + std::to_string(i) + ".tif", colourPicture(300, 200, i), 125);
    const win::Window client = open(entry(9, "Photo scanner", "POLAROID-1"));
    ASSERT_TRUE(client);
    const win::EntryField pages{client.child(kPages)};
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages.text(), "1");
    picture(client, "scan-window-pages");

    // One value is a number below the least count and the other is no number. The status is read
    // straight after the click, since a refused count starts no batch to wait for.
    for (const char* refused : {"0", "x"}) {
        SCOPED_TRACE(refused);
        pages.setText(refused);
        driver.click(client.child(kScan));
        EXPECT_THAT(status(client), StartsWith("Give the number of pages"));
    }
    EXPECT_TRUE(newObjects().empty());
    pages.setText("2");
    driver.click(client.child(kScan));
    ASSERT_TRUE(waitForStatus(client, "2 pages were stored")) << status(client);
    ASSERT_EQ(newObjects().size(), 1U);
    EXPECT_EQ(pagesOf(newObjects()[0]), 2U);
    EXPECT_EQ(sheetsIn(kPhotoScanner), 1);
}

TEST_F(ScanWindow, TheSettingsThatTheUserAcceptsServeHisNextScansAndACancelKeepsThem)
{
    constexpr win::ResourceId kDriverDialog = 456;
    constexpr win::WindowId kOk = 259;
    constexpr win::WindowId kCancel = 2;
    constexpr win::WindowId kGrey8 = 523;
    constexpr win::WindowId kBilevel = 469;
    fillTray(2);
    const DeviceEntry scanner = entry(kPageScannerId, "Page scanner", "ZEL7402-1");
    // The driver's dialog is modal on the window's thread.
    win::Window client;
    // The thread makes an anchor of its own, because the fixture's belongs to the test thread.
    win::Driver::Thread ui{[&] {
        const win::AnchorBlock anchor;
        client = InptStartDevice(ownerFrame.client(), office.admin, &scanner);
    }};
    ASSERT_TRUE(client);
    // Opens the settings, picks a depth and leaves by the given button. It returns only when the
    // dialog is gone or hidden, so that the next click does not meet a window still held by a
    // modal dialog.
    const auto choose = [&](win::WindowId depth, win::WindowId button) {
        driver.click(client.child(kSettings));
        const win::Dialog dialog = driver.waitForDialog(kDriverDialog);
        ASSERT_TRUE(dialog);
        driver.click(dialog.child(depth));
        driver.click(dialog.child(button));
        ASSERT_TRUE(driver.waitUntil([&] { return !dialog.alive() || !dialog.isVisible(); }));
    };
    choose(kGrey8, kOk);
    EXPECT_THAT(status(client), StartsWith("The settings are kept"));
    // The cancelled choice comes last on purpose. Had it been kept, the page below would have 1
    // bit per pel and not 8.
    choose(kBilevel, kCancel);

    driver.click(client.child(kScan));
    ASSERT_TRUE(waitForStatus(client, "2 pages were stored")) << status(client);
    ASSERT_EQ(newObjects().size(), 1U);
    const Pages pages = Document{newObjects()[0], OpenMode::Read}.readAll();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages[0].shape.bitsPerPel, 8U) << "the accepted record, not the cancelled one";

    // Another user has the driver's defaults.
    const u16 other = makeUser("CLERK");
    // The list shows only workbaskets that the user may work in, so the new user needs one to scan
    // into.
    makeWorkbasket("CLERK Inbox", oim::kDefaultWorkbasketLimit, {other});
    fillTray(1);
    win::Window second;
    ui.run([&] {
        // The first window is destroyed on its own thread and before the second opens on the same
        // scanner.
        win::Frame::around(client).destroy();
        second = InptStartDevice(ownerFrame.client(), other, &scanner);
    });
    ASSERT_TRUE(second);
    driver.click(second.child(kScan));
    ASSERT_TRUE(driver.waitUntil([&] { return second.child(kScan).isEnabled(); })) << status(second);
    // Two objects now: the administrator's at index 0 and the clerk's at index 1, in the order
    // they were stored.
    ASSERT_EQ(newObjects().size(), 2U) << status(second);
    const Pages defaults = Document{newObjects()[1], OpenMode::Read}.readAll();
    EXPECT_EQ(defaults.at(0).shape.bitsPerPel, 1U);
}

TEST_F(ScanWindow, TheDeviceCommandsCheckAskAndScanIntoTheUsersInbox)
{
    fillTray(2);
    // One work area serves the whole sequence: InptCheckDevice receives it with the user and the
    // entry, and the select and run calls get the same bytes. The check therefore has to come
    // first.
    std::array<u8, 256> work{};
    const win::Window owner = ownerFrame.client();
    {
        // A device that the machine's table does not list cannot be opened, and the user is told so.
        const DeviceEntry missing = entry(9, "Photo scanner", "POLAROID-1");
        ASSERT_EQ(kernel::removeDevice(kPhotoScanner), kernel::Error::None);
        u16 answer = 0;
        win::Driver::Thread ui{[&] {
            const win::AnchorBlock anchor;
            answer = InptCheckDevice(owner, office.admin, &missing, work.data());
        }};
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_THAT(box->text, HasSubstr("POLAROID-1 cannot be used"));
        driver.answerBox(win::BoxAnswer::Ok);
        // An empty job gets its turn only after the command has returned, so the answer is read
        // after it was written.
        ui.run([] {});
        EXPECT_NE(answer, 0);
    }
    const DeviceEntry scanner = entry(kPageScannerId, "Page scanner", "ZEL7402-1");
    ASSERT_EQ(InptCheckDevice(owner, office.admin, &scanner, work.data()), 0);
    for (const auto& [answer, runs] : {std::pair{win::BoxAnswer::No, 0}, std::pair{win::BoxAnswer::Yes, 1}}) {
        // 99 is neither of the expected results, so a call that did not answer shows up as a
        // failure.
        u16 selected = 99;
        win::Driver::Thread ui{[&] { selected = InptSelectDevice(owner, work.data()); }};
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "Scan a batch from Page scanner into ADMIN Inbox?");
        driver.answerBox(answer);
        ui.run([] {});
        EXPECT_EQ(selected, runs);
    }
    EXPECT_EQ(InptRunDevice(office.admin, &scanner, work.data()), 0);
    const win::Window batch = batchFrame(owner);
    ASSERT_TRUE(batch) << "the batch scans in a window of its own, and the desktop goes on meanwhile";
    // No one ends this window: it goes away by itself after a batch that succeeds, and the objects
    // are looked at only then.
    ASSERT_TRUE(driver.waitUntil([&] { return !batch.alive(); }));
    ASSERT_EQ(itemsIn(office.inbox).size(), 1U);
    EXPECT_EQ(pagesOf(newObjects().at(0)), 2U);
}

// The two batches share four sheets. The jam at sheet 2 uses up one and leaves 3; the next batch
// reads one and finishes the slow one, which leaves 3 - 2 = 1.
TEST_F(ScanWindow, ARunTellsItsFailureInTheDesktopsBoxAndStopsWhenTheDesktopEnds)
{
    fillTray(4);
    std::array<u8, 256> work{};
    const DeviceEntry scanner = entry(kPageScannerId, "Page scanner", "ZEL7402-1");
    // The desktop's window, on a thread of its own as the desktop's panel is.
    win::Frame desktop;
    u16 answer = 99;
    win::Driver::Thread ui{[&] {
        const win::AnchorBlock anchor;
        desktop = win::createFrame({.title = "Desktop", .clientClass = "InptOwner"});
        answer = InptCheckDevice(desktop.client(), office.admin, &scanner, work.data());
    }};
    ASSERT_EQ(answer, 0);
    const win::Window owner = desktop.client();
    // Runs the command on the thread that owns the desktop's window and waits for it, so the
    // returned answer is the one from this call.
    const auto run = [&] {
        ui.run([&] { answer = InptRunDevice(office.admin, &scanner, work.data()); });
        return answer;
    };

    planFault("jam 2");
    ASSERT_EQ(run(), 0);
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_THAT(box->text, HasSubstr("0x6117"));
    EXPECT_THAT(box->text, HasSubstr("Nothing was stored"));
    EXPECT_EQ(box->window.owner(), owner) << "the desktop's window owns the box";
    driver.answerBox(win::BoxAnswer::Ok);
    // The first batch's frame must be gone before the next run, or batchFrame could return the old
    // one.
    ASSERT_TRUE(driver.waitUntil([&] { return !batchFrame(owner); }));
    EXPECT_TRUE(newObjects().empty());

    // The desktop ends inside the second sheet of the next batch: it waits for that sheet, and the batch
    // stores nothing.
    planFault("slow 2");
    ASSERT_EQ(run(), 0);
    const win::Window batch = batchFrame(owner);
    ASSERT_TRUE(batch);
    ASSERT_TRUE(eventually([] { return !fs::exists(trayOf(kPageScanner).parent_path() / "fault"); }))
        << "inside the second sheet";
    // A third thread has to move the clock: destroying the desktop blocks its own thread until the
    // slow sheet is done, and the test thread waits in ui.run. The disabled batch window is the
    // sign that the stop has been asked for.
    std::thread clock{[&] {
        EXPECT_TRUE(eventually([&] { return !batch.isEnabled(); })) << "the window stops the batch";
        kernel::testing::advanceClock(10'000);
    }};
    ui.run([&] { desktop.destroy(); });
    clock.join();
    // Checked without a wait, because destroying the desktop must not return before its batch has
    // ended.
    EXPECT_FALSE(batch.alive());
    EXPECT_TRUE(newObjects().empty());
    EXPECT_TRUE(itemsIn(office.inbox).empty());
    EXPECT_EQ(sheetsIn(kPageScanner), 1) << "the last sheet was never taken";
}

TEST_F(ScanWindow, TheSettingsCommandsKeepTheRecordOfTheDesktopsUser)
{
    constexpr win::ResourceId kDriverDialog = 456;
    constexpr win::WindowId kOk = 259;
    constexpr win::WindowId kGrey8 = 523;
    constexpr win::WindowId kGrey4 = 521;
    const DeviceEntry scanner = entry(kPageScannerId, "Page scanner", "ZEL7402-1");
    const win::Window owner = ownerFrame.client();
    const u16 clerk = makeUser("CLERK");
    // The flag marks the answer as valid and the low part carries the user's number. A plain 0
    // stands for a panel that does not answer.
    desktopUser = panel::kUserKnown | office.admin;
    std::array<u8, 256> work{};
    // Each command follows a call that named the clerk, as another window of the process may.
    const auto accept = [&](win::WindowId depth, const std::function<u16()>& command) {
        // With no entry and no work area this call scans nothing; it only leaves the clerk as the
        // user named last, which the command after it must not pick up.
        ASSERT_EQ(InptRunDevice(clerk, nullptr, nullptr), 0);
        u16 answer = 99;
        win::Driver::Thread ui{[&] {
            const win::AnchorBlock anchor;
            answer = command();
        }};
        const win::Dialog dialog = driver.waitForDialog(kDriverDialog);
        ASSERT_TRUE(dialog);
        driver.click(dialog.child(depth));
        driver.click(dialog.child(kOk));
        ui.run([] {});
        EXPECT_NE(answer, 99);
    };
    // Scans one sheet as the administrator and returns the depth of the newest object's first
    // page. An empty document gives 0, which matches none of the expected depths.
    const auto scannedBits = [&] {
        fillTray(1);
        EXPECT_EQ(InptCheckDevice(owner, office.admin, &scanner, work.data()), 0);
        EXPECT_EQ(InptRunDevice(office.admin, &scanner, work.data()), 0);
        EXPECT_TRUE(driver.waitUntil([&] { return !batchFrame(owner); }));
        const Pages pages = Document{newObjects().back(), OpenMode::Read}.readAll();
        return pages.empty() ? 0U : pages[0].shape.bitsPerPel;
    };

    accept(kGrey8, [&] { return InptDeviceSettings(owner, &scanner); });
    EXPECT_EQ(scannedBits(), 8U) << "the administrator's record, not the clerk's";

    ASSERT_EQ(InptCheckDevice(owner, office.admin, &scanner, work.data()), 0);
    // With the panel silent, the user has to come from the check just above. If the clerk's call
    // counted instead, the administrator's record would stay at 8 bits and the scan below would
    // not give 4.
    desktopUser = 0;
    accept(kGrey4, [&] { return InptPrepareDevice(owner, &scanner, work.data()); });
    EXPECT_EQ(scannedBits(), 4U) << "the user that the check was told of";
}

} // namespace
} // namespace lumaris::test
