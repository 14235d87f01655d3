/*
 * Drives one view window from a test and reads back what it shows. SetUp starts a second thread
 * that makes a frame whose client, run by ownerProc, is the viewer's owner. createViewer, open and
 * command then act on the viewer, and messages it posts to the owner go through keep into a list
 * that lastPosted searches. Commands are posted, so a test has to wait with idle or showsPage
 * before it looks at pels or at the viewer's record.
 */
#include "desktop/viewer/tests/view_fixture.h"

#include "platform/window/frame.h"
#include "platform/window/resources.h"

#include <algorithm>
#include <cstdlib>

namespace lumaris::viewer::test {
namespace {

constexpr std::string_view kOwnerClass = "ViewerTestOwner";
constexpr u16 kOwnerMenu = 1;
// The window procedure is a plain function, so it finds its fixture here; one fixture at a time
// can be running.
ViewFixture* running = nullptr;

const win::Resources& ownerResources()
{
    // Static, because the frame is given a pointer to it.
    static const win::Resources resources = [] {
        win::Resources r;
        r.addMenu(kOwnerMenu, {win::submenu(100, "~File", {win::menuItem(101, "~Close")})});
        return r;
    }();
    return resources;
}

} // namespace

imaging::Raster quarterPage(u32 quarter, imaging::RasterShape shape)
{
    imaging::Raster raster = imaging::Raster::blank(shape);
    // Odd quarters lie right, 2 and 3 at the bottom: quarter 3 of 192 by 288 fills x 96 to 191 and
    // y 144 to 287.
    const u32 left = quarter % 2 == 0 ? 0 : shape.width / 2;
    const u32 top = quarter < 2 ? 0 : shape.height / 2;
    for (u32 y = top; y < top + shape.height / 2; ++y)
        for (u32 x = left; x < left + shape.width / 2; ++x)
            raster.setPel(x, y, true);
    return raster;
}

HOBJ storePages(u8 classId, const std::vector<imaging::Raster>& pages, Compression compression)
{
    Document document;
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a failure is
    // recorded and the code runs on.
    EXPECT_EQ(document.create(classId), Code::Ok);
    for (const imaging::Raster& pels : pages)
        EXPECT_EQ(document.put(makePage(pels, compression, kPelsPerInch)), Code::Ok);
    EXPECT_EQ(document.close(), Code::Ok);
    return document.hObj;
}

Shade shadeOf(win::Color colour)
{
    if (colour == win::kBlack)
        return Shade::Black;
    if (colour == win::kWhite)
        return Shade::White;
    if (colour == win::systemColor(win::SystemColor::Workspace))
        return Shade::Desk;
    // Everything else counts as grey, an unexpected colour included.
    return Shade::Grey;
}

namespace {

/// The owner is the top frame's client, as a list window is. It forwards its menu's commands to the viewer,
/// as a list window does for the active document window.
win::Answer ownerProc(const win::Message& message)
{
    ViewFixture* fixture = running;
    if (!fixture)
        return win::defaultProc(message);
    switch (message.id) {
    case DOCWIN_QUERYTYPE:
        return fixture->ownerType;
    case win::msg::kCommand:
    case win::msg::kInitMenu:
        return fixture->view.send(message);
    default:
        break;
    }
    // DOCWIN_QUERYTYPE was answered above, so it is never recorded.
    if (message.id >= win::msg::kUser) {
        fixture->keep(message);
        return 0;
    }
    return win::defaultProc(message);
}

} // namespace

void ViewFixture::SetUp()
{
    OfficeMachine::SetUp();
    // Set before the thread creates the frame, so that the owner's first messages already find the
    // fixture.
    running = this;
    win::registerClass(kOwnerClass, {ownerProc});
    ui = std::make_unique<win::Driver::Thread>([this] {
        top = win::createFrame({.flags = win::frame::kStandard,
                                .title = "Documents",
                                .clientClass = kOwnerClass,
                                .resources = &ownerResources(),
                                .id = kOwnerMenu});
        top.place({20, 20, 900, 800});
        ownerClient = top.client();
    });
}

void ViewFixture::TearDown()
{
    // The thread goes first, while ownerProc can still reach the fixture.
    ui.reset();
    running = nullptr;
    OfficeMachine::TearDown();
}

void ViewFixture::createViewer(bool fit)
{
    profile::write(profile::Name::Preferences, profile::Path{profile::Name::FitPages, office.admin},
                   fit ? 1 : 0);
    ui->run([this] {
        view = VWCREATEVIEWWINDOW(
            ownerClient, {win::place::kMove | win::place::kSize | win::place::kShow, {10, 10, 400, 500}},
            office.admin, &chain);
        if (view) {
            const win::Frame frame = win::Frame::around(view);
            // The frame is sized from the client, because the tests' probe points count on exactly
            // 300 by 400 pels.
            const win::Size size = frame.sizeForClient(kClient);
            frame.place({10, 10, size.width, size.height});
            frame.activate();
        }
    });
    ASSERT_TRUE(view);
    ASSERT_TRUE(driver.waitForIdle());
}

void ViewFixture::open(HOBJ document, u16 options, PartRecord* partRecord)
{
    // A member rather than a local, so the request outlives this call. The call itself does not
    // wait for the page: follow it with showsPage.
    request = OpenRequest{.hDocument = document, .pPartRecord = partRecord};
    view.send(DOCWIN_OPEN, &request, OpenOptions{options, kDefaultStorageGroup}.param());
}

void ViewFixture::command(u16 id)
{
    view.post(win::msg::kCommand, id);
}

bool ViewFixture::idle()
{
    // A command is posted, and the state is asked by a sent message, which the window answers first: only
    // once its thread has taken up what was posted has the busy time that this began been counted.
    return driver.waitForIdle() && driver.waitUntil([this] { return queryState(view) != WindowState::Busy; });
}

bool ViewFixture::showsPage(u32 page, u32 count)
{
    // Title and record must agree, and no other page may still be the target.
    const std::string title = "Document - Page " + std::to_string(page) + " of " + std::to_string(count);
    return driver.waitUntil([&] {
        return queryState(view) != WindowState::Busy && win::Frame::around(view).text() == title &&
               onViewThread([&](const ViewWindow& b) { return b.current == page && b.target == 0; });
    }) && driver.waitForIdle();
}

win::Image ViewFixture::picture() const
{
    return driver.grab(view);
}

Shade ViewFixture::at(int x, int yFromTop) const
{
    const win::Image image = picture();
    // Images count y from the bottom: in a picture 400 high, 70 from the top is row 329.
    return shadeOf(image.at({x, image.size().height - 1 - yFromTop}));
}

void ViewFixture::keep(const win::Message& message)
{
    Posted entry{.id = message.id};
    if (message.id == DOCWIN_OPENED || message.id == DOCWIN_REOPENED) {
        const PartResult result = PartResult::take(message);
        entry.code = result.code;
        entry.first = result.first;
        entry.second = result.second;
    } else {
        // Other messages carry their code in the low half of the first parameter; second stays 0.
        entry.code = message.first.low();
        entry.first = static_cast<u32>(message.second.value());
    }
    // The owner's thread adds entries while the test's thread searches them.
    const std::scoped_lock lock{mutex};
    posted.push_back(entry);
}

std::optional<Posted> ViewFixture::lastPosted(win::MessageId id)
{
    const std::scoped_lock lock{mutex};
    // Searched from the newest back, as a test may open several documents; the caller gets a copy,
    // which later posts cannot move.
    const auto found = std::ranges::find(posted.rbegin(), posted.rend(), id, &Posted::id);
    if (found == posted.rend())
        return std::nullopt;
    return *found;
}

size_t ViewFixture::pagesInMemory() const
{
    // An entry may stay in the table without its record, so the table's size would count too many.
    return static_cast<size_t>(
        std::ranges::count_if(block().table, [](const PageEntry& entry) { return entry.record != nullptr; }));
}

void ViewFixture::savePicture(const std::string& name) const
{
    // Without the variable no picture is saved; with it, the whole top frame is.
    if (const char* folder = std::getenv("LUMARIS_SCREENSHOTS"))
        driver.saveScreenshot(top, std::string{folder} + "/viewer-" + name + ".png");
}

} // namespace lumaris::viewer::test
