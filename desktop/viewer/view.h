// The view window's block and the routines that its parts share. Everything here belongs to the thread of
// the window, except where said.
#pragma once

#include "access/class_object.h"
#include "access/content_class.h"
#include "desktop/common/error_log.h"
#include "desktop/viewer/viewer.h"
#include "outside/desktop-common/notices.h"
#include "outside/imaging/compression.h"
#include "outside/imaging/page_display.h"
#include "platform/window/dialog.h"
#include "platform/window/frame.h"
#include "platform/window/painter.h"

#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace lumaris {

extern "C" {
win::Answer VWVIEWWNDPROC(const win::Message& message);
win::Answer VWPAGEVIEWWNDPROC(const win::Message& message);
win::Answer VWGOTOPAGEDLGPROC(const win::Message& message);
win::Answer VWMOVEPAGEDLGPROC(const win::Message& message);
win::Answer VWROTATEDLGPROC(const win::Message& message);
}

namespace viewer {

// Messages that a view window posts to itself, or that its calls post when they complete.
enum : win::MessageId {
    kActivateLater = win::msg::kUser + 1,
    kRelayout = win::msg::kUser + 2,
    kPageFetched = 5097,
    kPageStored = 5098,
    kPagePrepared = 5100,
    kPageRotated = 5101,
    kPageInverted = 5102,
    kDocumentOpened = 5106,
    kDocumentCreated = 5107,
    kPageConverted = 5110,
    kPointerOutside = 5147,
};

namespace cmd {
enum : u16 {
    kNextPage = 1003,
    kPreviousPage = 1004,
    kGoToPage = 1005,
    kDeletePage = 1006,
    kMovePage = 1007,
    kRotate = 1008,
    kZoomIn = 1009,
    kDisplayZoomOut = 1010,
    kZoomOut = 1011,
    kNormalSize = 1012,
    kInvert = 1013,
    kFit = 1014,
    kZoomAtPoint = 1021,
    kFitSeparator = 1022,
};
} // namespace cmd

// Resources of QORTRES.
enum : u16 {
    kMenuTemplate = 12,
    kAccelerators = 1002,
    kHelpPanel = 1163,

    kGoToDialog = 1259,
    kFirstChoice = 1260,
    kLastChoice = 1261,
    kNumberChoice = 1262,
    kNumberField = 1263,
    kRotateDialog = 1264,
    kRotate0 = 1265, // up to kRotate0 + 3 for 270 degrees
    kPreview = 1269,
    kRotationPicture = 1270, // up to kRotationPicture + 3
    kMoveDialog = 1274,
    kMoveText = 1275,
    kEditBoxWindow = 1277,
};

namespace text {
enum : StringId {
    kInitialTitle = 1002,
    kPageTitle = 1003,    ///< The page and the count.
    kPageNotShown = 1005, ///< The page.
    kSinglePageNotShown = 1006,
    kNotInverted = 1009,
    kNotRotated = 1010,
    kNotZoomedIn = 1011,
    kNotZoomedOut = 1012,
    kBadPageNumber = 1013,
    kPagePosition = 1016,  ///< The page and the count.
    kConfirmDelete = 1017, ///< The page.
    kOpening = 1019,
    kNotDeleted = 1020,
    kNotMoved = 1021,
    kOnlyPage = 1022,
    kNoDisplay = 1023,
    kDisplayNotOpened = 1024,
    kNotInTable = 1180, ///< The page.
};
} // namespace text

// The names of the viewer's functions in the error log.
namespace fn {
enum : StringId {
    kOpenCompleted = 1200,
    kCreate = 1201,
    kCreateCompleted = 1202,
    kCreateWindow = 1203,
    kPaint = 1204,
    kPageTable = 1205,
    kPagePrepared = 1206,
    kDocumentMessage = 1208,
    kOpen = 1209,
    kPageFetched = 1210,
    kLayout = 1211,
    kScrollVertically = 1212,
    kScrollHorizontally = 1213,
    kRotate = 1214,
    kInvert = 1215,
    kZoomIn = 1216,
    kZoomOut = 1217,
    kStorePage = 1227,
    kNewEntry = 1228,
    kPageStored = 1229,
    kClose = 1232,
    kSinglePaint = 1233,
    kSinglePrepared = 1234,
    kReleaseShown = 1235,
    kDialog = 1236,
    kMoveDialog = 1237,
    kDeletePage = 1238,
    kMovePage = 1239,
    kReleasePage = 1242,
};
} // namespace fn

inline constexpr u32 kSinglePageNumber = 1'000'000'000; ///< No document has a page of this number.
inline constexpr u32 kHighestStep = 10;
inline constexpr int kSmallestView = 32;
inline constexpr u16 kBusyTimer = 1;
inline constexpr u16 kRelayoutTimer = 2;
inline constexpr u16 kModeTimer = 3;
inline constexpr int kLineStep = 10;
/// While the pointer drags the zoom area beyond the window, a page step is this part of a window.
inline constexpr int kAutoScrollPart = 4;
/// How a page with marks is displayed when the user has set nothing else: fitted, as every mode but actual
/// size is.
inline constexpr u16 kDefaultMarkedPageMode = 5;

enum class EntryState : u16 { Empty = 0, Fetching = 1, Fetched = 2, Prepared = 3 };

struct PageEntry {
    u32 page = 0; ///< 0: a free entry.
    PageMemory* record = nullptr;
    EntryState state = EntryState::Empty;
    u16 rotationApplied = 0;
    u16 rotationWanted = 0;
    i32 vertical = 0; ///< Scroll positions.
    i32 horizontal = 0;
    u32 step = 1;
    bool inverted = false;
    bool invertWanted = false;
    Compression compression = Compression::None;

    /// Keeps what the user wants, since a page that is fetched again is turned and inverted again.
    void reset(u32 number)
    {
        *this = PageEntry{.page = number, .rotationWanted = rotationWanted, .invertWanted = invertWanted};
    }
};

/// The status block of one asynchronous call, and what its completion needs to know.
struct Request : LmsStatus {
    u32 page = 0;
    PageMemory* record = nullptr; ///< What the call fetched, or works on.
    bool show = false;
    u16 rotation = 0;
    bool prepared = false;   ///< The record came loaded for display from the prefetch block.
    bool background = false; ///< A fetch or prepare of a page that is not shown.

    Request() { usBlockSize = sizeof(Request); }
};

enum Counter : u8 { kPages = 0, kDocuments = 1 };

struct ViewWindow {
    win::Window client;
    win::Frame frame;
    win::Window owner; ///< The frame owner, which is the parent of the frame.
    u16 contentClass = 1;
    Compression compression = Compression::Mmr;
    u32 hDocument = 0;
    ClassObjectHandle hClsObj = 0;
    u32 pageCount = 0;
    OpenOptions options;
    bool forUpdate = false;
    bool changed = false;
    u32 target = 0;
    u32 current = 0;
    bool emptied = false; ///< The pages went, but the document stays open, so that a reopen shows it again.
    std::vector<PageEntry> table;
    u32 savedPageCount = 0;
    u16 objectStateWord = 0;
    PageEntry single;
    Mode mode = Mode::Document;
    bool resetScroll = false;
    std::array<u16, 2> busy{};
    bool fit = false;
    bool fitOfLastLayout = false;
    bool resultPending = false;
    /// Pages given to be shown, and releases (no page), in the order they came; taken one at a time once
    /// the window is idle. One that comes while an earlier waits is taken after it by the same caller.
    std::deque<std::optional<PageMemory*>> singleRequests;
    bool takingSingleRequests = false;
    bool fitWhileMinimised = false;
    u16 viewNumber = 0;
    std::string initialTitle;
    bool editMode = false;
    bool valuesWritten = false;
    u16 backgroundLoads = 0; ///< Background fetches and prepares under way.
    bool autoScroll = false;
    bool tracking = false;
    u16 markedPageMode = kDefaultMarkedPageMode;
    BusyPtr busyIndication;
    PartRecord* partRecord = nullptr;
    ViewerPrefetch* prefetch = nullptr;
    bool relayoutPending = false;
    win::Param relayoutOldSize; ///< Of the size change whose re-layout waits.
    Mode pendingMode = Mode::Document;

    /// Requests whose completion has not come yet. The window owns them until then.
    std::list<std::unique_ptr<Request>> requests;

    ErrorChain chain = 0;
};

ViewWindow* blockOf(win::Window client);

inline bool loadingInBackground(const ViewWindow& view)
{
    return view.backgroundLoads != 0;
}

// Requests
Request* newRequest(ViewWindow& view, u32 page, bool show);
/// Takes back the request that a completion carries; null for one that is not this window's.
std::unique_ptr<Request> takeRequest(ViewWindow& view, const win::Message& message);
/// For a call that did not start: the request is freed.
void dropRequest(ViewWindow& view, Request* request);
NotifyHandle notifyOf(const ViewWindow& view);

// Busy counters, menus and waiting (view_window.cpp)
void beginBusy(ViewWindow& view, Counter counter);
void endBusy(ViewWindow& view, Counter counter);
bool isBusy(const ViewWindow& view);
void repaint(ViewWindow& view);
/// Dispatches messages until no load runs; false when a quit message came, or when the window was closed
/// meanwhile, which leaves nothing to do on it.
bool waitUntilIdle(ViewWindow& view);
void updateMenu(ViewWindow& view);
win::Frame topFrame(const ViewWindow& view);
void writeFitFlag(const ViewWindow& view);
bool readFitFlag(ViewWindow& view);
void setTitle(ViewWindow& view, u32 page, u32 count);
win::Size viewSize(const ViewWindow& view);

// The document (document.cpp)
win::Answer openDocument(ViewWindow& view, const win::Message& message);
void documentOpened(ViewWindow& view, const win::Message& message);
void documentCreated(ViewWindow& view, const win::Message& message);
win::Answer saveDocument(ViewWindow& view);
win::Answer answerQueryState(const ViewWindow& view);
win::Answer closeDocument(ViewWindow& view, const win::Message& message);
win::Answer unloadDocument(ViewWindow& view);
win::Answer releaseDocument(ViewWindow& view, const win::Message& message);
void emptyWindow(ViewWindow& view, bool keepTitle, PartRecord* partRecord);
/// A close, reopen or page edit that gives this has lost contact with the server; it counts as a failure and
/// is logged without a callee.
constexpr Code kLostContact = static_cast<Code>(5);
bool objectCallSucceeded(Code code);
LoggedFailure logObjectCallFailure(ErrorLog& log, u16 sequence, StringId function, const LmsStatus& status);
/// Closes the class object without committing, and logs a failure under `function`.
bool closeClassObject(ViewWindow& view, StringId function, u16 sequence, u16 mode = 0);

// The page table (page_table.cpp)
enum class Step : u8 { Next, Previous, Given };
void showPage(ViewWindow& view, Step step, u32 page, bool show, bool prefetched = false);
PageEntry* entryOf(ViewWindow& view, u32 page);
PageEntry* newEntry(ViewWindow& view, u32 page);
PageEntry* currentEntry(ViewWindow& view);
/// The entry again after something that dispatched messages, which may have moved the table or emptied
/// it: the single page's own, or that of the same page. Null when that page is no longer held.
PageEntry* entryAgain(ViewWindow& view, const PageEntry* before, u32 page);
void releasePage(ViewWindow& view, u32 page);
void releaseTable(ViewWindow& view, PartRecord* partRecord);
void pageFetched(ViewWindow& view, const win::Message& message);
void pagePrepared(ViewWindow& view, const win::Message& message);
void goToPage(ViewWindow& view);
/// The number in a page dialog's field, from 1 to the count. A wrong one is said, and the field keeps the
/// focus.
bool readPageNumber(const win::Dialog& dialog, u32 pageCount, u32& page);
/// How many digits the page number fields of the go-to and move dialogs take.
inline constexpr int kLongestPageNumber = 5;
/// With the show flag, busy counter 0 runs until the fetch completes. False when it could not start.
bool fetchPage(ViewWindow& view, u32 page, bool show);
/// Shows the page of an error box, the window's error boxes all having the same form.
void showFailure(ViewWindow& view, const LoggedFailure& failure, Code code, StringId message,
                 Inserts inserts = {});

// Showing (page_display.cpp)
void preparePage(ViewWindow& view, PageEntry& entry, bool alreadyPrepared);
void paint(ViewWindow& view);
/// Draws the page as its view wants it. False after a failure.
bool drawPage(ViewWindow& view, PageEntry& entry, win::Painter& painter, LmsStatus& status);
void layOut(ViewWindow& view, PageEntry* entry, win::Size size);
void scroll(ViewWindow& view, PageEntry* entry, const win::Message& message);
void relayout(ViewWindow& view, const win::Message& message);
/// Tries the re-layout again a little later; at most one try waits.
void scheduleRelayout(ViewWindow& view);

// Edits (page_edits.cpp)
bool deletePage(ViewWindow& view);
bool movePage(ViewWindow& view);
void rotate(ViewWindow& view, PageEntry& entry);
void pageRotated(ViewWindow& view, const win::Message& message);
void invert(ViewWindow& view, PageEntry& entry);
void pageInverted(ViewWindow& view, const win::Message& message);

// Zoom and the dedicated display (zoom.cpp)
struct TheDisplay {
    DisplayDescription description;
    DisplayHandle handle = 0;
    win::Window shown;
    bool setUp = false;
    bool present() const { return description.present != 0 && handle != 0; }
};
TheDisplay& display();
void setUpDisplay(ViewWindow& view);
void clearDisplay();
void zoomIn(ViewWindow& view, PageEntry* entry, bool atPoint);
void zoomOut(ViewWindow& view, PageEntry* entry, bool toNormal);
void displayZoom(ViewWindow& view, PageEntry* entry, bool in);
void toggleFit(ViewWindow& view);
win::Answer pointerOutside(ViewWindow& view, const win::Message& message);

// Single-page modes (single_page.cpp)
win::Answer pageViewProc(const win::Message& message);
void setMode(ViewWindow& view, Mode mode);
void singlePrepared(ViewWindow& view, const win::Message& message);

// The procedure of document mode (view_window.cpp)
win::Answer viewProc(const win::Message& message);
/// The messages of both modes that are not the mode's own.
win::Answer commonProc(ViewWindow& view, const win::Message& message);

} // namespace viewer

} // namespace lumaris
