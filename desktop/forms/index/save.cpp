// Saving: the values are checked, the item moves to the chosen class, its attributes are written and
// saved, and it is routed, filed into its folders and shown by the index exit. The work runs on a thread
// of its own while the fields are read-only; the window thread sees its end by kSaveEnded.
#include "desktop/common/error_log.h"
#include "desktop/common/list_calls.h"
#include "desktop/common/thread.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"

#include <utility>

namespace lumaris::indexform {
namespace {

using profile::Name;

/// How much of the item's description the question to file it again shows.
constexpr size_t kLongestItemDescription = 63;

void setReadOnly(Block& block, bool readOnly)
{
    for (FormFieldDef& field : block.fields())
        field.flags = static_cast<u16>(readOnly ? (field.flags | FF_READONLY) : (field.flags & ~FF_READONLY));
}

void handBackGroups(Block& block)
{
    block.owner().send(listmsg::kSetStorageGroup, GroupOf::Document, block.usDocValue0);
    block.owner().send(listmsg::kSetStorageGroup, GroupOf::Note, block.usDocValue1);
}

/// Each answer of the foldering, and whether the save goes on.
bool fileWithRetries(Block& block, ErrorLog& log)
{
    HitList hits;
    FileAnswer answer = FileAnswer::Filed;
    for (;;) {
        hits = {};
        answer = fileIntoFolders(block, hits, log.chain());
        if (answer == FileAnswer::Filed && !hits.ids.empty())
            break;
        if (answer == FileAnswer::Cancelled) {
            reportSave(block, SaveEnd::FailureQuietly, log.value());
            return false;
        }
        if (answer != FileAnswer::Locked)
            break;
        std::string description;
        LibItemDescription(block.idItem, kLongestItemDescription, description, log.chain());
        const win::BoxAnswer again = MsgBox(block.window, text::kRetryFoldering,
                                            win::box::kYesNo | win::box::kWarning | win::box::kHelp,
                                            text::kRetryFoldering, {description});
        if (again != win::BoxAnswer::Yes) {
            // A No after Locked becomes Unchanged, which skips the removal below, so an item that
            // was not filed anew keeps its old folders.
            answer = FileAnswer::Unchanged;
            break;
        }
    }
    if (answer == FileAnswer::Failed)
        ErrBox(block.window, text::kNewFolderFiled, win::box::kInformation, boxhelp::kNewFolderFiled,
               log.value());
    if (answer != FileAnswer::Unchanged) {
        const FileAnswer left = removeFromOldFolders(block, hits, log.chain());
        if (left == FileAnswer::Failed || left == FileAnswer::Locked)
            log.failure(5, {fn::kRemoveFromOldFolders, left})
                .box(block.window, text::kLeaveFoldersFailed, boxhelp::kLeaveFoldersFailed);
    }
    return true;
}

// Stores both groups or neither, so a failed read never leaves a new document group beside an old
// note group.
bool readGroups(Block& block, ErrorLog& log)
{
    const profile::Path section = profile::classSection(block.usCurClass);
    const auto document = profile::readNumber(section, Name::DocumentGroup, log.chain());
    const auto note = profile::readNumber(section, Name::NoteGroup, log.chain());
    if (!document || !note) {
        log.failure(113, called::kLibProfileRead);
        return false;
    }
    block.usDocValue0 = *document;
    block.usDocValue1 = *note;
    return true;
}

/// False once the window is gone, as its notice could no longer be heard.
bool expectShow(Block& block)
{
    // The look at windowGone and the setting of showPending happen under the lock that abandonShow
    // takes too. Either the mark is refused here, or abandonShow finds it and sends the report
    // itself; a show cannot fall between the two.
    const std::scoped_lock hold{block.reportLock};
    if (block.windowGone)
        return false;
    block.showPending = true;
    return true;
}

bool windowGone(Block& block)
{
    const std::scoped_lock hold{block.reportLock};
    return block.windowGone;
}

// The exchange gives true to only one caller for each mark that was set. showFolder reports a
// failed request only on true, so it and abandonShow cannot both report the same save.
bool takeShow(Block& block)
{
    const std::scoped_lock hold{block.reportLock};
    return std::exchange(block.showPending, false);
}

// A request that gets through leaves without a report, which onListShown makes later. One that
// does not still counts as Success, since the item is saved. idShow is then cleared, because save
// refuses to run while it holds an id.
void showFolder(Block& block, ErrorLog& log)
{
    ListRecordPtr record{static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), log.chain()))};
    if (!record) {
        LibIdClear(block.idShow);
        return reportSave(block, SaveEnd::Success, 0);
    }
    // Before the request leaves, since the window may be destroyed, or hear the answer, at any time after.
    if (!expectShow(block)) {
        LibIdClear(block.idShow);
        return reportSave(block, SaveEnd::Success, 0);
    }
    // A list that is already there needs no creation, so its message is posted from here and both
    // ways go on in onListCreated. The record travels with the message, and the function given
    // along takes it back out of a message that is not delivered.
    if (block.hwndTargetList) {
        if (!block.window.post({{}, kListCreated, 0, record.release()},
                               [](const win::Message& m) { ListNotice::take(m); }) &&
            takeShow(block)) {
            LibIdClear(block.idShow);
            reportSave(block, SaveEnd::Success, 0);
        }
        return;
    }
    if (const u16 code = lists::create(block.window, block.usUserNumber, kListCreated, record.get());
        code != 0) {
        log.failure(6, {called::kLobjCreate, code});
        if (takeShow(block)) {
            LibIdClear(block.idShow);
            reportSave(block, SaveEnd::Success, 0);
        }
        return;
    }
    // The list library owns the record until its notice.
    (void)record.release();
}

// The order matters: the class, the attribute values and OIMSAVEITEM act on the open item in turn,
// and only then is it routed and filed. fChanged is cleared near the very end, so a changed item
// whose save stopped halfway goes the whole way again next time.
void save(Block& block, ErrorLog& log)
{
    if (block.usCurClass == block.usBlockedClass) {
        MsgBox(block.window, text::kBlockedClass, win::box::kWarning, boxhelp::kBlockedClass,
               {fieldText(block.szClassText)});
        return reportSave(block, SaveEnd::FailureQuietly, log.value());
    }
    // An id left here belongs to a folder that an earlier save has still to show, and going on
    // could replace it.
    if (!LibIdIsEmpty(block.idShow))
        return reportSave(block, SaveEnd::FailureQuietly, log.value());
    if (!block.fChanged && QUERYMODFLAGS(block.hwndSession, log.chain()) < 0) {
        if (!callIndexExit(block, log.chain())) {
            log.failure(53, fn::kIndexExit);
            return reportSave(block, SaveEnd::FailureWithBox, log.value());
        }
        handBackGroups(block);
        return reportSave(block, SaveEnd::Success, 0);
    }
    // The check clears the flags of a field that was edited and not left, so remember the change here.
    block.fChanged = true;
    if (!checkFormValues(block, log.chain()))
        return;

    if (block.fClassChange) {
        oim::Reply reply{log.value()};
        if (reply.call(OIMCHANGEINDEXCLASS, block.hItem, block.usCurClass) != Code::Ok) {
            log.failure(1, {called::kOimChangeIndexClass, reply});
            return reportSave(block, SaveEnd::FailureWithBox, log.value());
        }
        if (block.pPartRecord)
            block.pPartRecord->usClass = block.usCurClass;
        // The groups asked from the owner belonged to the former class, so those of the new class
        // replace them before they are handed back.
        if (!readGroups(block, log))
            return reportSave(block, SaveEnd::FailureWithBox, log.value());
    }
    for (const ClassAttrEntry& attr : block.attrs()) {
        // The second test keeps the index inside the fields: with a usFieldCount of 5 the last
        // field written is 4.
        if (!attr.hasField() || attr.sField >= block.usFieldCount)
            continue;
        const Code code = LibAttrWriteValue(block.hItem, attr.usAttrId, attr.usType,
                                            block.field(attr.sField).text(), log.chain());
        if (code != Code::Ok) {
            log.failure(3, {called::kLibAttrWriteValue, 1});
            return reportSave(block, SaveEnd::FailureWithBox, log.value());
        }
    }
    oim::Reply saved{log.value()};
    if (saved.call(OIMSAVEITEM, block.hItem) != Code::Ok) {
        log.failure(4, {called::kOimSaveItem, saved});
        return reportSave(block, SaveEnd::FailureWithBox, log.value());
    }

    // The item is already saved, and the routing does not undo that. Failed is only shown and the
    // filing still runs; Locked ends the save before the filing, with fChanged still set for the
    // next try.
    switch (routeAfterIndexing(block, block.usCurClass, block.idItem, false, log.chain())) {
    case RouteAnswer::Failed:
        ErrBox(block.window, text::kRouteFailed, win::box::kError, 0, log.value());
        break;
    case RouteAnswer::Locked: {
        log.failure(39, {fn::kRoute, 4});
        const std::string title = block.window.parent().parent().text().substr(0, 63);
        MsgBox(block.window, shared::kItemLocked, win::box::kInformation, 0, {"", title, ""});
        return reportSave(block, SaveEnd::FailureQuietly, log.value());
    }
    case RouteAnswer::Done:
        break;
    }
    if (!fileWithRetries(block, log))
        return;
    if (!callIndexExit(block, log.chain())) {
        log.failure(52, fn::kIndexExit);
        // Left set, this id would make the next save give up at once, and the target list would be
        // used for a later folder.
        LibIdClear(block.idShow);
        block.hwndTargetList = {};
        return reportSave(block, SaveEnd::FailureWithBox, log.value());
    }
    handBackGroups(block);
    keepFolderKeyCopy(block, log.chain());
    // routeAfterIndexing compares this class with the pending one, so it may change only after the
    // routing.
    block.usReportedClass = block.usCurClass;
    block.fChanged = false;
    block.fClassChange = false;
    if (!LibIdIsEmpty(block.idShow))
        return showFolder(block, log);
    reportSave(block, SaveEnd::Success, 0);
}

// The share taken by value keeps the record alive when the window is destroyed during the save.
void saveThread(BlockPtr holder)
{
    const win::MessageQueue queue;
    const win::Window window = holder->window;
    ErrorLog log{fn::kSaveThread};
    save(*holder, log);
    // Done before the window hears of it, so that the next save it starts is never taken for this one.
    leaveRecord(*holder, kSaving);
    // A window that is gone, or is going, never sees the end, so the report leaves from here.
    if (windowGone(*holder) || !window.post(kSaveEnded))
        postHeldReport(*holder);
}

} // namespace

void reportSave(Block& block, SaveEnd end, ErrorChain chain)
{
    block.routeRecord.reset();
    block.valueCopy.clear();
    // After the form was closed nobody is there to read a box.
    if (end == SaveEnd::FailureWithBox && block.window.alive())
        ErrBox(block.window, text::kSaveFailed, win::box::kError, boxhelp::kSaveFailed, chain);
    const Block::HeldReport report{end == SaveEnd::Success ? Outcome::Done : Outcome::Failed,
                                   end == SaveEnd::Success ? 0 : chain};
    // While kSaving is set the report waits for endSave. An owner told now could ask for the next
    // save at once, and the window would ignore that because this one still counts as running.
    if (block.busy(kSaving)) {
        const std::scoped_lock hold{block.reportLock};
        block.heldReport = report;
        return;
    }
    postSaved(block.owner(), PartKind::IndexForm, report.outcome, 0, report.chain);
}

// Called as the window goes. windowGone is set even without a pending show, since expectShow and
// the save thread look at it. A show that was pending is given up, and the outcome is Done because
// the item itself was saved.
void abandonShow(Block& block)
{
    {
        const std::scoped_lock hold{block.reportLock};
        block.windowGone = true;
        if (!std::exchange(block.showPending, false))
            return;
    }
    LibIdClear(block.idShow);
    block.routeRecord.reset();
    block.valueCopy.clear();
    postSaved(block.reportTo, PartKind::IndexForm, Outcome::Done, 0, 0);
}

// Both the window thread and the save thread come here. The exchange under the lock lets one of
// them take the report and leaves the other with nothing, so it is sent once.
void postHeldReport(Block& block)
{
    std::optional<Block::HeldReport> report;
    {
        const std::scoped_lock hold{block.reportLock};
        report = std::exchange(block.heldReport, std::nullopt);
    }
    if (report)
        postSaved(block.reportTo, PartKind::IndexForm, report->outcome, 0, report->chain);
}

// Puts the fields into the open item without saving it, and shows no box. A value that fails its
// audit is left out while the others are written. The answer is 0 if nothing was changed.
win::Answer writeValues(Block& block)
{
    if (!block.fClassChange && !block.fChanged)
        return 0;
    ErrorChain chain = 0;
    if (block.fClassChange)
        oim::Reply{}.call(OIMCHANGEINDEXCLASS, block.hItem, block.usCurClass);
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (!attr.hasField() || attr.sField >= block.usFieldCount)
            continue;
        FormFieldDef& field = block.field(attr.sField);
        if (isTrimmed(field.type) && field.value)
            LibTrimText(field.value);
        if (field.audit && !field.text().empty()) {
            std::array<char, 256> message{};
            if (field.audit(field, message, false, &chain) == FormCode::AuditFailed)
                continue;
        }
        LibAttrWriteValue(block.hItem, attr.usAttrId, attr.usType, field.text(), &chain);
    }
    return block.hItem;
}

void startSave(const BlockPtr& holder, PartRecord* part)
{
    Block& block = *holder;
    ErrorLog log{fn::kStartSave};
    // Until the next open a form without a session has nothing to save, and while a load runs its fields
    // belong to the item that comes.
    if (!block.hwndSession || block.fEmpty || block.busy(kLoading)) {
        postSaved(block.owner(), PartKind::IndexForm, Outcome::Failed, 0, 0);
        return;
    }
    // The save thread writes the new class through this pointer, so the record must stay valid
    // until the save has ended.
    block.pPartRecord = part;
    block.usDocValue1 =
        static_cast<u16>(block.owner().send(listmsg::kQueryStorageGroup, GroupOf::Note).value());
    block.usDocValue0 =
        static_cast<u16>(block.owner().send(listmsg::kQueryStorageGroup, GroupOf::Document).value());
    // Locked before the thread starts, because the save reads fields that the user could otherwise
    // still edit.
    setReadOnly(block, true);
    if (const FormCode code = SENDFLAGS(block.hwndSession, block.pFields.get(), log.chain());
        code != FormCode::Ok) {
        log.failure(1, {called::kSendFlags, code});
        postSaved(block.owner(), PartKind::IndexForm, Outcome::Failed, 0, log.value());
        return;
    }
    // Kept now, as a report sent after the window is destroyed goes to this handle.
    block.reportTo = block.owner();
    {
        // saveDone must be false before the thread can set it. Reset after the start, it could
        // wipe out the end of a quick save, and leaveSessionToThreads would take the thread for
        // running.
        const std::scoped_lock hold{block.reportLock};
        block.saveDone = false;
    }
    block.fsBusy |= kSaving;
    if (StartThread(saveThread, kLargeStack, holder) == kNoThread) {
        block.fsBusy &= static_cast<u16>(~kSaving);
        log.failure(2, fn::kSaveThread);
        if (block.fUpdate) {
            setReadOnly(block, false);
            // The form would stay locked if only the array were cleared.
            SENDFLAGS(block.hwndSession, block.pFields.get(), log.chain());
        }
        SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain());
        postSaved(block.owner(), PartKind::IndexForm, Outcome::Failed, 0, log.value());
    }
}

// The order counts: kSaving goes first, then the fields open, and the report leaves last, since
// the owner may answer it with another save. A failing SENDFLAGS is logged but leaves the outcome
// as it was.
void endSave(Block& block)
{
    block.fsBusy &= static_cast<u16>(~kSaving);
    if (block.fUpdate && block.hwndSession) {
        setReadOnly(block, false);
        ErrorLog log{fn::kEndSave};
        if (const FormCode code = SENDFLAGS(block.hwndSession, block.pFields.get(), log.chain());
            code != FormCode::Ok)
            log.failure(1, {called::kSendFlags, code});
    }
    postHeldReport(block);
}

void onListCreated(Block& block, const win::Message& message)
{
    ListNotice notice = ListNotice::take(message);
    ErrorLog log{fn::kListCreated};
    // The target list is moved into the record, where a newly created list would be, and then
    // cleared, so it serves one show only.
    if (block.hwndTargetList && notice.record) {
        notice.record->list = block.hwndTargetList;
        block.hwndTargetList = {};
    } else if (notice.code != 0 || !notice.record) {
        // Taken before the box is shown, so that if the window is destroyed meanwhile, abandonShow
        // finds no pending show and sends no second report.
        takeShow(block);
        log.failure(1, {called::kLobjCreate, notice.code, notice.record ? notice.record->chain : 0});
        LibIdClear(block.idShow);
        MsgBox(block.window, text::kShowFailed, win::box::kInformation, boxhelp::kShowFailed);
        return reportSave(block, SaveEnd::FailureQuietly, log.value());
    }
    ListRecord* record = notice.record.get();
    // The notice owns the record until this call succeeds; on failure it frees the record on
    // return.
    if (const u16 code =
            lists::open(block.window, record->list, block.idShow, ListDisplay::ListOnly, kListShown, record);
        code != 0) {
        takeShow(block);
        log.failure(2, {called::kLobjOpen, code, record->chain});
        LibIdClear(block.idShow);
        return reportSave(block, SaveEnd::FailureWithBox, log.value());
    }
    (void)notice.record.release();
}

// The save succeeded whether or not the list opens, so Success is reported first and a failure
// only brings a box.
void onListShown(Block& block, const win::Message& message)
{
    ListNotice notice = ListNotice::take(message);
    takeShow(block);
    reportSave(block, SaveEnd::Success, 0);
    LibIdClear(block.idShow);
    if (notice.code == 0 && notice.record)
        return;
    if (notice.record)
        notice.record->list.post(win::msg::kClose);
    ErrorLog log{fn::kListShown};
    log.failure(1, {called::kLobjOpen, notice.code});
    MsgBox(block.window, text::kShowFailed, win::box::kInformation, boxhelp::kShowFailed);
}

} // namespace lumaris::indexform
