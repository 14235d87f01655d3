// The first-time set-up's two questions before its work: whether the services have come up, and on which
// drive the folder database goes. Both run modally on the window thread.
#pragma once

#include "platform/window/window.h"

#include <optional>
#include <string>

namespace lumaris::setup {

/// A storage-group query; false when the object server does not answer.
bool servicesAnswer();

enum class ServicesWait { Up, Cancelled, GaveUp };

/// Asks again every ten seconds, with a beep, and gives up after the tenth failure.
ServicesWait waitForServices();

/// Proposes C:, and offers OK only for a letter and a colon. The drive in capitals, or nothing when the
/// user did not choose OK.
std::optional<std::string> askDataDrive(win::Window owner);

/// "X:", in either case.
bool isDrive(std::string_view text);

} // namespace lumaris::setup
