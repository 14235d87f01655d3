// What works without a display: queues, the tree, and the stores.
#include "platform/kernel/machine.h"
#include "platform/window/bitmap.h"
#include "platform/window/program_groups.h"
#include "platform/window/tests/scripted.h"
#include "tests/support/helper_process.h"

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

namespace lumaris::win {

using namespace std::chrono_literals;

// Runs as a child process. Its exit code is 0 only when all three checks hold, and what it prints
// is compared word for word by the test below.
HELPER_PROCESS(withoutDisplay)
{
    const MessageQueue queue;
    const bool objectWindowWorks = scripted().post(msg::kUser);
    // The second attempt must fail too, but without a second complaint: the text that the parent
    // expects holds the "cannot open" line just once.
    const bool frameFails = !createFrame({}) && lastError() == Error::NoDisplay && !createFrame({});
    const bool boxCancels =
        messageBox({.title = "Title", .text = "Go on?", .style = box::kYesNo}) == BoxAnswer::Cancel;
    // The maps list the files mapped into this process. They are read last, since the calls above
    // are what could load Qt.
    std::stringstream maps;
    maps << std::ifstream{"/proc/self/maps"}.rdbuf();
    test::tellParent(maps.str().find("libQt") == std::string::npos ? "no Qt" : "Qt");
    return objectWindowWorks && frameFails && boxCancels ? 0 : 1;
}

TEST(NoDisplay, GivesOneLineAndPrintsBoxes)
{
    const std::string expected =
        "Lumaris cannot open a window: there is no display. Start it from a graphical session.\n"
        "Title: Go on?\n";
    // With no value for DISPLAY the child must give up before it loads Qt. With one that names a
    // display it loads Qt and fails afterwards, yet prints the same lines.
    for (const auto& [display, loaded] : {std::pair{"DISPLAY", "no Qt\n"}, {"DISPLAY=:4093", "Qt\n"}}) {
        auto child = test::Process::helper(
            "withoutDisplay", {},
            {.environment = {display, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", kUnattendedVariable},
             .captureErrors = true});
        EXPECT_EQ(child.readAll(), expected + loaded);
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST(Queue, SurvivesNestedAnchorsAndASecondQueue)
{
    const MessageQueue queue;
    const Window window = scripted();
    // Posted before the inner scope, so that the peek after it shows whether the end of the inner
    // anchor and of the refused queue left this queue's messages alone.
    window.post(msg::kUser);
    {
        const AnchorBlock anchor;
        const MessageQueue second;
        EXPECT_FALSE(second);
        EXPECT_EQ(lastError(), Error::QueueExists);
    }
    EXPECT_TRUE(window.alive());
    EXPECT_TRUE(peekMessage(window, msg::kUser));
    EXPECT_FALSE(peekMessage(window, msg::kUser + 1));
}

// A window leads to the anchor block of its own thread, which may not be the caller's; the windows of no
// thread lead to the caller's.
TEST(Queue, AWindowLeadsToTheAnchorBlockOfItsThread)
{
    const MessageQueue queue;
    const Window mine = scripted();
    std::promise<std::pair<Window, u32>> made;
    // Keeps the other thread, and with it its window and anchor block, alive until the checks are
    // through.
    std::promise<void> done;
    u32 seenThere = 0;
    std::thread other{[&] {
        const AnchorBlock anchor;
        const MessageQueue theirs;
        made.set_value({scripted(), anchor.handle()});
        seenThere = anchorBlockOf({});
        done.get_future().wait();
    }};
    const auto [theirs, theirAnchor] = made.get_future().get();

    EXPECT_EQ(anchorBlockOf(theirs), theirAnchor);
    // This thread has a queue but no anchor block yet, so its own window and the windows of no
    // thread all lead to 0.
    for (const Window window : {mine, kDesktop, kObjectWindow, Window{}})
        EXPECT_EQ(anchorBlockOf(window), 0U) << window.handle();
    {
        const AnchorBlock anchor;
        for (const Window window : {mine, kDesktop, kObjectWindow, Window{}})
            EXPECT_EQ(anchorBlockOf(window), anchor.handle()) << window.handle();
        EXPECT_NE(anchor.handle(), theirAnchor);
    }
    done.set_value();
    other.join();
    // Read only after the join: `seenThere` is a plain variable that the other thread writes after
    // it has handed over its window.
    EXPECT_EQ(seenThere, theirAnchor);
    EXPECT_EQ(anchorBlockOf(theirs), 0U);
}

TEST(Queue, KeepsPostsInOrderAndLeavesQuitToTheOuterLoop)
{
    const MessageQueue queue;
    // Needs no lock, because the script runs on this thread, which owns the window; the poster
    // only posts.
    int next = 0;
    const Window window = scripted([&](const Message& m) {
        if (m.id == msg::kUser) {
            EXPECT_EQ(m.first.as<int>(), next++);
        }
        return kPass;
    });
    std::jthread poster{[&] {
        for (int i = 0; i < 5000; ++i)
            window.post(msg::kUser, i);
        window.post(msg::kQuit, 7);
    }};
    // The condition never holds, so only the quit message can end this loop. It must stay in the
    // queue, because runMessageLoop below has to find it and return its 7.
    EXPECT_FALSE(dispatchUntil([] { return false; }));
    EXPECT_EQ(next, 5000);
    EXPECT_EQ(runMessageLoop().first, Param{7});
}

// A block that a post carries is freed once: by the procedure that takes it, or else by the layer.
TEST(Queue, FreesWhatAPostCarriesWhenNoWindowTakesIt)
{
    // Static, so that `drop` can use it without a capture, and atomic, since the last drop may
    // happen on another thread. The reset matters when the test is repeated in one process.
    static std::atomic<int> dropped;
    dropped = 0;
    const Drop drop = [](const Message& m) {
        delete m.first.as<int*>();
        ++dropped;
    };
    const auto block = [] { return Message{{}, msg::kUser, new int{}}; };
    const MessageQueue queue;
    const Window taker = scripted([](const Message& m) {
        if (m.id == msg::kUser)
            delete m.first.as<int*>();
        return kPass;
    });
    const Window doomed = scripted();
    EXPECT_TRUE(taker.post(block(), drop));
    EXPECT_TRUE(doomed.post(block(), drop));
    // The first block for `doomed` is still queued here. The post after this is refused and
    // dropped at once, which makes 1; the queued one follows when it is dispatched, which makes 2.
    // The taker frees its own block and never counts.
    doomed.destroy();
    EXPECT_FALSE(doomed.post(block(), drop));
    EXPECT_EQ(dropped, 1) << "refused at once";
    dispatchPending();
    EXPECT_EQ(dropped, 2) << "its window died before taking it";

    // This thread never dispatches, so its block can only be freed when `own` ends. The join makes
    // sure of that before the count is read.
    std::jthread{[&] {
        const MessageQueue own;
        scripted().post(block(), drop);
    }}.join();
    EXPECT_EQ(dropped, 3) << "its thread's queue ended first";
}

TEST(Queue, ThreadsThatSendToEachOtherDoNotDeadlock)
{
    const Driver driver;
    Window windows[2];
    // Answers the number it was sent, by way of the other window: 5 sends 4 across, and so on down
    // to 0, and each return adds 1. The comparison serves as the index, so windows[0] picks
    // windows[1] and the reverse.
    const Script bounce = [&](const Message& m) -> std::optional<Answer> {
        if (m.id != msg::kUser)
            return kPass;
        const int left = m.first.as<int>();
        return left == 0 ? 0 : windows[m.window == windows[0]].send(msg::kUser, left - 1).as<int>() + 1;
    };
    const Driver::Thread first{[&] { windows[0] = scripted(bounce); }};
    const Driver::Thread second{[&] { windows[1] = scripted(bounce); }};
    const auto hammer = [](Window window) {
        int total = 0;
        for (int i = 0; i < 100; ++i)
            total += window.send(msg::kUser, 5).as<int>();
        return total;
    };
    // The two hammers start at opposite ends, so each window's thread can be waiting in a send to
    // the other while a send from there arrives. 100 rounds of 5 make 500.
    auto other = std::async(std::launch::async, hammer, windows[0]);
    EXPECT_EQ(hammer(windows[1]), 500);
    EXPECT_EQ(other.get(), 500);
}

TEST(Queue, ASendToAThreadThatEndsAnswersZero)
{
    std::promise<Window> made;
    std::promise<void> leave;
    std::jthread owner{[&] {
        // The script would answer true, so a zero can only come from the thread's end. The owner
        // waits without dispatching and never serves the send.
        made.set_value(scripted([](const Message& m) { return Answer{m.id == msg::kUser}; }));
        leave.get_future().wait();
    }};
    const Window window = made.get_future().get();
    // Served only while this thread waits in its own send.
    const Window self = scripted();
    // As the call is served inside the send below, the owner is let go only once that send is
    // waiting, not before it starts.
    std::jthread releaser{[&] { self.call([&] { leave.set_value(); }); }};
    EXPECT_FALSE(window.send(msg::kUser));
    EXPECT_FALSE(window.post(msg::kUser));
}

TEST(Queue, TimersRepeatAlsoBesideAWindowThatKeepsPostingToItself)
{
    int ticks = 0;
    const Window window = scripted([&](const Message& m) {
        if (m.id == msg::kUser)
            m.window.post(msg::kUser);
        ticks += m.id == msg::kTimer && m.first == Param{0};
        return kPass;
    });
    window.post(msg::kUser);
    window.stopTimer(9);
    window.startTimer(0, 1ms);
    EXPECT_TRUE(dispatchUntil([&] { return ticks == 3; }));
}

TEST(Tree, DestroysParentsFirstAndRefusedWindowsSilently)
{
    Log log;
    const auto named = [&](std::string name) -> Script {
        return [&log, name](const Message& m) -> std::optional<Answer> {
            if (m.id == msg::kDestroy) {
                // Logs how many children are left: "parent1" shows that the parent hears of its
                // end while its child still exists. The destroy call that follows must not bring a
                // second entry.
                log.push_back(name + std::to_string(m.window.children().size()));
                m.window.destroy();
            }
            // A true answer to kCreate refuses the window, which then must not log a kDestroy
            // either.
            return m.id == msg::kCreate ? std::optional<Answer>{name == "refused"} : kPass;
        };
    };
    const Window parent = scripted(named("parent"));
    const Window child = scripted(named("child"), parent);
    EXPECT_FALSE(scripted(named("refused"), parent));
    EXPECT_FALSE(parent.setParent(child));
    EXPECT_TRUE(child.isVisible() && !child.isShowing());
    // The class has 8 bytes of window words and the script sits at 0, so 4 is free and 8 lies past
    // the end.
    EXPECT_TRUE(child.setWord(4, &log));
    EXPECT_EQ(child.data<Log>(4), &log);
    EXPECT_FALSE(child.setWord(8, 1));

    parent.destroy();
    EXPECT_EQ(log, (Log{"parent1", "child0"}));
    EXPECT_FALSE(child.alive() || child.setText("x") || child.place(Rect{}));
    EXPECT_GT(scripted(), child);
}

TEST(Region, AddsAndSubtracts)
{
    Region region{{0, 0, 10, 10}, {5, 5, 10, 10}};
    region.subtract({4, 4, 2, 2});
    int pixels = 0;
    for (const Rect& rect : region.rects())
        pixels += rect.width * rect.height;
    // Two squares of 100 share 25, which leaves 175; the 2 by 2 hole takes 4 more. The sum is
    // right only if the rectangles do not overlap.
    EXPECT_EQ(pixels, 171);
    EXPECT_EQ(region.bounds(), (Rect{0, 0, 15, 15}));
    EXPECT_TRUE(region.contains({14, 14}));
    EXPECT_FALSE(region.contains({5, 5}) || region.contains({12, 2}) || region.contains({15, 14}));
}

TEST(MemoryBitmap, PadsRowsToFourBytes)
{
    // 100 pixels of 1 bit need 13 bytes, padded to 16. Below, 5 pixels of 24 bits need 15, padded
    // to 16, times 2 rows; 16 colors of 3 bytes make 48.
    EXPECT_EQ(MemoryBitmap::create(100, 2, 1)->rowBytes(), 16U);
    EXPECT_EQ(MemoryBitmap::create(5, 2, 24)->bits().size(), 32U);
    EXPECT_EQ(MemoryBitmap::create(5, 2, 4)->colorTable().size(), 48U);
    EXPECT_FALSE(MemoryBitmap::create(5, 2, 2));
}

TEST(ProgramGroups, KeepTheirPrograms)
{
    ASSERT_FALSE(failed(kernel::attachToMachine()));
    // A group that was never written reads as empty, not as an error.
    EXPECT_TRUE(readProgramGroup("Office").value().empty());
    const std::vector<ProgramEntry> programs{{"Desktop", "C:\\BIN\\A.EXE"}, {"", "B", "/x", "C:\\"}};
    EXPECT_TRUE(writeProgramGroup("Office", programs));
    EXPECT_EQ(readProgramGroup("Office"), programs);
}

} // namespace lumaris::win
