/*
 * Drives the query form through a real window and checks what reaches its owner. A test stores
 * items, opens a form inside a parent frame, enters criteria and starts a search by posting the
 * form's own messages. The parent's window procedure gathers the resulting notices into one shared
 * list, which the tests poll from their own thread. Anything that touches a form's block goes
 * through the window thread, and waits stand between a posted message and the check of its effect.
 * Injected faults and held queries bring about failures and overlaps that ordinary timing would
 * not give.
 */
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/error_box.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/criteria.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/write_lock.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include <sqlite3.h>

namespace lumaris {
namespace {

/// The notices that the forms have posted to the test's window.
struct Notices {
    // Held wherever the window procedure appends and the test reads, since the two run on
    // different threads.
    std::mutex lock;
    std::vector<QueryNotice> received;

    // Used as the condition of waits: a test first waits for the count it expects and then reads
    // by index. The list only grows while a search is awaited, so an index below a count already
    // seen stays valid although count() and at() take the lock separately.
    size_t count()
    {
        const std::scoped_lock hold{lock};
        return received.size();
    }
    // Returns a copy, so the caller can go on using the notice after the lock is released and
    // while further ones arrive. An index past the end throws from std::vector::at instead of
    // reading beyond the list.
    QueryNotice at(size_t index)
    {
        const std::scoped_lock hold{lock};
        return received.at(index);
    }
};

// Global because a window procedure is a plain function with no fixture to reach. It therefore
// outlives a single test, and SetUp has to empty it.
Notices notices;

// Window procedure of the parent frame's client and of the second frame in the focus test. It
// consumes the forms' notices by answering 0 and leaves other messages to the default handling.
win::Answer parentProc(const win::Message& message)
{
    if (message.id == query::kNotice) {
        const std::scoped_lock hold{notices.lock};
        // For the two failure codes just the code is recorded, and take() is not called on the
        // message. Other notices go through take(), which yields the count, list kind, class and
        // ids that the tests compare.
        if (message.first.as<QueryCode>() == QueryCode::DialogFailed ||
            message.first.as<QueryCode>() == QueryCode::BuildFailed)
            notices.received.push_back({.code = message.first.as<QueryCode>()});
        else
            notices.received.push_back(QueryNotice::take(message));
        return 0;
    }
    return win::defaultProc(message);
}

// Fixture that gives a test an empty notice list and a parent frame, with helpers that wait for
// the window thread. ui.run has finished its callable when it returns: the helpers rely on this
// when they read variables that the callable set by reference.
class QueryForm : public test::DesktopMachine {
protected:
    // The base class comes first, since the window thread and the office data are used only after
    // it. The notices are emptied before the frame exists, so nothing from an earlier test can be
    // counted in this one.
    void SetUp() override
    {
        DesktopMachine::SetUp();
        notices.received.clear();
        ui.run([this] {
            win::registerClass("QueryParent", {parentProc});
            frame = win::createFrame({.clientClass = "QueryParent"});
            frame.place({10, 10, 700, 500});
        });
    }

    // The frame goes before the base class takes its part down. A form still open inside it goes
    // with it, so tests need not destroy their forms themselves.
    void TearDown() override
    {
        ui.run([this] { frame.destroy(); });
        DesktopMachine::TearDown();
    }

    /// A file room form, built and shown.
    win::Window open(oim::ClassId classId, QueryFormKind kind = QueryFormKind::FileRoom)
    {
        win::Window form;
        // The form is created on the window thread. The chain is local because a failure shows in
        // the empty window returned, which the check below reports.
        ui.run([&] {
            ErrorChain chain = 0;
            form = QFCREATEQUERYFORMWIN(frame.client(), classId, kind, office.admin,
                                        {win::place::kMove | win::place::kSize, {20, 20, 400, 300}}, &chain);
        });
        // EXPECT and not ASSERT: a fatal GoogleTest assertion returns without a value, which a
        // function returning a window cannot do.
        EXPECT_TRUE(form);
        // Creation can return before the session window exists, and the helpers below send to
        // hwndSession. The block is tested for null first, because the wait may look at a form
        // that has none yet.
        EXPECT_TRUE(
            driver.waitUntil([&] { return query::blockOf(form) && query::blockOf(form)->hwndSession; }));
        driver.waitForIdle();
        return form;
    }

    /// Types a criterion into the field of the attribute, as the form manager keeps it.
    void type(win::Window form, oim::AttrId attr, std::string_view text)
    {
        // Writes straight into the field buffer, so no key is pressed and no audit of the entry
        // runs. That is how a test gets a text such as "the day after" in a date field as far as
        // the search itself. Tests that need the audit type with the driver.
        ui.run([&] {
            query::QueryFormBlock& block = *query::blockOf(form);
            for (const ClassAttrEntry& entry : block.attrs()) {
                // hasField() must come before the cast: sField is signed, and an entry without a
                // field has no usable index into fields().
                if (entry.usAttrId == attr && entry.hasField())
                    LibCopyText(block.fields()[static_cast<size_t>(entry.sField)].buffer(), text);
            }
            // The buffers alone do not change what the form shows or holds; this call passes them
            // to the form session. Dropping it would leave the session with the old criterion.
            SENDDATA(block.hwndSession, kFormDefault, kFormDefault, nullptr);
        });
    }

    /// The entry in which the user types the criterion of the attribute.
    win::Window entryOf(win::Window form, oim::AttrId attr)
    {
        // Looked up by attribute, because the field number depends on the class for which the form
        // is built.
        i16 field = 0;
        ui.run([&] {
            for (const ClassAttrEntry& entry : query::blockOf(form)->attrs()) {
                if (entry.usAttrId == attr)
                    field = entry.sField;
            }
        });
        // Entry windows are numbered from 100 by field: the attribute in field 3 is typed in the
        // window with id 103, and field 0 is the window with id 100.
        return driver.find(win::WindowId{static_cast<u16>(100 + field)});
    }

    /// Presses Search and waits until the searching dialog has gone.
    void search(win::Window form)
    {
        // Posted, not sent, so the test thread is free to act while the form works. Tests that
        // expect a box or a dialog post this same notice themselves, because the wait below would
        // not end until somebody had answered it.
        form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
        // Lets the posted button notice be handled first. Otherwise the next check could find that
        // no search is running simply because none has started yet.
        driver.waitForIdle();
        EXPECT_TRUE(driver.waitUntil([&] { return !form.send(query::kIsSearching); }));
    }

    // Members are destroyed in reverse order, so the window thread ends before the driver does.
    win::Driver driver;
    win::Driver::Thread ui;
    win::Frame frame;
};

TEST_F(QueryForm, AWildcardFindsEveryMatchAndTheHitsGoToTheParent)
{
    // Three numbers begin with 47, and "47" itself shows that the star also matches no characters
    // at all. The fourth, 5711, contains no match at its start and must stay out.
    const ItemId a = test::makeDocument(office.invoice, {{office.number, "4711"}});
    const ItemId b = test::makeDocument(office.invoice, {{office.number, "4712"}});
    const ItemId c = test::makeDocument(office.invoice, {{office.number, "47"}});
    test::makeDocument(office.invoice, {{office.number, "5711"}});
    const win::Window form = open(office.invoice);
    // Saves a picture of the form only when the environment names a directory for it; the result
    // of the test does not depend on it.
    if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
        driver.saveScreenshot(frame, std::string{pictures} + "/query-form.png");

    type(form, office.number, "47*");
    search(form);
    ASSERT_TRUE(driver.waitUntil([] { return notices.count() == 1; }));
    const QueryNotice hits = notices.at(0);
    EXPECT_EQ(hits.code, QueryCode::Hits);
    EXPECT_EQ(hits.count, 3);
    EXPECT_EQ(hits.listKind, oim::ListKind::Ids);
    EXPECT_EQ(hits.usClass, office.invoice);
    // Both lists are sorted before the comparison, since the test makes no claim about the order
    // in which hits arrive.
    std::vector<ItemId> found = hits.ids;
    std::ranges::sort(found);
    std::vector<ItemId> wanted{a, b, c};
    std::ranges::sort(wanted);
    EXPECT_EQ(found, wanted);

    // The question mark stands for exactly one character: "47?2" fits 4712, but not 4711, which
    // ends otherwise, nor 47, which is too short. The form is used again, so its second notice
    // lands at index 1.
    type(form, office.number, "47?2");
    search(form);
    ASSERT_TRUE(driver.waitUntil([] { return notices.count() == 2; }));
    EXPECT_EQ(notices.at(1).ids, std::vector{b});
}

TEST_F(QueryForm, ASearchWithoutHitsSaysSoAndTellsTheParentNothing)
{
    const win::Window form = open(office.invoice);
    type(form, office.number, "nothing*");
    // The helper search() would not do here: the form counts as searching until OK is pressed in
    // the no-hits dialog, as the two checks around the click show.
    form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
    const win::Dialog none = driver.waitForDialog(query::kNoHitsDialog);
    EXPECT_TRUE(form.send(query::kIsSearching));
    // The box shows the information icon beside its text, not an empty place.
    const win::Image icon = driver.grab(none.child(query::kNoHitsIcon));
    // An icon that was not drawn would leave an even area, so a single pixel that differs from the
    // first is enough.
    EXPECT_TRUE(std::ranges::any_of(icon.pixels(), [&](u32 pel) { return pel != icon.pixels().front(); }));
    driver.click(none.child(query::kNoHitsOk));
    EXPECT_FALSE(form.send(query::kIsSearching));
    EXPECT_EQ(notices.count(), 0U);

    // A form that goes with its parent while its dialog is up takes the dialog along.
    form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
    const win::Dialog again = driver.waitForDialog(query::kNoHitsDialog);
    // Destroys the parent and not the form. Both the dialog and the form must then disappear
    // without the dialog being answered.
    ui.run([this] { frame.destroy(); });
    EXPECT_TRUE(driver.waitUntil([&] { return !again.alive() && !form.alive(); }));
}

// Without its no-hits dialog the form says so in a box and in the log, under that failure's own message.
TEST_F(QueryForm, ANoHitsDialogThatCannotBeMadeIsShownAsSuch)
{
    const win::Window form = open(office.invoice);
    type(form, office.number, "nothing*");
    // The path names the dialog by its number, so the searching dialog, which comes up earlier in
    // the same search, still loads and only the later one fails.
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Device,
                                  .pathPart = "DISPLAY LOADDIALOG " + std::to_string(query::kNoHitsDialog)});
    form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();
    EXPECT_NE(box->text.find(messageText(query::text::kNoHitsDialogFailed)), std::string::npos) << box->text;
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(form.send(query::kIsSearching));
    // The parent is told of hits, not of their absence, and the failed dialog does not change
    // that.
    EXPECT_EQ(notices.count(), 0U);
    const std::string logged = test::errorLogText();
    EXPECT_NE(logged.find(messageText(query::text::kNoHitsDialogFailed)), std::string::npos) << logged;
    EXPECT_EQ(logged.find(messageText(query::text::kOtherSearchFailure)), std::string::npos) << logged;
}

// The user went on working in another window while a search without hits ran: the no-hits dialog gives
// that window the focus back once it is up. One who waited at the searching dialog finds the focus on OK.
TEST_F(QueryForm, TheNoHitsDialogLeavesTheFocusWhereTheUserWasWorking)
{
    using kernel::testing::FaultAction;
    using kernel::testing::FaultSite;
    win::Frame other;
    win::Window otherField;
    // The second frame stands beside the first and is not its child, so focus in its entry field
    // really is focus outside the form's window.
    ui.run([&] {
        other = win::createFrame({.clientClass = "QueryParent"});
        other.place({720, 10, 300, 200});
        otherField = win::createWindow({.className = win::EntryField::kClass,
                                        .parent = other.client(),
                                        .id = 7,
                                        .style = win::style::kVisible,
                                        .rect = {10, 10, 200, 30}});
    });
    // The focus is asked for on the window thread, where the windows live, and copied out for the
    // comparison.
    const auto focusWindow = [&] {
        win::Window focus;
        ui.run([&] { focus = win::focusWindow(); });
        return focus;
    };
    const win::Window form = open(office.invoice);
    type(form, office.number, "nothing*");
    // Two rounds with the same form: in the first the user moves to the other window while the
    // search runs, in the second nobody touches the focus.
    for (const bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere ? "elsewhere" : "waited");
        // Holds the search at its query. The path is the criterion in the form it has in the
        // statement: "nothing*" has become 'NOTHING%', in capitals and with the star turned into a
        // percent sign. The hold is set afresh in each round because it is cleared below.
        kernel::testing::injectFault(
            {.action = FaultAction::Hold, .site = FaultSite::Query, .pathPart = "'NOTHING%'"});
        form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
        driver.waitForDialog(query::kSearchingDialog);
        // Waits until the query is really being held. Only then is it certain that the focus moves
        // during the search and not before or after it.
        ASSERT_TRUE(test::eventually([] { return kernel::testing::faultHappened(); }));
        if (elsewhere) {
            ui.run([&] {
                other.activate();
                otherField.setFocus();
            });
            ASSERT_EQ(focusWindow(), otherField);
        }
        // Lets the held query run on, which ends the search without hits and brings up the dialog.
        kernel::testing::clearFault();
        const win::Dialog none = driver.waitForDialog(query::kNoHitsDialog);
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_EQ(focusWindow(), elsewhere ? otherField : none.child(query::kNoHitsOk));
        // The dialog is closed before the next round, which looks for a new one with the same id.
        none.post(win::msg::kCommand, query::kNoHitsOk);
        EXPECT_TRUE(driver.waitUntil([&] { return !none.alive(); }));
    }
    ui.run([&] { other.destroy(); });
}

// A criterion that is no value of its attribute's type is told to the user, and nothing is searched.
TEST_F(QueryForm, ACriterionThatIsNoValueOfItsTypeIsShownAndNothingIsSearched)
{
    test::makeDocument(office.invoice, {{office.number, "4711"}});
    const win::Window form = open(office.invoice);
    // The helper bypasses the field audit, so the search itself has to turn the text down. The
    // stored invoice makes the absence of a notice meaningful: there was something to find.
    type(form, office.due, "the day after");
    form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(messageText(query::text::kCriteriaRefused)), std::string::npos) << box->text;
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(form.send(query::kIsSearching));
    // A refused criterion ends the attempt, not the form, so the user can correct the field.
    EXPECT_TRUE(form.alive());
    EXPECT_EQ(notices.count(), 0U);
    EXPECT_NE(test::errorLogText().find(messageText(query::text::kCriteriaRefused)), std::string::npos);
}

// The owner asks the form to show its values again while the field being edited holds no date; the
// form manager keeps the focus there, and the log says that the values were not given to the form.
TEST_F(QueryForm, AFormThatCannotShowItsValuesAgainSaysSo)
{
    const win::Window form = open(office.invoice);
    const win::Window due = entryOf(form, office.due);
    ASSERT_TRUE(due);
    // Real keys are needed here: the text has to be in the field being edited, not merely in the
    // buffer that type() writes.
    driver.click(due);
    driver.type("the day after");
    form.post(query::kFocusClassField);
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(messageText(query::text::kFormFailed)), std::string::npos) << box->text;
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitForIdle());
    const std::string logged = test::errorLogText();
    // The two log checks tell apart where it failed: the values were not sent, while no failure to
    // clear the form is reported.
    EXPECT_NE(logged.find(messageText(query::text::kNotSent)), std::string::npos) << logged;
    EXPECT_EQ(logged.find(messageText(query::text::kClearFailed)), std::string::npos) << logged;
}

TEST_F(QueryForm, AFolderSearchGivesAResultFolderAndDisablesTheOwnersFrame)
{
    const ItemId folder = test::makeFolder(office.invoice, {{office.number, "F-1"}});
    // This document fits "F-*" just as the folder does. It must be missing from the result, which
    // proves that the kind of form, not the criterion, kept it out.
    test::makeDocument(office.invoice, {{office.number, "F-2"}});
    const win::Window form = open(office.invoice, QueryFormKind::FolderSearch);
    // While a folder search form is open its owner's frame takes no input. The last check shows
    // that destroying the form enables it again, without which the owner would stay locked.
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_EQ(query::blockOf(form)->usFormNumber, 1);
    type(form, office.number, "F-*");
    search(form);
    ASSERT_TRUE(driver.waitUntil([] { return notices.count() == 1; }));
    const QueryNotice hits = notices.at(0);
    // The notice of a folder search carries a single id, that of a result folder, and the hits are
    // the contents of that folder. Treating ids.front() as a hit would be wrong here.
    ASSERT_EQ(hits.listKind, oim::ListKind::ResultFolder);
    ASSERT_EQ(hits.ids.size(), 1U);
    EXPECT_EQ(test::contentsOf(hits.ids.front()), std::vector{folder}) << "folders only";
    EXPECT_TRUE(form.send(query::kDestroy));
    EXPECT_TRUE(frame.isEnabled());
}

// A form is not made without every setting that its searches need, not even with defaults put in their place.
TEST_F(QueryForm, ASettingThatIsMissingFailsTheCreation)
{
    using profile::Name;
    const struct {
        profile::Path section;
        profile::Path key;
    } settings[] = {
        {Name::SpecialClasses, Name::SpareClass},
        {profile::classSection(office.spareClass), Name::KeyAttr},
        {Name::SpecialClasses, Name::ResultClass},
    };
    // One setting is missing per round, because the value is put back at the end of it. A failure
    // can thus be traced to the key printed with the check.
    for (const auto& setting : settings) {
        const std::optional<std::string> kept = test::profileValue(setting.section, setting.key);
        ASSERT_TRUE(kept);
        test::removeProfileValue(setting.section, setting.key);
        ui.run([&] {
            ErrorChain chain = 0;
            EXPECT_FALSE(QFCREATEQUERYFORMWIN(frame.client(), office.invoice, QueryFormKind::FileRoom,
                                              office.admin, {}, &chain))
                << setting.key.c_str();
            // The empty window says that creation failed; the chain must also hold an error that
            // tells why.
            EXPECT_NE(chain, 0U);
        });
        test::setProfileValue(setting.section, setting.key, *kept);
    }
    // With the settings restored the same form can be made, so the refusals came from the missing
    // values and nothing was left behind that blocks a new form.
    open(office.invoice);
}

TEST_F(QueryForm, FormsAreNumberedFromTheTopAndShareOneClassList)
{
    const win::Window first = open(office.invoice);
    const win::Window second = open(kAllClasses);
    const win::Window third = open(office.invoice);
    EXPECT_EQ(query::blockOf(second)->usFormNumber, 2);
    EXPECT_EQ(query::blockOf(third)->usFormNumber, 3);
    // The first and third form point to the same list object, so a change made through one of them
    // would be seen by the other.
    EXPECT_EQ(query::blockOf(first)->classes, query::blockOf(third)->classes);
    // The all-classes entry and the pending class come after the classes themselves.
    const auto classes = query::blockOf(first)->classList();
    // Guards the index below: size() is unsigned, and subtracting 2 from a shorter list would wrap
    // round. Three entries mean at least one real class before the two special ones.
    ASSERT_GE(classes.size(), 3U);
    EXPECT_EQ(classes[classes.size() - 2].usClass, kAllClasses);
    EXPECT_EQ(classes.back().usClass, office.pendingClass);
    for (const ClassListEntry& entry : classes)
        EXPECT_LE(std::strlen(entry.szTitle), kClassNameLength) << entry.szTitle;

    // With forms 1, 2 and 3 open, closing 3 makes 2 the highest, so the next form is 3 again.
    // Closing 2 then leaves 1 and 3: the next is 4, not 2, because a new number follows the
    // highest in use and gaps are not filled.
    EXPECT_TRUE(third.send(query::kDestroy));
    EXPECT_EQ(query::blockOf(open(office.invoice))->usFormNumber, 3) << "the highest number is given again";
    EXPECT_TRUE(second.send(query::kDestroy));
    EXPECT_EQ(query::blockOf(open(office.invoice))->usFormNumber, 4);
}

TEST_F(QueryForm, SwitchingTheClassKeepsTheCriteriaOfSharedAttributes)
{
    const win::Window form = open(office.invoice);
    type(form, office.number, "4711");
    // Buffer and switch are handled in one callable on the window thread, so no message of the
    // form can come between them.
    ui.run([&] {
        query::QueryFormBlock& block = *query::blockOf(form);
        LibCopyText(block.fields()[kClassField].buffer(), "all classes");
        EXPECT_EQ(query::switchClass(block, nullptr), query::Switch::Done);
        EXPECT_EQ(block.classBlock.usCurClass, kAllClasses);
        // Searched by attribute again after the switch, since the new class may keep the number in
        // another field. An index from before the switch could point to a different criterion.
        const auto kept = std::ranges::find(block.attrs(), office.number, &ClassAttrEntry::usAttrId);
        ASSERT_NE(kept, block.attrs().end());
        EXPECT_EQ(block.fields()[static_cast<size_t>(kept->sField)].text(), "4711");

        LibCopyText(block.fields()[kClassField].buffer(), "no such class");
        EXPECT_EQ(query::switchClass(block, nullptr), query::Switch::NotFound);
    });
    driver.answerBox(win::BoxAnswer::Ok);
    // An unknown name changes nothing: the form still works with the class of the last switch that
    // succeeded.
    EXPECT_EQ(form.send(query::kQueryClass).value(), kAllClasses);
}

/// Takes a class out of the folder database behind the item manager's back, so that it cannot be read.
void dropClass(oim::ClassId classId)
{
    std::string path;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("LUMARIS_HOME"))) {
        if (entry.path().extension() == ".DB")
            path = entry.path().string();
    }
    // Opened without the create flag, so a wrong or empty path is an error and does not quietly
    // make a new database.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::string number = std::to_string(classId);
    // Table and condition are joined in one string, so class 12 gives "DELETE FROM
    // class_attributes WHERE class = 12" and then "DELETE FROM classes WHERE number = 12". The
    // attribute rows go before the class they refer to.
    for (const std::string table : {"class_attributes WHERE class", "classes WHERE number"}) {
        const std::string statement = "DELETE FROM " + table + " = " + number;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

// A class typed with real keys, then Search from the keyboard: the keyboard check switches the class, whose
// rebuild fails. While its box is up, the form manager tells of field 0 again; once the form has gone, the
// check must not go on to search with it.
TEST_F(QueryForm, AClassSwitchThatFailsForAKeyboardSearchEndsTheFormAndNothingElse)
{
    const oim::ClassId letter = test::makeClass("LETTER", {office.number});
    const win::Window form = open(office.invoice);
    // Comes after open(), so the form was built while the class still existed. The name can be
    // found by the form, and the failure arises later, when the class is read for the rebuild.
    dropClass(letter);
    // Id 100 is field 0 by the numbering used in entryOf, here the field for the class name.
    const win::Window classField = driver.find(win::WindowId{100});
    ASSERT_TRUE(classField);
    driver.click(classField);
    driver.press(win::Key::End);
    // The number of key presses is taken once at the start. Asking for the text's size in the loop
    // condition would count against a text that shrinks with each press.
    for (size_t count = classField.text().size(); count > 0; --count)
        driver.press(win::Key::Backspace);
    driver.type("LETTER");
    form.post(win::CommandEvent{.id = query::kSearch}.message());
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find("could not be built for that index class"), std::string::npos) << box->text;
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitUntil([&] { return !form.alive(); }));
    ASSERT_TRUE(driver.waitForIdle());
    // One box is all the user gets. A second would mean that the keyboard check went on after the
    // form had gone.
    EXPECT_FALSE(driver.openBox());
    ASSERT_EQ(notices.count(), 1U);
    EXPECT_EQ(notices.at(0).code, QueryCode::BuildFailed);
}

// The only form of the process, so that its end also gives back the class list that its classes come from.
TEST_F(QueryForm, AFormDestroyedWhileItSaysThatAClassIsUnknownDoesNothingMore)
{
    const win::Window form = open(office.invoice);
    // The notice is posted inside the callable because it needs the session window from the block;
    // it is handled after the callable has returned, with the unknown name already in the buffer.
    ui.run([&] {
        query::QueryFormBlock& block = *query::blockOf(form);
        LibCopyText(block.fields()[kClassField].buffer(), "no such class");
        form.post(FormNotice{FMN_FIELD, kClassField, block.hwndSession}.message());
    });
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(messageText(query::text::kNotAClass)), std::string::npos) << box->text;
    // Sent while the box is still open, so the form is destroyed in the middle of its own
    // handling. The answer 1 shows that the form took the request.
    EXPECT_EQ(form.send(query::kDestroy).value(), 1U);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(form.alive());
    const auto after = driver.openBox();
    // The text is read only when the check fails, and then there is a box to read from.
    EXPECT_FALSE(after) << after->text;
}

// A form whose rebuild or searching dialog failed, destroyed by its parent while it says so: the parent
// has closed it itself, so it hears of no failed build afterwards.
TEST_F(QueryForm, AFormDestroyedWhileItSaysItCouldNotGoOnTellsItsParentNothing)
{
    // Made once, before either form opens. Only the first round removes and uses it; the second
    // needs nothing but the attribute of the invoice class.
    const oim::ClassId letter = test::makeClass("LETTER", {office.number});
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "searching dialog");
        const win::Window form = open(office.invoice);
        // Both rounds must end with no notice at all, so the second must not inherit one from the
        // first.
        notices.received.clear();
        if (rebuild) {
            dropClass(letter);
            ui.run([&] {
                query::QueryFormBlock& block = *query::blockOf(form);
                LibCopyText(block.fields()[kClassField].buffer(), "LETTER");
                form.post(FormNotice{FMN_FIELD, kClassField, block.hwndSession}.message());
            });
        } else {
            type(form, office.number, "A-*");
            kernel::testing::injectFault(
                {.site = kernel::testing::FaultSite::Device,
                 .pathPart = "DISPLAY LOADDIALOG " + std::to_string(query::kSearchingDialog)});
            form.post(
                FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
        }
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        // The box shows that the fault has done its work; clearing it now keeps it from meeting a
        // later dialog. In the rebuild round no fault was set.
        kernel::testing::clearFault();
        const auto shown = rebuild ? query::text::kRebuildFailed : query::text::kSearchingDialogFailed;
        EXPECT_NE(box->text.find(messageText(shown)), std::string::npos) << box->text;
        EXPECT_EQ(form.send(query::kDestroy).value(), 1U);
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_FALSE(form.alive());
        EXPECT_FALSE(driver.openBox());
        EXPECT_EQ(notices.count(), 0U);
    }
}

// Search from the keyboard while a date is still being typed: the date is audited first, and a wrong one
// that the user goes back to fix starts nothing. Once it is right, the same command searches.
TEST_F(QueryForm, ASearchFromTheKeyboardAuditsTheFieldBeingTypedFirst)
{
    const ItemId due = test::makeDocument(office.invoice, {{office.due, "12/31/2026"}});
    const win::Window form = open(office.invoice);
    const win::Window entry = entryOf(form, office.due);
    ASSERT_TRUE(entry);
    driver.click(entry);
    // Neither part can be a date: there is no month 13 and no day 45. The keys leave the entry
    // focused and not yet audited when the command arrives.
    driver.type("13-45-2026");
    form.post(win::CommandEvent{.id = query::kSearch}.message());
    const win::Dialog fixOrIgnore = driver.waitForDialog(fm::kFixIgnoreDialog);
    ASSERT_TRUE(fixOrIgnore);
    driver.click(fixOrIgnore.child(fm::kFixButton));
    ASSERT_TRUE(driver.waitForIdle());
    // Choosing to fix puts the user back in the same entry, and the pending search command is
    // dropped instead of being carried out later.
    EXPECT_EQ(win::focusWindow(), entry);
    EXPECT_FALSE(form.send(query::kIsSearching));
    EXPECT_EQ(notices.count(), 0U);

    driver.press(win::Key::End);
    for (size_t count = entry.text().size(); count > 0; --count)
        driver.press(win::Key::Backspace);
    // Typed with dashes although the document was stored with slashes. The hit shows that both
    // spellings come to the same date before they are compared.
    driver.type("12-31-2026");
    form.post(win::CommandEvent{.id = query::kSearch}.message());
    ASSERT_TRUE(driver.waitUntil([] { return notices.count() == 1; }));
    EXPECT_EQ(notices.at(0).ids, std::vector{due});
}

TEST_F(QueryForm, ACompletionIsTakenAsItsOwnSearchEnded)
{
    const ItemId hit = test::makeDocument(office.invoice);
    const win::Window form = open(office.invoice);
    // One way for a search to end: the status that the item manager would return, the cancel mark,
    // the answer to a question if one must appear, and the count the parent is then told.
    struct Case {
        const char* name;
        Code code;
        u16 count;
        bool cancelled;
        std::optional<win::BoxAnswer> question;
        u16 noticed; ///< The count that the parent is told, 0 for no notice.
    };
    const Case cases[] = {
        {"hits", Code::Ok, 1, false, std::nullopt, 1},
        {"hits of a search that was cancelled", Code::Ok, 1, true, std::nullopt, 0},
        {"stopped", Code::CallStopped, 0, true, std::nullopt, 0},
        {"too many, and the user wants the first", Code::HitsCapped, oim::kMostHits, false,
         win::BoxAnswer::Yes, oim::kMostHits},
        {"too many, and the user narrows the search", Code::HitsCapped, oim::kMostHits, false,
         win::BoxAnswer::No, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = std::make_shared<query::SearchCompletion>();
        // Filled with the same item throughout, since only the number of hits matters here. A
        // count of 0 gives an array without elements, and the loop below does nothing.
        auto ids = kernel::makeSegmentArray<ItemId>(c.count);
        for (u16 i = 0; i < c.count; ++i)
            ids[i] = hit;
        // release() gives the array up, so ids no longer frees it. From here its ownership travels
        // in ulValue, with usAux telling how many ids it holds.
        run->status = {.usReturnCode = c.code, .usAux = c.count, .ulValue = toValue(ids.release())};
        run->fCancelled = c.cancelled;
        // The notices pile up over the cases, so each is judged by the growth: the first takes the
        // list from 0 to 1, the fourth from 1 to 2, and the others leave it alone.
        const size_t before = notices.count();
        ui.run([&] {
            // The record is entered before the message that refers to it. The message carries only
            // the address of the status, which stays valid because the test and the form's list
            // each hold a share of the record.
            query::blockOf(form)->searches.push_back(run);
            form.post(query::kProcessSearch, 0, &run->status);
        });
        if (c.question) {
            ASSERT_TRUE(driver.waitForBox());
            driver.answerBox(*c.question);
        }
        driver.waitForIdle();
        ASSERT_EQ(notices.count(), before + (c.noticed ? 1 : 0));
        if (c.noticed) {
            EXPECT_EQ(notices.at(before).count, c.noticed);
        }
        // However the search ended, its record has to leave the list, also when the parent is told
        // nothing.
        EXPECT_TRUE(query::blockOf(form)->searches.empty());
    }
}

// The user gives up waiting for one search and starts another; the first then ends while the second is
// still at work. Each search is held in the item manager at the statement that reads its hits.
TEST_F(QueryForm, ASearchThatEndsAfterTheUserGaveItUpLeavesTheNextSearchsDialogAlone)
{
    using kernel::testing::FaultAction;
    using kernel::testing::FaultSite;
    test::makeDocument(office.invoice, {{office.number, "A-1"}});
    const ItemId b = test::makeDocument(office.invoice, {{office.number, "B-1"}});
    const win::Window form = open(office.invoice);
    // Reads the size on the window thread, because that is where the form adds and removes its
    // searches.
    const auto searchesLeft = [&] {
        size_t left = 0;
        ui.run([&] { left = query::blockOf(form)->searches.size(); });
        return left;
    };
    // Starts a search and returns its dialog once the query is held. The criterion is given twice,
    // as typed and as it stands in the statement, for example "A-*" and "A-%"; the hold has to be
    // set before the button notice, or the query could slip past.
    const auto startHeld = [&](std::string_view typed, std::string_view stored) {
        kernel::testing::injectFault({.action = FaultAction::Hold,
                                      .site = FaultSite::Query,
                                      .pathPart = "'" + std::string{stored} + "'"});
        type(form, office.number, typed);
        form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
        const win::Dialog searching = driver.waitForDialog(query::kSearchingDialog);
        EXPECT_TRUE(test::eventually([] { return kernel::testing::faultHappened(); }));
        return searching;
    };

    const win::Dialog first = startHeld("A-*", "A-%");
    driver.click(first.child(query::kSearchingCancel));
    // Cancel takes the dialog down at once, but the record stays until the held call answers.
    // Hence the count of 2 after the second search has begun.
    EXPECT_FALSE(first.alive());
    const win::Dialog second = startHeld("B-*", "B-%");
    EXPECT_EQ(searchesLeft(), 2U);

    // The first release ends the search that the user gave up, the second the one still waited
    // for. Between them the form must keep the second dialog and report nothing.
    kernel::testing::releaseHeldCall();
    EXPECT_TRUE(driver.waitUntil([&] { return searchesLeft() == 1; }));
    driver.waitForIdle();
    EXPECT_TRUE(second.alive()) << "the first search's end took the second's dialog";
    EXPECT_TRUE(form.send(query::kIsSearching));
    EXPECT_EQ(notices.count(), 0U);

    kernel::testing::releaseHeldCall();
    EXPECT_TRUE(driver.waitUntil([&] { return !second.alive() && searchesLeft() == 0; }));
    ASSERT_TRUE(driver.waitUntil([] { return notices.count() == 1; }));
    EXPECT_EQ(notices.at(0).ids, std::vector{b});
    EXPECT_FALSE(form.send(query::kIsSearching));
    kernel::testing::clearFault();
}

// The options dialog stands centred over the form it belongs to, not over the window that holds the form.
// While OK is disabled, Tab leaves the last box for Cancel and Back-tab comes back.
TEST_F(QueryForm, TheOptionsDialogStandsOverItsFormAndTabPassesADisabledOk)
{
    const win::Window form = open(office.invoice);
    // Moves the form well off the middle of its parent: its own centre is at 490, 300 in a frame
    // of 700 by 500. A dialog centred over the parent would therefore miss the wanted point by far
    // more than the tolerance.
    ui.run([&] {
        query::blockOf(form)->formFrame().place({300, 150, 380, 300}, win::place::kMove | win::place::kSize);
    });
    const win::Window session = query::blockOf(form)->hwndSession;
    form.post(FormNotice{FMN_BUTTON, query::kOptionsButton, session}.message());
    const win::Dialog options = driver.waitForDialog(query::kOptionsDialog);
    ASSERT_TRUE(driver.waitForIdle());
    // Both centres are compared in desktop coordinates, since the two windows need not share a
    // parent.
    const auto centre = [](win::Window window) {
        const win::Point origin = window.mapTo(win::kDesktop, {});
        return win::Point{origin.x + window.size().width / 2, origin.y + window.size().height / 2};
    };
    const win::Point wanted = centre(session);
    const win::Point got = centre(options);
    // One unit of difference is allowed because halving an odd width or height drops the
    // remainder: 381 / 2 gives 190.
    EXPECT_LE(std::abs(got.x - wanted.x), 1) << got.x << " " << wanted.x;
    EXPECT_LE(std::abs(got.y - wanted.y), 1) << got.y << " " << wanted.y;

    // After a click on both boxes neither state is chosen, and OK is disabled. The focus rests on
    // the box clicked last, from which the Tab check starts.
    driver.click(options.child(query::kActiveBox));
    driver.click(options.child(query::kSuspendedBox));
    ASSERT_FALSE(options.child(query::kOptionsOk).isEnabled());
    const auto focus = [&] {
        win::Window focused;
        ui.run([&] { focused = win::focusWindow(); });
        return focused;
    };
    ASSERT_EQ(focus(), options.child(query::kSuspendedBox));
    driver.press(win::Key::Tab);
    EXPECT_EQ(focus(), options.child(query::kOptionsCancel));
    driver.press(win::Key::Backtab);
    EXPECT_EQ(focus(), options.child(query::kSuspendedBox));
    options.post(win::msg::kCommand, query::kOptionsCancel);
    EXPECT_TRUE(driver.waitUntil([&] { return !options.alive(); }));
}

TEST_F(QueryForm, TheOptionsNarrowTheSearch)
{
    // A set of option bits and the three parts of the filter that must come out of it.
    struct Case {
        u16 options;
        oim::KindFilter kind;
        u16 states;
        oim::RangeFilter range;
    };
    const u16 allStates =
        oim::stateBit(oim::WorkflowState::NeverStarted) | oim::stateBit(oim::WorkflowState::InWorkflow) |
        oim::stateBit(oim::WorkflowState::Completed) | oim::stateBit(oim::WorkflowState::Removed);
    // The rows differ by known bits. 0xFE is 0xFF without 0x01, and the kind changes from any to
    // folders. The third row has 0x01 without 0x02 and gives documents; the fourth has both and
    // gives any kind, while its 0x08 and 0x80 narrow the states to never started and the range to
    // suspended.
    for (const Case c :
         {Case{0xFF, oim::KindFilter::Any, allStates, oim::RangeFilter::Any},
          Case{0xFE, oim::KindFilter::Folders, allStates, oim::RangeFilter::Any},
          Case{0x01 | 0x04 | 0x40, oim::KindFilter::Documents, oim::stateBit(oim::WorkflowState::InWorkflow),
               oim::RangeFilter::Active},
          Case{0x03 | 0x08 | 0x80, oim::KindFilter::Any, oim::stateBit(oim::WorkflowState::NeverStarted),
               oim::RangeFilter::Suspended}}) {
        SCOPED_TRACE(c.options);
        const oim::Filter filter = query::filterOf(c.options);
        EXPECT_EQ(filter.usKind, c.kind);
        EXPECT_EQ(filter.fsStates, c.states);
        EXPECT_EQ(filter.usRange, c.range);
    }
}

TEST_F(QueryForm, ASearchCancelledWhileTheItemManagerWorksReportsNothingAndLeavesNoResult)
{
    test::makeFolder(office.invoice, {{office.number, "F-1"}});
    const win::Window form = open(office.invoice, QueryFormKind::FolderSearch);
    type(form, office.number, "F-*");
    const auto searchesLeft = [&] {
        size_t left = 0;
        ui.run([&] { left = query::blockOf(form)->searches.size(); });
        return left;
    };
    // Counts the stored items of the class that result folders have. A folder left behind by the
    // cancelled search would raise the number above the one taken beforehand.
    const auto resultFolders = [&] { return test::itemsOfClass(query::searchSettings().resultClass); };
    const u16 before = resultFolders();

    // The search finds its hit, then waits to write the result folder.
    test::Process holder = test::holdWriteLock();
    ASSERT_EQ(holder.readLine(), "held");
    // Taken before the search starts, so that a rise can come only from a wait begun afterwards.
    const u32 waitsBefore = kernel::testing::lockWaitsBegun();
    form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
    const win::Dialog searching = driver.waitForDialog(query::kSearchingDialog);
    // A cancel that came while the hit is still read would end the search there.
    ASSERT_TRUE(driver.waitUntil([&] { return kernel::testing::lockWaitsBegun() > waitsBefore; }));
    driver.click(searching.child(query::kSearchingCancel));
    EXPECT_FALSE(searching.alive());
    EXPECT_FALSE(form.send(query::kIsSearching));
    // Cancelling frees the user, not the search: the form is no longer searching, but it must keep
    // the record to recognise and clean up the late answer.
    EXPECT_EQ(searchesLeft(), 1U) << "the item manager has not answered yet";

    // Tells the helper process to give up the lock. The item manager can then finish writing the
    // result folder that nobody wants any more.
    holder.writeLine();
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_TRUE(driver.waitUntil([&] { return searchesLeft() == 0; }));
    driver.waitForIdle();
    EXPECT_EQ(notices.count(), 0U);
    EXPECT_EQ(resultFolders(), before) << "the result folder that came too late is gone";

    // The next search has a cancel mark of its own.
    search(form);
    ASSERT_TRUE(driver.waitUntil([] { return notices.count() == 1; }));
    EXPECT_EQ(notices.at(0).count, 1);
}

TEST_F(QueryForm, MoreHitsThanOneListHoldsAskWhetherToShowTheFirst)
{
    std::vector<ItemId> made;
    test::mustCall(OIMSTARTTRANSACTION);
    // The bound is included, which makes kMostHits + 1 documents, one more than a list can hold.
    // They are made in a single transaction and so committed together.
    for (u16 i = 0; i <= oim::kMostHits; ++i)
        made.push_back(test::makeDocument(office.invoice, {{office.number, "C-" + std::to_string(i)}}));
    test::mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    // Sorted here because std::ranges::includes at the end needs both of its ranges in order.
    std::ranges::sort(made);
    const win::Window form = open(office.invoice);
    type(form, office.number, "C-*");

    // The criterion was entered once before the loop, so the second round also shows that a search
    // refused with No leaves the form ready to search again.
    for (const win::BoxAnswer answer : {win::BoxAnswer::No, win::BoxAnswer::Yes}) {
        form.post(FormNotice{FMN_BUTTON, query::kSearchButton, query::blockOf(form)->hwndSession}.message());
        // The question has to be answered before the search can end, which is why the button
        // notice is posted here and search() is not used.
        ASSERT_TRUE(driver.waitForBox());
        driver.answerBox(answer);
        EXPECT_TRUE(driver.waitUntil([&] { return !form.send(query::kIsSearching); }));
        driver.waitForIdle();
    }
    ASSERT_EQ(notices.count(), 1U) << "only the answer Yes shows hits";
    const QueryNotice hits = notices.at(0);
    EXPECT_EQ(hits.count, oim::kMostHits);
    std::vector<ItemId> shown = hits.ids;
    ASSERT_EQ(shown.size(), oim::kMostHits);
    std::ranges::sort(shown);
    // In a sorted list equal ids stand side by side, so finding no equal neighbours proves that
    // none is repeated. The next check allows for the one document that did not fit.
    EXPECT_EQ(std::ranges::adjacent_find(shown), shown.end()) << "each hit once";
    EXPECT_TRUE(std::ranges::includes(made, shown));
}

} // namespace
} // namespace lumaris
