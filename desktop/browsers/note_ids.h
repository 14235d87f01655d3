// The resource ids of the note window, and the ids by which its functions are named in the error log.
#pragma once

#include "desktop/browsers/note_window.h"
#include "platform/window/resources.h"

namespace lumaris::note {

namespace text {
enum : StringId {
    kTitle = 400,
    kCaption = 401,
    kTooMuchText = 403,
    kClipboardFailed = 404,
    kSaveFailed = 405,
    kFindCaption = 406,
    kNotFound = 407,
    kOpening = 408,
    kSaving = 409,
    kNoRoomForHeader = 410,
    kNothingToUndo = 450,
    kUndoCut = 451,
    kUndoPaste = 452,
    kUndoTyping = 453,
    kUndoClear = 454,
    kNoteLabel = 460,
    kEntryLabel = 461,
};
} // namespace text

namespace fn {
enum : StringId {
    kCreate = 900,
    kEntryHeader = 907,
    kLoad = 908,
    kCloseAfterLoad = 909,
    kSave = 910,
    kWrite = 911,
    kDelete = 912,
    kClose = 913,
    kUndoText = 914,
    kDocumentMessage = 915,
    kFieldNotice = 916,
    kLoadFailure = 918,
};
} // namespace fn

// Controls of the client
inline constexpr win::WindowId kNoteField = 701;
inline constexpr win::WindowId kEntryField = 702;
inline constexpr win::WindowId kNoteLabel = 703;
inline constexpr win::WindowId kEntryLabel = 704;

inline constexpr win::ResourceId kFindDialog = 705;
inline constexpr win::WindowId kNotFoundBox = 706;
inline constexpr win::WindowId kSaveFailedBox = 707;
inline constexpr win::WindowId kFindText = 101;
inline constexpr win::WindowId kFindCase = 102;

/// The frame's resources: its icon, and the template of the pull-down kMenu.
inline constexpr win::ResourceId kFrameResources = 8;
inline constexpr win::ResourceId kAccelerators = 300;
inline constexpr win::ResourceId kHelpPanel = 1173;
inline constexpr win::ResourceId kReadOnlyHelpPanel = 1171;

// The edit commands
inline constexpr u16 kUndo = 2;
inline constexpr u16 kCopy = 3;
inline constexpr u16 kCut = 4;
inline constexpr u16 kPaste = 5;
inline constexpr u16 kClearSelection = 6;
inline constexpr u16 kFind = 7;

} // namespace lumaris::note
