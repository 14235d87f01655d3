/*
 * Runs the modal settings dialog over a working copy of the scanner's parameter record.
 * runSettingsDialog builds the copy with editingOf, publishes it through a thread-local pointer
 * and starts the dialog, whose procedure hands messages to handlers that change the copy and
 * redraw the controls. The area stays in 1/25 inch throughout; the chosen unit affects only the
 * text shown. The pointer has to be set before the dialog starts and cleared after it ends,
 * because it is the procedure's link to the copy. Only an OK or save-as answer makes store write
 * the copy back.
 */
#include "drivers/gpib/dialog.h"

#include "drivers/common/scan_dialog.h"
#include "drivers/gpib/dialog_ids.h"
#include "drivers/gpib/record.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/events.h"
#include "platform/window/help.h"

#include <algorithm>
#include <array>
#include <string>

namespace lumaris::drivers::gpib {
namespace {

namespace ids = dialog;

// Index into both kBars and Editing::values, so the order here must match the rows of kBars.
enum Bar : u8 { kLeft, kTop, kWidth, kHeight, kBarCount };

struct BarSpec {
    ids::Bar ids;
    i32 least;
    i32 most;
    size_t field; ///< where the record keeps its value, in 1/25 inch
};
// Each row's range is the widest that its pair allows: the least left, 3, leaves 296 - 3 = 293 for
// the width, and the least width, 2, leaves 294 for the left edge.
constexpr std::array<BarSpec, kBarCount> kBars{{
    {ids::kAreaLeft, 3, 294, field::kLeft},
    {ids::kAreaTop, 10, 433, field::kTop},
    {ids::kAreaWidth, 2, 293, field::kWidth},
    {ids::kAreaHeight, 2, 425, field::kHeight},
}};
constexpr i32 kLineStep = 1;
constexpr i32 kPageStep = 50;

/// An offset and the extent that follows it never reach past the scanner's bed together.
constexpr BarPair kPairs[] = {{kLeft, kWidth, 296}, {kTop, kHeight, 435}};

struct ImageType {
    u16 button;
    PixelType type;
    u8 bits;
};
constexpr ImageType kImageTypes[] = {
    {ids::kColour, kColour, 24}, {ids::kGrey, kGrey, 8}, {ids::kBilevel, kBilevel, 1}};

// The working copy. The values are in 1/25 inch and indexed by Bar; unit is 1 for centimetres and
// 0 for inches. Settings that the current choice disables keep their value here, so switching back
// finds them again.
struct Editing {
    std::array<i32, kBarCount> values;
    size_t resolution; ///< index into kResolutions
    u8 type;
    u8 polarity;
    u8 sharpness;
    u8 paper;
    u8 areaMode;
    u16 unit;
    bool saveAs;
    win::HelpInstance help;
};

/// The dialog that runs on this thread; there is one at a time, since it is modal.
thread_local Editing* editing = nullptr;

/// 1/25-inch units in inches or centimetres, with two decimals.
std::string areaText(i32 units, u16 unit)
{
    // Hundredths: 4 to the unit in inches, 10.16 in centimetres, rounded.
    const i32 hundredths = unit == 1 ? (units * 1016 + 50) / 100 : units * 4;
    // For 293 units, inches give 1172 and so "11.72"; centimetres give (297688 + 50) / 100 = 2977
    // and so "29.77".
    std::string text = std::to_string(hundredths / 100) + ".";
    const i32 rest = hundredths % 100;
    // Without the zero, 105 hundredths would read "1.5" instead of "1.05".
    if (rest < 10)
        text += "0";
    return text + std::to_string(rest);
}

void showBar(win::Window dialog, const Editing& state, Bar bar)
{
    dialog.child(kBars[bar].ids.text).setText(areaText(state.values[bar], state.unit));
    win::ScrollBar{dialog.child(kBars[bar].ids.bar)}.setPosition(state.values[bar]);
}

void showAll(win::Window dialog, const Editing& state)
{
    for (size_t bar = 0; bar < kBarCount; ++bar)
        showBar(dialog, state, static_cast<Bar>(bar));
}

/// The area and its unit can be chosen only for an area of the user's own; polarity only in black and white.
void enableControls(win::Window dialog, const Editing& state)
{
    const bool ownArea = state.areaMode == kUserArea;
    for (const BarSpec& spec : kBars)
        dialog.child(spec.ids.bar).enable(ownArea);
    dialog.child(ids::kInches).enable(ownArea);
    dialog.child(ids::kCentimetres).enable(ownArea);
    for (const u16 button : ids::kPolarities)
        dialog.child(button).enable(state.type == kBilevel);
}

void fill(win::Dialog dialog, Editing& state)
{
    attachHelp(state.help, dialog);
    for (size_t bar = 0; bar < kBarCount; ++bar) {
        const BarSpec& spec = kBars[bar];
        // The position comes from editingOf, which has already clamped it to this same range.
        win::ScrollBar{dialog.child(spec.ids.bar)}.set(state.values[bar], spec.least, spec.most);
        // The fields only show what the bars say.
        dialog.child(spec.ids.text).disable();
    }
    showAll(dialog, state);
    check(dialog, ids::kResolutions[state.resolution]);
    for (const ImageType& type : kImageTypes)
        check(dialog, type.button, type.type == state.type);
    // The copy holds polarity 1 or 2, while the button table is indexed from 0.
    check(dialog, ids::kPolarities[state.polarity == 2 ? 1 : 0]);
    for (const ids::Choice& choice : ids::kSharpness)
        check(dialog, choice.button, choice.value == state.sharpness);
    // A paper button is checked only in standard-paper mode; otherwise the user-area button below
    // is the one checked.
    for (const ids::Choice& choice : ids::kPapers)
        check(dialog, choice.button, state.areaMode == kStandardPaper && choice.value == state.paper);
    check(dialog, ids::kUserArea, state.areaMode == kUserArea);
    check(dialog, state.unit == 1 ? ids::kCentimetres : ids::kInches);
    enableControls(dialog, state);
    if (const win::Window saveAs = dialog.child(ids::kSaveAs))
        saveAs.enable(state.saveAs);
    trimSystemMenu(dialog);
    // Ending with kFailed makes runSettingsDialog skip store, so the record stays as it was.
    if (!centreOnScreen(dialog))
        dialog.end(ids::kFailed);
}

void scrolled(win::Window dialog, Editing& state, const win::ScrollEvent& event)
{
    // Moving one bar can force its partner to move: with left 3 and width 293, a step to left 4
    // would make 297, past the 296 of kPairs. That is why a second bar may need redrawing below.
    const auto moved = scrollBars(kBars, std::span{state.values}, event, kLineStep, kPageStep, kPairs);
    if (!moved)
        return;
    showBar(dialog, state, static_cast<Bar>(moved->bar));
    if (moved->other)
        showBar(dialog, state, static_cast<Bar>(*moved->other));
}

void control(win::Window dialog, Editing& state, const win::ControlEvent& event)
{
    // Only a click that leaves its button checked is a choice; other notices, and buttons that end
    // up unchecked, change nothing.
    if (event.notice != win::Notice::Clicked || !win::Button{event.control}.isChecked())
        return;
    // The index found among the button ids is later used by store on the table of dpi values, so
    // both tables must keep the same order.
    for (size_t level = 0; level < std::size(ids::kResolutions); ++level)
        if (event.id == ids::kResolutions[level])
            state.resolution = level;
    for (const ImageType& type : kImageTypes)
        if (event.id == type.button)
            state.type = type.type;
    for (size_t polarity = 0; polarity < std::size(ids::kPolarities); ++polarity)
        if (event.id == ids::kPolarities[polarity])
            state.polarity = static_cast<u8>(polarity + 1);
    for (const ids::Choice& choice : ids::kSharpness)
        if (event.id == choice.button)
            state.sharpness = choice.value;
    // Choosing a paper also leaves user-area mode, and enableControls at the end then disables the
    // bars and the unit buttons.
    for (const ids::Choice& choice : ids::kPapers)
        if (event.id == choice.button) {
            state.paper = choice.value;
            state.areaMode = kStandardPaper;
        }
    if (event.id == ids::kUserArea)
        state.areaMode = kUserArea;
    // The values are not converted, as they stay in 1/25 inch; only their text has to be written
    // anew.
    if (event.id == ids::kInches || event.id == ids::kCentimetres) {
        state.unit = event.id == ids::kCentimetres ? 1 : 0;
        showAll(dialog, state);
    }
    enableControls(dialog, state);
}

/// What the user chose, into the record: the area and its unit only for an area of the user's own.
void store(const Editing& state, u8* record)
{
    const u16 dpi = kResolutions[state.resolution];
    write16(record, field::kXResolution, dpi);
    write16(record, field::kYResolution, dpi);
    record[field::kAreaMode] = state.areaMode;
    if (state.areaMode == kStandardPaper)
        record[field::kPaper] = state.paper;
    // Type and bits are written from one row, so the pair in the record agrees: colour with 24,
    // grey with 8, bilevel with 1.
    for (const ImageType& type : kImageTypes)
        if (type.type == state.type) {
            record[field::kPixelType] = type.type;
            record[field::kBits] = type.bits;
        }
    if (state.type == kBilevel)
        record[field::kPolarity] = state.polarity;
    record[field::kSharpness] = state.sharpness;
    if (state.areaMode != kUserArea)
        return;
    write16(record, field::kUnit, state.unit);
    for (size_t bar = 0; bar < kBarCount; ++bar)
        write32(record, kBars[bar].field, static_cast<u32>(state.values[bar]));
}

// Ending the dialog only passes an answer on; runSettingsDialog does the storing after the dialog
// has returned.
win::Answer command(win::Dialog dialog, const Editing& state, u16 id)
{
    switch (id) {
    case ids::kOk:
        dialog.end(ids::kOk);
        return {};
    case ids::kSaveAs:
        // The id is ignored unless the caller allowed save-as, so the command cannot end the
        // dialog by another route than an enabled button.
        if (state.saveAs)
            dialog.end(ids::kSaveAs);
        return {};
    case ids::kCancel:
    case win::kDialogCancel:
        // The button, Escape and the close all cancel.
        dialog.end(ids::kCancel);
        return {};
    default:
        return {};
    }
}

win::Answer settingsProc(const win::Message& message)
{
    // Without a working copy there is nothing to show or change, so the message gets the default
    // treatment.
    if (editing == nullptr)
        return win::defaultDialogProc(message);
    Editing& state = *editing;
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        fill(dialog, state);
        return win::Answer{1};
    case win::msg::kCommand:
        return command(dialog, state, win::CommandEvent::from(message).id);
    case win::msg::kClose:
        dialog.end(ids::kCancel);
        return {};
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

/// A value of the record's as far as the dialog can show it.
u8 within(u8 value, u8 least, u8 most, u8 otherwise)
{
    return value >= least && value <= most ? value : otherwise;
}

// Turns any record into a state that the controls can show, replacing what is out of range rather
// than refusing it: a left of 0 becomes 3, and a paper of 9 becomes 7. The record itself is only
// read.
Editing editingOf(const u8* record, bool saveAs)
{
    Editing state{};
    for (size_t bar = 0; bar < kBarCount; ++bar)
        state.values[bar] =
            std::clamp(static_cast<i32>(read32(record, kBars[bar].field)), kBars[bar].least, kBars[bar].most);
    const u16 dpi = read16(record, field::kXResolution);
    const auto level = std::find(kResolutions.begin(), kResolutions.end(), dpi);
    // A resolution that is not in the table selects its first entry, which an OK then writes into
    // the record.
    state.resolution = level == kResolutions.end() ? 0 : static_cast<size_t>(level - kResolutions.begin());
    const u8 type = record[field::kPixelType];
    state.type = type == kGrey || type == kBilevel ? type : u8{kColour};
    state.polarity = within(record[field::kPolarity], 1, 2, 1);
    state.sharpness = within(record[field::kSharpness], 1, 4, 1);
    state.paper = within(record[field::kPaper], 1, 7, 7);
    state.areaMode = record[field::kAreaMode] == kUserArea ? u8{kUserArea} : u8{kStandardPaper};
    state.unit = read16(record, field::kUnit) == 1 ? 1 : 0;
    state.saveAs = saveAs;
    return state;
}

} // namespace

int runSettingsDialog(const win::Resources& resources, win::Window owner, u8* record,
                      std::string_view helpTitle, std::string_view helpFiles, bool saveAs,
                      const std::function<void(u32)>& helpFailed)
{
    Editing state = editingOf(record, saveAs);
    win::Resources panels;
    if (const auto failed = startHelp(helpFiles, helpTitle, ids::kHelpTable, panels, state.help))
        helpFailed(*failed);
    editing = &state;
    const int answer = win::runDialog(
        {.resources = &resources, .id = ids::kMain, .procedure = settingsProc, .owner = owner});
    // The copy is a local of this function, so the pointer must not outlive the call.
    editing = nullptr;
    if (state.help)
        state.help.destroy();
    // Cancel, kFailed and a dialog that could not be shown all leave the record untouched.
    if (answer == ids::kOk || answer == ids::kSaveAs)
        store(state, record);
    return answer;
}

} // namespace lumaris::drivers::gpib
