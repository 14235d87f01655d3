// How a frame owner, the list window, drives its three document windows: the viewer, the note window and
// the index form. The process and folder managers answer DOCWIN_QUERYSTATE and DOCWIN_CLOSE too.
//
// A window gets DOCWIN_OPEN, and again after each time that it was emptied. What the windows ask of
// their owner beyond this is in outside/list-window/list_owner.h. Any thread may send these.
#pragma once

#include "outside/desktop-common/notices.h"
#include "outside/item-manager/records.h"
#include "platform/window/message.h"

namespace lumaris {

// Sent by the owner. "Reply" is an answer made by makeReply().

/// first: OpenRequest*, valid during the message; second: OpenOptions. DOCWIN_OPENED follows.
inline constexpr win::MessageId DOCWIN_OPEN = 19096;
/// Save. first: PartRecord*, which only the index form reads. DOCWIN_REOPENED follows.
inline constexpr win::MessageId DOCWIN_REOPEN = 19098;
/// Reply: a WindowState.
inline constexpr win::MessageId DOCWIN_QUERYSTATE = 19100;
/// first: a CloseKind; second: nonzero lets the viewer keep its title. Reply: 0 when it has closed.
inline constexpr win::MessageId DOCWIN_CLOSE = 19101;
/// The viewer answers its class object, the index form its open item or 0.
inline constexpr win::MessageId DOCWIN_WRITEVALUES = 19115;
/// The index form answers a `const char*`.
inline constexpr win::MessageId DOCWIN_QUERYVERSION = 19116;
/// The viewer closes its document and empties itself. Reply: 0.
inline constexpr win::MessageId DOCWIN_UNLOAD = 19129;
/// Empties the window. first: PartRecord*, to whose prefetch block the viewer hands its document, or null;
/// second: as for DOCWIN_CLOSE. Reply: 0 when done.
inline constexpr win::MessageId DOCWIN_RELEASE = 19139;
/// The viewer forgets that it got DOCWIN_WRITEVALUES.
inline constexpr win::MessageId DOCWIN_CLEARWRITTEN = 26021;

// Posted to the owner.

/// A PartResult with an OpenOutcome.
inline constexpr win::MessageId DOCWIN_OPENED = 19097;
/// A PartResult with an Outcome; its first value is the object of the viewer or the note.
inline constexpr win::MessageId DOCWIN_REOPENED = 19099;
/// The user wants the window closed, and the owner decides. first: the PartKind.
inline constexpr win::MessageId DOCWIN_CLOSEREQUEST = 19107;

/// Sent by a window to its parent, which answers an OwnerType or 0.
inline constexpr win::MessageId DOCWIN_QUERYTYPE = 19110;

enum class PartKind : u16 { Viewer = 0, Note = 1, IndexForm = 2 };
enum class WindowState : u16 { Unchanged = 0, Changed = 1, Busy = 3 };
enum class CloseKind : u16 { Empty = 0, Destroy = 1 };
enum class OwnerType : u16 { Panel = 79, FileRoom = 97 };
enum class Outcome : u16 { Done = 0, Failed = 1 };

enum class OpenOutcome : u16 {
    Opened = 0,
    Failed = 1,
    NotAvailable = 2, ///< Its volume needs mounting, so no open was tried.
    Cancelled = 3,    ///< The wait for the volume was given up.
    InUse = 4,
    ServerUnreachable = 5,
};

/// The answer of the pre-open, pre-free and pre-close hooks.
enum class HookOutcome : u16 { Done = 0, NotAvailable = 2, Failed = 3, InUse = 4 };

/// What each kind of window reads ahead. Its own library defines it.
struct ViewerPrefetch;
struct NotePrefetch;
struct PrefetchBlock;

/// The owner's record of an open item. It outlives the item's windows, and their hooks get it too.
struct PartRecord {
    kernel::SemaphoreHandle hCancelSem; ///< Null, or set: a clear one cancels the opens.
    u16 usUserNumber = 0;
    oim::ItemHandle hItem = 0;
    bool fUpdate = false;
    oim::ClassId usClass = 0; ///< The index form's save keeps it current.

    u32 hDocument = 0;
    bool fPreparePage = false; ///< VWPREOPEN also prepares the first page for display.
    ViewerPrefetch* pViewerPrefetch = nullptr;

    bool fNoteReadOnly = false; ///< Holds over `fUpdate`.
    u32 hNote = 0;
    NotePrefetch* pNotePrefetch = nullptr; ///< A segment, which the owner frees after NFPRECLOSE.

    PrefetchBlock* pIndexPrefetch = nullptr;
};

using PartHook = HookOutcome(PartRecord* pPartRecord);

/// Creates a window's frame inside `parent`, and gives the window that gets the messages above; null after
/// a failure.
using PartCreator = win::Window(win::Window parent, win::Placement placement, u16 usUserNumber,
                                ErrorChain* pChain);

struct OpenRequest {
    oim::ItemHandle hItem = 0;
    u32 hNote = 0;     ///< 0: the item has none.
    u32 hDocument = 0; ///< 0 makes the viewer create a document.
    ItemId idItem;
    PartRecord* pPartRecord = nullptr;
};

struct OpenOptions {
    static constexpr u16 kReadOnly = 0x1; ///< Only the note window knows it.
    static constexpr u16 kUpdate = 0x2;
    static constexpr u16 kSkipAvailabilityTest = 0x4;

    u16 flags = 0;
    u16 storageGroup = 0; ///< For an object that the window creates.

    static constexpr OpenOptions from(win::Param param) { return {param.low(), param.high()}; }
    constexpr win::Param param() const { return win::Param::words(flags, storageGroup); }
    constexpr bool has(u16 flag) const { return (flags & flag) != 0; }
};

/// What a window posts when a request has ended. After a failure `second` is the error chain.
struct PartResult {
    PartKind kind = PartKind::Viewer;
    u16 code = 0;
    u32 first = 0;
    u32 second = 0;

    /// Frees what the message carries, so call it exactly once.
    static PartResult take(const win::Message& message);
    bool post(win::Window owner, win::MessageId id) const;

    bool succeeded() const { return code == 0; }
};

inline bool postOpened(win::Window owner, PartKind kind, OpenOutcome outcome, u32 first = 0, u32 second = 0)
{
    return PartResult{kind, toNumber(outcome), first, second}.post(owner, DOCWIN_OPENED);
}

inline bool postSaved(win::Window owner, PartKind kind, Outcome outcome, u32 hObject = 0,
                      ErrorChain chain = 0)
{
    return PartResult{kind, toNumber(outcome), hObject, chain}.post(owner, DOCWIN_REOPENED);
}

inline bool postCloseRequest(win::Window owner, PartKind kind)
{
    return owner.post(DOCWIN_CLOSEREQUEST, kind);
}

inline win::Answer makeReply(WindowState state, ErrorChain chain = 0)
{
    return LibMakeReply(toNumber(state), chain);
}

inline win::Answer makeReply(Outcome outcome, ErrorChain chain = 0)
{
    return LibMakeReply(toNumber(outcome), chain);
}

inline void sendOpen(win::Window window, const OpenRequest& request, OpenOptions options)
{
    window.send(DOCWIN_OPEN, &request, options.param());
}

/// A window that is gone counts as unchanged.
inline WindowState queryState(win::Window window)
{
    return static_cast<WindowState>(ReplyValue::from(window.send(DOCWIN_QUERYSTATE)).code);
}

inline bool sendClose(win::Window window, CloseKind kind)
{
    return ReplyValue::from(window.send(DOCWIN_CLOSE, kind)).code == 0;
}

} // namespace lumaris
