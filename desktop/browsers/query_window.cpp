// The query form's invisible window: the form manager's notices, the parent's commands and requests.
#include "desktop/browsers/file_room_ids.h"
#include "desktop/browsers/query_block.h"
#include "desktop/browsers/query_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/text.h"
#include "platform/window/frame.h"

namespace lumaris::query {
namespace {

/// The file room's pull-down, which takes the focus out of a form so that its field is audited.
constexpr win::WindowId kFileRoomMenu = fileroom::kSelectedMenu;

// What keyboardCheck tells command(): Search lets the search button's notice be posted, Failed is
// logged, and NoSearch ends the command without a word.
enum class Check : u16 { Search = 0, Failed = 1, NoSearch = 2 };

// Fields are scanned in form order and the first index in error is returned, or -1 if there is
// none. Index 0 is a valid hit, so callers must compare with -1 or test >= 0 rather than test for
// truth. With tell set, a warning box comes up for that one field, so a form with several errors
// shows a single box.
int firstFieldInError(const QueryFormBlock& block, bool tell)
{
    const std::span<FormFieldDef> fields = block.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].state && fields[i].state->error) {
            if (tell)
                MsgBox(block.hwndSession, text::kFieldInError, win::box::kWarning);
            return static_cast<int>(i);
        }
    }
    return -1;
}

/// The field that is being edited may not have been audited yet; this makes the form manager do it.
Check keyboardCheck(QueryFormBlock& block, ErrorChain* chain)
{
    // Taken before the focus moves, so that an error that was there already can be told from one
    // that the audit below brings to light.
    const int before = firstFieldInError(block, false);
    const i32 modified = QUERYMODFLAGS(block.hwndSession, chain);
    if (modified == kModFlagsNoSession)
        return Check::Failed;
    // A negative answer other than kModFlagsNoSession names no field, so there is nothing left to
    // audit.
    if (modified < 0)
        return Check::Search;
    if (modified == kClassField && findClass(block, block.fields()[kClassField].text())) {
        // Sent, not posted: formNotice switches the class before send returns, so the next line
        // can see how it ended.
        block.window.send(FormNotice{FMN_FIELD, kClassField, block.hwndSession}.message());
        // A switch that failed has destroyed the form.
        return block.window.alive() ? Check::Search : Check::NoSearch;
    }
    const win::Window focus = win::focusWindow();
    // The menu is a child of the window two levels up. Where that window has no such child, the
    // form's own frame takes the focus instead.
    win::Window away = block.window.parent().parent().child(kFileRoomMenu);
    if (!away)
        away = block.formFrame();
    away.setFocus();
    const int after = firstFieldInError(block, false);
    // With before -1 and after 2, the audit has found a new error and the search is dropped. With
    // before and after both 2, Search is returned, and button() then shows the warning and stops.
    // A modified class field gets here only when findClass did not find its text, so it never
    // leads to a search.
    if (modified != kClassField && (after == before || after == -1))
        return Check::Search;
    // The user goes back to the field that was being edited, as the focus was taken away merely to
    // force the audit.
    focus.setFocus();
    return Check::NoSearch;
}

bool clearFields(QueryFormBlock& block, ErrorChain* chain)
{
    const std::span<FormFieldDef> fields = block.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // The class field keeps its text, since the form still belongs to that class. Fields
        // without a value buffer are skipped.
        if (i != kClassField && fields[i].value)
            fields[i].value[0] = '\0';
        // Error marks go from all fields, the class field included. One left behind would make
        // firstFieldInError block the next search.
        if (fields[i].state)
            fields[i].state->error = false;
    }
    // Until this call the change is in the block's buffers alone; SENDDATA hands it to the form.
    if (SENDDATA(block.hwndSession, 0, 0, chain) != FormCode::Ok)
        return ErrorLog{fn::kClear, chain}
            .failure(1, called::kSendData, text::kClearFailed)
            .box(block.hwndSession, text::kClearFailed)
            .answer(false);
    return true;
}

// Carries out a button's notice. Failures are logged here and the answer is 0 in every case, so
// the form manager does not learn of them.
win::Answer button(QueryFormBlock& block, u16 index, ErrorLog& log)
{
    // The notice carries the index as an unsigned word. The cast turns 0xFFFF into -1, so that
    // negative button constants can match too.
    switch (static_cast<i16>(index)) {
    case kSearchButton:
        if (firstFieldInError(block, true) >= 0)
            return 0;
        if (startSearch(block, log.chain()) == Start::Failed)
            log.returning(1).failure(3, fn::kStartSearch);
        return 0;
    case kOptionsButton:
        // Two results count as failure: the dialog could not be run, or it ended with 1. Anything
        // else is a normal end.
        if (const int result = runOptionsDialog(block); result == win::kDialogFailed || result == 1)
            log.failure(4, {called::kRunDialog, result}, text::kOptionsDialogFailed)
                .box(block.hwndSession, text::kOptionsDialogFailed);
        return 0;
    case kClearButton:
        if (!clearFields(block, log.chain()))
            log.failure(5, fn::kClear);
        return 0;
    case kCancelButton:
        // Posted, so that the close is handled after this notice has returned. It then takes the
        // same way as win::msg::kClose.
        block.window.post(FormNotice{FMN_CLOSE, 0, block.hwndSession}.message());
        return 0;
    default:
        return 0;
    }
}

// Answers the form manager. The only answer other than 0 is 2, for a class field whose text
// switchClass could not find.
win::Answer formNotice(QueryFormBlock& block, const FormNotice& notice)
{
    ErrorLog log{fn::kNotice};
    switch (notice.code) {
    case FMN_FIELD: {
        // A class notice that arrives while switchClass is still running is answered with 0, which
        // keeps a second switch from starting inside the first.
        if (notice.index != kClassField || block.fSwitching)
            return 0;
        // The block outlives the switch even when the form is destroyed in it, as this procedure still runs.
        block.fSwitching = true;
        const Switch outcome = switchClass(block, log.chain());
        // Cleared before the outcome is looked at, so that each of the three ways out leaves the
        // form ready for another switch.
        block.fSwitching = false;
        switch (outcome) {
        case Switch::NotFound:
            return 2;
        case Switch::Failed:
            log.failure(1, {fn::kSwitchClass, 1});
            return 0;
        case Switch::Done:
            return 0;
        }
        return 0;
    }
    case FMN_BUTTON:
        return button(block, notice.index, log);
    case FMN_ACTIVATE:
        if (block.hwndSearchDlg)
            block.hwndSearchDlg.activate();
        return 0;
    case FMN_CLOSE:
        // The form does not close itself here; its owner is told of the wish through notify.
        if (!notify(block, QueryCode::CloseWanted))
            log.failure(2, fn::kNoticeToOwner);
        return 0;
    default:
        return 0;
    }
}

// Turns the parent's commands into button notices posted to this same window, so menu and form
// buttons share the code in button(). Saving the options is the exception and is done at once.
void command(QueryFormBlock& block, const win::Message& message)
{
    const win::CommandEvent event = win::CommandEvent::from(message);
    switch (event.id) {
    case kSearch:
        if (event.byPointer) {
            block.window.post(FormNotice{FMN_BUTTON, kSearchButton, block.hwndSession}.message());
            return;
        }
        // Only a command that was not given with the pointer goes through this check. After
        // NoSearch the form may already be destroyed, so nothing here touches the block again.
        switch (keyboardCheck(block, nullptr)) {
        case Check::Search:
            block.window.post(FormNotice{FMN_BUTTON, kSearchButton, block.hwndSession}.message());
            return;
        case Check::Failed:
            ErrorLog{fn::kWindowProc}.failure(5, {fn::kKeyboardCheck, 1});
            return;
        case Check::NoSearch:
            return;
        }
        return;
    case kOptions:
        block.window.post(FormNotice{FMN_BUTTON, kOptionsButton, block.hwndSession}.message());
        return;
    case kClear:
        block.window.post(FormNotice{FMN_BUTTON, kClearButton, block.hwndSession}.message());
        return;
    case kSaveOptions: {
        ErrorLog log{fn::kWindowProc};
        if (!writeOptions(block, message.first.high(), log.chain()))
            log.failure(4, fn::kWriteOptions);
        return;
    }
    default:
        return;
    }
}

bool focusClassField(const QueryFormBlock& block)
{
    ErrorLog log{fn::kWindowProc};
    if (SENDDATA(block.hwndSession, 0, 0, log.chain()) == FormCode::Ok)
        return true;
    log.failure(7, called::kSendData, text::kNotSent).box(block.hwndSession, text::kFormFailed);
    return false;
}

// Puts the current class's name back over whatever was typed in the class field. Only the buffer
// changes, as no SENDDATA follows here; if no entry has the current class, the text stays.
void resetClassField(const QueryFormBlock& block)
{
    for (const ClassListEntry& entry : block.classList()) {
        if (entry.usClass == block.classBlock.usCurClass)
            LibCopyText(block.fields()[kClassField].buffer(), entry.szName);
    }
}

} // namespace

win::Answer queryFormProc(const win::Message& message)
{
    const win::Window window = message.window;
    // Handled before the block is looked up, so that windowDestroyed also runs for a window that
    // has no block.
    if (message.id == win::msg::kDestroy) {
        windowDestroyed(window);
        return win::defaultProc(message);
    }
    QueryFormBlock* block = blockOf(window);
    if (!block) {
        // The message carries a Placement that the receiver owns. Without a block no form is
        // built, so it must be deleted here or it would leak.
        if (message.id == kFirstBuild)
            delete message.first.as<win::Placement*>();
        return win::defaultProc(message);
    }
    switch (message.id) {
    case kFirstBuild: {
        // Ownership passes to this pointer, which frees the placement on the way out. A null
        // parameter stands for a default placement.
        const std::unique_ptr<win::Placement> placement{message.first.as<win::Placement*>()};
        firstBuild(window, placement ? *placement : win::Placement{});
        return 0;
    }
    case win::msg::kCommand:
        command(*block, message);
        return 0;
    case win::msg::kHelp:
        showHelp(block->hwndSession,
                 block->usFormKind == QueryFormKind::FolderSearch ? kFolderSearchHelp : kFileRoomHelp);
        return 0;
    case win::msg::kClose:
        window.post(FormNotice{FMN_CLOSE, 0, block->hwndSession}.message());
        return 0;
    case FM_NOTICE:
        return formNotice(*block, FormNotice::from(message));
    case kQueryFrame:
        return block->formFrame();
    case kDestroy:
        return destroyForm(*block) ? 1 : 0;
    case kQueryClass:
        return block->classBlock.usCurClass;
    case kIsSearching:
        return block->fSearching ? 1 : 0;
    case kFocusClassField:
        return focusClassField(*block) ? 1 : 0;
    case kResetClassField:
        resetClassField(*block);
        return 1;
    case kSearchCompleted:
        searchCompleted(*block, message);
        return 0;
    case kProcessSearch: {
        ErrorLog log{fn::kWindowProc};
        if (!processSearch(*block, message, log.chain()))
            log.failure(3, fn::kProcess);
        return 0;
    }
    default:
        return win::defaultProc(message);
    }
}

} // namespace lumaris::query
