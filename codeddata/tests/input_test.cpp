// The coded-data input program's dialogs, worked as a user would against a furnished office.
#include "codeddata/input/ids.h"
#include "codeddata/input/input.h"
#include "codeddata/input/terminal.h"
#include "codeddata/library/entries.h"
#include "outside/item-manager/criteria.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/system.h"
#include "tests/support/office_machine.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>

namespace lumaris::test {
namespace {

namespace in = coded::input;

// SetUp points TMP here, and temporaryFiles() counts what lies here. It starts empty, so the tests
// can expect exactly 0 files after the program has done its work or refused it.
constexpr const char* kTemporary = "C:\\TMP";
/// Along the path, where the program finds its class profile.
constexpr const char* kProfiles = "C:\\PROGRAMS";
// Must stay inside kProfiles, since that directory is all that SetUp puts into PATH.
constexpr const char* kProfile = "C:\\PROGRAMS\\LM2CD.PRO";

// The program runs on a second thread while the test's thread plays the user through the driver.
// start() launches it and returns the main dialog, the helpers click and read its controls, and
// finish() closes it and checks the exit code. What was stored is then read back through the
// office or the coded-data library. The two threads share only ended and exitCode, which are
// atomic for that reason.
class CodedInput : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        // Making DOC\SUB and EMPTY also makes SRC, the directory in which the program starts. Its
        // two subdirectories are the [DOC] and [EMPTY] that the file lists show for the directory
        // classes.
        for (const char* directory :
             {"C:\\SRC\\DOC\\SUB", "C:\\SRC\\EMPTY", kTemporary, "C:\\OUT", kProfiles})
            ASSERT_EQ(kernel::makeDirectories(directory), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\DOC\\A.TXT", "alpha"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\DOC\\SUB\\B.TXT", "beta"), kernel::Error::None);
        // The only .TXT file directly in SRC, so the classes TEXT and NOTE list just this one.
        // Together with X.DOC it also gives the LETTER class its two names.
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\NOTE.TXT", "a note\r\n"), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\X.DOC", "x"), kernel::Error::None);
        // A tree, a flat directory, a text that converts without and with a program, and a letter of
        // two files.
        ASSERT_EQ(kernel::writeWholeFile(kProfile, "TREE,S,*,*,CDSHOW\n"
                                                   "FLAT,D,*,*.*,CDSHOW\n"
                                                   "TEXT,F,*.TXT,*.*,,,,,,,,:A\n"
                                                   "NOTE,F,*.TXT,*.*,CDSHOW,,,,,,,:A\n"
                                                   "LETTER,N,*.*,DOC;TXT,CDSHOW\n"),
                  kernel::Error::None);
        ASSERT_EQ(kernel::setMachineVariable("TMP", kTemporary), kernel::Error::None);
        ASSERT_EQ(kernel::setMachineVariable("PATH", kProfiles), kernel::Error::None);
        // The dialog opens on the current drive and directory, so both are set before any test
        // starts the program.
        ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDirectory("C:\\SRC"), kernel::Error::None);
        // Taken last, so that objects stored while the office was furnished are not mistaken for
        // the program's.
        objectsBefore = storedObjects();
    }

    /// Starts the program on a thread of its own and waits for its dialog.
    win::Dialog start()
    {
        // Reset here because a test may start the program twice. A true left over from the first
        // run would let finish() go on before the second had ended.
        ended = false;
        ui.emplace([this] {
            // The code is written before ended is set, so whoever sees ended as true also sees the
            // final exit code.
            exitCode = in::runInput();
            ended = true;
        });
        return driver.waitForDialog(in::kMainDialog);
    }

    void finish(win::Dialog dialog)
    {
        driver.close(dialog);
        // Closing the dialog does not by itself mean that runInput() has returned, so the exit
        // code is read only once ended says so.
        ASSERT_TRUE(driver.waitUntil([&] { return ended.load(); }));
        EXPECT_EQ(exitCode, 0);
        ui.reset();
    }

    /// Clicks the item with that text, or double-clicks it to enter it.
    void pick(win::Dialog dialog, u16 list, std::string_view text, bool enter = false)
    {
        // The list is looked up and searched anew at each call, since picking a class or entering
        // a directory fills the lists again. The item is clicked at its position and not selected
        // directly, so that the program gets the messages that a user's mouse would cause.
        const win::ListBox box{dialog.child(list)};
        const int index = box.find(text);
        ASSERT_NE(index, win::ItemList::kNone) << text;
        if (enter)
            driver.doubleClick(box, driver.itemPosition(box, index));
        else
            driver.click(box, driver.itemPosition(box, index));
    }

    // Keeps the order of the list box, so a comparison with an expected list checks the order as
    // well as the names.
    static std::vector<std::string> itemsOf(win::Dialog dialog, u16 list)
    {
        const win::ListBox box{dialog.child(list)};
        std::vector<std::string> items;
        for (int at = 0; at < box.count(); ++at)
            items.push_back(box.itemText(at));
        return items;
    }

    static bool isChecked(win::Dialog dialog, u16 id) { return win::Button{dialog.child(id)}.isChecked(); }

    /// Keeps a picture of the window for a person to look at, when asked to.
    void picture(win::Window window, const char* name) const
    {
        // Asked for by setting LUMARIS_PICTURES to a directory: the name "main" then gives
        // coded-input-main.png in it. Without the variable nothing is done.
        if (const char* pictures = std::getenv("LUMARIS_PICTURES")) {
            EXPECT_TRUE(
                driver.saveScreenshot(window, std::string{pictures} + "/coded-input-" + name + ".png"));
        }
    }

    /// Presses Create and answers the error box that it may show with OK; the box's text, or empty.
    std::string create(win::Dialog dialog, const char* boxPicture = "error")
    {
        driver.click(dialog.child(in::kCreateButton));
        const auto box = driver.openBox();
        // No box means that the program had nothing to complain of, so an empty result stands for
        // success. The callers compare with "" or search the text for a message number.
        if (!box)
            return {};
        picture(box->window, boxPicture);
        // The box has to be answered before the test goes on, or it would stay in front of the
        // main dialog. Its text is still at hand afterwards, in the local box.
        driver.answerBox(win::BoxAnswer::Ok);
        return box->text;
    }

    // Counts the files in the directory of the stored objects, to be compared with objectsBefore.
    // A directory that cannot be listed counts as 0.
    static size_t storedObjects() { return kernel::listDirectory("C:\\OMS_DATA").valueOr({}).size(); }
    static size_t temporaryFiles() { return kernel::listDirectory(kTemporary).valueOr({}).size(); }

    /// What the object that the item names holds in a member file; its document itself for an empty name.
    static std::string memberOf(const ItemId& item, const std::string& name)
    {
        // Goes through the library's full cycle: CDINIT loads the classes, CDLMSCREATETEMP unpacks
        // the object below C:\OUT, the wanted file is read, and CDREMOVETEMP and CDTERM undo the
        // two steps in reverse order.
        coded::CdStatus status{};
        coded::CdClassList* classes = nullptr;
        EXPECT_EQ(coded::CDINIT(nullptr, nullptr, &classes, status), 0);
        coded::CdTemp* temp = nullptr;
        const u32 object = static_cast<u32>(std::stoul(valueOf(item, oim::kAttrObject)));
        // Returned both when the object cannot be unpacked and when it lacks the file. An empty
        // file gives an empty string instead, so the two cases stay apart.
        std::string contents = "(none)";
        if (coded::CDLMSCREATETEMP(classes, object, "C:\\OUT", nullptr, &temp, status) == 0) {
            // For the class of a whole directory the document path is a directory and the member
            // is appended to it, as in "SUB\B.TXT". An empty name leaves the path as it is, for a
            // document that is a single file.
            const std::string path = temp->document.documentPath() + (name.empty() ? "" : "\\" + name);
            contents = kernel::readWholeFile(path).valueOr("(none)");
            // Only reached when the unpacking worked, since there is nothing to remove otherwise.
            EXPECT_EQ(coded::CDREMOVETEMP(temp, status), 0);
        }
        EXPECT_EQ(coded::CDTERM(classes, status), 0);
        return contents;
    }

    win::Driver driver;
    // Empty until start() fills it and emptied again by finish(), so one test can run the program
    // more than once.
    std::optional<win::Driver::Thread> ui;
    std::atomic<bool> ended = false;
    // Starts at -1, so that a run which never sets it cannot pass for one that ended with 0.
    std::atomic<int> exitCode = -1;
    size_t objectsBefore = 0;
};

// Follows one document all the way: a directory tree is chosen, given index values and a
// workbasket, stored, and then found in the inbox with its values and its files. The storage and
// about dialogs are opened on the way and must not disturb what was chosen.
TEST_F(CodedInput, ADirectoryStoredIntoTheInboxComesBackWithItsIndexValues)
{
    // Sets the country's date to day, month, year with a dot between them. "3.4.95" typed below is
    // therefore the third of April and comes back as 04/03/1995; read as month first, it would be
    // the fourth of March.
    setNational("iDate", "1");
    setNational("sDate", ".");
    const win::Dialog dialog = start();
    pick(dialog, in::kClassList, "TREE");
    pick(dialog, in::kIndexClassList, "INVOICE");
    EXPECT_EQ(itemsOf(dialog, in::kFileList), (std::vector<std::string>{"[DOC]", "[EMPTY]"}))
        << "a tree is a directory, and no file";
    pick(dialog, in::kFileList, "[DOC]");
    EXPECT_EQ(dialog.child(in::kPathText).text(), "C:\\SRC\\DOC");
    picture(dialog, "main");

    // The index values, a date in the country's order among them.
    driver.click(dialog.child(in::kIndexButton));
    const win::Dialog values = driver.waitForDialog(in::kIndexDialog);
    // Picks the attribute first, as the one entry field serves them all. The click gives the field
    // the keyboard, and selecting its whole text makes the typing replace the old value and not
    // add to it.
    const auto type = [&](std::string_view attribute, std::string_view text) {
        pick(values, in::kAttributeList, attribute);
        driver.click(values.child(in::kValueEntry));
        win::EntryField{values.child(in::kValueEntry)}.selectAll();
        driver.type(text);
    };
    type("NUMBER", "4711  ");
    type("DUE", "3.4.95");
    picture(values, "index-values");
    driver.click(values.child(in::kIndexClose));

    // The storage group stays the one the program chose; the dialog is looked at and left as it was.
    driver.click(dialog.child(in::kStorageButton));
    const win::Dialog storage = driver.waitForDialog(in::kStorageDialog);
    picture(storage, "storage");
    driver.click(storage.child(in::kStorageOk));

    driver.click(dialog.child(in::kWorkbasketButton));
    const win::Dialog baskets = driver.waitForDialog(in::kWorkbasketDialog);
    pick(baskets, in::kWorkbasketList, "ADMIN Inbox");
    picture(baskets, "workbasket");
    driver.click(baskets.child(in::kWorkbasketOk));

    // The command is posted and not sent: posting returns at once, so this thread is free to wait
    // for the dialog that the program's thread then opens.
    dialog.post(win::CommandEvent{in::kAboutItem, win::CommandSource::Menu}.message());
    const win::Dialog about = driver.waitForDialog(in::kAboutDialog);
    picture(about, "about");
    driver.click(about.child(in::kAboutClose));

    EXPECT_EQ(create(dialog), "");
    // After a success the field that showed the chosen path shows the result, until something else
    // is chosen.
    EXPECT_EQ(dialog.child(in::kPathText).text(), "The document is stored and filed.");
    finish(dialog);

    const std::vector<ItemId> inbox = contentsOf(office.inbox);
    // A fatal check, since the lines below use inbox[0].
    ASSERT_EQ(inbox.size(), 1U);
    EXPECT_EQ(infoOf(inbox[0]).usClass, office.invoice);
    EXPECT_EQ(valueOf(inbox[0], office.number), "4711") << "without its trailing blanks";
    EXPECT_EQ(valueOf(inbox[0], office.due), "04/03/1995");
    EXPECT_EQ(memberOf(inbox[0], "A.TXT"), "alpha");
    // The file in the subdirectory is asked for by its path within the tree, which shows that the
    // tree's structure was stored and not just its files.
    EXPECT_EQ(memberOf(inbox[0], "SUB\\B.TXT"), "beta");
}

// Picks the five classes of the profile in turn in one dialog, so each pick must also undo what
// the class before it had set up.
TEST_F(CodedInput, TheClassDecidesTheListsTheSourcesAndTheBoxes)
{
    ASSERT_TRUE(win::setClipboardText("clipped"));
    const win::Dialog dialog = start();
    const win::Window convert = dialog.child(in::kConvertBox);
    struct Case {
        const char* className;
        std::vector<std::string> files;
        bool pseudoSources;
        bool convertChecked; ///< when the class names no program
        bool convertEnabled; ///< when it has both a program and a conversion
    };
    // TREE and FLAT take directories, so they list no files. TEXT names no program, which leaves
    // conversion as the only way: the box is checked and locked. NOTE has both, so the box is free
    // and starts unchecked. LETTER joins files by their names without the extension: NOTE.TXT and
    // X.DOC become NOTE and X.
    const Case cases[] = {
        {"TREE", {"[DOC]", "[EMPTY]"}, false, false, false},
        {"FLAT", {"[DOC]", "[EMPTY]"}, false, false, false},
        {"TEXT", {"NOTE.TXT"}, true, true, false},
        {"NOTE", {"NOTE.TXT"}, true, false, true},
        {"LETTER", {"NOTE", "X"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        pick(dialog, in::kClassList, c.className);
        EXPECT_EQ(itemsOf(dialog, in::kFileList), c.files);
        const std::vector<std::string> directories = itemsOf(dialog, in::kDirectoryList);
        // Exactly one is asked for, so a source that is added again at a change of class would
        // fail the check too. The same holds for [..] and [-C-].
        const bool clipboard = std::ranges::count(directories, "[-CLIPBOARD-]") == 1;
        EXPECT_EQ(clipboard, c.pseudoSources);
        EXPECT_EQ(std::ranges::count(directories, "[-EMULATION-]"), 0)
            << "the terminal emulator has no session";
        EXPECT_EQ(std::ranges::count(directories, "[..]"), 1);
        EXPECT_EQ(std::ranges::count(directories, "[-C-]"), 1);
        EXPECT_EQ(isChecked(dialog, in::kConvertBox), c.convertChecked);
        EXPECT_EQ(convert.isEnabled(), c.convertEnabled);
    }

    // With the clipboard as source there is no size to tell and nothing to refer to.
    pick(dialog, in::kClassList, "NOTE");
    win::Button{convert}.setChecked(false);
    pick(dialog, in::kFileList, "NOTE.TXT");
    EXPECT_TRUE(dialog.child(in::kSizeButton).isEnabled());
    driver.click(dialog.child(in::kReferenceBox));
    EXPECT_TRUE(isChecked(dialog, in::kReferenceBox));
    // A double-click enters the clipboard like a directory, and the file list then offers its text
    // as the one thing to pick.
    pick(dialog, in::kDirectoryList, "[-CLIPBOARD-]", true);
    EXPECT_EQ(itemsOf(dialog, in::kFileList), std::vector<std::string>{"[-ASCII-]"});
    EXPECT_FALSE(dialog.child(in::kSizeButton).isEnabled());
    EXPECT_FALSE(dialog.child(in::kReferenceBox).isEnabled());
    // The box was checked a few lines above, so this shows that changing the source clears it as
    // well as disabling it.
    EXPECT_FALSE(isChecked(dialog, in::kReferenceBox));

    // A class without a text conversion takes the directory back.
    pick(dialog, in::kClassList, "TREE");
    EXPECT_EQ(itemsOf(dialog, in::kFileList), (std::vector<std::string>{"[DOC]", "[EMPTY]"}));
    EXPECT_EQ(dialog.child(in::kDirectoryText).text(), "C:\\SRC");
    finish(dialog);
}

// Tries the same source twice in one dialog, first with a text that is too long and then with a
// short one. Neither the refusal nor the success may leave a temporary file.
TEST_F(CodedInput, TheClipboardsTextBecomesADocumentAndLeavesNoTemporaryFile)
{
    const win::Dialog dialog = start();
    pick(dialog, in::kClassList, "TEXT");
    pick(dialog, in::kIndexClassList, "INVOICE");
    // 64 * 1024 - 1 is 65535 characters, and the closing NUL brings them to 65536, the first
    // length that is refused here.
    ASSERT_TRUE(win::setClipboardText(std::string(64 * 1024 - 1, 'x')));
    // The clipboard was filled after TEXT had been picked. Going to another class and back has the
    // lists built again before the clipboard is looked for among them.
    pick(dialog, in::kClassList, "NOTE");
    pick(dialog, in::kClassList, "TEXT");
    pick(dialog, in::kDirectoryList, "[-CLIPBOARD-]", true);
    pick(dialog, in::kFileList, "[-ASCII-]");
    EXPECT_NE(create(dialog).find("CDS00169"), std::string::npos) << "64 KB with its NUL is too long";
    EXPECT_EQ(temporaryFiles(), 0U);
    EXPECT_EQ(storedObjects(), objectsBefore);

    // Only the clipboard changes; the source is not picked again. The new text is stored because
    // the program reads the clipboard when Create is pressed.
    ASSERT_TRUE(win::setClipboardText("A text from the clipboard\r\n"));
    EXPECT_EQ(create(dialog), "");
    EXPECT_EQ(dialog.child(in::kPathText).text(), "The document is stored and filed.");
    EXPECT_EQ(temporaryFiles(), 0U);
    finish(dialog);
    EXPECT_GT(storedObjects(), objectsBefore);
}

// Has storing fail at two later and later points. First the item is refused for its value, then
// the item is accepted but cannot go into its workbasket. Both times the object count must be back
// at objectsBefore, and the second time the item must be gone as well.
TEST_F(CodedInput, ARefusedItemLeavesNoObjectAndARefusedWorkbasketNeitherItemNorObject)
{
    const ItemId gone = makeWorkbasket("Gone");
    const win::Dialog dialog = start();
    pick(dialog, in::kClassList, "TREE");
    pick(dialog, in::kIndexClassList, "INVOICE");
    pick(dialog, in::kFileList, "[DOC]");

    driver.click(dialog.child(in::kIndexButton));
    const win::Dialog values = driver.waitForDialog(in::kIndexDialog);
    pick(values, in::kAttributeList, "AMOUNT");
    driver.click(values.child(in::kValueEntry));
    // The line end acts as the Enter key and finishes the dialog, so no click on its close button
    // follows as it does the second time.
    driver.type("not a number\n");
    EXPECT_NE(create(dialog).find("CDS00143"), std::string::npos);
    EXPECT_EQ(storedObjects(), objectsBefore);

    driver.click(dialog.child(in::kIndexButton));
    const win::Dialog again = driver.waitForDialog(in::kIndexDialog);
    pick(again, in::kAttributeList, "AMOUNT");
    driver.click(again.child(in::kValueEntry));
    win::EntryField{again.child(in::kValueEntry)}.selectAll();
    // The program keeps the values from the last visit to this dialog. The bad one has to be
    // deleted, or the second attempt would stop at the same message and never reach the
    // workbasket.
    driver.press(win::Key::Delete);
    driver.click(again.child(in::kIndexClose));
    driver.click(dialog.child(in::kWorkbasketButton));
    const win::Dialog baskets = driver.waitForDialog(in::kWorkbasketDialog);
    pick(baskets, in::kWorkbasketList, "Gone");
    driver.click(baskets.child(in::kWorkbasketOk));
    // The item manager cannot read the workbasket when the item is to go there.
    failSearchFor(gone.text());
    EXPECT_NE(create(dialog).find("CDS01022"), std::string::npos);
    // Cleared before the search below, which asks the same item manager and has to get a true
    // answer.
    kernel::testing::clearFault();
    EXPECT_EQ(storedObjects(), objectsBefore);
    oim::Criteria criteria;
    criteria.addClass(office.invoice);
    oim::Reply hits;
    // Searches the invoice class, in which the item would have been created. The filter takes
    // documents only, so folders do not count.
    ASSERT_EQ(hits.call(OIMSEARCH, oim::Filter{oim::KindFilter::Documents}, oim::ClassId{0}, criteria.bytes(),
                        Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{}, oim::Match::Exact),
              Code::Ok);
    EXPECT_EQ(hits.aux(), 0) << "no item is left";
    finish(dialog);
}

// Moves the dialog, saves its place through the system menu, ends the program and starts it again.
// The second dialog must open where the first one stood.
TEST_F(CodedInput, TheSavedWindowPositionComesBackAtTheNextStart)
{
    win::Dialog dialog = start();
    // Only kMove is given, so the zeros for width and height in the rectangle do not resize the
    // dialog.
    dialog.place(win::Placement{win::place::kMove, win::Rect{40, 30, 0, 0}});
    // The place is read back from the dialog and not taken as 40, 30, so the later comparison is
    // with where the window really stood.
    const win::Point saved = dialog.restoreRect().origin();
    const win::Menu menu = dialog.systemMenu();
    ASSERT_TRUE(menu.contains(in::kAboutItem));
    // The tilde marks the letter that picks the item from the keyboard; it is part of the text.
    EXPECT_EQ(menu.find(in::kSavePositionItem)->text, "~Save window position");
    // As the system menu does when the item is picked.
    dialog.post(win::CommandEvent{in::kSavePositionItem, win::CommandSource::Menu}.message());
    // The command was only posted. Waiting until the program is idle makes sure that the position
    // is saved before the dialog closes.
    ASSERT_TRUE(driver.waitForIdle());
    finish(dialog);
    EXPECT_EQ(kernel::Profile::system().read("LM2CDINP", "WINDOWPOSITION")->size(), 18U);

    dialog = start();
    EXPECT_EQ(dialog.restoreRect().origin(), saved);
    finish(dialog);
}

} // namespace
} // namespace lumaris::test

namespace lumaris::test {
namespace {

TEST_F(CodedInput, AHostScreenBecomesItsRowsWithLineEndsAndAnEndOfTextMark)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\HOST"), kernel::Error::None);
    std::string screen;
    std::string expected;
    // Builds the emulator's screen and the expected document side by side. "row 0" has 5
    // characters and is filled up with 75 blanks. Row 3 gets 75 equals signs and so has 80
    // characters already, which tests a row that needs no blanks.
    for (int row = 0; row < 24; ++row) {
        const std::string line = "row " + std::to_string(row) + (row == 3 ? std::string(75, '=') : "");
        screen += line + "\n";
        expected += line + std::string(80 - line.size(), ' ') + "\r\n";
    }
    expected += '\x1A';
    ASSERT_EQ(kernel::writeWholeFile("C:\\HOST\\A.PS", screen), kernel::Error::None);
    // Tells the emulator where its sessions are. The file A.PS in that directory makes the session
    // that the dialog lists as [-A-], and the entry must exist before the program looks for
    // sessions.
    ASSERT_EQ(kernel::Profile::settings().write("KLDTQHAP", "Sessions", "C:\\HOST"), kernel::Error::None);

    const win::Dialog dialog = start();
    pick(dialog, in::kIndexClassList, "INVOICE");
    // Of the two classes that offer the emulator, only this one can store a text unconverted; for
    // TEXT the conversion box is checked and locked.
    pick(dialog, in::kClassList, "NOTE");
    pick(dialog, in::kDirectoryList, "[-EMULATION-]", true);
    EXPECT_EQ(itemsOf(dialog, in::kFileList), std::vector<std::string>{"[-A-]"});
    // Packed as it is, unconverted, so that the file comes back byte for byte.
    ASSERT_FALSE(isChecked(dialog, in::kConvertBox));
    driver.click(dialog.child(in::kWorkbasketButton));
    const win::Dialog baskets = driver.waitForDialog(in::kWorkbasketDialog);
    pick(baskets, in::kWorkbasketList, "ADMIN Inbox");
    driver.click(baskets.child(in::kWorkbasketOk));
    EXPECT_EQ(create(dialog), "");
    // The screen passes through no file that outlives Create, just as with the clipboard.
    EXPECT_EQ(temporaryFiles(), 0U);
    finish(dialog);

    const std::vector<ItemId> inbox = contentsOf(office.inbox);
    ASSERT_EQ(inbox.size(), 1U);
    const std::string document = memberOf(inbox[0], "");
    // Each of the 24 rows takes 80 characters and 2 for its line end, which makes 24 * 82 = 1968,
    // and the end-of-text mark is one more. A wrong length is easier to read in a failure than two
    // long texts.
    EXPECT_EQ(document.size(), 1969U);
    EXPECT_EQ(document, expected);
}

} // namespace
} // namespace lumaris::test

namespace lumaris::test {
namespace {

// Calls the terminal wrappers directly, without a dialog or an office, so the plain base machine
// is enough.
class TerminalBinding : public BaseMachine {};

TEST_F(TerminalBinding, EveryWrapperHandsBackWhatTheEmulatorAnswers)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\HOST"), kernel::Error::None);
    std::string screen;
    for (int row = 0; row < 24; ++row) {
        std::string line = "row " + std::to_string(row);
        // The count is worked out from the length before anything is appended, so each row becomes
        // exactly 80 characters. Row 0 alone is filled with dashes, so a copy that starts in the
        // wrong row can be told from the right one.
        screen += line.append(80 - line.size(), row == 0 ? '-' : '.') + "\n";
    }
    ASSERT_EQ(kernel::writeWholeFile("C:\\HOST\\A.PS", screen), kernel::Error::None);
    ASSERT_EQ(kernel::Profile::settings().write("KLDTQHAP", "Sessions", "C:\\HOST"), kernel::Error::None);

    // The emulator serves what the input program uses and answers 1 to every other function; the
    // outputs of a call that failed are 0, never what went in.
    u16 out = 7;
    u16 row = 7;
    u16 column = 7;
    // Its 80 characters are the length of one row. The question marks would remain visible if
    // nothing were copied.
    std::string firstRow(80, '?');
    std::array<char, in::kOperatorAreaSize> area{};
    std::array<char, 16> window{'A'};
    std::array<char, 20> field{};
    // One wrapper call, the code it must return, and a check of what it wrote. The check passes by
    // default, for the calls that have no output to look at.
    struct Case {
        const char* name;
        std::function<u16()> call;
        u16 code;
        std::function<bool()> outputs = [] { return true; };
    };
    // The order of the rows matters, because the session's state carries over. Copying a string
    // gives 0 once the session is connected and 1 after the disconnect at the end. The outputs are
    // shared as well: the first row leaves 1 in out, so the 0 expected from the cursor query is
    // really written by that call.
    const std::vector<Case> cases = {
        {"query sessions, counting", [&] { return in::querySessions({}, out); }, 2, [&] { return out == 1; }},
        {"query session status", [&] { return in::querySessionStatus('A', row, column); }, 0,
         [&] { return row == 24 && column == 80; }},
        {"set session parameters", [] { return in::setSessionParameters("STRLEN NOATTRB"); }, 0},
        {"connect", [] { return in::connectPresentationSpace('A'); }, 0},
        {"copy to string", [&] { return in::copyToString(1, firstRow); }, 0,
         [&] { return firstRow == "row 0" + std::string(75, '-'); }},
        {"send key", [] { return in::sendKey("@E"); }, 1},
        {"wait", [] { return in::wait(); }, 1},
        {"copy presentation space", [&] { return in::copyPresentationSpace(firstRow); }, 1},
        {"query cursor location", [&] { return in::queryCursorLocation(out); }, 1, [&] { return out == 0; }},
        {"copy operator information area", [&] { return in::copyOperatorInformationArea(area); }, 1},
        {"query field attribute",
         [&] {
             // Earlier calls have left 0 in out. Setting it to 7 again makes the check for 0 prove
             // that this call cleared it; the two find functions below do the same.
             out = 7;
             return in::queryFieldAttribute(81, out);
         },
         1, [&] { return out == 0; }},
        {"pause", [] { return in::pause(2); }, 1},
        {"reset system", [] { return in::resetSystem(); }, 1},
        {"start host notification", [] { return in::startHostNotification("AB"); }, 1},
        {"query host update", [] { return in::queryHostUpdate('A'); }, 1},
        {"stop host notification", [] { return in::stopHostNotification('A'); }, 1},
        {"find field position",
         [&] {
             out = 7;
             return in::findFieldPosition("NP", 1, out);
         },
         1, [&] { return out == 0; }},
        {"find field length",
         [&] {
             out = 7;
             return in::findFieldLength("T ", 1, out);
         },
         1, [&] { return out == 0; }},
        {"copy string to field", [] { return in::copyStringToField("abc", 81); }, 1},
        {"copy field to string", [&] { return in::copyFieldToString(field, 81); }, 1},
        {"set cursor", [] { return in::setCursor(81); }, 1},
        // Function 99 answers with its result, so the emulator's 1 reads as the first place.
        {"position to row and column", [&] { return in::convertPositionToRowColumn('A', 81, row, column); },
         0, [&] { return row == 81 && column == 1; }},
        {"row and column to position", [&] { return in::convertRowColumnToPosition('A', 2, 1, out); }, 0,
         [&] { return out == 1; }},
        {"connect window services", [] { return in::connectWindowServices('A'); }, 1},
        {"disconnect window services", [] { return in::disconnectWindowServices('A'); }, 1},
        {"query window status", [&] { return in::queryWindowStatus(window); }, 1},
        {"disconnect", [] { return in::disconnectPresentationSpace(); }, 0},
        {"copy to string, disconnected", [&] { return in::copyToString(1, firstRow); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call has to come before the check of its outputs, since that check reads the
        // variables which the call fills. Neither check is fatal, so one wrong wrapper does not
        // hide the others.
        EXPECT_EQ(c.call(), c.code);
        EXPECT_TRUE(c.outputs());
    }
}

} // namespace
} // namespace lumaris::test
