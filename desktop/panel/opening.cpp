// Opening what the user picks on a panel: a workbasket or the personal list in a list window (or the one
// that shows it already), another panel, the file room or a device; and the list library's notices about
// the lists that were opened.
#include "desktop/browsers/file_room.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/panel/client.h"
#include "desktop/panel/ids.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/module.h"
#include "platform/window/all.h"

namespace lumaris::panel {
namespace {

// Turns a pick on a panel into an open window, and follows each list it creates until that list
// ends. openItem maps the index to an item code and hands over to the opener for that kind of
// item. A list takes three steps: createList requests it, listCreated opens it when the creation
// notice arrives, and listEnded tidies up. One ListRecord travels through these steps, out of this
// code's hands between notices and owned by the handler during one. A workbasket's fOpen mark
// follows the same path, so a list that fails or ends must clear it.
enum class Found { No, Yes, Error };

/// Asks each list frame what it shows, and activates the one that shows `id`.
Found findOpenList(const ItemId& id, ErrorChain* chain)
{
    const ListRecordPtr record = newListRecord(chain);
    if (!record)
        return Found::Error;
    // One record serves all the frames, so it is emptied before each query; otherwise a frame that
    // left it untouched would seem to show the previous frame's id. A nonzero answer is a failure
    // and ends the search, even if a later frame shows the id.
    for (const win::Frame frame : framesWithClient(kListWindowClass)) {
        *record = {};
        if (frame.send(listmsg::kQueryShownId, record.get(), program().processId)) {
            if (chain)
                *chain = record->chain;
            ErrorLog{fn::kFindList, chain}.failure(1, {shared::kCallFailed, record->code});
            return Found::Error;
        }
        if (record->id == id) {
            bringForward(frame);
            return Found::Yes;
        }
    }
    return Found::No;
}

WorkbasketEntry* workbasketWithId(const ItemId& id)
{
    for (WorkbasketEntry& entry : program().workbaskets)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// True means only that creation was requested; the outcome comes later in a kListCreated message,
// which listCreated handles. When LobjCreate refuses, the record is still owned here and goes away
// on return.
bool createList(win::Window client, const ItemId& id, StringId sequence, ErrorChain* chain)
{
    ListRecordPtr record = newListRecord(chain);
    if (!record)
        return false;
    record->id = id;
    if (LobjCreate(client, program().userNumber, kListCreated, record.get()) != 0) {
        return ErrorLog{fn::kFindList, chain}.failure(sequence, called::kLobjCreate).answer(false);
    }
    record.release(); // The notice hands it back.
    return true;
}

// fOpen is set as soon as creation is requested, so a second pick before the notice arrives asks
// for no second list. A list found by the search leaves the mark unset, and the next pick searches
// again and brings it forward.
bool openWorkbasket(win::Window client, WorkbasketEntry& entry, ErrorChain* chain)
{
    if (entry.fOpen)
        return true;
    const ErrorLog log{fn::kOpenWorkbasket, chain};
    switch (findOpenList(entry.id, log.chain())) {
    case Found::Yes:
        return true;
    case Found::Error:
        return ErrorLog{fn::kOpenItem, chain}.failure(2, fn::kFindOpenList).answer(false);
    case Found::No:
        break;
    }
    if (!createList(client, entry.id, 3, log.chain())) {
        log.failure(1, fn::kFindList).box(client, text::kWorkbasketNotOpened, boxhelp::kWorkbasketNotOpened);
        return false;
    }
    entry.fOpen = true;
    return true;
}

bool openPersonalList(win::Window client, ErrorChain* chain)
{
    const ErrorLog log{fn::kOpenItem, chain};
    const auto value =
        profile::read(profile::preferencesSection(program().userNumber), profile::Name::PersonalList);
    if (!value)
        return log.failure(33, called::kLibProfileRead).answer(false);
    // Only the first kItemIdLength characters count. A shorter value is taken whole, since substr
    // clamps the length.
    const ItemId id = ItemId::fromText(std::string_view{*value}.substr(0, kItemIdLength));
    switch (findOpenList(id, log.chain())) {
    case Found::Yes:
        return true;
    case Found::Error:
        return log.failure(2, fn::kFindOpenList).answer(false);
    case Found::No:
        return createList(client, id, 31, log.chain());
    }
    return false;
}

bool openFileRoom(win::Window client, ErrorChain* chain)
{
    const auto module = kernel::Module::load("QORTFR");
    // A module that does not load and one without the entry point both leave `start` empty. The
    // user is told in a box, and the answer is true so that no failure is logged for it.
    const auto start = module ? module->entry<decltype(STARTFILEROOM)>("STARTFILEROOM")
                              : kernel::Result<decltype(&STARTFILEROOM)>{kernel::Error::NotFound};
    if (!start) {
        MsgBox(client, text::kNoFileRoom, win::box::kInformation);
        return true;
    }
    win::Window frame;
    const FileRoomStart started = (*start)(client, program().userNumber, &frame, chain);
    if (started == FileRoomStart::Failed)
        return false;
    if (frame)
        bringForward(frame);
    return true;
}

bool openDevice(win::Window client, int index, ErrorChain* chain)
{
    DeviceEntry* entry = deviceEntryOf(client, index);
    if (!entry)
        return true;
    // The window decides, not fOpen: a handle whose window is gone fails this test and the device
    // is started again.
    if (entry->window.alive()) {
        bringForward(entry->window.parent());
        return true;
    }
    // The main client is passed whichever panel the pick came from, as the main panel is where
    // devices report their end.
    const win::Window window = InptStartDevice(program().mainClient, program().userNumber, entry);
    if (!window)
        return ErrorLog{fn::kOpenItem, chain}.failure(3, fn::kStartDevice).answer(false);
    entry->fOpen = true;
    entry->window = window;
    return true;
}

// The common end of a list that could not be created or opened. If the mark stayed set,
// openWorkbasket would answer true and never try again. An id that belongs to no workbasket clears
// nothing.
void listFailed(win::Window client, const ListRecordPtr& record, ErrorChain* chain)
{
    ErrorLog{fn::kPanelMessage, chain}
        .failure(2, fn::kListCreated)
        .box(client, text::kListFailed, boxhelp::kListFailed);
    if (WorkbasketEntry* entry = workbasketWithId(record->id))
        entry->fOpen = false;
}

} // namespace

ListRecordPtr newListRecord(ErrorChain* chain)
{
    return ListRecordPtr{static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), chain))};
}

// Posting returns without waiting for the frame to close, so the caller can go on to report a
// failure from the record it still holds.
void closeListFrame(const ListRecord& record)
{
    win::Frame::around(record.list).post(win::msg::kClose);
}

// True also covers a pick that is ignored: the main panel is closing, or the index has no item,
// such as -1 for no selection. False makes the message handler log a failure.
bool openItem(win::Window client, int index, ErrorChain* chain)
{
    Program& p = program();
    if (p.mainClosing)
        return true;
    const auto code = codeAt(client, index);
    if (!code)
        return true;
    switch (*code) {
    case ItemCode::Workbasket:
    case ItemCode::OnlyWorkbasket: {
        // The only workbasket sits among other items on the main panel, so its position there says
        // nothing about the entry. At index 2 it opens workbaskets[0], while index 2 of the
        // Workbaskets panel opens workbaskets[2]. The size test is needed because codeAt sets no
        // upper limit for that panel.
        const size_t entry = *code == ItemCode::OnlyWorkbasket ? 0 : static_cast<size_t>(index);
        return entry < p.workbaskets.size() && openWorkbasket(client, p.workbaskets[entry], chain);
    }
    case ItemCode::WorkbasketsPanel:
    case ItemCode::DevicesPanel:
        if (!openPanel(*code, chain)) {
            ErrorLog{fn::kOpenItem, chain}
                .failure(2, fn::kOpenPanel)
                .box(client, text::kPanelNotOpened, boxhelp::kPanelNotOpened);
            return false;
        }
        return true;
    case ItemCode::FileRoom:
        return openFileRoom(client, chain);
    case ItemCode::FaxQueue:
    case ItemCode::Device:
    case ItemCode::FaxQueueItem:
    case ItemCode::DeviceItem:
        return openDevice(client, index, chain);
    case ItemCode::PersonalList:
        return openPersonalList(client, chain);
    }
    return true;
}

// Takes back the record that createList released. Failures are logged or shown here, so the answer
// is true on every path.
bool listCreated(win::Window client, const win::Message& m, ErrorChain* chain)
{
    ListNotice notice = ListNotice::take(m);
    const ErrorLog log{fn::kListCreated, chain};
    if (notice.code != 0) {
        log.failure(2, {fn::kListCreateNotice, notice.code});
        listFailed(client, notice.record, chain);
        return true;
    }
    oim::Reply type;
    if (type.call(OIMGETITEMTYPE, notice.record->id) != Code::Ok) {
        closeListFrame(*notice.record);
        listFailed(client, notice.record, chain);
        return true;
    }
    bool openFirst = false;
    // The mode is read only for a workbasket and only while fullAccess is 0. The number 1 sets
    // openFirst; any other leaves it false.
    if (static_cast<oim::ItemType>(type.aux()) == oim::ItemType::Workbasket &&
        program().options.fullAccess == 0) {
        const auto mode = profile::readNumber(profile::workbasketSection(notice.record->id.view()),
                                              profile::Name::OpenMode);
        if (!mode) {
            closeListFrame(*notice.record);
            listFailed(client, notice.record, chain);
            return true;
        }
        openFirst = *mode == 1;
    }
    ListRecord* record = notice.record.get();
    // The record is released only after LobjOpen succeeds, because the kListEnded notice will
    // bring it back. Without the release it would be freed here while the list still uses it; on
    // failure it stays owned and serves the report.
    if (LobjOpen(client, record->list, record->id, ListDisplay::ListOnly, openFirst, kListEnded, record) ==
        0) {
        notice.record.release();
        return true;
    }
    log.failure(1, called::kLobjOpen);
    closeListFrame(*record);
    listFailed(client, notice.record, chain);
    return true;
}

bool listEnded(win::Window client, const win::Message& m, ErrorChain* chain)
{
    const ListNotice notice = ListNotice::take(m);
    if (!notice.record)
        return true;
    // The mark is cleared before the code is judged, so a workbasket whose list ended in failure
    // can be opened again too.
    for (WorkbasketEntry& entry : program().workbaskets)
        if (entry.id == notice.record->id)
            entry.fOpen = false;
    // The panel's own kListEnded is the notice's message id; the code to take quietly is the library's.
    if (notice.code == lumaris::kListEnded || notice.code < kFirstListFailure)
        return true;
    ErrorLog{fn::kPanelMessage, chain}
        .failure(3, {fn::kListNotice, notice.code})
        .box(client, text::kListFailed, boxhelp::kListEndedBadly);
    closeListFrame(*notice.record);
    return true;
}

} // namespace lumaris::panel
