/*
 * Sets up help for the settings dialogs, places their windows and does the arithmetic behind area
 * texts and scroll bars. startHelp loads the libraries through addHelpLibraries before it makes
 * the instance, which attachHelp then ties to a dialog. scrollTarget gives a position that is not
 * yet limited, while couple expects the changed value to be within its limits already, so that
 * only its partner has to move. No state is kept between calls; everything that changes is in the
 * arguments.
 */
#include "drivers/common/scan_dialog.h"

#include "drivers/common/trace.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "platform/window/dialog.h"
#include "platform/window/frame.h"
#include "platform/window/help.h"
#include "platform/window/queue.h"

namespace lumaris::drivers {

constexpr u16 kEvHelpError = 50;

void check(win::Window dialog, u16 id, bool checked)
{
    win::Button{dialog.child(id)}.setChecked(checked);
}

std::optional<u32> addHelpLibraries(win::Resources& panels, std::string_view names)
{
    std::optional<u32> failure;
    for (const std::string_view name : splitText(names, ' ')) {
        if (name.empty())
            continue;
        const auto path = kernel::searchPath(kernel::kDataPathVariable, name);
        // A failed search hands its error on as the result of the read, so a missing and an
        // unreadable library take the same branch below.
        const auto contents = path ? kernel::readWholeFile(*path) : kernel::Result<std::string>{path.error()};
        if (contents)
            win::addHelpLibrary(panels, *contents);
        else if (!failure)
            failure = toNumber(contents.error());
    }
    return failure;
}

std::optional<u32> startHelp(std::string_view files, std::string_view title, win::ResourceId table,
                             win::Resources& panels, win::HelpInstance& help)
{
    // Emptied first, so that each early return leaves an instance that attachHelp skips.
    help = {};
    if (const auto failed = addHelpLibraries(panels, files))
        return failed;
    help = win::HelpInstance::create(panels, title, table);
    if (help)
        return std::nullopt;
    return toNumber(win::lastError());
}

void attachHelp(win::HelpInstance& help, win::Window dialog)
{
    if (help && !help.attach(dialog)) {
        help.destroy();
        help = {};
    }
}

bool centreOnScreen(win::Window dialog)
{
    const win::Size screen = win::Window{win::kDesktop}.size();
    const win::Size size = dialog.size();
    return dialog.move({(screen.width - size.width) / 2, (screen.height - size.height) / 2});
}

void trimSystemMenu(win::Window dialog)
{
    const win::Menu menu = win::Frame{dialog}.systemMenu();
    for (const win::SystemCommand command :
         {win::SystemCommand::Restore, win::SystemCommand::Minimize, win::SystemCommand::Maximize})
        (void)menu.remove(toNumber(command));
}

std::string tenthsText(i32 tenths, u16 unit)
{
    // Integer division cuts instead of rounding: 85 tenths of an inch give 21590 / 100 = 215,
    // shown as "21.5".
    const i32 shown = unit == 1 ? tenths * 254 / 100 : tenths;
    // A single digit has nothing to stand before the point, so 7 becomes "0.7"; from 10 on the
    // point goes before the last digit.
    if (shown <= 9)
        return "0." + std::to_string(shown);
    std::string text = std::to_string(shown);
    text.insert(text.size() - 1, ".");
    return text;
}

std::optional<ScrollTarget> scrollTarget(const win::ScrollEvent& event, i32 from, i32 lineStep, i32 pageStep)
{
    switch (event.command) {
    case win::ScrollCommand::LineBack:
        return ScrollTarget{from - lineStep, false};
    case win::ScrollCommand::LineForward:
        return ScrollTarget{from + lineStep, false};
    case win::ScrollCommand::PageBack:
        return ScrollTarget{from - pageStep, false};
    case win::ScrollCommand::PageForward:
        return ScrollTarget{from + pageStep, false};
    case win::ScrollCommand::SliderTrack:
    case win::ScrollCommand::SliderPosition:
        // The slider reports an absolute position, so `from` and the steps play no part.
        return ScrollTarget{event.position, true};
    case win::ScrollCommand::End:
        break;
    }
    return std::nullopt;
}

std::optional<size_t> couple(std::span<i32> values, size_t changed, std::span<const BarPair> pairs)
{
    for (const BarPair& pair : pairs) {
        if (changed != pair.offset && changed != pair.extent)
            continue;
        if (values[pair.offset] + values[pair.extent] <= pair.most)
            continue;
        const size_t other = changed == pair.offset ? pair.extent : pair.offset;
        // With `most` 85, an offset moved to 30 and an extent of 60, the sum of 90 is too large
        // and the extent drops to 55. The search ends at this pair, so at most one other bar
        // changes per call.
        values[other] = pair.most - values[changed];
        return other;
    }
    return std::nullopt;
}

win::Answer helpMessage(const win::Message& message, u16 keysHelp)
{
    if (message.id == win::msg::kHelpError) {
        QOTrace(kEvHelpError, {traceText("HM_ERROR"), traceNumber(static_cast<u32>(message.first.value()))});
        return {};
    }
    if (message.id == win::msg::kQueryKeysHelp)
        return win::Answer{keysHelp};
    return win::defaultDialogProc(message);
}

} // namespace lumaris::drivers
