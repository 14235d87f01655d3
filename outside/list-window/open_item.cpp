// Opening the list's item in the document windows, saving it and letting it go again.
#include "access/content_class.h"
#include "desktop/browsers/note_window.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index_form.h"
#include "desktop/viewer/viewer.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_window.h"
#include "outside/list-window/mdi.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "store/catalog.h"

namespace lumaris::lobj {
namespace {

// Finds a part's entry points by name: the prefix "VW" gives "VWPREOPEN", "VWPREFREE" and
// "VWPRECLOSE". A module that does not load leaves the library empty, and a missing entry becomes
// null, so callers test the library before creating a window and leave hooks to runHook.
PartLibrary load(const char* module, const char* prefix, const char* create)
{
    PartLibrary library;
    const auto loaded = kernel::Module::load(module);
    if (!loaded)
        return library;
    const std::string p{prefix};
    library.create = loaded->entry<PartCreator>(create).valueOr(nullptr);
    library.preOpen = loaded->entry<PartHook>(p + "PREOPEN").valueOr(nullptr);
    library.preFree = loaded->entry<PartHook>(p + "PREFREE").valueOr(nullptr);
    library.preClose = loaded->entry<PartHook>(p + "PRECLOSE").valueOr(nullptr);
    return library;
}

// A null hook is skipped, which covers both a part without that hook and one whose module did not
// load.
void runHook(PartHook* hook, PartRecord* part)
{
    if (hook)
        hook(part);
}

void showOpenFailure(const List& list, u16 code)
{
    static constexpr const char* kTexts[] = {
        "",
        "The item could not be opened.",
        "The item's document is on a volume that must be mounted first. Try again later.",
        "The wait for the item's volume was given up.",
        "The item is in use elsewhere.",
        "The object server does not answer."};
    // The code is the index into the texts. Codes outside 1 to 5 show nothing, which also keeps
    // the index within the table.
    if (code >= 1 && code <= 5)
        win::messageBox(
            {.owner = list.client, .title = "Lumaris", .text = kTexts[code], .style = win::box::kWarning});
}

// The area is empty while no item is open, so a window should be created only after `open.item` is
// set.
win::Placement partPlacement(const List& list)
{
    return win::Placement{win::place::kMove | win::place::kSize, documentArea(list)};
}

/// The height of the lower part of the area, which the form and the note share beneath the document.
int lowerPart(const win::Rect& area)
{
    // Multiplies before dividing to lose less in rounding: a height of 500 gives 200 for the lower
    // part.
    return area.height * 2 / 5;
}

/// The document's part of the area while other windows of the item share it.
win::Rect upperPart(const win::Rect& area)
{
    // Vertical positions count upwards, so the upper part starts above the lower one: at y = 0 and
    // height 500 it is y = 200 and height 300.
    const int lower = lowerPart(area);
    return {area.x, area.y + lower, area.width, area.height - lower};
}

/// The owner's wait for DOCWIN_OPENED and DOCWIN_REOPENED: the list's procedure files each result here.
struct Awaited {
    // Each slot stays empty until its window has answered, which is how the waits tell a failure
    // from no answer yet.
    std::optional<PartResult> viewer, note, index;
};

/// Each list's thread waits for its own windows.
thread_local Awaited* gAwaited = nullptr;

/// The list has ended a wait of its own for the item's windows, so a close of the item that waits may go on.
void itemWaitEnded(List& list)
{
    // A nonzero count means that closeItem is waiting for its timer. Starting the timer with no
    // delay repeats the attempt at once instead of after the full pause.
    if (list.closeItemTries != 0)
        list.client.startTimer(kCloseItemLaterTimer, std::chrono::milliseconds{0});
}

// Runs the message loop until each wanted window has answered or is gone; without the test for
// life, a window destroyed meanwhile would hold the wait for good. Other messages are handled too,
// so the list may have changed or ended on return, and callers check `list.ended`.
bool awaitAll(List& list, Awaited& awaited, bool viewer, bool note, bool index)
{
    gAwaited = &awaited;
    win::dispatchUntil([&] {
        return (!viewer || awaited.viewer || !list.viewer.alive()) &&
               (!note || awaited.note || !list.note.alive()) &&
               (!index || awaited.index || !list.indexForm.alive());
    });
    gAwaited = nullptr;
    return true;
}

constexpr std::string_view kCodedDataClassName = "CODED";
constexpr const char* kCodedDataViewer = "CDVIEW";

/// Whether the stored object is coded data, which has a viewer program of its own rather than pages.
bool isCodedData(HOBJ object)
{
    LmsStatus status;
    if (callSync(LmsQueryObject, &status, object) != Code::Ok)
        return false;
    const kernel::SegmentPtr<ObjectQueryRecord> record{status.valueAs<ObjectQueryRecord>()};
    LmsStatus classes;
    if (!record || callSync(LmsQueryObjCls, &classes) != Code::Ok)
        return false;
    const kernel::SegmentPtr<ContentClassTable> table{classes.valueAs<ContentClassTable>()};
    if (!table)
        return false;
    // The first entry with the object's number decides, whatever later entries hold.
    for (const ContentClassEntry& entry : table->entries())
        if (entry.bClassId == record->bContentClass)
            return std::string_view{entry.szClassName} == kCodedDataClassName;
    return false;
}

/// Started and left to run: the viewer ends when its class's program does.
void startCodedDataViewer(HOBJ object)
{
    (void)kernel::ChildProcess::start(kCodedDataViewer, {std::to_string(object)});
}

// Creates the windows that are missing, sends the open to each that has something to show, waits
// for the answers and then reveals those that succeeded. Expects `open.item` and `open.part` to be
// filled by openRow.
void openItemWindows(List& list, bool nextItem)
{
    OpenItemState& open = list.open;
    PartRecord& part = *open.part;
    const u16 update = open.readOnly ? 0 : OpenOptions::kUpdate;

    const PartLibrary viewerLib = viewerLibrary();
    const PartLibrary indexLib = indexFormLibrary();
    ErrorChain chain = 0;
    // Windows outlive the item they showed, so one left from an earlier item is used again.
    if (viewerLib && !list.viewer.alive())
        list.viewer = viewerLib.create(list.client, partPlacement(list), list.userNumber, &chain);
    if (indexLib && !list.indexForm.alive())
        list.indexForm = indexLib.create(list.client, partPlacement(list), list.userNumber, &chain);
    // The note window is made here only for an item that has a note; otherwise showNote makes it
    // on demand.
    if (part.hNote && !list.note.alive())
        if (const PartLibrary noteLib = noteLibrary())
            list.note = noteLib.create(list.client, partPlacement(list), list.userNumber, &chain);

    const OpenRequest request{part.hItem, part.hNote, part.hDocument, open.id, &part};
    Awaited awaited;
    const bool codedData = part.hDocument != 0 && isCodedData(part.hDocument);
    if (codedData)
        startCodedDataViewer(part.hDocument);
    if (list.viewer.alive() && part.hDocument != 0 && !codedData) {
        // A page may be fitted to the window as it opens, so the window first takes the place where it
        // will be shown beside the form or the note.
        if (list.indexForm.alive() || list.note.alive())
            win::Frame::around(list.viewer).place(upperPart(documentArea(list)));
        // The pending flags make checkClose answer Busy, so that a command handled during the wait
        // below cannot release the item under its loading windows.
        open.pendingViewer = true;
        sendOpen(list.viewer, request, {update, list.documentGroup});
    }
    if (list.note.alive() && part.hNote != 0) {
        open.pendingNote = true;
        const u16 flags = static_cast<u16>(update | (part.fNoteReadOnly ? OpenOptions::kReadOnly : 0));
        sendOpen(list.note, request, {flags, list.noteGroup});
    }
    if (list.indexForm.alive()) {
        // Only the step to the next item lets the form keep its class; any other open has it
        // forget the class before the request arrives.
        if (!nextItem)
            list.indexForm.send(indexform::kForgetClass);
        open.pendingIndex = true;
        sendOpen(list.indexForm, request, {update, list.documentGroup});
    }
    // The flags are passed by value and so also say which windows to wait for. They are cleared
    // directly afterwards, before itemWaitEnded lets a waiting close go on.
    awaitAll(list, awaited, open.pendingViewer, open.pendingNote, open.pendingIndex);
    open.pendingViewer = open.pendingNote = open.pendingIndex = false;
    itemWaitEnded(list);
    // The list may have ended inside the wait, and its windows must then no longer be touched.
    if (list.ended)
        return;
    // Each failed window reports for itself, so one item can bring more than one message.
    for (const auto& result : {awaited.viewer, awaited.note, awaited.index})
        if (result && !result->succeeded())
            showOpenFailure(list, result->code);
    for (const auto& [window, result] :
         {std::pair{list.viewer, awaited.viewer}, std::pair{list.note, awaited.note}})
        if (result && result->succeeded())
            win::Frame::around(window).show();
    // The form is shown through the frame of its session window, which is why the loop above
    // leaves it out. The focus goes to a field only once that frame is visible.
    if (awaited.index && awaited.index->succeeded() && list.indexForm.alive()) {
        if (const win::Window session{list.indexForm.send(indexform::kQuerySession).value()})
            win::Frame::around(session).place(win::Placement{win::place::kShow});
        list.indexForm.send(indexform::kFocusFirstEmpty);
    }
    layout(list);
}

// Gives 0 when the attribute cannot be read, is empty or is not a number. Callers take 0 as no
// object, so an unreadable document is treated like a missing one.
u32 attrNumber(oim::ItemHandle item, oim::AttrId attr)
{
    oim::Reply reply;
    if (reply.call(OIMREADITEMATTR, item, attr) != Code::Ok)
        return 0;
    return static_cast<u32>(parseNumber<long>(reply.text()).value_or(0));
}

} // namespace

PartLibrary viewerLibrary()
{
    // Loaded at the first call and kept, also when loading failed, so a missing module is not
    // tried again. The language guards this initialisation, which matters because openRow's worker
    // thread calls this too.
    static const PartLibrary library = load(viewer::kModule, "VW", "VWCREATEVIEWWINDOW");
    return library;
}

PartLibrary indexFormLibrary()
{
    static const PartLibrary library = load(indexform::kModule, "IF", "IFCREATEINDEXFORMWIN");
    return library;
}

PartLibrary noteLibrary()
{
    static const PartLibrary library = load(note::kModule, "NF", "NFCREATENOTEFORMWIN");
    return library;
}

// Files a window's answer in the slot of the wait that runs on this thread. An answer that comes
// while nothing waits is dropped, so it must reach the list's procedure while `gAwaited` is set.
void takeResult(const win::Message& m)
{
    const PartResult result = PartResult::take(m);
    if (!gAwaited)
        return;
    switch (result.kind) {
    case PartKind::Viewer:
        gAwaited->viewer = result;
        break;
    case PartKind::Note:
        gAwaited->note = result;
        break;
    case PartKind::IndexForm:
        gAwaited->index = result;
        break;
    }
}

// Records the handle of a new, replaced or deleted note in the part record and in the item, and
// saves the item at once. An unchanged handle costs no write.
void noteChanged(List& list, u32 hNote)
{
    OpenItemState& open = list.open;
    // `open.part` is set whenever `open.item` is, so testing the item first also covers the access
    // to the part.
    if (!open.item || open.readOnly || hNote == open.part->hNote)
        return;
    open.part->hNote = hNote;
    // Nothing else links a note to its item.
    oim::Reply{}.call(OIMWRITEITEMATTR, open.item.handle(), oim::kAttrNoteObject,
                      std::to_string(hNote).c_str());
    oim::Reply{}.call(OIMSAVEITEM, open.item.handle());
}

void showNote(List& list)
{
    OpenItemState& open = list.open;
    const PartLibrary library = noteLibrary();
    if (!open.item || !library)
        return;
    // A living window already has the item's note, so it only has to come forward.
    if (list.note.alive()) {
        bringForward(win::Frame::around(list.note));
        return;
    }
    ErrorChain chain = 0;
    list.note = library.create(list.client, partPlacement(list), list.userNumber, &chain);
    if (!list.note)
        return;
    PartRecord& part = *open.part;
    const OpenRequest request{part.hItem, part.hNote, part.hDocument, open.id, &part};
    // Here the note is opened either to read or to update, and a read-only item never yields the
    // update flag.
    const u16 flags = static_cast<u16>((open.readOnly ? OpenOptions::kReadOnly : OpenOptions::kUpdate));
    Awaited awaited;
    // Makes checkClose answer Busy during the wait, as in openItemWindows.
    open.pendingNote = true;
    sendOpen(list.note, request, {flags, list.noteGroup});
    awaitAll(list, awaited, false, true, false);
    open.pendingNote = false;
    itemWaitEnded(list);
    if (list.ended)
        return;
    if (awaited.note && !awaited.note->succeeded())
        showOpenFailure(list, awaited.note->code);
    else
        win::Frame::around(list.note).place(win::Placement{win::place::kShow | win::place::kActivate});
    layout(list);
}

void deleteNote(List& list)
{
    OpenItemState& open = list.open;
    if (!open.item || open.readOnly || !list.note.alive())
        return;
    Awaited awaited;
    // Set before the send, because the answer may already come in while the send is running.
    gAwaited = &awaited;
    list.note.send(note::kDelete);
    win::dispatchUntil([&] { return awaited.note.has_value() || !list.note.alive(); });
    gAwaited = nullptr;
    // The answer's `first` is the handle that the item is to hold from now on, and noteChanged
    // stores it.
    if (awaited.note && awaited.note->succeeded())
        noteChanged(list, awaited.note->first);
}

// Closes one of the item's windows for good, unlike releaseItem, which empties the windows and
// keeps them. The last window to go releases the item as well.
void closeRequested(List& list, PartKind kind)
{
    win::Window& window = kind == PartKind::Viewer ? list.viewer
                          : kind == PartKind::Note ? list.note
                                                   : list.indexForm;
    if (!window.alive())
        return;
    const WindowState state = queryState(window);
    // Destroying a window during its load, or while the hooks write into the part record, would
    // pull the item from under that work, so the request is ignored.
    if (state == WindowState::Busy || list.open.hooksRunning)
        return;
    if (state == WindowState::Changed && !list.open.readOnly && !closeCheck(list))
        return;
    sendClose(window, CloseKind::Destroy);
    // Cleared at once, so that the tests for life, the release and the layout below pass this
    // window over.
    window = {};
    // A window removes its pull-down through a posted message, which cannot reach it any more.
    LibMenuRemove(list.frame, kind == PartKind::Viewer ? viewer::kMenu
                              : kind == PartKind::Note ? note::kMenu
                                                       : indexform::kMenu);
    if (list.open.part) {
        const PartLibrary library = kind == PartKind::Viewer ? viewerLibrary()
                                    : kind == PartKind::Note ? noteLibrary()
                                                             : indexFormLibrary();
        runHook(library.preClose, list.open.part.get());
    }
    if (!list.viewer.alive() && !list.note.alive() && !list.indexForm.alive())
        releaseItem(list);
    layout(list);
}

win::Rect documentArea(const List& list)
{
    const win::Rect bounds = list.client.bounds();
    if (!list.open.item)
        return {};
    // The table gets two fifths but at least 320: a client of 1000 gives 400 and leaves 600, one
    // of 700 gives 320 instead of 280 and leaves 380. Below 320 the document's width is 0 rather
    // than negative.
    const int tableWidth = std::max(320, bounds.width * 2 / 5);
    return {tableWidth, 0, std::max(0, bounds.width - tableWidth), bounds.height};
}

/// The visible frames of the item's windows, the document first.
std::vector<win::Window> itemFrames(const List& list)
{
    std::vector<win::Window> frames;
    const auto add = [&](win::Window frame) {
        // Frames are listed once even if two windows share one, since layout divides the width by
        // their number.
        if (frame.alive() && frame.isVisible() && std::ranges::find(frames, frame) == frames.end())
            frames.push_back(frame);
    };
    add(list.viewer.parent());
    // The form's visible frame is that of its session window, so it has to be asked for.
    if (list.indexForm.alive())
        if (const win::Window session{list.indexForm.send(indexform::kQuerySession).value()})
            add(win::Frame::around(session));
    add(list.note.parent());
    return frames;
}

void layout(List& list)
{
    const win::Rect bounds = list.client.bounds();
    const win::Rect area = documentArea(list);
    // Without an open item the area is empty and the table takes the whole client.
    list.table.place(area.empty() ? bounds : win::Rect{0, 0, area.x, bounds.height});
    // The document takes the upper three fifths, and the form and the note share the rest side by side.
    const std::vector<win::Window> frames = itemFrames(list);
    if (frames.empty())
        return;
    // A single frame takes the whole area, whichever window it belongs to.
    if (frames.size() == 1) {
        frames.front().place(area);
        return;
    }
    const int lower = lowerPart(area);
    frames.front().place(upperPart(area));
    // The first frame is above, so the others share the width: three frames in an area of 600 give
    // two of 300, and two frames give one of 600.
    const int width = area.width / static_cast<int>(frames.size() - 1);
    for (size_t i = 1; i < frames.size(); ++i)
        frames[i].place(win::Rect{area.x + static_cast<int>(i - 1) * width, area.y, width, lower});
}

// Opens the row's item in the document windows, or a folder as a list of its own. An item that is
// already open is first closed through checkClose, which may postpone or refuse the change. The
// hooks then run on a worker before the windows get their requests.
void openRow(List& list, win::RowKey key, bool nextItem)
{
    const auto found = list.rows.find(key);
    if (found == list.rows.end())
        return;
    // A copy, because the message loops below can change or remove the row before the last use.
    const oim::ItemInfo info = found->second.info;
    if (info.usType == oim::ItemType::Folder) {
        // The new list's notices come back here; the record carries the folder's id between them.
        auto* record = static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr));
        if (!record)
            return;
        record->id = info.id;
        // A nonzero result means that no list was made, so the record is freed here; otherwise it
        // travels with the new list's notices.
        if (LobjCreate(list.client, list.userNumber, kFolderListCreated, record) != 0)
            LibSegFree(record);
        return;
    }
    if (!viewerLibrary() && !indexFormLibrary())
        return;
    // Opening the same item again would only close and reload it, so it is left as it is.
    if (list.open.item && list.open.id == info.id)
        return;
    if (list.open.item) {
        switch (checkClose(list)) {
        case CloseCheck::Busy:
            // Tried again shortly, so that a row opened during a load is not lost.
            list.openWhenIdle = key;
            list.client.startTimer(kOpenLaterTimer, kOpenLaterDelay);
            return;
        case CloseCheck::Cancelled:
            return;
        case CloseCheck::MayClose:
            break;
        }
        releaseItem(list);
    }

    oim::Reply reply;
    OpenItem item{info.id, oim::ItemAccess::Update, reply};
    bool readOnly = false;
    // Only an item held elsewhere is tried again for reading; other failures end in the message
    // below.
    if (!item && reply.code() == Code::ItemHeld) {
        item = OpenItem{info.id, oim::ItemAccess::Read, reply};
        readOnly = true;
    }
    if (!item) {
        win::messageBox({.owner = list.client,
                         .title = "Lumaris",
                         .text = "The item could not be opened.",
                         .style = win::box::kWarning});
        return;
    }

    OpenItemState& open = list.open;
    open.id = info.id;
    open.readOnly = readOnly;
    open.part = std::make_unique<PartRecord>();
    PartRecord& part = *open.part;
    part.usUserNumber = list.userNumber;
    part.hItem = item.handle();
    part.fUpdate = !readOnly;
    part.usClass = info.usClass;
    // Read while `item` is still the local owner; it moves into the list only after the record is
    // complete.
    part.hDocument = attrNumber(item.handle(), oim::kAttrObject);
    part.hNote = attrNumber(item.handle(), oim::kAttrNoteObject);
    part.fNoteReadOnly = readOnly;
    open.item = std::move(item);
    // A class without a group of its own leaves the group as it was.
    if (const auto group =
            profile::readNumber(profile::classSection(info.usClass), profile::Name::DocumentGroup))
        list.documentGroup = *group;
    if (const auto group = profile::readNumber(profile::classSection(info.usClass), profile::Name::NoteGroup))
        list.noteGroup = *group;

    // The hooks read ahead on a worker; their failures show in the opens that follow. The worker writes
    // into the part record and its prefetch blocks, so the item counts as busy until it has ended.
    kernel::RamSemaphore hooksDone;
    // Set before the worker starts, so that the wait cannot find it clear before the hooks have
    // run.
    hooksDone.set();
    PartRecord* shared = &part;
    const bool hasNote = part.hNote != 0;
    const win::Window client = list.client;
    // The worker uses `hooksDone` and the part record by address. Both outlive it because this
    // function waits for the semaphore and then joins the thread before going on.
    auto worker = kernel::Thread::start([shared, hasNote, client, &hooksDone] {
        runHook(viewerLibrary().preOpen, shared);
        runHook(indexFormLibrary().preOpen, shared);
        if (hasNote)
            runHook(noteLibrary().preOpen, shared);
        // Cleared before the message is posted, so that the loop finds the semaphore clear when
        // the message wakes it.
        hooksDone.clear();
        client.post(kHooksDone);
    });
    // If no thread could be started, the hooks are left out and the opens go ahead without what
    // was read in advance.
    if (worker) {
        open.hooksRunning = true;
        // A list that ends meanwhile quits the loop, and the hooks must still end before the item goes.
        win::dispatchUntil([&] { return !hooksDone.isSet(); });
        worker->join();
        // Must be reset before releaseItem below, which does nothing while it is set.
        open.hooksRunning = false;
    }
    if (list.ended) {
        // The list ended during the hooks, and left the item to be let go here.
        releaseItem(list);
        return;
    }
    layout(list);
    openItemWindows(list, nextItem);
}

// Decides whether the item may be let go, asking the user when there are changes. It releases
// nothing itself; on MayClose the caller does that.
CloseCheck checkClose(List& list)
{
    const OpenItemState& open = list.open;
    if (!open.item)
        return CloseCheck::MayClose;
    // The list's own waits are tested before the windows are asked, since a window may not yet
    // know of the work that holds the item.
    if (open.hooksRunning || open.pendingViewer || open.pendingIndex || open.pendingNote || open.saving)
        return CloseCheck::Busy;
    bool changed = false;
    for (const win::Window window : {list.viewer, list.note, list.indexForm}) {
        if (!window.alive())
            continue;
        const WindowState state = queryState(window);
        // One busy window outweighs changes in another, so the question waits until its answer can
        // be acted on.
        if (state == WindowState::Busy)
            return CloseCheck::Busy;
        changed = changed || state == WindowState::Changed;
    }
    // Changes to a read-only item cannot be saved, so there is nothing to ask.
    if (!changed || open.readOnly)
        return CloseCheck::MayClose;
    const win::BoxAnswer answer = win::messageBox({.owner = list.client,
                                                   .title = "Lumaris",
                                                   .text = "The item has changed. Save the changes?",
                                                   .style = win::box::kYesNoCancel | win::box::kQuestion,
                                                   .buttonTexts = {"~Save", "~Discard", "Cancel"}});
    // A save that fails counts as cancelled, so the item stays open with its changes.
    if (answer == win::BoxAnswer::Yes)
        return saveItem(list) ? CloseCheck::MayClose : CloseCheck::Cancelled;
    return answer == win::BoxAnswer::No ? CloseCheck::MayClose : CloseCheck::Cancelled;
}

// Saves the changed windows one after another and stops at the first failure; those saved before
// it stay saved. Returns true when nothing had changed, and false without an item or for a
// read-only one.
bool saveItem(List& list)
{
    OpenItemState& open = list.open;
    if (!open.item || open.readOnly)
        return false;
    // Keeps checkClose at Busy while the loops below handle other messages.
    open.saving = true;
    bool saved = true;
    for (const win::Window window : {list.viewer, list.note, list.indexForm}) {
        if (!window.alive() || queryState(window) != WindowState::Changed)
            continue;
        Awaited awaited;
        gAwaited = &awaited;
        window.send(DOCWIN_REOPEN, open.part.get());
        win::dispatchUntil(
            [&] { return awaited.viewer || awaited.note || awaited.index || !window.alive(); });
        gAwaited = nullptr;
        // Only one window is asked at a time, so whichever slot is filled holds its answer. No
        // filled slot means that the window went away, which counts as a failure.
        const auto& result = awaited.viewer ? awaited.viewer : awaited.note ? awaited.note : awaited.index;
        if (!result || !result->succeeded()) {
            saved = false;
            break;
        }
        // Saving can give the note another handle, which the item must then take over.
        if (result->kind == PartKind::Note)
            noteChanged(list, result->first);
    }
    open.saving = false;
    itemWaitEnded(list);
    return saved;
}

// Closes the item at once, or keeps trying by timer while it is busy. `retry` marks a call from
// the timer, as opposed to a fresh request, which starts the count anew.
void closeItem(List& list, bool retry)
{
    // The item that the retry was meant for is gone or replaced, and the one open now must not be
    // closed in its place.
    if (retry && (!list.open.item || list.open.id != list.closeItemWhenIdle)) {
        list.closeItemWhenIdle = {};
        list.closeItemTries = 0;
        return;
    }
    const CloseCheck check = checkClose(list);
    if (check == CloseCheck::Busy) {
        if (!retry || list.closeItemTries < kMostCloseTries) {
            list.closeItemWhenIdle = list.open.id;
            // The first call counts as 1. With a limit of three, it and two retries each start the
            // timer, and the third retry gives up with the message.
            list.closeItemTries = retry ? list.closeItemTries + 1 : 1;
            list.client.startTimer(kCloseItemLaterTimer, kOpenLaterDelay);
            return;
        }
        win::messageBox({.owner = list.client,
                         .title = "Lumaris",
                         .text = "The open item is still busy, so it stays open. Close it again in a moment.",
                         .style = win::box::kInformation});
    }
    // Reached on every outcome but a further wait, so no old timer is left to close the item
    // later. After giving up, the check is still Busy and the item stays open.
    list.client.stopTimer(kCloseItemLaterTimer);
    list.closeItemWhenIdle = {};
    list.closeItemTries = 0;
    if (check == CloseCheck::MayClose)
        releaseItem(list);
}

// Takes the item out of the windows, runs the closing hooks, lets the item go and brings its row
// up to date. It asks nothing, so unsaved changes must have been settled through checkClose
// before.
void releaseItem(List& list)
{
    OpenItemState& open = list.open;
    // While the pre-open hooks run, the open lets the item go when they have ended.
    if (!open.item || open.hooksRunning)
        return;
    PartRecord* part = open.part.get();
    // The windows let go of the record first, while the item behind it is still open.
    for (const win::Window window : {list.viewer, list.note, list.indexForm})
        if (window.alive())
            window.send(DOCWIN_RELEASE, part);
    if (list.viewer.alive())
        list.viewer.send(DOCWIN_UNLOAD);
    runHook(viewerLibrary().preClose, part);
    runHook(indexFormLibrary().preClose, part);
    if (part->hNote)
        runHook(noteLibrary().preClose, part);
    // Freed here because the record itself lives on below.
    LibSegFree(part->pNotePrefetch);
    open.item.discard();
    // The windows and hooks were given this record's address, so it is set aside rather than
    // destroyed now.
    list.retiredParts.push_back(std::move(open.part));
    // Empties the stored id and keeps it for the lookup, so that the same row can be opened again.
    const ItemId id = std::exchange(open.id, {});
    if (const auto found = list.keys.find(id); found != list.keys.end()) {
        oim::Reply info;
        // The item may have changed while it was open, so its row is read anew; if that fails, the
        // row keeps its former content.
        if (info.call(OIMGETITEMINFO, id) == Code::Ok) {
            list.rows[found->second].info = *info.as<oim::ItemInfo>();
            list.table.refresh({&found->second, 1});
        }
    }
    // With the item gone the document area is empty, so this gives the table the full client.
    layout(list);
    // The emptied windows keep no room, so the keys go back to the rows, and the pull-down of the window
    // that had them leaves the menu bar as it loses them.
    const win::Window focus = win::focusWindow();
    for (const win::Window window : {list.viewer, list.note, list.indexForm})
        if (window.alive() && focus && focus.isInside(win::Frame::around(window)))
            list.table.setFocus();
}

} // namespace lumaris::lobj
