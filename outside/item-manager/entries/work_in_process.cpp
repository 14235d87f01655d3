// Workbaskets, workflows and suspension. Each change adds one line to the item's history.
#include "outside/item-manager/engine/exit_calls.h"
#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/engine/values.h"

namespace lumaris {

using namespace oim;

namespace {

// Hands back its own argument so that a lookup can be wrapped in one expression. The argument may
// be a temporary, so callers copy the item, or read from it, before that expression ends.
const sql::Item& requireInWorkflow(const sql::Item& item)
{
    if (item.state != WorkflowState::InWorkflow)
        refuse(Code::NotInWorkflow);
    return item;
}

// Returns its argument under the same condition as requireInWorkflow: use or copy it within the
// expression.
const sql::Item& requireInWorkbasket(const sql::Item& item)
{
    if (item.workbasket == sql::kNoItem)
        refuse(Code::NotInWorkbasket);
    return item;
}

// An item that is already in the workbasket takes no new place, so it always fits. For others,
// with a limit of 50, a count of 49 leaves room and 50 does not.
bool hasNoRoomFor(const sql::Item& item, const sql::Workbasket& workbasket)
{
    return item.workbasket != workbasket.key && workbasket.itemCount >= workbasket.limit;
}

// What adding and routing have in common. Confirmed lets the item into a full workbasket, and the
// verb begins the history line.
struct Move {
    ItemId workbasket;
    i16 priority;
    Confirmed confirmed;
    const char* verb; ///< for the history
};

// Takes the item by value, because it may have to be read again after the exit has run.
Answer move(Context& context, sql::Item item, const Move& request)
{
    sql::Workbasket target = existingWorkbasket(context, request.workbasket);
    if (hasNoRoomFor(item, target)) {
        // The exit is asked once only. If it names another workbasket that is full as well, the
        // test below decides without a second call.
        const ItemId other = runOverloadExit(context, item.id, request.workbasket);
        // The exit may have changed either, as by starting a workflow.
        item = existingItem(context, item.id);
        // Even if the exit names no other destination, the workbasket is read again, since its
        // item count may have changed.
        target = existingWorkbasket(context, other.empty() ? request.workbasket : other);
    }
    // Without confirmation a full workbasket refuses the item. With it, the count may go beyond
    // the limit.
    if (hasNoRoomFor(item, target) && request.confirmed == Confirmed::No)
        refuse(Code::WorkbasketFull);

    // Copied before arrive, which works on the item itself; the comparison below needs the old
    // workbasket, priority and step.
    const sql::Item before = item;
    arrive(context, item, target, request.priority);
    const bool wasThere = before.workbasket == target.key;
    // Moving an item to where it already is, with the same priority and step, leaves no history
    // line. If only the priority changes, the line is written, yet the answer is still
    // AlreadyInWorkbasket, which here is a result and not a refusal. The inner parentheses make a
    // std::string first, as two character pointers cannot be added.
    if (!wasThere || before.priority != item.priority || before.step != item.step)
        record(context, item,
               request.verb + (" to workbasket " + target.name) + " with priority " +
                   std::to_string(item.priority));
    return {.code = wasThere ? Code::AlreadyInWorkbasket : Code::Ok};
}

Answer removeFromWorkbasket(Context& context, const ItemId& workbasketId, const ItemId& id)
{
    sql::Item item = changeableItem(context, id);
    const auto workbasket = sql::findWorkbasket(context.db, workbasketId);
    // An unknown workbasket and one that does not hold the item get the same answer. The caller
    // has to name the right one, so an item that has since moved on is not taken out of its new
    // place.
    if (!workbasket || item.workbasket != workbasket->key)
        refuse(Code::NotInWorkbasket);
    depart(context, item);
    record(context, item, "Removed from workbasket " + workbasket->name);
    return {};
}

Answer setPriority(Context& context, const ItemId& id, i16 priority)
{
    sql::Item item = requireInWorkbasket(changeableItem(context, id));
    // The result may differ from the number asked for, so the history line below quotes the item's
    // priority and not the argument.
    item.priority = resultingPriority(item, priority);
    sql::storeProgress(context.db, item);
    record(context, item, "Priority set to " + std::to_string(item.priority));
    return {};
}

Answer enterWorkflow(Context& context, sql::Item item, WorkflowId workflow, const char* event)
{
    // Looked up before the item is touched, so that an unknown workflow is refused while nothing
    // has changed.
    const std::string name = existingName(context, sql::Kind::Workflow, workflow);
    item.state = WorkflowState::InWorkflow;
    item.workflow = workflow;
    // The step is the index that nextWorkbasket uses, so zero puts the item before the first
    // workbasket of the workflow. The workbasket it lies in now is not changed.
    item.step = 0;
    sql::storeProgress(context.db, item);
    record(context, item, event + name);
    return {};
}

// Serves completion and removal, which differ only in the final state and the history text. Either
// state allows a workflow to be started again.
Answer leaveWorkflow(Context& context, const ItemId& id, WorkflowState state, const char* event)
{
    sql::Item item = requireInWorkflow(changeableItem(context, id));
    // Has to be read before the workflow number is cleared below, as the history line needs the
    // name.
    const std::string name = existingName(context, sql::Kind::Workflow, item.workflow);
    item.state = state;
    item.workflow = 0;
    item.step = 0;
    sql::storeProgress(context.db, item);
    record(context, item, event + name);
    return {};
}

Answer nextWorkbasket(Context& context, const ItemId& id)
{
    const sql::Item item = requireInWorkflow(existingItem(context, id));
    const std::vector<ItemId> steps = sql::workbasketsOfWorkflow(context.db, item.workflow);
    // The step is a zero-based index. With workbaskets A, B and C, step 0 gives A, step 2 gives C,
    // and step 3 gives an empty answer, not a refusal. Nothing is moved; routing is a separate
    // call.
    return item.step < steps.size() ? answerList(std::vector{steps[item.step]}) : Answer{};
}

void addAwaitedDocuments(Context& context, const SuspendCriteria& criteria, sql::Suspension& suspension)
{
    const bool isKnownKind =
        criteria.usKind == SuspendKind::UntilAnyDocument || criteria.usKind == SuspendKind::UntilAllDocuments;
    // The count comes from the caller and has to be checked before the span below is cut, since a
    // larger one would reach beyond the array of classes.
    if (!isKnownKind || criteria.usClassCount == 0 || criteria.usClassCount > kMostAwaitedClasses)
        refuse(Code::InvalidValue, "awaited documents");
    suspension.arrivalWorkbasket = existingWorkbasket(context, criteria.idArrivalWorkbasket).key;
    for (const ClassId awaited : std::span{criteria.ausClasses}.first(criteria.usClassCount)) {
        // The name itself is not used: the call is there to refuse a class that does not exist.
        // One unknown class refuses the whole suspension, and nothing has been stored by then.
        existingName(context, sql::Kind::Class, awaited);
        suspension.classes.push_back({awaited});
    }
}

Answer suspend(Context& context, const ItemId& id, const SuspendCriteria& criteria)
{
    sql::Item item = changeableItem(context, id);
    // The wake-up time is needed for every kind, including those that wait for documents, so there
    // is always a latest moment.
    if (!isRealMoment(criteria.wakeTime))
        refuse(Code::InvalidValue, "wake-up time");
    sql::Suspension suspension{criteria.usKind, criteria.wakeTime,
                               existingWorkbasket(context, criteria.idWakeWorkbasket).key};
    // Every kind except UntilTime comes this way, so an unknown value is refused there and not
    // stored.
    if (criteria.usKind != SuspendKind::UntilTime)
        addAwaitedDocuments(context, criteria, suspension);

    // The suspension record and the item's flag belong together: both are written here, and
    // activate clears both.
    sql::storeSuspension(context.db, item.key, suspension);
    item.suspended = true;
    sql::storeProgress(context.db, item);
    record(context, item,
           "Suspended until " + momentText(criteria.wakeTime) +
               (suspension.classes.empty() ? "" : " or until documents arrive"));
    return {};
}

Answer describeSuspension(Context& context, const ItemId& id)
{
    const sql::Suspension suspension =
        require(sql::findSuspension(context.db, existingItem(context, id).key), Code::NotSuspended);
    // The reverse of suspend: the record holds internal keys, while callers are given ids.
    SuspendCriteria criteria{
        .usKind = suspension.kind,
        .idWakeWorkbasket = idOf(context, suspension.wakeWorkbasket),
        .wakeTime = suspension.wakeTime,
        .idArrivalWorkbasket = idOf(context, suspension.arrivalWorkbasket),
    };
    for (const sql::AwaitedClass& awaited : suspension.classes) {
        // The array has a fixed size, so awaited classes beyond it would be left out and not
        // written past its end.
        if (criteria.usClassCount < kMostAwaitedClasses)
            criteria.ausClasses[criteria.usClassCount++] = awaited.id;
    }
    return answerRecord(criteria);
}

// Ends a suspension early, whatever it was waiting for. The item stays in its present workbasket;
// the one named for waking up is not used.
Answer activate(Context& context, const ItemId& id)
{
    sql::Item item = changeableItem(context, id);
    if (!item.suspended)
        refuse(Code::NotSuspended);
    // Deletes the record along with the flag; describeSuspension goes by the record alone and
    // would otherwise still report a suspension.
    sql::deleteSuspension(context.db, item.key);
    item.suspended = false;
    sql::storeProgress(context.db, item);
    record(context, item, "Activated");
    return {};
}

} // namespace

Code OIMADDWORKBASKETITEM(const ItemId& idWorkbasket, const ItemId& idItem, i16 sPriority,
                          Confirmed fConfirmed, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                          LmsStatus* pStatus)
{
    // The lambda copies ids and values, so it does not refer to the caller's arguments. Unlike
    // routing, adding does not ask whether the item is in a workflow.
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        return move(context, changeableItem(context, idItem), {idWorkbasket, sPriority, fConfirmed, "Added"});
    });
}

Code OIMROUTEWIPITEM(const ItemId& idItem, const ItemId& idWorkbasket, Confirmed fConfirmed, i16 sPriority,
                     u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        // Routing differs from adding in two ways: the item must be in a workflow, and the history
        // line says "Routed".
        return move(context, requireInWorkflow(changeableItem(context, idItem)),
                    {idWorkbasket, sPriority, fConfirmed, "Routed"});
    });
}

Code OIMREMOVEWORKBASKETITEM(const ItemId& idWorkbasket, const ItemId& idItem, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        return removeFromWorkbasket(context, idWorkbasket, idItem);
    });
}

Code OIMGETWORKBASKETITEMPRIORITY(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                  LmsStatus* pStatus)
{
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
            // The priority travels in the answer's auxiliary number. An item in no workbasket is
            // refused, so its leftover priority is never reported.
            return Answer{.aux = requireInWorkbasket(existingItem(context, idItem)).priority};
        });
}

Code OIMSETWORKBASKETITEMPRIORITY(const ItemId& idItem, i16 sPriority, u16 fOptions, NotifyHandle hNotify,
                                  u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return setPriority(context, idItem, sPriority); });
}

Code OIMSTARTWORKFLOW(const ItemId& idItem, WorkflowId usWorkflow, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        const sql::Item item = changeableItem(context, idItem);
        // Only a workflow still running stands in the way; an item whose earlier one was completed
        // or removed may start again.
        if (item.state == WorkflowState::InWorkflow)
            refuse(Code::AlreadyInWorkflow);
        return enterWorkflow(context, item, usWorkflow, "Started workflow ");
    });
}

Code OIMCHANGEWORKFLOW(const ItemId& idItem, WorkflowId usWorkflow, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        const sql::Item item = requireInWorkflow(changeableItem(context, idItem));
        // Entering sets the step back to zero, so a change to the same workflow would lose the
        // item's progress. An item at step 3 of workflow 5 that changes to workflow 8 begins there
        // at step 0.
        if (item.workflow == usWorkflow)
            refuse(Code::AlreadyInThatWorkflow);
        return enterWorkflow(context, item, usWorkflow, "Changed to workflow ");
    });
}

Code OIMCOMPLETEWORKFLOW(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        // Steps left over do not matter: the item may be completed at any step.
        return leaveWorkflow(context, idItem, WorkflowState::Completed, "Completed workflow ");
    });
}

Code OIMREMOVEFROMWORKFLOW(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                           LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        return leaveWorkflow(context, idItem, WorkflowState::Removed, "Removed from workflow ");
    });
}

Code OIMNEXTWORKBASKETINWORKFLOW(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                 LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              [=](Context& context) { return nextWorkbasket(context, idItem); });
}

Code OIMSUSPENDITEM(const ItemId& idItem, const SuspendCriteria& criteria, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus)
{
    // The criteria are copied whole into the lambda, including the array of classes.
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return suspend(context, idItem, criteria); });
}

Code OIMGETSUSPENDCRITERIA(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                           LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              [=](Context& context) { return describeSuspension(context, idItem); });
}

Code OIMACTIVATEITEM(const ItemId& idItem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return activate(context, idItem); });
}

} // namespace lumaris
