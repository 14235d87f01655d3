// The window tree and the threads' mailboxes: the layer's whole state, under one lock.
//
// The lock is never held while a window procedure runs or while waiting for the toolkit. Since any procedure
// may destroy any window, code keeps Window handles across a message and never a Node.
#pragma once

#include "platform/window/queue.h"
#include "platform/window/toolkit.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace lumaris::win::core {

struct DialogData;
struct Mailbox;

/// Work that another thread waits for.
struct Call {
    Window window;
    const std::function<void()>* work;
    Mailbox* caller;
    bool finished = false;
    bool ran = false;
};

/// Something the user did: a message, or else an action to run on the window's thread.
struct Input {
    Message message;
    std::function<void()> action = {};
};

/// A posted message, and what frees its block if it is never taken.
struct Posted {
    Message message;
    Drop drop = nullptr;
};

struct Timer {
    Window window;
    u16 id;
    i64 interval;
    i64 due;
};

struct Mailbox {
    std::condition_variable changed;
    std::deque<Call*> calls;
    std::deque<Posted> posted;
    std::deque<Input> input;
    std::set<Window> toPaint;
    std::vector<Timer> timers;
    int windowCount = 0;
    bool hasQueue = false;
    bool anchored = false; ///< The thread has made an anchor block.
    bool waiting = false;  ///< Asleep in a message loop.
    /// The posts served in a row while other work waited, and when the first of them was.
    int postsInARow = 0;
    i64 postsSince = 0;
    int turn = 0;
};

struct FrameData {
    u32 flags = 0;
    FrameState state = FrameState::Normal;
    Rect restoreRect;
    Size minimumSize;
    u32 placements = 0;
    AcceleratorTable accelerators;
    Window lastFocus;
    bool modal = false;
    std::shared_ptr<DialogData> dialog;
};

/// The bytes of one window word. A class asks for its words in bytes, and they are addressed so.
inline constexpr unsigned kBytesPerWord = 4;

struct Node {
    Kind kind = Kind::Custom;
    std::string className;
    WindowProc procedure = nullptr;
    Mailbox* mailbox = nullptr;
    bool destroying = false;
    /// Destroyed while a procedure ran in it, which still holds its block: it takes no more messages and
    /// goes once that procedure returns.
    bool doomed = false;
    int running = 0; ///< Calls of its procedure under way.

    Window parent;
    Window owner;
    std::vector<Window> children; ///< Topmost first.
    Window activeChild;
    Window help;
    std::vector<Window> blockers; ///< The modal dialogs and boxes that keep input from it.

    WindowId id = 0;
    u32 style = 0;
    Rect rect;
    std::string text;
    std::vector<Param> words;
    std::array<Color, kColorRoles> colors = {};

    Region invalid;
    bool updateEnabled = true;
    bool painting = false;

    // What only some kinds use
    FrameData frame;
    MenuTemplate menu;
    const Icon* icon = nullptr;
    std::shared_ptr<const Image> image;
    bool pressed = false;
    bool checked = false;
    bool listShowing = false;
    std::string boxText;
    std::vector<BoxButton> boxButtons;

    bool has(u32 bits) const { return (style & bits) != 0; }
    bool awaitsDestruction() const { return doomed && !destroying; }
    bool isFrame() const { return kind == Kind::Frame || kind == Kind::Box; }
};

struct State {
    State();

    std::mutex mutex;
    std::unordered_map<Window, Node> nodes;
    std::map<u32, Mailbox> mailboxes; ///< By threadNumber().
    std::map<std::string, WindowClass, std::less<>> classes;
    u32 lastHandle = kObjectWindow.handle();
    u64 activity = 0;           ///< Counts everything that was ever queued.
    std::vector<Window> doomed; ///< The windows whose destroy waits for a procedure to return.

    Window focus;
    bool focusAnnounced = false; ///< Whether the focus window has been told yet.
    u64 focusChanges = 0;
    Window focusBeforeMenu;
    std::vector<Window> activeFrames; ///< Outermost first, as they have been told.
    std::vector<Window> wantedFrames; ///< What activeFrames is on its way to.

    Window capture;
    Point pointer;
    bool button1Down = false; ///< As the host last said, whether or not a window has seen it yet.
    PointerShape pointerShape = PointerShape::Arrow;
    bool sessionEndCancelled = false;
    int alarms = 0;
};

/// Holds the lock, and is the only way to the state.
class Tree {
public:
    Tree();

    State* operator->() const { return &state_; }
    std::unique_lock<std::mutex>& lock() { return lock_; }

    Node* find(Window window) const;
    Window parentOf(Window window) const;
    Window child(const Node& parent, WindowId id) const;
    Window topLevel(Window window) const;
    bool isInside(Window window, Window ancestor) const;
    bool isShowing(Window window) const;
    /// The frames that are or hold the window, outermost first.
    std::vector<Window> framesAround(Window window) const;
    Point originOnDesktop(Window window) const;

    /// The calling thread's, made when first needed.
    Mailbox& ownMailbox();
    void wake(Mailbox& mailbox) const;
    /// Tells the toolkit.
    void changed(Window window) const;
    /// Takes a window and all below it out of the tree, without any message.
    void erase(Window window);
    void invalidate(Window window, const Rect& area, bool withChildren) const;

private:
    State& state_;
    std::unique_lock<std::mutex> lock_;
};

u32 threadNumber();
void setLastError(Error error);

/// What `get` takes from the window's node, or an empty value for a dead window.
template <typename Get>
auto read(Window window, Get get)
{
    using Value = std::decay_t<std::invoke_result_t<Get, Node&>>;
    const Tree tree;
    Node* node = tree.find(window);
    if (!node)
        setLastError(Error::InvalidWindow);
    return node ? Value(std::invoke(get, *node)) : Value{};
}

/// Changes a node and tells the toolkit. False for a dead window.
template <typename Change>
bool modify(Window window, Change change)
{
    const Tree tree;
    Node* node = tree.find(window);
    if (!node) {
        setLastError(Error::InvalidWindow);
        return false;
    }
    change(*node);
    tree.changed(window);
    return true;
}

constexpr bool isRoot(Window window)
{
    return window == kDesktop || window == kObjectWindow;
}

} // namespace lumaris::win::core
