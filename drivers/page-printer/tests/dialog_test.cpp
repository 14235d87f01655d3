// The page printer's parameter dialog as a user works it, on the window layer's driver.
#include "drivers/common/tests/system_menu.h"
#include "drivers/page-printer/dialog_ids.h"
#include "drivers/page-printer/entries.h"
#include "drivers/page-printer/parameters.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

namespace lumaris::printer {
namespace {

namespace ids = dialog;

/// A frame of its own thread owns the dialog, which runs there while the test works it.
class ParameterDialog : public ::testing::Test {
public:
    // The window thread makes the anchor block and the owner frame itself, so both belong to the
    // thread that later runs the dialog. Waiting for idle keeps the test body from starting before
    // the owner exists.
    void SetUp() override
    {
        ASSERT_EQ(PrintInit(), 0u);
        ui = std::make_unique<win::Driver::Thread>([this] {
            // A printing program makes an anchor block before it starts the driver.
            anchor.emplace();
            owner = win::createFrame({.title = "Printing"});
            owner.place({40, 40, 500, 300});
            owner.activate();
        });
        ASSERT_TRUE(driver.waitForIdle());
    }

    void TearDown() override
    {
        // The frame is destroyed on the thread that made it, and so before that thread is ended by
        // the reset.
        ui->run([this] { owner.destroy(); });
        ui.reset();
    }

    /// Opens the dialog on the record; `work` then works it and must end it.
    u32 show(const char* device, std::vector<u8>& record, u16 templateId,
             const std::function<void(win::Dialog)>& work)
    {
        // PrintParmsDlg returns only when the dialog ends, so it runs on the window thread while
        // this thread works the controls. The flag is set after the answer is stored; once the
        // wait sees it true, the plain answer can be read here.
        std::atomic<bool> ended = false;
        u32 answer = 0;
        ui->run([&] {
            answer = PrintParmsDlg(device, record.data());
            ended = true;
        });
        const win::Dialog shown = driver.waitForDialog(templateId);
        // EXPECT is used because ASSERT needs a function that returns void. The check below it
        // keeps the work from running on a dialog that never appeared.
        EXPECT_TRUE(shown.alive());
        if (shown.alive()) {
            drivers::expectMoveAndCloseOnly(shown);
            work(shown);
        }
        EXPECT_TRUE(driver.waitUntil([&] { return ended.load(); }));
        return answer;
    }

    // Pictures are saved only when LUMARIS_PICTURES names a directory; otherwise this does
    // nothing.
    void screenshot(win::Window dialog, const std::string& name) const
    {
        if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
            driver.saveScreenshot(dialog, std::string{pictures} + "/" + name + ".png");
    }

    // Parameter id 0 with a null value makes PrintSetParm fill the whole record with the model's
    // defaults.
    std::vector<u8> defaults(const char* device)
    {
        std::vector<u8> record(kParmSize);
        EXPECT_EQ(PrintSetParm(device, record.data(), 0, nullptr), 0u);
        return record;
    }

    win::Driver driver;
    std::unique_ptr<win::Driver::Thread> ui;
    win::Frame owner;
    // Optional, so that the block can be built on the window thread and not together with the
    // fixture.
    std::optional<win::AnchorBlock> anchor;
};

// Each of the three devices brings up a different dialog template, so the walk covers all three
// layouts.
TEST_F(ParameterDialog, OkAtOnceAndCancelLeaveTheRecordByteForByte)
{
    struct Case {
        const char* device;
        u16 templateId;
    };
    for (const Case c : {Case{"ZEL6120", ids::kSmallModels}, Case{"ZEL6118-H01", ids::kThreeTrays},
                         Case{"ZEL6122-H01", ids::kTwoTrays}}) {
        SCOPED_TRACE(c.device);
        std::vector<u8> record = defaults(c.device);
        // Comparing whole byte vectors also catches a change in bytes that no control of the
        // dialog shows.
        const std::vector<u8> before = record;
        EXPECT_EQ(show(c.device, record, c.templateId,
                       [&](win::Dialog dialog) {
                           screenshot(dialog, std::string{"printer-settings-"} + c.device);
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        EXPECT_EQ(record, before);

        // Cancel undoes what was changed, and so does Escape.
        for (const bool escape : {false, true}) {
            // Turning the page first gives Cancel and Escape something to drop; without that click
            // an unchanged record would prove nothing. Both must answer DialogCancelled.
            EXPECT_EQ(show(c.device, record, c.templateId,
                           [&](win::Dialog dialog) {
                               driver.click(dialog.child(value::kTurned));
                               if (escape)
                                   driver.press(win::Key::Escape);
                               else
                                   driver.click(dialog.child(ids::kCancel));
                           }),
                      0x6007u);
            EXPECT_EQ(record, before);
        }
    }

    // A record whose length word is 0 comes back with the device's defaults.
    std::vector<u8> empty(kParmSize, 0);
    EXPECT_EQ(show("ZEL6120", empty, ids::kSmallModels,
                   [&](win::Dialog dialog) { driver.click(dialog.child(ids::kOk)); }),
              0u);
    EXPECT_EQ(empty, defaults("ZEL6120"));
}

// The first showing ends with Cancel and leaves the record at its defaults, so the turn found at
// the end can only come from Save As.
TEST_F(ParameterDialog, SaveAsIsOfferedOnlyWhenAskedForAndWritesTheRecord)
{
    std::vector<u8> record = defaults("ZEL6120");
    EXPECT_EQ(show("ZEL6120", record, ids::kSmallModels,
                   [&](win::Dialog dialog) {
                       EXPECT_FALSE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(ids::kCancel));
                   }),
              0x6007u);
    // Id 2 switches the Save As button, and the value 2 is refused. The accepted 1 enables the
    // button the next time the dialog is shown.
    u16 saveAs = 2;
    EXPECT_EQ(PrintSetEnv("ZEL6120", 2, &saveAs), 0x600Eu);
    saveAs = 1;
    ASSERT_EQ(PrintSetEnv("ZEL6120", 2, &saveAs), 0u);
    // Save As ends the dialog with NoAnchorOrSavedAs, which is not 0, yet the record has been
    // written. A caller therefore cannot read every nonzero answer as "record untouched".
    EXPECT_EQ(show("ZEL6120", record, ids::kSmallModels,
                   [&](win::Dialog dialog) {
                       ASSERT_TRUE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(value::kTurned));
                       driver.click(dialog.child(ids::kSaveAs));
                   }),
              0x601Bu);
    EXPECT_EQ(parmFromBytes(record.data()).usRotation, value::kTurned);
}

// Each case works the dialog to its OK and then checks the fields of the record that came back,
// not the state of the controls.
TEST_F(ParameterDialog, TraysBestFitBoxesAndCopiesCoupleAsTheModelSays)
{
    struct Case {
        const char* name;
        const char* device;
        u16 templateId;
        std::function<void(ParameterDialog&, win::Dialog)> work;
        std::function<void(const PrintParm&)> expect;
        std::string box = {}; ///< the text of a box that the work meets
    };
    // The old text is selected first so that typing replaces it; typed behind the old text, a
    // number would run into the three-character limit.
    const auto typeCopies = [](ParameterDialog& t, win::Dialog d, const std::string& text) {
        const win::EntryField copies{d.child(ids::kCopies)};
        copies.setFocus();
        copies.selectAll();
        t.driver.type(text);
    };
    const Case cases[] = {
        {"turned, lower tray, ledger", "ZEL6120", ids::kSmallModels,
         [](ParameterDialog& t, win::Dialog d) {
             t.driver.click(d.child(value::kTray1));
             t.driver.click(d.child(1031));
             t.driver.click(d.child(value::kTurned));
             t.driver.click(d.child(value::kNoFit));
             t.driver.click(d.child(ids::kOk));
         },
         [](const PrintParm& p) {
             EXPECT_EQ(p.usPaperTray, value::kTray1);
             EXPECT_EQ(p.usPaperSize, 1031);
             EXPECT_EQ(p.usRotation, value::kTurned);
             EXPECT_EQ(p.usPageFitting, value::kNoFit);
             EXPECT_EQ(p.usPrintAreaWidth, 3875) << "turned, the area swaps";
             EXPECT_EQ(p.usPrintAreaHeight, 2712);
         }},
        {"copies behind blanks", "ZEL6120", ids::kSmallModels,
         [&](ParameterDialog& t, win::Dialog d) {
             // Typing stops at three characters; a text put there may hold more.
             win::EntryField{d.child(ids::kCopies)}.setText("  12");
             t.driver.click(d.child(ids::kOk));
         },
         [](const PrintParm& p) { EXPECT_EQ(p.usCopy, 12); }},
        {"wrong copies refused, then 7", "ZEL6120", ids::kSmallModels,
         [&](ParameterDialog& t, win::Dialog d) {
             // One text for each way to be wrong: above the range, a blank between digits, below
             // the range, and no digit at all.
             for (const std::string_view refused : {"256", "1 2", "0", "x"}) {
                 typeCopies(t, d, std::string{refused});
                 t.driver.click(d.child(ids::kOk));
                 const auto box = t.driver.waitForBox();
                 EXPECT_EQ(box ? box->text : "", "Type a number of copies from 1 to 255.") << refused;
                 t.driver.answerBox(win::BoxAnswer::Ok);
                 // After the box is answered the dialog stays open with the field back at 1, which
                 // lets the next text be tried in the same showing.
                 EXPECT_EQ(win::EntryField{d.child(ids::kCopies)}.text(), "1");
             }
             typeCopies(t, d, "7");
             t.driver.click(d.child(ids::kOk));
         },
         [](const PrintParm& p) { EXPECT_EQ(p.usCopy, 7); }},
        {"best fit asks no area", "ZEL6118-H01", ids::kThreeTrays,
         [](ParameterDialog& t, win::Dialog d) {
             // The boxes are live only while best fit is the chosen tray, so the choice has to be
             // clicked before a box can be.
             EXPECT_FALSE(d.child(ids::kBestFitBoxes[0]).isEnabled());
             t.driver.click(d.child(value::kBestFit18));
             EXPECT_TRUE(d.child(ids::kBestFitBoxes[2]).isEnabled());
             t.driver.click(d.child(ids::kBestFitBoxes[2]));
             t.driver.click(d.child(ids::kOk));
         },
         [](const PrintParm& p) {
             // With best fit the paper is not known yet, so the size is 0 and the area is the
             // unknown mark.
             EXPECT_EQ(p.usPaperTray, value::kBestFit18);
             EXPECT_EQ(p.usPaperSize, 0);
             EXPECT_EQ(p.usPrintAreaWidth, value::kUnknownArea);
             EXPECT_EQ(p.fBestFitTrays[2], 1);
         }},
        {"the last best-fit box stays", "ZEL6118-H01", ids::kThreeTrays,
         [](ParameterDialog& t, win::Dialog d) {
             // Boxes 0 and 1 start ticked and box 2 clear. The first click clears box 0; the
             // second would clear box 1, the last one left, so it is refused with a message and
             // the tick stays.
             t.driver.click(d.child(value::kBestFit18));
             t.driver.click(d.child(ids::kBestFitBoxes[0]));
             t.driver.click(d.child(ids::kBestFitBoxes[1]));
             const auto box = t.driver.waitForBox();
             EXPECT_EQ(box ? box->text : "", "At least one tray must take part in choosing the paper.");
             t.driver.answerBox(win::BoxAnswer::Ok);
             EXPECT_TRUE(win::Button{d.child(ids::kBestFitBoxes[1])}.isChecked());
             t.driver.click(d.child(ids::kOk));
         },
         [](const PrintParm& p) {
             EXPECT_EQ(p.fBestFitTrays[0], 0);
             EXPECT_EQ(p.fBestFitTrays[1], 1);
         }},
        {"a tray's paper sets the size", "ZEL6122-H01", ids::kTwoTrays,
         [](ParameterDialog& t, win::Dialog d) {
             // Item 5 of the second list is stored as size 5 for that tray. Clicking tray 1622
             // then makes the record's own paper size follow that list.
             const win::ListBox second{d.child(ids::kTwoTrayLists[1])};
             t.driver.click(second, t.driver.itemPosition(second, 5));
             t.driver.click(d.child(1622));
             t.driver.click(d.child(ids::kOk));
         },
         [](const PrintParm& p) {
             EXPECT_EQ(p.usPaperTray, 1622);
             EXPECT_EQ(p.usPaperSizeLst[1], 5);
             EXPECT_EQ(p.usPaperSize, 5);
             EXPECT_EQ(p.usPrintAreaWidth, 1946);
             EXPECT_EQ(p.usPrintAreaHeight, 2646);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh default record, so no case depends on what an earlier one chose.
        std::vector<u8> record = defaults(c.device);
        const u32 answer =
            show(c.device, record, c.templateId, [&](win::Dialog dialog) { c.work(*this, dialog); });
        EXPECT_EQ(answer, 0u);
        c.expect(parmFromBytes(record.data()));
    }
}

} // namespace
} // namespace lumaris::printer
