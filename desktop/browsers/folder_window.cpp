// The folder manager's invisible window: its creation, its messages and the states of the list's menu items.
#include "desktop/browsers/folder_block.h"
#include "desktop/browsers/folder_ids.h"
#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/notices.h"
#include "outside/list-window/list_menus.h"
#include "platform/window/menu.h"

namespace lumaris {
namespace folders {
namespace {

bool isFolderMenu(u16 menuId)
{
    return menuId >= listmenu::kFirstFolderMenu && menuId <= listmenu::kLastFolderMenu;
}

struct MenuStates {
    bool add = false;
    bool addToNew = false;
    bool remove = false;
};

MenuStates menuStates(win::Window objectWindow, const FolderManagerBlock& block, u16 menuId)
{
    const win::Window owner = objectWindow.parent();
    if (!owner || !isFolderMenu(menuId) || block.usBusy != 0 || block.semOperation.isSet())
        return {};
    const ErrorLog log{fn::kMenuStates};
    SelectionHeader selection;
    const std::optional<SelectionReply> reply = querySelection(owner, selection);
    if (!reply)
        return log.failure(1, fn::kQuerySelection).answer(MenuStates{});
    if (reply->code != 0)
        return log.failure(2, {fn::kQuerySelection, reply->code, reply->chain}).answer(MenuStates{});
    if (selection.ids.empty())
        return {};

    MenuStates states{.add = true};
    const UserRights rights = queryRights(owner);
    states.addToNew = rights.fileRoom > 2;
    if (rights.workbaskets > 2 && menuId == listmenu::kFolderMenu) {
        ContainerRecord shown;
        if (!queryContainer(owner, shown)) {
            log.failure(3, {fn::kQueryContainer, shown.code});
        } else {
            const bool selfOnly = selection.ids.size() == 1 && selection.ids.front() == shown.id;
            states.remove = shown.fIsFolder != 0 && !selfOnly;
        }
    }
    return states;
}

void initMenu(win::Window objectWindow, const FolderManagerBlock& block, u16 menuId, win::Window menu)
{
    const MenuStates states = menuStates(objectWindow, block, menuId);
    LibMenuEnableItem(menu, listmenu::kAddToFolder, !states.add);
    LibMenuEnableItem(menu, listmenu::kAddToNewFolder, !states.addToNew);
    LibMenuEnableItem(menu, listmenu::kRemoveFromFolder, !states.remove);
}

win::Answer queryType(win::Window objectWindow, const FolderManagerBlock& block)
{
    if (block.fNewFolder)
        return objectWindow.owner().send(DOCWIN_QUERYTYPE).low();
    return toNumber(OwnerType::FileRoom);
}

win::Answer folderManagerProc(const win::Message& message)
{
    const win::Window window = message.window;
    if (message.id == win::msg::kDestroy) {
        delete window.data<BlockPtr>(kBlockWord);
        window.setWord(kBlockWord, {});
        return win::defaultProc(message);
    }
    const BlockPtr block = blockOf(window);
    if (!block)
        return win::defaultProc(message);

    switch (message.id) {
    case win::msg::kClose:
        if (block->hwndQueryForm)
            block->hwndQueryForm.post(query::kDestroy);
        return win::defaultProc(message);
    case win::msg::kInitMenu:
        initMenu(window, *block, message.first.low(), message.second.as<win::Window>());
        return 0;
    case kFindAndFile:
        claimOperation(*block);
        findAndFile(window, *block);
        return 0;
    case query::kNotice:
        queryNotice(window, *block, message);
        return win::defaultProc(message);
    case kFileIntoNewFolder:
        claimOperation(*block);
        fileIntoNewFolder(window, block);
        return 0;
    case kRemoveFromFolder:
        claimOperation(*block);
        removeFromFolder(window, block, message.first.as<const ItemId*>());
        return 0;
    case kStartAdd:
        startAdd(window, std::unique_ptr<AddRequest>{message.first.as<AddRequest*>()});
        return 0;
    case kListCreated:
        return listCreated(window, *block, message);
    case kListFilled:
        return listFilled(window, *block, message);
    case selection::kSelectionReady: {
        const WaitPointer wait;
        selectionReady(window, *block, message.first.low());
        return 0;
    }
    case DOCWIN_QUERYSTATE:
        return makeReply(block->usBusy > 0 ? WindowState::Busy : WindowState::Unchanged);
    case DOCWIN_CLOSE:
        if (block->usBusy > 0)
            endOperation(*block);
        return makeReply(Outcome::Done);
    case DOCWIN_QUERYTYPE:
        return queryType(window, *block);
    default:
        return win::defaultProc(message);
    }
}

} // namespace

StringId failureText(const FolderManagerBlock& block)
{
    return block.fNewFolder ? text::kNewFolderFailed : text::kFindFailed;
}

} // namespace folders

using namespace folders;

extern "C" win::Window FOLDERMGRINIT(win::Window owner, ErrorChain* pChain, u16 usUserNumber)
{
    const ErrorLog log{fn::kInit, pChain};
    auto block = std::make_shared<FolderManagerBlock>();
    block->usUserNumber = usUserNumber;
    SelInit(block.get());

    if (!win::registerClass(kWindowClass, {folderManagerProc, 0, 2 * sizeof(u32)}))
        return log.failure(1, {called::kRegisterClass, win::lastError()}).answer(win::Window{});
    if (!win::registerClass(selection::kHeaderClass,
                            {SelHeaderWndProc, win::style::kSizeRedraw, sizeof(u32)}))
        return log.failure(2, {called::kRegisterClass, win::lastError()}).answer(win::Window{});
    const win::Window window =
        win::createWindow({.className = kWindowClass, .parent = owner, .owner = owner, .behind = true});
    if (!window)
        return log.failure(3, {called::kCreateWindow, win::lastError()}).answer(win::Window{});
    block->objectWindow = window;
    if (!window.setWord(kBlockWord, new BlockPtr{std::move(block)})) {
        window.destroy();
        return log.failure(4, called::kSetWindowWord).answer(win::Window{});
    }
    return window;
}

} // namespace lumaris
