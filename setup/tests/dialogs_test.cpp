// The set-up's questions before its work, answered as a user would.
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "setup/first-time/dialogs.h"
#include "setup/first-time/texts.h"
#include "tests/support/store_machine.h"

#include <atomic>

namespace lumaris::test {
namespace {

using setup::ServicesWait;

class SetUpDialogs : public BaseMachine {
protected:
    /// Runs the services-wait dialog until `answer` has acted on it.
    ServicesWait waitForServices(const std::function<void(win::Dialog)>& answer)
    {
        std::atomic<ServicesWait> result = ServicesWait::Up;
        std::atomic<bool> ended = false;
        const win::Driver::Thread ui{[&] {
            result = setup::waitForServices();
            ended = true;
        }};
        answer(driver.waitForDialog(setup::kServicesWaitDialog));
        EXPECT_TRUE(driver.waitUntil([&] { return ended.load(); }));
        return result;
    }

    win::Driver driver;
};

TEST_F(SetUpDialogs, TheServicesWaitTriesAtEachTickUntilTheServerAnswersOrTheTenthFailure)
{
    EXPECT_EQ(waitForServices([&](win::Dialog dialog) {
                  for (int tick = 1; tick <= 10; ++tick)
                      ASSERT_TRUE(driver.fireTimer(dialog, setup::kServicesWaitTimer)) << tick;
              }),
              ServicesWait::GaveUp);
    EXPECT_EQ(driver.alarmCount(), 10) << "each try beeps";

    EXPECT_EQ(waitForServices([&](win::Dialog dialog) { driver.click(dialog.child(win::kDialogCancel)); }),
              ServicesWait::Cancelled);

    std::optional<Process> server;
    EXPECT_EQ(waitForServices([&](win::Dialog dialog) {
                  ASSERT_TRUE(driver.fireTimer(dialog, setup::kServicesWaitTimer));
                  installObjectStore();
                  server = startObjectServer();
                  ASSERT_TRUE(driver.fireTimer(dialog, setup::kServicesWaitTimer));
              }),
              ServicesWait::Up);
}

TEST_F(SetUpDialogs, TheDataDriveIsALetterAndAColonAndComesInCapitals)
{
    std::optional<std::string> drive;
    std::atomic<bool> ended = false;
    const win::Driver::Thread ui{[&] {
        drive = setup::askDataDrive({});
        ended = true;
    }};
    const win::Dialog dialog = driver.waitForDialog(setup::kDataDriveDialog);
    const win::EntryField entry{dialog.child(setup::kDataDriveEntry)};
    const win::Window ok = dialog.child(win::kDialogOk);
    EXPECT_EQ(entry.text(), "C:") << "proposed";
    EXPECT_TRUE(ok.isEnabled());

    const struct {
        std::string_view typed;
        std::string_view shown;
        bool accepted;
    } cases[] = {{"e", "e", false}, {"1:", "1:", false}, {"e:x", "e:", true}, {"", "", false}};
    driver.click(entry);
    for (const auto& [typed, shown, accepted] : cases) {
        entry.selectAll();
        driver.press(win::Key::Delete);
        driver.type(typed);
        EXPECT_EQ(entry.text(), shown) << typed;
        EXPECT_EQ(ok.isEnabled(), accepted) << typed;
    }

    driver.type("1:\n");
    EXPECT_FALSE(ended) << "Enter takes no drive that OK refuses";
    entry.selectAll();
    driver.type("d:\n");
    ASSERT_TRUE(driver.waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(drive, "D:");
}

} // namespace
} // namespace lumaris::test
