// QORTFR, the file room: where the folder database is searched. A process has one at most, on a thread of
// its own. Any thread may start it.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/window.h"

namespace lumaris {

enum class FileRoomStart : u16 { Started = 0, Failed = 1, AlreadyRunning = 3 };

/// `*pFrame` is the frame of the one that runs already, and else null, as it is while that one has none yet.
extern "C" FileRoomStart STARTFILEROOM(win::Window owner, u16 usUserNumber, win::Window* pFrame,
                                       ErrorChain* pChain);

/// The procedures of the file room's client and of the dialogs of the search for a user's items.
extern "C" {
win::Answer QRYMGRWINPROC(const win::Message& message);
win::Answer LISTITEMSDLGPROC(const win::Message& message);
win::Answer SEARCHLISTDLGPROC(const win::Message& message);
win::Answer NOITEMDLGPROC(const win::Message& message);
}

namespace fileroom {

inline constexpr std::string_view kWindowClass = "Fileroom";

/// Posted to the owner when the start has ended, with or without a frame.
inline constexpr win::MessageId kReady = 12096;
/// Sent to the frame. It answers 1 and closes, or 0 while it is busy.
inline constexpr win::MessageId kCloseIfIdle = 12099;

} // namespace fileroom

} // namespace lumaris
