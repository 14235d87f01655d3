// What the scanner drivers' dialog tests share: the driver loaded and started from a frame of a thread of
// its own, which owns each settings dialog that runs there while the test works it.
#pragma once

#include "drivers/common/tests/system_menu.h"
#include "outside/capture/scan_driver.h"
#include "platform/kernel/machine.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/events.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumaris::drivers {

class ScannerDialogs {
public:
    /// Loads `library` and starts it from the dialogs' thread; call under ASSERT_NO_FATAL_FAILURE.
    void start(const char* library)
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        auto loaded = capture::ScanDriver::load(library);
        ASSERT_TRUE(loaded);
        scanner = *loaded;
        ui = std::make_unique<win::Driver::Thread>([this] {
            // A scanning program makes an anchor block before it starts the driver.
            anchor.emplace();
            owner = win::createFrame({.title = "Scanning"});
            owner.place({40, 40, 500, 300});
            owner.activate();
            started = scanner.init();
        });
        ASSERT_TRUE(driver.waitForIdle());
        ASSERT_EQ(started, 0u);
    }

    void stop()
    {
        ui->run([this] {
            scanner.free();
            owner.destroy();
        });
        ui.reset();
    }

    /// Runs `device`'s settings dialog on `record` from the thread, lets `work` work the dialog shown
    /// as `dialogId` and gives the driver's answer once the dialog has ended.
    u32 show(const char* device, u16 dialogId, std::vector<u8>& record,
             const std::function<void(win::Dialog)>& work)
    {
        std::atomic<bool> ended = false;
        u32 answer = 0;
        ui->run([&] {
            answer = scanner.parmsDlg(device, record.data());
            ended = true;
        });
        const win::Dialog shown = driver.waitForDialog(dialogId);
        EXPECT_TRUE(shown.alive());
        if (shown.alive()) {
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

    template <class Bar>
    void scroll(win::Dialog dialog, Bar bar, win::ScrollCommand command, i32 position = 0) const
    {
        dialog.post(win::ScrollEvent{command, position, bar.bar}.message(win::msg::kHorizontalScroll));
        ASSERT_TRUE(driver.waitForIdle());
    }

    template <class Bar>
    std::string shown(win::Dialog dialog, Bar bar) const
    {
        return dialog.child(bar.text).text();
    }

    win::Driver driver;
    std::unique_ptr<win::Driver::Thread> ui;
    win::Frame owner;
    std::optional<win::AnchorBlock> anchor;
    capture::ScanDriver scanner;
    u32 started = 1;
};

} // namespace lumaris::drivers
