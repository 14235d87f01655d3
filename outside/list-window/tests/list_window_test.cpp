#include "desktop/common/document_window.h"
#include "outside/desktop-common/memory.h"
#include "outside/list-window/list_object.h"
#include "outside/list-window/list_owner.h"
#include "outside/list-window/tests/list_ending.h"
#include "platform/window/driver.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/eventually.h"

namespace lumaris {
namespace {

constexpr win::MessageId kCreated = win::msg::kUser + 1;
constexpr win::MessageId kFilled = win::msg::kUser + 2;
constexpr win::MessageId kEnded = win::msg::kUser + 3;
constexpr win::WindowId kTableId = 100;

struct Notice {
    win::MessageId id;
    u16 code;
    ListRecord* record;
};

std::vector<Notice>& notices()
{
    static std::vector<Notice> all;
    return all;
}

win::Answer ownerProc(const win::Message& m)
{
    if (m.id >= kCreated && m.id <= kEnded) {
        notices().push_back({m.id, m.first.low(), m.second.as<ListRecord*>()});
        return 0;
    }
    return win::defaultProc(m);
}

class ListWindow : public test::DesktopMachine {
protected:
    void SetUp() override
    {
        DesktopMachine::SetUp();
        notices().clear();
        win::registerClass("Owner", {ownerProc});
        owner = win::createWindow({.className = "Owner"});
        record.reset(static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr)));
        for (const char* number : {"A-1", "A-2", "A-3"}) {
            const ItemId item = test::makeDocument(office.invoice, {{office.number, number}});
            test::putInWorkbasket(office.inbox, item);
            items.push_back(item);
        }
    }

    void TearDown() override
    {
        if (record)
            test::endList(driver, record->list);
        DesktopMachine::TearDown();
    }

    int count(win::MessageId id) const
    {
        return static_cast<int>(std::ranges::count(notices(), id, &Notice::id));
    }

    bool awaitNotice(win::MessageId id) const
    {
        return driver.waitUntil([&] { return count(id) > 0; });
    }

    /// Creates a list and fills it with `id`.
    win::Window openList(const ItemId& id)
    {
        EXPECT_EQ(LobjCreate(owner, office.admin, kCreated, record.get()), 0);
        EXPECT_TRUE(awaitNotice(kCreated));
        EXPECT_EQ(LobjOpen(owner, record->list, id, ListDisplay::ListOnly, false, kFilled, record.get()), 0);
        EXPECT_TRUE(awaitNotice(kFilled));
        return record->list;
    }

    win::Table table() const { return win::Table{record->list.child(kTableId)}; }

    win::Driver driver;
    win::Window owner;
    kernel::SegmentPtr<ListRecord> record;
    std::vector<ItemId> items;
};

TEST_F(ListWindow, AWorkbasketListShowsItsItemsAndEachCallGivesOneNotice)
{
    const win::Window list = openList(office.inbox);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(count(kCreated), 1);
    EXPECT_EQ(count(kFilled), 1);
    EXPECT_EQ(notices().back().code, 0);
    EXPECT_EQ(record->code, 0);
    EXPECT_EQ(list.className(), kListWindowClass);
    EXPECT_TRUE(win::Frame::around(list).isVisible());
    EXPECT_EQ(table().count(), 3);

    ListRecord asked{};
    EXPECT_EQ(win::Frame::around(list).send(listmsg::kQueryShownId, &asked, 0).value(), 0U);
    EXPECT_EQ(asked.id, office.inbox);
    EXPECT_EQ(queryWorkbasket(list), office.inbox);
    EXPECT_EQ(list.send(DOCWIN_QUERYTYPE).value(), toNumber(OwnerType::Panel));
    ContainerRecord container;
    EXPECT_TRUE(queryContainer(list, container));
    EXPECT_EQ(container.id, office.inbox);
    EXPECT_EQ(container.fIsFolder, 0);

    SelectionHeader selection;
    const auto reply = querySelection(list, selection);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0);
    EXPECT_EQ(selection.ids.size(), 1U);
    EXPECT_EQ(describeItem(list, items[1]), "A-2");
}

TEST_F(ListWindow, ADocumentGivesOneRow)
{
    openList(items[0]);
    EXPECT_EQ(table().count(), 1);
    EXPECT_TRUE(queryWorkbasket(record->list).empty());
}

TEST_F(ListWindow, AnItemCheckedOutNamesItsHolderByUserId)
{
    test::mustCall(OIMCHECKOUTITEM, items[0]);
    openList(items[0]);
    ASSERT_EQ(table().count(), 1);
    win::RowText text{table().rows().front()};
    record->list.send(win::msg::kQueryRowText, kTableId, &text);
    ASSERT_EQ(text.cells.size(), 7U);
    EXPECT_EQ(text.cells.back(), test::kAdmin);
}

TEST_F(ListWindow, RefusedCallsPostNothing)
{
    EXPECT_NE(LobjCreate(owner, office.admin, kCreated, nullptr), 0);
    EXPECT_NE(
        LobjOpen(owner, win::Window{}, office.inbox, ListDisplay::ListOnly, false, kFilled, record.get()), 0);
    EXPECT_NE(LobjNotifyEnd(owner, owner, kEnded, record.get()), 0);
    EXPECT_NE(LobjOpen(owner, owner, office.inbox, ListDisplay::ListOnly, false, kFilled, record.get()), 0);
    EXPECT_EQ(LobjRelease(owner, 0), 0);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_TRUE(notices().empty());
}

bool anyListFrame()
{
    return std::ranges::any_of(win::kDesktop.children(), [](const win::Window frame) {
        return win::Frame{frame}.client().className() == kListWindowClass;
    });
}

// Nobody would ever learn of a hidden list whose notice found its owner gone, so it is closed.
TEST_F(ListWindow, AHiddenListWhoseOwnerWentBeforeItsNoticeIsClosed)
{
    ASSERT_FALSE(anyListFrame());
    const win::Window gone = win::createWindow({.className = "Owner"});
    ASSERT_EQ(LobjCreate(gone, office.admin, kCreated, record.release()), 0);
    // This thread takes up no message meanwhile, so the notice is posted before the destroy or after it.
    ASSERT_TRUE(test::eventually(anyListFrame));
    gone.destroy();
    EXPECT_TRUE(driver.waitUntil([] { return !anyListFrame(); }));
    EXPECT_TRUE(notices().empty());
}

TEST_F(ListWindow, ItemResultsDropAddAndRefreshRows)
{
    const win::Window list = openList(office.inbox);
    const ItemId added = test::makeDocument(office.invoice, {{office.number, "A-4"}});
    const std::vector<ItemResultEntry> results{
        {ItemResult::Left, items[0]},
        {ItemResult::AddedToFolder, added},
        {ItemResult::AddedToFolder, added},
        {ItemResult::AddedToFolder, items[1]},
        {ItemResult::Changed, items[2]},
        {ItemResult::RemovedFromFolder, ItemId::fromText("0000000000000000")},
    };
    ASSERT_TRUE(postItemResults(list, results));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(table().count(), 3);
    EXPECT_FALSE(describeItem(list, items[0]));
    EXPECT_EQ(describeItem(list, added), "A-4");
}

TEST_F(ListWindow, AnIdleListMayEndAndItsCloseDoesNotAskAgain)
{
    const win::Window list = openList(office.inbox);
    auto ending =
        kernel::SegmentPtr<ListRecord>{static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr))};
    ASSERT_EQ(LobjNotifyEnd(owner, win::Frame::around(list), kEnded, ending.get()), 0);
    ASSERT_TRUE(awaitNotice(kEnded));
    EXPECT_EQ(notices().back().code, 0);
    EXPECT_EQ(ending->list, list);

    win::Frame::around(list).post(win::msg::kClose);
    EXPECT_TRUE(driver.waitUntil([&] { return !list.alive(); }));
    EXPECT_FALSE(driver.openBox());
    EXPECT_EQ(count(kEnded), 1);
}

TEST_F(ListWindow, AListClosedDuringItsFillReportsSuccessOnce)
{
    const ItemId big = test::makeWorkbasket("Big", 400);
    for (int number = 0; number < 300; ++number)
        test::putInWorkbasket(big, test::makeDocument(office.invoice));
    ASSERT_EQ(LobjCreate(owner, office.admin, kCreated, record.get()), 0);
    ASSERT_TRUE(awaitNotice(kCreated));
    const win::Window list = record->list;
    ASSERT_EQ(LobjOpen(owner, list, big, ListDisplay::ListOnly, false, kFilled, record.get()), 0);
    win::Frame::around(list).post(win::msg::kClose);
    ASSERT_TRUE(driver.waitUntil([&] { return !list.alive(); }));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(count(kFilled), 1);
    EXPECT_EQ(notices().back().code, 0);
}

} // namespace
} // namespace lumaris
