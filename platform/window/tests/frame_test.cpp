// Frames, their geometry, the focus and the menus.
#include "platform/window/tests/scripted.h"

#include <atomic>
#include <future>

namespace lumaris::win {

namespace {

constexpr u16 kFrameId = 12;
constexpr u16 kPageMenu = 1001;
constexpr u16 kNext = 1003;
constexpr u16 kDelete = 1006;

class Frames : public testing::Test {
protected:
    Frames()
    {
        resources.addMenu(kFrameId, {submenu(kPageMenu, "~Page",
                                             {menuItem(kNext, "~Next"), menuItem(kDelete, "~Delete")})});
        resources.addAccelerators(kFrameId, {{KeyEvent::of('d', key::kCtrl), kDelete}});
    }

    /// Logs activation and focus under a name.
    Script watcher(const std::string& name)
    {
        return [this, name](const Message& m) {
            if (m.id == msg::kActivate)
                log.push_back(name + (ActivateEvent::from(m).active ? " active" : " inactive"));
            if (m.id == msg::kFocus)
                log.push_back(name + (FocusEvent::from(m).gained ? " gains" : " loses"));
            return kPass;
        };
    }

    Driver driver;
    Resources resources;
    Log log;
};

TEST_F(Frames, ClientSizeFollowsFromTheMeasures)
{
    bool sawScrollBar = false;
    const Frame top = scriptedFrame(
        [&](const Message& m) {
            sawScrollBar |= m.id == msg::kCreate && Frame{m.window.parent()}.verticalScrollBar();
            return m.id == msg::kUser ? std::optional<Answer>{42} : kPass;
        },
        {.flags = frame::kTitleBar | frame::kSizingBorder | frame::kVerticalScroll});
    const Size client{500 - 2 * metric::kSizingBorder - metric::kScrollBarThickness,
                      400 - 2 * metric::kSizingBorder - metric::kTitleBarHeight};
    EXPECT_TRUE(sawScrollBar);
    EXPECT_EQ(top.client().size(), client);
    EXPECT_EQ(top.sizeForClient(client), top.size());
    EXPECT_EQ(top.send(msg::kUser), Answer{42});
    EXPECT_EQ(driver.grab(top).size(), (Size{client.width + metric::kScrollBarThickness, client.height}));

    // A hidden bar leaves its room to the client until it shows again, and so does one that is gone.
    const int wider = client.width + metric::kScrollBarThickness;
    top.verticalScrollBar().hide();
    EXPECT_EQ(top.client().size().width, wider);
    EXPECT_EQ(top.sizeForClient(top.client().size()), top.size());
    top.verticalScrollBar().show();
    EXPECT_EQ(top.client().size(), client);
    top.verticalScrollBar().destroy();
    EXPECT_EQ(top.client().size().width, wider);
}

TEST_F(Frames, ASizeHandlerMayResizeItsFrame)
{
    std::vector<Size> oldSizes;
    const Frame top = scriptedFrame([&](const Message& m) {
        if (m.id == msg::kSize) {
            oldSizes.push_back(SizeEvent::from(m).oldSize);
            if (m.window.size().width < 600)
                m.window.parent().resize({700, 400});
        }
        return kPass;
    });
    EXPECT_EQ(top.size(), (Size{700, 400}));
    EXPECT_EQ(top.sizeForClient(top.client().size()), top.size());
    top.resize({700, 400});
    ASSERT_EQ(oldSizes.size(), 2U);
    EXPECT_EQ(oldSizes.front(), Size{});
}

TEST_F(Frames, InnerFramesRememberWhereTheyWere)
{
    const Frame top = scriptedFrame();
    const Rect rect{20, 30, 200, 150};
    const Frame inner = scriptedFrame({}, {.parent = top.client()}, rect);
    inner.maximize();
    top.resize({640, 480});
    EXPECT_EQ(inner.rect(), top.client().bounds());
    inner.minimize();
    EXPECT_TRUE(inner.isMinimized());
    EXPECT_EQ(inner.restoreRect(), rect);
    inner.restore();
    EXPECT_EQ(inner.rect(), rect);
}

TEST_F(Frames, InnerFramesKeepTheirPlaceFromTheTopWhenTheirParentChangesHeight)
{
    const Frame top = scriptedFrame();
    const Window client = top.client();
    const Rect rect{20, 30, 200, 150};
    const Frame inner = scriptedFrame({}, {.parent = client}, rect);
    const Frame folded = scriptedFrame({}, {.parent = client}, rect);
    folded.minimize();
    const Rect minimized = folded.rect();
    const int fromTop = client.size().height - inner.rect().top();
    for (const int height : {top.size().height + 100, top.size().height - 50}) {
        top.resize({top.size().width, height});
        EXPECT_EQ(client.size().height - inner.rect().top(), fromTop) << height;
        EXPECT_EQ(inner.rect().size(), rect.size());
        EXPECT_EQ(inner.rect().x, rect.x);
        // A minimised one stays in its row along the bottom.
        EXPECT_EQ(folded.rect(), minimized);
    }
}

TEST_F(Frames, AnInnerFrameAsWideAsItsTitleNeedsShowsTheWholeTitle)
{
    const Frame top = scriptedFrame();
    const Icon icon{{{.path = roundedRectPath(4, 4, 40, 40, 6), .fill = kBlack}}};
    struct Case {
        u32 flags;
        const Icon* icon;
        int buttons;
    } const cases[] = {
        {frame::kTitleBar | frame::kSizingBorder | frame::kMinMax, nullptr, 3},
        {frame::kTitleBar | frame::kBorder | frame::kIcon, &icon, 1},
    };
    for (const Case& c : cases) {
        const Frame inner = scriptedFrame(
            {}, {.parent = top.client(), .flags = c.flags, .title = "Values to mend"}, {10, 10, 400, 120});
        inner.setIcon(c.icon);
        const int width = inner.widthForTitle();
        ASSERT_LT(width, 400);
        // The title starts at the left, so left of the buttons the title bar looks as in a wide frame,
        // unless the title had to be cut.
        const auto titleBar = [&](int frameWidth, int narrowest) {
            inner.resize({frameWidth, 120});
            const Image picture = driver.grab(inner);
            const int beforeButtons = narrowest - c.buttons * metric::kTitleBarHeight - metric::kSizingBorder;
            std::vector<Color> pixels;
            for (int y = 120 - metric::kTitleBarHeight; y < 120; ++y)
                for (int x = 0; x < beforeButtons; ++x)
                    pixels.push_back(picture.at({x, y}));
            return pixels;
        };
        EXPECT_EQ(titleBar(width, width), titleBar(400, width)) << c.flags;
        EXPECT_NE(titleBar(width - 3, width - 3), titleBar(400, width - 3))
            << c.flags << ": a narrower one must cut it";
        inner.destroy();
    }
}

TEST_F(Frames, TheCloseButtonObeysTheSystemMenu)
{
    int closes = 0;
    const Frame top = scriptedFrame([&](const Message& m) {
        closes += m.id == msg::kClose;
        return kPass;
    });
    const auto closesNow = [&] {
        closes = 0;
        driver.close(top);
        return closes == 1;
    };
    top.client().disable();
    EXPECT_TRUE(closesNow());
    EXPECT_TRUE(top.alive());
    top.systemMenu().disable();
    EXPECT_FALSE(closesNow());
    top.systemMenu().enable();
    top.systemMenu().enableItem(toNumber(SystemCommand::Close), false);
    EXPECT_FALSE(closesNow());
}

TEST_F(Frames, LossComesBeforeGain)
{
    const Frame top = scriptedFrame();
    const Frame first = scriptedFrame(watcher("first"), {.parent = top.client()});
    scriptedFrame(watcher("second"), {.parent = top.client()});
    log.clear();
    driver.click(first.client());
    EXPECT_EQ(log, (Log{"second loses", "second inactive", "first active", "first gains"}));
    EXPECT_EQ(top.client().activeChild(), first);
    EXPECT_EQ(top.client().children().front(), first);

    log.clear();
    Window{}.setFocus();
    EXPECT_EQ(log, Log{"first loses"});
    first.destroy();
    EXPECT_EQ(focusWindow(), top.client());
}

TEST_F(Frames, AHandlerMayMoveTheFocusElsewhere)
{
    const Window client = scriptedFrame().client();
    const Window wanted = scripted(watcher("wanted"), client);
    const Window instead = scripted(watcher("instead"), client);
    scripted(
        [&](const Message& m) {
            if (m.id == msg::kFocus && !FocusEvent::from(m).gained)
                instead.setFocus();
            return kPass;
        },
        client)
        .setFocus();
    wanted.setFocus();
    EXPECT_EQ(log, Log{"instead gains"});
    EXPECT_EQ(focusWindow(), instead);
}

TEST_F(Frames, AMenuBorrowsTheFocusAndIsInitialisedFirst)
{
    bool mayDelete = false;
    const Script watch = watcher("client");
    const Frame top = scriptedFrame(
        [&](const Message& m) {
            if (m.id == msg::kInitMenu)
                Menu{m.second.as<Window>()}.enableItem(kDelete, mayDelete);
            if (const CommandEvent command = CommandEvent::from(m); m.id == msg::kCommand)
                log.push_back(std::to_string(command.id) + (command.byPointer ? " by pointer" : " by key"));
            return watch(m);
        },
        {.resources = &resources, .id = kFrameId});
    EXPECT_FALSE(driver.chooseMenuItem(top, kDelete));
    mayDelete = true;
    log.clear();
    EXPECT_TRUE(driver.chooseMenuItem(top, kDelete));
    EXPECT_EQ(log, (Log{"client loses", "client gains", "1006 by pointer"}));

    log.clear();
    driver.press('p', key::kAlt);
    driver.press(Key::Newline);
    EXPECT_EQ(log, (Log{"client loses", "client gains", "1003 by key"}));
}

TEST_F(Frames, AnInnerFramesAcceleratorComesFirstAndObeysTheOuterMenu)
{
    const auto commands = [this](std::string name) -> Script {
        return [this, name](const Message& m) {
            if (m.id == msg::kCommand)
                log.push_back(name);
            return kPass;
        };
    };
    const Frame top = scriptedFrame(commands("outer"), {.resources = &resources, .id = kFrameId});
    const Frame inner = scriptedFrame(
        commands("inner"),
        {.parent = top.client(), .flags = frame::kAccelerators, .resources = &resources, .id = kFrameId});
    driver.press('d', key::kCtrl);
    inner.removeAccelerators(kDelete, kDelete);
    driver.press('d', key::kCtrl);
    inner.addAccelerators(*resources.accelerators(kFrameId));
    top.menu().enableItem(kDelete, false);
    driver.press('d', key::kCtrl);
    EXPECT_EQ(log, (Log{"inner", "outer"}));
}

TEST_F(Frames, ABlockedThreadDoesNotFreezeAnother)
{
    std::promise<void> release;
    Frame blocked;
    const Driver::Thread other{[&] {
        blocked = scriptedFrame([&](const Message& m) {
            if (m.id == msg::kUser)
                release.get_future().wait();
            return kPass;
        });
    }};
    blocked.post(msg::kUser);

    const auto field = addControl<EntryField>(scriptedFrame().client(), 1);
    field.setFocus();
    field.post(KeyEvent::of('a').message());
    EXPECT_TRUE(driver.waitUntil([&] { return field.text() == "a"; }));
    release.set_value();
}

// A client that ends its frame from its own timer, on a thread that then gets no other message.
TEST_F(Frames, AFrameEndedFromItsClientsTimerGoesWithoutAnotherMessage)
{
    std::atomic<bool> destroyed{false};
    Frame frame;
    const Driver::Thread other{[&] {
        frame = scriptedFrame([&](const Message& m) {
            if (m.id == msg::kTimer)
                Frame::around(m.window).destroy();
            if (m.id == msg::kDestroy)
                destroyed = true;
            return kPass;
        });
        frame.client().startTimer(1, std::chrono::milliseconds{1});
    }};
    EXPECT_TRUE(driver.waitUntil([&] { return destroyed.load(); }));
    EXPECT_FALSE(frame.alive());
}

TEST_F(Frames, TheEndOfTheSessionCanBeCancelled)
{
    Frame top;
    Window named;
    const Driver::Thread thread{[&] {
        top = scriptedFrame();
        named = runMessageLoop().first.as<Window>();
        cancelShutdown();
    }};
    EXPECT_FALSE(driver.endSession());
    EXPECT_EQ(named, top);
}

} // namespace

} // namespace lumaris::win
