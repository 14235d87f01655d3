// Finding the folders to file into: the folder manager's own query form, and what it reports.
#include "desktop/browsers/folder_block.h"
#include "desktop/browsers/folder_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "platform/window/frame.h"

namespace lumaris::folders {
namespace {

// Separates two ways of ending without a class: after NothingSelected the user has already been
// told, while Failed leaves the box to findAndFile. Found also covers the fallback to kAllClasses.
enum class ClassAnswer { Found, NothingSelected, Failed };

win::Window ownerFrame(win::Window objectWindow)
{
    return objectWindow.parent().topLevel();
}

/// The class that this user last searched for folders for items of the first selected item's class.
ClassAnswer classToSearch(win::Window objectWindow, FolderManagerBlock& block, oim::ClassId& found,
                          ErrorChain* chain)
{
    const ErrorLog log{fn::kClassToSearch, chain};
    SelectionHeader selection;
    const std::optional<SelectionReply> reply = querySelection(objectWindow.parent(), selection);
    if (!reply)
        return log.failure(1, fn::kQuerySelection).answer(ClassAnswer::Failed);
    if (reply->code != 0)
        return log.failure(2, {fn::kQuerySelection, reply->code, reply->chain}).answer(ClassAnswer::Failed);
    if (selection.ids.empty()) {
        MsgBox(objectWindow, text::kNothingSelected, win::box::kWarning);
        return ClassAnswer::NothingSelected;
    }
    oim::Reply info{log.value()};
    const Code code = info.call(OIMGETITEMINFO, selection.ids.front());
    // An item that has gone since it was selected is no error here; the search then covers all
    // classes.
    if (code == Code::ItemGone) {
        found = kAllClasses;
        return ClassAnswer::Found;
    }
    if (code != Code::Ok)
        return log.failure(3, {called::kOimGetItemInfo, info}).answer(ClassAnswer::Failed);
    // Kept in the block because hits uses it later to store the searched class in the same profile
    // section.
    block.usItemClass = info.as<oim::ItemInfo>()->usClass;
    const std::optional<std::string> remembered = profile::read(
        profile::classOfUserSection(block.usItemClass, block.usUserNumber), profile::Name::LastFolderClass);
    // The profile holds the class as text, so an entry of "12" becomes class 12.
    found = remembered ? static_cast<oim::ClassId>(std::atoi(remembered->c_str())) : kAllClasses;
    return ClassAnswer::Found;
}

// Undoes the disabling that findAndFile does when it shows an existing form again.
void showOwner(win::Window objectWindow)
{
    const win::Window frame = ownerFrame(objectWindow);
    frame.enable();
    frame.activate();
}

/// Takes the selected item out of the hits. True when it was the only hit.
bool onlyHitIsSelected(win::Window objectWindow, const QueryNotice& notice, bool& answered)
{
    SelectionHeader selection;
    const std::optional<SelectionReply> reply = querySelection(objectWindow.parent(), selection);
    // False only when the selection query gave no reply at all, which hits reports as lack of
    // memory. The other early exits leave it true.
    answered = reply.has_value();
    if (!reply || reply->code != 0 || selection.ids.size() != 1 || notice.ids.empty())
        return false;
    const ItemId& selected = selection.ids.front();
    oim::ClassId itemClass = 0;
    // The item's class matters only when the search was limited to one class. If the two differ,
    // the selected item cannot be among the hits and the result folder is left alone.
    if (notice.usClass != kAllClasses) {
        oim::Reply snapshot;
        if (snapshot.call(OIMITEMSNAPSHOT, selected) == Code::Ok)
            itemClass = snapshot.as<oim::ItemSnapshot>()->info.usClass;
    }
    if (notice.usClass != kAllClasses && notice.usClass != itemClass)
        return false;
    oim::Reply removed;
    // The first id is the search's result folder. The removal stands before the count test so that
    // it runs for any number of hits: with count 5 the item is taken out and the answer is false,
    // with count 1 it is true.
    return removed.call(OIMREMOVEFOLDERITEM, notice.ids.front(), selected) == Code::Ok && notice.count == 1;
}

void hits(win::Window objectWindow, FolderManagerBlock& block, const QueryNotice& notice)
{
    ErrorChain chain = notice.chain;
    const ErrorLog log{fn::kQueryNotice, &chain};
    const win::Window formFrame{block.hwndQueryForm.send(query::kQueryFrame).as<win::Window>()};
    bool answered = false;
    const bool onlySelf = onlyHitIsSelected(objectWindow, notice, answered);
    if (!answered) {
        LibReportNoMemory(log.chain());
        endOperation(block);
        return;
    }
    // The form stays visible and the operation stays claimed, so the user can search again.
    // queryNotice ends the operation when the form asks to close.
    if (onlySelf) {
        MsgBox(formFrame, text::kOnlyHitIsSelf, win::box::kInformation | win::box::kHelp, kOnlyHitBox);
        return;
    }
    // classToSearch reads this entry at a later search for an item of the same class. A failed
    // write is only logged, and the filing goes on.
    if (!profile::write(profile::classOfUserSection(block.usItemClass, block.usUserNumber),
                        profile::Name::LastFolderClass, static_cast<i16>(notice.usClass), log.chain()))
        log.failure(1, called::kLibProfileWrite);
    // Hidden, not destroyed, so that findAndFile can show the same form again.
    formFrame.hide();
    showOwner(objectWindow);
    // The empty test must come first because front() needs an element. An empty result takes the
    // same error path as a failed prompt.
    if (notice.ids.empty() || !promptForFolders(objectWindow, block, notice.ids.front(), log.chain()))
        log.failure(2, {fn::kPrompt, win::lastError()}).box(objectWindow, failureText(block));
}

} // namespace

void findAndFile(win::Window objectWindow, FolderManagerBlock& block)
{
    const WaitPointer wait;
    ErrorLog log{fn::kFindCommand};
    block.fNewFolder = false;
    oim::ClassId searched = kAllClasses;
    // Both early exits end the operation here, since no form will report back to do it.
    switch (classToSearch(objectWindow, block, searched, log.chain())) {
    case ClassAnswer::NothingSelected:
        endOperation(block);
        return;
    case ClassAnswer::Failed:
        log.box(objectWindow, text::kFindFailed);
        endOperation(block);
        return;
    case ClassAnswer::Found:
        break;
    }
    // The flag records that a form was made; alive() also catches one whose window has gone since.
    if (block.fQueryForm && block.hwndQueryForm.alive()) {
        const win::Window formFrame{block.hwndQueryForm.send(query::kQueryFrame).as<win::Window>()};
        block.hwndQueryForm.send(query::kResetClassField);
        block.hwndQueryForm.send(win::msg::kCommand, query::kClear);
        formFrame.show();
        formFrame.activate();
        // Blocks the owner while the form is up; showOwner enables it again after usable hits or
        // when the form asks to close.
        ownerFrame(objectWindow).disable();
        return;
    }
    const win::Window form = QFCREATEQUERYFORMWIN(
        objectWindow, searched, QueryFormKind::FolderSearch, block.usUserNumber,
        {win::place::kMove | win::place::kSize | win::place::kShow, kNoRect}, log.chain());
    if (!form) {
        log.failure(5, called::kCreateQueryForm, text::kCreateFormFailed)
            .box(objectWindow, text::kCreateFormFailed);
        endOperation(block);
        return;
    }
    // The operation stays claimed on success, because the form's later notices decide when it
    // ends.
    block.hwndQueryForm = form;
    block.fQueryForm = true;
}

void queryNotice(win::Window objectWindow, FolderManagerBlock& block, const win::Message& message)
{
    const WaitPointer wait;
    const auto code = message.first.as<QueryCode>();
    // Hits leads on to the folder prompt, so the operation stays claimed for that code; every
    // other code ends it here, before a box is shown.
    if (code != QueryCode::Hits)
        endOperation(block);
    // With these codes the second parameter is an error chain, so they are dealt with before
    // QueryNotice::take reads it as a notice.
    if (code == QueryCode::DialogFailed || code == QueryCode::BuildFailed) {
        ErrorChain chain = message.second.as<ErrorChain>();
        const bool dialog = code == QueryCode::DialogFailed;
        ErrorLog{fn::kQueryNotice, &chain}
            .failure(dialog ? 4 : 5, called::kCreateQueryForm,
                     dialog ? text::kSearchDialogFailed : text::kFormFailed)
            .box(objectWindow, dialog ? text::kSearchDialogFailed : text::kFormFailed);
        // Forgetting the form makes the next findAndFile create a new one.
        block.fQueryForm = false;
        block.hwndQueryForm = {};
        return;
    }
    const QueryNotice notice = QueryNotice::take(message);
    switch (code) {
    case QueryCode::Hits:
        hits(objectWindow, block, notice);
        return;
    case QueryCode::CloseWanted:
        if (block.hwndQueryForm)
            win::Window{block.hwndQueryForm.send(query::kQueryFrame).as<win::Window>()}.hide();
        showOwner(objectWindow);
        return;
    case QueryCode::SearchFailed:
    case QueryCode::NoMemory:
        block.fQueryForm = false;
        block.hwndQueryForm = {};
        return;
    default:
        return;
    }
}

} // namespace lumaris::folders
