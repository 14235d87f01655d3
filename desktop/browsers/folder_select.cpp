// The select-folder dialog: the folders that a search found, of which the user picks the targets.
#include "desktop/browsers/folder_block.h"
#include "desktop/browsers/folder_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/items.h"
#include "outside/item-manager/item_manager.h"
#include "platform/window/controls.h"

namespace lumaris::folders {
namespace {

FolderManagerBlock* dialogBlock(win::Window dialog)
{
    return SelQueryData(dialog);
}

/// Closes and deletes the search's result item, once the selection is over.
void dropResult(FolderManagerBlock& block, ErrorChain* chain)
{
    if (block.hOpenItem == 0)
        return;
    const ErrorLog log{fn::kSelectDialog, chain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMCLOSEITEM, std::exchange(block.hOpenItem, oim::ItemHandle{0}),
                   oim::CloseMode::Discard) != Code::Ok) {
        log.failure(3, {called::kOimCloseItem, reply});
        return;
    }
    if (reply.call(OIMDELETEITEM, block.idResult) != Code::Ok)
        log.failure(4, {called::kOimDeleteItem, reply});
}

/// Takes the lines of the folder list into the table, in one walk over its selection.
void recount(win::Window dialog, FolderManagerBlock& block)
{
    const win::ListBox groups{block.groupList};
    const win::ListBox folders{block.folderList};
    const int groupLine = groups.isVisible() ? groups.selected() : win::ItemList::kNone;
    const int groupIndex = groupLine == win::ItemList::kNone ? -1 : groups.itemHandle(groupLine).as<int>();
    for (size_t g = 0; g < block.groups.size(); ++g) {
        if (groupIndex < 0 || static_cast<int>(g) == groupIndex)
            block.groups[g].usSelected = 0;
    }
    int nextSelected = folders.selected();
    for (int line = 0; line < folders.count(); ++line) {
        FolderEntry& entry = block.folders.at(folders.itemHandle(line).as<size_t>());
        entry.fSelected = line == nextSelected;
        if (entry.fSelected) {
            nextSelected = folders.selected(line);
            ++block.groups.at(groupIndex >= 0 ? static_cast<size_t>(groupIndex) : entry.usGroup).usSelected;
        }
    }
    SelRefreshGroups(dialog);
    const bool any =
        std::ranges::any_of(block.groups, [](const FolderGroup& g) { return g.usSelected != 0; });
    dialog.child(kSelectOk).enable(any);
}

bool initDialog(win::Dialog dialog, win::Window objectWindow)
{
    const BlockPtr block = blockOf(objectWindow);
    if (!block)
        return false;
    ErrorLog log{fn::kSelectDialog};
    LibHelpAttach(dialog, nullptr);
    if (!dialog.setWord(0, block.get())) {
        log.failure(2, called::kSetDialogWord);
        return false;
    }
    block->groupList = dialog.child(kGroupList);
    block->folderList = dialog.child(kFolderList);
    block->groupHeader = dialog.child(kGroupHeader);
    block->folderHeader = dialog.child(kFolderHeader);
    block->textControl = dialog.child(kSelectText);
    block->groupHeader.setWord(0, &block->groupHeaderRecord);
    block->folderHeader.setWord(0, &block->folderHeaderRecord);
    if (const u16 filled = SelQueryChoice(dialog, log.chain()); filled == 0) {
        ErrorLog{fn::kFillDialog, log.chain()}.failure(2, {fn::kSelQueryChoice, filled});
        log.failure(3, fn::kFillDialog).box(objectWindow, failureText(*block));
        return false;
    }
    SelSetState(dialog, objectWindow, 0);

    const bool severalGroups = block->groups.size() > 1;
    block->groupList.show(severalGroups);
    block->groupHeader.show(severalGroups);
    if (queryRights(objectWindow.parent()).fileRoom <= 1)
        dialog.child(kShowFolders).disable();
    dialog.child(kSelectOk).disable();
    char title[kLongestMessage + 1] = {};
    if (LoadMsg(text::kSelectTitle, title, log.chain()))
        dialog.setText(title);
    else
        ErrorLog{fn::kLayout}.failure(1, called::kLoadMsg);
    block->folderList.setFocus();
    LibPositionDialog(win::kDesktop, dialog, DialogPlace::High);
    return true;
}

void okPressed(win::Dialog dialog, FolderManagerBlock& block)
{
    u16 total = 0;
    for (const FolderGroup& group : block.groups)
        total += group.usSelected;
    if (total == 0)
        return;
    auto request = std::make_unique<AddRequest>(AddRequest{
        .objectWindow = block.objectWindow,
        .owner = block.objectWindow.parent(),
        .block = blockOf(block.objectWindow),
        .fShow = block.fOpenFolder,
    });
    for (const FolderEntry& folder : block.folders) {
        if (folder.fSelected)
            request->targets.push_back(folder.id);
    }
    ++block.usBusy;
    if (!block.objectWindow.post({{}, kStartAdd, request.release()}, dropAddRequest))
        --block.usBusy;
    SelEnd(dialog, 0, 1, nullptr);
    dialog.end(1);
}

/// While OK is disabled, Tab from the check box and Back-tab from the first list lead to Cancel.
bool tabToCancel(win::Dialog dialog, const FolderManagerBlock& block, const win::KeyEvent& key)
{
    if (dialog.child(kSelectOk).isEnabled())
        return false;
    const win::Window focus = win::focusWindow();
    const win::Window firstList = block.groupList.isVisible() ? block.groupList : block.folderList;
    const bool leaving = (key.pressed() == win::Key::Tab && focus == dialog.child(kShowFolders)) ||
                         (key.pressed() == win::Key::Backtab && focus == firstList);
    if (!leaving)
        return false;
    const win::Button cancel{dialog.child(kSelectCancel)};
    cancel.setFocus();
    cancel.setDefault();
    return true;
}

win::Answer keysHelp(win::Window objectWindow)
{
    switch (objectWindow.parent().send(listmsg::kQueryKeysHelpMode).low()) {
    case 1:
        return shared::kDocumentKeysHelp;
    case 3:
        return shared::kFormKeysHelp;
    default:
        return shared::kListKeysHelp;
    }
}

win::Answer selectFolderProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    FolderManagerBlock* block = dialogBlock(dialog);
    switch (message.id) {
    case win::msg::kInitDialog: {
        const WaitPointer wait;
        const auto objectWindow = message.second.as<win::Window>();
        if (!initDialog(dialog, objectWindow)) {
            if (const BlockPtr owned = blockOf(objectWindow)) {
                endOperation(*owned);
                SelSetState(dialog, objectWindow, 1);
            }
            dialog.end(0);
        }
        return 1;
    }
    case win::msg::kCommand:
        if (!block)
            return win::defaultDialogProc(message);
        switch (win::CommandEvent::from(message).id) {
        case kSelectOk:
            okPressed(dialog, *block);
            return 0;
        case kSelectCancel:
        case win::kDialogCancel:
            SelEnd(dialog, 0, 1, nullptr);
            endOperation(*block);
            dialog.end(1);
            return 0;
        default:
            return win::defaultDialogProc(message);
        }
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, kSelectCancel);
        return 0;
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (!block)
            return win::defaultDialogProc(message);
        if (event.id == kShowFolders && event.notice == win::Notice::Clicked)
            block->fOpenFolder = win::Button{event.control}.isChecked();
        else if (event.id == kGroupList && event.notice == win::Notice::Selected)
            SelControlNotify(dialog, nullptr);
        else if (event.id == kFolderList && event.notice == win::Notice::Selected)
            recount(dialog, *block);
        return win::defaultDialogProc(message);
    }
    case win::msg::kKey:
        if (block && tabToCancel(dialog, *block, win::KeyEvent::from(message)))
            return 1;
        return win::defaultDialogProc(message);
    case win::msg::kQueryKeysHelp:
        return block ? keysHelp(block->objectWindow) : win::Answer{shared::kListKeysHelp};
    case win::msg::kDestroy:
        if (block) {
            const WaitPointer wait;
            dropResult(*block, nullptr);
            block->groupList = {};
            block->folderList = {};
        }
        LibHelpDetach(dialog, nullptr);
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

/// After a selection that ends without its dialog: the operation ends, and its result item is given back.
void endSelection(win::Window objectWindow, FolderManagerBlock& block)
{
    SelSetState(objectWindow, objectWindow, 1);
    endOperation(block);
    dropResult(block, nullptr);
}

/// The list windows that a folder may be shown in, by the titles of their frames.
bool fillChoice(win::Dialog dialog, const ListChoice& choice)
{
    const win::ListBox lists{dialog.child(shared::kListChoiceList)};
    for (const win::Window list : choice.lists)
        lists.insert(list.parent().text().substr(0, kLongestListTitle), win::ItemList::kAscending, list);
    return !choice.lists.empty();
}

win::Answer choiceProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* choice = dialog.data<ListChoice>(0);
    const BlockPtr block = choice ? blockOf(choice->window) : BlockPtr{};
    switch (message.id) {
    case win::msg::kInitDialog: {
        choice = message.second.as<ListChoice*>();
        const BlockPtr owned = blockOf(choice->window);
        if (!owned || !dialog.setWord(0, choice)) {
            ErrorLog log{fn::kChoiceDialog};
            log.failure(1, called::kSetDialogWord)
                .box(dialog, owned ? failureText(*owned) : StringId{text::kFindFailed});
            dialog.end(0);
            return 1;
        }
        LibHelpAttach(dialog, nullptr);
        if (!fillChoice(dialog, *choice)) {
            dialog.end(toNumber(ListChoiceAnswer::NewList));
            return 1;
        }
        const win::ListBox lists{dialog.child(shared::kListChoiceList)};
        lists.select(0);
        std::string description;
        if (!LibItemDescription(choice->idFolder, kLongestDescription, description, nullptr))
            ErrorLog{fn::kChoiceDialog}.failure(3, called::kLibItemDescription);
        dialog.setText(messageText(shared::kShowFolderTitle, {description}));
        LibPositionDialog(win::kDesktop, dialog, DialogPlace::Centered);
        lists.setFocus();
        return 1;
    }
    case win::msg::kCommand:
        switch (win::CommandEvent::from(message).id) {
        case win::kDialogOk: {
            const win::ListBox lists{dialog.child(shared::kListChoiceList)};
            const int line = lists.selected();
            if (line == win::ItemList::kNone) {
                MsgBox(dialog, text::kNothingSelected, win::box::kWarning);
                return 0;
            }
            choice->window = lists.itemHandle(line).as<win::Window>();
            dialog.end(toNumber(ListChoiceAnswer::Chosen));
            return 0;
        }
        case win::kDialogCancel:
            if (block && block->fNewFolder &&
                MsgBox(dialog, text::kStopNewFolder,
                       win::box::kYesNo | win::box::kWarning | win::box::kSecondIsDefault) !=
                    win::BoxAnswer::Yes)
                return 0;
            dialog.end(toNumber(ListChoiceAnswer::Cancelled));
            return 0;
        case shared::kNewListButton:
            dialog.end(toNumber(ListChoiceAnswer::NewList));
            return 0;
        default:
            return win::defaultDialogProc(message);
        }
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, win::kDialogCancel);
        return 0;
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.id == shared::kListChoiceList && event.notice == win::Notice::Enter)
            dialog.send(win::msg::kCommand, win::kDialogOk);
        else if (event.id == shared::kListChoiceList && event.notice == win::Notice::Selected)
            dialog.child(win::kDialogOk)
                .enable(win::ListBox{event.control}.selected() != win::ItemList::kNone);
        return win::defaultDialogProc(message);
    }
    case win::msg::kQueryKeysHelp:
        return block ? keysHelp(block->objectWindow) : win::Answer{shared::kListKeysHelp};
    case win::msg::kDestroy:
        LibHelpDetach(dialog, nullptr);
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

} // namespace

void selectionReady(win::Window objectWindow, FolderManagerBlock& block, u16 code)
{
    if (code != 0) {
        endSelection(objectWindow, block);
        return;
    }
    if (runDesktopDialog(kSelectDialog, selectFolderProc, objectWindow, objectWindow) == win::kDialogFailed) {
        ErrorLog log{fn::kQueryNotice};
        log.failure(5, {called::kRunDialog, win::lastError()}).box(objectWindow, failureText(block));
        endSelection(objectWindow, block);
        return;
    }
    SelSetState(objectWindow, objectWindow, 0);
}

bool promptForFolders(win::Window objectWindow, FolderManagerBlock& block, const ItemId& idResult,
                      ErrorChain* chain)
{
    const ErrorLog log{fn::kPrompt, chain};
    if (!objectWindow.setWord(0, &block)) {
        endOperation(block);
        return log.failure(1, called::kSetDialogWord).answer(false);
    }
    block.idResult = idResult;
    block.fOpenFolder = false;
    block.selectionValue = 0;
    block.folderHeaderRecord = {.usLeadingWidth = static_cast<u16>(block.usLeadingWidth + 5)};
    block.hOpenItem = 0;
    oim::Reply reply{log.value()};
    if (reply.call(OIMOPENITEM, idResult, oim::ItemAccess::Read) != Code::Ok && !isDone(reply.code())) {
        log.failure(2, {called::kOimOpenItem, reply}).box(objectWindow, failureText(block));
        endOperation(block);
        return false;
    }
    block.hOpenItem = reply.aux();
    const PromptRecord prompt{.hOpenItem = block.hOpenItem, .idResult = idResult};
    if (SelPrompt(objectWindow, &prompt, log.chain(), selection::kSelectionReady, 0) == 1) {
        endOperation(block);
        dropResult(block, log.chain());
        return false;
    }
    return true;
}

} // namespace lumaris::folders

extern "C" lumaris::win::Answer lumaris::SELECTFOLDERDLGPROC(const win::Message& message)
{
    return folders::selectFolderProc(message);
}

extern "C" lumaris::win::Answer lumaris::FMSELECTLOWDLGPROC(const win::Message& message)
{
    return folders::choiceProc(message);
}
