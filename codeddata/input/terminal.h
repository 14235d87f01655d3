// The binding to the terminal emulator's HLLAPI entry, loaded by name at the first call of the process
// and kept, with one wrapper for each function of the entry. Each answers the HLLAPI return code, or
// kHllapiUnbound without calling when the emulator is not there. Positions are 1-based places in the
// presentation space.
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

/// The functions beyond those of the stand-in's own list (terminal::Function).
enum HllapiFunction : u16 {
    kHllapiSendKey = 3,
    kHllapiWait = 4,
    kHllapiCopyPresentationSpace = 5,
    kHllapiQueryCursor = 7,
    kHllapiCopyOperatorArea = 13,
    kHllapiQueryFieldAttribute = 14,
    kHllapiPause = 18,
    kHllapiResetSystem = 21,
    kHllapiStartHostNotification = 23,
    kHllapiQueryHostUpdate = 24,
    kHllapiStopHostNotification = 25,
    kHllapiFindFieldPosition = 31,
    kHllapiFindFieldLength = 32,
    kHllapiCopyStringToField = 33,
    kHllapiCopyFieldToString = 34,
    kHllapiSetCursor = 40,
    kHllapiConvertPosition = 99, ///< mode 'P' turns a position into row and column, 'R' back
    kHllapiConnectWindowServices = 101,
    kHllapiDisconnectWindowServices = 102,
    kHllapiQueryWindowStatus = 104,
};

/// The operator information area's size.
inline constexpr size_t kOperatorAreaSize = 103;
/// The last position that function 99 gives back; larger answers and 0 are its errors.
inline constexpr u16 kLastConvertedPosition = 9997;

u16 connectPresentationSpace(char session);
u16 disconnectPresentationSpace();
/// From the 1-based position, as many bytes as `text` holds.
u16 copyToString(u16 position, std::string& text);
u16 setSessionParameters(std::string_view parameters);
/// With `room` 0 it only counts; `count` receives the number of sessions.
u16 querySessions(std::span<u8> entries, u16& count);
u16 querySessionStatus(char session, u16& rows, u16& columns);

u16 sendKey(std::string_view keys);
u16 wait();
/// As many bytes of the connected presentation space as `buffer` holds.
u16 copyPresentationSpace(std::span<char> buffer);
u16 queryCursorLocation(u16& position);
u16 copyOperatorInformationArea(std::span<char, kOperatorAreaSize> buffer);
u16 queryFieldAttribute(u16 position, u16& attribute);
/// `time` in half seconds.
u16 pause(u16 time);
u16 resetSystem();
u16 startHostNotification(std::string_view request);
u16 queryHostUpdate(char session);
u16 stopHostNotification(char session);
/// `what` is the two-character search code; `result` receives the position or the length found.
u16 findFieldPosition(std::string_view what, u16 position, u16& result);
u16 findFieldLength(std::string_view what, u16 position, u16& result);
u16 copyStringToField(std::string_view text, u16 position);
u16 copyFieldToString(std::span<char> buffer, u16 position);
u16 setCursor(u16 position);
/// A result of 1 to kLastConvertedPosition comes back through the outputs with 0; any other answer
/// is the code, but an answer of 0, which names no place, gives terminal::kFailed rather than success.
u16 convertPositionToRowColumn(char session, u16 position, u16& row, u16& column);
u16 convertRowColumnToPosition(char session, u16 row, u16 column, u16& position);
u16 connectWindowServices(char session);
u16 disconnectWindowServices(char session);
u16 queryWindowStatus(std::span<char> buffer);

} // namespace lumaris::coded::input
