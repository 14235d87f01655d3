// A control for dialog templates that shows that work goes on: a circle with a quarter that turns.
// It runs on the thread of its dialog.
//
//     layout::custom(std::string{kProgressIndicatorClass}, id).chars(5).lines(2)
#pragma once

#include "platform/window/message.h"

namespace lumaris {

inline constexpr std::string_view kProgressIndicatorClass = "ProgInd";

win::Answer progressIndicatorProc(const win::Message& message);

/// With the procedure above, or with an exported one that calls it.
bool registerProgressIndicator(win::WindowProc procedure = progressIndicatorProc);

} // namespace lumaris
