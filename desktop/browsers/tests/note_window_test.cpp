#include "desktop/browsers/note_block.h"
#include "desktop/browsers/note_ids.h"
#include "outside/desktop-common/memory.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "platform/window/system.h"
#include "store/access.h"
#include "tests/support/office_machine.h"

#include <mutex>

namespace lumaris {
namespace {

using note::Block;

/// What the note window has told its owner.
struct Reports {
    std::mutex lock;
    std::vector<std::pair<win::MessageId, PartResult>> results;

    size_t count()
    {
        const std::scoped_lock hold{lock};
        return results.size();
    }
    std::pair<win::MessageId, PartResult> at(size_t index)
    {
        const std::scoped_lock hold{lock};
        return results.at(index);
    }
};

Reports reports;

win::Answer ownerProc(const win::Message& message)
{
    if (message.id == DOCWIN_OPENED || message.id == DOCWIN_REOPENED || message.id == note::kDeleted) {
        const std::scoped_lock hold{reports.lock};
        reports.results.emplace_back(message.id, PartResult::take(message));
        return 0;
    }
    return win::defaultProc(message);
}

class NoteWindow : public test::OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        reports.results.clear();
        kernel::testing::setClock({2026, 12, 28, 14, 30, 0});
    }

    void TearDown() override
    {
        kernel::testing::clearFault();
        ui.run([this] { owner.destroy(); });
        NFPRECLOSE(&part);
        LibMemFree(part.pNotePrefetch);
        OfficeMachine::TearDown();
    }

    void setFreeNotes(bool free)
    {
        test::setProfileValue(profile::Name::Documents, profile::Name::FreeNotes, free ? 1U : 0U);
    }

    /// A new window inside a frame of the test's, as the list window makes it.
    void create()
    {
        ui.run([this] {
            win::registerClass("NoteOwner", {ownerProc});
            owner = win::createFrame({.clientClass = "NoteOwner"});
            owner.place({20, 20, 640, 480});
            ErrorChain chain = 0;
            client = NFCREATENOTEFORMWIN(
                owner.client(),
                {win::place::kMove | win::place::kSize | win::place::kShow, {10, 10, 600, 420}}, office.admin,
                &chain);
        });
        ASSERT_TRUE(client);
    }

    /// Opens, and waits for DOCWIN_OPENED.
    PartResult open(HOBJ hNote, u16 flags = OpenOptions::kUpdate)
    {
        part.hNote = hNote;
        const OpenRequest request{.hNote = hNote, .pPartRecord = &part};
        const size_t before = reports.count();
        sendOpen(client, request, {flags, 1});
        EXPECT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
        return reports.at(before).second;
    }

    PartResult request(win::MessageId id)
    {
        const size_t before = reports.count();
        client.send(id);
        EXPECT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
        return reports.at(before).second;
    }

    void typeInto(win::WindowId field, std::string_view text)
    {
        client.child(field).setFocus();
        driver.press(win::Key::End, win::key::kCtrl);
        driver.type(text);
    }

    Block& block() { return *note::blockOf(client); }
    std::string header() { return note::entryHeader(office.admin).value(); }

    win::Driver driver;
    win::Driver::Thread ui;
    win::Frame owner;
    win::Window client;
    PartRecord part{.fUpdate = true};
};

TEST_F(NoteWindow, TheHeaderOfAnEntryNamesTheDateTheTimeAndTheUser)
{
    const std::string made = header();
    const std::string rule(29, '*');
    EXPECT_EQ(made, "\n" + rule + "\n 12-28-2026 2:30:00 PM ADMIN \n" + rule + "\n");
}

TEST_F(NoteWindow, TheHooksReadANoteAheadOnceAndCloseItAgain)
{
    const HOBJ hNote = test::storeObject("read ahead");
    part.hNote = hNote;
    ASSERT_EQ(NFPREOPEN(&part), HookOutcome::Done);
    NotePrefetch& prefetch = *part.pNotePrefetch;
    ASSERT_NE(prefetch.hAccess, 0);
    ASSERT_NE(prefetch.pText, nullptr);
    EXPECT_EQ(std::string(prefetch.pText, prefetch.ulSize), "read ahead");

    const NotePrefetch before = prefetch;
    EXPECT_EQ(NFPREOPEN(&part), HookOutcome::Done);
    EXPECT_EQ(prefetch.hAccess, before.hAccess);
    EXPECT_EQ(prefetch.pText, before.pText);

    EXPECT_EQ(NFPREFREE(&part), HookOutcome::Done);
    EXPECT_EQ(NFPRECLOSE(&part), HookOutcome::Done);
    EXPECT_EQ(prefetch.hAccess, 0);
    EXPECT_EQ(prefetch.pText, nullptr);
    // Nobody holds it open for update any more.
    const HOBJACC again = test::openObject(hNote, OpenMode::Update, kOpenExclusive);
    LmsStatus status;
    EXPECT_EQ(callSync(LmsCloseObject, &status, again, kDiscardChanges), Code::Ok);

    part.hNote = test::storeObject("");
    ASSERT_EQ(NFPREOPEN(&part), HookOutcome::Done);
    EXPECT_NE(prefetch.hAccess, 0);
    EXPECT_EQ(prefetch.pText, nullptr);
}

TEST_F(NoteWindow, AReadAheadThatFailsAnywhereOffersNoTextAndTheWindowStillShowsTheNote)
{
    setFreeNotes(false);
    const HOBJ hNote = test::storeObject("Read late.");
    create();
    bool sawOpenWithoutText = false;
    for (u32 at = 1;; ++at) {
        SCOPED_TRACE(at);
        PartRecord attempt{.fUpdate = true, .hNote = hNote};
        kernel::testing::injectFault({.atCall = at, .site = kernel::testing::FaultSite::Allocation});
        const HookOutcome outcome = NFPREOPEN(&attempt);
        const bool happened = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        if (attempt.pNotePrefetch) {
            EXPECT_EQ(outcome == HookOutcome::Done, attempt.pNotePrefetch->pText != nullptr);
            if (outcome != HookOutcome::Done && attempt.pNotePrefetch->hAccess != 0 && !sawOpenWithoutText) {
                // The window reads the note itself through the handle that the hook keeps open.
                sawOpenWithoutText = true;
                part = attempt;
                ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
                EXPECT_EQ(block().noteField.text(), "Read late.");
                EXPECT_TRUE(sendClose(client, CloseKind::Empty));
                continue;
            }
        }
        NFPRECLOSE(&attempt);
        LibMemFree(attempt.pNotePrefetch);
        if (!happened)
            break;
    }
    EXPECT_TRUE(sawOpenWithoutText);
}

TEST_F(NoteWindow, FindSelectsTheNextMatchAndSaysWhenThereIsNone)
{
    setFreeNotes(false);
    create();
    ASSERT_EQ(open(test::storeObject("Alpha beta\nBETA gamma"), OpenOptions::kReadOnly).code,
              toNumber(OpenOutcome::Opened));
    client.child(note::kNoteField).setFocus();
    block().noteField.select(0, 0);
    client.post(win::msg::kCommand, note::kFind);
    const win::Dialog find = driver.waitForDialog(note::kFindDialog);
    EXPECT_FALSE(find.child(win::kDialogOk).isEnabled());
    find.child(note::kFindText).setFocus();
    driver.type("beta");
    driver.click(find.child(win::kDialogOk));
    EXPECT_EQ(block().noteField.selection(), (win::TextSelection{6, 10}));
    driver.click(find.child(win::kDialogOk));
    EXPECT_EQ(block().noteField.selection(), (win::TextSelection{11, 15})) << "case does not count";

    win::Button{find.child(note::kFindCase)}.click();
    block().noteField.select(0, 0);
    driver.click(find.child(win::kDialogOk));
    driver.click(find.child(win::kDialogOk));
    const std::optional<win::OpenBox> box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->id, note::kNotFoundBox);
    driver.answerBox(win::BoxAnswer::Ok);
    EXPECT_TRUE(find.alive());
    driver.click(find.child(win::kDialogCancel));
    EXPECT_FALSE(find.alive());
}

TEST_F(NoteWindow, ANewNoteInFreeModeStartsWithAHeaderAndIsCreatedBySaving)
{
    setFreeNotes(true);
    create();
    ASSERT_EQ(open(0).code, toNumber(OpenOutcome::Opened));
    EXPECT_EQ(block().noteField.text(), header());
    EXPECT_EQ(queryState(client), WindowState::Unchanged);
    EXPECT_TRUE(request(DOCWIN_REOPEN).succeeded()) << "nothing to save";
    EXPECT_TRUE(test::storedObjects().empty());

    typeInto(note::kNoteField, "Called the customer.");
    EXPECT_EQ(queryState(client), WindowState::Changed);
    const PartResult saved = request(DOCWIN_REOPEN);
    ASSERT_TRUE(saved.succeeded());
    ASSERT_NE(saved.first, 0U);
    EXPECT_EQ(queryState(client), WindowState::Unchanged);
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    EXPECT_EQ(test::objectContents(saved.first), header() + "Called the customer.");
}

TEST_F(NoteWindow, ASecondSaveWhileOneRunsStartsNothing)
{
    setFreeNotes(true);
    create();
    ASSERT_EQ(open(0).code, toNumber(OpenOutcome::Opened));
    typeInto(note::kNoteField, "Called the customer.");
    const size_t before = reports.count();
    ui.run([&] {
        client.send(DOCWIN_REOPEN);
        client.send(DOCWIN_REOPEN);
    });
    ASSERT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
    const PartResult saved = reports.at(before).second;
    ASSERT_TRUE(saved.succeeded());
    EXPECT_EQ(queryState(client), WindowState::Unchanged);
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    EXPECT_EQ(reports.count(), before + 1);
    EXPECT_EQ(test::objectContents(saved.first), header() + "Called the customer.");
    // A second creation would have left a record of its own, never committed and still open.
    for (HOBJ hObj = 1; hObj <= saved.first + 1; ++hObj) {
        LmsStatus status;
        OmsObjectRecord record;
        EXPECT_EQ(OmsWsGetRecord(hObj, &record, nullptr, kRecordData, &status) == Code::Ok,
                  hObj == saved.first)
            << hObj;
    }
}

/// Whether nobody holds the object open any more: an exclusive open of it succeeds.
bool nobodyHolds(HOBJ hObj)
{
    LmsStatus status;
    if (LmsOpenObject(hObj, OpenMode::Update, AccessMode::Normal, kOpenExclusive, 0, kNoCancel, kSynchronous,
                      kNoNotify, 0, &status) != Code::Ok)
        return false;
    callSync(LmsCloseObject, &status, status.usAux, kDiscardChanges);
    return true;
}

TEST_F(NoteWindow, AnOpenWhileOneRunsIsRefusedAndTheFirstOneEndsWhole)
{
    setFreeNotes(false);
    const HOBJ first = test::storeObject("First.");
    const HOBJ second = test::storeObject("Second.");
    create();
    PartRecord other{.fUpdate = true, .hNote = second};
    part.hNote = first;
    const size_t before = reports.count();
    ui.run([&] {
        sendOpen(client, {.hNote = first, .pPartRecord = &part}, {OpenOptions::kUpdate, 1});
        sendOpen(client, {.hNote = second, .pPartRecord = &other}, {OpenOptions::kUpdate, 1});
    });
    ASSERT_TRUE(driver.waitUntil([&] { return reports.count() >= before + 2; }));
    // The refusal comes at once; the first open reports when the object store has opened its note.
    EXPECT_EQ(reports.at(before).second.code, toNumber(OpenOutcome::Failed));
    EXPECT_EQ(reports.at(before + 1).second.code, toNumber(OpenOutcome::Opened));
    EXPECT_EQ(block().noteField.text(), "First.");
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    EXPECT_TRUE(nobodyHolds(first));
    EXPECT_TRUE(nobodyHolds(second));
}

TEST_F(NoteWindow, ASaveWhileAnOpenRunsIsAnsweredAsFailedAndTheOpenEndsWhole)
{
    setFreeNotes(true);
    const HOBJ stored = test::storeObject("Stored.");
    create();
    part.hNote = stored;
    const size_t before = reports.count();
    ui.run([&] {
        sendOpen(client, {.hNote = stored, .pPartRecord = &part}, {OpenOptions::kUpdate, 1});
        // Typed while the note is on its way.
        block().noteField.setText("Typed meanwhile.");
        block().noteField.setChanged(true);
        client.send(DOCWIN_REOPEN);
    });
    ASSERT_TRUE(driver.waitUntil([&] { return reports.count() >= before + 2; }));
    EXPECT_EQ(reports.at(before).first, DOCWIN_REOPENED);
    EXPECT_FALSE(reports.at(before).second.succeeded());
    EXPECT_EQ(reports.at(before + 1).first, DOCWIN_OPENED);
    EXPECT_EQ(reports.at(before + 1).second.code, toNumber(OpenOutcome::Opened));
    EXPECT_TRUE(block().noteField.text().starts_with("Stored.")) << block().noteField.text();
    EXPECT_EQ(test::objectContents(stored), "Stored.");
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    EXPECT_TRUE(nobodyHolds(stored));
    EXPECT_EQ(test::storedObjects().size(), 1U) << "the save made no note object";
}

// Keys that reach the fields while the note is on its way are refused: the note is shown as it is stored,
// and nothing that the user typed hides unsaved behind a window that says it is unchanged.
TEST_F(NoteWindow, WhatIsTypedWhileTheNoteLoadsIsRefusedAndTheNoteShowsAsStored)
{
    for (const bool freeNotes : {true, false}) {
        SCOPED_TRACE(freeNotes ? "free mode" : "append mode");
        setFreeNotes(freeNotes);
        const HOBJ stored = test::storeObject("Stored.");
        create();
        part.hNote = stored;
        const size_t before = reports.count();
        ui.run([&] {
            block().noteField.setFocus();
            for (const char typed : std::string_view{"XY"}) {
                block().noteField.post(win::KeyEvent::of(typed).message());
                block().noteField.post(win::KeyEvent::of(typed).released().message());
            }
            sendOpen(client, {.hNote = stored, .pPartRecord = &part}, {OpenOptions::kUpdate, 1});
        });
        ASSERT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
        ASSERT_EQ(reports.at(before).second.code, toNumber(OpenOutcome::Opened));
        EXPECT_EQ(block().noteField.text(), freeNotes ? "Stored." + header() : "Stored.");
        EXPECT_EQ(block().entryField.text(), "");
        EXPECT_EQ(queryState(client), WindowState::Unchanged);

        typeInto(freeNotes ? note::kNoteField : note::kEntryField, "Z");
        EXPECT_EQ(queryState(client), WindowState::Changed) << "the shown note takes input";
        EXPECT_TRUE(sendClose(client, CloseKind::Destroy));
        EXPECT_EQ(test::objectContents(stored), "Stored.");
    }
}

// The owner empties the window while the box of a note too long for a header is up: the open that waited
// for the box shows nothing and holds nothing, and the next open is not taken for it.
TEST_F(NoteWindow, AnOpenWhoseWindowIsEmptiedWhileItsBoxIsUpEndsWithoutEffect)
{
    setFreeNotes(true);
    const HOBJ longNote = test::storeObject(std::string(64'500, 'n'));
    const HOBJ next = test::storeObject("Next.");
    create();
    part.hNote = longNote;
    const size_t before = reports.count();
    sendOpen(client, {.hNote = longNote, .pPartRecord = &part}, {OpenOptions::kUpdate, 1});
    ASSERT_TRUE(driver.waitForBox()) << "no room for the header";
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ASSERT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
    EXPECT_NE(reports.at(before).second.code, toNumber(OpenOutcome::Opened));
    EXPECT_TRUE(block().noteField.text().empty());
    EXPECT_FALSE(block().open);
    EXPECT_TRUE(nobodyHolds(longNote));

    PartRecord other{.fUpdate = true};
    other.hNote = next;
    const size_t again = reports.count();
    sendOpen(client, {.hNote = next, .pPartRecord = &other}, {OpenOptions::kUpdate, 1});
    ASSERT_TRUE(driver.waitUntil([&] { return reports.count() > again; }));
    EXPECT_EQ(reports.at(again).second.code, toNumber(OpenOutcome::Opened));
    EXPECT_TRUE(block().noteField.text().starts_with("Next.")) << block().noteField.text();
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    NFPRECLOSE(&other);
    LibMemFree(other.pNotePrefetch);
}

// The owner empties the window while the call that it started still runs: the call ends without effect.
TEST_F(NoteWindow, AClosingStopsTheCallThatRuns)
{
    struct Case {
        const char* name;
        bool freeNotes;
        bool newNote;
        win::MessageId close;
    };
    for (const Case c : {Case{"creation, closed", true, true, DOCWIN_CLOSE},
                         Case{"creation in append mode, released", false, true, DOCWIN_RELEASE},
                         Case{"open", true, false, DOCWIN_RELEASE}}) {
        SCOPED_TRACE(c.name);
        setFreeNotes(c.freeNotes);
        create();
        const HOBJ hNote = c.newNote ? 0 : test::storeObject("Kept.");
        part.hNote = hNote;
        const OpenRequest request{.hNote = hNote, .pPartRecord = &part};
        if (c.newNote) {
            ASSERT_EQ(open(0).code, toNumber(OpenOutcome::Opened));
            typeInto(note::kNoteField, "Not to be kept.");
        }
        const size_t before = reports.count();
        ui.run([&] {
            if (c.newNote)
                client.send(DOCWIN_REOPEN);
            else
                sendOpen(client, request, {OpenOptions::kUpdate, 1});
            EXPECT_EQ(ReplyValue::from(client.send(c.close, CloseKind::Empty)).code, 0);
        });
        ASSERT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
        EXPECT_FALSE(reports.at(before).second.succeeded());
        EXPECT_EQ(block().noteField.text(), "");
        EXPECT_EQ(queryState(client), WindowState::Unchanged);
        if (c.newNote)
            EXPECT_TRUE(test::storedObjects().empty()) << "the new object is given back";
        else
            EXPECT_TRUE(nobodyHolds(hNote));

        // The window serves the next note as usual.
        const HOBJ next = test::storeObject("Next.");
        ASSERT_EQ(open(next).code, toNumber(OpenOutcome::Opened));
        EXPECT_EQ(block().noteField.text().starts_with("Next."), true);
        EXPECT_EQ(reports.count(), before + 2);
        ui.run([this] { owner.destroy(); });
        client = {};
        for (const HOBJ stored : test::storedObjects()) {
            LmsStatus status;
            callSync(LmsDeleteObject, &status, stored);
        }
    }
}

TEST_F(NoteWindow, AppendModeKeepsTheHistoryAndAddsEachEntryBehindAHeader)
{
    setFreeNotes(false);
    const HOBJ hNote = test::storeObject("First entry.");
    create();
    ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
    ASSERT_TRUE(block().splitMode());
    EXPECT_EQ(block().noteField.text(), "First entry.");
    EXPECT_TRUE(block().noteField.style() & win::EntryField::kReadOnly);
    EXPECT_TRUE(block().entryField.isVisible());
    EXPECT_EQ(block().editableField(), block().entryField);

    // Tab moves between the two fields in split mode.
    client.child(note::kNoteField).setFocus();
    driver.press(win::Key::Tab);
    EXPECT_EQ(win::focusWindow(), block().entryField);

    typeInto(note::kEntryField, "Second.");
    if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
        driver.saveScreenshot(owner, std::string{pictures} + "/note-append.png");
    ASSERT_TRUE(request(DOCWIN_REOPEN).succeeded());
    EXPECT_EQ(test::objectContents(hNote), "First entry." + header() + "Second.");
    typeInto(note::kEntryField, " More.");
    ASSERT_TRUE(request(DOCWIN_REOPEN).succeeded());
    EXPECT_EQ(test::objectContents(hNote), "First entry." + header() + "Second. More.");

    // After a restart of the server the note is read again as it was saved.
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    restartServer();
    ASSERT_EQ(open(hNote, OpenOptions::kReadOnly).code, toNumber(OpenOutcome::Opened));
    EXPECT_EQ(block().noteField.text(), "First entry." + header() + "Second. More.");
    EXPECT_FALSE(block().editableField());
}

TEST_F(NoteWindow, TheFirstEntryOfANewNoteInAppendModeComesBehindItsHeaderAndThenBecomesItsHistory)
{
    setFreeNotes(false);
    create();
    ASSERT_EQ(open(0).code, toNumber(OpenOutcome::Opened));
    EXPECT_FALSE(block().splitMode());
    typeInto(note::kNoteField, "First entry.");
    const PartResult saved = request(DOCWIN_REOPEN);
    ASSERT_TRUE(saved.succeeded());
    ASSERT_NE(saved.first, 0U);
    EXPECT_EQ(test::objectContents(saved.first), header() + "First entry.");

    // The window goes on as if it had opened that note: the entry is history, and the next one is new.
    ASSERT_TRUE(block().splitMode());
    EXPECT_EQ(block().noteField.text(), header() + "First entry.");
    EXPECT_TRUE(block().noteField.style() & win::EntryField::kReadOnly);
    EXPECT_TRUE(block().entryField.isVisible());
    EXPECT_EQ(win::focusWindow(), block().entryField);
    EXPECT_EQ(queryState(client), WindowState::Unchanged);
    typeInto(note::kEntryField, "Second.");
    ASSERT_TRUE(request(DOCWIN_REOPEN).succeeded());
    EXPECT_EQ(test::objectContents(saved.first), header() + "First entry." + header() + "Second.");
}

TEST_F(NoteWindow, ANoteEmptiedOrDeletedLosesItsObject)
{
    setFreeNotes(true);
    for (const bool byDeletion : {false, true}) {
        SCOPED_TRACE(byDeletion ? "deleted" : "emptied");
        const HOBJ hNote = test::storeObject("Obsolete.");
        if (!client)
            create();
        ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
        PartResult result;
        if (byDeletion) {
            result = request(note::kDelete);
        } else {
            client.child(note::kNoteField).setFocus();
            driver.press('a', win::key::kCtrl);
            driver.press(win::Key::Delete);
            result = request(DOCWIN_REOPEN);
            EXPECT_EQ(result.first, 0U);
        }
        EXPECT_TRUE(result.succeeded());
        EXPECT_EQ(part.hNote, 0U);
        EXPECT_EQ(std::ranges::count(test::storedObjects(), hNote), 0);
        EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    }
}

TEST_F(NoteWindow, AFullDiskKeepsTheOldNoteAndTheSaveCanBeRepeated)
{
    setFreeNotes(true);
    const HOBJ hNote = test::storeObject("Old.");
    part.hNote = hNote;
    ASSERT_EQ(NFPREOPEN(&part), HookOutcome::Done);
    create();
    ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
    typeInto(note::kNoteField, " New.");

    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull, .lasting = true});
    const size_t before = reports.count();
    client.send(DOCWIN_REOPEN);
    const std::optional<win::OpenBox> box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->id, note::kSaveFailedBox);
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitUntil([&] { return reports.count() > before; }));
    EXPECT_FALSE(reports.at(before).second.succeeded());
    EXPECT_EQ(queryState(client), WindowState::Changed);
    kernel::testing::clearFault();

    // The object that the prefetch block holds is closed by the hook, and without a commit.
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    NFPRECLOSE(&part);
    EXPECT_EQ(test::objectContents(hNote), "Old.");

    ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
    typeInto(note::kNoteField, " New.");
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull, .lasting = true});
    client.send(DOCWIN_REOPEN);
    driver.answerBox(win::BoxAnswer::Ok);
    kernel::testing::clearFault();
    ASSERT_TRUE(request(DOCWIN_REOPEN).succeeded());
    EXPECT_TRUE(sendClose(client, CloseKind::Empty));
    NFPRECLOSE(&part);
    EXPECT_EQ(test::objectContents(hNote), "Old." + header() + " New.");
}

// The owner may close the window while the box of a failed save is up: the box ends, and the rest of the
// save's end finds the window's block still there, which the sanitizers check.
TEST_F(NoteWindow, AClosingWhileTheBoxOfAFailedSaveIsUpEndsTheBox)
{
    setFreeNotes(true);
    const HOBJ hNote = test::storeObject("Old.");
    create();
    ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
    typeInto(note::kNoteField, " New.");
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull, .lasting = true});
    client.send(DOCWIN_REOPEN);
    const std::optional<win::OpenBox> box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->id, note::kSaveFailedBox);
    EXPECT_TRUE(sendClose(client, CloseKind::Destroy));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(client.alive() || driver.openBox());
    kernel::testing::clearFault();
    EXPECT_EQ(test::objectContents(hNote), "Old.");
}

TEST_F(NoteWindow, AWindowThatGoesWhileItsOpenRunsLeavesTheNoteClosed)
{
    const HOBJ hNote = test::storeObject("Busy.");
    create();
    part.hNote = hNote;
    const OpenRequest request{.hNote = hNote, .pPartRecord = &part};
    ui.run([&] {
        sendOpen(client, request, {OpenOptions::kUpdate, 1});
        owner.destroy();
    });
    // The window's own worker closes what the open gives, so an exclusive open succeeds in the end.
    ASSERT_TRUE(driver.waitUntil([&] {
        LmsStatus status;
        if (LmsOpenObject(hNote, OpenMode::Update, AccessMode::Normal, kOpenExclusive, 0, kNoCancel,
                          kSynchronous, kNoNotify, 0, &status) != Code::Ok)
            return false;
        callSync(LmsCloseObject, &status, status.usAux, kDiscardChanges);
        return true;
    }));
    EXPECT_EQ(reports.count(), 0U);
}

TEST_F(NoteWindow, TheEditMenuFollowsTheFieldAndItsSelection)
{
    setFreeNotes(false);
    const HOBJ hNote = test::storeObject("History.");
    create();
    ASSERT_EQ(open(hNote).code, toNumber(OpenOutcome::Opened));
    ASSERT_TRUE(win::setClipboardText("pasted"));
    ui.run([&] {
        client.activate();
        client.send(note::kActivation, true);
    });
    driver.waitForIdle();
    const win::Menu menu = owner.menu();
    ASSERT_TRUE(menu.contains(note::kPaste));

    struct Case {
        win::WindowId focus;
        bool selectAll;
        bool paste;
        bool copy;
        bool cut;
    };
    for (const Case c : {Case{note::kNoteField, true, false, true, false},
                         Case{note::kEntryField, false, true, false, false}}) {
        SCOPED_TRACE(c.focus);
        client.child(c.focus).setFocus();
        if (c.selectAll)
            win::EntryField{client.child(c.focus)}.selectAll();
        driver.waitForIdle();
        client.send(win::msg::kInitMenu, note::kMenu, owner.menu());
        EXPECT_EQ(menu.isItemEnabled(note::kPaste), c.paste);
        EXPECT_EQ(menu.isItemEnabled(note::kCopy), c.copy);
        EXPECT_EQ(menu.isItemEnabled(note::kCut), c.cut);
    }
}

} // namespace
} // namespace lumaris
