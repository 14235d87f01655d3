// What the layer's own files need of each other.
#pragma once

#include "platform/window/core/state.h"
#include "platform/window/system.h"

namespace lumaris::win::core {

// toolkit_loader.cpp
/// Loads the toolkit when first called. Null if it cannot be loaded. Never call it with the lock held.
Toolkit* toolkit();
Toolkit* loadedToolkit();
const Theme& theme();
void preferOffScreen();
/// Whether the environment names a display at all; needs no toolkit.
bool mayHaveDisplay();
/// hasDisplay(), which the first time that there is none also tells the user.
bool requireDisplay();

// queue.cpp
enum class Wait { No, Yes };
enum class Step { Nothing, Served, Got, Quit };
/// Takes the next thing from the calling thread's mailbox. A quit message is shown but stays there.
Step nextMessage(Message& message, Wait wait);
bool hasWork(const Tree& tree, const Mailbox& mailbox);
void queueInput(const Tree& tree, Input input);
/// Runs `action` on the window's thread in the order of the user's input, and does not wait.
void queueAction(Window window, std::function<void()> action);
bool isOwnWindow(Window window);

// input.cpp
/// Gives a key that the user pressed to the focus, and drops what must not arrive. False: dispatch nothing.
bool routeInput(Tree& tree, Message& message);
/// Activates what is clicked on and translates accelerators. False if that used the message up.
bool prepare(const Message& message);
bool takesInput(const Tree& tree, Window window);

// input_hook.cpp
/// Shows a key message to the machine's input hooks. Never call it with the lock held.
void callInputHooks(const Message& message);

// focus.cpp
/// Moves the focus without changing the activation.
void lendFocus(Window window);
/// Finds the focus and the activation a new home, if they are inside a window that has just been hidden or is
/// dying.
void leave(Window window);
/// The modal dialog or box that keeps input from the window, else the window itself.
Window frontBlocker(Window window);

// creation.cpp
/// Destroys what was destroyed while a procedure ran in it, now that none does.
void destroyDoomed();
struct StandardClass {
    std::string_view name;
    Kind kind;
    WindowProc procedure;
};
constexpr std::string_view kDialogClass = "#dialog";
constexpr std::string_view kBoxClass = "#box";
constexpr std::string_view kMenuClass = "#menu";
constexpr std::string_view kUnseenClass = "#unseen";
constexpr std::string_view kHelpClass = "#help";

// The standard classes' procedures
Answer frameProc(const Message& message);
Answer menuBarProc(const Message& message);
Answer boxProc(const Message& message);
Answer helpProc(const Message& message);
Answer staticProc(const Message& message);
Answer buttonProc(const Message& message);
Answer textProc(const Message& message);
Answer listProc(const Message& message);
Answer comboProc(const Message& message);
Answer scrollBarProc(const Message& message);
Answer tableProc(const Message& message);

// placement.cpp
Area areaOf(const Tree& tree, const Node& node);
Rect rectOf(const Tree& tree, const Node& node, const Area& area);

// frame.cpp
struct Insets {
    int border = 0;
    int title = 0;
};
Insets insetsOf(const Node& frame);
/// One of the controls that a frame places itself: its title bar, buttons, menu bar or scroll bars.
bool isFramePart(Window window);
FrameView frameView(const Tree& tree, Window window, const Node& node);
/// Creates a frame of the class with its controls, but no client.
Frame createBareFrame(std::string_view className, const FrameSpec& spec);
/// A rectangle of that size in the parent, centred over `over`, or over the parent if that does not show.
Rect centered(Size size, Window parent, Window over);

// menu_bar.cpp
/// The item with that id at any depth, or null.
MenuItem* findItem(MenuTemplate& items, u16 id);
/// The position of the pull-down that is or holds the item.
std::optional<int> pullDownOf(Menu menu, u16 id);
/// Takes the focus and has the pull-down initialised. False if it must not open.
bool beginMenu(Menu menu, int index);
void endMenu(Menu menu, std::optional<u16> picked, bool byPointer);
bool translateAccelerator(const Message& message);

// control.cpp
/// What all controls do alike; the end of each control's procedure.
Answer controlProc(const Message& message);
void notifyOwner(Window control, Notice notice);
bool hasMnemonic(std::string_view text, u16 character);
/// The siblings from the start of the control's group to the start of the next.
std::vector<Window> groupOf(Window control);

// dialog.cpp
/// Shows the window and dispatches messages until `ended`, while its owner takes no input.
void runModal(Window window, const std::function<bool()>& ended);
/// Lays the parent out again if it is a dialog.
void contentChanged(Window control);

// dialog_keys.cpp
bool handleDialogKey(Window dialog, const KeyEvent& event);
void focusFirstControl(Window dialog);

// help.cpp
/// Shows the panel with the id of the frame, dialog or box, or else the general one.
void showHelpFor(Window frame);

} // namespace lumaris::win::core
