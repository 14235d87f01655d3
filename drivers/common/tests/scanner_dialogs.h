// What the scanner drivers' dialog tests share: the driver loaded and started from a frame of a thread of
// its own, which owns each settings dialog that runs there while the test works it.
#pragma once

#include "drivers/common/tests/system_menu.h"
#include "outside/capture/scan_driver.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/window/controls.h"
#include "platform/window/driver.h"
#include "platform/window/events.h"
#include "platform/window/frame.h"
#include "platform/window/help.h"
#include "platform/window/queue.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris::drivers {

class ScannerDialogs {
public:
    /// The help libraries of every scanner's settings, where an installation puts them: on DPATH.
    static constexpr const char* kHelpLibraries[] = {"QORNJXRE.HLP", "QORNHORE.HLP", "QORN74RE.HLP",
                                                     "QORNPSRE.HLP", "RQPAHLP.HLP"};

    static std::string helpCopy(std::string_view library) { return "C:\\" + std::string{library}; }

    static void installHelp(std::string_view library)
    {
        ASSERT_EQ(kernel::copyFile(kernel::joinPath(kernel::dataDirectory(), library), helpCopy(library)),
                  kernel::Error::None);
    }

    /// Loads `library` and starts it from the dialogs' thread; call under ASSERT_NO_FATAL_FAILURE.
    void start(const char* library)
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ASSERT_EQ(kernel::setMachineVariable(kernel::kDataPathVariable, "C:\\"), kernel::Error::None);
        for (const char* help : kHelpLibraries)
            ASSERT_NO_FATAL_FAILURE(installHelp(help));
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

    /// With every one of `libraries` the dialog has its help, and nothing is recorded. Without one, missing
    /// or unreadable, it runs all the same, without help, and the driver's last error gives `text`.
    void expectHelpOnlyWithItsLibraries(const char* device, u16 dialogId, u16 ok,
                                        const std::vector<u8>& defaults,
                                        std::initializer_list<std::string_view> libraries, const char* text)
    {
        namespace t = kernel::testing;
        const auto lastError = [&] {
            char said[200] = {};
            const u32 code = scanner.lastError(said, sizeof said);
            return code == 0 ? std::string{said} : "code " + std::to_string(code);
        };
        const auto run = [&](bool helped) {
            std::vector<u8> record = defaults;
            EXPECT_EQ(show(device, dialogId, record,
                           [&](win::Dialog dialog) {
                               EXPECT_EQ(static_cast<bool>(win::HelpInstance::of(dialog)), helped);
                               driver.click(dialog.child(ok));
                           }),
                      0u);
            EXPECT_EQ(record, defaults) << "the dialog works as before";
        };
        run(true);
        EXPECT_EQ(lastError(), "code 24849") << "0x6111: nothing was recorded";
        for (const std::string_view library : libraries) {
            ASSERT_EQ(kernel::deleteFile(helpCopy(library)), kernel::Error::None);
            run(false);
            EXPECT_THAT(lastError(), ::testing::HasSubstr(text)) << library << " missing";
            ASSERT_NO_FATAL_FAILURE(installHelp(library));

            t::injectFault({.lasting = true, .site = t::FaultSite::Read, .pathPart = std::string{library}});
            run(false);
            EXPECT_TRUE(t::faultHappened()) << library;
            t::clearFault();
            EXPECT_THAT(lastError(), ::testing::HasSubstr(text)) << library << " unreadable";
        }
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
