// What windows say to each other: a number and two pointer-wide parameters.
// Plain values, usable from any thread.
#pragma once

#include "platform/window/window.h"

namespace lumaris::win {

struct Message {
    Window window; ///< Null for a message to the thread itself.
    MessageId id = 0;
    Param first = {};
    Param second = {};
};

/// The layer's own messages. events.h has a typed wrapper for each one whose parameters are packed. The
/// requests that controls understand are in control_messages.h.
namespace msg {

// Life
constexpr MessageId kCreate =
    0x800; ///< CreateEvent. A nonzero answer fails the creation, and no kDestroy follows.
constexpr MessageId kDestroy = 2;  ///< Reaches a parent before its children, while they all still answer.
constexpr MessageId kClose = 0x29; ///< The user wants the frame closed. By default only a dialog reacts.
constexpr MessageId kQuit =
    0x801; ///< Ends the message loop. first: a frame if the host's session ends, else 0.
constexpr MessageId kTimer = 0x802;   ///< first: the timer's id.
constexpr MessageId kEnable = 0x803;  ///< first: whether the window is now enabled.
constexpr MessageId kSetText = 0x804; ///< first: const std::string_view*. Use Window::setText.
constexpr MessageId kGetText = 0x805; ///< first: std::string*. Use Window::text.

// Geometry, in the order in which one change sends them
constexpr MessageId kAdjustPosition =
    8;                             ///< first: Placement*, about to be applied, which the handler may change.
constexpr MessageId kMove = 6;     ///< No parameters.
constexpr MessageId kSize = 0x810; ///< SizeEvent.
constexpr MessageId kShow = 0x811; ///< first: whether the window is now visible.
constexpr MessageId kPositionChanged = 0x812; ///< PositionChangedEvent.
constexpr MessageId kUpdateFrame = 0x42;      ///< Makes a frame lay out its controls again.

// Painting
constexpr MessageId kPaint = 0x820; ///< Answer it with Painter::beginPaint.
constexpr MessageId kEraseBackground =
    0x821; ///< Never sent by the layer, which clears an area before it is painted.

// Focus and input
constexpr MessageId kActivate = 0x830; ///< ActivateEvent.
constexpr MessageId kFocus = 0x831;    ///< FocusEvent.
constexpr MessageId kKey = 0x832;      ///< KeyEvent. Answer nonzero when the key is used up.
constexpr MessageId kPointerMove =
    112; ///< PointerEvent, as are the button messages. Button 1 is the primary one.
constexpr MessageId kButton1Down = 0x840;
constexpr MessageId kButton1Up = 0x841;
constexpr MessageId kButton1DoubleClick = 0x842; ///< Comes after the second click's own kButton1Down.
constexpr MessageId kButton2Down = 0x843;
constexpr MessageId kButton2Up = 0x844;
constexpr MessageId kButton3Down = 0x845;
constexpr MessageId kButton3Up = 0x846;
constexpr MessageId kWheel = 0x847; ///< WheelEvent. By default it works the scroll bars of the nearest frame.

// From controls and menus to their owner
constexpr MessageId kCommand = 0x20;        ///< CommandEvent, posted.
constexpr MessageId kSystemCommand = 0x850; ///< first: a SystemCommand. Goes to a frame.
constexpr MessageId kHelp = 0x22; ///< CommandEvent. By default it climbs to a window with a help instance.
constexpr MessageId kControl = 0x851;          ///< ControlEvent, sent.
constexpr MessageId kVerticalScroll = 0x852;   ///< ScrollEvent, posted.
constexpr MessageId kHorizontalScroll = 0x853; ///< ScrollEvent, posted.
constexpr MessageId kInitMenu = 0x33;          ///< first: the pull-down's id; second: the menu bar's window.
constexpr MessageId kDrawItem = 0x36;          ///< first: the list's id; second: DrawItem* (controls.h).
constexpr MessageId kMeasureItem = 0x37;       ///< first: the list's id. Answer Param::words(height, width).

// Dialogs and help
constexpr MessageId kInitDialog =
    0x860; ///< second: the creation parameter. Answer nonzero if you set the focus.
constexpr MessageId kHelpError = 558;     ///< first: the id of a panel that does not exist.
constexpr MessageId kQueryKeysHelp = 560; ///< Answer the id of the panel that explains the window's keys.

/// Numbers from here up belong to the programs.
constexpr MessageId kUser = 4096;

} // namespace msg

} // namespace lumaris::win
