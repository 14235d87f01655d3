// Where frames and dialogs go. A saved placement is the text "x,y,width,height,maximized".
#include "outside/desktop-common/library/process_state.h"
#include "outside/desktop-common/library/profile_section.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/text.h"
#include "platform/window/frame.h"
#include "platform/window/system.h"

namespace lumaris {
namespace {

constexpr u32 kMoveAndSize = win::place::kMove | win::place::kSize;
constexpr win::Size kLargestDefault{900, 620};

profile::Path keyOf(std::string_view name, std::string_view key)
{
    return {profile::Name::Placement, std::string{name} + '/' + std::string{key}};
}

/// A minimised frame comes back restored.
win::Placement placementOf(win::Frame frame)
{
    return {kMoveAndSize | (frame.isMaximized() ? win::place::kMaximize : 0), frame.restoreRect()};
}

/// Nothing for a text that someone has spoilt.
std::optional<win::Placement> parsePlacement(std::string_view text)
{
    constexpr size_t kFields = 5;
    std::vector<int> numbers;
    for (const std::string_view field : splitText(text, ',')) {
        const auto number = parseNumber<i16>(field);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    if (numbers.size() != kFields)
        return std::nullopt;

    const win::Rect rect{numbers[0], numbers[1], numbers[2], numbers[3]};
    if (rect.empty())
        return std::nullopt;
    return win::Placement{kMoveAndSize | (numbers.back() != 0 ? win::place::kMaximize : 0), rect};
}

win::Rect centeredIn(const win::Rect& area, win::Size size)
{
    return win::Rect::at(area.center() - win::Point{size.width / 2, size.height / 2}, size);
}

win::Point originWithin(const win::Rect& rect, win::Size area)
{
    return {std::clamp(rect.x, 0, std::max(area.width - rect.width, 0)),
            std::clamp(rect.y, 0, std::max(area.height - rect.height, 0))};
}

/// The screen may have been larger when the placement was saved.
win::Rect fittedInto(win::Rect rect, win::Size area)
{
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    return win::Rect::at(originWithin(rect, area), rect.size());
}

win::Placement unsavedPlacement(win::Frame frame, win::Size area)
{
    const std::string clientClass = frame.client().className();
    std::vector<win::Point> shown;
    for (const win::Window sibling : frame.parent().children())
        if (sibling != frame && sibling.isVisible())
            shown.push_back(sibling.rect().origin());

    qortlib::ProcessState& state = qortlib::processState();
    const std::scoped_lock lock{state.mutex};
    if (const auto noted = state.lastPlacements.find(clientClass); noted != state.lastPlacements.end())
        return noted->second;

    const win::Size size{std::min(area.width * 3 / 4, kLargestDefault.width),
                         std::min(area.height * 3 / 4, kLargestDefault.height)};
    const win::Rect centred = centeredIn(win::Rect::at({}, area), size);
    // Each lies below and right of the one before, or it would hide that one whole; a step leaves the title
    // and the menu bar of the one before in view. A place where a frame shows already is passed over.
    constexpr int kSteps = 5;
    const int unit = win::metric::kTitleBarHeight + win::metric::menuBarHeight();
    win::Rect rect;
    for (int tries = 0; tries < kSteps; ++tries) {
        const int step = (state.defaultPlacements++ % kSteps - kSteps / 2) * unit;
        rect = centred.moved({step, -step});
        if (std::ranges::find(shown, rect.origin()) == shown.end())
            break;
    }
    return {kMoveAndSize, rect};
}

} // namespace

bool LibSavePlacement(u16 userNumber, std::string_view name, std::string_view key, win::Window frame,
                      ErrorChain* pChain)
{
    if (!frame.alive())
        return false;
    const auto [flags, rect] = placementOf(win::Frame{frame});
    const std::string text = formatText("%d,%d,%d,%d,%d", rect.x, rect.y, rect.width, rect.height,
                                        (flags & win::place::kMaximize) != 0);
    return profile::write(profile::preferencesSection(userNumber), keyOf(name, key), text, pChain);
}

bool LibQueryPlacement(u16 userNumber, std::string_view name, std::string_view key, win::Placement& placement,
                       ErrorChain* pChain)
{
    qortlib::ProfileSection preferences{profile::preferencesSection(userNumber), pChain};
    placement =
        parsePlacement(preferences.text(keyOf(name, key)).value_or("")).value_or(win::Placement{0, kNoRect});
    return !preferences.failed();
}

bool LibRestorePlacement(u16 userNumber, std::string_view name, std::string_view key, win::Window frame,
                         ErrorChain* pChain)
{
    // Even when the profile cannot be read the frame gets a size, since some callers go on.
    win::Placement placement;
    const bool read = LibQueryPlacement(userNumber, name, key, placement, pChain);

    const win::Rect parentBounds = frame.parent().bounds();
    const win::Size area = parentBounds.empty() ? win::kDesktop.size() : parentBounds.size();
    if (placement.rect == kNoRect)
        placement = unsavedPlacement(win::Frame{frame}, area);

    const bool placed = frame.place(fittedInto(placement.rect, area), kMoveAndSize);
    if ((placement.flags & win::place::kMaximize) != 0)
        win::Frame{frame}.maximize();
    return read && placed;
}

void LibSaveWindowState(win::Window client)
{
    const win::Placement placement = placementOf(win::Frame::around(client));
    if (placement.rect.empty())
        return;

    const std::string clientClass = client.className();
    qortlib::ProcessState& state = qortlib::processState();
    const std::scoped_lock lock{state.mutex};
    state.lastPlacements[clientClass] = placement;
}

bool LibPositionDialog(win::Window reference, win::Window dialog, DialogPlace place)
{
    const win::Window parent = dialog.parent();
    if (!reference || reference == win::kDesktop)
        reference = dialog.owner().topLevel();
    if (!reference.isShowing() || reference.bounds().empty())
        reference = parent;

    const win::Rect area = win::Rect::at(reference.mapTo(parent, {}), reference.size());
    win::Rect rect = centeredIn(area, dialog.size());
    if (place == DialogPlace::High)
        rect.y += (area.height - rect.height) / 4;
    return dialog.move(originWithin(rect, parent.size()));
}

} // namespace lumaris
