// The machine's input hooks, registered by one program and called in another.
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/window/input_hook.h"
#include "platform/window/tests/scripted.h"
#include "tests/support/helper_process.h"

namespace lumaris::win {

namespace {

constexpr HookSpec kProbe{"hook-probe", "HookInput", "HookSend"};

/// Registers the probe, and then does what the test says: "remove" or "register".
HELPER_PROCESS(registerProbe)
{
    kernel::attachToMachine();
    if (failed(registerInputHook(kProbe)))
        return 1;
    test::tellParent("registered");
    for (std::string order = test::awaitParent(); !order.empty(); order = test::awaitParent()) {
        const kernel::Error done = order == "remove" ? removeInputHook() : registerInputHook(kProbe);
        test::tellParent(failed(done) ? "failed" : order);
    }
    return 0;
}

struct Seen {
    int inputs = 0;
    int sends = 0;
    Window window;
    KeyEvent key;
};

/// What the probe has been shown in this process; nothing while it is not loaded here.
Seen seen()
{
    const auto module = kernel::Module::findLoaded("HOOK-PROBE");
    if (!module)
        return {};
    using SeenEntry = void(int*, int*, u32*, u16*, u16*, u16*);
    Seen result;
    u32 window = 0;
    (*module->entry<SeenEntry>("HookSeen"))(&result.inputs, &result.sends, &window, &result.key.flags,
                                            &result.key.character, &result.key.scanCode);
    result.window = Window{window};
    return result;
}

TEST(InputHook, RunsInAProgramStartedBeforeAndEndsWithItsRegistrar)
{
    Driver driver;
    std::vector<KeyEvent> arrived;
    const Window client = scriptedFrame([&](const Message& m) {
                              if (m.id == msg::kKey)
                                  arrived.push_back(KeyEvent::from(m));
                              return kPass;
                          }).client();
    driver.press('a');
    EXPECT_EQ(seen().inputs, 0);

    test::Process registrar = test::Process::helper("registerProbe");
    ASSERT_EQ(registrar.readLine(), "registered");
    arrived.clear();
    driver.press(Key::F10, key::kCtrl);
    Seen hooked = seen();
    EXPECT_EQ(hooked.inputs, 2); // the press and the release
    EXPECT_EQ(hooked.sends, 0);
    EXPECT_EQ(hooked.window, client);
    EXPECT_EQ(hooked.key.scanCode, 68);
    EXPECT_EQ(hooked.key.character, 0);
    EXPECT_EQ(hooked.key.flags, (key::kVirtual | key::kCtrl | key::kRelease));
    // The window gets the message as it was.
    ASSERT_EQ(arrived.size(), 2U);
    EXPECT_EQ(arrived[0].pressed(), Key::F10);
    EXPECT_EQ(arrived[0].scanCode, 68);

    registrar.writeLine("remove");
    ASSERT_EQ(registrar.readLine(), "remove");
    driver.press('a', key::kCtrl);
    EXPECT_EQ(seen().inputs, 2);

    registrar.writeLine("register");
    ASSERT_EQ(registrar.readLine(), "register");
    driver.press('a', key::kCtrl);
    hooked = seen();
    EXPECT_EQ(hooked.inputs, 4);
    EXPECT_EQ(hooked.key.scanCode, 30);
    EXPECT_EQ(hooked.key.character, 0); // Ctrl+A types nothing

    registrar.kill();
    driver.press('a', key::kCtrl);
    EXPECT_EQ(seen().inputs, 4);
}

TEST(InputHook, TakesOnlyModulesOfTheInstallationThatHaveBothEntries)
{
    const std::string longName(100, 'x');
    const std::pair<HookSpec, kernel::Error> cases[] = {
        {{"no-such-module", "HookInput", "HookSend"}, kernel::Error::NotFound},
        {{"lib/hook-probe", "HookInput", "HookSend"}, kernel::Error::BadName},
        {{"hook-probe", "HookInput", "NoSuchEntry"}, kernel::Error::EntryNotFound},
        {{"hook-probe", "", "HookSend"}, kernel::Error::BadName},
        {{"hook-probe", longName, "HookSend"}, kernel::Error::NameTooLong},
    };
    for (const auto& [spec, expected] : cases)
        EXPECT_EQ(registerInputHook(spec), expected) << spec.module << ' ' << spec.inputEntry;
    EXPECT_EQ(removeInputHook(), kernel::Error::None);
}

} // namespace

} // namespace lumaris::win
