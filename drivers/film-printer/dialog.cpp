/*
 * Runs the settings dialog over a private copy of the record, so that cancelling or a failure
 * leaves the caller's bytes alone. runSettingsDialog() fills the copy and publishes it through the
 * thread's editing pointer, because the dialog procedure receives only messages. fill() sets the
 * controls from the copy, the procedure changes it click by click, and the pointer is reset as
 * soon as the dialog returns.
 */
#include "drivers/film-printer/dialog.h"

#include "drivers/common/scan_dialog.h"
#include "drivers/common/scan_interface.h"
#include "drivers/film-printer/dialog_ids.h"
#include "platform/window/dialog.h"
#include "platform/window/help.h"

#include <array>
#include <cstring>

namespace lumaris::drivers::film {
namespace {

namespace ids = dialog;

constexpr std::string_view kHelpTitle = "POLAROID VIP PRINTER";
constexpr size_t kRecordSize = 56;
// This offset and the next must agree with kBlockAt and kScaleAt in the driver, which sends these
// bytes to the device.
constexpr size_t kFirstByteAt = 44;
constexpr size_t kScaleAt = 54;

struct Editing {
    std::array<u8, kRecordSize> copy;
    bool saveAs;
    win::HelpInstance help;
};

/// The dialog that runs on this thread; there is one at a time, since it is modal.
thread_local Editing* editing = nullptr;

/// Checked when the first byte is above 15 with any of its low four bits set.
bool firstByteChecked(u8 value)
{
    return value > 15 && (value & 0x0F) != 0;
}

void fill(win::Dialog dialog, Editing& state)
{
    attachHelp(state.help, dialog);
    const bool scaled = read16(state.copy.data(), kScaleAt) != 0;
    check(dialog, ids::kScaled, scaled);
    check(dialog, ids::kUnscaled, !scaled);
    check(dialog, ids::kFirstByte, firstByteChecked(state.copy[kFirstByteAt]));
    dialog.child(ids::kSaveAs).enable(state.saveAs);
    trimSystemMenu(dialog);
    if (!centreOnScreen(dialog))
        dialog.end(win::kDialogFailed);
}

win::Answer settingsProc(const win::Message& message)
{
    // Without a running edit there is no copy to work on, so the message gets the default
    // treatment.
    if (editing == nullptr)
        return win::defaultDialogProc(message);
    Editing& state = *editing;
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        fill(dialog, state);
        return win::Answer{1};
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.notice != win::Notice::Clicked)
            return {};
        if (event.id == ids::kScaled || event.id == ids::kUnscaled)
            write16(state.copy.data(), kScaleAt, event.id == ids::kScaled ? 1 : 0);
        // Each click inverts all eight bits, so a second click restores the byte: 0x02, 0xFD,
        // 0x02.
        if (event.id == ids::kFirstByte)
            state.copy[kFirstByteAt] = static_cast<u8>(~state.copy[kFirstByteAt]);
        return {};
    }
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        if (id == ids::kOk)
            dialog.end(ids::kAccepted);
        else if (id == ids::kSaveAs && state.saveAs)
            dialog.end(ids::kSaveAs);
        else if (id == ids::kCancel)
            dialog.end(ids::kCancelled);
        return {};
    }
    case win::msg::kClose:
        dialog.end(ids::kCancelled);
        return {};
    default:
        return helpMessage(message, ids::kKeysHelp);
    }
}

} // namespace

int runSettingsDialog(const win::Resources& resources, win::Window owner, u8* record, bool saveAs)
{
    Editing state{};
    std::memcpy(state.copy.data(), record, kRecordSize);
    state.saveAs = saveAs;
    state.help = win::HelpInstance::create(resources, kHelpTitle, ids::kHelpTable);
    editing = &state;
    const int answer = win::runDialog(
        {.resources = &resources, .id = ids::kMain, .procedure = settingsProc, .owner = owner});
    editing = nullptr;
    if (state.help)
        state.help.destroy();
    // Save-as also hands the edits back, although PrintParmsDlg() does not answer Ok for it.
    if (answer == ids::kAccepted || answer == ids::kSaveAs)
        std::memcpy(record, state.copy.data(), kRecordSize);
    return answer;
}

} // namespace lumaris::drivers::film
