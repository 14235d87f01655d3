/*
 * Runs the scanner's settings dialog on a copy of the caller's record. runSettingsDialog turns the
 * record into an Editing, publishes it through a thread-local pointer and blocks in the modal
 * dialog, whose settingsProc finds it there and passes messages on to fill, control and scrolled.
 * These keep the copy and the controls in step. The record is written after the dialog has ended,
 * and then only for OK or Save As. Positions are held in tenths of an inch, whatever unit is
 * displayed.
 */
#include "drivers/photo-scanner/dialog.h"

#include "drivers/common/scan_dialog.h"
#include "drivers/photo-scanner/dialog_ids.h"
#include "drivers/photo-scanner/record.h"
#include "platform/window/dialog.h"
#include "platform/window/help.h"

#include <algorithm>
#include <array>

namespace lumaris::drivers::photo {
namespace {

namespace ids = dialog;

constexpr std::string_view kHelpTitle = "POLAROID Scanner";
constexpr std::string_view kHelpFiles = "QORNPSRE.HLP RQPAHLP.HLP";

enum Bar : u8 { kLeft, kTop, kWidth, kHeight, kBarCount };

struct BarSpec {
    ids::Bar ids;
    i32 least;
    i32 most;
    size_t field; ///< where the record keeps its value, in tenths of an inch
};
// Indexed by Bar, so the rows must keep the order of that enum. The highest offset and the least
// extent just fill the picture: 38 + 2 = 40 across, 58 + 2 = 60 down.
constexpr std::array<BarSpec, kBarCount> kBars{{
    {ids::kAreaLeft, 0, 38, field::kLeft},
    {ids::kAreaTop, 0, 58, field::kTop},
    {ids::kAreaWidth, 2, 40, field::kWidth},
    {ids::kAreaHeight, 2, 60, field::kHeight},
}};
constexpr i32 kLineStep = 1;
constexpr i32 kPageStep = 10;

/// An offset and the extent that follows it never reach past the picture's 4 by 6 inches together.
constexpr BarPair kPairs[] = {{kLeft, kWidth, 40}, {kTop, kHeight, 60}};

struct Editing {
    std::array<i32, kBarCount> values;
    u8 resolution; ///< the code: 0 for 500 dpi, 1 for 250, 2 for 125
    u8 colour;
    u16 unit;
    bool saveAs;
    win::HelpInstance help;
};

/// The dialog that runs on this thread; there is one at a time, since it is modal.
thread_local Editing* editing = nullptr;

/// The buttons stand in the order 125, 250, 500 dpi: button i gives code 2 - i.
u16 resolutionButton(u8 code)
{
    return ids::kResolutions[std::size(ids::kResolutions) - 1 - code];
}

void showBar(win::Window dialog, const Editing& state, Bar bar)
{
    dialog.child(kBars[bar].ids.text).setText(tenthsText(state.values[bar], state.unit));
    win::ScrollBar{dialog.child(kBars[bar].ids.bar)}.setPosition(state.values[bar]);
}

void showAll(win::Window dialog, const Editing& state)
{
    for (size_t bar = 0; bar < kBarCount; ++bar)
        showBar(dialog, state, static_cast<Bar>(bar));
}

void fill(win::Dialog dialog, Editing& state)
{
    attachHelp(state.help, dialog);
    for (size_t bar = 0; bar < kBarCount; ++bar) {
        const BarSpec& spec = kBars[bar];
        win::ScrollBar{dialog.child(spec.ids.bar)}.set(state.values[bar], spec.least, spec.most);
    }
    showAll(dialog, state);
    check(dialog, resolutionButton(state.resolution));
    check(dialog, state.colour == 1 ? ids::kColour : ids::kGrey);
    check(dialog, state.unit == 1 ? ids::kCentimetres : ids::kInches);
    dialog.child(ids::kSaveAs).enable(state.saveAs);
    dialog.child(ids::kOk).setFocus();
    trimSystemMenu(dialog);
    // kFailed is none of the OK, Save As and Cancel ids, so runSettingsDialog leaves the record
    // alone and ScanParmsDlg reports a window failure.
    if (!centreOnScreen(dialog))
        dialog.end(ids::kFailed);
}

void scrolled(win::Window dialog, Editing& state, const win::ScrollEvent& event)
{
    const auto moved = scrollBars(kBars, std::span{state.values}, event, kLineStep, kPageStep, kPairs);
    if (!moved)
        return;
    // One move can affect two bars under kPairs: with a width of 30, a left edge of 15 would make
    // 45, past the limit of 40. Both are then redrawn from state.values.
    showBar(dialog, state, static_cast<Bar>(moved->bar));
    if (moved->other)
        showBar(dialog, state, static_cast<Bar>(*moved->other));
}

void control(win::Window dialog, Editing& state, const win::ControlEvent& event)
{
    // Settings follow the button that holds the check, so a click notice from an unchecked one
    // changes nothing.
    if (event.notice != win::Notice::Clicked || !win::Button{event.control}.isChecked())
        return;
    for (u8 code = 0; code < std::size(ids::kResolutions); ++code)
        if (event.id == resolutionButton(code))
            state.resolution = code;
    if (event.id == ids::kGrey || event.id == ids::kColour)
        state.colour = event.id == ids::kColour ? 1 : 0;
    if (event.id == ids::kInches || event.id == ids::kCentimetres) {
        state.unit = event.id == ids::kCentimetres ? 1 : 0;
        // The unit affects the texts alone. The values stay in tenths of an inch, so switching
        // back and forth loses nothing to rounding.
        showAll(dialog, state);
    }
}

// Writes back just the fields that the dialog edits; the rest of the record keeps its contents.
void store(const Editing& state, u8* record)
{
    record[field::kResolution] = state.resolution;
    record[field::kColour] = state.colour;
    write16(record, field::kUnit, state.unit);
    for (size_t bar = 0; bar < kBarCount; ++bar)
        write16(record, kBars[bar].field, static_cast<u16>(state.values[bar]));
}

win::Answer settingsProc(const win::Message& message)
{
    // Without a published Editing there is no state to work on, so the message gets the default
    // treatment.
    if (editing == nullptr)
        return win::defaultDialogProc(message);
    Editing& state = *editing;
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        fill(dialog, state);
        // The focus is on OK already.
        return win::Answer{1};
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        // Save As counts only if the caller allowed it; otherwise its command is dropped and the
        // dialog stays open. The id becomes the answer of runDialog.
        if (id == ids::kOk || id == ids::kCancel || (id == ids::kSaveAs && state.saveAs))
            dialog.end(id);
        return {};
    }
    case win::msg::kControl:
        control(dialog, state, win::ControlEvent::from(message));
        return {};
    case win::msg::kHorizontalScroll:
        scrolled(dialog, state, win::ScrollEvent::from(message));
        return {};
    default:
        return helpMessage(message, ids::kKeysHelp);
    }
}

// Brings fields into range instead of refusing the record: a width of 0 becomes 2, one of 90
// becomes 40, an unknown resolution becomes code 2, and a unit other than 1 becomes 0.
Editing editingOf(const u8* record, bool saveAs)
{
    Editing state{};
    for (size_t bar = 0; bar < kBarCount; ++bar)
        state.values[bar] =
            std::clamp(static_cast<i32>(read16(record, kBars[bar].field)), kBars[bar].least, kBars[bar].most);
    state.resolution = record[field::kResolution] < kResolutions.size() ? record[field::kResolution] : u8{2};
    state.colour = record[field::kColour] == 0 ? 0 : 1;
    state.unit = read16(record, field::kUnit) == 1 ? 1 : 0;
    state.saveAs = saveAs;
    return state;
}

} // namespace

int runSettingsDialog(const win::Resources& resources, win::Window owner, u8* record, bool saveAs,
                      const std::function<void(u32)>& helpFailed)
{
    Editing state = editingOf(record, saveAs);
    win::Resources panels;
    // Help is optional: a failure goes to the callback and the dialog still runs.
    if (const auto failed = startHelp(kHelpFiles, kHelpTitle, ids::kHelpTable, panels, state.help))
        helpFailed(*failed);
    editing = &state;
    const int answer = win::runDialog(
        {.resources = &resources, .id = ids::kMain, .procedure = settingsProc, .owner = owner});
    // The pointer refers to a local, so it must not outlast this call.
    editing = nullptr;
    if (state.help)
        state.help.destroy();
    if (answer == ids::kOk || answer == ids::kSaveAs)
        store(state, record);
    return answer;
}

} // namespace lumaris::drivers::photo
