// The scan-parameters dialogs of the adapter's scanners: the area in inches or millimetres and, on the
// B&H3338, the resolution. Inside the dialog the area is kept in 1/1200 inch, whatever the resolution.
#include "drivers/adapter-scanner/dialog.h"

#include "base/environment/rational.h"
#include "drivers/adapter-scanner/dialog_ids.h"
#include "drivers/common/scan_dialog.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/help.h"

#include <algorithm>
#include <array>
#include <string>

namespace lumaris::drivers::vxc {
namespace {

// Lets the user set the scan area, and on some models the resolution, and writes the choice into a
// parameter record. runScanDialog has editingOf turn the record's pels into 1/1200 inch, shows the
// dialog, and has store turn the values back into pels. In between, dialogProc reaches the same
// Editing through a thread-local pointer and passes messages to fill, control and scrolled, which
// change the values and redraw the bars. The work is done on a copy, so the caller's record
// changes only after OK or the third button.
constexpr i32 kUnitsPerInch = 1'200;
constexpr i32 kInchStep = 120;
// 48/1200 inch is 0.04 inch or 1.016 mm, so one step moves the text by about a millimetre; the
// inch step of 120 is 0.1 inch.
constexpr i32 kMillimetreStep = 48;
constexpr i32 kPageSteps = 10;
constexpr i32 kSmallest = 120;
constexpr u16 kPelsOfANarrowWidth = 32;
constexpr u16 kNarrowest = 8;
constexpr u16 kWidthStep = 16;
constexpr u16 kUnitMillimetres = 1;
constexpr u16 kOptionAValue = 4;
constexpr u16 kOptionBValue = 1;
constexpr u16 kDialogLevel = 50;
constexpr std::string_view kDefaultTitle = "Help Manager";

// The order is that of Editing::values, ranges and barsOf, which are all indexed by it.
enum Bar : u8 { kLeft, kTop, kWidth, kHeight, kBarCount };

struct Limits {
    i32 left;
    i32 top;
    i32 width;
    i32 height;
};
// Each offset limit is its extent limit less kSmallest: 10,200 - 120 = 10,080. The furthest offset
// therefore still leaves room for the smallest extent. 10,200 by 16,800 is 8.5 by 14 inches.
constexpr Limits kLetterLimits{10'080, 16'680, 10'200, 16'800};
constexpr Limits kLargeLimits{13'032, 20'280, 13'152, 20'400};
constexpr Limits kZelLimits{10'080, 13'080, 10'200, 13'200};

struct Editing {
    const dialog::Ids* ids;
    const Model* model;
    std::array<i32, kBarCount> values;
    u16 unit;
    u32 resolution;
    bool saveAs;
    win::HelpInstance help;
};

// Set by runScanDialog just before the dialog and cleared after it, as this is how the procedure
// finds its state. One pointer per thread means one such dialog at a time on a thread.
thread_local Editing* editing = nullptr;

// On adapter type 4 the largest area depends on the resolution, so the limits must be asked for
// again after a change of it.
Limits limitsOf(const Editing& state)
{
    if (state.model->adapterType == 2)
        return kZelLimits;
    if (state.model->adapterType == 4 && state.resolution == 200)
        return kLargeLimits;
    return kLetterLimits;
}

std::array<std::pair<i32, i32>, kBarCount> ranges(const Editing& state)
{
    const Limits limits = limitsOf(state);
    return {{{0, limits.left}, {0, limits.top}, {kSmallest, limits.width}, {kSmallest, limits.height}}};
}

std::array<dialog::Bar, kBarCount> barsOf(const dialog::Ids& ids)
{
    return {ids.left, ids.top, ids.width, ids.height};
}

/// A length in 1/1200 inch as the bars' texts show it: millimetres with one decimal, inches with two. The
/// environment writes 0 with one decimal whatever it is asked for, so a left edge of 0 is written here, lest
/// it stand as "0.0" above a width of "8.48".
std::string valueText(i32 value, u16 unit)
{
    const u16 decimals = unit == kUnitMillimetres ? 1 : 2;
    if (value == 0)
        return "0." + std::string(decimals, '0');
    char text[env::kRatTextSize];
    const Rat inches = RATFROMRATIO(value, kUnitsPerInch);
    RATTOSTRING(unit == kUnitMillimetres ? UNITFROMINCH(inches, env::kMillimetres) : inches, decimals, text);
    return text;
}

/// Pels into 1/1200 inch, cut toward zero.
i32 toUnits(u16 pels, u32 resolution)
{
    // 1,700 pels at 200 become 1,700 * 1,200 / 200 = 10,200 units. A resolution of 0 is taken as 1
    // to keep the denominator from being 0.
    return RATTOLONG(RATFROMRATIO(i32{pels} * kUnitsPerInch, static_cast<i32>(std::max<u32>(resolution, 1))));
}

/// 1/1200 inch into pels, to the nearest one.
u16 toPels(i32 units, u32 resolution)
{
    return static_cast<u16>(
        RATTOLONGROUND(RATFROMRATIO(units * static_cast<i32>(resolution), kUnitsPerInch)));
}

void showBar(win::Window dialog, const Editing& state, Bar bar)
{
    const dialog::Bar ids = barsOf(*state.ids)[bar];
    dialog.child(ids.text).setText(valueText(state.values[bar], state.unit));
    win::ScrollBar{dialog.child(ids.bar)}.setPosition(state.values[bar]);
}

/// Keeps each value in its range, and each offset with its extent within the largest area.
void fitAll(win::Window dialog, Editing& state)
{
    const auto range = ranges(state);
    const Limits limits = limitsOf(state);
    for (size_t bar = 0; bar < kBarCount; ++bar) {
        state.values[bar] = std::clamp(state.values[bar], range[bar].first, range[bar].second);
        win::ScrollBar{dialog.child(barsOf(*state.ids)[bar].bar)}.set(state.values[bar], range[bar].first,
                                                                      range[bar].second);
    }
    // The offsets are clamped by now and win over the extents: with the letter limits, a left edge
    // of 5,000 cuts a width of 10,200 to 5,200.
    state.values[kWidth] =
        std::max(kSmallest, std::min(state.values[kWidth], limits.width - state.values[kLeft]));
    state.values[kHeight] =
        std::max(kSmallest, std::min(state.values[kHeight], limits.height - state.values[kTop]));
    // The bars were positioned before the extents were cut, so every bar and its text is set again
    // from the final values.
    for (size_t bar = 0; bar < kBarCount; ++bar)
        showBar(dialog, state, static_cast<Bar>(bar));
}

void fill(win::Dialog dialog, Editing& state)
{
    attachHelp(state.help, dialog);
    check(dialog, state.unit == kUnitMillimetres ? state.ids->millimetres : state.ids->inches);
    if (state.ids->resolution300 != 0)
        check(dialog, state.resolution == 300 ? state.ids->resolution300 : state.ids->resolution200);
    if (state.ids->saveAs != 0)
        dialog.child(state.ids->saveAs).enable(state.saveAs);
    fitAll(dialog, state);
    dialog.child(state.ids->left.text).setFocus();
    trimSystemMenu(dialog);
    // kFailed is 1, which is no control id of these dialogs, so runScanDialog reports the dialog
    // as failed.
    if (!centreOnScreen(dialog))
        dialog.end(dialog::kFailed);
}

void scrolled(win::Window dialog, Editing& state, const win::ScrollEvent& event)
{
    const auto bars = barsOf(*state.ids);
    const auto found =
        std::find_if(bars.begin(), bars.end(), [&](const dialog::Bar& bar) { return bar.bar == event.id; });
    if (found == bars.end())
        return;
    const auto bar = static_cast<Bar>(found - bars.begin());
    const i32 step = state.unit == kUnitMillimetres ? kMillimetreStep : kInchStep;
    const auto target = scrollTarget(event, state.values[bar], step, step * kPageSteps);
    if (!target)
        return;
    const auto range = ranges(state)[bar];
    state.values[bar] = std::clamp(target->to, range.first, range.second);
    const Limits limits = limitsOf(state);
    // An offset and its extent share one limit. couple names the other bar of the pair when that
    // one is to be shown again too.
    const BarPair pairs[] = {{kLeft, kWidth, limits.width}, {kTop, kHeight, limits.height}};
    showBar(dialog, state, bar);
    if (const auto other = couple(state.values, bar, pairs))
        showBar(dialog, state, static_cast<Bar>(*other));
}

void control(win::Window dialog, Editing& state, const win::ControlEvent& event)
{
    if (event.notice != win::Notice::Clicked || !win::Button{event.control}.isChecked())
        return;
    if (event.id == state.ids->inches || event.id == state.ids->millimetres) {
        // The values stay in 1/1200 inch and only their text follows the unit: 10,200 reads as
        // 8.50 inches or 215.9 millimetres.
        state.unit = event.id == state.ids->millimetres ? kUnitMillimetres : 0;
        fitAll(dialog, state);
    } else if (event.id == state.ids->resolution200 || event.id == state.ids->resolution300) {
        state.resolution = event.id == state.ids->resolution300 ? 300 : 200;
        // Going from 200 to 300 on adapter type 4 lowers the width limit from 13,152 to 10,200, so
        // values that were in range may have to shrink.
        fitAll(dialog, state);
    }
}

win::Answer dialogProc(const win::Message& message)
{
    if (editing == nullptr)
        return win::defaultDialogProc(message);
    Editing& state = *editing;
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        fill(dialog, state);
        return win::Answer{1};
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        // The dialog ends with the id of the control, which runScanDialog compares with the same
        // ids. The general cancel id is turned into the dialog's own, or the outcome would count
        // as a failure.
        if (id == state.ids->ok || id == state.ids->cancel || (id == state.ids->saveAs && state.saveAs))
            dialog.end(id);
        else if (id == win::kDialogCancel)
            dialog.end(state.ids->cancel);
        return {};
    }
    case win::msg::kControl:
        control(dialog, state, win::ControlEvent::from(message));
        return {};
    case win::msg::kHorizontalScroll:
        scrolled(dialog, state, win::ScrollEvent::from(message));
        return {};
    default:
        return helpMessage(message, dialog::kKeysHelp);
    }
}

/// The resolution that the dialog shows: the record's where the model has it.
u32 resolutionOf(const Model& model, std::span<const u8> record)
{
    const Ratio given{get32(record, parm::kXResolution), get32(record, parm::kXResolution + 4)};
    // A record with length 0 or a zero denominator asks for nothing, and the model's default is
    // taken: 300 on adapter type 4, 240 on type 2, 200 on the others.
    const u32 asked = get16(record, parm::kLength) != 0 && given.denominator != 0
                          ? static_cast<u32>(RATTOLONG(RATFROMRATIO(static_cast<i32>(given.numerator),
                                                                    static_cast<i32>(given.denominator))))
                          : 0;
    if (model.adapterType == 4)
        return asked == 200 ? 200 : 300;
    if (model.adapterType == 2)
        return asked == 120 ? 120 : 240;
    return 200;
}

/// The copy that the dialog edits, and its area in 1/1200 inch.
Editing editingOf(const Model& model, std::span<const u8> record, Record copy, bool saveAs)
{
    // The model must be an element of kModels, since its index there picks the dialog's ids.
    Editing state{&dialog::kDialogs[&model - kModels], &model, {}, 0,
                  resolutionOf(model, record),         saveAs, {}};
    std::copy(record.begin(), record.end(), copy.begin());
    for (const size_t at : {parm::kXResolution, parm::kYResolution}) {
        put32(copy, at, state.resolution);
        put32(copy, at + 4, 1);
    }
    put16(copy, parm::kBits, 1);
    copy[parm::kFormat] = parm::kRawFormat;
    state.unit = get16(copy, parm::kDialogUnit) == kUnitMillimetres ? kUnitMillimetres : 0;
    if (get16(record, parm::kLength) != 0) {
        const u16 width = get16(record, parm::kWidth);
        const u16 uncut = get16(record, parm::kUncutWidth);
        // The width before the last cut to whole words counts when it is that cut's.
        const bool wasCut = model.adapterType == 5 || model.adapterType == 4;
        // A width of 1,700 pels at 200 is stored as 1,696 with 1,700 kept beside it. The two are
        // no more than 15 apart, so the dialog shows 8.50 inches again and not 8.48. If the width
        // has since changed by more, the kept one is stale and is passed over.
        const u16 shown = wasCut && uncut + 15 >= width && uncut <= width + 15 ? uncut : width;
        state.values = {toUnits(get16(record, parm::kLeft), state.resolution),
                        toUnits(get16(record, parm::kTop), state.resolution),
                        toUnits(shown, state.resolution),
                        toUnits(get16(record, parm::kHeight), state.resolution)};
    } else {
        const Limits limits = model.adapterType == 2                              ? kZelLimits
                              : model.adapterType == 4 && state.resolution == 200 ? kLargeLimits
                                                                                  : kLetterLimits;
        // fitAll later cuts these extents to what the offsets leave: 10,200 - 120 = 10,080, or
        // 8.40 inches.
        state.values = {kSmallest, kSmallest, limits.width, limits.height};
    }
    // A level is kept only beside the option value that the dialog uses; any other option value is
    // replaced and its level starts at 50.
    if (get16(copy, parm::kOptionB) != kOptionBValue) {
        put16(copy, parm::kOptionB, kOptionBValue);
        put16(copy, parm::kLevelB, kDialogLevel);
    }
    if (get16(copy, parm::kOptionA) != kOptionAValue) {
        put16(copy, parm::kOptionA, kOptionAValue);
        put16(copy, parm::kLevelA, kDialogLevel);
    }
    return state;
}

/// What OK and the third button write: the area in pels, the left edge and the width in whole words.
void store(const Editing& state, Record record)
{
    const u32 resolution = state.resolution;
    u16 width = toPels(state.values[kWidth], resolution);
    // Kept before the cut to whole words, so that editingOf can show the width as the user set it.
    put16(record, parm::kUncutWidth, width);
    if (width < kNarrowest)
        width = kPelsOfANarrowWidth;
    put16(record, parm::kLeft,
          static_cast<u16>(toPels(state.values[kLeft], resolution) / kWidthStep * kWidthStep));
    put16(record, parm::kTop, toPels(state.values[kTop], resolution));
    put16(record, parm::kWidth, static_cast<u16>(width / kWidthStep * kWidthStep));
    put16(record, parm::kHeight, toPels(state.values[kHeight], resolution));
    for (const size_t at : {parm::kXResolution, parm::kYResolution}) {
        put32(record, at, resolution);
        put32(record, at + 4, 1);
    }
    put16(record, parm::kDialogUnit, state.unit);
    put16(record, parm::kUnit, parm::kInches);
    // The width is a multiple of 16 here, so the division by 8 leaves no rest: 1,696 pels of one
    // bit make 212 bytes.
    put16(record, parm::kRowBytes,
          static_cast<u16>(get16(record, parm::kWidth) * get16(record, parm::kBits) / 8));
    // A length other than 0 marks the record as filled; resolutionOf and editingOf look at it.
    put16(record, parm::kLength, parm::kSize);
}

} // namespace

DialogOutcome runScanDialog(const win::Resources& resources, win::Window owner, const Model& model,
                            u8* record, bool saveAs, std::string_view helpLibraries)
{
    std::array<u8, parm::kSize> copy{};
    Editing state = editingOf(model, {record, parm::kSize}, copy, saveAs);
    const auto title = resources.string(state.ids->title);
    // Without a panel there is no help, and the dialog runs without it.
    win::Resources panels;
    addHelpLibraries(panels, !helpLibraries.empty() ? helpLibraries
                                                    : dialog::kHelpLibraries[state.ids - dialog::kDialogs]);
    if (!panels.helpIds().empty())
        state.help = win::HelpInstance::create(panels, title.value_or(kDefaultTitle), dialog::kHelpTable);
    editing = &state;
    const int answer = win::runDialog(
        {.resources = &resources, .id = state.ids->dialog, .procedure = dialogProc, .owner = owner});
    editing = nullptr;
    // The help instance goes whatever the answer, and only a kept choice is written back.
    if (state.help)
        state.help.destroy();
    // A dialog without the third button has 0 for its id, so that id is compared only when it is
    // not 0.
    if (answer == state.ids->ok || (state.ids->saveAs != 0 && answer == state.ids->saveAs)) {
        store(state, copy);
        std::copy(copy.begin(), copy.end(), record);
        return answer == state.ids->ok ? kDialogKept : kDialogSavedAs;
    }
    return answer == state.ids->cancel ? kDialogCancelled : kDialogFailed;
}

} // namespace lumaris::drivers::vxc
