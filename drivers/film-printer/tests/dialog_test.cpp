// The film printer's settings dialog as a user works it, on the window layer's driver.
#include "drivers/common/tests/system_menu.h"
#include "drivers/film-printer/dialog_ids.h"
#include "drivers/page-printer/printer.h"
#include "platform/kernel/machine.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

namespace lumaris::drivers::film {
namespace {

namespace ids = dialog;
using Record = std::vector<u8>;

constexpr const char* kName = "POLAROID-VIP";
// What PrintParmsDlg answers when the dialog ends by Cancel, Escape or its close message; the
// record is then left untouched.
constexpr u32 kCancelled = 0x6007;
constexpr u32 kSavedAs = 0x601B;

/// A frame of its own thread owns the dialog, which runs there while the test works it.
class SettingsDialog : public ::testing::Test {
public:
    // The anchor, the frame and PrintInit all belong to the window thread, so they are made in its
    // start-up work. The test thread waits for idle before it reads started.
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ui = std::make_unique<win::Driver::Thread>([this] {
            anchor.emplace();
            owner = win::createFrame({.title = "Printing"});
            owner.place({40, 40, 500, 300});
            owner.activate();
            started = PrintInit();
        });
        ASSERT_TRUE(driver.waitForIdle());
        ASSERT_EQ(started, 0u);
    }

    void TearDown() override
    {
        // PrintFree and the frame's end run on the thread that made them, and only then does the
        // thread itself go.
        ui->run([this] {
            PrintFree();
            owner.destroy();
        });
        ui.reset();
    }

    // Returns PrintParmsDlg's answer. That call blocks the window thread until the dialog ends, so
    // work runs on the test thread and has to end the dialog itself.
    u32 show(Record& record, const std::function<void(win::Dialog)>& work)
    {
        // Set after answer is written, so once the test thread sees true it can read the plain
        // answer.
        std::atomic<bool> ended = false;
        u32 answer = 0;
        ui->run([&] {
            answer = PrintParmsDlg(kName, record.data());
            ended = true;
        });
        const win::Dialog shown = driver.waitForDialog(ids::kMain);
        EXPECT_TRUE(shown.alive());
        if (shown.alive()) {
            // The system menu is checked before work, which ends the dialog.
            expectMoveAndCloseOnly(shown);
            work(shown);
        }
        EXPECT_TRUE(driver.waitUntil([&] { return ended.load(); }));
        return answer;
    }

    void screenshot(win::Window dialog, const std::string& name) const
    {
        if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
            driver.saveScreenshot(dialog, std::string{pictures} + "/" + name + ".png");
    }

    // A zeroed record with parameter 0 and no value is how a caller asks PrintSetParm for the
    // defaults.
    static Record defaults()
    {
        Record record(56);
        EXPECT_EQ(PrintSetParm(kName, record.data(), 0, nullptr), 0u);
        return record;
    }

    win::Driver driver;
    std::unique_ptr<win::Driver::Thread> ui;
    win::Frame owner;
    std::optional<win::AnchorBlock> anchor;
    // Starts as a failure, so SetUp passes only if PrintInit really ran and answered 0.
    u32 started = 1;
};

TEST_F(SettingsDialog, OkAtOnceCancelEscapeAndCloseLeaveTheRecordByteForByte)
{
    Record record = defaults();
    record[20] = 0x5A; // the caller's own bytes go back as they came
    const Record before = record;
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       screenshot(dialog, "film-printer-settings");
                       EXPECT_TRUE(win::Button{dialog.child(ids::kScaled)}.isChecked());
                       EXPECT_TRUE(win::Button{dialog.child(ids::kFirstByte)}.isChecked()) << "0xFF";
                       driver.click(dialog.child(ids::kOk));
                   }),
              0u);
    EXPECT_EQ(record, before);
    const std::function<void(win::Dialog)> endings[] = {
        [&](win::Dialog dialog) { driver.click(dialog.child(ids::kCancel)); },
        [&](win::Dialog) { driver.press(win::Key::Escape); },
        [&](win::Dialog dialog) { dialog.post(win::msg::kClose); },
    };
    for (const auto& end : endings) {
        EXPECT_EQ(show(record,
                       [&](win::Dialog dialog) {
                           // Both settings are changed first, so an equal record afterwards shows
                           // the changes were dropped, not that none were made.
                           driver.click(dialog.child(ids::kUnscaled));
                           driver.click(dialog.child(ids::kFirstByte));
                           end(dialog);
                       }),
                  kCancelled);
        EXPECT_EQ(record, before);
    }
    // A record of zeros counts as not filled in: OK turns it into the defaults rather than keeping
    // zeros.
    Record empty(56, 0);
    EXPECT_EQ(show(empty, [&](win::Dialog dialog) { driver.click(dialog.child(ids::kOk)); }), 0u);
    EXPECT_EQ(empty, defaults());
}

TEST_F(SettingsDialog, TheScaleAndTheFirstByteGoBackAndSaveAsOnlyWhenAsked)
{
    Record record = defaults();
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       EXPECT_FALSE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(ids::kUnscaled));
                       driver.click(dialog.child(ids::kFirstByte));
                       driver.click(dialog.child(ids::kOk));
                   }),
              0u);
    // The scale is a 16-bit value, low byte first. It went from 1 to 0 with the click on unscaled,
    // as byte 44 went from 0xFF to 0x00.
    EXPECT_EQ(record[54] | record[55] << 8, 0);
    EXPECT_EQ(record[44], 0x00) << "every bit turned over";
    u16 on = 1;
    // Environment value 2 is what enables Save As; before this call the button was greyed.
    ASSERT_EQ(PrintSetEnv(kName, 2, &on), 0u);
    EXPECT_EQ(show(record,
                   [&](win::Dialog dialog) {
                       // The second dialog opens on the record the first one left, so the
                       // first-byte box starts clear and the scale can go from 0 back to 1.
                       EXPECT_FALSE(win::Button{dialog.child(ids::kFirstByte)}.isChecked());
                       EXPECT_TRUE(dialog.child(ids::kSaveAs).isEnabled());
                       driver.click(dialog.child(ids::kScaled));
                       driver.click(dialog.child(ids::kSaveAs));
                   }),
              kSavedAs);
    EXPECT_EQ(record[54] | record[55] << 8, 1) << "save as keeps the settings too";
}

} // namespace
} // namespace lumaris::drivers::film
