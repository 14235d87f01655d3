#include "desktop/forms/exit_record.h"
#include "desktop/forms/index/attr_list.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "desktop/forms/index/move_button.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/exits.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/list-window/list_menus.h"
#include "outside/list-window/list_object.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "platform/window/driver.h"
#include "platform/window/layout.h"
#include "platform/window/queue.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/write_lock.h"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace lumaris {
namespace {

using indexform::Block;
using profile::Name;
using win::Key;

/// What the index form has told its owner, the list window that the test plays.
struct Owner {
    std::mutex lock;
    std::vector<std::pair<win::MessageId, PartResult>> results;
    ItemId workbasket;
    std::vector<std::string> keyValues;

    size_t count()
    {
        const std::scoped_lock hold{lock};
        return results.size();
    }
    PartResult at(size_t index)
    {
        const std::scoped_lock hold{lock};
        return results.at(index).second;
    }
};

Owner owner;

win::Answer ownerProc(const win::Message& message)
{
    switch (message.id) {
    case DOCWIN_OPENED:
    case DOCWIN_REOPENED: {
        const std::scoped_lock hold{owner.lock};
        owner.results.emplace_back(message.id, PartResult::take(message));
        return 0;
    }
    case listmsg::kQueryWorkbasket:
        return owner.workbasket.empty() ? nullptr : &owner.workbasket;
    case listmsg::kQueryStorageGroup:
        return 1;
    case listmsg::kQueryKeysHelpMode:
        return 1; // a document beside the list
    case listmsg::kKeyValueChanged: {
        const std::scoped_lock hold{owner.lock};
        owner.keyValues.emplace_back(message.first.as<const char*>());
        return 0;
    }
    default:
        return win::defaultProc(message);
    }
}

class IndexForm : public test::DesktopMachine {
protected:
    void SetUp() override
    {
        DesktopMachine::SetUp();
        owner.results.clear();
        owner.keyValues.clear();
        owner.workbasket = office.inbox;
        furnishInvoices();
    }

    void TearDown() override
    {
        kernel::testing::clearFault();
        ui.run([this] {
            if (listFrame)
                listFrame.destroy();
        });
        IFPRECLOSE(&part);
        if (part.hItem)
            oim::Reply{}.call(OIMCLOSEITEM, part.hItem, oim::CloseMode::Discard);
        DesktopMachine::TearDown();
    }

    /// Invoices need a number, start in a workflow of two steps and are filed by their number.
    void furnishInvoices()
    {
        checking = test::makeWorkbasket("Checking");
        paying = test::makeWorkbasket("Paying");
        workflow = test::makeWorkflow("Invoices", {checking, paying});
        const profile::Path invoice = profile::classSection(office.invoice);
        test::setProfileValue(invoice, Name::RequiredAttrs, std::to_string(office.number));
        test::setProfileValue(invoice, Name::RouteByWorkflow, 1);
        test::setProfileValue(invoice, Name::Workflow, workflow);
        test::setProfileValue(invoice, Name::Priority, 1);
        test::setProfileValue(invoice, Name::FolderClass, office.invoice);
        test::setProfileValue(invoice, Name::FolderKeyAttr, office.number);
        test::setProfileValue(invoice, Name::DocumentGroup, 1);
        test::setProfileValue(invoice, Name::NoteGroup, 1);
    }

    /// A document that awaits indexing in the inbox, opened as the list window opens it.
    void makePendingDocument()
    {
        item = test::makeDocument(office.pendingClass, {{office.source, "SCANNER"}});
        test::putInWorkbasket(office.inbox, item);
        openItem(oim::ItemAccess::Update);
    }

    void openItem(oim::ItemAccess access)
    {
        if (part.hItem)
            oim::Reply{}.call(OIMCLOSEITEM, part.hItem, oim::CloseMode::Discard);
        oim::Reply reply;
        ASSERT_EQ(reply.call(OIMOPENITEM, item, access), Code::Ok);
        part.hItem = reply.aux();
        part.usUserNumber = office.admin;
        part.fUpdate = access == oim::ItemAccess::Update;
        part.usClass = test::infoOf(item).usClass;
    }

    void create()
    {
        ui.run([this] {
            win::registerClass("IndexOwner", {ownerProc});
            listFrame = win::createFrame({.title = "ADMIN Inbox", .clientClass = "IndexOwner"});
            listFrame.place({20, 20, 900, 600});
            ErrorChain chain = 0;
            window = IFCREATEINDEXFORMWIN(listFrame.client(),
                                          {win::place::kMove | win::place::kSize, {440, 20, 440, 420}},
                                          office.admin, &chain);
        });
        ASSERT_TRUE(window);
    }

    /// Opens as the list window does, and shows the form.
    PartResult open(u16 flags = OpenOptions::kUpdate)
    {
        EXPECT_EQ(IFPREOPEN(&part), HookOutcome::Done);
        const OpenRequest request{.hItem = part.hItem, .idItem = item, .pPartRecord = &part};
        const size_t before = owner.count();
        sendOpen(window, request, {flags, 1});
        EXPECT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
        const PartResult result = owner.at(before);
        if (result.succeeded()) {
            form = window.send(indexform::kQuerySession).as<win::Window>();
            ui.run([&] { form.parent().show(); });
            window.send(indexform::kFocusFirstEmpty);
            driver.waitForIdle();
        }
        return result;
    }

    /// Opens an invoice outside any folder, changes its amount, and lets the folder database fail every
    /// write from here on.
    [[nodiscard]] bool changeWithTheDatabaseFailing(const std::string& number)
    {
        item = test::makeDocument(office.invoice, {{office.number, number}});
        openItem(oim::ItemAccess::Update);
        test::setProfileValue(profile::classSection(office.invoice), Name::FolderClass, 0);
        create();
        if (!open().succeeded())
            return false;
        typeInto(block().fieldOfAttr(office.amount), "99.5");
        kernel::testing::injectFault({.lasting = true, .pathPart = "QORTDB"});
        return true;
    }

    /// Opens the form for update on a new invoice that holds these values.
    [[nodiscard]] bool openNewInvoice(const test::Values& values)
    {
        item = test::makeDocument(office.invoice, values);
        openItem(oim::ItemAccess::Update);
        create();
        return open().succeeded();
    }

    /// Another invoice, opened for update in a part record of its own, as a list's next item is.
    OpenRequest openAnotherInvoice(const test::Values& values, PartRecord& record)
    {
        const ItemId id = test::makeDocument(office.invoice, values);
        oim::Reply reply;
        EXPECT_EQ(reply.call(OIMOPENITEM, id, oim::ItemAccess::Update), Code::Ok);
        record = {
            .usUserNumber = office.admin, .hItem = reply.aux(), .fUpdate = true, .usClass = office.invoice};
        return OpenRequest{.hItem = record.hItem, .idItem = id, .pPartRecord = &record};
    }

    /// Makes the next invoice and opens it as the list window does, with an amount written but not saved.
    /// Another save of it then holds the item while that save waits to store, so that a load of it waits to
    /// read it, and `during` runs meanwhile. False when the save did not come to wait.
    bool whileTheNextInvoiceIsHeld(const test::Values& values, const std::function<void()>& during)
    {
        item = test::makeDocument(office.invoice, values);
        openItem(oim::ItemAccess::Update);
        EXPECT_EQ(oim::Reply{}.call(OIMWRITEITEMATTR, part.hItem, office.amount, "7"), Code::Ok);
        test::Process holder = test::holdWriteLock();
        EXPECT_EQ(holder.readLine(), "held");
        const u32 waitsBefore = kernel::testing::lockWaitsBegun();
        Code saved = Code::Ok;
        std::thread saver{[&] { saved = oim::Reply{}.call(OIMSAVEITEM, part.hItem); }};
        const bool saverWaits =
            driver.waitUntil([&] { return kernel::testing::lockWaitsBegun() > waitsBefore; });
        if (saverWaits)
            during();
        holder.writeLine();
        EXPECT_EQ(holder.wait(), 0);
        saver.join();
        EXPECT_EQ(saved, Code::Ok);
        return saverWaits;
    }

    /// Makes the next invoice with these values and opens it as the list window does, for a form that keeps
    /// its fields; `meanwhile` runs on the window's thread once the load's thread is done, before the window
    /// takes up the load's end. Answers how many reports the owner had before.
    size_t openTheNextInvoiceAndBeforeItsLoadEnds(const test::Values& values,
                                                  const std::function<void()>& meanwhile)
    {
        item = test::makeDocument(office.invoice, values);
        openItem(oim::ItemAccess::Update);
        EXPECT_EQ(IFPREOPEN(&part), HookOutcome::Done);
        const OpenRequest request{.hItem = part.hItem, .idItem = item, .pPartRecord = &part};
        const size_t before = owner.count();
        ui.run([&] {
            sendOpen(window, request, {OpenOptions::kUpdate, 1});
            while (!win::peekMessage(window, indexform::kLoadDone) &&
                   !win::peekMessage(window, indexform::kLoadFailed))
                std::this_thread::yield();
            meanwhile();
        });
        return before;
    }

    PartResult save()
    {
        const size_t before = owner.count();
        window.send(DOCWIN_REOPEN, &part);
        EXPECT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
        return owner.at(before);
    }

    /// Starts a save of a key that has no folder yet, and asks in the dialog for a new folder to be shown.
    [[nodiscard]] bool saveIntoANewFolderThatIsShown()
    {
        window.send(DOCWIN_REOPEN, &part);
        const win::Dialog noMatch = driver.waitForDialog(indexform::kNoMatchDialog);
        if (!noMatch)
            return false;
        driver.click(noMatch.child(indexform::kCreateAndShow));
        driver.click(noMatch.child(win::kDialogOk));
        return true;
    }

    /// Saves through the one box that the save shows on its way, which says `says`.
    PartResult saveThroughBox(win::WindowId expected, win::BoxAnswer answer = win::BoxAnswer::Ok,
                              std::string_view says = {})
    {
        const size_t before = owner.count();
        window.send(DOCWIN_REOPEN, &part);
        const std::optional<win::OpenBox> box = driver.waitForBox();
        EXPECT_EQ(box ? box->id : win::WindowId{0}, expected);
        const std::string text = box ? box->text : std::string{};
        EXPECT_NE(text.find(says), std::string::npos) << text;
        EXPECT_TRUE(driver.answerBox(answer));
        EXPECT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
        return owner.at(before);
    }

    /// Invoices start in a workflow whose first workbasket takes no item, with no folder to file them in.
    ItemId startInAFullWorkbasket()
    {
        const ItemId full = test::makeWorkbasket("Full", 0);
        const profile::Path invoice = profile::classSection(office.invoice);
        test::setProfileValue(invoice, Name::Workflow, test::makeWorkflow("Full first", {full}));
        test::setProfileValue(invoice, Name::FolderClass, 0);
        return full;
    }

    Block& block() { return *indexform::blockOf(window); }
    win::EntryField entryOf(i16 field) const { return win::EntryField{findEntry(form, field)}; }
    static win::Window findEntry(win::Window at, i16 field)
    {
        for (const win::Window child : at.children()) {
            if (child.id() == 100 + field &&
                (child.className() == win::EntryField::kClass || child.className() == win::ComboBox::kClass))
                return child;
            if (const win::Window found = findEntry(child, field))
                return found;
        }
        return {};
    }
    std::string valueIn(oim::AttrId attribute)
    {
        const i16 field = block().fieldOfAttr(attribute);
        return field > 0 ? std::string{block().field(field).text()} : std::string{"(no field)"};
    }

    /// Types into a field as a user would: click, then replace what is there.
    void typeInto(i16 field, std::string_view text)
    {
        const win::EntryField entry = entryOf(field);
        driver.click(entry);
        driver.press(Key::End);
        for (size_t count = entry.text().size(); count > 0; --count)
            driver.press(Key::Backspace);
        driver.type(text);
    }

    /// Only when asked for, into a directory of the caller's.
    void screenshot(const std::string& name, win::Window window = {})
    {
        if (const char* directory = std::getenv("LUMARIS_SCREENSHOTS"))
            driver.saveScreenshot(window ? window : listFrame, std::string{directory} + "/" + name + ".png");
    }

    win::Driver driver;
    win::Driver::Thread ui;
    win::Frame listFrame;
    win::Window window;
    win::Window form;
    PartRecord part;
    ItemId item;
    ItemId checking;
    ItemId paying;
    oim::WorkflowId workflow = 0;
};

TEST_F(IndexForm, ANewcomerIndexesADocumentByKeyboardAndItGoesOnToItsWorkflowAndFolder)
{
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    EXPECT_TRUE(block().fPendingItem);
    EXPECT_EQ(valueIn(office.source), "SCANNER");
    screenshot("index-form-pending");

    // The class field comes first; typing the class's code picks it.
    EXPECT_EQ(win::focusWindow(), entryOf(2)) << "the first empty field";
    driver.press(Key::Backtab);
    driver.press(Key::Backtab);
    EXPECT_EQ(win::focusWindow(), entryOf(0));
    driver.type("INV");
    driver.press(Key::Tab);
    ASSERT_TRUE(driver.waitUntil([&] { return block().usCurClass == office.invoice; }));
    driver.waitForIdle();
    EXPECT_TRUE(block().fClassChange);
    EXPECT_EQ(std::string{block().field(0).text()}, "INVOICE");

    form = window.send(indexform::kQuerySession).as<win::Window>();
    const i16 number = block().fieldOfAttr(office.number);
    const i16 amount = block().fieldOfAttr(office.amount);
    const i16 due = block().fieldOfAttr(office.due);
    ASSERT_GT(number, 0);
    EXPECT_EQ(win::focusWindow(), entryOf(number)) << "the first empty field has the focus";
    driver.type("A-4711");
    driver.press(Key::Tab);
    driver.type("1,234.50");
    driver.press(Key::Tab);
    driver.type("12-31-2026");
    driver.press(Key::Tab);
    EXPECT_EQ(valueIn(office.number), "A-4711");
    EXPECT_EQ(valueIn(office.amount), "1,234.50");
    EXPECT_EQ(valueIn(office.due), "12-31-2026");
    (void)amount;
    (void)due;
    screenshot("index-form-typed");

    // No folder has the number yet, so the user makes one.
    const size_t before = owner.count();
    window.send(DOCWIN_REOPEN, &part);
    const win::Dialog noMatch = driver.waitForDialog(indexform::kNoMatchDialog);
    ASSERT_TRUE(noMatch);
    EXPECT_NE(noMatch.child(indexform::kNoMatchText).text().find("A-4711"), std::string::npos);
    EXPECT_EQ(noMatch.send(win::msg::kQueryKeysHelp).low(), shared::kDocumentKeysHelp)
        << "the keys of the document around the form";
    screenshot("index-form-no-folder", noMatch);
    driver.press(Key::Newline);
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    ASSERT_TRUE(owner.at(before).succeeded());

    EXPECT_EQ(test::infoOf(item).usClass, office.invoice);
    EXPECT_EQ(test::valueOf(item, office.number), "A-4711");
    EXPECT_EQ(test::valueOf(item, office.amount), "1234.50");
    EXPECT_EQ(test::valueOf(item, office.due), "12/31/2026");
    EXPECT_EQ(test::workbasketOf(item), checking) << "it left the inbox for its workflow's first step";
    EXPECT_EQ(part.usClass, office.invoice);
    oim::Reply folders;
    ASSERT_EQ(folders.call(OIMGETITEMXREF, item, oim::XrefKind::Folders), Code::Ok);
    ASSERT_EQ(folders.aux(), 1);
    EXPECT_EQ(test::valueOf(folders.id(), office.number), "A-4711");
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged));
}

TEST_F(IndexForm, TheDialogProceduresAreBoundByName)
{
    const auto module = kernel::Module::load(indexform::kModule);
    ASSERT_TRUE(module);
    for (const char* name : {"FOLDERNOMATCHDLGPROC", "SELECTLOWDLGPROC"})
        EXPECT_TRUE(module->entry<win::Answer(const win::Message&)>(name)) << name;
}

TEST_F(IndexForm, AMissingRequiredValueIsListedAndNothingIsStored)
{
    ASSERT_TRUE(openNewInvoice({{office.amount, "5"}}));
    typeInto(block().fieldOfAttr(office.amount), "7");
    driver.press(Key::Tab);

    const PartResult result = save();
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(driver.openBox()) << "the errors window says it all";
    const win::Frame errors{block().hwndErrors.parent()};
    EXPECT_TRUE(errors.isVisible());
    const std::string listed = block().hwndErrors.child(indexform::kErrorsField).text();
    EXPECT_NE(listed.find("NUMBER"), std::string::npos) << listed;
    EXPECT_TRUE(block().field(block().fieldOfAttr(office.number)).state->error);
    EXPECT_GE(errors.size().width, errors.widthForTitle()) << "the one short line leaves the title whole";
    screenshot("index-form-errors");
    EXPECT_EQ(test::valueOf(item, office.amount), "5") << "nothing was stored";
    EXPECT_EQ(valueIn(office.amount), "7") << "nothing typed was lost";
}

// The form may be closed before its save has checked the values: with nowhere left to list them, a missing
// required value still keeps the item from being stored.
TEST_F(IndexForm, AMissingRequiredValueStopsASaveWhoseFormWasClosedBeforeTheCheck)
{
    ASSERT_TRUE(openNewInvoice({{office.amount, "5"}}));
    typeInto(block().fieldOfAttr(office.amount), "7");
    driver.press(Key::Tab);
    const indexform::BlockPtr held = indexform::blockOf(window);
    const size_t reports = owner.count();

    // The check waits for the window's thread, which closes the form first.
    ui.run([&] {
        window.send(DOCWIN_REOPEN, &part);
        window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    });
    EXPECT_TRUE(driver.waitUntil([&] { return held.use_count() == 1; }));
    driver.waitForIdle();
    ASSERT_EQ(owner.count(), reports + 1);
    EXPECT_FALSE(owner.at(reports).succeeded());
    EXPECT_EQ(test::valueOf(item, office.amount), "5") << "nothing was stored";
}

TEST_F(IndexForm, AFailedSaveLosesNothingAndCanBeRepeated)
{
    ASSERT_TRUE(changeWithTheDatabaseFailing("B-1"));
    const size_t before = owner.count();
    window.send(DOCWIN_REOPEN, &part);
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    EXPECT_FALSE(owner.at(before).succeeded());
    kernel::testing::clearFault();
    EXPECT_EQ(valueIn(office.amount), "99.5");
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Changed));

    EXPECT_TRUE(save().succeeded());
    EXPECT_EQ(test::valueOf(item, office.amount), "99.5");
}

// The owner may close the form while the box of a failed save is up: the box ends with the form, and the
// rest of the save's end finds nothing freed under it, which the sanitizers check.
TEST_F(IndexForm, AClosingWhileTheBoxOfAFailedSaveIsUpEndsTheBox)
{
    ASSERT_TRUE(changeWithTheDatabaseFailing("B-2"));
    window.send(DOCWIN_REOPEN, &part);
    ASSERT_TRUE(driver.waitForBox());
    window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(window.alive() || driver.openBox());
    kernel::testing::clearFault();
    EXPECT_EQ(test::valueOf(item, office.amount), "");
}

TEST_F(IndexForm, AWrongValueOffersFixOrIgnore)
{
    ASSERT_TRUE(openNewInvoice({{office.number, "C-1"}}));
    typeInto(block().fieldOfAttr(office.due), "2-30-2026");
    driver.press(Key::Tab);
    const win::Dialog dialog = driver.waitForDialog(fm::kFixIgnoreDialog);
    ASSERT_TRUE(dialog);
    screenshot("index-form-fix-or-ignore", dialog);
    driver.click(dialog.child(fm::kFixButton));
    driver.waitForIdle();
    EXPECT_EQ(win::focusWindow(), entryOf(block().fieldOfAttr(office.due)));
}

TEST_F(IndexForm, DatesTimesAndNumbersSurviveSaveAndReopenUnderTwoNationalSettings)
{
    const oim::AttrId at = test::makeAttribute("AT", oim::AttrType::Time);
    const oim::ClassId log = test::makeClass("LOG", {office.number, office.amount, office.due, at});
    struct Setting {
        std::vector<std::pair<std::string, std::string>> national;
        std::string amount, due, time, storedDue;
    } const settings[] = {
        {{}, "1,234.5", "3-4-2026", "1:05 PM", "03/04/2026"},
        {{{"sDecimal", ","}, {"sThousand", "."}, {"iDate", "1"}, {"sDate", "."}, {"iTime", "1"}},
         "1.234,5",
         "3.4.2026",
         "13:05",
         "04/03/2026"},
    };
    for (const Setting& setting : settings) {
        for (const auto& [key, value] : setting.national)
            test::setNational(key, value);
        item = test::makeDocument(log, {{office.number, "D-1"}});
        openItem(oim::ItemAccess::Update);
        // The conventions are read when the first form of the process opens.
        create();
        ASSERT_TRUE(open().succeeded());
        typeInto(block().fieldOfAttr(office.amount), setting.amount);
        typeInto(block().fieldOfAttr(office.due), setting.due);
        typeInto(block().fieldOfAttr(at), setting.time);
        driver.press(Key::Tab);
        ASSERT_TRUE(save().succeeded()) << setting.amount;
        EXPECT_EQ(test::valueOf(item, office.amount), "1234.5");
        EXPECT_EQ(test::valueOf(item, office.due), setting.storedDue);
        EXPECT_EQ(test::valueOf(item, at), "13:05:00");

        window.send(DOCWIN_CLOSE, CloseKind::Empty);
        openItem(oim::ItemAccess::Update);
        ASSERT_TRUE(open().succeeded());
        EXPECT_EQ(valueIn(office.amount), shownValue("1234.5", oim::AttrType::Real));
        EXPECT_EQ(valueIn(office.due), shownValue(setting.storedDue, oim::AttrType::Date));
        EXPECT_EQ(valueIn(at), shownValue("13:05:00", oim::AttrType::Time));
        window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    }
}

TEST_F(IndexForm, AReadOnlyOpenShowsTheValuesAndStoresNothing)
{
    item = test::makeDocument(office.invoice, {{office.number, "E-1"}});
    openItem(oim::ItemAccess::Read);
    create();
    ASSERT_TRUE(open(0).succeeded());
    EXPECT_EQ(valueIn(office.number), "E-1");
    const int alarms = driver.alarmCount();
    driver.type("x");
    EXPECT_GT(driver.alarmCount(), alarms);
    EXPECT_EQ(valueIn(office.number), "E-1");
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged));
}

TEST_F(IndexForm, AChosenClassIsCarriedOverToTheNextPendingItemUntilItIsForgotten)
{
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    ui.run([&] { EXPECT_TRUE(indexform::changeClass(block(), office.invoice, nullptr)); });
    window.send(DOCWIN_CLOSE, CloseKind::Empty);

    const ItemId first = item;
    makePendingDocument();
    ASSERT_TRUE(open().succeeded());
    EXPECT_EQ(block().usCurClass, office.invoice) << "the class chosen for the last item";
    EXPECT_TRUE(block().fClassChange);
    window.send(DOCWIN_CLOSE, CloseKind::Empty);

    window.send(indexform::kForgetClass);
    makePendingDocument();
    ASSERT_TRUE(open().succeeded());
    EXPECT_EQ(block().usCurClass, office.pendingClass);
    EXPECT_FALSE(block().fClassChange);
    (void)first;
}

TEST_F(IndexForm, ACloseDuringALoadOrASaveIsClean)
{
    item = test::makeDocument(office.invoice, {{office.number, "F-1"}});
    openItem(oim::ItemAccess::Update);
    test::setProfileValue(profile::classSection(office.invoice), Name::FolderClass, 0);
    create();
    const OpenRequest request{.hItem = part.hItem, .idItem = item, .pPartRecord = &part};
    sendOpen(window, request, {OpenOptions::kUpdate, 1});
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged)) << "nothing shows yet";
    // The thread keeps its share of the record, which outlives the window until the thread has ended.
    indexform::BlockPtr held = indexform::blockOf(window);
    window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    EXPECT_FALSE(window.alive());
    EXPECT_TRUE(driver.waitUntil([&] { return held.use_count() == 1; }));

    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(block().fieldOfAttr(office.amount), "1");
    held = indexform::blockOf(window);
    const size_t reports = owner.count();
    window.send(DOCWIN_REOPEN, &part);
    window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    EXPECT_TRUE(driver.waitUntil([&] { return held.use_count() == 1; }));
    // The owner closes the item only when it hears of the save's end, which the window cannot tell it.
    driver.waitForIdle();
    EXPECT_EQ(owner.count(), reports + 1);
}

TEST_F(IndexForm, AFormClosedWhileItsSaveWaitsForTheItemManagerStillSavesRoutesAndFiles)
{
    item = test::makeDocument(office.invoice, {{office.number, "G-1"}});
    const ItemId folder = test::makeFolder(office.invoice, {{office.number, "G-2"}});
    openItem(oim::ItemAccess::Update);
    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(block().fieldOfAttr(office.number), "G-2");
    const indexform::BlockPtr held = indexform::blockOf(window);
    const size_t reports = owner.count();

    // The save keeps the form's lists and windows while it waits to store the item, and the close comes
    // then.
    test::Process holder = test::holdWriteLock();
    ASSERT_EQ(holder.readLine(), "held");
    const u32 waitsBefore = kernel::testing::lockWaitsBegun();
    window.send(DOCWIN_REOPEN, &part);
    ASSERT_TRUE(driver.waitUntil([&] { return kernel::testing::lockWaitsBegun() > waitsBefore; }));
    window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    EXPECT_FALSE(window.alive());
    holder.writeLine();
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_TRUE(driver.waitUntil([&] { return held.use_count() == 1; }));
    driver.waitForIdle();

    ASSERT_EQ(owner.count(), reports + 1);
    EXPECT_TRUE(owner.at(reports).succeeded());
    EXPECT_EQ(test::valueOf(item, office.number), "G-2");
    EXPECT_EQ(test::workbasketOf(item), checking);
    oim::Reply folders;
    ASSERT_EQ(folders.call(OIMGETITEMXREF, item, oim::XrefKind::Folders), Code::Ok);
    ASSERT_EQ(folders.aux(), 1);
    EXPECT_EQ(folders.id(), folder);
}

TEST_F(IndexForm, AFormClosedWhileItsLoadWaitsForTheItemKeepsTheFieldsUntilTheLoadIsDone)
{
    ASSERT_TRUE(openNewInvoice({{office.number, "N-1"}}));
    const indexform::BlockPtr held = indexform::blockOf(window);
    const win::Window session = form;
    const char* const number = block().field(block().fieldOfAttr(office.number)).value;

    // The next invoice keeps the form, whose fields the load fills from the item itself, as nothing was
    // read ahead this time. The load waits to read the item, and the close comes then.
    ASSERT_TRUE(whileTheNextInvoiceIsHeld({{office.number, "N-2"}}, [&] {
        sendOpen(window, {.hItem = part.hItem, .idItem = item, .pPartRecord = &part},
                 {OpenOptions::kUpdate, 1});
        window.send(DOCWIN_CLOSE, CloseKind::Destroy);
        EXPECT_FALSE(window.alive());
        EXPECT_TRUE(kernel::segmentSize(number)) << "the value that the load fills is still there";
    }));
    EXPECT_TRUE(driver.waitUntil([&] { return held.use_count() == 1; }));
    driver.waitForIdle();

    // The load's thread has ended the session, which is refused now.
    ErrorChain chain = 0;
    DISABLESESSION(session, &chain);
    EXPECT_NE(chain, 0U);
}

TEST_F(IndexForm, WhileALoadOrASaveRunsTheMenuCommandsAndChangeNoticesLeaveTheFieldsAlone)
{
    item = test::makeDocument(office.invoice, {{office.number, "H-1"}});
    openItem(oim::ItemAccess::Update);
    test::setProfileValue(profile::classOfUserSection(office.invoice, office.admin), Name::FormAttrs,
                          std::to_string(office.number) + "," + std::to_string(office.amount));
    create();
    ASSERT_TRUE(open().succeeded());

    // The next invoice keeps the form, whose fields the load's thread fills. The window takes up the end of
    // the load only after the commands and notices below, which thus all come while the load runs, once its
    // thread has filled the fields.
    const size_t before =
        openTheNextInvoiceAndBeforeItsLoadEnds({{office.number, "H-2"}, {office.amount, "12"}}, [&] {
            for (const u16 command : std::initializer_list<u16>{indexform::kClear, listmenu::kRememberValues,
                                                                listmenu::kEditAttributeList})
                window.send(win::msg::kCommand, command);
            const i16 amount = block().fieldOfAttr(office.amount);
            for (const i16 field : {i16{0}, amount})
                window.send(FM_NOTICE, win::Param::words(FMN_FIELD, static_cast<u16>(field)), form);
        });
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    ASSERT_TRUE(owner.at(before).succeeded());
    driver.waitForIdle();

    EXPECT_FALSE(driver.find(indexform::attrlist::kList)) << "no attribute list to edit";
    EXPECT_EQ(valueIn(office.number), "H-2") << "nothing cleared";
    EXPECT_EQ(valueIn(office.amount), "12");
    EXPECT_FALSE(test::profileValue(profile::classOfUserSection(office.invoice, office.admin),
                                    {Name::Remembered, office.number}))
        << "nothing remembered";
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged)) << "no change noticed";

    // A save uses the class's lists until it ends, which the window takes up after this command too.
    typeInto(block().fieldOfAttr(office.amount), "13");
    const size_t saves = owner.count();
    ui.run([&] {
        window.send(DOCWIN_REOPEN, &part);
        window.send(win::msg::kCommand, listmenu::kEditAttributeList);
    });
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > saves; }));
    EXPECT_TRUE(owner.at(saves).succeeded());
    EXPECT_FALSE(driver.find(indexform::attrlist::kList)) << "no attribute list to edit during the save";
}

// The fields take input while the next item of the form's class loads. What is typed then was typed over
// the item before, so the loaded item shows its values as stored, and nothing counts as changed.
TEST_F(IndexForm, WhatIsTypedWhileAKeptFormLoadsGivesWayToTheLoadedItem)
{
    ASSERT_TRUE(openNewInvoice({{office.number, "T-1"}}));
    const i16 amount = block().fieldOfAttr(office.amount);
    ASSERT_GT(amount, 0);
    // A key that came before the load's end is taken up after the load's thread is done.
    const size_t before =
        openTheNextInvoiceAndBeforeItsLoadEnds({{office.number, "T-2"}, {office.amount, "12"}}, [&] {
            const win::EntryField typedInto = entryOf(amount);
            typedInto.setFocus();
            typedInto.send(win::KeyEvent::of('9').message());
            typedInto.send(win::KeyEvent::of('9').released().message());
        });
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    ASSERT_TRUE(owner.at(before).succeeded());
    window.send(indexform::kFocusFirstEmpty);
    driver.waitForIdle();
    EXPECT_EQ(valueIn(office.amount), "12");
    EXPECT_EQ(entryOf(amount).text(), "12");
    EXPECT_EQ(valueIn(office.number), "T-2");
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged));
}

// A load or a save owns the item and the fields until the window has taken up its end, so an open or a
// save that comes meanwhile is refused at once and the running one ends as if alone.
TEST_F(IndexForm, AnOpenOrASaveWhileALoadOrASaveRunsIsRefusedAndTheRunningOneEndsWhole)
{
    test::setProfileValue(profile::classSection(office.invoice), Name::FolderClass, 0);
    ASSERT_TRUE(openNewInvoice({{office.number, "R-1"}}));
    PartRecord second;
    PartRecord third;
    const OpenRequest next = openAnotherInvoice({{office.number, "R-2"}}, second);
    const OpenRequest other = openAnotherInvoice({{office.number, "R-3"}}, third);
    const auto reportsFrom = [&](size_t first) {
        const std::scoped_lock hold{owner.lock};
        std::vector<std::pair<win::MessageId, bool>> seen;
        for (size_t index = first; index < owner.results.size(); ++index)
            seen.emplace_back(owner.results[index].first, owner.results[index].second.succeeded());
        return seen;
    };
    using Seen = std::vector<std::pair<win::MessageId, bool>>;

    // The next invoice keeps the form, and its load runs while the other open and a save come.
    size_t before = owner.count();
    ui.run([&] {
        sendOpen(window, next, {OpenOptions::kUpdate, 1});
        sendOpen(window, other, {OpenOptions::kUpdate, 1});
        window.send(DOCWIN_REOPEN, &second);
    });
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() >= before + 3; }));
    EXPECT_EQ(reportsFrom(before),
              (Seen{{DOCWIN_OPENED, false}, {DOCWIN_REOPENED, false}, {DOCWIN_OPENED, true}}));
    EXPECT_EQ(block().hItem, second.hItem);
    EXPECT_EQ(valueIn(office.number), "R-2");

    // The save waits to store the item while the other open comes.
    typeInto(block().fieldOfAttr(office.number), "R-9");
    test::Process holder = test::holdWriteLock();
    ASSERT_EQ(holder.readLine(), "held");
    const u32 waitsBefore = kernel::testing::lockWaitsBegun();
    before = owner.count();
    window.send(DOCWIN_REOPEN, &second);
    ASSERT_TRUE(driver.waitUntil([&] { return kernel::testing::lockWaitsBegun() > waitsBefore; }));
    ui.run([&] { sendOpen(window, other, {OpenOptions::kUpdate, 1}); });
    holder.writeLine();
    EXPECT_EQ(holder.wait(), 0);
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() >= before + 2; }));
    EXPECT_EQ(reportsFrom(before), (Seen{{DOCWIN_OPENED, false}, {DOCWIN_REOPENED, true}}));
    EXPECT_EQ(test::valueOf(next.idItem, office.number), "R-9");
    EXPECT_EQ(test::valueOf(other.idItem, office.number), "R-3");
    EXPECT_EQ(block().hItem, second.hItem);
    for (const PartRecord* record : {&second, &third})
        oim::Reply{}.call(OIMCLOSEITEM, record->hItem, oim::CloseMode::Discard);
}

// A clear that was queued before the save began would empty the fields that the save is writing.
TEST_F(IndexForm, AClearThatComesWhileASaveRunsLeavesTheFieldsToTheSave)
{
    test::setProfileValue(profile::classSection(office.invoice), Name::RequiredAttrs, "");
    test::setProfileValue(profile::classSection(office.invoice), Name::FolderClass, 0);
    ASSERT_TRUE(openNewInvoice({{office.number, "C-1"}}));
    typeInto(block().fieldOfAttr(office.amount), "7");
    const size_t before = owner.count();
    ui.run([&] {
        window.send(DOCWIN_REOPEN, &part);
        window.send(win::msg::kCommand, indexform::kClear);
    });
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    EXPECT_TRUE(owner.at(before).succeeded());
    driver.waitForIdle();
    EXPECT_EQ(test::valueOf(item, office.number), "C-1");
    EXPECT_NE(test::valueOf(item, office.amount), "");
    EXPECT_EQ(valueIn(office.number), "C-1");
}

// The window takes other messages while its box is up. An open that comes then replaces the fields and
// lists that the box was about, and what was to follow the box is not done.
TEST_F(IndexForm, AnOpenWhileTheBoxOfAnUnknownClassIsUpIsNotUndoneWhenTheBoxEnds)
{
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    PartRecord next;
    const OpenRequest invoice = openAnotherInvoice({{office.number, "U-2"}}, next);
    driver.click(entryOf(0));
    driver.type("NOSUCH");
    driver.press(Key::Tab);
    ASSERT_TRUE(driver.waitForBox());
    size_t before = owner.count();
    sendOpen(window, invoice, {OpenOptions::kUpdate, 1});
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    EXPECT_TRUE(owner.at(before).succeeded());
    EXPECT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    driver.waitForIdle();
    EXPECT_EQ(block().usCurClass, office.invoice);
    EXPECT_EQ(std::string{block().field(0).text()}, "INVOICE");
    EXPECT_EQ(valueIn(office.number), "U-2");
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged));

    oim::Reply{}.call(OIMCLOSEITEM, next.hItem, oim::CloseMode::Discard);
}

// An open that fails leaves the form showing what it showed before, but the item is the new one. Until
// the next open, a save of that form must refuse rather than store or route anything of the new item.
TEST_F(IndexForm, AfterAnOpenThatFailedASaveStoresAndRoutesNothing)
{
    test::setProfileValue(profile::classSection(office.invoice), Name::FolderClass, 0);
    ASSERT_TRUE(openNewInvoice({{office.number, "L-1"}}));
    typeInto(block().fieldOfAttr(office.amount), "3");
    PartRecord next;
    const OpenRequest request = openAnotherInvoice({{office.number, "L-2"}}, next);
    test::putInWorkbasket(office.inbox, request.idItem);
    // The kept form reads the values of the next invoice itself, and the read fails.
    test::failValueRead(office.number);
    size_t before = owner.count();
    sendOpen(window, request, {OpenOptions::kUpdate, 1});
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    EXPECT_FALSE(owner.at(before).succeeded());
    kernel::testing::clearFault();
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged));

    before = owner.count();
    window.send(DOCWIN_REOPEN, &next);
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before || driver.openBox(); }));
    if (driver.openBox())
        driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    EXPECT_FALSE(owner.at(before).succeeded());
    EXPECT_EQ(test::workbasketOf(request.idItem), office.inbox) << "it did not go on to the workflow";
    EXPECT_EQ(test::valueOf(request.idItem, office.amount), "");
    oim::Reply{}.call(OIMCLOSEITEM, next.hItem, oim::CloseMode::Discard);
}

// The list window asks the form for its item's record on behalf of the work-in-process exits. While a load
// runs the item is already the next one, but the fields still hold the values of the one before.
TEST_F(IndexForm, WhileALoadRunsTheFormGivesNoRecordOfItsItem)
{
    ASSERT_TRUE(openNewInvoice({{office.number, "X-1"}}));
    const size_t before = owner.count();
    ExitRecord* during = nullptr;
    ASSERT_TRUE(whileTheNextInvoiceIsHeld({{office.number, "X-2"}}, [&] {
        sendOpen(window, {.hItem = part.hItem, .idItem = item, .pPartRecord = &part},
                 {OpenOptions::kUpdate, 1});
        EXPECT_EQ(window.send(listmsg::kQueryExitRecord, &during, &item).value(), 0U);
    }));
    EXPECT_FALSE(DetachedExitRecord{during});
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    ASSERT_TRUE(owner.at(before).succeeded());

    ExitRecord* after = nullptr;
    ASSERT_EQ(window.send(listmsg::kQueryExitRecord, &after, &item).value(), 1U);
    const DetachedExitRecord record{after};
    ASSERT_TRUE(record);
    EXPECT_EQ(record->idItem, item);
    const auto number = std::ranges::find(record->attrs(), office.number, &ExitAttrEntry::usAttrId);
    ASSERT_NE(number, record->attrs().end());
    ASSERT_TRUE(number->pszValue);
    EXPECT_STREQ(number->pszValue, "X-2");
}

// Without letters no form can be built. The failed open keeps no class, so that the next open of the
// same class builds the form anew rather than keeping one that is not there.
TEST_F(IndexForm, AFormThatCouldNotBeBuiltIsBuiltAnewAtTheNextOpen)
{
    const auto letters = test::profileValue(Name::Characters, Name::Letters);
    ASSERT_TRUE(letters);
    test::mustCall(OIMWRITEPROFILE, profile::textOf(Name::Characters).data(),
                   profile::textOf(Name::Letters).data(), nullptr);
    item = test::makeDocument(office.invoice, {{office.number, "K-1"}});
    openItem(oim::ItemAccess::Update);
    create();
    EXPECT_FALSE(open().succeeded());
    EXPECT_EQ(block().usCurClass, 0);
    EXPECT_FALSE(save().succeeded()) << "there is no form to save";

    test::setProfileValue(Name::Characters, Name::Letters, *letters);
    item = test::makeDocument(office.invoice, {{office.number, "K-2"}});
    openItem(oim::ItemAccess::Update);
    ASSERT_TRUE(open().succeeded());
    EXPECT_EQ(valueIn(office.number), "K-2");
    typeInto(block().fieldOfAttr(office.amount), "4");
    EXPECT_TRUE(save().succeeded());
    EXPECT_EQ(test::valueOf(item, office.amount), "4");
}

// The form manager refuses a class field without choices by ending the session and keeping the frame,
// which is then the index form's to destroy; the next open builds the form anew.
TEST_F(IndexForm, AFormWhoseRebuildIsRefusedLeavesNoFrameBehind)
{
    const oim::ClassId letter = test::makeClass("LETTER", {office.origin});
    ASSERT_TRUE(openNewInvoice({{office.number, "R-1"}}));
    char title = 0;
    const auto refuseRebuilds = [&](bool refused) {
        ui.run([&] {
            if (refused)
                title = std::exchange(block().pClassChoices[0][0], '\0');
            else
                block().pClassChoices[0][0] = title;
        });
    };

    // The load of an open in another mode rebuilds the form.
    win::Window frame = form.parent();
    refuseRebuilds(true);
    EXPECT_FALSE(open(0).succeeded());
    EXPECT_FALSE(frame.alive());
    EXPECT_FALSE(block().hwndSession);
    refuseRebuilds(false);
    ASSERT_TRUE(open().succeeded());
    EXPECT_NE(form.parent(), frame);
    EXPECT_EQ(valueIn(office.number), "R-1");

    // So does a change of class.
    frame = form.parent();
    refuseRebuilds(true);
    bool changed = true;
    ui.run([&] { changed = indexform::changeClass(block(), letter, nullptr); });
    EXPECT_FALSE(changed);
    EXPECT_FALSE(frame.alive());
    EXPECT_FALSE(block().hwndSession);
}

// Only the values count as a change; a class typed but not yet taken up is not one.
TEST_F(IndexForm, TheClassFieldAloneLeavesTheFormUnchanged)
{
    ASSERT_TRUE(openNewInvoice({{office.number, "M-1"}}));
    typeInto(0, "INV");
    driver.waitForIdle();
    EXPECT_TRUE(block().field(0).state->modified);
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Unchanged));
    typeInto(block().fieldOfAttr(office.amount), "5");
    EXPECT_EQ(window.send(DOCWIN_QUERYSTATE), makeReply(WindowState::Changed));
}

TEST_F(IndexForm, AnUnknownClassTypedForAPendingItemIsWarnedOfAndEmptiedAndAnEmptyFieldIsLeftAlone)
{
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    driver.click(entryOf(0));
    driver.type("NOSUCH");
    driver.press(Key::Tab);
    const std::optional<win::OpenBox> box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find("\"NOSUCH\""), std::string::npos) << box->text;
    EXPECT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    driver.waitForIdle();
    EXPECT_EQ(std::string{block().field(0).text()}, "") << "a pending item's class is in no list";
    EXPECT_EQ(block().usCurClass, office.pendingClass);

    // Emptied under a special class, the field is accepted as it is: no box, nothing sent to the form.
    driver.click(entryOf(0));
    driver.type("N");
    driver.press(Key::Backspace);
    driver.press(Key::Tab);
    driver.waitForIdle();
    EXPECT_FALSE(driver.openBox());
    EXPECT_EQ(std::string{block().field(0).text()}, "");
    EXPECT_EQ(block().usCurClass, office.pendingClass);
}

TEST_F(IndexForm, AStartThreadFailureUnlocksTheForm)
{
    ASSERT_TRUE(openNewInvoice({{office.number, "G-1"}}));
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::ThreadStart});
    EXPECT_FALSE(save().succeeded());
    kernel::testing::clearFault();
    EXPECT_FALSE(block().field(1).has(FF_READONLY));
    const i16 amount = block().fieldOfAttr(office.amount);
    EXPECT_FALSE(block().field(amount).has(FF_READONLY));
    typeInto(amount, "3");
    EXPECT_EQ(valueIn(office.amount), "3");
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

TEST_F(IndexForm, TheAttributeListIsRearrangedWithTheMoveButtonsAndSavedOnlyWhenChanged)
{
    const std::string initial = std::to_string(office.number) + "," + std::to_string(office.amount) + "," +
                                std::to_string(office.due);
    std::array<char, 256> list{};
    copyText(list, initial);
    std::atomic<int> result = 0;
    ui.run([&] { result = indexform::EditAttrList(win::kDesktop, list.data(), "the list"); });
    const win::Dialog dialog = driver.waitForDialog(indexform::attrlist::kDialog);
    ASSERT_TRUE(dialog);
    const win::ListBox names{dialog.child(indexform::attrlist::kList)};
    ASSERT_EQ(names.count(), 3);
    EXPECT_EQ(names.itemText(0), "NUMBER");
    const win::Window up = dialog.child(indexform::attrlist::kUp);
    const win::Window down = dialog.child(indexform::attrlist::kDown);
    EXPECT_FALSE(up.isEnabled()) << "the first item cannot move up";
    EXPECT_TRUE(down.isEnabled());
    screenshot("attribute-list", dialog);

    driver.click(down.children().front());
    EXPECT_EQ(names.itemText(1), "NUMBER");
    EXPECT_EQ(names.selected(), 1) << "the moved item stays selected";
    driver.click(dialog.child(indexform::attrlist::kSave));
    ASSERT_TRUE(driver.waitUntil([&] { return result != 0; }));
    EXPECT_EQ(result, indexform::attrlist::kSaved);
    EXPECT_EQ(std::string{list.data()}, std::to_string(office.amount) + "," + std::to_string(office.number) +
                                            "," + std::to_string(office.due));

    result = 0;
    ui.run([&] { result = indexform::EditAttrList(win::kDesktop, list.data(), "the list"); });
    driver.click(driver.waitForDialog(indexform::attrlist::kDialog).child(indexform::attrlist::kSave));
    ASSERT_TRUE(driver.waitUntil([&] { return result != 0; }));
    EXPECT_EQ(result, indexform::attrlist::kUnchanged) << "an unchanged list is not saved";

    std::string tooLong(300, '1');
    std::array<char, 512> longList{};
    copyText(longList, tooLong);
    EXPECT_EQ(indexform::EditAttrList(win::kDesktop, longList.data(), nullptr), indexform::attrlist::kFailed);
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

TEST_F(IndexForm, TheClassCanBePickedWithThePointer)
{
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    const win::ComboBox classes{entryOf(0)};
    const win::Rect entryPart = classes.children().front().rect();
    driver.click(classes, win::Point{entryPart.right() - 6, entryPart.y + entryPart.height / 2});
    ASSERT_TRUE(driver.waitUntil([&] { return classes.isListShowing(); }));
    screenshot("index-form-class-list");
    driver.click(classes, driver.itemPosition(classes, classes.find("INVOICE (INV)")));
    ASSERT_TRUE(driver.waitUntil([&] { return block().usCurClass == office.invoice; }));
    driver.waitForIdle();
    form = window.send(indexform::kQuerySession).as<win::Window>();
    driver.click(entryOf(block().fieldOfAttr(office.number)));
    driver.type("M-1");
    EXPECT_EQ(valueIn(office.number), "M-1");
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

// The pending document knows its source but not its origin; the user's values remembered for letters know
// both. What was typed goes along to the letter, and only where nothing was typed does a remembered value
// show.
TEST_F(IndexForm, AClassTypedInTakesAlongTheSharedValuesAndLeavesTheRestToTheRememberedOnes)
{
    const oim::ClassId letter = test::makeClass("LETTER", {office.source, office.origin});
    const profile::Path remembered = profile::classOfUserSection(letter, office.admin);
    test::setProfileValue(remembered, {Name::Remembered, office.source}, "OLD");
    test::setProfileValue(remembered, {Name::Remembered, office.origin}, "ACME");
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(kClassField, "letter");
    driver.press(Key::Tab);
    ASSERT_TRUE(driver.waitUntil([&] { return block().usCurClass == letter; }));
    driver.waitForIdle();
    EXPECT_EQ(std::string{block().field(kClassField).text()}, "LETTER");
    EXPECT_EQ(valueIn(office.source), "SCANNER");
    EXPECT_EQ(valueIn(office.origin), "ACME");
    EXPECT_EQ(valueIn(office.receivedOn), "(no field)");
    EXPECT_TRUE(block().fClassChange && block().fChanged);
    EXPECT_EQ(test::infoOf(item).usClass, office.pendingClass) << "the item moves only when it is saved";
}

TEST_F(IndexForm, AWorkbasketThatAsksForItGivesUpItsItemAtTheFirstIndexingOnly)
{
    const oim::ClassId letter = test::makeClass("LETTER", {office.origin});
    std::string inbox;
    LibIdToText(office.inbox, inbox);
    test::setProfileValue(profile::workbasketSection(inbox), Name::RemoveAfterIndexing, 1);
    test::setProfileValue(profile::classSection(letter), Name::DocumentGroup, 1);
    test::setProfileValue(profile::classSection(letter), Name::NoteGroup, 1);
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    ui.run([&] { ASSERT_TRUE(indexform::changeClass(block(), letter, nullptr)); });
    driver.waitForIdle();
    form = window.send(indexform::kQuerySession).as<win::Window>();
    typeInto(block().fieldOfAttr(office.origin), "Post");
    driver.press(Key::Tab);
    ASSERT_TRUE(save().succeeded());
    EXPECT_EQ(test::infoOf(item).usClass, letter);
    EXPECT_TRUE(test::workbasketOf(item).empty()) << "it left the inbox";

    test::putInWorkbasket(office.inbox, item);
    typeInto(block().fieldOfAttr(office.origin), "Fax");
    driver.press(Key::Tab);
    ASSERT_TRUE(save().succeeded());
    EXPECT_EQ(test::valueOf(item, office.origin), "Fax");
    EXPECT_EQ(test::workbasketOf(item), office.inbox) << "a second indexing leaves it where it is";
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

TEST_F(IndexForm, AMoveButtonMovesEachItemSelectedAtThePressOnce)
{
    constexpr win::ResourceId kDialog = 7000;
    constexpr win::WindowId kNames = 7001;
    constexpr win::WindowId kDown = 7002;
    win::Resources resources;
    {
        using namespace win::layout;
        resources.addDialog(kDialog, "Move",
                            row({list(kNames).with(win::ListBox::kMultiple).chars(20).lines(6),
                                 custom(std::string{indexform::kMoveButtonClass}, kDown, "Move down",
                                        {5, toNumber(indexform::MoveAction::Move),
                                         toNumber(indexform::MovePosition::Below), kNames, kNames})}));
    }
    win::Dialog dialog;
    ui.run([&] {
        ErrorChain chain = 0;
        ASSERT_TRUE(indexform::RegisterMoveButton(&chain));
        dialog = win::loadDialog({.resources = &resources, .id = kDialog});
        ASSERT_TRUE(dialog);
        const win::ListBox names{dialog.child(kNames)};
        // The button tells the items apart by their handles.
        int handle = 0;
        for (const char* name : {"A", "B", "C", "D", "E"})
            names.insert(name, win::ItemList::kAtEnd, ++handle);
        dialog.show();
        dialog.activate();
    });
    const win::ListBox names{dialog.child(kNames)};
    for (const int item : {0, 2})
        driver.click(names, driver.itemPosition(names, item));
    // Within one list each moved item is selected again, and a walk over the selection would never end.
    driver.click(dialog.child(kDown).children().front());
    ASSERT_TRUE(driver.waitForIdle());
    std::vector<std::string> order;
    for (int index = 0; index < names.count(); ++index)
        order.push_back(names.itemText(index));
    EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "C", "D", "E"}));
    ui.run([&] { dialog.destroy(); });
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

TEST_F(IndexForm, TheExitRecordOfAClassWithoutAttributesHasNoEntries)
{
    const oim::ClassId bare = test::makeClass("BARE");
    item = test::makeDocument(bare);
    test::putInWorkbasket(office.inbox, item);
    openItem(oim::ItemAccess::Update);
    create();
    ASSERT_TRUE(open().succeeded());

    ExitRecord* built = nullptr;
    ErrorChain chain = 0;
    ASSERT_TRUE(BuildExitRecord(window, &built, &chain));
    const kernel::SegmentPtr<ExitRecord> record{built};
    EXPECT_EQ(record->usClass, bare);
    EXPECT_EQ(record->usAttrCount, 0);
    EXPECT_EQ(record->pAttrs, nullptr);
}

// The user's form leaves the amount out, so its entry has no field, no value and the type of none.
TEST_F(IndexForm, AnAttributeWithoutAFieldIsOfNoTypeInTheExitRecord)
{
    test::setProfileValue(profile::classOfUserSection(office.invoice, office.admin), Name::FormAttrs,
                          std::to_string(office.number) + "," + std::to_string(office.due));
    ASSERT_TRUE(openNewInvoice({{office.number, "J-1"}}));
    ASSERT_LE(block().fieldOfAttr(office.amount), 0);

    ExitRecord* built = nullptr;
    ErrorChain chain = 0;
    ASSERT_TRUE(BuildExitRecord(window, &built, &chain));
    const kernel::SegmentPtr<ExitRecord> record{built};
    const auto entryOf = [&](oim::AttrId attribute) {
        const auto found = std::ranges::find(record->attrs(), attribute, &ExitAttrEntry::usAttrId);
        return found == record->attrs().end() ? std::optional<ExitAttrEntry>{} : *found;
    };
    ASSERT_TRUE(entryOf(office.due) && entryOf(office.amount));
    EXPECT_EQ(entryOf(office.due)->usType, toNumber(FieldType::Date));
    EXPECT_EQ(entryOf(office.amount)->usType, toNumber(FieldType::Other));
    EXPECT_EQ(entryOf(office.amount)->pszValue, nullptr);
}

// A key is matched exactly, so that a folder whose key merely looks like it as a pattern is not taken.
TEST_F(IndexForm, AKeyIsFiledOnlyUnderAFolderOfExactlyThatKey)
{
    const ItemId lookalike = test::makeFolder(office.invoice, {{office.number, "AB1"}});
    ASSERT_TRUE(openNewInvoice({{office.number, "Z-1"}}));
    typeInto(block().fieldOfAttr(office.number), "A_1");

    const size_t before = owner.count();
    window.send(DOCWIN_REOPEN, &part);
    const win::Dialog noMatch = driver.waitForDialog(indexform::kNoMatchDialog);
    ASSERT_TRUE(noMatch) << "no folder has the key";
    driver.click(noMatch.child(win::kDialogOk));
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    ASSERT_TRUE(owner.at(before).succeeded());
    oim::Reply folders;
    ASSERT_EQ(folders.call(OIMGETITEMXREF, item, oim::XrefKind::Folders), Code::Ok);
    ASSERT_EQ(folders.aux(), 1);
    EXPECT_NE(folders.id(), lookalike);
    EXPECT_EQ(test::valueOf(folders.id(), office.number), "A_1");
}

TEST_F(IndexForm, AFailingIndexExitLeavesNoFolderToShowThatWouldRefuseTheNextSave)
{
    item = test::makeDocument(office.invoice, {{office.number, "X-1"}});
    openItem(oim::ItemAccess::Update);
    const profile::Path exit{Name::Exit, toNumber(ExitKind::Index)};
    test::setProfileValue(profile::classSection(office.invoice), exit, "NOSUCH");
    create();
    ASSERT_TRUE(open().succeeded());
    // A new number is filed into a folder of its own.
    typeInto(block().fieldOfAttr(office.number), "X-2");

    // The new folder is to be shown once the save has ended, but the index exit fails first.
    const size_t before = owner.count();
    ASSERT_TRUE(saveIntoANewFolderThatIsShown());
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    EXPECT_FALSE(owner.at(before).succeeded());

    test::setProfileValue(profile::classSection(office.invoice), exit, "");
    EXPECT_TRUE(save().succeeded());
    EXPECT_EQ(test::valueOf(item, office.number), "X-2");
}

/// The form's own procedure, and the notice of the list library before which the form is destroyed.
win::WindowProc formProc = nullptr;
win::MessageId destroyBefore = 0;

/// As if the window had gone with the notice still in its queue: the notice is dropped, and the list that
/// came with it is closed, as the test has no more use for it.
win::Answer destroyedBeforeTheNotice(const win::Message& message)
{
    if (message.id != destroyBefore)
        return formProc(message);
    const ListNotice notice = ListNotice::take(message);
    if (notice.record && notice.record->list)
        notice.record->list.post(win::msg::kClose);
    message.window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    return 0;
}

TEST_F(IndexForm, AFormDestroyedBeforeItsNewFolderIsShownStillReportsTheSaveOnce)
{
    int round = 0;
    for (const win::MessageId notice : {indexform::kListCreated, indexform::kListShown}) {
        SCOPED_TRACE(notice);
        const std::string number = "V-" + std::to_string(++round);
        item = test::makeDocument(office.invoice, {{office.number, number}});
        openItem(oim::ItemAccess::Update);
        create();
        ASSERT_TRUE(open().succeeded());
        typeInto(block().fieldOfAttr(office.number), number + "0");
        destroyBefore = notice;
        ui.run([&] { formProc = window.subclass(destroyedBeforeTheNotice); });

        const size_t before = owner.count();
        ASSERT_TRUE(saveIntoANewFolderThatIsShown());
        ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
        driver.waitForIdle();
        EXPECT_FALSE(window.alive());
        ASSERT_EQ(owner.count(), before + 1) << "one report, and only one";
        EXPECT_TRUE(owner.at(before).succeeded());
        EXPECT_EQ(test::valueOf(item, office.number), number + "0");
    }
}

/// The store that the save waits for, let go while the form is being destroyed; the destroy then waits
/// until the save has gone on to its end.
test::Process* storeHolder = nullptr;
indexform::Block* savingBlock = nullptr;

win::Answer saveEndsWhileTheFormIsDestroyed(const win::Message& message)
{
    const win::Answer answer = formProc(message);
    if (message.id != win::msg::kDestroy)
        return answer;
    storeHolder->writeLine();
    EXPECT_EQ(storeHolder->wait(), 0);
    // The save still asks the owner on its way, so this thread serves it meanwhile.
    EXPECT_TRUE(win::dispatchUntil([] {
        const std::scoped_lock hold{savingBlock->reportLock};
        return savingBlock->saveDone;
    }));
    return answer;
}

TEST_F(IndexForm, ASaveThatReachesItsNewFolderWhileTheFormIsDestroyedIsStillReportedOnce)
{
    item = test::makeDocument(office.invoice, {{office.number, "U-1"}});
    openItem(oim::ItemAccess::Update);
    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(block().fieldOfAttr(office.number), "U-10");
    const indexform::BlockPtr held = indexform::blockOf(window);
    savingBlock = held.get();
    ui.run([&] { formProc = window.subclass(saveEndsWhileTheFormIsDestroyed); });

    // The store is held once the item is saved, so that the save waits to make the folder.
    const size_t before = owner.count();
    window.send(DOCWIN_REOPEN, &part);
    const win::Dialog noMatch = driver.waitForDialog(indexform::kNoMatchDialog);
    ASSERT_TRUE(noMatch);
    test::Process holder = test::holdWriteLock();
    ASSERT_EQ(holder.readLine(), "held");
    storeHolder = &holder;
    const u32 waitsBefore = kernel::testing::lockWaitsBegun();
    driver.click(noMatch.child(indexform::kCreateAndShow));
    driver.click(noMatch.child(win::kDialogOk));
    ASSERT_TRUE(driver.waitUntil([&] { return kernel::testing::lockWaitsBegun() > waitsBefore; }));
    window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    EXPECT_FALSE(window.alive());
    EXPECT_TRUE(driver.waitUntil([&] { return held.use_count() == 1; }));
    driver.waitForIdle();

    ASSERT_EQ(owner.count(), before + 1) << "one report, and only one";
    EXPECT_TRUE(owner.at(before).succeeded());
    EXPECT_EQ(test::valueOf(item, office.number), "U-10");
}

/// As if the list library could not make the list: its notice comes back with a failure code.
win::Answer listNotMade(const win::Message& message)
{
    if (message.id != indexform::kListCreated)
        return formProc(message);
    ListNotice notice = ListNotice::take(message);
    if (!notice.record)
        return formProc(message);
    if (notice.record->list)
        notice.record->list.post(win::msg::kClose);
    notice.record->list = {};
    notice.record->code = kFirstListFailure;
    return formProc({message.window, message.id, kFirstListFailure, notice.record.release()});
}

TEST_F(IndexForm, AFormDestroyedWhileItSaysTheNewFolderCannotBeShownStillReportsTheSaveOnce)
{
    item = test::makeDocument(office.invoice, {{office.number, "W-1"}});
    openItem(oim::ItemAccess::Update);
    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(block().fieldOfAttr(office.number), "W-10");
    ui.run([&] { formProc = window.subclass(listNotMade); });

    const size_t before = owner.count();
    ASSERT_TRUE(saveIntoANewFolderThatIsShown());
    ASSERT_TRUE(driver.waitForBox()) << "the form says that the folder cannot be shown";
    window.send(DOCWIN_CLOSE, CloseKind::Destroy);
    if (driver.openBox()) {
        ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    }
    ASSERT_TRUE(driver.waitUntil([&] { return owner.count() > before; }));
    driver.waitForIdle();
    EXPECT_FALSE(window.alive());
    ASSERT_EQ(owner.count(), before + 1) << "one report, and only one";
    EXPECT_FALSE(owner.at(before).succeeded());
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

TEST_F(IndexForm, AValueThatTheHookCouldNotReadAheadIsReadByTheLoadAndKeptBySaves)
{
    item = test::makeDocument(office.invoice, {{office.number, "K-1"}, {office.amount, "5"}});
    openItem(oim::ItemAccess::Update);
    test::setProfileValue(profile::classSection(office.invoice), Name::FolderClass, 0);
    create();
    test::failValueRead(office.amount);
    ASSERT_TRUE(open().succeeded());
    ASSERT_TRUE(kernel::testing::faultHappened()) << "the hook's read of the amount failed";
    EXPECT_EQ(valueIn(office.amount), shownValue("5", oim::AttrType::Real)) << "the load read it itself";

    typeInto(block().fieldOfAttr(office.number), "K-2");
    driver.press(Key::Tab);
    ASSERT_TRUE(save().succeeded());
    EXPECT_EQ(test::valueOf(item, office.number), "K-2");
    EXPECT_EQ(test::valueOf(item, office.amount), "5");
}

TEST_F(IndexForm, AClassCarriedOverIntoAnOpenOfTheOtherModeBringsItsOwnAttributes)
{
    makePendingDocument();
    create();
    ASSERT_TRUE(open().succeeded());
    ui.run([&] { EXPECT_TRUE(indexform::changeClass(block(), office.invoice, nullptr)); });
    window.send(DOCWIN_CLOSE, CloseKind::Empty);

    // The hook reads ahead the lists of the item's own class, which the carried class cannot use; and as the
    // mode has changed, the form is built anew.
    item = test::makeDocument(office.pendingClass, {{office.source, "FAX"}});
    test::putInWorkbasket(office.inbox, item);
    openItem(oim::ItemAccess::Read);
    ASSERT_TRUE(open(0).succeeded());
    EXPECT_EQ(block().usCurClass, office.invoice);
    std::vector<oim::AttrId> attrs;
    for (const ClassAttrEntry& attr : block().attrs())
        attrs.push_back(attr.usAttrId);
    EXPECT_EQ(attrs, (std::vector{office.number, office.amount, office.due}));
    EXPECT_GT(block().fieldOfAttr(office.number), 0);
    EXPECT_EQ(valueIn(office.source), "(no field)");
}

TEST_F(IndexForm, AFolderValueThatCouldNotBeReadIsNotFilledInAndTheUserIsWarned)
{
    const ItemId folder = test::makeFolder(office.invoice, {{office.number, "L-1"}, {office.amount, "70"}});
    ASSERT_TRUE(openNewInvoice({{office.number, "L-0"}, {office.amount, "5"}}));
    typeInto(block().fieldOfAttr(office.number), "L-1");
    driver.press(Key::Tab);

    // Filing fills only the folder's empty values, and the failed read tells nothing of the stored one.
    test::failValueRead(office.amount);
    EXPECT_TRUE(saveThroughBox(indexform::text::kFolderWarning).succeeded());
    EXPECT_TRUE(kernel::testing::faultHappened()) << "the read of the folder's amount failed";
    EXPECT_EQ(test::valueOf(folder, office.amount), "70");
    EXPECT_EQ(test::contentsOf(folder), std::vector{item}) << "filed all the same";
}

// The old folders are left whatever became of the filing under the new key.
TEST_F(IndexForm, AnItemLeavesItsOldFolderAlsoWhenItCouldNotBeFiledUnderItsNewKey)
{
    item = test::makeDocument(office.invoice, {{office.number, "M-1"}});
    const ItemId old = test::makeFolder(office.invoice, {{office.number, "M-1"}}, {item});
    openItem(oim::ItemAccess::Update);
    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(block().fieldOfAttr(office.number), "M-2");
    driver.press(Key::Tab);

    test::failSearchFor("M-2");
    EXPECT_TRUE(saveThroughBox(indexform::boxhelp::kNewFolderFiled).succeeded());
    EXPECT_TRUE(kernel::testing::faultHappened()) << "the search for folders of the new key failed";
    EXPECT_EQ(test::valueOf(item, office.number), "M-2");
    EXPECT_EQ(test::contentsOf(old), std::vector<ItemId>{});
}

// An item that a folder of its new key holds already is kept there, and leaves the folders of its old key.
TEST_F(IndexForm, AnItemAlreadyInAFolderOfItsNewKeyStaysInItAndLeavesTheFoldersOfItsOldKey)
{
    item = test::makeDocument(office.invoice, {{office.number, "P-0"}});
    const ItemId old = test::makeFolder(office.invoice, {{office.number, "P-0"}}, {item});
    const ItemId holding = test::makeFolder(office.invoice, {{office.number, "P-1"}}, {item});
    openItem(oim::ItemAccess::Update);
    create();
    ASSERT_TRUE(open().succeeded());
    typeInto(block().fieldOfAttr(office.number), "P-1");
    driver.press(Key::Tab);

    ASSERT_TRUE(save().succeeded());
    EXPECT_EQ(test::contentsOf(holding), std::vector{item});
    EXPECT_EQ(test::contentsOf(old), std::vector<ItemId>{});
}

TEST_F(IndexForm, AnAttributeListThatCannotBeStoredIsLeftUnchanged)
{
    // 255 characters open the dialog, but one more than a stored list may have.
    std::string longest = "5";
    while (longest.size() < 255)
        longest += ",5";
    std::array<char, 256> list{};
    std::atomic<int> result = 0;
    const auto edit = [&](const std::string& initial) {
        copyText(list, initial);
        result = 0;
        ui.run([&] { result = indexform::EditAttrList(win::kDesktop, list.data(), "the list"); });
        return driver.waitForDialog(indexform::attrlist::kDialog);
    };
    const auto ended = [&](const std::string& initial) {
        EXPECT_TRUE(driver.waitUntil([&] { return result != 0; }));
        EXPECT_EQ(result, indexform::attrlist::kUnchanged);
        EXPECT_EQ(std::string{list.data()}, initial);
    };

    win::Dialog dialog = edit(longest);
    ASSERT_TRUE(dialog);
    driver.click(dialog.child(indexform::attrlist::kSave));
    const auto tooLong = driver.waitForBox();
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->id, indexform::attrlist::kTooLong);
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    EXPECT_TRUE(dialog.isVisible()) << "it stays for the list to be mended";
    driver.press(Key::Escape);
    ended(longest);
    dialog = edit(longest);
    driver.click(dialog.child(indexform::attrlist::kLeave));
    ended(longest);

    // An item without an attribute id cannot be written at all.
    const std::string nameless = "0," + std::to_string(office.number);
    dialog = edit(nameless);
    ASSERT_TRUE(dialog);
    driver.click(dialog.child(indexform::attrlist::kSave));
    const auto notSaved = driver.waitForBox();
    ASSERT_TRUE(notSaved);
    EXPECT_EQ(notSaved->id, indexform::attrlist::kNotSaved);
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ended(nameless);
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

TEST_F(IndexForm, AValueTooLongForItsFieldFailsTheLoadRatherThanBeEmptied)
{
    // A wider decimal separator makes the longest real too long for its field once it is shown.
    test::setNational("sDecimal", ",,");
    const std::string amount = "12345678901234567890.123";
    item = test::makeDocument(office.invoice, {{office.number, "K-1"}, {office.amount, amount}});
    for (const bool readAhead : {true, false}) {
        SCOPED_TRACE(readAhead ? "read ahead by the hook" : "read by the load");
        openItem(oim::ItemAccess::Update);
        create();
        if (!readAhead)
            test::failValueRead(office.number);
        EXPECT_FALSE(open().succeeded());
        EXPECT_EQ(test::valueOf(item, office.amount), amount);
        kernel::testing::clearFault();
        ui.run([this] { window.destroy(); });
    }
}

} // namespace
} // namespace lumaris

namespace lumaris {
namespace {

// Without an exit of its own, a full workbasket asks the user; only a Yes routes the item into it anyway.
TEST_F(IndexForm, AFullWorkbasketTakesTheSavedItemOnlyWhenTheUserConfirmsIt)
{
    const ItemId full = startInAFullWorkbasket();
    create();
    for (const win::BoxAnswer answer : {win::BoxAnswer::No, win::BoxAnswer::Yes}) {
        const bool confirmed = answer == win::BoxAnswer::Yes;
        SCOPED_TRACE(confirmed ? "confirmed" : "declined");
        item = test::makeDocument(office.invoice, {{office.number, confirmed ? "F-2" : "F-1"}});
        openItem(oim::ItemAccess::Update);
        ASSERT_TRUE(open().succeeded());
        typeInto(block().fieldOfAttr(office.amount), "5");
        driver.press(Key::Tab);
        EXPECT_TRUE(saveThroughBox(0, answer, "Full").succeeded());
        EXPECT_FALSE(driver.openBox()) << "no failure to show";
        EXPECT_EQ(test::workbasketOf(item), confirmed ? full : ItemId{});
        EXPECT_EQ(test::infoOf(item).usWorkflow != 0, confirmed)
            << "a declined item leaves the workflow that it was started in";
        EXPECT_EQ(test::valueOf(item, office.amount), "5");
    }
}

TEST_F(IndexForm, AWorkbasketExitThatCannotBeLoadedIsAFailedRouteThatTheUserIsShown)
{
    const ItemId full = startInAFullWorkbasket();
    test::setProfileValue(profile::workbasketSection(full.view()),
                          profile::Path{Name::Exit, toNumber(ExitKind::Workbasket)}, "NOSUCH");
    ASSERT_TRUE(openNewInvoice({{office.number, "W-1"}}));
    typeInto(block().fieldOfAttr(office.number), "W-2");
    driver.press(Key::Tab);
    EXPECT_TRUE(saveThroughBox(0, win::BoxAnswer::Ok, "could not be sent on in its workflow").succeeded())
        << "the values are saved";
    EXPECT_EQ(test::valueOf(item, office.number), "W-2");
    EXPECT_EQ(test::contentsOf(full), std::vector<ItemId>{});
}

} // namespace
} // namespace lumaris
