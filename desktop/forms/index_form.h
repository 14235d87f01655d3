// QORTIF, the index form: the document window that shows and saves an item's index values. A window
// belongs to the thread that created it; the hooks run on any thread.
#pragma once

#include "desktop/common/document_window.h"

namespace lumaris {

extern "C" {

/// Gives an invisible child of `parent`. What the user sees is the frame of its form session, which exists
/// after the first open and which the owner shows.
PartCreator IFCREATEINDEXFORMWIN;

/// Read the item's values ahead; do nothing; free what was read.
PartHook IFPREOPEN, IFPREFREE, IFPRECLOSE;

/// The procedures of the dialogs that ask what to do when no folder has the item's key, and in which
/// list window to show a new folder.
win::Answer FOLDERNOMATCHDLGPROC(const win::Message& message);
win::Answer SELECTLOWDLGPROC(const win::Message& message);

} // extern "C"

namespace indexform {

inline constexpr const char* kModule = "QORTIF";
inline constexpr std::string_view kWindowClass = "IndexForm";

/// While it is active, a form has this pull-down in its top frame's bar, and the keys of these commands.
/// The owner hands their initialisation and commands to the invisible window.
inline constexpr u16 kMenu = 10000;
inline constexpr u16 kFirstCommand = 10000;
inline constexpr u16 kLastCommand = 10020;

/// Shows the loaded values, and gives the focus to the first empty field.
inline constexpr win::MessageId kFocusFirstEmpty = 14101;
/// These answer the form window of the session, and the client of the errors window.
inline constexpr win::MessageId kQuerySession = 19104;
inline constexpr win::MessageId kQueryErrorsWindow = 19105;
/// The next open does not propose the class that was chosen last.
inline constexpr win::MessageId kForgetClass = 19131;

} // namespace indexform

} // namespace lumaris
