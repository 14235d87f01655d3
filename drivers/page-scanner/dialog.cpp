/*
 * Lets the user edit a scanner's parameter record in a modal dialog and writes the result back
 * only when it is accepted. runSettingsDialog unpacks the record into an Editing, publishes it
 * through the thread-local pointer and runs settingsProc, which turns messages into changes of
 * that state. Bars, bits, unit and feeder are held as separate values until store packs them,
 * while the options dialogs edit raw bytes that openOptions takes back into the working copy. The
 * procedures find their state only through the pointer, so it has to be set before a dialog runs
 * and cleared before the state goes away.
 */
#include "drivers/page-scanner/dialog.h"

#include "drivers/common/scan_dialog.h"
#include "drivers/page-scanner/dialog_ids.h"
#include "platform/window/dialog.h"
#include "platform/window/events.h"
#include "platform/window/help.h"
#include "platform/window/queue.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace lumaris::drivers::page {
namespace {

namespace ids = dialog;

constexpr std::string_view kHelpTitle = "ZEL 7402";
constexpr std::string_view kHelpFiles = "QORN74RE.HLP";

// These values index kBars and Editing::values, and the first four also index the pel fields in
// store, so a change of order has to be made in all of them.
enum Bar : u8 { kLeft, kTop, kWidth, kHeight, kThreshold, kContrast, kBrightness, kResolution, kBarCount };
// Besides the text, this picks the storage: editingOf reads Area as a little-endian number, Plain
// as two big-endian bytes and Percent as a single byte.
enum class Shown : u8 { Area, Percent, Plain };

struct BarSpec {
    ids::Bar ids;
    i32 least;
    i32 most;
    i32 line; ///< how far an arrow moves it
    Shown shown;
    size_t field; ///< where the record keeps its value
};
// Areas count tenths of an inch, whatever unit is shown. The offsets stop where the smallest
// extent still fits: 110 + 7 = 117 across and 168 + 2 = 170 down.
constexpr std::array<BarSpec, kBarCount> kBars{{
    {ids::kAreaLeft, 0, 110, 1, Shown::Area, field::kAreaLeft},
    {ids::kAreaTop, 0, 168, 1, Shown::Area, field::kAreaTop},
    {ids::kAreaWidth, 7, 117, 1, Shown::Area, field::kAreaWidth},
    {ids::kAreaHeight, 2, 170, 1, Shown::Area, field::kAreaHeight},
    {ids::kThreshold, 1, 255, 2, Shown::Percent, field::kThreshold},
    {ids::kContrast, 1, 255, 2, Shown::Percent, field::kContrast},
    {ids::kBrightness, 1, 255, 2, Shown::Percent, field::kBrightness},
    {ids::kResolution, 60, 400, 1, Shown::Plain, field::kXResolution},
}};
constexpr i32 kPageStep = 10;

/// An offset and the extent that follows it never reach past the page together.
constexpr BarPair kPairs[] = {{kLeft, kWidth, 117}, {kTop, kHeight, 170}};

/// Below 100 dpi only these two are offered.
constexpr i32 kLowResolutions[] = {60, 75};
constexpr i32 kLeastFullRange = 100;

constexpr u8 kReversedPadding = 0x80;
constexpr size_t kOptionsVendor = 97;
constexpr u8 kVendorBit7 = 0x80;
constexpr u8 kVendorBit6 = 0x40;
constexpr u8 kVendorLevelBits = 0x30;
// Of the four patterns the two level bits can hold, 0x20 has no button; fillBilevelOptions shows
// it as the first level.
constexpr std::array<u8, 3> kVendorLevels{0x00, 0x10, 0x30};
constexpr u8 kVendorCompositionBits = 0x70;
constexpr u8 kLineArtPattern = 1;
constexpr u8 kHalftonePattern = 10;
constexpr u8 kGreyLevelMask = 0x0F;
constexpr std::array<std::pair<u16, u8>, 3> kBitsButtons{
    {{ids::kBilevel, 1}, {ids::kGrey4, 4}, {ids::kGrey8, 8}}};

using Copy = std::array<u8, kParmSize>;

// Lives for one run of the settings dialog. While that is open, values, bits, unit and feeder are
// ahead of the same data in copy, which catches up only in store.
struct Editing {
    Copy copy;
    std::array<i32, kBarCount> values;
    u8 bits;
    u16 unit;
    u8 feeder;
    bool saveAs;
    const win::Resources* resources;
    win::HelpInstance help;
    Copy options; ///< what an options dialog edits, taken back on its OK
};

/// The dialog that runs on this thread; there is one at a time, since it is modal.
thread_local Editing* editing = nullptr;

// The result refers to the array's own bytes: writes through it change the copy, and it must not
// outlive the array.
Record recordOf(Copy& copy)
{
    return Record{copy.data(), kParmSize};
}

std::string barText(const Editing& state, Bar bar)
{
    const i32 value = state.values[bar];
    switch (kBars[bar].shown) {
    case Shown::Area:
        return tenthsText(value, state.unit);
    case Shown::Percent:
        // Integer division drops the remainder: 255 gives 100, 128 gives 50 and 1 gives 0. An
        // arrow step may leave the text as it was, since 130 also gives 50.
        return std::to_string(value * 100 / 255);
    case Shown::Plain:
        break;
    }
    return std::to_string(value);
}

// Sets the slider as well as the text, because a value may have been clamped, snapped or coupled
// and then differs from where the user left the slider.
void showBar(win::Window dialog, const Editing& state, Bar bar)
{
    dialog.child(kBars[bar].ids.text).setText(barText(state, bar));
    win::ScrollBar{dialog.child(kBars[bar].ids.bar)}.setPosition(state.values[bar]);
}

/// The resolution that a move from `from` towards `to` reaches, skipping what the scanner does not offer.
i32 offeredResolution(i32 from, i32 to, bool slider)
{
    if (to >= kLeastFullRange)
        return to;
    // A dragged slider ignores the direction of the move: 88 to 99 give 100, 69 to 87 give 75, and
    // anything less gives 60.
    if (slider) {
        // Half way between two offered values counts for the upper one.
        if (to >= 88)
            return kLeastFullRange;
        return to >= 69 ? kLowResolutions[1] : kLowResolutions[0];
    }
    // Going down, the result must lie at or below the target, or an arrow would never leave its
    // place: 100 - 1 = 99 becomes 75, and 75 - 1 = 74 becomes 60. The larger value is tried first,
    // as 60 would match both.
    if (to < from) {
        for (const i32 low : {kLowResolutions[1], kLowResolutions[0]})
            if (low <= to)
                return low;
        return kLowResolutions[0];
    }
    // Going up, the first value at or above the target wins: 61 becomes 75 and 76 becomes 100. A
    // target equal to the start also comes here, so 60 held at its lower limit stays 60.
    for (const i32 low : kLowResolutions)
        if (low >= to)
            return low;
    return kLeastFullRange;
}

void enableOptions(win::Window dialog, const Editing& state)
{
    // Any depth but 1 counts as grey, so one of the two buttons is enabled at a time.
    dialog.child(ids::kOpenBilevelOptions).enable(state.bits == 1);
    dialog.child(ids::kOpenGreyOptions).enable(state.bits != 1);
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
    for (const auto& [button, bits] : kBitsButtons)
        check(dialog, button, bits == state.bits);
    enableOptions(dialog, state);
    check(dialog, state.unit == 1 ? ids::kCentimetres : ids::kInches);
    // A feeder value beyond the table checks no button. It is kept in the state, and store writes
    // it back unless the user picks a mode.
    if (state.feeder < std::size(ids::kFeederModes))
        check(dialog, ids::kFeederModes[state.feeder]);
    dialog.child(ids::kSaveAs).enable(state.saveAs);
    trimSystemMenu(dialog);
    if (!centreOnScreen(dialog))
        dialog.end(ids::kFailed);
}

void scrolled(win::Window dialog, Editing& state, const win::ScrollEvent& event)
{
    const auto found = std::find_if(kBars.begin(), kBars.end(),
                                    [&](const BarSpec& spec) { return spec.ids.bar == event.id; });
    if (found == kBars.end())
        return;
    const auto bar = static_cast<Bar>(found - kBars.begin());
    const BarSpec& spec = *found;
    const i32 from = state.values[bar];
    const auto target = scrollTarget(event, from, spec.line, kPageStep);
    if (!target)
        return;
    // Clamping comes before snapping, so offeredResolution gets targets from 60 to 400 only.
    i32 to = std::clamp(target->to, spec.least, spec.most);
    if (bar == kResolution)
        to = offeredResolution(from, to, target->slider);
    state.values[bar] = to;
    showBar(dialog, state, bar);
    // The new value must already be in the array when couple looks at the pair. A left edge of 50
    // with a width of 80 would reach 130, past the limit of 117, so the partner may need redrawing
    // too.
    if (const auto other = couple(state.values, bar, kPairs))
        showBar(dialog, state, static_cast<Bar>(*other));
}

/// The working copy with the dialog's values, as the record gets it.
void store(Editing& state, Record record)
{
    const Record copy = recordOf(state.copy);
    // bilevelClicked sets only kCompression; this carries the choice over to the second field.
    copy[field::kBilevelCompression] = copy[field::kCompression];
    const u32 dpi = static_cast<u32>(state.values[kResolution]);
    for (const Bar bar : {kLeft, kTop, kWidth, kHeight}) {
        const auto tenths = static_cast<u16>(state.values[bar]);
        writeLittle(copy, kBars[bar].field, tenths);
        // Across the page the window falls on whole bytes.
        const bool across = bar == kLeft || bar == kWidth;
        // Dividing by 80 before multiplying by 8 rounds down to a multiple of eight pels: 83
        // tenths at 200 dpi make 16600, which gives 207 * 8 = 1656 rather than 1660. The product
        // needs 32 bits, since 170 * 400 = 68000 does not fit in 16.
        const u32 pels = across ? tenths * dpi / 80 * 8 : tenths * dpi / 10;
        constexpr std::array<size_t, 4> kPelFields{field::kLeft, field::kTop, field::kWidth, field::kLength};
        writeBig(copy, kPelFields[bar], 4, pels);
    }
    writeLittle(copy, field::kUnit, state.unit);
    // A single bar sets the resolution for both axes.
    writeBig(copy, field::kXResolution, 2, dpi);
    writeBig(copy, field::kYResolution, 2, dpi);
    for (const Bar bar : {kThreshold, kContrast, kBrightness})
        copy[kBars[bar].field] = static_cast<u8>(state.values[bar]);
    const u16 bits = state.bits;
    (void)setParameter(copy, ParmId::Bits, &bits);
    copy[field::kFeederMode] = state.feeder;
    // Bytes before kWindowStart stay as the caller has them.
    std::copy(state.copy.begin() + kWindowStart, state.copy.end(), record.begin() + kWindowStart);
}

win::Answer commonMessage(const win::Message& message)
{
    return helpMessage(message, ids::kKeysHelp);
}

// The options dialogs.

void fillBilevelOptions(win::Window dialog, const Copy& options)
{
    // Any nonzero compression is shown as Group 4.
    check(dialog, options[field::kCompression] == 0 ? ids::kUncompressed : ids::kGroup4);
    check(dialog, (options[field::kPadding] & kReversedPadding) != 0 ? ids::kReversed : ids::kNormal);
    check(dialog, options[field::kComposition] == static_cast<u8>(Composition::Halftone) ? ids::kHalftone
                                                                                         : ids::kLineArt);
    const u8 vendor = options[kOptionsVendor];
    check(dialog, ids::kVendorBit7, (vendor & kVendorBit7) != 0);
    check(dialog, ids::kVendorBit6, (vendor & kVendorBit6) != 0);
    const auto level = std::find(kVendorLevels.begin(), kVendorLevels.end(), vendor & kVendorLevelBits);
    check(dialog, ids::kVendorLevels[level == kVendorLevels.end() ? 0 : level - kVendorLevels.begin()]);
}

void bilevelClicked(win::Window dialog, Copy& options, u16 id)
{
    u8& vendor = options[kOptionsVendor];
    const auto setBit = [&](u8 bit) {
        vendor = win::Button{dialog.child(id)}.isChecked() ? static_cast<u8>(vendor | bit)
                                                           : static_cast<u8>(vendor & ~bit);
    };
    switch (id) {
    case ids::kUncompressed:
        options[field::kCompression] = static_cast<u8>(WindowCompression::None);
        return;
    case ids::kGroup4:
        options[field::kCompression] = static_cast<u8>(WindowCompression::Group4);
        return;
    case ids::kNormal:
        options[field::kPadding] = 3;
        return;
    case ids::kReversed:
        // Both padding cases replace the whole byte, here with 0x83; fillBilevelOptions tells them
        // apart by the top bit alone.
        options[field::kPadding] = 3 | kReversedPadding;
        return;
    case ids::kLineArt:
        options[field::kHalftone + 1] = kLineArtPattern;
        options[field::kComposition] = static_cast<u8>(Composition::LineArt);
        options[field::kVendor] |= kVendorLevels[2];
        return;
    case ids::kHalftone:
        options[field::kHalftone + 1] = kHalftonePattern;
        options[field::kComposition] = static_cast<u8>(Composition::Halftone);
        options[field::kVendor] &= static_cast<u8>(~kVendorCompositionBits);
        return;
    case ids::kVendorBit7:
        setBit(kVendorBit7);
        return;
    case ids::kVendorBit6:
        setBit(kVendorBit6);
        return;
    default:
        // Both level bits are cleared before the new ones go in, and the other bits survive: 0xF0
        // with level 0x10 becomes 0xC0 | 0x10 = 0xD0. An id that matches no level changes nothing.
        for (size_t level = 0; level < kVendorLevels.size(); ++level)
            if (id == ids::kVendorLevels[level])
                vendor = static_cast<u8>((vendor & ~kVendorLevelBits) | kVendorLevels[level]);
    }
}

void fillGreyOptions(win::Window dialog, const Copy& options)
{
    const u8 level = options[field::kVendor] & kGreyLevelMask;
    // The mask lets values up to 15 through, so the index is checked against the table, and a
    // level without a button shows as the first.
    check(dialog, ids::kGreyLevels[level < std::size(ids::kGreyLevels) ? level : 0]);
}

void greyClicked(Copy& options, u16 id)
{
    for (size_t level = 0; level < std::size(ids::kGreyLevels); ++level)
        if (id == ids::kGreyLevels[level])
            options[field::kVendor] = static_cast<u8>(level);
}

win::Answer optionsProc(const win::Message& message)
{
    if (editing == nullptr)
        return win::defaultDialogProc(message);
    Editing& state = *editing;
    const win::Dialog dialog{message.window};
    // Both options templates share this procedure, and the window's id decides which set of
    // handlers applies.
    const bool bilevel = dialog.id() == ids::kBilevelOptions;
    switch (message.id) {
    case win::msg::kInitDialog:
        if (bilevel)
            fillBilevelOptions(dialog, state.options);
        else
            fillGreyOptions(dialog, state.options);
        trimSystemMenu(dialog);
        if (!centreOnScreen(dialog))
            dialog.end(ids::kFailed);
        return win::Answer{1};
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.notice != win::Notice::Clicked)
            return {};
        if (bilevel)
            bilevelClicked(dialog, state.options, event.id);
        else
            greyClicked(state.options, event.id);
        return {};
    }
    default:
        return commonMessage(message);
    }
}

/// The options dialog works on a copy of the working copy, so that its cancel drops only its own changes.
void openOptions(win::Dialog dialog, Editing& state, u16 templateId)
{
    // Must happen before the dialog runs, because its init message fills the buttons from options.
    state.options = state.copy;
    const int answer = win::runDialog(
        {.resources = state.resources, .id = templateId, .procedure = optionsProc, .owner = dialog});
    // An answer other than OK or cancel counts as a failure and ends the settings dialog as well.
    if (answer == ids::kOk)
        state.copy = state.options;
    else if (answer != ids::kCancel)
        dialog.end(ids::kFailed);
}

void control(win::Window dialog, Editing& state, const win::ControlEvent& event)
{
    // Only a button that is checked after the click has an effect.
    if (event.notice != win::Notice::Clicked || !win::Button{event.control}.isChecked())
        return;
    for (const auto& [button, bits] : kBitsButtons)
        if (event.id == button) {
            state.bits = bits;
            enableOptions(dialog, state);
        }
    if (event.id == ids::kInches || event.id == ids::kCentimetres) {
        state.unit = event.id == ids::kCentimetres ? 1 : 0;
        // The values stay in tenths of an inch, so a change of unit only needs the texts built
        // again.
        showAll(dialog, state);
    }
    for (size_t mode = 0; mode < std::size(ids::kFeederModes); ++mode)
        if (event.id == ids::kFeederModes[mode])
            state.feeder = static_cast<u8>(mode);
}

win::Answer command(win::Dialog dialog, Editing& state, u16 id)
{
    switch (id) {
    case ids::kOk:
    case ids::kSaveAs:
        // The id itself becomes the answer, which lets runSettingsDialog's caller tell OK from
        // save-as. Nothing is stored until the run has returned.
        dialog.end(id);
        return {};
    case ids::kCancel:
        dialog.end(ids::kCancel);
        return {};
    case ids::kOpenBilevelOptions:
        openOptions(dialog, state, ids::kBilevelOptions);
        return {};
    case ids::kOpenGreyOptions:
        openOptions(dialog, state, ids::kGreyOptions);
        return {};
    default:
        return {};
    }
}

win::Answer settingsProc(const win::Message& message)
{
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
    case win::msg::kControl:
        control(dialog, state, win::ControlEvent::from(message));
        return {};
    case win::msg::kHorizontalScroll:
        scrolled(dialog, state, win::ScrollEvent::from(message));
        return {};
    default:
        return commonMessage(message);
    }
}

Editing editingOf(ConstRecord record, const win::Resources& resources, bool saveAs)
{
    Editing state{};
    // The record must not be longer than kParmSize, or the copy would run past the array. A
    // shorter one leaves zeros at the end.
    std::copy(record.begin(), record.end(), state.copy.begin());
    for (size_t bar = 0; bar < kBarCount; ++bar) {
        const size_t at = kBars[bar].field;
        state.values[bar] = kBars[bar].shown == Shown::Area    ? readLittle(record, at)
                            : kBars[bar].shown == Shown::Plain ? static_cast<i32>(readBig(record, at, 2))
                                                               : record[at];
    }
    state.bits = record[field::kBits];
    state.unit = readLittle(record, field::kUnit);
    state.feeder = record[field::kFeederMode];
    state.saveAs = saveAs;
    // Only the address is kept, for openOptions, so the resources must last as long as the run.
    state.resources = &resources;
    return state;
}

} // namespace

int runSettingsDialog(const win::Resources& resources, win::Window owner, Record record, bool saveAs,
                      const std::function<void(u32)>& helpFailed)
{
    Editing state = editingOf(record, resources, saveAs);
    win::Resources panels;
    // A failed help start is reported and the dialog still runs. The callback must not be empty in
    // that case, since calling an empty std::function throws.
    if (const auto failed = startHelp(kHelpFiles, kHelpTitle, ids::kHelpTable, panels, state.help))
        helpFailed(*failed);
    // Has to precede runDialog, as the init message already needs the state; it is reset
    // afterwards because the state is a local of this function.
    editing = &state;
    const int answer = win::runDialog(
        {.resources = &resources, .id = ids::kMain, .procedure = settingsProc, .owner = owner});
    editing = nullptr;
    if (state.help)
        state.help.destroy();
    // After a cancel or a failure the record is left untouched.
    if (answer == ids::kOk || answer == ids::kSaveAs)
        store(state, record);
    return answer;
}

} // namespace lumaris::drivers::page
