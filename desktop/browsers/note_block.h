// The note window's own record, held in its client's second window word, and the routines that its two
// sources share. Everything here belongs to the window's thread.
#pragma once

#include "desktop/browsers/note_window.h"
#include "outside/desktop-common/notices.h"
#include "platform/window/controls.h"
#include "platform/window/frame.h"

#include <optional>

namespace lumaris::note {

/// The largest note that is ever written, and the room that the fields leave for the header and for text.
inline constexpr u32 kLargestNote = 65'511;
inline constexpr int kNoteFieldLimit = 64'511;
inline constexpr int kEntryFieldLimit = 64'411;

inline constexpr unsigned kBlockWord = 4;

inline constexpr u16 kBusyTimer = 1;

// Private messages
inline constexpr win::MessageId kOpenCompleted = 4099;
inline constexpr win::MessageId kSaveCompleted = 4100;
inline constexpr win::MessageId kScrollToEnd = 4101;
inline constexpr win::MessageId kActivation = 4102;
inline constexpr win::MessageId kFocusCheck = 4103;
inline constexpr win::MessageId kFindEnded = 5097;

struct Block {
    win::Window client;
    win::Frame frame;
    win::MultiLineField noteField;
    win::MultiLineField entryField;
    win::Window focusField;
    win::Window findDialog;

    bool noNote = true;
    bool open = false; ///< A note object is open in this window.
    bool update = false;
    bool readOnly = false;
    bool appendMode = false;
    bool scrollPending = false;

    HOBJ hNote = 0;
    HOBJACC hAccess = 0;
    u32 noteSize = 0;
    bool sizeKnown = false; ///< Else the size is found by a seek once the note is open.
    u16 usCreationValue = 0;
    u16 usCloseMode = 0;
    u16 usUserNumber = 0;

    win::Size margins;
    int lineHeight = 0;

    /// The record of the call that runs; `callRunning` while the object store still writes into it.
    BusyRecord* busy = nullptr;
    bool callRunning = false;
    bool creating = false; ///< The call that runs is the creation of the note object.
    bool saving = false;   ///< The record is a save's, and not an open's.
    /// The window was emptied while the call ran, which leaves that call nothing to do.
    bool stopped = false;

    PartRecord* part = nullptr;
    NotePrefetch* prefetch = nullptr;

    bool prefetchHolds() const { return prefetch && prefetch->hAccess != 0 && prefetch->hAccess == hAccess; }
    /// Append mode with update access and a note that exists: the history above, the new entry below.
    bool splitMode() const { return appendMode && update && !noNote; }
    /// The field that the user may change, if any.
    win::MultiLineField editableField() const;
    bool isChanged() const;
    void clearChanged() const;
};

inline Block* blockOf(win::Window client)
{
    return client.data<Block>(kBlockWord);
}

/// The dated header of a new entry, or nothing after a logged failure.
std::optional<std::string> entryHeader(u16 usUserNumber);

void layOut(Block& block, win::Size size);

/// The document messages, and the private ones of the open and the save. Null when it does not handle it.
std::optional<win::Answer> documentMessage(Block& block, const win::Message& message);

/// The window goes: what a call still uses stays until that call ends.
void releaseCalls(Block& block);

} // namespace lumaris::note
