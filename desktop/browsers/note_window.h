// QORTNOTE: the document window that shows and edits an item's note. A window belongs to the thread that
// created it; the hooks run on any thread.
#pragma once

#include "desktop/common/document_window.h"
#include "outside/desktop-common/items.h"
#include "store/types.h"

namespace lumaris {

/// What NFPREOPEN reads ahead, kept in the part record for the note window and for NFPRECLOSE. While it
/// holds an access handle, only NFPRECLOSE closes that object.
struct NotePrefetch {
    HOBJACC hAccess = 0; ///< 0: not open.
    u32 ulSize = 0;
    u16 usStorageGroup = 0;
    ObjectState state = ObjectState::Available;
    /// A LibHugeAlloc block of `ulSize` bytes, or null. The note window takes it over.
    char* pText = nullptr;
};

extern "C" {

/// Gives the client.
PartCreator NFCREATENOTEFORMWIN;

/// Open and read the note; do nothing; close it. The prefetch block itself stays with the part record.
PartHook NFPREOPEN, NFPREFREE, NFPRECLOSE;

/// The procedures of the window and of its find dialog.
win::Answer NOTEFORMWINPROC(const win::Message& message);
win::Answer FINDDLGPROC(const win::Message& message);

} // extern "C"

namespace note {

inline constexpr const char* kModule = "QORTNOTE";
inline constexpr std::string_view kWindowClass = "NM_MAIN";

/// While it is active, a note window has this pull-down in its top frame's bar, and the keys of these
/// commands.
inline constexpr u16 kMenu = 1;
inline constexpr u16 kFirstCommand = 2;
inline constexpr u16 kLastCommand = 7;

/// Sent to the window, which posts kDeleted to its owner: a PartResult with an Outcome.
inline constexpr win::MessageId kDelete = 19102;
inline constexpr win::MessageId kDeleted = 19103;

} // namespace note

} // namespace lumaris
