// The seam between the window layer and the toolkit that shows it. Only the layer and its toolkit module
// include this.
//
// The layer owns all state. It tells the toolkit that a window has changed, and the toolkit fetches a View of
// it when it next updates the screen. The toolkit's own thread never waits for a thread that owns windows.
#pragma once

#include "platform/window/dialog.h"
#include "platform/window/painter.h"
#include "platform/window/system.h"

#include <array>

namespace lumaris::win {

enum class Kind {
    Custom, ///< Of a registered class; painted by its procedure.
    Unseen, ///< A frame's title bar, system menu and size buttons, and a combination box's entry part.
    Frame,
    Box,
    MenuBar,
    Static,
    Button,
    Entry,
    MultiLine,
    List,
    Combo,
    ScrollBar,
    Table,
};

enum class FrameState { Normal, Minimized, Maximized };

/// A rectangle as toolkits count: from the upper left corner of the parent, downwards.
struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Area&, const Area&) = default;
};

struct FrameView {
    FrameState state = FrameState::Normal;
    int border = 0;
    int titleHeight = 0;
    bool sizable = false;
    bool dialog = false;
    bool active = false;
    bool titleEnabled = false;
    bool canClose = false;
    bool canMinimize = false;
    bool canMaximize = false;
    Size minimumSize = {}; ///< Of its Area.
    Window ownerFrame = {};
    /// Counts the program's placements, so that a report of the user's cannot undo a later one.
    u32 placements = 0;
};

struct BoxButton {
    BoxAnswer answer;
    std::string text;
};

constexpr std::size_t kColorRoles = 3;

/// All that the toolkit needs to show a window.
struct View {
    Kind kind = Kind::Custom;
    Window parent = {};
    Area area = {}; ///< For a top-level frame: on the screen, and without the decoration.
    u32 style = 0;
    bool visible = false;
    bool enabled = true;
    bool pressed = false;
    bool checked = false;
    std::string text = {};
    std::array<Color, kColorRoles> colors = {};
    const Icon* icon = nullptr;
    std::shared_ptr<const Image> image = {};
    std::vector<Window> children = {}; ///< Topmost first.
    FrameView frame = {};
    MenuTemplate pullDowns = {}; ///< Of a menu bar, without their items.
    std::string boxText = {};
    std::vector<BoxButton> boxButtons = {};
};

/// Where a Painter's strokes go. Any thread.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual double density() const = 0;
    virtual void fill(const Pen& pen, const Rect& rect, double radius, Color color) = 0;
    virtual void line(const Pen& pen, Point from, Point to) = 0;
    virtual void circle(const Pen& pen, Point center, double radius) = 0;
    virtual void sector(const Pen& pen, Point center, double radius, double start, double sweep) = 0;
    virtual void image(const Pen& pen, const Rect& target, const ImageView& image) = 0;
    virtual void icon(const Pen& pen, const Rect& target, const Icon& icon) = 0;
    virtual void text(const Pen& pen, Point baseline, std::string_view utf8, double angle) = 0;
    virtual void boxedText(const Pen& pen, const Rect& box, std::string_view text, Align align) = 0;
    /// Calls `paint` with the pixels of `target`, provided that they number exactly `size` and that no clip
    /// cuts into them.
    virtual bool paintPixels(const Pen& pen, const Rect& target, Size size,
                             const std::function<void(const PixelRows&)>& paint) = 0;
    /// Shows what has been drawn.
    virtual void present() = 0;
};

/// What a control did with a message.
struct Reply {
    Answer answer = {};
    std::vector<Notice> notices = {};
    MessageId request = 0; ///< A message that the control wants sent to itself after the notices.
    Param argument = {};
};

struct Theme {
    static constexpr std::size_t kColors = 8;

    bool hasDisplay = false;
    Size screen = {};
    int menuBarHeight = 0;
    FontMetrics font = {};
    int listRowHeight = 0; ///< A row of a list of texts.
    int listFrame = 0;     ///< The frame on each side of a list.
    std::array<Color, kColors> colors = {};
};

/// Any thread may call it. Only the calls marked so wait for the toolkit's thread.
class Toolkit {
public:
    virtual const Theme& theme() const = 0;
    /// Ends the toolkit's thread; later calls do nothing.
    virtual void stop() = 0;

    /// A window was created, changed or destroyed. With a null window: the focus or the activation has moved.
    virtual void changed(Window window) = 0;
    /// Waits until the screen shows every change.
    virtual void settle() = 0;

    /// Hands a message to a control's widget and waits.
    virtual Reply ask(const Message& message) = 0;
    /// Does not wait, so the parameters hold no pointer. With `text`, the first parameter becomes a view of
    /// it.
    virtual void tell(const Message& message, std::optional<std::string> text = {}) = 0;

    virtual std::shared_ptr<Canvas> canvas(Window window, Size size) = 0;
    virtual std::shared_ptr<Canvas> canvas(const PixelRows& pixels, double density) = 0;
    virtual double density() const = 0;
    virtual FontMetrics metrics(const Font& font) = 0;
    virtual int textWidth(const Font& font, std::string_view text) = 0;
    virtual std::vector<FontInfo> listFonts(std::string_view face) = 0;

    /// The toolkit answers with host::menuClosed or host::openMenu.
    virtual void showPullDown(Window menuBar, int index, MenuTemplate items, bool byKeyboard) = 0;
    /// While a rectangle shows, the pointer is reported also outside the windows.
    virtual void showTrackingRect(Window window, std::optional<Area> area, int border) = 0;
    virtual void setPointerShape(PointerShape shape) = 0;
    /// From the screen's upper left corner.
    virtual void movePointer(int left, int top) = 0;
    virtual void beep() = 0;
    /// These wait.
    virtual std::optional<std::string> clipboardText() = 0;
    virtual void setClipboardText(std::string_view text) = 0;
    virtual Image grab(Window window) = 0;
    /// What the screen shows of the window, as it was last painted there.
    virtual Image grabShown(Window window) = 0;
    virtual bool saveScreenshot(Window window, const std::string& hostPath) = 0;

protected:
    ~Toolkit() = default;
};

/// The entry of the toolkit module.
extern "C" Toolkit* StartToolkit(bool offScreen);

/// Messages between the layer's control procedures and their widgets.
namespace msg {
/// Posted by a table or an owner-drawn list to itself. first: a row's key, or an item's index; second:
/// packSize.
constexpr MessageId kContentWanted = 0x9F0;
constexpr MessageId kSetRowText = 0x9F1;        ///< first: const RowText*
constexpr MessageId kSetItemImage = 0x9F2;      ///< first: index; second: const Image*
constexpr MessageId kSetItemHeight = 0x9F3;     ///< first: height
constexpr MessageId kQueryItemPosition = 0x9F4; ///< first: index. Answers packPoint.
constexpr MessageId kQueryRowCount = 0x9F5;
} // namespace msg

/// What the toolkit calls. None of it waits for a thread that owns windows.
namespace host {

/// Nothing for a dead window.
std::optional<View> view(Window window);
Window activeTopLevel();
/// Whether the user's input would reach the window.
bool takesInput(Window window);

/// `topLevel` is where the host delivered the key; it goes to the focus.
void key(Window topLevel, const KeyEvent& event);
/// A pointer, button or wheel message for the window under the pointer.
void pointer(const Message& message);
/// Whether the first button is held now, as the latest message given to pointer() says: a release counts
/// from then on, while the window may not have seen it yet.
bool isButton1Down();
/// The user made a frame active, or pressed one of its buttons.
void activated(Window frame);
void systemCommand(Window frame, SystemCommand command);
/// The user moved or sized a frame whose view had that count of placements.
void placed(Window frame, const Area& area, FrameState state, u32 placements);

void openMenu(Window menuBar, int index, bool byKeyboard);
void menuClosed(Window menuBar, std::optional<u16> picked, bool byPointer);

/// Posts the quit messages that announce the end of the session.
void endSession();
bool isSessionEndCancelled();

} // namespace host

} // namespace lumaris::win
