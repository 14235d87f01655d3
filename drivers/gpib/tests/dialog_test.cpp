// The GPIB scanner's settings dialog, in both builds, as a user works it on the window layer's driver.
#include "drivers/common/tests/scanner_dialogs.h"
#include "drivers/gpib/dialog_ids.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/events.h"

#include <functional>

#include <gtest/gtest.h>

namespace lumaris::drivers::gpib {
namespace {

namespace ids = dialog;
using Record = std::vector<u8>;

// What show() returns for Cancel, Escape and a close message alike, whereas OK gives 0.
constexpr u32 kCancelled = 0x6103;
constexpr u32 kSavedAs = 0x611A;

// Reads a field of up to four bytes, lowest byte first, without checking that it lies inside the
// record. A width stored as 25 01 00 00 gives 0x0125, which is 293.
u32 little(const Record& r, size_t at, size_t width)
{
    u32 value = 0;
    // The index is tested before it is decremented, so it runs from width - 1 down to 0 and the
    // unsigned type never has to go below zero.
    for (size_t i = width; i-- > 0;)
        value = value << 8 | r[at + i];
    return value;
}

/// A frame of its own thread owns the dialog, which runs there while the test works it.
class SettingsDialog : public ::testing::TestWithParam<const char*>, public ScannerDialogs {
public:
    // A fatal failure inside start() leaves only start(), so the macro passes it on and the test
    // body is not run. GoogleTest still calls TearDown() then, so stop() has to cope with an
    // incomplete start.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(second() ? "QORNHOTK" : "qornjx45")); }

    void TearDown() override { stop(); }

    static const char* name() { return GetParam(); }
    // The std::string makes this a comparison of characters. Two plain char pointers would compare
    // addresses.
    static bool second() { return name() == std::string{"HOWTEK"}; }

    // Runs the dialog on the record, which is both input and output, while work plays the user.
    // Work has to end the dialog itself, by a button, a key or a message.
    u32 show(Record& record, const std::function<void(win::Dialog)>& work)
    {
        return ScannerDialogs::show(name(), ids::kMain, record, work);
    }

    // The build's name goes into the picture's name, so the second build's run does not overwrite
    // the first one's.
    void screenshot(win::Window dialog, const std::string& picture) const
    {
        ScannerDialogs::screenshot(dialog, picture + "-" + name());
    }

    Record defaults()
    {
        // The vector starts zeroed, so the length word is 0 and the driver fills in its defaults.
        Record record(72);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ(scanner.setParm(name(), record.data(), 0, nullptr), 0u);
        return record;
    }

    /// Defaults, but grey, reversed and an area of its own in centimetres.
    Record ownArea()
    {
        Record record = defaults();
        record[64] = 3;
        // The bits have to suit the pixel type: 8 for grey, 1 for black and white.
        record[65] = 8;
        record[67] = 2;
        record[69] = 2;
        record[70] = 1;
        return record;
    }
};

TEST_P(SettingsDialog, OkAtOnceCancelEscapeAndCloseLeaveTheRecordByteForByte)
{
    // Taken by value, because the elements of an initializer list are const and the dialog writes
    // to its record.
    for (Record record : {defaults(), ownArea()}) {
        const Record before = record;
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           screenshot(dialog, record[69] == 2 ? "gpib-settings-own-area" : "gpib-settings");
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        // For the second record this also shows that a reversed polarity outlasts OK in grey,
        // although choosing grey by hand sets it back to 1.
        EXPECT_EQ(record, before);

        // Each lambda has its own type, so std::function gives the three endings a common one for
        // the array.
        const std::function<void(win::Dialog)> endings[] = {
            [&](win::Dialog dialog) { driver.click(dialog.child(ids::kCancel)); },
            [&](win::Dialog) { driver.press(win::Key::Escape); },
            [&](win::Dialog dialog) { dialog.post(win::msg::kClose); },
        };
        for (const auto& end : endings) {
            EXPECT_EQ(show(record,
                           [&](win::Dialog dialog) {
                               driver.click(dialog.child(ids::kBilevel));
                               driver.click(dialog.child(ids::kResolutions[0]));
                               // Has to come before the scroll, since the area's bars are disabled
                               // while a paper size is chosen.
                               driver.click(dialog.child(ids::kUserArea));
                               scroll(dialog, ids::kAreaWidth, win::ScrollCommand::PageBack);
                               end(dialog);
                           }),
                      kCancelled);
            // The settings were changed before each ending, so an equal record means that they
            // were dropped and not merely never made.
            EXPECT_EQ(record, before);
        }
    }

    // A record whose length word is 0 comes back with the defaults.
    Record empty(72, 0);
    EXPECT_EQ(show(empty, [&](win::Dialog dialog) { driver.click(dialog.child(ids::kOk)); }), 0u);
    EXPECT_EQ(empty, defaults());
}

TEST_P(SettingsDialog, WithoutAHelpLibraryTheDialogRunsWithoutHelpAndSaysWhy)
{
    // The first library differs between the builds, the second is the same for both.
    const std::string_view own = second() ? "QORNHORE.HLP" : "QORNJXRE.HLP";
    expectHelpOnlyWithItsLibraries(name(), ids::kMain, ids::kOk, defaults(), {own, "RQPAHLP.HLP"},
                                   "Help for the scanner settings could not be started");
}

TEST_P(SettingsDialog, OnlyTheSecondBuildOffersSaveAsAndOnlyWhenTheProgramAsks)
{
    Record record = defaults();
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       const win::Window saveAs = dialog.child(ids::kSaveAs);
                       EXPECT_EQ(static_cast<bool>(saveAs), second());
                       // The first build has no such button, so its state may be asked for only
                       // where the child was found.
                       if (saveAs) {
                           EXPECT_FALSE(saveAs.isEnabled());
                       }
                       driver.click(dialog.child(ids::kOk));
                   }),
              0u);
    if (!second())
        return;
    const auto setEnv = scanner.module.entry<entry::SetEnv>("SCANSETENV");
    // Fatal, because the entry is dereferenced in the next step.
    ASSERT_TRUE(setEnv);
    u16 on = 1;
    ASSERT_EQ((*setEnv)(name(), 2, &on), 0u);
    // The same dialog as before, now after the program's request, so the two runs show both states
    // of the button.
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       EXPECT_TRUE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(ids::kGrey));
                       driver.click(dialog.child(ids::kSaveAs));
                   }),
              kSavedAs);
    EXPECT_EQ(record[64], 3) << "save as keeps the settings too";
}

TEST_P(SettingsDialog, ChoicesBarsAndUnitsCoupleAsTheScannerNeeds)
{
    using S = win::ScrollCommand;
    // One row of the table: the starting record, the user's steps and the check after OK. The
    // record function takes the fixture, so a pointer to a member such as defaults() fits.
    struct Case {
        const char* name;
        std::function<Record(SettingsDialog&)> record;
        std::function<void(SettingsDialog&, win::Dialog)> work;
        std::function<void(const Record&)> expect;
    };
    const Case cases[] = {
        {"the buttons map to their settings, whatever their order", &SettingsDialog::defaults,
         [](SettingsDialog& t, win::Dialog d) {
             // Black and white comes before the polarity, whose buttons are disabled until then.
             // Index 2 is the third resolution of 300, 200, 150, 100 and 75.
             for (const u16 id : {ids::kResolutions[2], ids::kBilevel, ids::kPolarities[1],
                                  ids::kSharpness[1].button, ids::kPapers[4].button})
                 t.driver.click(d.child(id));
         },
         [](const Record& r) {
             // One button sets both axes, so the two fields have to agree.
             EXPECT_EQ(little(r, 44, 2), 150u);
             EXPECT_EQ(little(r, 46, 2), 150u);
             EXPECT_EQ(r[64], 4);
             EXPECT_EQ(r[65], 1);
             EXPECT_EQ(r[67], 2);
             EXPECT_EQ(r[66], 4) << "the second sharpness button stands for 4";
             EXPECT_EQ(r[68], 7) << "the fifth paper button stands for size 7";
             EXPECT_EQ(r[69], 1);
         }},
        {"polarity counts only in black and white", &SettingsDialog::defaults,
         [](SettingsDialog& t, win::Dialog d) {
             EXPECT_FALSE(d.child(ids::kPolarities[1]).isEnabled());
             t.driver.click(d.child(ids::kBilevel));
             EXPECT_TRUE(d.child(ids::kPolarities[1]).isEnabled());
             t.driver.click(d.child(ids::kPolarities[1]));
             t.driver.click(d.child(ids::kGrey));
             EXPECT_FALSE(d.child(ids::kPolarities[1]).isEnabled());
         },
         [](const Record& r) {
             EXPECT_EQ(r[64], 3);
             EXPECT_EQ(r[65], 8);
             // Choosing grey took back the 2 that the click on the second polarity had set.
             EXPECT_EQ(r[67], 1);
         }},
        {"the own area enables its bars and a paper size takes them away, leaving the area as it was",
         &SettingsDialog::defaults,
         [](SettingsDialog& t, win::Dialog d) {
             EXPECT_FALSE(d.child(ids::kAreaWidth.bar).isEnabled());
             EXPECT_FALSE(d.child(ids::kCentimetres).isEnabled());
             t.driver.click(d.child(ids::kUserArea));
             for (const ids::Bar bar : {ids::kAreaLeft, ids::kAreaTop, ids::kAreaWidth, ids::kAreaHeight})
                 EXPECT_TRUE(d.child(bar.bar).isEnabled());
             EXPECT_TRUE(d.child(ids::kCentimetres).isEnabled());
             EXPECT_FALSE(d.child(ids::kAreaWidth.text).isEnabled()) << "the fields only show";
             // The narrower width and the centimetres are there for the paper size to undo: the
             // record ends with 293 and unit 0.
             t.scroll(d, ids::kAreaWidth, S::PageBack);
             t.driver.click(d.child(ids::kCentimetres));
             t.driver.click(d.child(ids::kPapers[1].button));
             EXPECT_FALSE(d.child(ids::kAreaWidth.bar).isEnabled());
         },
         [](const Record& r) {
             EXPECT_EQ(r[69], 1);
             EXPECT_EQ(r[68], 2);
             EXPECT_EQ(little(r, 56, 4), 293u);
             EXPECT_EQ(little(r, 70, 2), 0u);
         }},
        {"a wider area moves the left edge, and a lower top shortens the area", &SettingsDialog::ownArea,
         [](SettingsDialog& t, win::Dialog d) {
             // The record starts in centimetres, and the texts expected below are in inches.
             t.driver.click(d.child(ids::kInches));
             // Narrowing the area first makes room for the left edge to move to 10.
             t.scroll(d, ids::kAreaWidth, S::SliderPosition, 100);
             t.scroll(d, ids::kAreaLeft, S::SliderPosition, 10);
             // From 10, a width of 293 would end at 303. The left edge gives way to 3, so that the
             // area ends at 296, and 3 times 0.04 shows as 0.12.
             t.scroll(d, ids::kAreaWidth, S::SliderPosition, 293);
             EXPECT_EQ(t.shown(d, ids::kAreaLeft), "0.12");
             EXPECT_EQ(t.shown(d, ids::kAreaWidth), "11.72");
             t.scroll(d, ids::kAreaTop, S::PageForward);
             t.scroll(d, ids::kAreaTop, S::LineForward);
             // The top is now at 61 and the height has shrunk to 374, ending at 435 together. 374
             // times 0.04 is 14.96.
             EXPECT_EQ(t.shown(d, ids::kAreaHeight), "14.96");
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 48, 4), 3u);
             EXPECT_EQ(little(r, 56, 4), 293u);
             EXPECT_EQ(little(r, 52, 4), 61u);
             EXPECT_EQ(little(r, 60, 4), 374u);
             EXPECT_EQ(little(r, 70, 2), 0u);
         }},
        {"centimetres show the units times 0.04 times 2.54, and bars stop at their ends",
         &SettingsDialog::ownArea,
         [](SettingsDialog& t, win::Dialog d) {
             // 293 units are 11.72 inches or 29.7688 cm, shown rounded to two places. 3 units are
             // 0.3048 cm.
             EXPECT_EQ(t.shown(d, ids::kAreaWidth), "29.77");
             EXPECT_EQ(t.shown(d, ids::kAreaLeft), "0.30");
             t.scroll(d, ids::kAreaHeight, S::PageForward);
             t.scroll(d, ids::kAreaLeft, S::LineBack);
             // 425 units are 17 inches, which is 43.18 cm. The left edge stays at 3 despite the
             // step back.
             EXPECT_EQ(t.shown(d, ids::kAreaHeight), "43.18");
             EXPECT_EQ(t.shown(d, ids::kAreaLeft), "0.30");
         },
         [](const Record& r) {
             EXPECT_EQ(little(r, 60, 4), 425u);
             EXPECT_EQ(little(r, 48, 4), 3u);
             EXPECT_EQ(little(r, 70, 2), 1u);
         }},
    };
    for (const Case& c : cases) {
        // All cases share one test, so the trace puts the case's name into a failure's message.
        SCOPED_TRACE(c.name);
        Record record = c.record(*this);
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           c.work(*this, dialog);
                           driver.click(dialog.child(ids::kOk));
                       }),
                  0u);
        c.expect(record);
    }
}

// Runs each test once per build. second() compares with the last name only, so any further name
// here would be treated as the first build.
INSTANTIATE_TEST_SUITE_P(Builds, SettingsDialog, ::testing::Values("SHARP", "HOWTEK"));

} // namespace
} // namespace lumaris::drivers::gpib
