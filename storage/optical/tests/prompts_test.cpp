// The operator's prompts of the optical library's manager, answered as a person would: what they show,
// what each answer does to the request, the box of a volume that is not in the chosen drive, and the
// prompt's end when its request is withdrawn or the manager ends.
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "storage/optical/prompt_ids.h"
#include "storage/optical/tests/requests_fixture.h"
#include "tests/support/eventually.h"

#include <cstdlib>

namespace lumaris::optical {
namespace {

namespace ids = prompt;

// Bit 0 of a drive bitmap stands for A:, so X: is bit 23.
constexpr u32 kDriveX = 1U << ('X' - 'A');
// The fixture creates VOL1 with the number 1, not this one. Both halves hold digits that are not
// zero, so the prompt must show 0012:3ABC.
constexpr u32 kVol1 = 0x123ABC;

// Adds to the requests fixture a driver that acts as the operator: it waits for windows, clicks in
// them and presses keys, while the test thread calls the manager and reads the completion queue.
class Prompts : public Requests {
protected:
    void SetUp() override
    {
        // The base goes first, as it sets up the machine whose variable and files the next steps
        // change.
        Requests::SetUp();
        ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\"), kernel::Error::None);
        // The tests that press F1 depend on this copy: one reads a panel from it, another deletes
        // it to see a prompt without help.
        ASSERT_EQ(kernel::copyFile(kernel::joinPath(kernel::dataDirectory(), ids::kHelpLibrary), kHelpCopy),
                  kernel::Error::None);
    }

    // The default fits a manager started with X: and Y:. With one drive or none the prompt is the
    // dialog kOneDrive, and its id must be passed.
    win::Dialog prompt(u16 id = ids::kSeveralDrives) const { return driver_.waitForDialog(id); }

    void press(win::Dialog dialog, u16 button) const { driver_.click(dialog.child(button)); }

    // The index counts from 0 in the order of the list, so with X: and Y: the item 1 is Y:. It
    // clicks on the item's position, as a mouse would.
    void chooseDrive(win::Dialog dialog, int index) const
    {
        const win::Window list = dialog.child(ids::kDriveList);
        driver_.click(list, driver_.itemPosition(list, index));
    }

    static std::string textOf(win::Dialog dialog, u16 control) { return dialog.child(control).text(); }

    /// Keeps a picture of the window, when a developer asks for them.
    void picture(win::Window window, const std::string& name) const
    {
        // The variable names the directory to write to. While it is unset, nothing is saved and no
        // expectation is checked.
        if (const char* directory = std::getenv("LUMARIS_PICTURES")) {
            EXPECT_TRUE(driver_.saveScreenshot(window, std::string{directory} + "/" + name + ".png")) << name;
        }
    }

    static constexpr const char* kHelpCopy = "C:\\QORNPRDM.HLP";
    win::Driver driver_;
};

// One row of the prompt test: the drives and number to ask with, the dialog and texts that must
// show, then the button to press and the completion it must bring. A null picture means that none
// is saved.
struct Shown {
    const char* what;
    const char* picture;
    u32 drives;
    // With 0 the text leaves out the number and its brackets.
    u32 number;
    u16 dialog;
    const char* volumeText;
    const char* driveText;
    u16 button;
    Completion kind;
};

TEST_F(Prompts, APromptShowsTheVolumeAndTheDrivesAndItsButtonsEndTheRequest)
{
    const Shown cases[] = {
        {"two drives, leave waiting", "volume-prompt", kDrivesXY, kVol1, ids::kSeveralDrives,
         "Insert the volume VOL1 (number 0012:3ABC) into the optical library.",
         "Put it into drive X:, or choose the drive you put it in. Then press Inserted.", ids::kLeaveWaiting,
         Completion::WaitingForOperator},
        {"one drive, no number, cancel", "volume-prompt-one-drive", kDriveX, 0, ids::kOneDrive,
         "Insert the volume VOL1 into the optical library.", "Put it into drive X:. Then press Inserted.",
         ids::kCancelRequest, Completion::Cancelled},
        {"no drives at all", nullptr, 0, kVol1, ids::kOneDrive,
         "Insert the volume VOL1 (number 0012:3ABC) into the optical library.",
         "Put it into drive . Then press Inserted.", ids::kLeaveWaiting, Completion::WaitingForOperator},
    };
    // The ids go on from case to case because the queue outlives a restart of the manager: a
    // completion left over from an earlier case would not match the id expected.
    u16 mountId = 0;
    for (const Shown& shown : cases) {
        SCOPED_TRACE(shown.what);
        ASSERT_EQ(start(shown.drives), Code::Ok);
        // VOL1 is in no drive, so the mount is accepted and waits, and the prompt opens.
        ASSERT_EQ(mount(++mountId, "VOL1", shown.number), Code::Ok);
        const win::Dialog dialog = prompt(shown.dialog);
        ASSERT_TRUE(dialog);
        if (shown.picture)
            picture(dialog, shown.picture);
        EXPECT_EQ(textOf(dialog, ids::kVolumeText), shown.volumeText);
        // The two dialogs show the drive text in different controls.
        const u16 driveText =
            shown.dialog == ids::kSeveralDrives ? ids::kChosenDriveText : ids::kOnlyDriveText;
        EXPECT_EQ(textOf(dialog, driveText), shown.driveText);
        if (shown.dialog == ids::kSeveralDrives) {
            const win::ListBox list{dialog.child(ids::kDriveList)};
            ASSERT_EQ(list.count(), 2);
            EXPECT_EQ(list.itemText(1), "Y:");
            // The first drive is chosen from the start, which is why the text above already names
            // X:.
            EXPECT_EQ(list.selected(), 0);
        }
        // With Close disabled, the system menu gives no way round the buttons.
        EXPECT_FALSE(dialog.systemMenu().isItemEnabled(toNumber(win::SystemCommand::Close)));
        press(dialog, shown.button);
        EXPECT_EQ(completion(), (Done{{shown.kind, mountId}}));
        // Neither button mounts anything, so the state in the request's data stays 0.
        EXPECT_EQ(dataOf(mountId).state, 0);
        // The next case starts the manager with other drives, so this one must end first. TearDown
        // frees it once more and expects Ok then too.
        EXPECT_EQ(DevMgrFree(), Code::Ok);
    }
}

TEST_F(Prompts, InsertedMountsTheVolumeFromTheChosenDriveAndRetryLooksOnlyThere)
{
    ASSERT_EQ(start(), Code::Ok);
    // The number 1 is the one the fixture gave VOL1, so this request can be met once the right
    // drive is searched.
    ASSERT_EQ(mount(1, "VOL1", 1), Code::Ok);
    // The prompt must be open before the volume goes in. With VOL1 already in a drive, the mount
    // would complete without asking.
    win::Dialog dialog = prompt();
    // The volume goes into X:, but the operator says Y:.
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    chooseDrive(dialog, 1);
    EXPECT_EQ(textOf(dialog, ids::kChosenDriveText),
              "Put it into drive Y:, or choose the drive you put it in. Then press Inserted.");
    press(dialog, ids::kInserted);
    // The first round answers Retry, which looks on Y: again and brings the same box. The second
    // answers Cancel, which leads back to the prompt.
    for (int retry = 0; retry < 2; ++retry) {
        const auto box = driver_.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, "Volume not in the drive");
        EXPECT_EQ(box->text,
                  "The volume VOL1 (number 0000:0001) is not in drive Y:. Put it in and press Retry, "
                  "or press Cancel to see the request again.");
        EXPECT_EQ(box->id, ids::kRetryHelp);
        if (retry == 0) {
            picture(box->window, "volume-not-in-drive");
            // F1 in the box shows its own panel of the help library.
            driver_.press(win::Key::F1);
            const win::Window shown = driver_.find(win::MultiLineField::kClass);
            ASSERT_TRUE(shown) << "no help shows";
            // Searching backwards from position 0 can match only at the start, so 0 means that the
            // text begins with this sentence.
            EXPECT_EQ(shown.text().rfind("The drive that you chose does not hold the volume.", 0), 0U)
                << shown.text();
        }
        ASSERT_TRUE(driver_.answerBox(retry == 0 ? win::BoxAnswer::Retry : win::BoxAnswer::Cancel));
    }
    // VOL1 is in X: all this time. A completion within these 100 ms would mean that a drive other
    // than the chosen one was searched.
    EXPECT_EQ(completion(100), Done{}) << "not found on Y:";

    // Cancel in the box shows the request again, so the dialog is fetched anew before anything is
    // pressed in it.
    dialog = prompt();
    chooseDrive(dialog, 0);
    press(dialog, ids::kInserted);
    EXPECT_EQ(completion(), (Done{{Completion::Mounted, 1}}));
    EXPECT_EQ(dataOf(1).path, "X:\\VOL1");
    EXPECT_EQ(snapshot().mounted, std::vector<u16>{1});
    // The library answers with an empty text on success, so any text here is a refusal to eject.
    EXPECT_NE(ejectVolume("VOL1", false), "") << "it is held";
}

TEST_F(Prompts, ADismountClosesTheOpenPromptAndTheRequestEndsCancelled)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(mount(1, "VOL1", kVol1), Code::Ok);
    ASSERT_TRUE(prompt());
    // The request is still waiting for the operator, so the dismount withdraws it: the call
    // returns Ok and the end comes as a completion.
    ASSERT_EQ(dismount(1), Code::Ok);
    EXPECT_EQ(completion(), (Done{{Completion::Cancelled, 1}}));
    // The completion can be read before the window is gone, so the search is repeated until it
    // finds nothing.
    EXPECT_TRUE(test::eventually([&] { return !driver_.find(ids::kSeveralDrives); }));

    // The next request gets a prompt of its own.
    ASSERT_EQ(mount(2, "VOL1", kVol1), Code::Ok);
    press(prompt(), ids::kLeaveWaiting);
    EXPECT_EQ(completion(), (Done{{Completion::WaitingForOperator, 2}}));
}

TEST_F(Prompts, TheManagerEndsWhileAPromptOrTheRetryBoxIsOpen)
{
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "retry box" : "prompt");
        ASSERT_EQ(start(), Code::Ok);
        ASSERT_EQ(mount(1, "VOL1", kVol1), Code::Ok);
        const win::Dialog dialog = prompt();
        if (box) {
            // No drive holds the volume, so Inserted brings the retry box.
            press(dialog, ids::kInserted);
            ASSERT_TRUE(driver_.waitForBox());
        }
        EXPECT_EQ(DevMgrFree(), Code::Ok);
        // The queue belongs to the fixture, so the cancellation can still be read after the
        // manager has ended.
        EXPECT_EQ(completion(), (Done{{Completion::Cancelled, 1}}));
        EXPECT_FALSE(driver_.openBox());
    }
}

TEST_F(Prompts, WithoutItsHelpLibraryAPromptSaysThatThereIsNoHelp)
{
    // The copy goes before the manager starts, so there is no moment at which it could find its
    // help.
    ASSERT_EQ(kernel::deleteFile(kHelpCopy), kernel::Error::None);
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(mount(1, "VOL1", kVol1), Code::Ok);
    const win::Dialog dialog = prompt();
    // The log entry need not be there as soon as the prompt shows, so the log is read again until
    // it holds both texts.
    EXPECT_TRUE(test::eventually([] {
        const std::string log = test::errorLogText();
        // Code 134, shown in hexadecimal, with its message.
        return log.find("86 ZEL 4410 InitHelpManager") != std::string::npos &&
               log.find("Help could not be started") != std::string::npos;
    }));
    driver_.click(dialog.child(ids::kVolumeText));
    driver_.press(win::Key::F1);
    const auto box = driver_.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Optical library: no help");
    EXPECT_EQ(box->text.rfind("There is no help for this prompt", 0), 0U) << box->text;
    EXPECT_EQ(box->id, ids::kNoHelpHelp);
    EXPECT_EQ(box->style & win::box::kHelp, 0U) << "no Help button in a box that says there is no help";
    picture(box->window, "volume-prompt-no-help");
    ASSERT_TRUE(driver_.answerBox(win::BoxAnswer::Ok));
    press(dialog, ids::kInserted);
    const auto notThere = driver_.waitForBox();
    ASSERT_TRUE(notThere);
    EXPECT_EQ(notThere->id, ids::kRetryHelp);
    EXPECT_EQ(notThere->style & win::box::kHelp, 0U) << "nor in the box that says the volume is not there";
    // Cancel brings the prompt back, and the next press ends the request from there.
    ASSERT_TRUE(driver_.answerBox(win::BoxAnswer::Cancel));
    press(prompt(), ids::kLeaveWaiting);
    EXPECT_EQ(completion(), (Done{{Completion::WaitingForOperator, 1}})) << "the prompt works without help";
}

// Needs no manager or machine fixture: it loads the resource module by itself and checks it
// against the table of limits.
TEST(PromptTexts, EachStringOfTheModuleIsThereAndWithinItsLongestLength)
{
    using ResourcesEntry = const win::Resources*();
    const auto module = kernel::Module::load(ids::kResourceModule);
    ASSERT_TRUE(module);
    const auto entry = module->entry<ResourcesEntry>(ids::kResourcesEntry);
    ASSERT_TRUE(entry);
    // The inner star takes the function's address out of the result, the call returns a pointer,
    // and the outer star makes it a reference. The module stays loaded until the test ends, after
    // the last use of it.
    const win::Resources& resources = *(*entry)();
    for (const ids::StringLimit& limit : ids::kLimits) {
        const auto text = resources.string(limit.id);
        ASSERT_TRUE(text) << limit.id;
        // A longest length of 0 sets no limit, but the string must still exist.
        if (limit.longest != 0) {
            EXPECT_LE(text->size(), limit.longest) << limit.id;
        }
    }
    for (const u16 dialog : {ids::kSeveralDrives, ids::kOneDrive})
        EXPECT_NE(resources.dialog(dialog), nullptr) << dialog;
}

} // namespace
} // namespace lumaris::optical
