// The page scanner's settings dialog as a user works it, on the window layer's driver.
#include "drivers/common/tests/scanner_dialogs.h"
#include "drivers/page-scanner/dialog_ids.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/events.h"

#include <functional>

#include <gtest/gtest.h>

namespace lumaris::drivers::page {
namespace {

namespace ids = dialog;
using Record = std::vector<u8>;

// Works the settings dialog by clicks, keys and scroll commands on a 384-byte record, then judges
// it by the answer of show() and by the record's bytes afterwards. A test takes a fresh record
// from defaults() and hands show() a callback that works the open dialog and ends it with OK,
// Cancel, Escape or Save As. The SettingsDialog fixture supplies the scanner's name and main
// dialog to the shared ScannerDialogs helper, which does the showing. Words of the driver's own
// part are read with little(), those of the window block with big().
constexpr const char* kName = "ZEL7402-1";
// What show() answers for Cancel and Escape alike; OK answers 0.
constexpr u32 kCancelled = 0x6103;
constexpr u32 kSavedAs = 0x611A;

// Low byte first, as the driver keeps its own words: 40 and 0 at offset 372 give 40. Neither
// reader checks that the offset lies inside the record.
u16 little(const Record& r, size_t at)
{
    return static_cast<u16>(r[at] | r[at + 1] << 8);
}

// Shifts the bytes in from the highest down: 00 00 06 00 at offset 66 gives 1,536. A width above 4
// would push the first bytes out of the 32-bit result.
u32 big(const Record& r, size_t at, size_t width)
{
    u32 value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | r[at + i];
    return value;
}

/// A frame of its own thread owns the dialog, which runs there while the test works it.
class SettingsDialog : public ::testing::Test, public ScannerDialogs {
public:
    // A fatal failure inside start() would only return from start(), so the wrapper is needed to
    // end the set-up too and keep the test body from running.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("QORN74")); }

    void TearDown() override { stop(); }

    // This name hides the base class's show(), so the call inside has to be qualified to reach it.
    // The record is passed by reference, and the changes made by OK are read from it afterwards.
    u32 show(Record& record, const std::function<void(win::Dialog)>& work)
    {
        return ScannerDialogs::show(kName, ids::kMain, record, work);
    }

    // Parameter 0 with no value fills the whole record. The check is an EXPECT because a fatal
    // assertion cannot be used in a function that returns a value.
    Record defaults()
    {
        Record record(384);
        EXPECT_EQ(scanner.setParm(kName, record.data(), 0, nullptr), 0u);
        return record;
    }
};

TEST_F(SettingsDialog, OkAtOnceCancelAndEscapeLeaveTheRecordByteForByte)
{
    // The second record differs in depth, so that leaving the bytes alone is checked for a bilevel
    // and for a grey start.
    Record grey = defaults();
    const u16 eight = 8;
    ASSERT_EQ(scanner.setParm(kName, grey.data(), 2, const_cast<u16*>(&eight)), 0u);
    for (Record record : {defaults(), grey}) {
        const Record before = record;
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           // Offset 78 holds the bits per pel, so the two rounds save their
                           // pictures under different names.
                           screenshot(dialog, record[78] == 1 ? "scanner-settings" : "scanner-settings-grey");
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        EXPECT_EQ(record, before);

        for (const bool escape : {false, true}) {
            EXPECT_EQ(show(record,
                           [&](win::Dialog dialog) {
                               // Depth, unit and width are all changed first; without that an
                               // unchanged record would prove nothing about cancelling.
                               driver.click(dialog.child(ids::kGrey4));
                               driver.click(dialog.child(ids::kCentimetres));
                               scroll(dialog, ids::kAreaWidth, win::ScrollCommand::PageBack);
                               if (escape)
                                   driver.press(win::Key::Escape);
                               else
                                   driver.click(dialog.child(ids::kCancel));
                           }),
                      kCancelled);
            EXPECT_EQ(record, before);
        }
    }

    // A record whose length word is 0 comes back with the defaults.
    Record empty(384, 0);
    EXPECT_EQ(show(empty, [&](win::Dialog dialog) { driver.click(dialog.child(ids::kOk)); }), 0u);
    EXPECT_EQ(empty, defaults());
}

TEST_F(SettingsDialog, WithoutAHelpLibraryTheDialogRunsWithoutHelpAndSaysWhy)
{
    expectHelpOnlyWithItsLibraries(kName, ids::kMain, ids::kOk, defaults(), {"QORN74RE.HLP"},
                                   "scan settings, or their help, could not be shown");
}

TEST_F(SettingsDialog, SaveAsIsOfferedOnlyWhenTheProgramAsks)
{
    using SetEnv = u32(const char*, u16, u16*);
    // The entry is looked up by name and may not be there, so it is asserted before the calls
    // below go through it.
    const auto setEnv = scanner.module.entry<SetEnv>("SCANSETENV");
    ASSERT_TRUE(setEnv);
    Record record = defaults();
    // This round has to come before the setting is switched on, since it shows the button greyed
    // without it.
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
                       driver.click(dialog.child(ids::kSaveAs));
                   }),
              kSavedAs);
}

TEST_F(SettingsDialog, BarsUnitsAndOptionsCoupleAsTheScannerNeeds)
{
    using S = win::ScrollCommand;
    // One row of the table: `work` operates the dialog but leaves it open, and `expect` reads the
    // record after OK. The lambdas capture nothing, so the fixture is handed to `work` as an
    // argument.
    struct Case {
        const char* name;
        std::function<void(SettingsDialog&, win::Dialog)> work;
        std::function<void(const Record&)> expect;
    };
    const Case cases[] = {
        {"a wider offset narrows the width",
         [](SettingsDialog& t, win::Dialog d) {
             // The default width of 85 tenths gives way to the offset: 40 and 77 together make 117
             // tenths.
             t.scroll(d, ids::kAreaLeft, S::SliderPosition, 40);
             EXPECT_EQ(t.shown(d, ids::kAreaWidth), "7.7");
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 372), 40);
             EXPECT_EQ(little(r, 376), 77);
             // 40 tenths at 200 dpi are 800 pels. The width of 77 tenths is 1,540 pels, cut to
             // 1,536 because that is 192 bytes of eight pels.
             EXPECT_EQ(big(r, 58, 4), 800u);
             EXPECT_EQ(big(r, 66, 4), 1'536u) << "rounded down to whole bytes";
         }},
        {"a longer page moves the top up, and bars stop at their ends",
         [](SettingsDialog& t, win::Dialog d) {
             t.scroll(d, ids::kAreaTop, S::SliderPosition, 100);
             // From 165 the page step and the line step must both end at 170 tenths, and at that
             // length no room is left for a top offset, so it falls from 100 to 0.
             t.scroll(d, ids::kAreaHeight, S::SliderPosition, 165);
             t.scroll(d, ids::kAreaHeight, S::PageForward);
             t.scroll(d, ids::kAreaHeight, S::LineForward);
             EXPECT_EQ(t.shown(d, ids::kAreaTop), "0.0");
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 374), 0);
             EXPECT_EQ(little(r, 378), 170);
             EXPECT_EQ(big(r, 70, 4), 3'400u);
         }},
        {"centimetres show tenths of an inch times 2.54",
         [](SettingsDialog& t, win::Dialog d) {
             t.scroll(d, ids::kAreaLeft, S::SliderPosition, 10);
             t.driver.click(d.child(ids::kCentimetres));
             // Ten tenths are one inch, 2.54 cm, shown as 2.5; the default height of 110 tenths is
             // 27.94 cm, shown as 27.9. Only the display changes with the unit: the record still
             // holds 10 tenths.
             EXPECT_EQ(t.shown(d, ids::kAreaLeft), "2.5");
             EXPECT_EQ(t.shown(d, ids::kAreaTop), "0.0");
             EXPECT_EQ(t.shown(d, ids::kAreaHeight), "27.9");
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 380), 1);
             EXPECT_EQ(little(r, 372), 10);
         }},
        {"the resolution skips what the scanner does not offer",
         [](SettingsDialog& t, win::Dialog d) {
             t.scroll(d, ids::kResolution, S::SliderPosition, 100);
             // The bar's left arrow, as the user presses it.
             const win::Window bar = d.child(ids::kResolution.bar);
             // Two pels in from the left edge at half height lies on the arrow, so this goes
             // through the mouse path instead of a scroll command.
             t.driver.click(bar, win::Point{2, bar.size().height / 2});
             EXPECT_EQ(t.shown(d, ids::kResolution), "75");
             t.scroll(d, ids::kResolution, S::LineBack);
             EXPECT_EQ(t.shown(d, ids::kResolution), "60");
             // 60 is the lowest step, so another step back stays there.
             t.scroll(d, ids::kResolution, S::LineBack);
             EXPECT_EQ(t.shown(d, ids::kResolution), "60");
             t.scroll(d, ids::kResolution, S::LineForward);
             EXPECT_EQ(t.shown(d, ids::kResolution), "75");
             t.scroll(d, ids::kResolution, S::LineForward);
             EXPECT_EQ(t.shown(d, ids::kResolution), "100");
             // Dragging snaps to an offered value: 87 gives 75 but 88 gives 100, and 68 gives 60
             // but 69 gives 75. The pairs run in order on the same bar, and the last one leaves
             // the 150 dpi that the record is checked for.
             for (const auto& [slider, offered] :
                  {std::pair{88, "100"}, {87, "75"}, {69, "75"}, {68, "60"}, {99, "100"}, {150, "150"}}) {
                 t.scroll(d, ids::kResolution, S::SliderTrack, slider);
                 EXPECT_EQ(t.shown(d, ids::kResolution), offered) << slider;
             }
         },
         [](const Record& r) {
             EXPECT_EQ(big(r, 54, 2), 150u);
             EXPECT_EQ(big(r, 56, 2), 150u);
             // 85 tenths at 150 dpi are 1,275 pels, cut to 1,272, which is 159 whole bytes. The
             // size in inches is kept and the pels follow the resolution.
             EXPECT_EQ(big(r, 66, 4), 1'272u) << "8.5 inches at 150 dpi, in whole bytes";
             EXPECT_EQ(big(r, 70, 4), 1'650u);
         }},
        {"threshold, contrast and brightness step by two and show percent",
         [](SettingsDialog& t, win::Dialog d) {
             EXPECT_EQ(t.shown(d, ids::kThreshold), "50");
             t.scroll(d, ids::kThreshold, S::LineForward);
             t.scroll(d, ids::kContrast, S::PageBack);
             t.scroll(d, ids::kBrightness, S::SliderPosition, 255);
             EXPECT_EQ(t.shown(d, ids::kBrightness), "100");
         },
         [](const Record& r) {
             // A line step adds 2, from 128 to 130, and a page step back takes 10, from 128 to
             // 118. The percentage is of the full range of 255, so 128 shows as 50.
             EXPECT_EQ(r[75], 130);
             EXPECT_EQ(r[76], 118);
             EXPECT_EQ(r[74], 255);
         }},
        {"grey enables its options and leaves the bilevel ones",
         [](SettingsDialog& t, win::Dialog d) {
             EXPECT_TRUE(d.child(ids::kOpenBilevelOptions).isEnabled());
             EXPECT_FALSE(d.child(ids::kOpenGreyOptions).isEnabled());
             t.driver.click(d.child(ids::kGrey4));
             EXPECT_FALSE(d.child(ids::kOpenBilevelOptions).isEnabled());
             EXPECT_TRUE(d.child(ids::kOpenGreyOptions).isEnabled());
             t.driver.click(d.child(ids::kOpenGreyOptions));
             // The options open as a dialog of their own, so its controls can be reached only
             // after it has appeared.
             const win::Dialog options = t.driver.waitForDialog(ids::kGreyOptions);
             t.screenshot(options, "scanner-grey-options");
             t.driver.click(options.child(ids::kGreyLevels[2]));
             // This OK closes the options only; the loop's OK on the main dialog is what ends
             // show().
             t.driver.click(options.child(ids::kOk));
             t.driver.click(d.child(ids::kFeederModes[0]));
         },
         [](const Record& r) {
             EXPECT_EQ(r[78], 4);
             EXPECT_EQ(r[77], 2);
             EXPECT_EQ(r[94], 0x82) << "the grey level, with the grey bit";
             EXPECT_EQ(r[382], 0);
         }},
        {"the bilevel options reach the window",
         [](SettingsDialog& t, win::Dialog d) {
             t.driver.click(d.child(ids::kOpenBilevelOptions));
             const win::Dialog options = t.driver.waitForDialog(ids::kBilevelOptions);
             t.screenshot(options, "scanner-bilevel-options");
             for (const u16 id : {ids::kUncompressed, ids::kReversed, ids::kHalftone, ids::kVendorBit7,
                                  ids::kVendorLevels[1]})
                 t.driver.click(options.child(id));
             t.driver.click(options.child(ids::kOk));
         },
         [](const Record& r) {
             // Compression is held twice, in the window block at 84 and in the driver's own part
             // at 383, and both must turn to 0 for uncompressed.
             EXPECT_EQ(r[84], 0);
             EXPECT_EQ(r[383], 0) << "the bilevel choice follows the window's compression";
             EXPECT_EQ(r[81], 131);
             EXPECT_EQ(r[77], 1);
             EXPECT_EQ(r[80], 10);
             EXPECT_EQ(r[94], 0x80);
             EXPECT_EQ(r[97], 0x90);
         }},
        {"cancelled options are dropped, and the halftone stays through OK",
         [](SettingsDialog& t, win::Dialog d) {
             t.driver.click(d.child(ids::kOpenBilevelOptions));
             win::Dialog options = t.driver.waitForDialog(ids::kBilevelOptions);
             t.driver.click(options.child(ids::kHalftone));
             t.driver.press(win::Key::Escape);
             // Escape has to be dealt with before the button is clicked again, so that the next
             // wait finds a newly opened dialog and not the one being closed.
             ASSERT_TRUE(t.driver.waitForIdle());
             t.driver.click(d.child(ids::kOpenBilevelOptions));
             options = t.driver.waitForDialog(ids::kBilevelOptions);
             // The reopened dialog must show line art again, which proves that the halftone click
             // was dropped with the first dialog.
             EXPECT_TRUE(win::Button{options.child(ids::kLineArt)}.isChecked());
             t.driver.click(options.child(ids::kCancel));
         },
         [](const Record& r) {
             EXPECT_EQ(r[77], 0);
             EXPECT_EQ(r[94], 0xB0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each row keeps the changes of one row out of the next.
        Record record = defaults();
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           // A failed ASSERT inside `work` returns from that lambda only, so the
                           // click on OK still follows and the dialog does not stay open.
                           c.work(*this, dialog);
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        c.expect(record);
    }
}

} // namespace
} // namespace lumaris::drivers::page
