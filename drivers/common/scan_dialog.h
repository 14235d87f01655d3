// What the scanners' settings dialogs share: centring on the screen, radio buttons, area values in
// tenths of an inch, the scroll bars' steps and couplings, and the help instance and messages every one
// answers.
#pragma once

#include "platform/window/controls.h"
#include "platform/window/events.h"
#include "platform/window/help.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

namespace lumaris::drivers {

void check(win::Window dialog, u16 id, bool checked = true);
bool centreOnScreen(win::Window dialog);
/// Leaves Move and Close in the dialog's system menu. The host moves windows itself, so Close is the
/// one item that stays in it.
void trimSystemMenu(win::Window dialog);

/// Tenths of an inch, or of a centimetre made from them and cut, with one decimal.
std::string tenthsText(i32 tenths, u16 unit);

/// Where a scroll event moves a bar from `from`, before its limits; nothing for the end of a move.
struct ScrollTarget {
    i32 to;
    bool slider; ///< the user put it there
};
std::optional<ScrollTarget> scrollTarget(const win::ScrollEvent& event, i32 from, i32 lineStep, i32 pageStep);

/// An offset and the extent that follows it, which together never pass `most`: when a change does, the
/// other one of the pair gives way.
struct BarPair {
    size_t offset;
    size_t extent;
    i32 most;
};
/// The bar that gave way for `changed`, if any.
std::optional<size_t> couple(std::span<i32> values, size_t changed, std::span<const BarPair> pairs);

/// A scroll bar moved: which one, within its limits, and the one of its pair that gave way, if any.
struct BarsScrolled {
    size_t bar;
    std::optional<size_t> other;
};

/// Moves the bar of `specs` (each with `ids.bar`, `least` and `most`) whose scroll bar sends `event`;
/// nothing when none does or the move has ended.
template <class Spec, size_t Count>
std::optional<BarsScrolled> scrollBars(const std::array<Spec, Count>& specs, std::span<i32, Count> values,
                                       const win::ScrollEvent& event, i32 lineStep, i32 pageStep,
                                       std::span<const BarPair> pairs)
{
    const auto found =
        std::find_if(specs.begin(), specs.end(), [&](const Spec& spec) { return spec.ids.bar == event.id; });
    if (found == specs.end())
        return std::nullopt;
    const auto bar = static_cast<size_t>(found - specs.begin());
    const auto target = scrollTarget(event, values[bar], lineStep, pageStep);
    if (!target)
        return std::nullopt;
    values[bar] = std::clamp(target->to, found->least, found->most);
    return BarsScrolled{bar, couple(values, bar, pairs)};
}

/// Adds the panels of the help libraries that `names` lists, separated by blanks, each found along DPATH.
/// The system code of the first that is missing or cannot be read, if any; the others are read all the
/// same.
std::optional<u32> addHelpLibraries(win::Resources& panels, std::string_view names);

/// Reads the help libraries that `files` names, separated by blanks, along DPATH into `panels`, and
/// makes an instance of them with `table` as its general panel into `help`. What failed: a library that
/// is missing or cannot be read (its system code), or an instance that cannot be made (the window
/// layer's); the dialog then runs without help. `panels` must outlive the instance.
std::optional<u32> startHelp(std::string_view files, std::string_view title, win::ResourceId table,
                             win::Resources& panels, win::HelpInstance& help);

/// Attaches `help` to the dialog; an instance that will not attach is given up, and the dialog runs
/// without help.
void attachHelp(win::HelpInstance& help, win::Window dialog);

/// The help manager's error, traced, and the keys help panel; anything else goes to the default.
win::Answer helpMessage(const win::Message& message, u16 keysHelp);

} // namespace lumaris::drivers
