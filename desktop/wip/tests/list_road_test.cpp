// The work-in-process commands as a user meets them: in the menus of a real list window that shows a
// workbasket's items.
#include "desktop/common/document_window.h"
#include "desktop/wip/process_manager.h"
#include "desktop/wip/tests/list_stand_in.h"
#include "desktop/wip/tests/wip_fixture.h"
#include "outside/desktop-common/memory.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/testing.h"
#include "store/definitions.h"
#include "tests/support/office_machine.h"

#include <thread>

#include <gmock/gmock.h>

namespace lumaris::wip::test {
namespace {

using testing::HasSubstr;

constexpr win::MessageId kCreated = win::msg::kUser + 1;
constexpr win::MessageId kFilled = win::msg::kUser + 2;

std::atomic<int> gNotices = 0;

win::Answer listOwnerProc(const win::Message& m)
{
    if (m.id == kCreated || m.id == kFilled) {
        ++gNotices;
        return 0;
    }
    return win::defaultProc(m);
}

/// Whether the pull-down lists an item with that text, once its owner has brought it up to date.
bool listsItem(win::Frame frame, std::string_view pullDown, std::string_view text)
{
    const win::Menu menu = frame.menu();
    for (const win::MenuItem& item : menu.items())
        if (item.text == pullDown) {
            frame.client().send(win::msg::kInitMenu, item.id, menu);
            const auto now = menu.find(item.id);
            return now && std::ranges::any_of(now->items, [&](const win::MenuItem& entry) {
                       return entry.text.find(text) != std::string::npos;
                   });
        }
    return false;
}

/// A real list window over a machine of `Machine`'s kind.
template <class Machine>
class ListFixture : public Machine {
protected:
    void SetUp() override
    {
        Machine::SetUp();
        gNotices = 0;
        win::registerClass("ListOwner", {listOwnerProc});
        owner = win::createWindow({.className = "ListOwner"});
        record.reset(static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr)));
    }

    void TearDown() override
    {
        if (record && record->list.alive())
            win::Frame::around(record->list).post(win::msg::kClose);
        driver.waitUntil([&] { return !record || !record->list.alive(); });
        Machine::TearDown();
    }

    void openList(const ItemId& workbasket, int rows)
    {
        ASSERT_EQ(LobjCreate(owner, this->office.admin, kCreated, record.get()), 0);
        ASSERT_TRUE(driver.waitUntil([&] { return gNotices == 1; }));
        ASSERT_EQ(
            LobjOpen(owner, record->list, workbasket, ListDisplay::ListOnly, false, kFilled, record.get()),
            0);
        ASSERT_TRUE(driver.waitUntil([&] { return gNotices == 2 && table().count() == rows; }));
        frame = win::Frame::around(record->list);
    }

    win::Table table() const { return win::Table{record->list.child(kListTable)}; }

    /// Selects the item's row, as a click would.
    void selectRow(const ItemId& id) const
    {
        for (const win::RowKey key : table().rows()) {
            table().select({&key, 1});
            SelectionHeader selection;
            if (querySelection(record->list, selection) && selection.ids == std::vector{id})
                return;
        }
        ADD_FAILURE() << "no row for " << id.text();
    }

    static constexpr win::WindowId kListTable = 100;

    win::Driver driver;
    win::Window owner;
    kernel::SegmentPtr<ListRecord> record;
    win::Frame frame;
};

class ListRoad : public ListFixture<WipOffice> {};

TEST_F(ListRoad, AWorkbasketListForwardsAnItemAndOffersOnlyWhatItsRowAllows)
{
    const u16 clerk = makeUser("CLERK");
    const ItemId free = document();
    const ItemId held = document();
    putInWorkbasket(intake, free);
    putInWorkbasket(intake, held);
    logOnAs("CLERK");
    ASSERT_EQ(run(listmenu::kCheckOut, *select({held}, intake, clerk)), Outcome::Done);
    logOnAs(kAdmin);
    openList(intake, 2);

    // What another user holds may only be checked in, or have its log shown.
    selectRow(held);
    EXPECT_FALSE(driver.chooseMenuItem(frame, listmenu::kForward));
    EXPECT_FALSE(driver.chooseMenuItem(frame, listmenu::kCheckOut));
    EXPECT_FALSE(driver.chooseMenuItem(frame, listmenu::kRemoveFromWorkbasket));

    selectRow(free);
    ASSERT_TRUE(driver.chooseMenuItem(frame, listmenu::kForward));
    const win::Dialog forward = driver.waitForDialog(kForwardDialog);
    ASSERT_TRUE(forward);
    driver.type("Review");
    picture(driver, frame, "list-forward");
    driver.click(forward.child(kForwardOk));
    ASSERT_TRUE(driver.waitUntil([&] { return table().count() == 1; }));
    EXPECT_EQ(workbasketOf(free), review);
    EXPECT_FALSE(describeItem(record->list, free));

    // The log is one of the list's windows, and its Window menu names it.
    selectRow(held);
    ASSERT_TRUE(driver.chooseMenuItem(frame, listmenu::kActivityLog));
    ASSERT_TRUE(driver.waitUntil([&] { return static_cast<bool>(driver.find(kActivityLogClass)); }));
    const win::Frame log = win::Frame::around(driver.find(kActivityLogClass));
    EXPECT_EQ(log.parent(), record->list);
    EXPECT_THAT(log.client().child(kLogText).text(), HasSubstr("\n"));
    EXPECT_TRUE(listsItem(frame, "~Window", log.text())) << log.text();
    picture(driver, frame, "list-activity-log");

    // Closing the list ends the Process window and the log with it.
    frame.post(win::msg::kClose);
    EXPECT_TRUE(driver.waitUntil([&] { return !record->list.alive(); }));
    EXPECT_FALSE(log.alive());
}

class UnmountedPages : public ListFixture<lumaris::test::OfficeMachine> {
protected:
    /// Moves the default volume into a storage class whose volumes must be mounted first.
    static void unmount()
    {
        LmsStatus status;
        ASSERT_EQ(callSync(LmsDefineObjectStgClass, &status, "OPTICAL", u16{0}, "QORNPRDM"), Code::Ok);
        const auto optical = static_cast<u8>(status.usAux);
        ASSERT_EQ(callSync(LmsChangeVolStgClass, &status, kDefaultStorageGroup,
                           lumaris::test::defaultVolume().ulSerial, kDefaultStorageClass, optical),
                  Code::Ok);
    }
};

TEST_F(UnmountedPages, TheUserDecidesWhetherALogIsShownWithoutThem)
{
    const ItemId doc = lumaris::test::makeDocumentFor(lumaris::test::storeObject("pages"), office.invoice,
                                                      {{office.number, "U-1"}});
    lumaris::test::putInWorkbasket(office.inbox, doc);
    unmount();
    openList(office.inbox, 1);
    selectRow(doc);

    for (const win::BoxAnswer answer : {win::BoxAnswer::No, win::BoxAnswer::Yes}) {
        frame.client().send(win::msg::kInitMenu, listmenu::kProcessMenu, frame.menu());
        frame.client().post(win::msg::kCommand, listmenu::kActivityLogIfAvailable);
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_THAT(box->text, HasSubstr("U-1"));
        driver.answerBox(answer);
        // Yes asks the item manager for the history, and the log shows only when its answer comes, which
        // no window's queue holds meanwhile.
        if (answer == win::BoxAnswer::Yes) {
            ASSERT_TRUE(driver.waitUntil([&] { return static_cast<bool>(driver.find(kActivityLogClass)); }));
        }
        ASSERT_TRUE(driver.waitForIdle());
        // No is the user's own choice: no log, and no word of one that could not be shown.
        EXPECT_FALSE(driver.openBox());
        EXPECT_EQ(static_cast<bool>(driver.find(kActivityLogClass)), answer == win::BoxAnswer::Yes);
    }
}

// A list that is emptied while the question about a log's pages is up: the close answers after its wait,
// and what the user answers then opens nothing, nor is the next item asked about.
TEST_F(UnmountedPages, AListClosedWhileALogQuestionIsUpGetsNoLogAndNoFurtherQuestion)
{
    for (const char* number : {"U-1", "U-2"}) {
        const ItemId doc = lumaris::test::makeDocumentFor(lumaris::test::storeObject("pages"), office.invoice,
                                                          {{office.number, number}});
        lumaris::test::putInWorkbasket(office.inbox, doc);
    }
    unmount();
    openList(office.inbox, 2);
    const std::vector<win::RowKey> rows = table().rows();
    table().select(rows);
    frame.client().send(win::msg::kInitMenu, listmenu::kProcessMenu, frame.menu());
    frame.client().post(win::msg::kCommand, listmenu::kActivityLogIfAvailable);
    ASSERT_TRUE(driver.waitForBox());

    const auto children = record->list.children();
    const auto process =
        std::ranges::find_if(children, [](win::Window w) { return w.className() == kWindowClass; });
    ASSERT_NE(process, children.end());
    std::atomic<bool> closed = false;
    std::thread closer{[&] {
        sendClose(*process, CloseKind::Empty);
        closed = true;
    }};
    const bool answered = driver.waitUntil([&] {
        kernel::testing::advanceClock(1000);
        return closed.load();
    });
    closer.join();
    ASSERT_TRUE(answered);

    driver.answerBox(win::BoxAnswer::Yes);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(driver.openBox());
    EXPECT_FALSE(driver.find(kActivityLogClass));
}

} // namespace
} // namespace lumaris::wip::test
