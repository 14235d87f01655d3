// The scan-parameters dialogs of the adapter's scanners as a user works them, on the window layer's driver.
#include "drivers/adapter-scanner/dialog_ids.h"
#include "drivers/common/scan_interface.h"
#include "drivers/common/tests/scanner_dialogs.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/events.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris::drivers::vxc {
namespace {

using Record = std::vector<u8>;

constexpr size_t kParmSize = 207;

u16 little(const Record& r, size_t at)
{
    return static_cast<u16>(r[at] | r[at + 1] << 8);
}

u32 longWord(const Record& r, size_t at)
{
    return little(r, at) | u32{little(r, at + 2)} << 16;
}

// The place of the name in kNames is the index into kDialogs, so both tables must keep the same
// order. The name has to be one of the four; another would give index 4, past the last of them.
const dialog::Ids& idsOf(std::string_view model)
{
    constexpr std::string_view kNames[] = {"B&H2115", "B&H2135", "B&H3338", "ZEL8814"};
    return dialog::kDialogs[std::find(std::begin(kNames), std::end(kNames), model) - std::begin(kNames)];
}

class ScanDialog : public ::testing::Test, public ScannerDialogs {
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start("QORNVXCS"));
        // Looked up after start(), which loads the library. The pointer is null when the library
        // has no such entry.
        setEnv = scanner.module.entry<entry::SetEnv>("SCANSETENV").valueOr(nullptr);
    }

    void TearDown() override { stop(); }

    u32 show(const char* model, Record& record, const std::function<void(win::Dialog)>& work)
    {
        return ScannerDialogs::show(model, idsOf(model).dialog, record, work);
    }

    // A fresh record for each use, as setParm fills it with the model's defaults.
    Record defaults(const char* model)
    {
        Record record(kParmSize);
        EXPECT_EQ(scanner.setParm(model, record.data(), 0, nullptr), 0u);
        return record;
    }

    entry::SetEnv* setEnv = nullptr;
};

TEST_F(ScanDialog, CancelAndEscapeLeaveTheRecordAndOkKeepsTheAreaInWholeWords)
{
    for (const char* model : {"B&H2115", "B&H2135", "B&H3338", "ZEL8814"}) {
        SCOPED_TRACE(model);
        const dialog::Ids& ids = idsOf(model);
        Record record = defaults(model);
        const Record before = record;
        std::string picture = std::string{"adapter-scan-settings-"} + model;
        // The picture's name goes without the '&' of the model's name.
        std::erase(picture, '&');
        for (const bool escape : {false, true}) {
            EXPECT_EQ(show(model, record,
                           [&](win::Dialog dialog) {
                               screenshot(dialog, picture);
                               if (model == std::string_view{"B&H2115"}) {
                                   // 1696 pels at 200 dpi.
                                   EXPECT_EQ(shown(dialog, ids.width), "8.48");
                               }
                               // Moves a value first, so that Cancel and Escape have a change to
                               // throw away; without it the comparison below would prove little.
                               scroll(dialog, ids.left, win::ScrollCommand::PageForward);
                               if (escape)
                                   driver.press(win::Key::Escape);
                               else
                                   driver.click(dialog.child(ids.cancel));
                           }),
                      toNumber(ScanCode::DialogCancelled));
            EXPECT_EQ(record, before) << "byte for byte";
        }
    }
    const dialog::Ids& ids = idsOf("B&H2115");
    Record record = defaults("B&H2115");
    EXPECT_EQ(show("B&H2115", record,
                   [&](win::Dialog dialog) {
                       scroll(dialog, ids.left, win::ScrollCommand::PageForward);
                       EXPECT_EQ(shown(dialog, ids.left), "1.00");
                       // The left edge at 1.00 leaves 7.50 of the 8.50 inches that the two may
                       // reach together, so the width shrinks from 8.48.
                       EXPECT_EQ(shown(dialog, ids.width), "7.50") << "the width gave way";
                       driver.click(dialog.child(ids.ok));
                   }),
              0u);
    // OK stores left and width in whole 16-bit words. 1.00 inch is 200 pels, cut to 192; 7.50
    // inches are 1500 pels, cut to 1488, which makes 186 bytes a row. The uncut 1500 is kept at
    // offset 107.
    EXPECT_EQ(little(record, 44), 192) << "200 pels cut to a multiple of 16";
    EXPECT_EQ(little(record, 48), 1488);
    EXPECT_EQ(little(record, 107), 1500);
    EXPECT_EQ(little(record, 54), 186);
    EXPECT_EQ(longWord(record, 57), 200U);
}

TEST_F(ScanDialog, TheWindowGivenAsOwnerOwnsTheDialog)
{
    win::Frame other;
    // Windows are made and destroyed through ui->run, on the thread that serves them. The frame
    // has to last until the dialog has closed, so it is destroyed at the very end.
    ui->run([&] { other = win::createFrame({.title = "Other"}); });
    u16 handle = static_cast<u16>(other.handle());
    // Item 4 takes the owner's window handle as a 16-bit word. It goes before the active window,
    // which would otherwise own the dialog.
    ASSERT_EQ(setEnv("B&H2115", 4, &handle), 0u);
    Record record = defaults("B&H2115");
    EXPECT_EQ(show("B&H2115", record,
                   [&](win::Dialog dialog) {
                       EXPECT_EQ(dialog.owner(), other);
                       driver.click(dialog.child(idsOf("B&H2115").cancel));
                   }),
              toNumber(ScanCode::DialogCancelled));
    ui->run([&] { other.destroy(); });
}

TEST_F(ScanDialog, WithoutAnAnchorBlockOrAWindowToOwnItNoDialogIsShown)
{
    Record record = defaults("B&H2115");
    const Record before = record;
    u32 answer = 0;
    // The new thread has never made an anchor block, so the call fails before it looks for an
    // owner. The join makes `answer` ready to read.
    std::thread{[&] { answer = scanner.parmsDlg("B&H2115", record.data()); }}.join();
    EXPECT_EQ(answer, toNumber(ScanCode::NoAnchorBlock)) << "a thread that made no anchor block";
    char text[80] = {};
    EXPECT_EQ(scanner.lastError(text, sizeof text), 0u);
    EXPECT_STREQ(text, "WinQueryAnchorBlock Failed");

    // This time the call runs on the window thread, which has its anchor block, so it gets as far
    // as looking for an owner. With the fixture's window destroyed there is no active one to fall
    // back on.
    ui->run([&] {
        owner.destroy();
        answer = scanner.parmsDlg("B&H2115", record.data());
    });
    EXPECT_EQ(answer, toNumber(ScanCode::NoOwnerWindow)) << "no window given and none active";
    EXPECT_EQ(scanner.lastError(text, sizeof text), 0u);
    EXPECT_STREQ(text, "WinQueryActiveWindow Failed");
    EXPECT_EQ(record, before);
}

TEST_F(ScanDialog, TheLargeModelsLimitsFollowTheResolution)
{
    const dialog::Ids& ids = idsOf("B&H3338");
    for (const u32 dpi : {300U, 200U}) {
        Record record = defaults("B&H3338");
        const u32 ratio[2] = {dpi, 1};
        // Sets only the horizontal ratio, numerator then denominator; that is enough for the
        // dialog to come up with the matching button checked.
        std::memcpy(record.data() + 57, ratio, 8);
        EXPECT_EQ(show("B&H3338", record,
                       [&](win::Dialog dialog) {
                           screenshot(dialog, "adapter-scan-settings-" + std::to_string(dpi));
                           EXPECT_TRUE(
                               win::Button{dialog.child(dpi == 300 ? ids.resolution300 : ids.resolution200)}
                                   .isChecked());
                           // The position lies beyond the end at either resolution, so each field
                           // stops at its largest value and shows the limit: 17.00 inches are 3400
                           // lines at 200 dpi, 14.00 are 4200 at 300.
                           scroll(dialog, ids.width, win::ScrollCommand::SliderPosition, 30'000);
                           scroll(dialog, ids.height, win::ScrollCommand::SliderPosition, 30'000);
                           EXPECT_EQ(shown(dialog, ids.width), dpi == 300 ? "8.50" : "10.96");
                           EXPECT_EQ(shown(dialog, ids.height), dpi == 300 ? "14.00" : "17.00");
                           driver.click(dialog.child(ids.cancel));
                       }),
                  toNumber(ScanCode::DialogCancelled));
    }
}

TEST_F(ScanDialog, AMillimetreStepMovesByFortyEightTwelveHundredthsOfAnInch)
{
    const dialog::Ids& ids = idsOf("ZEL8814");
    Record record = defaults("ZEL8814");
    EXPECT_EQ(show("ZEL8814", record,
                   [&](win::Dialog dialog) {
                       EXPECT_EQ(shown(dialog, ids.top), "0.00") << "with the decimals of the other lengths";
                       // 2032 pels at 240 dpi are 8.467 inches.
                       EXPECT_EQ(shown(dialog, ids.width), "8.47");
                       driver.click(dialog.child(ids.millimetres));
                       EXPECT_EQ(shown(dialog, ids.top), "0.0");
                       // One step is 48/1200 inch, which is 1.016 mm and shows as 1.0. At 240 dpi
                       // it is 9.6 lines, stored as 10.
                       scroll(dialog, ids.top, win::ScrollCommand::LineForward);
                       EXPECT_EQ(shown(dialog, ids.top), "1.0");
                       driver.click(dialog.child(ids.ok));
                   }),
              0u);
    EXPECT_EQ(little(record, 46), 10) << "48/1200 inch at 240 dpi";
    EXPECT_EQ(little(record, 75), 1) << "the unit chosen";
    // The unit chosen in the dialog is kept apart at offset 75; the unit of the resolution at
    // offset 73 stays inches.
    EXPECT_EQ(little(record, 73), 0);
}

TEST_F(ScanDialog, TheThirdButtonFollowsItsSaveAsFlag)
{
    const dialog::Ids& ids = idsOf("B&H2135");
    Record record = defaults("B&H2135");
    ASSERT_NE(setEnv, nullptr);
    for (const u16 flag : {u16{0}, u16{1}}) {
        u16 value = flag;
        // Item 2 holds the flag for the named model. It is set in both rounds, so neither depends
        // on what was there before.
        ASSERT_EQ(setEnv("B&H2135", 2, &value), 0u);
        const u32 answer = show("B&H2135", record, [&](win::Dialog dialog) {
            screenshot(dialog, "adapter-scan-settings-save-as-" + std::to_string(flag));
            EXPECT_EQ(dialog.child(ids.saveAs).isEnabled(), flag == 1);
            // The disabled button cannot end the dialog, so the round without the flag closes it
            // with OK and expects 0.
            driver.click(dialog.child(flag == 1 ? ids.saveAs : ids.ok));
        });
        EXPECT_EQ(answer, flag == 1 ? toNumber(ScanCode::SavedAs) : 0u);
    }
}

TEST_F(ScanDialog, HelpComesFromTheLibrariesNamedOrElseTheModelsOwnAndWithoutOneTheDialogRunsWithout)
{
    // The machine's help libraries, and one of the program's own, on the data path.
    ASSERT_EQ(kernel::makeDirectories("C:\\HELP"), kernel::Error::None);
    for (const char* library : {"QORN2115.HLP", "QORNADMN.HLP"})
        ASSERT_EQ(kernel::copyFile(kernel::joinPath(kernel::dataDirectory(), library),
                                   kernel::joinPath("C:\\HELP", library)),
                  kernel::Error::None);
    // 3101 is the number of the B&H2115's dialog, by which its panel is found. The text after the
    // bar is what the help window shows.
    ASSERT_EQ(kernel::writeWholeFile("C:\\HELP\\OURS.HLP", "3101: Our scanner\n|Scan the first page only.\n"),
              kernel::Error::None);
    ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\HELP\\"), kernel::Error::None);
    const dialog::Ids& ids = idsOf("B&H2115");
    // The case that names no library must stay first, because a name once set remains for the
    // later rounds. The second case shows that a missing library is passed over for the next in
    // the list; the third, that the model's own help does not step in once names are given.
    const struct {
        const char* named; ///< through ScanSetEnv; null names none
        const char* panel; ///< how the panel that F1 shows begins; null: there is no help
    } cases[] = {
        {nullptr, "The area is measured from the top left corner of the sheet"},
        {"MISSING.HLP OURS.HLP", "Scan the first page only."},
        {"MISSING.HLP", nullptr},
    };
    for (const auto& each : cases) {
        const char* named = each.named;
        const char* panel = each.panel;
        SCOPED_TRACE(named != nullptr ? named : "none named");
        if (named != nullptr) {
            // Item 0 takes a text, the names parted by spaces, though the entry's parameter is a
            // pointer to words.
            ASSERT_EQ(setEnv("B&H2115", 0, reinterpret_cast<u16*>(const_cast<char*>(named))), 0u);
        }
        Record record = defaults("B&H2115");
        EXPECT_EQ(show("B&H2115", record,
                       [&](win::Dialog dialog) {
                           driver.press(win::Key::F1);
                           // The key has to be worked off before the search, or a help window
                           // still on its way would count as none.
                           ASSERT_TRUE(driver.waitForIdle());
                           const win::Window text = driver.find(win::MultiLineField::kClass);
                           if (panel == nullptr) {
                               EXPECT_FALSE(text) << text.text();
                           } else {
                               ASSERT_TRUE(text) << "no help shows";
                               EXPECT_EQ(text.text().rfind(panel, 0), 0U) << text.text();
                           }
                           driver.click(dialog.child(ids.ok));
                       }),
                  0u)
            << "the dialog works with help or without";
        EXPECT_FALSE(driver.find(win::MultiLineField::kClass)) << "the help went with the dialog";
    }
}

} // namespace
} // namespace lumaris::drivers::vxc
