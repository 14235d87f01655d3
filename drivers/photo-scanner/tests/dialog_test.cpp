// The photo scanner's settings dialog as a user works it, on the window layer's driver.
#include "drivers/common/tests/scanner_dialogs.h"
#include "drivers/photo-scanner/dialog_ids.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/events.h"

#include <functional>

#include <gtest/gtest.h>

namespace lumaris::drivers::photo {
namespace {

namespace ids = dialog;
using Record = std::vector<u8>;

// The scanner's device name. Every call here that reaches the driver with a record passes it.
constexpr const char* kName = "POLAROID-1";
constexpr u32 kCancelled = 0x6103;
constexpr u32 kSavedAs = 0x611A;

// The low byte comes first. The shift binds tighter than the or, so bytes 2C 01 give 0x2C + 0x100
// = 300. Both r[at] and r[at + 1] must lie inside the record.
u16 little(const Record& r, size_t at)
{
    return static_cast<u16>(r[at] | r[at + 1] << 8);
}

/// A frame of its own thread owns the dialog, which runs there while the test works it.
class SettingsDialog : public ::testing::Test, public ScannerDialogs {
public:
    // A failed assertion inside start only returns from start, so the macro is what carries the
    // failure on and keeps the test body from running.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("QORNPS")); }

    // Google Test calls this even after a fatal failure in SetUp, so stop can follow a start that
    // ended early.
    void TearDown() override { stop(); }

    // Runs work on the open dialog and returns the dialog's answer. The record goes in by
    // reference, so the caller can compare it afterwards. This overload hides the base's show,
    // which must therefore be named with its class.
    u32 show(Record& record, const std::function<void(win::Dialog)>& work)
    {
        return ScannerDialogs::show(kName, ids::kMain, record, work);
    }

    // The record begins as zeros and setParm with id 0 fills in the defaults. Bytes it leaves
    // alone thus stay zero, which lets a blank record be compared with this one later.
    Record defaults()
    {
        Record record(57);
        EXPECT_EQ(scanner.setParm(kName, record.data(), 0, nullptr), 0u);
        return record;
    }

    /// Grey at 500 dpi in centimetres, from an offset.
    Record changed()
    {
        // Writing the low bytes alone is enough, because the defaults' area words stay below 256.
        // The values respect the dialog's limits: 5 + 30 is within 40 tenths across, and 12 plus
        // the default height of 40 is within 60 down.
        Record record = defaults();
        record[44] = 5;
        record[46] = 12;
        record[48] = 30;
        record[52] = 1;
        record[54] = 0;
        record[56] = 0;
        return record;
    }
};

TEST_F(SettingsDialog, OkAtOnceCancelAndEscapeLeaveTheRecordByteForByte)
{
    // The second record holds centimetres, so it also shows that OK does not round the area
    // through the displayed unit: 5 tenths stay 5.
    for (Record record : {defaults(), changed()}) {
        const Record before = record;
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           screenshot(dialog, record[56] == 1 ? "photo-settings" : "photo-settings-grey");
                           EXPECT_EQ(win::focusWindow(), dialog.child(ids::kOk)) << "the focus starts on OK";
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        EXPECT_EQ(record, before);
        for (const bool escape : {false, true}) {
            // Resolution, colour and top are all changed before the dialog is left, so an
            // unchanged record proves that the edits were dropped.
            EXPECT_EQ(show(record,
                           [&](win::Dialog dialog) {
                               driver.click(dialog.child(ids::kResolutions[1]));
                               driver.click(dialog.child(ids::kGrey));
                               scroll(dialog, ids::kAreaTop, win::ScrollCommand::PageForward);
                               if (escape)
                                   driver.press(win::Key::Escape);
                               else
                                   driver.click(dialog.child(ids::kCancel));
                           }),
                      kCancelled);
            EXPECT_EQ(record, before);
        }
    }
    // A record with no width or height is replaced by the defaults when the dialog ends with OK.
    Record empty(57, 0);
    EXPECT_EQ(show(empty, [&](win::Dialog dialog) { driver.click(dialog.child(ids::kOk)); }), 0u);
    EXPECT_EQ(empty, defaults());
}

TEST_F(SettingsDialog, WithoutAHelpLibraryTheDialogRunsWithoutHelpAndSaysWhy)
{
    expectHelpOnlyWithItsLibraries(kName, ids::kMain, ids::kOk, defaults(), {"QORNPSRE.HLP", "RQPAHLP.HLP"},
                                   "scan settings, or their help, could not be shown");
}

TEST_F(SettingsDialog, SaveAsIsOfferedOnlyWhenTheProgramAsks)
{
    const auto setEnv = scanner.module.entry<entry::SetEnv>("SCANSETENV");
    ASSERT_TRUE(setEnv);
    Record record = defaults();
    // This dialog must come before the SetEnv call below, since it checks the button's state while
    // nothing has asked for it.
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       EXPECT_FALSE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(ids::kOk));
                   }),
              0u);
    u16 on = 1;
    ASSERT_EQ((*setEnv)(kName, 2, &on), 0u);
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       EXPECT_TRUE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(ids::kResolutions[2]));
                       driver.click(dialog.child(ids::kSaveAs));
                   }),
              kSavedAs);
    // The defaults hold code 2, so a 0 here can only come from the click on the button at index 2.
    // The buttons' order is the reverse of the codes'.
    EXPECT_EQ(record[54], 0) << "save as keeps the settings too";
}

TEST_F(SettingsDialog, ButtonsBarsAndUnitsCoupleAsTheScannerNeeds)
{
    using S = win::ScrollCommand;
    // One run of the dialog: work operates the controls and checks what they show, and expect
    // checks the record after OK.
    struct Case {
        const char* name;
        std::function<void(SettingsDialog&, win::Dialog)> work;
        std::function<void(const Record&)> expect;
    };
    const Case cases[] = {
        {"each resolution button gives its code, and grey clears the colour flag",
         [](SettingsDialog& t, win::Dialog d) {
             t.driver.click(d.child(ids::kResolutions[2]));
             t.driver.click(d.child(ids::kResolutions[1]));
             t.driver.click(d.child(ids::kGrey));
         },
         [](const Record& r) {
             EXPECT_EQ(r[54], 1);
             EXPECT_EQ(r[56], 0);
         }},
        {"a wider offset narrows the area, a longer area moves its top up",
         [](SettingsDialog& t, win::Dialog d) {
             // Offset and width share 40 tenths, so an offset of 10 leaves 30, shown as 3.0.
             t.scroll(d, ids::kAreaLeft, S::SliderPosition, 10);
             EXPECT_EQ(t.shown(d, ids::kAreaWidth), "3.0");
             // Top and height share 60 tenths. A top of 30 cuts the height from 40 to 30.
             t.scroll(d, ids::kAreaTop, S::SliderPosition, 30);
             EXPECT_EQ(t.shown(d, ids::kAreaHeight), "3.0");
             // Growing the height past the room below pushes the top up instead of stopping. After
             // four pages the height is 60 and the top 0.
             for (int step = 0; step < 4; ++step)
                 t.scroll(d, ids::kAreaHeight, S::PageForward);
             EXPECT_EQ(t.shown(d, ids::kAreaTop), "0.0");
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 44), 10);
             EXPECT_EQ(little(r, 48), 30);
             EXPECT_EQ(little(r, 46), 0);
             EXPECT_EQ(little(r, 50), 60);
         }},
        {"centimetres show tenths of an inch times 2.54, and bars stop at their ends",
         [](SettingsDialog& t, win::Dialog d) {
             t.scroll(d, ids::kAreaLeft, S::SliderPosition, 1);
             t.driver.click(d.child(ids::kCentimetres));
             // The display cuts off and does not round: 1 tenth is 0.254 cm and shows 0.2, and 40
             // tenths are 10.16 cm and show 10.1.
             EXPECT_EQ(t.shown(d, ids::kAreaLeft), "0.2");
             EXPECT_EQ(t.shown(d, ids::kAreaHeight), "10.1");
             // The offset of 1 has already cut the width from 40 to 39, and this step makes it 38.
             // Moving the offset back to 0 does not widen the area again, and the second step back
             // stays at 0.
             t.scroll(d, ids::kAreaWidth, S::LineBack);
             t.scroll(d, ids::kAreaLeft, S::LineBack);
             t.scroll(d, ids::kAreaLeft, S::LineBack);
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 52), 1);
             EXPECT_EQ(little(r, 44), 0);
             EXPECT_EQ(little(r, 48), 38);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh defaults, so none depends on the edits of the one before.
        Record record = defaults();
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           c.work(*this, dialog);
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        c.expect(record);
    }
}

} // namespace
} // namespace lumaris::drivers::photo
