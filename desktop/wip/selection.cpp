/*
 * Turns the list window's selection into block state and then into greyed or offered menu
 * commands. A menu initialisation first refreshes the selection, its container and the state flags
 * of its items, and only then works out the command states, which read what the refresh left in
 * the ProcessBlock. If either stage does not complete, the whole menu is greyed. Failures go to
 * the caller's error chain through ErrorLog.
 */
#include "desktop/wip/selection.h"

#include "desktop/common/error_log.h"
#include "desktop/wip/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"
#include "platform/kernel/text.h"

namespace lumaris::wip {
namespace {

// Indexed by Command, so the order must match that enum exactly: Priority is 3, and entry 3 is
// kSetPriority. A mismatch would still compile but grey the wrong menu item.
constexpr std::array<u16, kCommandCount> kMenuIds = {
    listmenu::kForward,          listmenu::kPend,
    listmenu::kActivate,         listmenu::kSetPriority,
    listmenu::kStartWorkflow,    listmenu::kChangeWorkflow,
    listmenu::kCompleteWorkflow, listmenu::kRemoveFromWorkflow,
    listmenu::kCheckIn,          listmenu::kCheckOut,
    listmenu::kActivityLog,      listmenu::kRemoveFromWorkbasket,
};

size_t at(Command command)
{
    return static_cast<size_t>(command);
}

void set(MenuStates& states, Command command, bool greyed)
{
    states[at(command)] = greyed;
}

/// Every change of the item, but not checking it in or out, nor its logs.
void greyOperations(MenuStates& states)
{
    for (size_t i = 0; i < kCommandCount; ++i)
        if (i != at(Command::CheckIn) && i != at(Command::CheckOut) && i != at(Command::Logs))
            states[i] = true;
}

// The two menus share one set of states but touch disjoint commands: a folder menu gets
// RemoveBasket alone, the process menu all the others.
void apply(win::Window menu, RefreshMode mode, const MenuStates& states)
{
    if (mode == RefreshMode::FolderMenu) {
        LibMenuEnableItem(menu, listmenu::kRemoveFromWorkbasket, states[at(Command::RemoveBasket)]);
        return;
    }
    for (size_t i = 0; i < kCommandCount; ++i)
        if (i != at(Command::RemoveBasket))
            LibMenuEnableItem(menu, kMenuIds[i], states[i]);
    // This menu item has no Command of its own and is not in kMenuIds, so it follows the Logs
    // state here.
    LibMenuEnableItem(menu, listmenu::kActivityLogIfAvailable, states[at(Command::Logs)]);
}

// Prefers the container the owner shows, but only if the item manager says it is a workbasket. For
// an empty id or another item type, the owner is asked for its workbasket instead. Nothing is
// returned when the container query or the type look-up fails, and both are logged.
std::optional<ItemId> findContainer(const ProcessBlock& block, ErrorLog& log)
{
    ContainerRecord shown;
    if (!queryContainer(block.owner, shown))
        return log.failure(4, called::kSendMessage, kOwnerContainerFailed).answer(std::nullopt);
    if (shown.id.empty())
        return queryWorkbasket(block.owner);

    oim::Reply type{log.value()};
    if (type.call(OIMGETITEMTYPE, shown.id) != Code::Ok)
        return log.returning(1).failure(3, {called::kOimGetItemType, type}).answer(std::nullopt);
    if (static_cast<oim::ItemType>(type.aux()) == oim::ItemType::Workbasket)
        return shown.id;
    return queryWorkbasket(block.owner);
}

} // namespace

// Each of the three either-or pairs contributes exactly one bit, so later code can test the
// negative flag directly. A suspended document outside a workflow whose holder starts with '0'
// yields kNotCheckedOut, kNotInWorkflow, kSuspended and kDocument.
u16 stateOf(const oim::ItemInfo& info)
{
    u16 flags = fieldText(info.szHolder).starts_with('0') ? state::kNotCheckedOut : state::kCheckedOut;
    flags |=
        info.usWorkflowState == oim::WorkflowState::InWorkflow ? state::kInWorkflow : state::kNotInWorkflow;
    flags |= info.fSuspended != 0 ? state::kSuspended : state::kNotSuspended;
    if (info.usType == oim::ItemType::Document)
        flags |= state::kDocument;
    return flags;
}

Refresh refreshSelection(ProcessBlock& block, RefreshMode mode, ErrorChain* chain)
{
    // Checked before the release, so a busy block keeps the selection it is working on.
    if (block.busy != 0)
        return Refresh::NothingToDo;
    block.releaseSelection();

    ErrorLog log{fn::kRefresh, chain};
    const auto reply = querySelection(block.owner, block.selection);
    if (!reply)
        return log.failure(1, called::kSendMessage, kOwnerSelectionFailed).answer(Refresh::NothingToDo);
    if (reply->code != 0) {
        block.selection.ids.clear();
        return log.returning(1)
            .failure(2, {called::kSendMessage, reply->code, reply->chain}, kOwnerSelectionFailed)
            .answer(Refresh::Failed);
    }
    if (block.count() == 0)
        return Refresh::NothingToDo;

    // Cleared first, so a failed search does not leave the container of an earlier selection
    // behind.
    LibIdClear(block.idContainer);
    const auto container = findContainer(block, log);
    if (!container) {
        block.releaseSelection();
        return Refresh::Failed;
    }
    block.idContainer = *container;

    // Sized up front so that items[i] always describes id(i), even when an entry is skipped below.
    block.items.assign(block.count(), {});
    oim::Reply info{log.value()};
    for (size_t i = 0; i < block.count(); ++i) {
        const Code code = info.call(OIMGETITEMINFO, block.id(i));
        if (code == Code::ItemGone) {
            // In a multiple selection a vanished item keeps its default state and adds nothing to
            // fsCombined, while the rest go on. Only a single selection ends with ItemGone.
            if (block.count() >= 2)
                continue;
            if (mode == RefreshMode::ProcessMenu)
                block.window.post(msg::kItemGone, i);
            block.items.clear();
            return Refresh::ItemGone;
        }
        if (code != Code::Ok || !info.as<oim::ItemInfo>()) {
            ErrorLog itemLog{fn::kItemState, chain};
            itemLog.returning(1).failure(1, {called::kOimGetItemInfo, info}, kItemInfoFailed,
                                         {block.id(i).text()});
            block.items.clear();
            return Refresh::Failed;
        }
        const auto* found = info.as<oim::ItemInfo>();
        // The holder is copied into a string because the same reply object is used again for the
        // next item.
        block.items[i] = {stateOf(*found), std::string{fieldText(found->szHolder)}, found->usClass};
        block.fsCombined |= block.items[i].flags;
    }
    return Refresh::Done;
}

// A vanished item is told apart from a failure by its answer and is not logged here. In both cases
// code and link carry the look-up's result, and granted stays false.
Access itemAccess(const ProcessBlock& block, const ItemId& item, Inside where, ErrorChain* chain)
{
    ErrorLog log{fn::kItemAccess, chain};
    oim::Reply xref{log.value()};
    Access access;
    const Code code = xref.call(OIMGETITEMXREF, item, oim::XrefKind::Workbasket);
    if (code != Code::Ok) {
        access.code = code;
        access.link = xref.logEntry();
        LibIdClear(access.workbasket);
        if (code == Code::ItemGone) {
            access.answer = Access::Answer::ItemGone;
            return access;
        }
        log.returning(1).failure(1, {called::kOimGetItemXref, xref});
        access.answer = Access::Answer::Failed;
        return access;
    }
    // Zero means the item is in no workbasket, so there is no workbasket right to check and access
    // is granted.
    if (xref.aux() == 0) {
        LibIdClear(access.workbasket);
        access.granted = true;
        return access;
    }
    access.workbasket = xref.id();
    access.granted = mayUseWorkbasket(access.workbasket, block.userLevel, block.userText, where);
    return access;
}

// Starts with everything greyed and opens commands step by step, so an early return leaves the
// later ones greyed. For a single item the order is holder, workbasket access, then the snapshot.
// It also adds kInWorkbasket to the block's flags, so it changes the block as well as reading it.
std::optional<MenuStates> menuStates(ProcessBlock& block, ErrorChain* chain)
{
    MenuStates states = allGreyed();
    if (block.count() == 0 || block.busy != 0)
        return states;

    const Library& library = *block.library;
    // With two or more items their individual states are not consulted. Commands are greyed only
    // where the library has no workbaskets or no workflows at all, so a command offered here may
    // still not suit each item.
    if (block.count() >= 2) {
        states.fill(false);
        for (const Command command : {Command::Forward, Command::Priority, Command::RemoveBasket})
            set(states, command, library.noWorkbaskets());
        for (const Command command :
             {Command::Start, Command::Change, Command::Complete, Command::RemoveFlow})
            set(states, command, library.noWorkflows());
        return states;
    }

    ItemState& item = block.items.front();
    set(states, Command::Logs, false);
    // Three cases: nobody holds the item, so it can be checked out; another user holds it, so only
    // a nonzero userLevel may check it in and nothing else but the logs is offered; or this user
    // holds it and may check it in.
    if (item.holder.empty() || item.holder.starts_with('0')) {
        set(states, Command::CheckOut, false);
    } else if (item.holder != block.userText) {
        set(states, Command::CheckIn, !block.userLevel);
        return states;
    } else {
        set(states, Command::CheckIn, false);
    }

    const Access access = itemAccess(block, block.id(0), Inside::Window, chain);
    if (access.answer != Access::Answer::Done)
        return std::nullopt;
    // Without rights to the workbasket, the check-in or check-out choice made above and the logs
    // remain.
    if (!access.granted)
        return states;

    set(states, Command::Forward, library.noWorkbaskets());
    set(states, Command::Pend, false);
    set(states, Command::Activate, (item.flags & state::kNotSuspended) != 0);
    set(states, Command::Start, library.noWorkflows() || (item.flags & state::kInWorkflow) != 0);
    // Priority and removal need a workbasket to act on. An item in a workflow cannot be removed
    // from its workbasket here.
    if (!access.workbasket.empty()) {
        item.flags |= state::kInWorkbasket;
        block.fsCombined |= state::kInWorkbasket;
        set(states, Command::Priority, false);
        set(states, Command::RemoveBasket, (item.flags & state::kInWorkflow) != 0);
    }

    ErrorLog log{fn::kMenuStates, chain};
    oim::Reply snapshot{log.value()};
    // Unlike a failed access look-up, a missing snapshot still returns states: the nine changing
    // commands are greyed again, while check-in, check-out and logs keep theirs.
    if (snapshot.call(OIMITEMSNAPSHOT, block.id(0)) != Code::Ok || !snapshot.as<oim::ItemSnapshot>()) {
        greyOperations(states);
        return states;
    }
    const auto* stored = snapshot.as<oim::ItemSnapshot>();
    if (stored->fSuspendBarred == 1 || stored->fSuspendBarredByWorkflow == 1)
        set(states, Command::Pend, true);
    // The reverse of the Start rule: where the library has workflows, an item in one gets these
    // three and not Start, and an item outside gets Start alone.
    const bool noFlowCommands = library.noWorkflows() || (item.flags & state::kNotInWorkflow) != 0;
    for (const Command command : {Command::Change, Command::Complete, Command::RemoveFlow})
        set(states, command, noFlowCommands);
    return states;
}

// Menus other than the process menu and the folder range are left untouched and answered with
// Done.
Refresh initMenu(ProcessBlock& block, u16 menuId, win::Window menu, ErrorChain* chain)
{
    RefreshMode mode;
    if (menuId == listmenu::kProcessMenu)
        mode = RefreshMode::ProcessMenu;
    else if (menuId >= listmenu::kFirstFolderMenu && menuId <= listmenu::kLastFolderMenu)
        mode = RefreshMode::FolderMenu;
    else
        return Refresh::Done;

    const Refresh refreshed = refreshSelection(block, mode, chain);
    if (refreshed != Refresh::Done) {
        apply(menu, mode, allGreyed());
        // An empty or busy selection is an ordinary state for a menu, so it is reported as Done
        // once all is greyed; Failed and ItemGone pass through.
        return refreshed == Refresh::NothingToDo ? Refresh::Done : refreshed;
    }
    const auto states = menuStates(block, chain);
    apply(menu, mode, states ? *states : allGreyed());
    return states ? Refresh::Done : Refresh::Failed;
}

} // namespace lumaris::wip
