/*
 * Keeps, for each parent window, its children in the order they came, the active one and the last
 * arrangement, in one map behind one mutex. Calls that name a child find the record through the
 * child's frame. They copy what they need under the lock and place, activate or focus windows only
 * after releasing it, because activation and the frames' own procedure take the same lock. Each
 * child's frame is subclassed when the child enters, so that hiding it hands the activity to
 * another visible child. The Window menu is rebuilt from the visible children, and a chosen id is
 * turned back into a child by counting along the same list.
 */
#include "outside/list-window/mdi.h"

#include "platform/window/all.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace lumaris {
namespace {

struct Parent {
    // Stays 0 for a parent that was never initialised, and refreshMenu then leaves the menu bar
    // alone.
    u16 windowMenu = 0;
    u16 firstEntry = 0;
    std::vector<win::Window> children; ///< Their clients, in the order of their making.
    // Empty when no child is active, and possibly a dead window until handOver replaces it.
    win::Window active;
    // Remembered so that MDIDESKTOPSIZE can repeat the last arrangement at the new size.
    Arrangement arrangement = Arrangement::Tile;
};

std::mutex& lock()
{
    // Not recursive: a function that holds it must release it before calling another that locks,
    // as handOver does before MDIACTIVATE.
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<win::Window, Parent>& parents()
{
    static std::unordered_map<win::Window, Parent> all;
    return all;
}

/// The procedures that the children's frames had before they came to watch their own hiding.
std::unordered_map<win::Window, win::WindowProc>& frameProcedures()
{
    static std::unordered_map<win::Window, win::WindowProc> all;
    return all;
}

/// Posted by a child's frame to itself once it is hidden, because the window layer moves the focus
/// out of a hidden frame only after telling it: an activation within the notice would be undone.
constexpr win::MessageId kMdiHidden = 18121;

/// The child's parent: that of its frame.
win::Window parentOf(win::Window child)
{
    return child.parent().parent();
}

// Keeps the order of `children`, on which both the menu ids and the choice in MDISELECTCHILDWIN
// depend. Callers hold the lock or pass a copy of the record.
std::vector<win::Window> visibleChildren(const Parent& parent)
{
    std::vector<win::Window> shown;
    for (const win::Window child : parent.children)
        if (child.alive() && child.parent().isVisible())
            shown.push_back(child);
    return shown;
}

void arrange(win::Window parentWindow, const std::vector<win::Window>& children, Arrangement arrangement)
{
    if (children.empty())
        return;
    win::Rect area = parentWindow.bounds();
    // The rectangle starts as the full bounds, so a parent that leaves the message unanswered gets
    // the whole client.
    parentWindow.send(kMdiQueryArea, &area);
    const int n = static_cast<int>(children.size());
    if (arrangement == Arrangement::Cascade) {
        const int step = win::metric::kTitleBarHeight;
        // The size leaves room for the later offsets: with three children each is two steps
        // smaller than the area, and the third, moved by two steps, ends exactly at its edge. The
        // minimum of 120 by 80 can push frames past a small area.
        const win::Size size{std::max(120, area.width - step * (n - 1)),
                             std::max(80, area.height - step * (n - 1))};
        for (int i = 0; i < n; ++i)
            children[static_cast<size_t>(i)].parent().place(
                win::Rect{area.x + i * step, area.top() - size.height - i * step, size.width, size.height});
        return;
    }
    // Tiles: one column for two, and then as square a grid as the number allows, filled from the top.
    const int columns = n <= 2 ? 1 : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int rows = (n + columns - 1) / columns;
    // Division rounds down, so a few pixels may stay free at the right and below: 100 across three
    // columns gives 33 each and leaves 1.
    const int width = area.width / columns;
    const int height = area.height / rows;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Vertical positions count upwards and a rectangle names its lower edge, so row 0 lies one
        // height below the top.
        children[static_cast<size_t>(i)].parent().place(
            win::Rect{area.x + column * width, area.top() - (row + 1) * height, width, height});
    }
}

void refreshMenu(win::Window parentWindow, const Parent& parent)
{
    const win::Menu menu = win::Frame{parentWindow.parent()}.menu();
    if (parent.windowMenu == 0 || !menu || !menu.contains(parent.windowMenu))
        return;
    // The number of entries listed last time is not kept, so the whole id range is cleared before
    // listing anew.
    for (u16 id = parent.firstEntry; id < parent.firstEntry + kMostWindowEntries; ++id)
        menu.remove(id);
    u16 id = parent.firstEntry;
    for (const win::Window child : visibleChildren(parent)) {
        // Visible children beyond the limit stay out of the menu but remain in the record.
        if (id == parent.firstEntry + kMostWindowEntries)
            break;
        menu.insert(win::menuItem(id, child.parent().text()), parent.windowMenu);
        menu.checkItem(id, child == parent.active);
        ++id;
    }
}

/// Forgets the child, when it is gone, and passes the activity to the last visible other child if the
/// child was active or nothing alive is.
void handOver(win::Window child, bool gone)
{
    win::Window next;
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parentOf(child));
        if (found == parents().end())
            return;
        Parent& parent = found->second;
        if (gone)
            std::erase(parent.children, child);
        if (parent.active == child || !parent.active.alive()) {
            parent.active = {};
            // The loop runs on without a break, so the last match wins: of A, B and C, hiding the
            // active C makes B active.
            for (const win::Window shown : visibleChildren(parent))
                if (shown != child)
                    next = shown;
        }
    }
    if (next) {
        // Must come after the lock is released, since MDIACTIVATE takes it again.
        MDIACTIVATE(next, true, nullptr);
        next.parent().activate();
    }
}

win::Answer childFrameProc(const win::Message& message)
{
    const win::Window frame = message.window;
    win::WindowProc previous = nullptr;
    {
        const std::scoped_lock guard{lock()};
        if (const auto found = frameProcedures().find(frame); found != frameProcedures().end())
            previous = found->second;
    }
    if (message.id == kMdiHidden) {
        // The frame may have been shown again between the posting and now, and then the child
        // keeps its activity.
        if (!frame.isVisible())
            handOver(win::Frame{frame}.client(), false);
        return 0;
    }
    const win::Answer answer = previous ? previous(message) : win::defaultProc(message);
    // The posting waits until the former procedure has dealt with the hiding.
    if (message.id == win::msg::kShow && !message.first)
        frame.post(kMdiHidden);
    if (message.id == win::msg::kDestroy) {
        // Erased only after the former procedure has handled the destruction, because the lookup
        // above needs the entry until then.
        const std::scoped_lock guard{lock()};
        frameProcedures().erase(frame);
    }
    return answer;
}

} // namespace

bool MDIPARENTINIT(win::Window parent, u16 usWindowMenu, u16 usLastFixedId, ErrorChain*)
{
    if (!parent.alive())
        return false;
    const std::scoped_lock guard{lock()};
    // Replaces the whole record, including children already entered, so this call belongs before
    // the first MDICHILDINIT.
    parents()[parent] = {usWindowMenu, static_cast<u16>(usLastFixedId + 1)};
    return true;
}

bool MDIPARENTDESTROY(win::Window parent)
{
    const std::scoped_lock guard{lock()};
    return parents().erase(parent) != 0;
}

bool MDIDESKTOPSIZE(win::Window parent, win::Param, win::Param)
{
    std::vector<win::Window> children;
    Arrangement arrangement = Arrangement::Tile;
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parent);
        if (found == parents().end())
            return false;
        children = visibleChildren(found->second);
        arrangement = found->second.arrangement;
    }
    arrange(parent, children, arrangement);
    return true;
}

bool MDIDESKTOPSETFOCUS(win::Window parent, win::Param second)
{
    win::Window active;
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parent);
        if (found == parents().end())
            return false;
        active = found->second.active;
    }
    if (second && active.alive())
        active.setFocus();
    return true;
}

bool MDIARRANGEWINDOWS(win::Window parent, Arrangement arrangement)
{
    std::vector<win::Window> children;
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parent);
        if (found == parents().end())
            return false;
        found->second.arrangement = arrangement;
        children = visibleChildren(found->second);
    }
    arrange(parent, children, arrangement);
    return true;
}

bool MDIREFRESHWINDOWMENU(win::Window parent)
{
    Parent copy;
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parent);
        if (found == parents().end())
            return false;
        // The copy lets the menu work run without the lock, on a consistent list.
        copy = found->second;
    }
    refreshMenu(parent, copy);
    return true;
}

bool MDISELECTCHILDWIN(win::Window parent, u16 usCommand)
{
    win::Window chosen;
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parent);
        if (found == parents().end() || usCommand < found->second.firstEntry)
            return false;
        const auto shown = visibleChildren(found->second);
        // With a first entry of 101, command 103 gives index 2, the third visible child. This
        // matches the menu as long as no child was shown or hidden since the last refresh.
        const size_t index = usCommand - found->second.firstEntry;
        if (index >= shown.size())
            return false;
        chosen = shown[index];
    }
    MDIACTIVATE(chosen, true, nullptr);
    chosen.parent().place(win::Placement{win::place::kShow | win::place::kActivate});
    return chosen.setFocus();
}

bool MDICHILDINIT(win::Window child, ErrorChain*)
{
    const win::Window parent = parentOf(child);
    if (!parent.alive())
        return false;
    // A parent that nobody initialised keeps its children all the same, without a Window menu.
    const win::Window frame = child.parent();
    const std::scoped_lock guard{lock()};
    std::vector<win::Window>& children = parents()[parent].children;
    if (std::ranges::find(children, child) == children.end())
        children.push_back(child);
    // Subclassing a second time would store childFrameProc as its own predecessor, and it would
    // then call itself without end.
    if (!frameProcedures().contains(frame))
        frameProcedures()[frame] = frame.subclass(childFrameProc);
    return true;
}

bool MDIACTIVATE(win::Window child, bool active, ErrorChain*)
{
    {
        const std::scoped_lock guard{lock()};
        const auto found = parents().find(parentOf(child));
        if (found == parents().end())
            return true;
        // Clearing applies only to the child that is active now, so a late notice that the old
        // child lost the activity cannot undo the new child's.
        if (active)
            found->second.active = child;
        else if (found->second.active == child)
            found->second.active = {};
    }
    return true;
}

bool MDIDESTROY(win::Window child, ErrorChain*)
{
    // The parent is found through the child's frame, so the child must still be attached to it
    // here.
    handOver(child, true);
    return true;
}

bool MDIADDTOWINDOWMENU(win::Window child, ErrorChain*)
{
    return MDIREFRESHWINDOWMENU(parentOf(child));
}

bool MDIREMFROMWINDOWMENU(win::Window child, ErrorChain*)
{
    return MDIREFRESHWINDOWMENU(parentOf(child));
}

} // namespace lumaris
