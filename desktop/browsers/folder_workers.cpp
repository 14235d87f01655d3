// The folder manager's add and remove workers, and the list windows that show the folders filed into.
#include "desktop/browsers/folder_block.h"
#include "desktop/browsers/folder_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/list_calls.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"
#include "platform/kernel/scope.h"
#include "platform/window/frame.h"
#include "platform/window/menu.h"
#include "platform/window/queue.h"

#include <algorithm>

namespace lumaris::folders {
namespace {

/// The worker was started while the operation was claimed, so a claim succeeds only once somebody has
/// cleared it to stop the worker.
bool stopWanted(FolderManagerBlock& block)
{
    return block.semOperation.request(0) == kernel::Error::None;
}

void forgetNewFolder(FolderManagerBlock& block)
{
    block.idNewFolder = {};
    block.fNewFolder = false;
}

std::string describe(const ItemId& id, ErrorChain* chain)
{
    std::string text;
    if (!LibItemDescription(id, kLongestDescription, text, chain))
        text = messageText(text::kUnknownItem);
    return text;
}

std::string kindOf(const ItemId& id)
{
    oim::Reply reply;
    if (reply.call(OIMGETITEMTYPE, id) != Code::Ok)
        return messageText(text::kUnknownKind);
    return messageText(static_cast<oim::ItemType>(reply.aux()) == oim::ItemType::Document ? shared::kDocument
                                                                                          : shared::kFolder);
}

enum class Change { Add, Remove };

/// After a failed change of one item: with one item (and one folder) it says so and stops, otherwise it asks.
bool goOnAfterFailure(Change change, win::Window owner, const ItemId& item, const ItemId& folder,
                      bool several, ErrorChain chain)
{
    const std::string kind = kindOf(item);
    const std::string itemText = describe(item, nullptr);
    const std::string folderText = describe(folder, nullptr);
    const Inserts inserts{kind, itemText, folderText};
    if (!several) {
        ErrBox(owner, change == Change::Add ? text::kAddFailed : text::kRemoveFailed, win::box::kOk, 0, chain,
               inserts);
        return false;
    }
    return MsgBox(owner, change == Change::Add ? text::kAddAsk : text::kRemoveAsk,
                  win::box::kYesNo | win::box::kWarning, 0, inserts) == win::BoxAnswer::Yes;
}

bool createFolder(AddRequest& request, const ErrorLog& log)
{
    FolderManagerBlock& block = *request.block;
    const std::optional<u16> folderClass =
        profile::readNumber(profile::Name::SpecialClasses, profile::Name::BlockedClass, log.chain());
    if (!folderClass)
        return log.failure(1, called::kLibProfileReadById, shared::kProfileValueMissing)
            .box(request.objectWindow, text::kFolderNotMade)
            .answer(false);
    oim::Reply reply{log.value()};
    if (reply.call(OIMCREATEITEM, oim::ItemType::Folder, *folderClass, std::span<const oim::AttrValue>{}) !=
        Code::Ok)
        return log.failure(2, {called::kOimCreateItem, reply})
            .box(request.objectWindow, text::kFolderNotMade)
            .answer(false);
    block.idNewFolder = reply.id();
    request.targets.front() = block.idNewFolder;
    block.fNewFolder = true;
    return true;
}

/// Files one item into one target. False when the run is to stop.
bool fileItem(AddRequest& request, const ItemId& target, const ItemId& item, size_t& missing,
              const SelectionHeader& selection, bool& filed, const ErrorLog& log)
{
    FolderManagerBlock& block = *request.block;
    oim::Reply reply{log.value()};
    const Code code = reply.call(OIMADDFOLDERITEM, target, item);
    if (code == Code::Ok || code == Code::AlreadyInFolder) {
        filed = true;
        return true;
    }
    if (code == Code::ItemGone || code == Code::FolderGone) {
        const std::optional<std::string> text = describeItem(request.owner, item);
        if (!text)
            return true;
        const bool allMissing = ++missing == selection.ids.size();
        const StringId message =
            allMissing ? (block.fNewFolder ? text::kItemGoneNewFolder : text::kItemGone) : text::kItemGoneAsk;
        const u32 style =
            allMissing ? win::box::kOk | win::box::kWarning : win::box::kYesNo | win::box::kWarning;
        return MsgBox(request.owner, message, style, 0, {*text}) == win::BoxAnswer::Yes;
    }
    log.failure(3, {called::kOimAddFolderItem, reply});
    const bool several = request.targets.size() > 1 || selection.ids.size() > 1;
    return goOnAfterFailure(Change::Add, request.owner, item, target, several, log.value());
}

void addWorker(std::unique_ptr<AddRequest> request)
{
    FolderManagerBlock& block = *request->block;
    const BlockPtr keep = request->block;
    const kernel::ScopeExit endAll{[&block] { endOperation(block); }};
    const ErrorLog log{fn::kAddWorker, &request->chain};
    const win::MessageQueue queue;
    if (!queue) {
        forgetNewFolder(block);
        block.usBusy = 0;
        return;
    }
    SelectionHeader selection;
    const std::optional<SelectionReply> reply = querySelection(request->owner, selection);
    if (!reply || reply->code != 0) {
        if (!reply)
            log.failure(33, fn::kQuerySelection);
        else
            log.failure(34, {fn::kQuerySelection, reply->code, reply->chain});
        forgetNewFolder(block);
        block.usBusy = 0;
        return;
    }
    if (request->fCreate && !createFolder(*request, log)) {
        block.usBusy = 0;
        return;
    }

    bool filed = false;
    for (const ItemId& target : request->targets) {
        size_t missing = 0;
        for (const ItemId& item : selection.ids) {
            if (stopWanted(block)) {
                block.usBusy = 0;
                return;
            }
            if (item == target)
                continue;
            if (!fileItem(*request, target, item, missing, selection, filed, log)) {
                if (block.fNewFolder)
                    deleteNewFolder(block, log.chain());
                block.usBusy = 0;
                return;
            }
        }
    }
    if (block.fNewFolder && !filed) {
        deleteNewFolder(block, log.chain());
        block.usBusy = 0;
        return;
    }
    if (request->fShow)
        showFiledFolders(*request, selection.ids);
    else
        block.usBusy = 0;
}

void removeWorker(std::unique_ptr<RemoveRequest> request)
{
    FolderManagerBlock& block = *request->block;
    // The count goes before the claim: an operation started once the claim is given up keeps its own count.
    const kernel::ScopeExit endAll{[&block] {
        block.usBusy = 0;
        endOperation(block);
    }};
    const ErrorLog log{fn::kRemoveWorker, &request->chain};
    const win::MessageQueue queue;
    if (!queue)
        return;
    const win::Window owner = request->objectWindow.parent();
    SelectionHeader selection;
    const std::optional<SelectionReply> reply = querySelection(owner, selection);
    if (!reply) {
        log.failure(33, fn::kQuerySelection);
        return;
    }
    if (reply->code != 0) {
        log.failure(34, {fn::kQuerySelection, reply->code, reply->chain});
        return;
    }

    std::vector<ItemResultEntry> removed;
    for (const ItemId& item : selection.ids) {
        if (stopWanted(block))
            return;
        oim::Reply call{log.value()};
        const Code code = call.call(OIMREMOVEFOLDERITEM, request->idFolder, item);
        if (code == Code::Ok || code == Code::FolderLinkGone || code == Code::ItemGone ||
            code == Code::FolderGone || code == Code::NotInFolder) {
            removed.push_back({ItemResult::RemovedFromFolder, item});
            continue;
        }
        log.failure(1, {called::kOimRemoveFolderItem, call});
        if (!goOnAfterFailure(Change::Remove, request->objectWindow, item, request->idFolder,
                              selection.ids.size() > 1, log.value()))
            return;
    }
    sendItemResults(owner, removed);
}

/// The client windows of the visible list frames of the desktop, the owner's own left out.
std::vector<win::Window> openLists(win::Window ownerFrame)
{
    std::vector<win::Window> lists;
    for (const win::Frame& frame : framesWithClient(kListWindowClass)) {
        if (frame.isVisible() && frame != ownerFrame)
            lists.push_back(frame.client());
    }
    return lists;
}

bool reuseWanted(win::Window ownerFrame)
{
    const win::Menu menu = win::Frame{ownerFrame}.menu();
    return menu && menu.isItemChecked(listmenu::kReuseLists);
}

void showInChosen(win::Window chosen, const std::vector<ItemId>& selection)
{
    const win::Frame frame = win::Frame::around(chosen);
    if (frame.isMinimized())
        frame.restore();
    if (frame.isVisible())
        frame.activate();
    std::vector<ItemResultEntry> added;
    for (const ItemId& id : selection)
        added.push_back({ItemResult::AddedToFolder, id});
    sendItemResults(chosen, added);
}

void removeSlot(FolderManagerBlock& block, win::Window list)
{
    if (auto slot = std::ranges::find(block.listWindows, list); slot != block.listWindows.end())
        *slot = {};
}

void listFailure(win::Window objectWindow, FolderManagerBlock& block, ListRecordPtr record, StringId calledId)
{
    ErrorChain chain = record->chain;
    if (lists::release(objectWindow, record->code) != 0) {
        ErrorLog{fn::kListFailure, &chain}.failure(1, {calledId, record->code, record->chain},
                                                   calledId == called::kLobjCreate ? text::kFolderNotMade
                                                                                   : text::kListFillFailed);
    }
    if (block.fNewFolder)
        deleteNewFolder(block, &chain);
    if (calledId == called::kLobjOpen && std::ranges::count(block.listWindows, record->list) != 0) {
        record->list.post(win::msg::kClose);
        removeSlot(block, record->list);
    }
    --block.usBusy;
}

} // namespace

void deleteNewFolder(FolderManagerBlock& block, ErrorChain* chain)
{
    oim::Reply reply{chain ? *chain : 0};
    if (reply.call(OIMDELETEITEM, block.idNewFolder) != Code::Ok)
        ErrorLog{fn::kDeleteNewFolder, chain}.failure(1, {called::kOimDeleteItem, reply});
    forgetNewFolder(block);
}

void startAdd(win::Window objectWindow, std::unique_ptr<AddRequest> request)
{
    if (!request)
        return;
    const BlockPtr block = request->block;
    if (StartThread(addWorker, kWorkerStack, std::move(request)) != kNoThread)
        return;
    ErrorLog log{fn::kStartAdd};
    log.failure(1, {called::kStartThread, kNoThread}).box(objectWindow, failureText(*block));
    --block->usBusy;
    endOperation(*block);
}

void fileIntoNewFolder(win::Window objectWindow, const BlockPtr& block)
{
    auto request = std::make_unique<AddRequest>(AddRequest{
        .objectWindow = objectWindow,
        .owner = objectWindow.parent(),
        .block = block,
        .targets = {ItemId{}},
        .fCreate = true,
        .fShow = true,
    });
    ++block->usBusy;
    if (!objectWindow.post({{}, kStartAdd, request.release()}, dropAddRequest)) {
        --block->usBusy;
        endOperation(*block);
    }
}

void removeFromFolder(win::Window objectWindow, const BlockPtr& block, const ItemId* idFolder)
{
    if (!idFolder ||
        MsgBox(objectWindow, text::kRemoveConfirm,
               win::box::kYesNo | win::box::kWarning | win::box::kSecondIsDefault) == win::BoxAnswer::No) {
        endOperation(*block);
        return;
    }
    auto request = std::make_unique<RemoveRequest>(RemoveRequest{
        .idFolder = *idFolder,
        .objectWindow = objectWindow,
        .block = block,
    });
    ++block->usBusy;
    if (StartThread(removeWorker, kWorkerStack, std::move(request)) != kNoThread)
        return;
    ErrorLog log{fn::kRemoveCommand};
    log.failure(1, {called::kStartThread, kNoThread}).box(objectWindow, text::kRemoveNotStarted);
    --block->usBusy;
    endOperation(*block);
}

void showFiledFolders(const AddRequest& request, const std::vector<ItemId>& selection)
{
    FolderManagerBlock& block = *request.block;
    block.usBusy = static_cast<u16>(request.targets.size());
    if (request.targets.empty())
        return;
    const win::Window ownerFrame = request.owner.parent();
    std::vector<win::Window> found = openLists(ownerFrame);
    std::vector<bool> shown(request.targets.size(), false);

    bool allShown = true;
    win::Window chosen;
    if (!block.fNewFolder && !found.empty() && reuseWanted(ownerFrame)) {
        for (size_t t = 0; t < request.targets.size(); ++t) {
            const auto showing = std::ranges::find_if(found, [&](win::Window list) {
                ContainerRecord record;
                return queryContainer(list, record) && record.id == request.targets[t];
            });
            if (showing == found.end()) {
                allShown = false;
                continue;
            }
            shown[t] = true;
            if (!chosen)
                chosen = *showing;
            found.erase(showing);
            --block.usBusy;
        }
        if (allShown && chosen) {
            showInChosen(chosen, selection);
            return;
        }
    }

    for (size_t t = 0; t < request.targets.size(); ++t) {
        if (shown[t])
            continue;
        ListRecordPtr record = kernel::makeSegment<ListRecord>();
        if (!record) {
            if (block.fNewFolder)
                deleteNewFolder(block, nullptr);
            block.usBusy = 0;
            return;
        }
        *record = {.list = request.objectWindow, .id = request.targets[t], .chain = request.chain};
        const u16 created =
            lists::create(request.objectWindow, block.usUserNumber, kListCreated, record.get());
        if (created == 0) {
            record.release(); // The list-object library hands it back with kListCreated.
            continue;
        }
        if (lists::release(request.objectWindow, record->code) != 0) {
            ErrorChain chain = record->chain;
            ErrorLog{fn::kAddWorker, &chain}.failure(7, {called::kLobjCreate, created, record->chain});
        }
        const auto unmade =
            static_cast<u16>(std::count(shown.begin() + static_cast<std::ptrdiff_t>(t), shown.end(), false));
        block.usBusy -= unmade;
        if (block.fNewFolder)
            deleteNewFolder(block, nullptr);
        return;
    }
}

win::Answer listCreated(win::Window objectWindow, FolderManagerBlock& block, const win::Message& message)
{
    ListNotice notice = ListNotice::take(message);
    if (!notice.record)
        return 0;
    if (notice.code != 0) {
        listFailure(objectWindow, block, std::move(notice.record), called::kLobjCreate);
        return 0;
    }
    if (auto slot = std::ranges::find(block.listWindows, win::Window{}); slot != block.listWindows.end())
        *slot = notice.record->list;
    ListRecord* record = notice.record.get();
    if (lists::open(objectWindow, record->list, record->id, ListDisplay::ListOnly, kListFilled, record) ==
        0) {
        notice.record.release(); // Back with kListFilled.
        return 0;
    }
    listFailure(objectWindow, block, std::move(notice.record), called::kLobjOpen);
    return 0;
}

win::Answer listFilled(win::Window objectWindow, FolderManagerBlock& block, const win::Message& message)
{
    ListNotice notice = ListNotice::take(message);
    if (!notice.record)
        return 0;
    if (static_cast<i16>(notice.record->code) >= static_cast<i16>(kFirstListFailure)) {
        listFailure(objectWindow, block, std::move(notice.record), called::kLobjOpen);
        return 0;
    }
    --block.usBusy;
    removeSlot(block, notice.record->list);
    return 0;
}

} // namespace lumaris::folders
