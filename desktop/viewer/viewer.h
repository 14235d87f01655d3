// QORTVW, the viewer: the document window that shows a stored document page by page. A window belongs to
// the thread that created it; the hooks run on any thread.
//
// The viewer's frame is a child of its owner's window, and that window's parent is the top frame. While a
// viewer is active its pull-down stands in the top frame's menu bar and its keys in the top frame's table;
// the owner hands the commands and the menu initialisation of that bar on to the active viewer.
#pragma once

#include "desktop/common/document_window.h"

namespace lumaris {

struct PageMemory;

/// What the hooks open and fetch before the window exists, and what a released window hands back. The
/// hooks allocate and free it; the part record points to it.
struct ViewerPrefetch {
    u16 hClsObj = 0;           ///< 0: not open.
    u16 usObjectStateWord = 0; ///< From the availability test, or 0 when none was made.
    u16 usObjectState = 0;
    u32 ulPageCount = 0;
    u32 ulPage = 0;
    PageMemory* pPage = nullptr;
    bool fPrepared = false; ///< The page was loaded for display at its actual size.
};

extern "C" {

/// Gives the client. The user's number is the view number, under which the settings are kept.
PartCreator VWCREATEVIEWWINDOW;

/// Open the document and fetch its first page; give up the prepared form of that page; undo it all.
PartHook VWPREOPEN, VWPREFREE, VWPRECLOSE;

} // extern "C"

namespace viewer {

inline constexpr const char* kModule = "QORTVW";
inline constexpr std::string_view kWindowClass = "View";

/// While it is active, a viewer has this pull-down in its top frame's bar, and the keys of these commands.
inline constexpr u16 kMenu = 1001;
inline constexpr u16 kFirstCommand = 1003;
inline constexpr u16 kLastKeyedCommand = 1020;
inline constexpr u16 kLastCommand = 1022;

/// Posted to the owner after a delete or a move.
inline constexpr win::MessageId kPagesRenumbered = 5129;

/// A producer of pages, such as page input, drives a viewer in its single-page modes with these. `Post`
/// messages go to the owner; the others are sent to the viewer.
enum class Mode : u16 { Document = 1, ShowPages = 2, StorePages = 3, StoreWithoutKeeping = 4 };

inline constexpr win::MessageId kStorePage = 5119;     ///< first: PageMemory*, taken over; second: position.
inline constexpr win::MessageId kReleaseShown = 5120;  ///< Answered by kShownReleased.
inline constexpr win::MessageId kSetMode = 5121;       ///< first: a Mode. Answered by kModeSet.
inline constexpr win::MessageId kShowPage = 5122;      ///< first: PageMemory*, kept. Answer: kPageShownPost.
inline constexpr win::MessageId kSetPageTitle = 5123;  ///< first, second: the numbers. Reply code 1 done.
inline constexpr win::MessageId kQueryPosition = 5124; ///< Answers Param::words(current page, count).
inline constexpr win::MessageId kCloseWithResult = 5130; ///< first: destroy; second: keep the title.
inline constexpr win::MessageId kQueryShownPage = 5131;  ///< Answers the PageMemory* shown, 0 in Document.

inline constexpr win::MessageId kPageStoredPost = 5125; ///< first: a StoreResult; second: the chain.
inline constexpr win::MessageId kPageShownPost = 5126;  ///< first: a ShowResult; second: the chain.
inline constexpr win::MessageId kShownReleased = 5127;
inline constexpr win::MessageId kModeSet = 5128;

enum class ShowResult : u16 { Shown = 1, Failed = 2 };
enum class StoreResult : u16 { Stored = 1, Failed = 2, ServerUnreachable = 3, NoMemory = 2142 };

} // namespace viewer

} // namespace lumaris
