/*
 * Checks which MDI child becomes active, and gets the focus, once a child is hidden or destroyed.
 * The fixture builds a framed parent with three children whose window procedure hooks each into
 * the MDI calls as it is created and destroyed. Every case opens a new set, activates the last
 * child, takes one away, waits until the messages have settled and compares the result. The list
 * of children holds client windows, while activation and placing work on their frames, hence the
 * many calls of parent().
 */
#include "outside/list-window/mdi.h"
#include "platform/window/all.h"
#include "platform/window/driver.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

win::Answer childProc(const win::Message& m)
{
    if (m.id == win::msg::kCreate)
        return MDICHILDINIT(m.window, nullptr) ? 0 : 1;
    // Unlike creation, this goes on to the default procedure after the MDI call.
    if (m.id == win::msg::kDestroy)
        MDIDESTROY(m.window, nullptr);
    return win::defaultProc(m);
}

class Mdi : public testing::Test {
protected:
    /// A parent with the children A, B and C.
    void open()
    {
        // The test calls this once per case on the same fixture, so handles of the previous round
        // must go.
        children.clear();
        win::registerClass("MdiTestParent", {win::defaultProc});
        win::registerClass("MdiTestChild", {childProc});
        outer = win::createFrame({.title = "Parent", .clientClass = "MdiTestParent"});
        outer.place(win::Rect{0, 0, 800, 600},
                    win::place::kMove | win::place::kSize | win::place::kShow | win::place::kActivate);
        parent = outer.client();
        EXPECT_TRUE(MDIPARENTINIT(parent, 0, 0, nullptr));
        for (const char* title : {"A", "B", "C"}) {
            const win::Frame frame =
                win::createFrame({.parent = parent, .title = title, .clientClass = "MdiTestChild"});
            frame.place(win::Rect{10, 10, 200, 150});
            children.push_back(frame.client());
        }
    }

    void close()
    {
        // The children answer their destruction with MDIDESTROY, so the windows go before
        // MDIPARENTDESTROY ends the parent's MDI state.
        outer.destroy();
        MDIPARENTDESTROY(parent);
    }

    void makeActive(win::Window child) const
    {
        MDIACTIVATE(child, true, nullptr);
        child.parent().activate();
        driver.waitForIdle();
    }

    /// Where the parent's focus goes: into its active child.
    win::Window focusedChild() const
    {
        MDIDESKTOPSETFOCUS(parent, 1);
        // A destroyed child keeps its place in the list, so alive() is asked before its parent.
        for (const win::Window child : children)
            if (child.alive() && win::focusWindow().isInside(child.parent()))
                return child;
        return {};
    }

    win::Driver driver;
    win::Frame outer;
    win::Window parent;
    std::vector<win::Window> children;
};

TEST_F(Mdi, LosingTheActiveChildActivatesTheLastOtherVisibleOne)
{
    struct Case {
        const char* what;
        size_t lost; ///< The child that is hidden or destroyed, while C is active.
        bool destroy;
        size_t active; ///< The child that is active afterwards.
    };
    for (const Case& c :
         {Case{"hiding the active child", 2, false, 1}, Case{"destroying the active child", 2, true, 1},
          Case{"hiding another child", 0, false, 2}}) {
        SCOPED_TRACE(c.what);
        open();
        makeActive(children[2]);
        // The frame is fetched while the child still exists.
        const win::Frame lost{children[c.lost].parent()};
        if (c.destroy)
            lost.destroy();
        else
            lost.hide();
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_EQ(parent.activeChild(), children[c.active].parent());
        EXPECT_EQ(focusedChild(), children[c.active]);
        close();
    }
}

} // namespace
} // namespace lumaris
