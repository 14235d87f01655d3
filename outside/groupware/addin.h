// The groupware server's add-in runtime, which a task links: it supplies `main`, which attaches to the
// machine and answers what the task's AddInMain answers, and the calls by which a task idles, keeps its
// time, shows its status line and writes to the server log. One thread of the task uses them.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <string_view>

namespace lumaris::groupware {

/// The task's own entry.
int AddInMain();
/// The task's string table: the text of a string number, with "%s" where a call's text goes.
std::string_view AddInString(u16 id);

/// Nonzero once the server has asked the task to end; otherwise it sleeps a second and answers 0.
int ADDINIDLE();
/// Keeps a clock for each number of seconds: nonzero when that many seconds have passed since that clock
/// last answered so, or since the start, and then restarts it.
int ADDINSECONDSHAVEELAPSED(u32 seconds);
void ADDINLOGERROR(u16 stringId, u16 zero, std::string_view text);
void AddInSetStatus(u16 stringId, std::string_view text);

/// Where the server keeps each task's status line and log, below the data directory.
inline constexpr std::string_view kStatusDirectory = "STATUS";
inline constexpr std::string_view kLogDirectory = "LOG";
inline constexpr std::string_view kLogExtension = ".LOG";

/// The task's name in the log.
extern std::string taskName;
/// From now on the server's request to end is kept for ADDINIDLE.
void startAddIn();

/// The text of a string number with the call's text in place of its "%s".
std::string addInText(u16 stringId, std::string_view text);

} // namespace lumaris::groupware
