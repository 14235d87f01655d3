// The eleven work-in-process operations, each a set of steps that the per-item frame runs for every
// selected item, and the table by which the log names them.
#include "desktop/wip/operations.h"

#include "desktop/common/error_log.h"
#include "desktop/wip/exit_calls.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/item_questions.h"
#include "desktop/wip/item_run.h"
#include "outside/desktop-common/items.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"

namespace lumaris::wip {
namespace {

Outcome checkOut(ItemRun& run)
{
    return run.forEachItem([&] {
        oim::Reply reply;
        const Step step = run.classify(reply.call(OIMCHECKOUTITEM, run.item()), reply,
                                       called::kOimCheckOutItem, Code::AlreadyCheckedOut);
        if (step == Step::Next)
            run.add(ItemResult::Changed);
        return step;
    });
}

Outcome checkIn(ItemRun& run)
{
    const auto ask = [&] {
        const Step step = run.heldCheckInQuestion();
        if (step == Step::Redo)
            return Step::Next;
        return step == Step::Declined ? Step::Skip : step;
    };
    return run.forEachItem(
        [&] {
            oim::Reply reply;
            const Step step = run.classify(reply.call(OIMCHECKINITEM, run.item()), reply,
                                           called::kOimCheckInItem, Code::NotCheckedOut);
            if (step == Step::Next)
                run.add(ItemResult::Changed);
            return step;
        },
        ask);
}

Outcome forward(ItemRun& run, ProcessBlock& block, ErrorChain* chain)
{
    if (!block.library->workbaskets(chain))
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step :
             {&ItemRun::access, &ItemRun::notThere, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        const i16 chosen = block.sPriority;
        if (run.inWorkflow()) {
            if (block.sPriority < 0) {
                const auto fallback = run.classPriority(true);
                if (!fallback)
                    return Step::Fail;
                block.sPriority = *fallback;
            }
            const Step routed = run.route(ExitType::Forward);
            block.sPriority = chosen;
            if (routed != Step::Next)
                return routed;
            run.addByContainer(ItemResult::Changed, block.idTarget);
        } else {
            if (const Step moved = run.move(ExitType::Forward); moved != Step::Next)
                return moved;
            run.addLeftUnlessShown(block.idTarget);
        }
        return run.postSteps(ExitType::Forward, false);
    });
}

Outcome pend(ItemRun& run, ProcessBlock& block)
{
    if (!block.criteria)
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        oim::Reply reply;
        if (const Step step = run.classify(reply.call(OIMSUSPENDITEM, run.item(), *block.criteria), reply,
                                           called::kOimSuspendItem);
            step != Step::Next)
            return step;
        run.addByContainer(ItemResult::Suspended, run.workbasket());
        return Step::Next;
    });
}

Outcome activate(ItemRun& run)
{
    return run.forEachItem([&] {
        if (const Step answer = run.access(); answer != Step::Next)
            return answer;
        oim::Reply reply;
        if (const Step step = run.classify(reply.call(OIMACTIVATEITEM, run.item()), reply,
                                           called::kOimActivateItem, Code::NotSuspended);
            step != Step::Next)
            return step;
        run.addByContainer(ItemResult::Activated, run.workbasket());
        return Step::Next;
    });
}

Outcome setPriority(ItemRun& run, ProcessBlock& block)
{
    return run.forEachItem([&] {
        if (const Step answer = run.access(); answer != Step::Next)
            return answer;
        if (run.workbasket().empty())
            return run.refused(kNotInWorkbasket);
        oim::Reply reply;
        if (const Step step =
                run.classify(reply.call(OIMSETWORKBASKETITEMPRIORITY, run.item(), block.sPriority), reply,
                             called::kOimSetWorkbasketItemPriority, Code::NotInWorkbasket);
            step != Step::Next)
            return step;
        run.addByContainer(ItemResult::Changed, run.workbasket());
        return Step::Next;
    });
}

Outcome removeFromWorkbasket(ItemRun& run, ProcessBlock& block, const OwnerLink& owner, ErrorChain* chain)
{
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        if (run.inWorkflow()) {
            if (run.backOut() == Step::Fail || !block.library->workflows(chain))
                return Step::Fail;
            const WorkflowEntry* workflow = block.library->findWorkflow(run.workflow());
            if (!workflow) {
                ErrorLog log{fn::kRemoveBasket, chain};
                return log.returning(1)
                    .failure(1, {}, kWorkflowMissing, {run.item().text()})
                    .answer(Step::Fail);
            }
            return run.question(
                kInWorkflowStays,
                {block.library->texts().itemKind, describe(block, owner, run.item()), workflow->name},
                questionStyle(block));
        }
        if (!run.workbasket().empty()) {
            oim::Reply reply;
            if (const Step step =
                    run.classify(reply.call(OIMREMOVEWORKBASKETITEM, run.workbasket(), run.item()), reply,
                                 called::kOimRemoveWorkbasketItem, Code::NotInWorkbasket);
                step != Step::Next)
                return step;
            run.add(block.idContainer.empty() ? ItemResult::Changed : ItemResult::Left);
        }
        return Step::Next;
    });
}

/// The first workbasket of the chosen workflow becomes the target, which the class exit may change.
bool prepareWorkflow(ProcessBlock& block, const OwnerLink& owner, ExitType type, ErrorChain* chain)
{
    ErrorLog log{fn::kWorkflowExit, chain};
    if (!block.library->workflows(chain))
        return false;
    const WorkflowEntry* workflow = block.library->findWorkflow(block.usWorkflow);
    if (!workflow)
        return log.returning(1)
            .failure(1, {}, kWorkflowMissing, {block.count() > 0 ? block.id(0).text() : std::string{}})
            .answer(false);
    block.idTarget = workflow->firstWorkbasket;
    u16 complete = 0;
    return callClassExit(block, owner, type, block.idTarget, complete, chain) == ClassExitAnswer::GoOn;
}

/// Puts the item into the chosen workflow, by a start or a change as its state asks.
Step enterWorkflow(ItemRun& run, ProcessBlock& block, StringId refusal)
{
    const auto priority = run.classPriority(false);
    if (!priority)
        return Step::Fail;
    oim::Reply reply;
    if (run.inWorkflow()) {
        block.sPriority = static_cast<i16>(-*priority);
        const Code code = reply.call(OIMCHANGEWORKFLOW, run.item(), block.usWorkflow);
        if (code == Code::NotInWorkflow)
            return run.refused(refusal);
        if (const Step step =
                run.classify(code, reply, called::kOimChangeWorkflow, Code::AlreadyInThatWorkflow);
            step != Step::Next)
            return step;
        run.add(ItemResult::WorkflowChanged);
        return Step::Next;
    }
    block.sPriority = run.workbasket().empty() ? *priority : static_cast<i16>(-*priority);
    const Code code = reply.call(OIMSTARTWORKFLOW, run.item(), block.usWorkflow);
    if (code == Code::AlreadyInWorkflow)
        return run.refused(refusal);
    if (const Step step = run.classify(code, reply, called::kOimStartWorkflow); step != Step::Next)
        return step;
    run.state().flags = static_cast<u16>((run.state().flags & ~state::kNotInWorkflow) | state::kInWorkflow);
    run.add(ItemResult::WorkflowStarted);
    return Step::Next;
}

Outcome startWorkflow(ItemRun& run, ProcessBlock& block, const OwnerLink& owner, ErrorChain* chain)
{
    if (!prepareWorkflow(block, owner, ExitType::StartWorkflow, chain) || !block.library->workbaskets(chain))
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step :
             {&ItemRun::access, &ItemRun::notThere, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        if (const Step step = enterWorkflow(run, block, kStartRefused); step != Step::Next)
            return step;
        if (const Step step = run.route(ExitType::StartWorkflow); step != Step::Next)
            return step;
        run.addLeftUnlessShown(block.idTarget);
        return Step::Next;
    });
}

Outcome changeWorkflow(ItemRun& run, ProcessBlock& block, const OwnerLink& owner, ErrorChain* chain)
{
    if (!prepareWorkflow(block, owner, ExitType::ChangeWorkflow, chain) || !block.library->workbaskets(chain))
        return Outcome::Failed;
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::refreshItem, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        if (const Step step = enterWorkflow(run, block, kChangeRefused); step != Step::Next)
            return step;
        const bool force = (block.fsOptions & option::kRoute) == 0 &&
                           (run.workbasket().empty() || LibIdEqual(run.workbasket(), block.idTarget));
        return run.postSteps(ExitType::ChangeWorkflow, force);
    });
}

Outcome leaveWorkflow(ItemRun& run, bool complete)
{
    return run.forEachItem([&] {
        for (const auto& step : {&ItemRun::access, &ItemRun::checkIn})
            if (const Step answer = (run.*step)(); answer != Step::Next)
                return answer;
        oim::Reply reply;
        const Code code = reply.call(complete ? OIMCOMPLETEWORKFLOW : OIMREMOVEFROMWORKFLOW, run.item());
        if (const Step step = run.classify(
                code, reply, complete ? called::kOimCompleteWorkflow : called::kOimRemoveFromWorkflow,
                Code::NotInWorkflow);
            step != Step::Next)
            return step;
        run.add(complete ? ItemResult::WorkflowCompleted : ItemResult::RemovedFromWorkflow);
        return run.postSteps(ExitType::ChangeWorkflow, false);
    });
}

} // namespace

std::optional<OperationName> operationName(u16 command)
{
    struct Named {
        u16 command;
        OperationName name;
    };
    // The sequence is that of the entry that the worker logs when the operation fails.
    static constexpr Named kNames[] = {
        {listmenu::kCheckIn, {fn::kCheckIn, 1, kCheckInFailed}},
        {listmenu::kCheckOut, {fn::kCheckOut, 2, kCheckOutFailed}},
        {listmenu::kForward, {fn::kForward, 3, kForwardFailed}},
        {listmenu::kSetPriority, {fn::kPriority, 4, kPriorityFailed}},
        {listmenu::kActivate, {fn::kActivate, 5, kActivateFailed}},
        {listmenu::kPend, {fn::kPend, 6, kPendFailed}},
        {listmenu::kStartWorkflow, {fn::kStart, 7, kStartFailed}},
        {listmenu::kChangeWorkflow, {fn::kChange, 8, kChangeFailed}},
        {listmenu::kRemoveFromWorkflow, {fn::kRemoveFlow, 9, kRemoveFlowFailed}},
        {listmenu::kRemoveFromWorkbasket, {fn::kRemoveBasket, 10, kRemoveBasketFailed}},
        {listmenu::kCompleteWorkflow, {fn::kComplete, 11, kCompleteFailed}},
    };
    const auto* found = std::ranges::find(kNames, command, &Named::command);
    return found == std::end(kNames) ? std::nullopt : std::optional{found->name};
}

Outcome runOperation(u16 command, ProcessBlock& block, const OwnerLink& owner,
                     std::vector<ItemResultEntry>& results, ErrorChain* chain)
{
    const auto name = operationName(command);
    if (!name || !block.library || block.items.size() != block.count())
        return Outcome::Failed;

    ItemRun run{block, owner, name->function, chain};
    Outcome outcome = Outcome::Failed;
    switch (command) {
    case listmenu::kCheckIn:
        outcome = checkIn(run);
        break;
    case listmenu::kCheckOut:
        outcome = checkOut(run);
        break;
    case listmenu::kForward:
        outcome = forward(run, block, chain);
        break;
    case listmenu::kPend:
        outcome = pend(run, block);
        break;
    case listmenu::kActivate:
        outcome = activate(run);
        break;
    case listmenu::kSetPriority:
        outcome = setPriority(run, block);
        break;
    case listmenu::kRemoveFromWorkbasket:
        outcome = removeFromWorkbasket(run, block, owner, chain);
        break;
    case listmenu::kStartWorkflow:
        outcome = startWorkflow(run, block, owner, chain);
        break;
    case listmenu::kChangeWorkflow:
        outcome = changeWorkflow(run, block, owner, chain);
        break;
    case listmenu::kRemoveFromWorkflow:
        outcome = leaveWorkflow(run, false);
        break;
    case listmenu::kCompleteWorkflow:
        outcome = leaveWorkflow(run, true);
        break;
    default:
        break;
    }
    run.takeResults(results);
    return outcome;
}

} // namespace lumaris::wip
