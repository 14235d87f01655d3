#include "access/content_class.h"
#include "codeddata/library/entries.h"
#include "desktop/browsers/note_window.h"
#include "desktop/common/document_window.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index_form.h"
#include "desktop/viewer/viewer.h"
#include "outside/desktop-common/memory.h"
#include "outside/list-window/list_object.h"
#include "outside/list-window/tests/list_ending.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/window/driver.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/office_machine.h"

namespace lumaris {
namespace {

constexpr win::MessageId kNotice = win::msg::kUser + 1;
constexpr win::MessageId kEndAnswered = win::msg::kUser + 2;
constexpr win::WindowId kTableId = 100;
constexpr u16 kOpenCommand = 5701;
constexpr u16 kNoteCommand = 5703;
constexpr u16 kSaveCommand = 5705;
constexpr u16 kCloseItemCommand = 5706;
constexpr u16 kKeysHelpCommand = 5751;
// The viewer's command and dialog for going to a page.
constexpr u16 kGoToPageCommand = 1005;
constexpr win::ResourceId kGoToDialog = 1259;

class OpenItem : public test::OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        for (const u32 pages : {1U, 3U}) {
            test::Pages pels;
            for (u32 page = 0; page < pages; ++page)
                pels.push_back(test::samplePels(page, {320, 240, 1}));
            const HOBJ stored = test::storeDocument(kTiffClass, pels);
            test::putInWorkbasket(
                office.inbox,
                test::makeDocumentFor(stored, office.invoice, {{office.number, std::to_string(pages)}}));
        }
        win::registerClass("Owner", {[](const win::Message& m) {
                               if (m.id == kEndAnswered)
                                   endAnswer() = m.first.low();
                               notices() += m.id == kNotice ? 1 : 0;
                               return m.id == kNotice || m.id == kEndAnswered ? win::Answer{}
                                                                              : win::defaultProc(m);
                           }});
        owner = win::createWindow({.className = "Owner"});
        record.reset(static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr)));
        openList();
    }

    /// A new list of the inbox, in `record`.
    void openList(int rows = 2)
    {
        *record = {};
        const int before = notices();
        ASSERT_EQ(LobjCreate(owner, office.admin, kNotice, record.get()), 0);
        // The record is the list's until its notice.
        ASSERT_TRUE(driver.waitUntil([&] { return notices() > before; }));
        ASSERT_TRUE(record->list.alive());
        ASSERT_EQ(
            LobjOpen(owner, record->list, office.inbox, ListDisplay::ListOnly, false, kNotice, record.get()),
            0);
        ASSERT_TRUE(driver.waitUntil([&] { return table().count() == rows; }));
    }

    /// On the test's thread, which owns the owner window.
    static int& notices()
    {
        static int count = 0;
        return count;
    }

    static std::optional<u16>& endAnswer()
    {
        static std::optional<u16> answer;
        return answer;
    }

    /// Ends the list as the desktop does: asks whether it may end, again while it refuses, and closes it.
    void endList()
    {
        const win::Frame frame = win::Frame::around(record->list);
        kernel::SegmentPtr<ListRecord> ending{
            static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr))};
        bool asked = false;
        endAnswer().reset();
        ASSERT_TRUE(driver.waitUntil([&] {
            if (asked && !endAnswer())
                return false;
            if (endAnswer() == 0)
                return true;
            endAnswer().reset();
            asked = LobjNotifyEnd(owner, frame, kEndAnswered, ending.get()) == 0;
            return false;
        }));
        frame.post(win::msg::kClose);
        ASSERT_TRUE(driver.waitUntil([&] { return !frame.alive(); }));
    }

    void TearDown() override
    {
        EXPECT_TRUE(test::endList(driver, record->list));
        OfficeMachine::TearDown();
    }

    win::Table table() const { return win::Table{record->list.child(kTableId)}; }

    win::Window child(std::string_view clientClass) const
    {
        for (const win::Window frame : record->list.children())
            if (win::Frame{frame}.client().className() == clientClass)
                return frame;
        return {};
    }

    win::Window viewer() const { return child(viewer::kWindowClass); }

    ItemId firstItem() const
    {
        std::vector<ItemId> inbox = test::contentsOf(office.inbox);
        return inbox.empty() ? ItemId{} : inbox.front();
    }

    /// The table and the item's frames that show.
    std::vector<win::Window> shownFrames() const
    {
        std::vector<win::Window> shown;
        for (const win::Window window : record->list.children())
            if (window.isVisible() && !window.rect().empty())
                shown.push_back(window);
        return shown;
    }

    void openRow(int index)
    {
        const win::RowKey key = table().rows()[static_cast<size_t>(index)];
        table().select({&key, 1});
        record->list.post(win::msg::kCommand, kOpenCommand);
    }

    win::Driver driver;
    win::Window owner;
    kernel::SegmentPtr<ListRecord> record;
};

TEST_F(OpenItem, TheViewerShowsTheRowsDocumentBesideTheTableAndTheNextRowReplacesIt)
{
    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return viewer().isVisible() && viewer().text().ends_with("of 1"); }))
        << "[" << viewer().text() << "] " << (driver.openBox() ? driver.openBox()->text : "no box");
    const win::Rect tableRect = table().rect();
    const win::Rect viewerRect = viewer().rect();
    EXPECT_LE(tableRect.right(), viewerRect.left()) << "side by side";
    EXPECT_GT(viewerRect.width, tableRect.width);
    // The index form's frame comes too, and no two of the item's windows overlap.
    EXPECT_TRUE(driver.waitUntil([&] {
        const auto frames = shownFrames();
        for (size_t i = 0; i < frames.size(); ++i)
            for (size_t j = i + 1; j < frames.size(); ++j)
                if (frames[i].rect().intersects(frames[j].rect()))
                    return false;
        return frames.size() == 3;
    }));

    driver.doubleClick(table(), driver.itemPosition(table(), 1));
    EXPECT_TRUE(driver.waitUntil([&] { return viewer().text().ends_with("of 3"); })) << viewer().text();
    EXPECT_FALSE(driver.openBox());

    // The list refuses a close while the viewer still reads pages ahead.
    EXPECT_TRUE(
        driver.waitUntil([&] { return queryState(win::Frame{viewer()}.client()) != WindowState::Busy; }));
    win::Frame::around(record->list).post(win::msg::kClose);
    EXPECT_TRUE(driver.waitUntil([&] { return !record->list.alive(); }));
}

TEST_F(OpenItem, CodedDataOpensInItsViewerAndItsClassProgramInPlaceOfTheImageViewer)
{
    // The class program copies the document it is handed to a known place.
    for (const char* directory : {"C:\\OUT", "C:\\TMP"})
        ASSERT_EQ(kernel::makeDirectories(directory), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\KEEP.CMD", "COPY %1 C:\\OUT\\SHOWN.TXT\n"), kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\LM2CD.PRO", "NOTE,F,*.TXT,*.*,CMDPROC,/C C:\\KEEP.CMD %1\n"),
              kernel::Error::None);
    ASSERT_EQ(kernel::writeWholeFile("C:\\NOTE.TXT", "a coded note"), kernel::Error::None);
    for (const auto& [name, value] : {std::pair{"PATH", "C:\\"}, std::pair{"TMP", "C:\\TMP"}})
        ASSERT_EQ(kernel::setMachineVariable(name, value), kernel::Error::None);
    ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
    ASSERT_EQ(kernel::setCurrentDirectory("C:\\"), kernel::Error::None);
    coded::CdStatus status{};
    coded::CdClassList* classes = nullptr;
    ASSERT_EQ(coded::CDINIT(nullptr, nullptr, &classes, status), 0);
    u32 object = 0;
    ASSERT_EQ(coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, "C:\\NOTE.TXT", "NOTE", 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, status),
              0);
    ASSERT_EQ(coded::CDTERM(classes, status), 0);
    // The inbox holds the coded document alone.
    for (const ItemId& item : test::contentsOf(office.inbox))
        ASSERT_EQ(oim::Reply{}.call(OIMREMOVEWORKBASKETITEM, office.inbox, item), Code::Ok);
    test::putInWorkbasket(office.inbox,
                          test::makeDocumentFor(object, office.invoice, {{office.number, "0"}}));
    ASSERT_TRUE(test::endList(driver, record->list));
    openList(1);

    openRow(0);
    // The copy may be seen before it is whole.
    EXPECT_TRUE(test::eventually([] {
        return kernel::readWholeFile("C:\\OUT\\SHOWN.TXT").valueOr("") == "a coded note";
    })) << kernel::readWholeFile("C:\\OUT\\SHOWN.TXT").valueOr("");
    EXPECT_FALSE(viewer().isVisible()) << "no pages to show";
    // What the viewer unpacked goes once its class's program has ended.
    EXPECT_TRUE(test::eventually([] { return kernel::listDirectory("C:\\TMP").valueOr({"?"}).empty(); }));
}

TEST_F(OpenItem, TheSaveCommandStoresWhatWasTypedIntoTheIndexForm)
{
    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return shownFrames().size() == 3; }));
    ASSERT_TRUE(driver.waitForIdle());
    // The form puts the focus into its first empty field, the amount.
    driver.type("12.50");
    record->list.post(win::msg::kCommand, kSaveCommand);
    EXPECT_TRUE(driver.waitUntil([&] { return !test::valueOf(firstItem(), office.amount).empty(); }));
    // The value is stored before the form reports the save; the list takes that report before it is let go.
    EXPECT_TRUE(driver.waitUntil([&] {
        return queryState(win::Frame{child(indexform::kWindowClass)}.client()) != WindowState::Busy;
    }));
    EXPECT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(driver.openBox());
}

TEST_F(OpenItem, TheViewersTitleFollowsTheTypedKeyValueAndIsItsOwnAgainWhileThatIsEmpty)
{
    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return shownFrames().size() == 3; }));
    ASSERT_TRUE(driver.waitUntil([&] { return viewer().text().ends_with("of 1"); })) << viewer().text();
    ASSERT_TRUE(driver.waitForIdle());
    const std::string own = viewer().text();
    // From the amount, where the form puts the focus, back to the number, the class's key. The form tells
    // the list of the new value when the focus leaves the field.
    driver.press(win::Key::Backtab);
    driver.press(win::Key::End);
    driver.type("2\t");
    EXPECT_TRUE(driver.waitUntil([&] { return viewer().text() == "12"; })) << viewer().text();
    driver.press(win::Key::Backtab);
    driver.press(win::Key::End);
    driver.press(win::Key::Backspace);
    driver.press(win::Key::Backspace);
    driver.press(win::Key::Tab);
    EXPECT_TRUE(driver.waitUntil([&] { return viewer().text() == own; })) << "[" << viewer().text() << "]";
}

TEST_F(OpenItem, TheNoteCommandShowsTheItemsNoteBesideItsDocument)
{
    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return viewer().isVisible(); }));
    record->list.post(win::msg::kCommand, kNoteCommand);
    // Tiled, not stacked.
    EXPECT_TRUE(driver.waitUntil([&] {
        const win::Window note = child(note::kWindowClass);
        return note.isVisible() && !note.rect().intersects(viewer().rect());
    }));
    EXPECT_FALSE(driver.openBox());
}

/// The mnemonics of the items that have one, each in lower case, or what marks an item twice.
testing::AssertionResult eachKeyOnce(const win::MenuTemplate& items)
{
    std::string keys;
    for (const win::MenuItem& item : items) {
        const size_t tilde = item.text.find('~');
        if (tilde == std::string::npos || tilde + 1 == item.text.size())
            continue;
        const auto key = static_cast<char>(std::tolower(static_cast<unsigned char>(item.text[tilde + 1])));
        if (keys.find(key) != std::string::npos)
            return testing::AssertionFailure() << item.text << " has a key that an item before it has";
        keys += key;
    }
    return testing::AssertionSuccess();
}

// A key that marks two items only moves between them, so each pull-down and each of its items has its own.
TEST_F(OpenItem, EachPullDownOfTheMenuBarAndEachOfItsItemsOpensByAKeyOfItsOwn)
{
    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return shownFrames().size() == 3; }));
    const win::Menu bar = win::Frame::around(record->list).menu();
    const size_t ownPullDowns = bar.items().size();
    // The viewer and the index form each lend the bar a pull-down of their own while they are active.
    for (const win::Window frame : {viewer(), child(indexform::kWindowClass)}) {
        SCOPED_TRACE(win::Frame{frame}.client().className());
        frame.activate();
        ASSERT_TRUE(driver.waitUntil([&] { return bar.items().size() == ownPullDowns + 1; }));
        const win::MenuTemplate pullDowns = bar.items();
        EXPECT_TRUE(eachKeyOnce(pullDowns));
        for (const win::MenuItem& pullDown : pullDowns)
            EXPECT_TRUE(eachKeyOnce(pullDown.items)) << pullDown.text;
    }
}

TEST_F(OpenItem, HelpAnswersInTheListTheViewerAndTheViewersDialogs)
{
    const auto helpText = [&] {
        const win::Window text = driver.find(win::MultiLineField::kClass);
        return text.alive() ? text.text() : std::string{};
    };
    record->list.post(win::msg::kCommand, kKeysHelpCommand);
    EXPECT_TRUE(driver.waitUntil([&] { return helpText().starts_with("Tab, Shift+Tab"); })) << helpText();

    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return viewer().isVisible(); }));
    ASSERT_TRUE(driver.waitForIdle());
    const win::Window view = win::Frame{viewer()}.client();
    view.post(win::msg::kHelp);
    EXPECT_TRUE(driver.waitUntil([&] {
        return helpText().starts_with("The window shows a stored document");
    })) << helpText();

    // A dialog of the viewer asks by its own id, and gets the viewer's panel rather than the general one.
    record->list.post(win::msg::kCommand, kKeysHelpCommand);
    ASSERT_TRUE(driver.waitUntil([&] { return helpText().starts_with("Tab, Shift+Tab"); }));
    view.post(win::msg::kCommand, kGoToPageCommand);
    const win::Dialog goTo = driver.waitForDialog(kGoToDialog);
    ASSERT_TRUE(goTo);
    driver.press(win::Key::F1);
    EXPECT_TRUE(driver.waitUntil([&] {
        return helpText().starts_with("The window shows a stored document");
    })) << helpText();
    goTo.end(win::kDialogCancel);
}

// An item's opening runs on two threads: the pre-open hooks on a worker, then the viewer's own open and first
// page. The close button and another row land during the hooks, where the list refuses to let the item go, as
// it does during any open. Nothing that the worker still writes into may be freed meanwhile. The close waits
// and ends the list once the item is open; the other row is opened then.
TEST_F(OpenItem, WhatComesWhileAnItemOpensFreesNothingThatTheOpenStillWrites)
{
    enum class Then { CloseButton, OpenOtherRow };
    for (const Then then : {Then::CloseButton, Then::OpenOtherRow}) {
        for (int round = 0; round < 16; ++round) {
            SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(then) << ", round " << round);
            const win::Frame frame = win::Frame::around(record->list);
            openRow(round % 2);
            if (then == Then::CloseButton)
                driver.close(frame);
            else
                openRow(1 - round % 2);
            ASSERT_TRUE(driver.waitForIdle());
            if (then == Then::CloseButton) {
                ASSERT_TRUE(driver.waitUntil([&] { return !frame.alive(); }));
            } else {
                // The row that was opened last is the one shown.
                const char* const pages = (then == Then::OpenOtherRow) == (round % 2 == 0) ? "of 3" : "of 1";
                ASSERT_TRUE(driver.waitUntil([&] { return viewer().text().ends_with(pages); }))
                    << viewer().text();
                endList();
            }
            EXPECT_FALSE(driver.openBox());
            openList();
        }
    }
}

// Close item that comes while the list waits for one of the item's windows, as it can right after a save or,
// here, the opening of the note, is not lost: the item is let go once the wait has ended.
TEST_F(OpenItem, CloseItemWhileTheListWaitsForTheItemsWindowsLetsTheItemGoAfterTheWait)
{
    openRow(0);
    ASSERT_TRUE(driver.waitUntil([&] { return shownFrames().size() == 3; }));
    ASSERT_TRUE(driver.waitForIdle());
    record->list.post(win::msg::kCommand, kNoteCommand);
    record->list.post(win::msg::kCommand, kCloseItemCommand);
    // The item's windows stay for the next item, with no room in the list.
    EXPECT_TRUE(driver.waitUntil([&] { return shownFrames() == std::vector<win::Window>{table()}; }));
    EXPECT_TRUE(child(note::kWindowClass));
    EXPECT_FALSE(driver.openBox());
}

} // namespace
} // namespace lumaris
