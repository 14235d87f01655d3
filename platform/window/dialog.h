// Dialogs and message boxes. Any thread may run one; its procedure runs on that thread.
//
// A dialog procedure gets msg::kInitDialog when the controls exist, and hands what it does not handle to
// defaultDialogProc. The controls are the dialog's children: `Button{dialog.child(kOk)}`.
#pragma once

#include "platform/window/frame.h"
#include "platform/window/resources.h"

namespace lumaris::win {

constexpr int kDialogOk = 1;
/// The command of Escape and of an unhandled close, and the result of a dialog that is destroyed without one.
constexpr int kDialogCancel = 2;
constexpr int kDialogFailed = -1;

class Dialog : public Frame {
public:
    Dialog() = default;
    explicit Dialog(Window window) : Frame(window) {}

    /// Shows the dialog and dispatches messages until it ends. Meanwhile the owner takes no input, nor, for a
    /// top-level dialog, does anything else in the owner's top-level frame. It does not destroy the dialog.
    int run() const;
    /// Hides the dialog and makes run() return `result`. Ended during its initialisation, it is never shown.
    bool end(int result) const;
};

struct DialogSpec {
    const Resources* resources = nullptr;
    ResourceId id = 0;              ///< Of the template; also the dialog's window id.
    WindowProc procedure = nullptr; ///< Null: defaultDialogProc.
    Window owner = {};
    Window parent = kDesktop;
    Param data = {}; ///< The second parameter of msg::kInitDialog.
};

/// Creates the dialog, hidden and centred over its owner. For a modeless one, activate() and show() it.
/// Null on failure, with lastError().
Dialog loadDialog(const DialogSpec& spec);

/// Loads, runs and destroys. kDialogFailed if it cannot be loaded.
int runDialog(const DialogSpec& spec);

/// A command ends the dialog with its id. Handles Tab, the arrow keys, mnemonics, Enter, Escape and close.
Answer defaultDialogProc(const Message& message);

/// The style of a message box: one set of buttons, an icon, and options.
namespace box {
constexpr u32 kOk = 0x0;
constexpr u32 kOkCancel = 0x8;
constexpr u32 kYesNo = 0x4;
constexpr u32 kYesNoCancel = 0x9;
constexpr u32 kRetryCancel = 0x2;
constexpr u32 kCancel = 0x6; ///< Cancel alone, for a box that only says that something is under way.
constexpr u32 kButtonMask = 0xF;
constexpr u32 kWarning = 0x20;
constexpr u32 kInformation = 0x30;
constexpr u32 kError = 0x40;
constexpr u32 kQuestion = 0x50;
constexpr u32 kIconMask = 0xF0;
constexpr u32 kSecondIsDefault = 0x100;
constexpr u32 kHelp = 0x2000;    ///< A button that shows the help panel of the box's id.
constexpr u32 kMovable = 0x4000; ///< Every box is.
} // namespace box

enum class BoxAnswer : u16 { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

struct BoxSpec {
    Window owner = {};
    std::string_view title = {};
    std::string_view text = {};
    u32 style = box::kOk;
    WindowId id = 0;
    /// Replace the texts of the buttons, in their order: {"~Save", "~Discard"}.
    std::vector<std::string> buttonTexts = {};
    /// The help instance that shows the panel of the box's id; without one, that of its owners. A box whose
    /// owner lives on another thread, without help of its own, needs it.
    Window help = {};
};

/// Modal like a dialog. Escape answers Cancel, whatever the buttons. Without a display, and in the unattended
/// mode, the text goes to standard error and the answer is Cancel.
BoxAnswer messageBox(const BoxSpec& spec);

} // namespace lumaris::win
