// The binding to the terminal emulator's HLLAPI entry, loaded by name at the first call of the process
// and kept; the wrappers that the input program uses. Each answers the HLLAPI return code.
#pragma once

#include "outside/terminal-emulator/terminal_emulator.h"

#include <span>
#include <string>
#include <string_view>

namespace lumaris::coded::input {

inline constexpr u16 kHllapiOk = 0;
inline constexpr u16 kHllapiMore = 2;            ///< a query that had too little room
inline constexpr u16 kHllapiConnectedBusy = 4;   ///< connected; the host is busy
inline constexpr u16 kHllapiConnectedLocked = 5; ///< connected; the keyboard is locked
inline constexpr u16 kHllapiUnbound = 9;         ///< the emulator or its entry is not there
inline constexpr u16 kHllapiInUse = 11;          ///< another program holds the session

/// The entry: function number, data, length and return code, as the emulator's interface has them.
using HllapiEntry = void(u16* function, char* data, u16* length, u16* returnCode);

u16 connectPresentationSpace(char session);
u16 disconnectPresentationSpace();
/// From the 1-based position, as many bytes as `text` holds.
u16 copyToString(u16 position, std::string& text);
u16 setSessionParameters(std::string_view parameters);
/// With `room` 0 it only counts; `count` receives the number of sessions.
u16 querySessions(std::span<u8> entries, u16& count);
u16 querySessionStatus(char session, u16& rows, u16& columns);

} // namespace lumaris::coded::input
