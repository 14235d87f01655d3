/*
 * Decides whether a user may change an item, and carries out its moves between workbaskets and its
 * waking from suspension. A change by id starts at changeableItem(), which finds the item and
 * throws if it is a workbasket or somebody else holds it. Moves go through arrive() and depart(),
 * which alter the caller's copy, report to the workbaskets' counts and then store the item. Waking
 * by time and waking by a filed document both end in wake(), which itself uses arrive().
 */
#include "outside/item-manager/engine/rules.h"

#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

namespace lumaris::oim {
namespace {

constexpr i16 kKeepPriority = 0;

struct Claim {
    u16 user;
    Hold hold;
};

// The two claims differ in scope. A checkout belongs to a user, so his own never stands in his
// way, and holder 0 means nobody. Opening for update belongs to a process, so an item open in
// another process blocks even the same user.
std::optional<Claim> claimOfAnother(Context& context, const sql::Item& item)
{
    if (item.holder != 0 && item.holder != context.session.actor().number)
        return Claim{item.holder, Hold::CheckedOut};
    if (const auto updater = context.session.presence().otherUpdater(item.key))
        return Claim{*updater, Hold::OpenForUpdate};
    return std::nullopt;
}

Code unknownCodeOf(sql::Kind kind)
{
    if (kind == sql::Kind::Attribute)
        return Code::UnknownAttr;
    return kind == sql::Kind::Class ? Code::UnknownClass : Code::UnknownWorkflow;
}

/// It happens in nobody's name, whoever's call brings it about.
void wake(Context& context, sql::Item& item, sql::ItemKey workbasketKey, const char* reason)
{
    // Read anew for each item, because arrive() derives the item's turn from this copy's
    // lastArrival.
    const sql::Workbasket workbasket =
        require(sql::findWorkbasket(context.db, workbasketKey), Code::DatabaseFailed);
    sql::deleteSuspension(context.db, item.key);
    item.suspended = false;
    arrive(context, item, workbasket, kKeepPriority);
    sql::appendHistory(context.db, item.key,
                       {kernel::localTime(), "", "Woke up in workbasket " + workbasket.name + ": " + reason});
}

} // namespace

sql::Item existingItem(Context& context, const ItemId& id)
{
    return require(sql::findItem(context.db, id), Code::ItemGone);
}

sql::Workbasket existingWorkbasket(Context& context, const ItemId& id)
{
    return require(sql::findWorkbasket(context.db, id), Code::UnknownWorkbasket, id.view());
}

std::string existingName(Context& context, sql::Kind kind, u16 number)
{
    return require(sql::nameOf(context.db, kind, number), unknownCodeOf(kind), std::to_string(number));
}

ItemId idOf(Context& context, sql::ItemKey key)
{
    const auto item = sql::findItem(context.db, key);
    return item ? item->id : ItemId{};
}

ItemInfo describe(const sql::Item& item)
{
    ItemInfo info{
        .id = item.id,
        .usType = item.type,
        .usClass = item.classId,
        .usWorkflowState = item.state,
        .fSuspended = item.suspended,
        .usWorkflow = item.workflow,
        .usPriority = item.priority,
    };
    copyText(info.szHolder, std::to_string(item.holder));
    return info;
}

u32 objectOf(Context& context, const sql::Item& item, AttrId attribute)
{
    return parseNumber<u32>(sql::findValue(context.db, item.key, attribute).value_or("")).value_or(0);
}

void refuseAsHeld(u16 user, Hold hold)
{
    Holder holder{.fOpenForUpdate = toNumber(hold)};
    copyText(holder.szUserNumber, std::to_string(user));
    throw Refusal{Code::ItemHeld, {}, holder};
}

bool isHeldByAnother(Context& context, const sql::Item& item)
{
    return claimOfAnother(context, item).has_value();
}

void requireNotHeld(Context& context, const sql::Item& item)
{
    if (const auto claim = claimOfAnother(context, item))
        refuseAsHeld(claim->user, claim->hold);
}

sql::Item changeableItem(Context& context, const ItemId& id)
{
    const sql::Item item = existingItem(context, id);
    if (item.type == ItemType::Workbasket)
        refuse(Code::InvalidRequest, id.text() + " is a workbasket");
    requireNotHeld(context, item);
    return item;
}

void record(Context& context, const sql::Item& item, std::string event)
{
    sql::appendHistory(context.db, item.key,
                       {kernel::localTime(), context.session.actor().userId, std::move(event)});
}

// Zero or a negative number keeps the priority the item has; if it has none, the number's size
// counts. With priority 3, a request of -5 gives 3; with priority 0 it gives 5, and a request of 0
// gives 1. The result is thus never 0, which stands for no priority.
u16 resultingPriority(const sql::Item& item, i16 requested)
{
    if (requested <= 0 && item.priority != 0)
        return item.priority;
    return static_cast<u16>(std::max(std::abs(requested), 1));
}

void arrive(Context& context, sql::Item& item, const sql::Workbasket& workbasket, i16 priority)
{
    item.priority = resultingPriority(item, priority);
    if (item.workbasket != workbasket.key) {
        if (item.workbasket != sql::kNoItem)
            sql::countDeparture(context.db, item.workbasket);
        sql::countArrival(context.db, workbasket.key);
        item.workbasket = workbasket.key;
        // The passed copy still holds the number from before this arrival: with lastArrival 41 the
        // item gets turn 42. A copy read before some other arrival would give the same turn twice.
        item.arrival = workbasket.lastArrival + 1;
    }
    // A workbasket that is no step of the workflow leaves the item at the step it had reached.
    if (item.state == WorkflowState::InWorkflow)
        item.step = sql::stepOf(context.db, item.workflow, workbasket.key).value_or(item.step);
    sql::storeProgress(context.db, item);
}

void depart(Context& context, sql::Item& item)
{
    sql::countDeparture(context.db, item.workbasket);
    item.workbasket = sql::kNoItem;
    // Zero lets the next arrive() set a priority afresh instead of keeping the old one.
    item.priority = 0;
    item.arrival = 0;
    sql::storeProgress(context.db, item);
}

void wakeDueItems(Context& context)
{
    const kernel::DateTime now = kernel::localTime();
    // Spares callers a write transaction when nothing is due.
    if (!sql::firstDueItem(context.db, now))
        return;

    // Asked before the transaction below begins, since afterwards the answer would no longer tell
    // about the caller.
    const bool partOfCallersWork = context.db.inTransaction();
    context.db.setLockWait({});
    const kernel::ScopeExit restoreWait{[&] { context.db.setLockWait(sql::Database::kDefaultLockWait); }};
    try {
        sqlite::Transaction waking{context.db};
        // The loop ends because wake() deletes the suspension that made the item due, and because
        // the time is taken once, so items falling due meanwhile are left for a later call.
        while (const auto key = sql::firstDueItem(context.db, now)) {
            sql::Item item = require(sql::findItem(context.db, *key), Code::DatabaseFailed);
            const auto suspension = require(sql::findSuspension(context.db, *key), Code::DatabaseFailed);
            wake(context, item, suspension.wakeWorkbasket, "its time had come");
        }
        waking.commit();
    } catch (const sqlite::Error& error) {
        // People must still be able to find their documents while the database cannot be written.
        const bool canWait = error.kind() == sqlite::ErrorKind::Busy ||
                             error.kind() == sqlite::ErrorKind::Conflict ||
                             error.kind() == sqlite::ErrorKind::Full;
        // Swallowing the error leaves the items suspended for a later call to wake. Inside a
        // caller's transaction it must go on up, as the caller's own work is then affected too.
        if (!canWait || partOfCallersWork)
            throw;
    }
}

void noteFiledDocument(Context& context, sql::Item& folder, ClassId documentClass)
{
    auto suspension = folder.suspended ? sql::findSuspension(context.db, folder.key) : std::nullopt;
    if (!suspension || std::ranges::count(suspension->classes, documentClass, &sql::AwaitedClass::id) == 0)
        return;
    // One document marks each entry of its class, and marks from earlier documents stay.
    for (sql::AwaitedClass& awaited : suspension->classes)
        awaited.arrived = awaited.arrived || awaited.id == documentClass;

    // A folder that waits for classes 3 and 7 only has its mark stored when a 3 comes, and wakes
    // with the 7. If any document will do, the 3 already wakes it.
    if (suspension->kind == SuspendKind::UntilAnyDocument ||
        std::ranges::all_of(suspension->classes, &sql::AwaitedClass::arrived))
        wake(context, folder, suspension->arrivalWorkbasket, "the awaited documents had come");
    else
        sql::storeSuspension(context.db, folder.key, *suspension);
}

} // namespace lumaris::oim
