/*
 * Calls the exit of an item's class before a command goes ahead, and builds the record that the
 * exit gets. callClassExit looks the exit up by the first item's class, has exitRecordFor supply
 * the record, and turns the exit's replies into one answer. The caller's workbasket changes only
 * when the answer is to go on.
 */
#include "desktop/wip/exit_calls.h"

#include "desktop/common/error_log.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/items.h"
#include "platform/kernel/text.h"

namespace lumaris::wip {

DetachedExitRecord exitRecordFor(const ProcessBlock& block, const OwnerLink& owner, ExitType type,
                                 Inside where, ErrorChain* chain)
{
    const bool workflowType = type == ExitType::StartWorkflow || type == ExitType::ChangeWorkflow;
    // The owner's own record is preferred for a single item; without one, a new record is built
    // below.
    if (block.count() == 1 && owner.exitRecord)
        if (DetachedExitRecord record = owner.exitRecord(block.id(0))) {
            if (workflowType)
                record->usWorkflow = block.usWorkflow;
            return record;
        }

    DetachedExitRecord record{kernel::makeSegment<ExitRecord>().release()};
    if (!record)
        return nullptr;
    // For none or several items no single id would be right, so it is cleared.
    if (block.count() == 1)
        record->idItem = block.id(0);
    else
        LibIdClear(record->idItem);
    record->usUserNumber = block.usUserNumber;
    if (workflowType)
        record->usWorkflow = block.usWorkflow;
    const auto name = userName(block.userText, where, chain);
    if (!name)
        return nullptr;
    copyText(record->szUserName, *name);
    return record;
}

ClassExitAnswer callClassExit(ProcessBlock& block, const OwnerLink& owner, ExitType type, ItemId& workbasket,
                              u16& fComplete, ErrorChain* chain)
{
    const oim::ClassId classId = block.items.empty() ? 0 : block.items.front().usClass;
    const auto exit = findExit<ClassExit>(ExitKind::Class, classId, chain);
    if (!exit)
        return ClassExitAnswer::Failed;
    // The lookup worked but the class has no exit, so the proposal stands.
    if (!*exit)
        return ClassExitAnswer::GoOn;

    auto record = exitRecordFor(block, owner, type, Inside::Window, chain);
    if (!record)
        return ClassExitAnswer::Failed;
    // The exit works on a copy, but `fComplete` is passed straight through and may change even on
    // failure.
    ItemId proposed = workbasket;
    u16 goOn = 1;
    const u16 answer = (*exit)(owner.window, type, block.selection.ids, *record, proposed, fComplete, goOn);
    record.reset();
    if (answer != 0) {
        ErrorLog log{fn::kClassExit, chain};
        return log.failure(1, {}, kClassExitFailed).answer(ClassExitAnswer::Failed);
    }
    // Only a forward can be stopped; for other types a `goOn` of 0 has no effect.
    if (type == ExitType::Forward && goOn == 0)
        return ClassExitAnswer::Stop;
    workbasket = proposed;
    return ClassExitAnswer::GoOn;
}

} // namespace lumaris::wip
