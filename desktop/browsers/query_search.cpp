// A query form's search: the criteria of its fields, the item manager's search or the class's search exit,
// the searching and no-hits dialogs, and what becomes of the hits.
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/exits.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/code_page.h"
#include "platform/window/frame.h"

#include <algorithm>

namespace lumaris::query {
namespace {

/// How often a search whose form has gone is looked at until it ends.
constexpr kernel::Milliseconds kOrphanPoll = 20;

// One filled-in field. The text is kept as the user typed it, and packCriteria brings it into
// stored form; the type is kept because wildcards are replaced in texts only.
struct Criterion {
    oim::AttrId attr;
    oim::AttrType type;
    std::string typed;
};

/// The item manager's wildcards in a stored text, with double-byte characters left alone.
void replaceWildcards(std::string& text, const SearchSettings& settings)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    for (size_t i = 0; i < text.size(); ++i) {
        // The second byte of a double-byte character may have the value of a wildcard, so both
        // bytes are passed over. If a text ends in a lead byte, i moves beyond the size and the
        // loop ends.
        if (codePage.isLeadByte(static_cast<u8>(text[i]))) {
            ++i;
            continue;
        }
        // With * and ? as the settings, "Sm?th*" becomes "Sm_th%".
        if (text[i] == settings.manyWildcard)
            text[i] = '%';
        else if (text[i] == settings.oneWildcard)
            text[i] = '_';
    }
}

// No value at all means that a field holds something that is not valid for its attribute. An empty
// list means only that nothing was typed, which a search of one class accepts.
std::optional<std::vector<Criterion>> collectCriteria(const QueryFormBlock& block, const ErrorLog& log)
{
    std::vector<Criterion> criteria;
    const std::span<FormFieldDef> fields = block.fields();
    // Field 0 is left out; the criteria begin with field 1.
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string_view typed = fields[i].text();
        if (typed.empty())
            continue;
        // An attribute names its field by index in sField. A field that no attribute names gives
        // no criterion, even when it has text.
        const auto attr = std::ranges::find(block.attrs(), static_cast<i16>(i), &ClassAttrEntry::sField);
        if (attr == block.attrs().end())
            continue;
        size_t size = 0;
        // Called only to learn whether the text is valid for the type; the size is not used
        // further.
        if (!LibAttrToText(typed, attr->usType, size, log.chain()))
            return std::nullopt;
        criteria.push_back({attr->usAttrId, attr->usType, std::string{typed}});
    }
    return criteria;
}

/// The classes of the process list that have every attribute, in the order of the item manager's lists.
std::optional<std::vector<oim::ClassId>>
crossReference(const QueryFormBlock& block, const std::vector<Criterion>& criteria, const ErrorLog& log)
{
    // All classes of the process list are candidates at first, and each criterion then removes
    // those without its attribute.
    std::vector<oim::ClassId> classes;
    for (const ClassListEntry& entry : block.classList())
        classes.push_back(entry.usClass);
    // From the classes 1, 2 and 3, an attribute found in 3, 1 and 5 keeps 3 and 1, and a second
    // one found in 1 and 2 leaves 1. The order is that of the last reply, while a class outside
    // the process list never gets in.
    for (const Criterion& criterion : criteria) {
        oim::Reply reply{log.value()};
        if (reply.call(OIMXREFATTR, criterion.attr) != Code::Ok)
            return ErrorLog{fn::kCrossReference, log.chain()}
                .failure(1, {called::kOimXrefAttr, reply})
                .answer(std::nullopt);
        std::vector<oim::ClassId> kept;
        for (const oim::ClassId id : reply.list<oim::ClassId>()) {
            if (std::ranges::count(classes, id) != 0)
                kept.push_back(id);
        }
        classes = std::move(kept);
        // A class once removed cannot come back, so further calls would change nothing.
        if (classes.empty())
            break;
    }
    return classes;
}

// Each value is converted once and then packed again for each class, so two classes and three
// criteria give six values.
std::optional<std::vector<u8>> packCriteria(const std::vector<oim::ClassId>& classes,
                                            const std::vector<Criterion>& criteria, const ErrorLog& log)
{
    const SearchSettings settings = searchSettings();
    std::vector<std::string> stored;
    for (const Criterion& criterion : criteria) {
        std::string value;
        if (!LibAttrFromText(criterion.typed, criterion.type, value, log.chain()))
            return ErrorLog{fn::kCriteria, log.chain()}
                .failure(1, called::kLibAttrFromText, text::kCriteriaRefused)
                .answer(std::nullopt);
        // This must follow the conversion, as it works on the stored text. Values of other types
        // keep their bytes, which might happen to equal a wildcard character.
        if (criterion.type == oim::AttrType::Text)
            replaceWildcards(value, settings);
        stored.push_back(std::move(value));
    }
    oim::Criteria packed;
    // Each class is followed by its own copy of the criteria. Without criteria the class goes in
    // alone.
    for (const oim::ClassId id : classes) {
        packed.addClass(id);
        for (size_t i = 0; i < criteria.size(); ++i)
            packed.add(criteria[i].attr, stored[i]);
    }
    // The bytes are copied because packed ends with this function.
    return std::vector<u8>{packed.bytes().begin(), packed.bytes().end()};
}

// The two dialogs

/// Gives the form the focus again: its first field or other control that is no push button.
void focusForm(const QueryFormBlock& block)
{
    // The first child that is no push button gets the focus. If there is none, the focus stays
    // where it is.
    for (const win::Window child : block.hwndSession.children()) {
        if (child.className() != win::Button::kClass) {
            child.activate();
            child.setFocus();
            return;
        }
    }
}

void enableFrameControls(QueryFormBlock& block, bool enable)
{
    // The handles are looked up when the controls are disabled and kept in the block for enabling
    // them again, so a call with false must come before the call with true.
    if (!enable) {
        const win::Frame frame{block.formFrame()};
        block.hwndSysMenu = frame.child(win::frame::kSystemMenuId);
        block.hwndMinMax = frame.child(win::frame::kMinMaxId);
        block.hwndTitleBar = frame.child(win::frame::kTitleBarId);
    }
    for (const win::Window control : {block.hwndSysMenu, block.hwndMinMax, block.hwndTitleBar})
        control.enable(enable);
}

// This lives on the stack of startSearch for as long as the modal dialog runs, so the dialog only
// borrows it. The run is shared because it can outlast both the dialog and the form.
struct SearchingData {
    QueryFormBlock* block = nullptr;
    std::shared_ptr<SearchCompletion> run;
};

// The dialog ends in one place, the kSearchingCancel command, whether the user gives up or the
// search has finished. While it is up, fSearching is true and the controls of the form's frame are
// disabled; the command undoes both.
win::Answer searchingDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* data = dialog.data<SearchingData>(0);
    switch (message.id) {
    case win::msg::kInitDialog: {
        auto* given = message.second.as<SearchingData*>();
        QueryFormBlock& block = *given->block;
        block.fSearching = true;
        enableFrameControls(block, false);
        dialog.setText(block.formFrame().text());
        block.hwndSearchDlg = dialog;
        // searchCompleted knows only the run, and finds the dialog to close through this handle.
        given->run->dialog = dialog;
        dialog.setWord(0, given);
        if (block.usFormKind == QueryFormKind::FolderSearch)
            LibPositionDialog(dialog.parent(), dialog, DialogPlace::Centered);
        else
            LibPositionDialog(block.formFrame(), dialog, DialogPlace::Centered);
        return 1;
    }
    case win::msg::kCommand: {
        if (!data || win::CommandEvent::from(message).id != kSearchingCancel)
            return win::defaultDialogProc(message);
        QueryFormBlock& block = *data->block;
        // A close request carries 1 in the high word and a click on the button sets byPointer. The
        // command that searchCompleted sends has neither, so it does not mark the search as
        // cancelled.
        const bool byUser = message.first.high() == 1 || win::CommandEvent::from(message).byPointer;
        // The hits may still arrive after this. showResults and cappedHits look at the flag and
        // then keep them from the owner.
        if (byUser)
            data->run->fCancelled = true;
        // startSearch set this semaphore; it is cleared both when the user cancels and when the
        // search has ended.
        data->run->semSearch.clear();
        // Once this is empty, a completion that arrives after a cancel does not send a command to
        // a dialog that has ended.
        data->run->dialog = {};
        block.fSearching = false;
        enableFrameControls(block, true);
        // If the search ended by itself while the user was at work in another window, a file room
        // form does not take the focus from there. The frame controls are enabled first, so the
        // form is whole again when it gets the focus.
        if (win::focusWindow().parent() == dialog || block.usFormKind == QueryFormKind::FolderSearch ||
            byUser)
            focusForm(block);
        block.hwndSearchDlg = {};
        dialog.end(1);
        return 0;
    }
    case win::msg::kClose:
        // The 1 in the high word marks this as the user's doing.
        dialog.send(win::msg::kCommand, win::Param::words(kSearchingCancel, 1));
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

// It blocks the form in the same way as the searching dialog, with fSearching set and the frame
// controls disabled, and undoes that on any command. The block is borrowed, so there is nothing to
// free.
win::Answer noHitsProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    QueryFormBlock* block = dialog.data<QueryFormBlock>(0);
    switch (message.id) {
    case win::msg::kInitDialog: {
        // The user may have been at work elsewhere while the search ran; the focus goes back there.
        const win::Window focus = win::focusWindow();
        // The dialog word is still empty at this point, so the block comes from the creation
        // parameter.
        block = message.second.as<QueryFormBlock*>();
        dialog.setWord(0, block);
        block->fSearching = true;
        enableFrameControls(*block, false);
        block->hwndSearchDlg = dialog;
        win::StaticControl{dialog.child(kNoHitsIcon)}.setIcon(win::systemIcon(win::SystemIcon::Information));
        LibPositionDialog(block->formFrame(), dialog, DialogPlace::Centered);
        dialog.child(kNoHitsOk).setFocus();
        // Showing the dialog activates it, so the focus goes back only once it is up.
        if (focus && !focus.isInside(block->hwndSession) && block->usFormKind != QueryFormKind::FolderSearch)
            dialog.post(kNoHitsFocusBack, focus.handle());
        return 1;
    }
    case kNoHitsFocusBack:
        // The window may have been destroyed between the post and now, so it is tested first. Its
        // top-level window is activated before the focus is set inside it.
        if (const auto back = message.first.as<win::Window>(); back.alive()) {
            back.topLevel().activate();
            back.setFocus();
        }
        return 0;
    case win::msg::kCommand:
        if (block) {
            block->fSearching = false;
            enableFrameControls(*block, true);
            focusForm(*block);
            block->hwndSearchDlg = {};
        }
        dialog.end(1);
        return 0;
    case win::msg::kClose:
        // Closing goes through the command case, so the form is enabled again on this way too.
        dialog.post(win::msg::kCommand, kNoHitsOk);
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

// A folder search form is a top-level window, so its dialog belongs to the parent of its frame. A
// file room form lies inside its owner, and the dialog takes that owner as parent.
win::Window dialogParent(const QueryFormBlock& block)
{
    return block.usFormKind == QueryFormKind::FolderSearch ? block.formFrame().parent()
                                                           : block.window.parent();
}

// The hits

std::shared_ptr<SearchCompletion> takeRun(QueryFormBlock& block, const win::Message& message)
{
    const auto* status = message.second.as<const LmsStatus*>();
    // The address of its status identifies a run. The pointer from the message is compared and not
    // read, so a message about a run that is no longer in the list finds nothing and does no more.
    const auto found =
        std::ranges::find_if(block.searches, [&](const auto& run) { return &run->status == status; });
    if (found == block.searches.end())
        return nullptr;
    // The copy keeps the run alive when its entry is erased on the next line. A second message for
    // the same run then gets null.
    std::shared_ptr<SearchCompletion> run = *found;
    block.searches.erase(found);
    return run;
}

/// A result folder that nobody will see is removed, so that the database keeps no leftover of it.
void dropResultFolder(const SearchCompletion& run, const oim::Reply& reply, ErrorChain* chain)
{
    // A list of ids leaves nothing in the database, and an empty id means that no folder was made.
    if (run.listKind != oim::ListKind::ResultFolder || reply.id().empty())
        return;
    oim::Reply deleted{chain ? *chain : 0};
    // A failed delete is logged and goes no further, since the user can do nothing about it here.
    if (deleted.call(OIMDELETEITEM, reply.id()) != Code::Ok)
        ErrorLog{fn::kCapped, chain}.returning(1).failure(1, {called::kOimDeleteItem, deleted});
}

/// The hits to the owner, or the no-hits dialog.
bool showResults(QueryFormBlock& block, SearchCompletion& run, u16 count, const oim::Reply& reply,
                 ErrorChain* chain)
{
    // The item manager may have made its result folder after the user cancelled.
    if (run.fCancelled) {
        // The reply of an exit's search holds no folder: its result is in idResult, so only a
        // folder made by the item manager is dropped.
        if (count != 0 && !run.fromExit)
            dropResultFolder(run, reply, chain);
        return true;
    }
    if (count == 0) {
        // The dialog is modal, so this returns only after the user has answered it.
        if (runDesktopDialog(kNoHitsDialog, noHitsProc, block.hwndSession, &block) == win::kDialogFailed)
            return ErrorLog{fn::kResults, chain}
                .failure(1, {called::kLoadDialog, win::lastError()}, text::kNoHitsDialogFailed)
                .box(block.hwndSession, text::kNoHitsDialogFailed)
                .answer(false);
        return true;
    }
    std::vector<ItemId> ids;
    // An exit gives one folder. A list gives as many ids as both the count and the reply allow:
    // with a count of 50 and 40 ids in the reply, 40 are sent. Otherwise the one id is the result
    // folder, and count still tells how many hits are in it.
    if (run.fromExit)
        ids = {run.idResult};
    else if (run.listKind == oim::ListKind::Ids)
        ids.assign(reply.list<ItemId>().begin(),
                   reply.list<ItemId>().begin() + std::min<size_t>(count, reply.aux()));
    else
        ids = {reply.id()};
    if (!notify(block, QueryCode::Hits, ids, count, run.listKind, chain ? *chain : 0))
        return ErrorLog{fn::kResults, chain}.failure(2, fn::kNoticeToOwner).answer(false);
    return true;
}

/// More hits than one list holds: the user may see the first of them.
bool cappedHits(QueryFormBlock& block, SearchCompletion& run, const oim::Reply& reply, ErrorChain* chain)
{
    // The question is not asked for a search that the user has given up, but its folder still has
    // to go.
    if (run.fCancelled) {
        dropResultFolder(run, reply, chain);
        return true;
    }
    const Code code = run.status.usReturnCode;
    // The server's own limit decides first; only then does the kind of list choose between items
    // and folders in the text.
    const StringId question = code == Code::HitsCappedByServer     ? text::kCappedByServer
                              : run.listKind == oim::ListKind::Ids ? text::kCappedList
                                                                   : text::kCappedResult;
    // A list tells by aux how many ids it holds. For a result folder the number shown is the limit
    // kMostHits.
    const u16 held = run.listKind == oim::ListKind::Ids ? reply.aux() : oim::kMostHits;
    const win::BoxAnswer answer = MsgBox(block.hwndSession, question, win::box::kYesNo | win::box::kWarning,
                                         0, {held, messageText(text::kShowFirst)});
    // The count is held down to kMostHits here, and showResults then goes on as for a search with
    // that many hits.
    if (answer == win::BoxAnswer::Yes)
        return showResults(block, run, std::min(held, oim::kMostHits), reply, chain);
    if (answer == win::BoxAnswer::No) {
        dropResultFolder(run, reply, chain);
        return true;
    }
    // An answer that is neither Yes nor No counts as a failure.
    return false;
}

/// Waits on its own thread for a search whose form has gone, and frees what the search answers.
void finishOrphan(std::shared_ptr<SearchCompletion> run)
{
    // The run is taken by value, so this thread has a share in it, and the status that the search
    // writes to stays valid until the search ends.
    run->semSearch.clear();
    while (poll(run->status) == Code::Pending)
        kernel::sleep(kOrphanPoll);
    // The reply takes what the finished search left in the status, and its end here frees it.
    const oim::Reply reply{run->status};
}

} // namespace

// The criteria are collected, the classes chosen and everything packed before a run is entered in
// the block, so a failure up to then leaves no trace in it. After that a search either runs in the
// item manager behind the searching dialog, or is made by the class's exit before this returns.
// Both ways end in the kSearchCompleted message, and the hits are dealt with there and not here.
Start startSearch(QueryFormBlock& block, ErrorChain* chain)
{
    ErrorLog log{fn::kStartSearch, chain};
    const std::optional<std::vector<Criterion>> criteria = collectCriteria(block, log);
    if (!criteria) {
        log.returning(1)
            .failure(1, fn::kCriteria, text::kCriteriaRefused)
            .box(block.hwndSession, text::kCriteriaRefused);
        return Start::Failed;
    }
    std::vector<oim::ClassId> classes{block.classBlock.usCurClass};
    if (block.classBlock.usCurClass == kAllClasses) {
        // All classes are narrowed down by the attributes that were filled in, so without any
        // there is nothing to choose them by.
        if (criteria->empty()) {
            MsgBox(block.hwndSession, text::kNoClassChosen, win::box::kWarning);
            return Start::NoCriteria;
        }
        const std::optional<std::vector<oim::ClassId>> found = crossReference(block, *criteria, log);
        if (!found)
            return Start::Failed;
        if (found->empty()) {
            MsgBox(block.hwndSession, text::kNoClassWithAll, win::box::kWarning);
            return Start::NoClass;
        }
        classes = *found;
    }
    // Shared, because the block, the dialog and the thread that may wait for an orphaned search
    // can each need it last.
    auto run = std::make_shared<SearchCompletion>();
    std::optional<std::vector<u8>> packed = packCriteria(classes, *criteria, log);
    if (!packed)
        return Start::Failed;
    // An asynchronous search may read the criteria after the call has returned, so they are kept
    // in the run and not in a local variable.
    run->criteria = std::move(*packed);
    // Options of 0 stand for options not read so far; reading gives the stored ones or the default
    // of the form's kind.
    if (block.usOptions == 0 && !readOptions(block, log.chain()))
        return ErrorLog{fn::kSearchOptions, log.chain()}.failure(1, fn::kReadOptions).answer(Start::Failed);
    const oim::Filter filter = filterOf(block.usOptions);
    const oim::ClassId resultClass = searchSettings().resultClass;
    // This must come before the search is started and the dialog is shown, as the dialog clears
    // the semaphore when it ends.
    run->semSearch.set();

    const std::optional<SearchExit*> exit =
        findExit<SearchExit>(ExitKind::Search, block.classBlock.usCurClass, log.chain());
    // There are two levels here: an empty optional means that the lookup failed, a null pointer
    // within it that the class has no exit and the item manager does the search.
    if (!exit)
        return Start::Failed;
    if (!*exit) {
        run->listKind = block.usFormKind == QueryFormKind::FolderSearch ? oim::ListKind::ResultFolder
                                                                        : oim::ListKind::Ids;
        // The log entry goes along in the status, and processSearch continues that chain when the
        // search has ended.
        run->status = {.ulLogEntry = log.value()};
        // The run must be in the list before the search starts, because its completion is matched
        // against this list.
        block.searches.push_back(run);
        OIMSEARCH(filter, resultClass, run->criteria, {}, run->listKind,
                  kernel::SemaphoreHandle{run->semSearch}, oim::Match::Pattern, kAsynchronous,
                  block.window.handle(), kSearchCompleted, &run->status);
        // The dialog runs a message loop of its own, so the completion can reach the form and
        // close the dialog while this call is still waiting.
        SearchingData data{&block, run};
        if (runDesktopDialog(kSearchingDialog, searchingDialogProc, dialogParent(block), &data) ==
            win::kDialogFailed) {
            log.failure(2, {called::kLoadDialog, win::lastError()}, text::kSearchingDialogFailed)
                .box(block.hwndSession, text::kSearchingDialogFailed);
            // No dialog will clear the semaphore in this case, so it is done here.
            run->semSearch.clear();
            // The user had a message box to answer, and the form may have gone meanwhile. The
            // owner is told before the form is destroyed, because its window is found through the
            // form's.
            if (block.window.alive()) {
                block.window.parent().post(kNotice, QueryCode::DialogFailed, log.value());
                destroyForm(block);
            }
        }
        // Started is also the answer after a failed dialog: the user and the owner have been told
        // by then, and the caller must not report it again.
        return Start::Started;
    }

    run->listKind = oim::ListKind::ResultFolder;
    run->fromExit = true;
    const std::optional<std::string> user = profile::read(profile::userSection(block.classBlock.usUserNumber),
                                                          profile::Name::LogonId, log.chain());
    if (!user)
        return Start::Failed;
    ItemId idResult;
    // The exit runs on this thread and returns when its search is done, so no searching dialog is
    // shown for it. Any answer but 0 is a failure.
    const u16 answered =
        (**exit)(block.hwndSession, user->c_str(), filter, resultClass, run->criteria, idResult);
    run->status = {.ulLogEntry = log.value()};
    if (answered != 0) {
        run->status.usReturnCode = Code::SearchFailed;
    } else if (!idResult.empty()) {
        // The exit gives only a folder, so its contents are counted with the filter of the search.
        // An empty id skips the count and goes on as a search without hits.
        oim::Reply counted{log.value()};
        if (counted.call(OIMTOCCOUNT, idResult, filter, nullptr) != Code::Ok)
            return ErrorLog{fn::kTocCount, log.chain()}
                .failure(1, {called::kOimTocCount, counted})
                .answer(Start::Failed);
        run->status.usAux = counted.aux();
        run->idResult = idResult;
    }
    block.searches.push_back(run);
    // The 1 tells searchCompleted that no dialog is waiting. By posting the message, an exit's
    // search is finished by the same code as an asynchronous one.
    block.window.post(kSearchCompleted, 1, &run->status);
    return Start::Started;
}

// The first of two steps: it takes down the searching dialog and leaves the run in the list, from
// which processSearch takes it.
void searchCompleted(QueryFormBlock& block, const win::Message& message)
{
    const auto* status = message.second.as<const LmsStatus*>();
    const auto found =
        std::ranges::find_if(block.searches, [&](const auto& run) { return &run->status == status; });
    // Sent without the marks of a user's command, so the dialog ends and the run is not marked as
    // cancelled.
    if (found != block.searches.end() && message.first.low() == 0 && (*found)->dialog.alive())
        (*found)->dialog.send(win::msg::kCommand, kSearchingCancel);
    // Posted and not called, so that the modal dialog can end and startSearch can return before
    // the hits bring up another dialog or destroy the form.
    block.window.post(kProcessSearch, message.first, message.second);
}

// An answer of true means that the outcome was dealt with, even if the search itself failed; false
// means that the user or the owner could not be told.
bool processSearch(QueryFormBlock& block, const win::Message& message, ErrorChain* chain)
{
    // From here on the run belongs to this call and is no longer in the block, so destroying the
    // form below does not release it a second time.
    const std::shared_ptr<SearchCompletion> run = takeRun(block, message);
    if (!run)
        return true;
    ErrorChain own = run->status.ulLogEntry;
    const ErrorLog log{fn::kProcess, &own};
    // The reply holds the ids and the result folder until this function returns, so the functions
    // called below must copy what they want to keep.
    const oim::Reply reply{run->status};
    *chain = own;
    switch (run->status.usReturnCode) {
    case Code::Ok:
        return showResults(block, *run, run->status.usAux, reply, log.chain());
    case Code::SearchFailed:
        log.failure(2, {called::kNothing, Code::SearchFailed},
                    run->fromExit ? text::kExitFailed : text::kSearchFailed)
            .box(block.hwndSession, run->fromExit ? text::kExitFailed : text::kSearchFailed);
        // The order matters: the owner is told while the form still exists, and the form is
        // destroyed last. If the owner cannot be told, the form stays.
        if (!notify(block, QueryCode::SearchFailed, {}, 0, run->listKind, log.value()))
            return log.failure(3, fn::kNoticeToOwner).answer(false);
        destroyForm(block);
        return true;
    case Code::ItemManagerNoMemory:
        log.failure(6, {called::kNothing, Code::ItemManagerNoMemory}, shared::kNoMemory);
        LibReportNoMemory(log.chain());
        if (!notify(block, QueryCode::NoMemory, {}, 0, run->listKind, log.value()))
            return log.failure(7, fn::kNoticeToOwner).answer(false);
        destroyForm(block);
        return true;
    // A stopped search has no hits and needs no message.
    case Code::CallStopped:
        return true;
    case Code::HitsCapped:
    case Code::HitsCappedByServer:
        return cappedHits(block, *run, reply, log.chain());
    default:
        // After any other code the user is told and the form stays open, so the search can be
        // tried again. The owner hears nothing.
        log.failure(4, {called::kNothing, run->status.usReturnCode}, text::kOtherSearchFailure)
            .box(block.hwndSession, text::kOtherSearchFailure);
        return true;
    }
}

// Called to let go of all runs at once. One that has ended is freed here, and one still running is
// handed to a thread, so the caller does not wait for the item manager.
void releaseSearches(QueryFormBlock& block)
{
    for (std::shared_ptr<SearchCompletion>& run : block.searches) {
        if (poll(run->status) != Code::Pending) {
            // Made only to be destroyed again at once, which frees the answer that nobody will
            // read.
            const oim::Reply reply{run->status};
            continue;
        }
        run->semSearch.clear();
        // Without a thread the run is left behind, as the item manager may still write into it.
        if (StartThread(finishOrphan, kWorkerStack, run) == kNoThread)
            new std::shared_ptr<SearchCompletion>(run);
    }
    // This gives up the block's share only. A run that is still in use lives on through the share
    // of its thread, or through the one left behind.
    block.searches.clear();
}

} // namespace lumaris::query

// Gives the procedure in the unnamed namespace a name with C linkage.
extern "C" lumaris::win::Answer lumaris::SEARCHINGDLGPROC(const win::Message& message)
{
    return query::searchingDialogProc(message);
}
