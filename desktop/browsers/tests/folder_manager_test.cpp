#include "desktop/browsers/folder_block.h"
#include "desktop/browsers/folder_ids.h"
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/document_window.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/module.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "platform/window/menu.h"
#include "tests/support/desktop_machine.h"

#include <mutex>

namespace lumaris {
namespace {

using folders::BlockPtr;

/// What the test's list window shows and has been told. Its window answers on the UI thread.
struct List {
    std::mutex lock;
    std::vector<ItemId> selected;
    ItemId shown;
    UserRights rights{3, 3};
    std::vector<ItemResultEntry> results;
    std::function<void()> onSelectionQuery;

    std::vector<ItemResultEntry> takeResults()
    {
        const std::scoped_lock hold{lock};
        return std::exchange(results, {});
    }
};

List list;

win::Answer listProc(const win::Message& message)
{
    switch (message.id) {
    case listmsg::kQuerySelection: {
        if (list.onSelectionQuery)
            std::exchange(list.onSelectionQuery, {})();
        const std::scoped_lock hold{list.lock};
        return answerSelection(message, list.selected);
    }
    case listmsg::kQueryContainer: {
        auto* record = message.first.as<ContainerRecord*>();
        record->id = list.shown;
        record->fIsFolder = list.shown.empty() ? 0 : 1;
        return 0;
    }
    case listmsg::kQueryRights:
        *message.first.as<UserRights*>() = list.rights;
        return 0;
    case listmsg::kItemResults: {
        std::vector<ItemResultEntry> taken = takeItemResults(message);
        const std::scoped_lock hold{list.lock};
        list.results.insert(list.results.end(), taken.begin(), taken.end());
        return 0;
    }
    case listmsg::kDescribeItem: {
        auto* description = message.first.as<ItemDescription*>();
        std::snprintf(description->text, sizeof description->text, "%s", "Gone item");
        return 1;
    }
    default:
        return win::defaultProc(message);
    }
}

class FolderManager : public test::DesktopMachine {
protected:
    void SetUp() override
    {
        DesktopMachine::SetUp();
        list.selected.clear();
        list.shown = {};
        list.rights = {3, 3};
        list.results.clear();
        list.onSelectionQuery = {};
        ui.run([this] {
            win::registerClass("TestList", {listProc});
            frame = win::createFrame({.clientClass = "TestList"});
            frame.place({20, 20, 500, 300});
            ErrorChain chain = 0;
            manager = FOLDERMGRINIT(frame.client(), &chain, office.admin);
        });
        ASSERT_TRUE(manager);
        block = folders::blockOf(manager);
    }

    void TearDown() override
    {
        ui.run([this] { frame.destroy(); });
        block.reset();
        DesktopMachine::TearDown();
    }

    /// Waits until the operation that runs has ended.
    void waitForEnd()
    {
        ASSERT_TRUE(driver.waitUntil([&] { return block->usBusy == 0 && !block->semOperation.isSet(); }));
    }

    void startAdd(std::vector<ItemId> targets, bool show = false)
    {
        block->semOperation.request(0);
        ++block->usBusy;
        manager.post(folders::kStartAdd, new folders::AddRequest{.objectWindow = manager,
                                                                 .owner = frame.client(),
                                                                 .block = block,
                                                                 .targets = std::move(targets),
                                                                 .fShow = show});
        waitForEnd();
    }

    struct Menu {
        bool add;
        bool addToNew;
        bool remove;
        friend bool operator==(const Menu&, const Menu&) = default;
    };

    Menu menuStates(u16 menuId)
    {
        Menu states{};
        ui.run([&] {
            const win::Menu menu = frame.menu();
            menu.insert(win::submenu(menuId, "Folder",
                                     {win::menuItem(listmenu::kAddToFolder, "Add"),
                                      win::menuItem(listmenu::kAddToNewFolder, "New"),
                                      win::menuItem(listmenu::kRemoveFromFolder, "Remove")}));
            manager.send(win::msg::kInitMenu, menuId, menu);
            states = {menu.isItemEnabled(listmenu::kAddToFolder),
                      menu.isItemEnabled(listmenu::kAddToNewFolder),
                      menu.isItemEnabled(listmenu::kRemoveFromFolder)};
            menu.remove(menuId);
        });
        return states;
    }

    win::Driver driver;
    win::Driver::Thread ui;
    win::Frame frame;
    win::Window manager;
    BlockPtr block;
};

TEST_F(FolderManager, TheMenuItemsFollowTheSelectionTheRightsAndTheRunningOperation)
{
    const ItemId folder = test::makeFolder(office.invoice);
    const ItemId document = test::makeDocument(office.invoice);
    struct Case {
        const char* name;
        std::vector<ItemId> selected;
        ItemId shown;
        UserRights rights;
        u16 menuId;
        bool busy;
        Menu expected;
    };
    const Case cases[] = {
        {"nothing selected", {}, folder, {3, 3}, listmenu::kFolderMenu, false, {false, false, false}},
        {"a document in a folder",
         {document},
         folder,
         {3, 3},
         listmenu::kFolderMenu,
         false,
         {true, true, true}},
        {"another pull-down",
         {document},
         folder,
         {3, 3},
         listmenu::kFirstFolderMenu,
         false,
         {true, true, false}},
        {"no folder shown", {document}, {}, {3, 3}, listmenu::kFolderMenu, false, {true, true, false}},
        {"the shown folder itself",
         {folder},
         folder,
         {3, 3},
         listmenu::kFolderMenu,
         false,
         {true, true, false}},
        {"lower rights", {document}, folder, {2, 2}, listmenu::kFolderMenu, false, {true, false, false}},
        {"an operation runs", {document}, folder, {3, 3}, listmenu::kFolderMenu, true, {false, false, false}},
        {"not a folder pull-down",
         {document},
         folder,
         {3, 3},
         listmenu::kOptionsMenu,
         false,
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.selected = c.selected;
        list.shown = c.shown;
        list.rights = c.rights;
        if (c.busy)
            block->semOperation.request(0);
        EXPECT_EQ(menuStates(c.menuId), c.expected);
        block->semOperation.clear();
    }
}

TEST_F(FolderManager, ItemsAreFiledIntoEveryTargetButNeverIntoThemselves)
{
    const ItemId first = test::makeFolder(office.invoice);
    const ItemId second = test::makeFolder(office.invoice, {}, {});
    const ItemId document = test::makeDocument(office.invoice);
    const ItemId already = test::makeDocument(office.invoice);
    test::mustCall(OIMADDFOLDERITEM, first, already);
    list.selected = {document, already, second};

    startAdd({first, second});
    EXPECT_EQ(test::contentsOf(first), (std::vector{already, document, second}));
    EXPECT_EQ(test::contentsOf(second), (std::vector{document, already}));
    EXPECT_TRUE(list.takeResults().empty()) << "targets are shown only when asked";
}

TEST_F(FolderManager, AListThatShowsTheTargetAlreadyIsReusedWhenTheUserSaysSo)
{
    const ItemId target = test::makeFolder(office.invoice);
    const ItemId document = test::makeDocument(office.invoice);
    list.selected = {document};
    list.shown = target;
    // Another list window shows the target; the test's own list answers for it too.
    win::Frame other;
    ui.run([&] {
        win::registerClass(kListWindowClass, {listProc});
        other = win::createFrame({.clientClass = kListWindowClass});
        other.place({300, 300, 200, 150});
        other.minimize();
        frame.menu().insert(win::submenu(listmenu::kOptionsMenu, "Options",
                                         {win::menuItem(listmenu::kReuseLists, "Reuse lists")}));
        frame.menu().checkItem(listmenu::kReuseLists);
    });
    startAdd({target}, true);
    EXPECT_EQ(test::contentsOf(target), std::vector{document});
    EXPECT_EQ(list.takeResults(), (std::vector<ItemResultEntry>{{ItemResult::AddedToFolder, document}}));
    EXPECT_FALSE(other.isMinimized());
    ui.run([&] { other.destroy(); });
}

TEST_F(FolderManager, AFailedAddWithOneItemSaysSoAndWithSeveralAsks)
{
    const ItemId target = test::makeFolder(office.invoice);
    const ItemId workbasket = office.inbox; // A workbasket cannot be filed into a folder.
    const ItemId document = test::makeDocument(office.invoice);

    list.selected = {workbasket};
    std::thread add{[&] { startAdd({target}); }};
    ASSERT_TRUE(driver.waitForBox());
    EXPECT_EQ(driver.openBox()->text.find("could not be filed") != std::string::npos, true);
    driver.answerBox(win::BoxAnswer::Ok);
    add.join();

    list.selected = {workbasket, document};
    std::thread again{[&] { startAdd({target}); }};
    ASSERT_TRUE(driver.waitForBox());
    EXPECT_NE(driver.openBox()->text.find("go on"), std::string::npos);
    driver.answerBox(win::BoxAnswer::Yes);
    again.join();
    EXPECT_EQ(test::contentsOf(target), std::vector{document});
}

TEST_F(FolderManager, RemovingReportsEveryItemThatIsNoLongerInTheFolder)
{
    const ItemId folder = test::makeFolder(office.invoice);
    const ItemId kept = test::makeDocument(office.invoice);
    const ItemId filed = test::makeDocument(office.invoice);
    const ItemId outside = test::makeDocument(office.invoice);
    test::mustCall(OIMADDFOLDERITEM, folder, kept);
    test::mustCall(OIMADDFOLDERITEM, folder, filed);
    list.selected = {filed, outside};

    manager.post(folders::kRemoveFromFolder, &folder);
    driver.answerBox(win::BoxAnswer::Yes);
    waitForEnd();
    EXPECT_EQ(test::contentsOf(folder), std::vector{kept});
    EXPECT_EQ(list.takeResults(), (std::vector<ItemResultEntry>{{ItemResult::RemovedFromFolder, filed},
                                                                {ItemResult::RemovedFromFolder, outside}}));

    // No stops it before it starts.
    list.selected = {kept};
    manager.post(folders::kRemoveFromFolder, &folder);
    driver.answerBox(win::BoxAnswer::No);
    waitForEnd();
    EXPECT_EQ(test::contentsOf(folder), std::vector{kept});
}

// The owner may destroy the manager while it asks whether to remove: the box goes with it, and nothing is
// removed.
TEST_F(FolderManager, AManagerDestroyedWhileItAsksRemovesNothing)
{
    const ItemId folder = test::makeFolder(office.invoice);
    const ItemId filed = test::makeDocument(office.invoice);
    test::mustCall(OIMADDFOLDERITEM, folder, filed);
    list.selected = {filed};
    manager.post(folders::kRemoveFromFolder, &folder);
    ASSERT_TRUE(driver.waitForBox());
    manager.send(DOCWIN_CLOSE, CloseKind::Destroy);
    manager.destroy();
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(manager.alive() || driver.openBox());
    EXPECT_EQ(test::contentsOf(folder), std::vector{filed});
    EXPECT_TRUE(list.takeResults().empty());
}

TEST_F(FolderManager, CloseStopsAWorkerBeforeItsNextItem)
{
    const ItemId target = test::makeFolder(office.invoice);
    list.selected = {test::makeDocument(office.invoice), test::makeDocument(office.invoice)};
    // The list is asked for its selection when the worker starts; the owner closes the manager then.
    list.onSelectionQuery = [this] {
        EXPECT_EQ(ReplyValue::from(manager.send(DOCWIN_QUERYSTATE)).code, toNumber(WindowState::Busy));
        manager.send(DOCWIN_CLOSE, CloseKind::Destroy);
    };
    startAdd({target});
    EXPECT_TRUE(test::contentsOf(target).empty());
    EXPECT_EQ(ReplyValue::from(manager.send(DOCWIN_QUERYSTATE)).code, toNumber(WindowState::Unchanged));
}

TEST_F(FolderManager, ANewFolderHoldsTheItemsAndOpensInAListWindow)
{
    const ItemId first = test::makeDocument(office.invoice);
    const ItemId second = test::makeDocument(office.invoice);
    list.selected = {first, second};
    ItemId made;
    manager.post(folders::kFileIntoNewFolder);
    ASSERT_TRUE(driver.waitUntil([&] {
        if (block->fNewFolder)
            made = block->idNewFolder;
        for (const win::Frame& shown : framesWithClient(kListWindowClass)) {
            ContainerRecord record;
            if (queryContainer(shown.client(), record) && !record.id.empty())
                made = record.id;
        }
        return !made.empty() && block->usBusy == 0 && !block->semOperation.isSet();
    }));
    EXPECT_EQ(test::contentsOf(made), (std::vector{first, second}));
    EXPECT_EQ(test::infoOf(made).usClass, office.blockedClass);
    const std::vector<win::Frame> lists = framesWithClient(kListWindowClass);
    ASSERT_EQ(lists.size(), 1U) << "the new folder is shown";
    ContainerRecord shown;
    ASSERT_TRUE(queryContainer(lists.front().client(), shown));
    EXPECT_EQ(shown.id, made);
    lists.front().post(win::msg::kClose);
    EXPECT_TRUE(driver.waitUntil([] { return framesWithClient(kListWindowClass).empty(); }));
}

/// A result folder holding the folders that a search found, as the query form leaves it.
ItemId resultOf(oim::ClassId resultClass, const std::vector<ItemId>& found)
{
    return test::makeFolder(resultClass, {}, found);
}

TEST_F(FolderManager, TheSelectFolderDialogFilesIntoFoldersPickedInSeveralGroups)
{
    const oim::ClassId contracts = test::makeClass("Contracts");
    const ItemId invoiceFolder = test::makeFolder(office.invoice);
    const ItemId contractA = test::makeFolder(contracts);
    const ItemId contractB = test::makeFolder(contracts);
    const ItemId result = resultOf(office.resultClass, {invoiceFolder, contractA, contractB});
    const ItemId document = test::makeDocument(office.invoice);
    list.selected = {document};

    block->semOperation.request(0);
    ui.run([&] { EXPECT_TRUE(folders::promptForFolders(manager, *block, result, nullptr)); });
    const win::Dialog dialog = driver.waitForDialog(folders::kSelectDialog);
    const win::ListBox groups{dialog.child(folders::kGroupList)};
    const win::ListBox found{dialog.child(folders::kFolderList)};
    ASSERT_TRUE(groups.isVisible());
    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(groups.selected(), 0);
    EXPECT_EQ(groups.itemText(0).substr(0, 9), "Contracts");
    EXPECT_EQ(found.count(), 2);
    EXPECT_FALSE(dialog.child(folders::kSelectOk).isEnabled());
    dialog.child(folders::kShowFolders).setFocus();
    driver.press(win::Key::Tab);
    EXPECT_EQ(win::focusWindow(), dialog.child(folders::kSelectCancel)) << "OK cannot be reached yet";
    groups.setFocus();
    driver.press(win::Key::Backtab);
    EXPECT_EQ(win::focusWindow(), dialog.child(folders::kSelectCancel));

    driver.click(found, driver.itemPosition(found, 1));
    EXPECT_TRUE(dialog.child(folders::kSelectOk).isEnabled());
    EXPECT_NE(groups.itemText(0).find("1 of 2"), std::string::npos);
    driver.click(groups, driver.itemPosition(groups, 1));
    ASSERT_EQ(found.count(), 1);
    driver.click(found, driver.itemPosition(found, 0));
    if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
        driver.saveScreenshot(dialog, std::string{pictures} + "/select-folders.png");
    driver.click(dialog.child(folders::kSelectOk));
    waitForEnd();

    EXPECT_EQ(test::contentsOf(invoiceFolder), std::vector{document});
    const bool inA = !test::contentsOf(contractA).empty();
    const bool inB = !test::contentsOf(contractB).empty();
    EXPECT_NE(inA, inB) << "one contract folder of the two";
    EXPECT_FALSE(test::itemExists(result));
}

TEST_F(FolderManager, AResultWithoutFoldersEndsTheOperation)
{
    const ItemId result = resultOf(office.resultClass, {test::makeDocument(office.invoice)});
    block->semOperation.request(0);
    ui.run([&] { EXPECT_TRUE(folders::promptForFolders(manager, *block, result, nullptr)); });
    ASSERT_TRUE(driver.waitForBox());
    driver.answerBox(win::BoxAnswer::Ok);
    waitForEnd();
    EXPECT_FALSE(test::itemExists(result));
    EXPECT_TRUE(block->folders.empty());
    SelSetState(manager, manager, 1);
    SelSetState(manager, manager, 1);
}

TEST_F(FolderManager, TheListChoiceOffersTheListsByTheirTitles)
{
    ListChoice choice{.window = manager, .idFolder = test::makeFolder(office.invoice)};
    int result = 0;
    ui.run([&] {
        result = runDesktopDialog(shared::kListChoiceDialog, FMSELECTLOWDLGPROC, frame.client(), &choice);
    });
    EXPECT_EQ(result, toNumber(ListChoiceAnswer::NewList)) << "nothing to offer";

    std::vector<win::Window> lists;
    ui.run([&] {
        for (const char* title : {"Zeta", "Alpha"}) {
            const win::Frame other = win::createFrame({.title = title, .clientClass = "TestList"});
            lists.push_back(other.client());
        }
    });
    choice.lists = lists;
    ui.run([&] {
        result = runDesktopDialog(shared::kListChoiceDialog, FMSELECTLOWDLGPROC, frame.client(), &choice);
    });
    const win::Dialog dialog = driver.waitForDialog(shared::kListChoiceDialog);
    const win::ListBox offered{dialog.child(shared::kListChoiceList)};
    ASSERT_EQ(offered.count(), 2);
    EXPECT_EQ(offered.itemText(0), "Alpha");
    driver.click(offered, driver.itemPosition(offered, 1));
    driver.click(dialog.child(win::kDialogOk));
    ASSERT_TRUE(driver.waitUntil([&] { return result != 0; }));
    EXPECT_EQ(result, toNumber(ListChoiceAnswer::Chosen));
    EXPECT_EQ(choice.window, lists.front()) << "Zeta";
    ui.run([&] {
        for (const win::Window list : lists)
            list.parent().destroy();
    });
}

TEST_F(FolderManager, AFolderFoundWithTheQueryFormTakesTheSelectedItem)
{
    const ItemId first = test::makeFolder(office.invoice, {{office.number, "F1"}});
    const ItemId second = test::makeFolder(office.invoice, {{office.number, "F2"}});
    const ItemId document = test::makeDocument(office.invoice, {{office.number, "D1"}});
    list.selected = {document};

    manager.post(folders::kFindAndFile);
    win::Window form;
    ASSERT_TRUE(driver.waitUntil([&] {
        // The manager's thread owns its block and the form's.
        manager.call([&] {
            if (block->hwndQueryForm && query::blockOf(block->hwndQueryForm) &&
                query::blockOf(block->hwndQueryForm)->hwndSession)
                form = block->hwndQueryForm;
        });
        return bool{form};
    }));
    driver.waitForIdle();
    EXPECT_FALSE(frame.isEnabled()) << "the list waits for the form";
    EXPECT_EQ(form.send(query::kQueryClass).low(), kAllClasses) << "nothing was filed from this class yet";

    ui.run([&] {
        query::QueryFormBlock& search = *query::blockOf(form);
        const auto number = std::ranges::find(search.attrs(), office.number, &ClassAttrEntry::usAttrId);
        LibCopyText(search.fields()[static_cast<size_t>(number->sField)].buffer(), "F*");
        SENDDATA(search.hwndSession, kFormDefault, kFormDefault, nullptr);
        form.post(FormNotice{FMN_BUTTON, query::kSearchButton, search.hwndSession}.message());
    });
    const win::Dialog dialog = driver.waitForDialog(folders::kSelectDialog);
    EXPECT_TRUE(frame.isEnabled());
    const win::ListBox found{dialog.child(folders::kFolderList)};
    EXPECT_FALSE(dialog.child(folders::kGroupList).isVisible()) << "one class, one group";
    ASSERT_EQ(found.count(), 2);
    driver.click(found, driver.itemPosition(found, 1));
    driver.click(dialog.child(folders::kSelectOk));
    waitForEnd();
    EXPECT_EQ(test::contentsOf(first).size() + test::contentsOf(second).size(), 1U);
    EXPECT_EQ(test::profileValue(profile::classOfUserSection(office.invoice, office.admin),
                                 profile::Name::LastFolderClass),
              "-1");

    // A folder that finds only itself is told so, and the form stays for another search.
    list.selected = {first};
    manager.post(folders::kFindAndFile);
    ASSERT_TRUE(driver.waitUntil(
        [&] { return win::Window{form.send(query::kQueryFrame).as<win::Window>()}.isVisible(); }));
    ui.run([&] {
        query::QueryFormBlock& search = *query::blockOf(form);
        const auto number = std::ranges::find(search.attrs(), office.number, &ClassAttrEntry::usAttrId);
        LibCopyText(search.fields()[static_cast<size_t>(number->sField)].buffer(), "F1");
        SENDDATA(search.hwndSession, kFormDefault, kFormDefault, nullptr);
        form.post(FormNotice{FMN_BUTTON, query::kSearchButton, search.hwndSession}.message());
    });
    const std::optional<win::OpenBox> box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->id, folders::kOnlyHitBox);
    driver.answerBox(win::BoxAnswer::Ok);
    EXPECT_TRUE(block->semOperation.isSet());

    // Closing the form ends the operation and gives the list back.
    form.post(win::msg::kClose);
    waitForEnd();
    EXPECT_TRUE(driver.waitUntil([&] { return frame.isEnabled(); }));
}

} // namespace
} // namespace lumaris
