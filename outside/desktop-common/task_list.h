// CRXSM: a program's entries in the task list. The host keeps that list by itself, from the top-level
// windows and their titles, so there is nothing left to do here. Any thread may call.
#pragma once

#include "platform/window/window.h"

namespace lumaris {

/// Never 0.
using TaskEntry = u32;

inline constexpr size_t kTaskTitleLength = 59;

extern "C" {

TaskEntry SmAddTaskEntry(win::Window frame, std::string_view title);

/// 0 for success.
u16 SmRemoveTaskEntry(TaskEntry entry);

} // extern "C"

} // namespace lumaris
