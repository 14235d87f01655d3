// The dialogs of the work-in-process commands but the pend dialogs: forward, priority, start and change,
// and the plain confirmations. Each procedure is a short dispatch; what a dialog reads and writes is in
// the block that it gets.
#include "desktop/wip/dialogs.h"

#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/dialog_parts.h"
#include "desktop/wip/exit_calls.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/item_questions.h"
#include "desktop/wip/process_window.h"
#include "outside/desktop-common/items.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"

namespace lumaris::wip {
namespace {

using namespace dialogparts;

/// Posted by the forward dialog to itself, to open the completion dialog once it shows.
constexpr win::MessageId kAskToComplete = win::msg::kUser + 1;

// Forward

void forwardOkRule(win::Window dialog, const ProcessBlock& block)
{
    // For one item Go needs a workbasket and a priority. For several a workbasket is enough: with
    // 3 items and an empty priority Go is enabled, and forwardOk then stores -1.
    enable(dialog, kForwardOk,
           hasText(dialog, kForwardWorkbasket) && (block.count() != 1 || hasText(dialog, kForwardPriority)));
}

// Works in a fixed order: the list of workbaskets first, then the priority, then the next
// workbasket of the workflow, and last the class exit, which may replace that proposal. False
// makes the caller end the dialog with kDialogInitFailed. A stop by the exit gives true, because
// the dialog has then been ended here already.
bool initForward(win::Window dialog, ProcessBlock& block, u16& fComplete)
{
    block.fsOptions = 0;
    win::EntryField{control(dialog, kForwardPriority)}.setLimit(kPriorityChars);
    applyCheckIn(dialog, kForwardCheckIn, block);
    check(dialog, kForwardActivate, false);
    // Only a single item that is not suspended disables the box. Among several items some may be
    // suspended, so it stays available for them.
    enable(dialog, kForwardActivate,
           !(block.count() == 1 && (block.items[0].flags & state::kNotSuspended) != 0));
    if (!fillWorkbaskets(dialog, kForwardWorkbasket, block))
        return false;

    // Cleared at once, since the exit gets this id even when no workflow proposes a workbasket.
    ItemId proposed;
    LibIdClear(proposed);
    if (block.count() == 1) {
        const ItemState& item = block.items[0];
        bool failed = false;
        std::optional<u16> priority;
        // A priority that cannot be read counts as none here, so the class's default steps in. The
        // priority dialog ends on the same failure.
        if ((item.flags & state::kInWorkbasket) != 0)
            priority = storedPriority(block, fn::kForwardInit, 1, failed);
        // A value out of range would be refused by readPriority when the user presses Go, so it is
        // dropped and the default gets its turn.
        if (priority && (*priority < kLowestPriority || *priority > kHighestPriority))
            priority.reset();
        if (!priority)
            if (const auto fallback = block.library->defaultPriority(item.usClass, Inside::Window, nullptr)) {
                // The block takes the default whatever it is, but the field shows it only within
                // the range. A default of 0 leaves the field empty, and Go stays disabled until
                // the user types a priority; forwardOk then overwrites the block's value.
                block.sPriority = static_cast<i16>(*fallback);
                if (*fallback >= kLowestPriority && *fallback <= kHighestPriority)
                    priority = fallback;
            }
        if (priority)
            control(dialog, kForwardPriority).setText(std::to_string(*priority));

        if ((item.flags & state::kInWorkflow) != 0) {
            ErrorLog log{fn::kForwardInit};
            oim::Reply next{log.value()};
            // A failed call is only logged, and the dialog opens without a proposal. When the call
            // succeeds, a count of 1 brings the next workbasket, and anything else means that the
            // workflow has no further one.
            if (next.call(OIMNEXTWORKBASKETINWORKFLOW, block.id(0)) != Code::Ok)
                log.failure(2, {called::kOimNextWorkbasketInWorkflow, next});
            else if (next.aux() == 1)
                proposed = next.id();
            else
                fComplete = 1;
        }
    }

    ErrorChain chain = 0;
    switch (
        callClassExit(block, OwnerLink::of(block.owner), ExitType::Forward, proposed, fComplete, &chain)) {
    case ClassExitAnswer::GoOn:
        break;
    case ClassExitAnswer::Stop:
        win::Dialog{dialog}.end(kForwardCancel);
        return true;
    default:
        return false;
    }
    // Selected only now, because the exit may have put another workbasket in place of the
    // workflow's.
    if (!proposed.empty())
        selectWorkbasket(dialog, kForwardWorkbasket, proposed);
    // Comes after the fields have been filled, since the rule reads their text.
    forwardOkRule(dialog, block);
    return true;
}

/// The item is at the end of its workflow: offer to complete it instead.
void askToComplete(win::Window dialog, ProcessBlock& block)
{
    // The completion dialog is owned by the forward dialog, so the frame is disabled separately
    // while it runs. It is enabled again before the answer is looked at, so that no return below
    // leaves it disabled.
    const win::Window frame = block.owner.parent();
    frame.disable();
    const int ended = runDesktopDialog(kCompleteDialog, WIPREMOVEFLOWDLGPROC, dialog, &block);
    frame.enable();
    // Back to the forward dialog, which stays open and can still be used for an ordinary forward.
    if (ended == kCompleteCancel)
        return;
    ErrorChain chain = 0;
    ErrorLog log{fn::kCompleteFromForward, &chain};
    if (ended != kCompleteOk) {
        // The Process window shows the forward's failure once this dialog has ended so.
        log.failure(2, {called::kRunDialog, ended}, kForwardFailed);
        win::Dialog{dialog}.end(kDialogInitFailed);
        return;
    }
    // Changed only after the completion dialog has ended, because its procedure picks its title
    // and text by the command still being forward. When the worker does not start, the command is
    // set back.
    block.command = listmenu::kCompleteWorkflow;
    const auto holder = blockOf(block.window);
    if (!holder || !startWorker(holder, fn::kCompleteFromForward, &chain)) {
        block.command = listmenu::kForward;
        win::Dialog{dialog}.end(kDialogInitFailed);
        return;
    }
    // Ends as a cancel, since the worker for the completion has already been started and the go id
    // would stand for a forward.
    win::Dialog{dialog}.end(kForwardCancel);
}

// Each refused entry shows a message, puts the focus on its field and leaves the dialog open. The
// dialog ends with its go id only once the workbasket, the priority and the options are all in the
// block.
void forwardOk(win::Window dialog, ProcessBlock& block)
{
    block.fsOptions = 0;
    const WorkbasketEntry* target = chosenWorkbasket(dialog, kForwardWorkbasket);
    if (!target) {
        MsgBox(dialog, kNoWorkbasket, kInputBox);
        control(dialog, kForwardWorkbasket).setFocus();
        return;
    }
    block.idTarget = target->id;
    if (block.count() > 1 && !hasText(dialog, kForwardPriority)) {
        // Marks that no priority was typed; it cannot be mistaken for a typed one, as those start
        // at 1.
        block.sPriority = -1;
    } else {
        // A single item gets here even with an empty field, and so does any typed text. With 2
        // items and the text 0, for example, the range message appears instead of the -1 above.
        const auto priority = readPriority(dialog, kForwardPriority);
        if (!priority) {
            MsgBox(dialog, kPriorityRange, kInputBox);
            control(dialog, kForwardPriority).setFocus();
            return;
        }
        block.sPriority = static_cast<i16>(*priority);
    }
    if (isChecked(dialog, kForwardCheckIn))
        block.fsOptions |= option::kCheckIn;
    if (isChecked(dialog, kForwardActivate))
        block.fsOptions |= option::kActivate;
    win::Dialog{dialog}.end(kForwardOk);
}

// Start and change

void proposeWorkflow(win::Window dialog, ProcessBlock& block)
{
    // Needs a block with an item, since it reads the first one's class; the start dialog calls it
    // for exactly one. Nothing here stops the dialog: without a proposal the user chooses from the
    // list.
    ErrorLog log{fn::kDefaultWorkflow};
    const oim::ClassId classId = block.items[0].usClass;
    const auto proposed = block.library->defaultWorkflow(classId, Inside::Window, log.chain());
    if (!proposed) {
        ErrorLog dialogLog{fn::kStartDialog};
        dialogLog.failure(2, fn::kDefaultWorkflow);
        return;
    }
    // Zero means that the class has no default workflow, which is not an error and is not logged.
    if (*proposed == 0)
        return;
    // The list must have been filled before, for the default is searched among its items, whose
    // handles carry the workflow ids.
    const win::ComboBox list{control(dialog, kStartList)};
    for (int i = 0; i < list.count(); ++i)
        if (list.itemHandle(i).as<oim::WorkflowId>() == *proposed) {
            list.select(i);
            // The text is set besides the selection because both the rule for Go and chosen() go
            // by the text that the control shows.
            list.setText(list.itemText(i));
            return;
        }
    // The class names a workflow that the list lacks, such as 7 when the list has only 3 and 5.
    // This is logged, and no item is selected.
    log.failure(1, {}, kDefaultWorkflowMissing, {classId});
}

void startOk(win::Window dialog, ProcessBlock& block)
{
    block.fsOptions = 0;
    // This dialog has no field for a priority, so a value left in the block must not pass for a
    // typed one.
    block.sPriority = -1;
    // Go is enabled by any text, but only the whole name of a listed workflow counts as a choice.
    // Half a name therefore gets as far as this message.
    const auto workflow = chosen(dialog, kStartList);
    if (!workflow) {
        MsgBox(dialog, kNoWorkflow, kInputBox);
        return;
    }
    block.usWorkflow = workflow->as<oim::WorkflowId>();
    if (isChecked(dialog, kStartCheckIn))
        block.fsOptions |= option::kCheckIn;
    win::Dialog{dialog}.end(kStartOk);
}

void changeOk(win::Window dialog, ProcessBlock& block)
{
    // Cleared on each press, because the options are set before the checks below can refuse.
    // Otherwise a box that was ticked at a refused press and unticked afterwards would still
    // count.
    block.fsOptions = 0;
    if (isChecked(dialog, kChangeCheckIn))
        block.fsOptions |= option::kCheckIn;
    if (isChecked(dialog, kChangeRoute))
        block.fsOptions |= option::kRoute;
    const auto workflow = chosen(dialog, kChangeList);
    if (!workflow) {
        MsgBox(dialog, kNoWorkflow, kInputBox);
        return;
    }
    block.usWorkflow = workflow->as<oim::WorkflowId>();
    const win::Dialog ending{dialog};
    // Several items go on without a look at their present workflows; only a single item is checked
    // below.
    if (block.count() > 1) {
        ending.end(kChangeOk);
        return;
    }
    // A close of the list while the dialog was up has taken the selection away.
    if (block.count() == 0) {
        ending.end(kChangeCancel);
        return;
    }

    ErrorLog log{fn::kChangeOk};
    // findWorkflow below looks the item's present workflow up among these, so the check cannot go
    // on without them.
    if (!block.library->workflows(log.chain())) {
        ending.end(kDialogInitFailed);
        return;
    }
    oim::Reply info{log.value()};
    const Code code = info.call(OIMGETITEMINFO, block.id(0));
    // An item that has disappeared gets a notice instead of a logged failure, and the dialog ends
    // as cancelled because nothing is left to change.
    if (code == Code::ItemGone) {
        noticeItemGone(block, OwnerLink::of(block.owner), block.id(0));
        ending.end(kChangeCancel);
        return;
    }
    // A reply that succeeds but holds no item information is a failure too; this test must stay
    // ahead of the dereference below.
    if (code != Code::Ok || !info.as<oim::ItemInfo>()) {
        log.failure(1, {called::kOimGetItemInfo, info});
        ending.end(kDialogInitFailed);
        return;
    }
    const oim::WorkflowId present = info.as<oim::ItemInfo>()->usWorkflow;
    // Zero means that the item is in no workflow. With a present workflow of 4 that the library
    // knows, the dialog ends with Go; with 0, or with a 4 that it does not know, the message
    // appears and the dialog stays open. Only the unknown one is logged.
    if (present != 0) {
        if (block.library->findWorkflow(present)) {
            ending.end(kChangeOk);
            return;
        }
        log.failure(3, called::kOimReadItemAttr, kWorkflowMissing, {block.id(0).text()});
    }
    MsgBox(dialog, kNoWorkflow, kInputBox);
}

// The plain confirmations: remove from the workbasket or the workflow, and complete

struct Confirmation {
    // A `remove` of 0 says that the template has no such box, so it has to be tested before the
    // control is used. The `ok` id also identifies the template and must differ between the rows.
    u16 dialog, checkIn, remove, icon, ok, cancel;
    StringId function;
};

// The first row also serves as the fallback of confirmationOf.
constexpr Confirmation kConfirmations[] = {
    {kRemoveBasketDialog, kRemoveBasketCheckIn, 0, kRemoveBasketIcon, kRemoveBasketOk, kRemoveBasketCancel,
     fn::kRemoveBasketDialog},
    {kRemoveFlowDialog, kRemoveFlowCheckIn, kRemoveFlowRemove, kRemoveFlowIcon, kRemoveFlowOk,
     kRemoveFlowCancel, fn::kRemoveFlowDialog},
    {kCompleteDialog, kCompleteCheckIn, kCompleteRemove, kCompleteIcon, kCompleteOk, kCompleteCancel,
     fn::kCompleteDialog},
};

// Recognises the template by which go button exists in the window: 2122, 2202 or 2192. It needs no
// block, so it also works for messages that come before the block is stored. The fallback covers
// messages that arrive while none of the buttons exists.
const Confirmation& confirmationOf(win::Window dialog)
{
    for (const Confirmation& confirmation : kConfirmations)
        if (control(dialog, confirmation.ok))
            return confirmation;
    return kConfirmations[0];
}

} // namespace

bool offersCheckIn(const ProcessBlock& block)
{
    // An empty block gets no offer, and the holder is asked about only when item 0 is the sole
    // one.
    return block.count() > 1 || (block.count() == 1 && block.heldByUser(0));
}

// The go id returned here is the one that the procedure ends with on success, so the two must be
// changed together.
std::optional<CommandDialog> dialogFor(u16 command, const ProcessBlock& block)
{
    switch (command) {
    case listmenu::kForward:
        return CommandDialog{kForwardDialog, WIPFORWARDDLGPROC, kForwardOk};
    case listmenu::kPend:
        if ((block.fsCombined & state::kDocument) != 0)
            return CommandDialog{kPendDocDialog, WIPPENDDOCDLGPROC, kPendDocOk};
        return CommandDialog{kPendFolderDialog, WIPPENDFLDDLGPROC, kPendFolderOk};
    case listmenu::kSetPriority:
        return CommandDialog{kPriorityDialog, WIPSETPRIORITYDLGPROC, kPriorityOk};
    case listmenu::kRemoveFromWorkbasket:
        return CommandDialog{kRemoveBasketDialog, WIPREMOVEBSKTDLGPROC, kRemoveBasketOk};
    case listmenu::kStartWorkflow:
        return CommandDialog{kStartDialog, WIPSTARTFLOWDLGPROC, kStartOk};
    case listmenu::kChangeWorkflow:
        return CommandDialog{kChangeDialog, WIPCHANGEFLOWDLGPROC, kChangeOk};
    case listmenu::kRemoveFromWorkflow:
        return CommandDialog{kRemoveFlowDialog, WIPREMOVEFLOWDLGPROC, kRemoveFlowOk};
    case listmenu::kCompleteWorkflow:
        // Shares its procedure with the removal from the workflow; the template id makes the
        // difference.
        return CommandDialog{kCompleteDialog, WIPREMOVEFLOWDLGPROC, kCompleteOk};
    default:
        return std::nullopt;
    }
}

} // namespace lumaris::wip

using namespace lumaris;
using namespace lumaris::wip;
using namespace lumaris::wip::dialogparts;

win::Answer WIPFORWARDDLGPROC(const win::Message& message)
{
    const win::Window dialog = message.window;
    constexpr Ids ids{kForwardOk, kForwardCancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, fn::kForwardDialog))
            return 0;
        const WaitPointer wait;
        u16 fComplete = 0;
        if (!initForward(dialog, *blockIn(dialog), fComplete)) {
            win::Dialog{dialog}.end(kDialogInitFailed);
            return 0;
        }
        // The flag is 1 when the workflow has no next workbasket, unless the class exit changed
        // it, and the exit can also set it by itself.
        if (fComplete == 1)
            dialog.post(kAskToComplete);
        place(dialog);
        control(dialog, kForwardWorkbasket).setFocus();
        return 1;
    }
    // Messages can arrive before the initialisation has stored the block; they get only the common
    // handling.
    ProcessBlock* block = blockIn(dialog);
    if (!block)
        return common(message, ids);
    if (message.id == kAskToComplete) {
        askToComplete(dialog, *block);
        return 0;
    }
    if (isChange(message)) {
        forwardOkRule(dialog, *block);
        return 0;
    }
    if (message.id == win::msg::kCommand && win::CommandEvent::from(message).id == kForwardOk) {
        forwardOk(dialog, *block);
        return 0;
    }
    if (tabKeys(message, kForwardOk, kForwardCancel, kForwardWorkbasket, kForwardPriority))
        return 1;
    return common(message, ids);
}

win::Answer WIPSETPRIORITYDLGPROC(const win::Message& message)
{
    const win::Window dialog = message.window;
    constexpr Ids ids{kPriorityOk, kPriorityCancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, fn::kPriorityDialog))
            return 0;
        const WaitPointer wait;
        ProcessBlock& block = *blockIn(dialog);
        block.fsOptions = 0;
        win::EntryField{control(dialog, kPriorityField)}.setLimit(kPriorityChars);
        // For several items the field starts empty, since they need not share one priority.
        if (block.count() == 1) {
            bool failed = false;
            const auto priority = storedPriority(block, fn::kPriorityDialog, 1, failed);
            // Failure and absence differ here: a priority that cannot be read ends the dialog,
            // while an item without one just leaves the field empty.
            if (failed) {
                win::Dialog{dialog}.end(kDialogInitFailed);
                return 0;
            }
            if (priority)
                control(dialog, kPriorityField).setText(std::to_string(*priority));
        }
        // The rule looks only at whether there is text, so it serves this entry field as well as a
        // combination box.
        comboOkRule(dialog, kPriorityField, kPriorityOk);
        place(dialog);
        control(dialog, kPriorityField).setFocus();
        return 1;
    }
    ProcessBlock* block = blockIn(dialog);
    if (!block)
        return common(message, ids);
    if (isChange(message)) {
        comboOkRule(dialog, kPriorityField, kPriorityOk);
        return 0;
    }
    if (message.id == win::msg::kCommand && win::CommandEvent::from(message).id == kPriorityOk) {
        if (const auto priority = readPriority(dialog, kPriorityField)) {
            block->sPriority = static_cast<i16>(*priority);
            win::Dialog{dialog}.end(kPriorityOk);
        } else {
            // The block keeps its old priority and the dialog stays open for another try.
            MsgBox(dialog, kPriorityRange, kInputBox);
        }
        return 0;
    }
    if (tabKeys(message, kPriorityOk, kPriorityCancel, kPriorityField, kPriorityField))
        return 1;
    return common(message, ids);
}

/// Serves the three confirmations; the template tells which one it shows.
win::Answer WIPREMOVEFLOWDLGPROC(const win::Message& message)
{
    const win::Window dialog = message.window;
    // Found anew for each message, so nothing has to be kept between the calls.
    const Confirmation& confirmation = confirmationOf(dialog);
    const Ids ids{confirmation.ok, confirmation.cancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, confirmation.function))
            return 0;
        ProcessBlock& block = *blockIn(dialog);
        block.fsOptions = 0;
        applyCheckIn(dialog, confirmation.checkIn, block);
        // The box starts ticked, so a plain Go also takes the item out of its workbasket unless
        // the user unticks it.
        if (confirmation.remove != 0) {
            check(dialog, confirmation.remove, true);
            enable(dialog, confirmation.remove, true);
        }
        showIcon(dialog, confirmation.icon);
        // The command is still forward only when askToComplete opened this dialog, so the texts
        // then put the completion as a question from the forward.
        if (confirmation.dialog == kCompleteDialog && block.command == listmenu::kForward) {
            dialog.setText(block.library->texts().completeTitle);
            control(dialog, kCompleteText)
                .setText(block.count() > 1 ? block.library->texts().completeSeveral
                                           : block.library->texts().completeOne);
        }
        place(dialog);
        // The focus goes to the first control that can be used: the check-in box when enabled,
        // else the remove box, else Go. The removal from the workbasket has no remove box and goes
        // straight from check-in to Go.
        control(dialog, control(dialog, confirmation.checkIn).isEnabled() ? confirmation.checkIn
                        : confirmation.remove != 0                        ? confirmation.remove
                                                                          : confirmation.ok)
            .setFocus();
        return 1;
    }
    ProcessBlock* block = blockIn(dialog);
    if (block && message.id == win::msg::kCommand && win::CommandEvent::from(message).id == confirmation.ok) {
        // The bits are only added: the initialisation cleared them, and this press ends the
        // dialog, so they are collected once.
        if (isChecked(dialog, confirmation.checkIn))
            block->fsOptions |= option::kCheckIn;
        if (confirmation.remove != 0 && isChecked(dialog, confirmation.remove))
            block->fsOptions |= option::kRemoveFromWorkbasket;
        win::Dialog{dialog}.end(confirmation.ok);
        return 0;
    }
    return common(message, ids);
}

win::Answer WIPREMOVEBSKTDLGPROC(const win::Message& message)
{
    // The shared procedure finds the right row by the go button of the template, so nothing needs
    // to be passed on about which dialog this is.
    return WIPREMOVEFLOWDLGPROC(message);
}

win::Answer WIPSTARTFLOWDLGPROC(const win::Message& message)
{
    const win::Window dialog = message.window;
    constexpr Ids ids{kStartOk, kStartCancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, fn::kStartDialog))
            return 0;
        const WaitPointer wait;
        ProcessBlock& block = *blockIn(dialog);
        block.fsOptions = 0;
        applyCheckIn(dialog, kStartCheckIn, block);
        // Has to come before proposeWorkflow, which searches the filled list.
        if (!fillWorkflows(dialog, kStartList, block)) {
            win::Dialog{dialog}.end(kDialogInitFailed);
            return 0;
        }
        if (block.count() == 1)
            proposeWorkflow(dialog, block);
        comboOkRule(dialog, kStartList, kStartOk);
        place(dialog);
        control(dialog, kStartList).setFocus();
        return 1;
    }
    ProcessBlock* block = blockIn(dialog);
    if (!block)
        return common(message, ids);
    if (isChange(message)) {
        comboOkRule(dialog, kStartList, kStartOk);
        return 0;
    }
    if (message.id == win::msg::kCommand && win::CommandEvent::from(message).id == kStartOk) {
        startOk(dialog, *block);
        return 0;
    }
    // A disabled check-in box cannot take the focus, so the list is then both the first and the
    // last stop of the Tab key.
    const u16 last = control(dialog, kStartCheckIn).isEnabled() ? u16{kStartCheckIn} : u16{kStartList};
    if (tabKeys(message, kStartOk, kStartCancel, kStartList, last))
        return 1;
    return common(message, ids);
}

win::Answer WIPCHANGEFLOWDLGPROC(const win::Message& message)
{
    const win::Window dialog = message.window;
    constexpr Ids ids{kChangeOk, kChangeCancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, fn::kChangeDialog))
            return 0;
        const WaitPointer wait;
        ProcessBlock& block = *blockIn(dialog);
        block.fsOptions = 0;
        applyCheckIn(dialog, kChangeCheckIn, block);
        check(dialog, kChangeRoute, true);
        enable(dialog, kChangeRoute, true);
        if (!fillWorkflows(dialog, kChangeList, block)) {
            win::Dialog{dialog}.end(kDialogInitFailed);
            return 0;
        }
        // Unlike the start dialog, this one proposes no workflow, so the user has to pick one.
        comboOkRule(dialog, kChangeList, kChangeOk);
        place(dialog);
        control(dialog, kChangeList).setFocus();
        return 1;
    }
    ProcessBlock* block = blockIn(dialog);
    if (!block)
        return common(message, ids);
    if (isChange(message)) {
        comboOkRule(dialog, kChangeList, kChangeOk);
        return 0;
    }
    if (message.id == win::msg::kCommand && win::CommandEvent::from(message).id == kChangeOk) {
        changeOk(dialog, *block);
        return 0;
    }
    if (tabKeys(message, kChangeOk, kChangeCancel, kChangeList, kChangeRoute))
        return 1;
    return common(message, ids);
}
