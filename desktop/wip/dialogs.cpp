// The dialogs of the work-in-process commands. Each procedure is a short dispatch; what a dialog reads
// and writes is in the block that it gets.
#include "desktop/wip/dialogs.h"

#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/operations.h"
#include "desktop/wip/process_window.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_menus.h"
#include "platform/kernel/text.h"

namespace lumaris::wip {
namespace {

constexpr u32 kInputBox = win::box::kInformation;
constexpr int kPriorityChars = 3;
constexpr u32 kLowestPriority = 1;
constexpr u32 kHighestPriority = 999;
/// Posted by the forward dialog to itself, to open the completion dialog once it shows.
constexpr win::MessageId kAskToComplete = win::msg::kUser + 1;

struct Ids {
    u16 ok;
    u16 cancel;
};

ProcessBlock* blockIn(win::Window dialog)
{
    return dialog.data<ProcessBlock>();
}

win::Window control(win::Window dialog, u16 id)
{
    return dialog.child(id);
}

bool hasText(win::Window dialog, u16 id)
{
    return !trimmed(control(dialog, id).text()).empty();
}

bool isChecked(win::Window dialog, u16 id)
{
    return win::Button{control(dialog, id)}.isChecked();
}

void check(win::Window dialog, u16 id, bool checked)
{
    win::Button{control(dialog, id)}.setChecked(checked);
}

void enable(win::Window dialog, u16 id, bool enabled)
{
    control(dialog, id).enable(enabled);
}

/// Stores the block; false when the dialog should end.
bool storeBlock(win::Window dialog, const win::Message& message, StringId function)
{
    if (dialog.setWord(0, message.second))
        return true;
    ErrorLog log{function};
    log.failure(1, {called::kSetDialogWord, win::lastError()});
    win::Dialog{dialog}.end(kDialogInitFailed);
    return false;
}

void applyCheckIn(win::Window dialog, u16 id, const ProcessBlock& block)
{
    const bool offered = offersCheckIn(block);
    check(dialog, id, offered);
    enable(dialog, id, offered);
}

void showIcon(win::Window dialog, u16 id)
{
    win::StaticControl icon{control(dialog, id)};
    icon.setStyle(win::StaticControl::kIcon, win::StaticControl::kKindMask);
    icon.setIcon(win::systemIcon(win::SystemIcon::Warning));
}

void place(win::Window dialog)
{
    LibPositionDialog(win::kDesktop, dialog, DialogPlace::Centered);
}

/// The common end of the messages that a dialog does not handle itself: close and Escape cancel.
win::Answer common(const win::Message& message, Ids ids)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, ids.cancel);
        return 0;
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        if (id == ids.cancel || id == win::kDialogCancel) {
            dialog.end(ids.cancel);
            return 0;
        }
        return 0;
    }
    default:
        return win::defaultDialogProc(message);
    }
}

/// Tab and Back-tab that LibDlgTabKeys moves; true when it did.
bool tabKeys(const win::Message& message, u16 ok, u16 cancel, u16 first, u16 last)
{
    if (message.id != win::msg::kKey)
        return false;
    const win::KeyEvent key = win::KeyEvent::from(message);
    if (key.pressed() != win::Key::Tab && key.pressed() != win::Key::Backtab)
        return false;
    return LibDlgTabKeys(message.window, key, ok, cancel, first, last);
}

bool isChange(const win::Message& message)
{
    if (message.id != win::msg::kControl)
        return false;
    const win::Notice notice = win::ControlEvent::from(message).notice;
    return notice == win::Notice::Changed || notice == win::Notice::Clicked ||
           notice == win::Notice::Selected;
}

bool fillWorkbaskets(win::Window dialog, u16 id, ProcessBlock& block)
{
    ErrorLog log{fn::kFillWorkbaskets};
    const auto* table = block.library->workbaskets(log.chain());
    if (!table)
        return false;
    win::ComboBox list{control(dialog, id)};
    list.entry().setLimit(oim::kLongestName);
    for (const WorkbasketEntry& entry : *table) {
        const int at = LibListInsertItem(list, win::ItemList::kAscending, entry.name, &entry);
        if (at < 0)
            return log.failure(1, {called::kInsertListItem, at}).answer(false);
    }
    return true;
}

bool fillWorkflows(win::Window dialog, u16 id, ProcessBlock& block)
{
    ErrorLog log{fn::kFillWorkflows};
    const auto* table = block.library->workflows(log.chain());
    if (!table)
        return false;
    win::ComboBox list{control(dialog, id)};
    list.entry().setLimit(oim::kLongestName);
    for (const WorkflowEntry& entry : *table) {
        const int at = LibListInsertItem(list, win::ItemList::kAscending, entry.name, entry.number);
        if (at < 0)
            return log.failure(1, {called::kInsertListItem, at}).answer(false);
    }
    return true;
}

/// The item whose whole name the control shows, in any case; nothing for none.
std::optional<win::Param> chosen(win::Window dialog, u16 id)
{
    const win::ComboBox list{control(dialog, id)};
    const std::string text{trimmed(list.text()).substr(0, oim::kLongestName)};
    if (text.empty())
        return std::nullopt;
    const int found = list.find(text, win::Case::Ignored);
    if (found == win::ItemList::kNone)
        return std::nullopt;
    return list.itemHandle(found);
}

const WorkbasketEntry* chosenWorkbasket(win::Window dialog, u16 id)
{
    const auto handle = chosen(dialog, id);
    return handle ? handle->as<const WorkbasketEntry*>() : nullptr;
}

void selectWorkbasket(win::Window dialog, u16 id, const ItemId& workbasket)
{
    const win::ComboBox list{control(dialog, id)};
    for (int i = 0; i < list.count(); ++i)
        if (const auto* entry = list.itemHandle(i).as<const WorkbasketEntry*>();
            entry && LibIdEqual(entry->id, workbasket)) {
            list.select(i);
            list.setText(entry->name);
            return;
        }
}

std::optional<u32> readPriority(win::Window dialog, u16 id)
{
    u32 value = 0;
    if (!LibQueryNumericField(dialog, id, value) || value < kLowestPriority || value > kHighestPriority)
        return std::nullopt;
    return value;
}

std::optional<u16> storedPriority(const ProcessBlock& block, StringId function, u16 sequence, bool& failed)
{
    ErrorLog log{function};
    oim::Reply reply{log.value()};
    const Code code = reply.call(OIMGETWORKBASKETITEMPRIORITY, block.id(0));
    if (code == Code::Ok)
        return reply.aux();
    if (code != Code::NotInWorkbasket) {
        log.failure(sequence, {called::kOimGetWorkbasketItemPriority, reply});
        failed = true;
    }
    return std::nullopt;
}

// Forward

void forwardOkRule(win::Window dialog, const ProcessBlock& block)
{
    enable(dialog, kForwardOk,
           hasText(dialog, kForwardWorkbasket) && (block.count() != 1 || hasText(dialog, kForwardPriority)));
}

bool initForward(win::Window dialog, ProcessBlock& block, u16& fComplete)
{
    block.fsOptions = 0;
    win::EntryField{control(dialog, kForwardPriority)}.setLimit(kPriorityChars);
    applyCheckIn(dialog, kForwardCheckIn, block);
    check(dialog, kForwardActivate, false);
    enable(dialog, kForwardActivate,
           !(block.count() == 1 && (block.items[0].flags & state::kNotSuspended) != 0));
    if (!fillWorkbaskets(dialog, kForwardWorkbasket, block))
        return false;

    ItemId proposed;
    LibIdClear(proposed);
    if (block.count() == 1) {
        const ItemState& item = block.items[0];
        bool failed = false;
        std::optional<u16> priority;
        if ((item.flags & state::kInWorkbasket) != 0)
            priority = storedPriority(block, fn::kForwardInit, 1, failed);
        if (priority && (*priority < kLowestPriority || *priority > kHighestPriority))
            priority.reset();
        if (!priority)
            if (const auto fallback = block.library->defaultPriority(item.usClass, Inside::Window, nullptr)) {
                block.sPriority = static_cast<i16>(*fallback);
                if (*fallback >= kLowestPriority && *fallback <= kHighestPriority)
                    priority = fallback;
            }
        if (priority)
            control(dialog, kForwardPriority).setText(std::to_string(*priority));

        if ((item.flags & state::kInWorkflow) != 0) {
            ErrorLog log{fn::kForwardInit};
            oim::Reply next{log.value()};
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
    if (!proposed.empty())
        selectWorkbasket(dialog, kForwardWorkbasket, proposed);
    forwardOkRule(dialog, block);
    return true;
}

/// The item is at the end of its workflow: offer to complete it instead.
void askToComplete(win::Window dialog, ProcessBlock& block)
{
    const win::Window frame = block.owner.parent();
    frame.disable();
    const int ended = runDesktopDialog(kCompleteDialog, WIPREMOVEFLOWDLGPROC, dialog, &block);
    frame.enable();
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
    block.command = listmenu::kCompleteWorkflow;
    const auto holder = blockOf(block.window);
    if (!holder || !startWorker(holder, fn::kCompleteFromForward, &chain)) {
        block.command = listmenu::kForward;
        win::Dialog{dialog}.end(kDialogInitFailed);
        return;
    }
    win::Dialog{dialog}.end(kForwardCancel);
}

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
        block.sPriority = -1;
    } else {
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

// Pend

struct PendIds {
    u16 date, time, wake, checkIn, dateSample, timeSample, ok, cancel;
};
constexpr PendIds kDocIds{kPendDocDate,       kPendDocTime,       kPendDocWake, kPendDocCheckIn,
                          kPendDocDateSample, kPendDocTimeSample, kPendDocOk,   kPendDocCancel};
constexpr PendIds kFolderIds{kPendFolderDate,    kPendFolderTime,       kPendFolderWake,
                             kPendFolderCheckIn, kPendFolderDateSample, kPendFolderTimeSample,
                             kPendFolderOk,      kPendFolderCancel};

bool isFolderDialog(win::Window dialog)
{
    return static_cast<bool>(control(dialog, kPendFolderWait));
}

const PendIds& pendIds(win::Window dialog)
{
    return isFolderDialog(dialog) ? kFolderIds : kDocIds;
}

void pendOkRule(win::Window dialog)
{
    const PendIds& ids = pendIds(dialog);
    bool ok = (hasText(dialog, ids.date) || hasText(dialog, ids.time)) && hasText(dialog, ids.wake);
    if (isFolderDialog(dialog)) {
        const bool waits = isChecked(dialog, kPendFolderWait);
        for (const u16 id : {kPendFolderClasses, kPendFolderArrival, kPendFolderAll, kPendFolderAny})
            enable(dialog, id, waits);
        if (waits)
            ok = ok && win::ListBox{control(dialog, kPendFolderClasses)}.selected() != win::ItemList::kNone &&
                 hasText(dialog, kPendFolderArrival);
    }
    enable(dialog, ids.ok, ok);
}

bool fillClasses(win::Window dialog, ProcessBlock& block)
{
    ErrorLog log{fn::kFillClasses};
    std::vector<oim::ClassId> excluded;
    for (const profile::Name key :
         {profile::Name::BlockedClass, profile::Name::ResultClass, profile::Name::SpareClass}) {
        const auto value = profile::readNumber(profile::Name::SpecialClasses, key, log.chain());
        if (!value)
            return log.failure(1, called::kLibProfileRead, shared::kProfileValueMissing).answer(false);
        excluded.push_back(*value);
    }
    const auto* table = block.library->classes(log.chain());
    if (!table)
        return false;
    win::ListBox list{control(dialog, kPendFolderClasses)};
    for (const WipClassEntry& entry : *table) {
        if (std::ranges::find(excluded, entry.id) != excluded.end())
            continue;
        const int at = LibListInsertItem(list, win::ItemList::kAscending, entry.name, entry.id);
        if (at < 0)
            return log.failure(2, {called::kInsertListItem, at}).answer(false);
    }
    list.select(0);
    list.select(0, false);
    return true;
}

void showCriteria(win::Window dialog, ProcessBlock& block)
{
    const PendIds& ids = pendIds(dialog);
    const bool folder = isFolderDialog(dialog);
    ErrorLog log{fn::kCriteria};
    oim::Reply reply{log.value()};
    if (reply.call(OIMGETSUSPENDCRITERIA, block.id(0)) != Code::Ok || !reply.as<oim::SuspendCriteria>()) {
        log.failure(1, {called::kOimGetSuspendCriteria, reply});
        return;
    }
    const oim::SuspendCriteria& criteria = *reply.as<oim::SuspendCriteria>();
    std::string text;
    if (!LibFormatDate({criteria.wakeTime.year, criteria.wakeTime.month, criteria.wakeTime.day}, text)) {
        log.failure(2, called::kLibFormatDate);
    } else {
        control(dialog, ids.date).setText(text);
        if (LibFormatTime({criteria.wakeTime.hour, criteria.wakeTime.minute, criteria.wakeTime.second}, text))
            control(dialog, ids.time).setText(text);
        else
            log.failure(3, called::kLibFormatTime);
    }
    selectWorkbasket(dialog, ids.wake, criteria.idWakeWorkbasket);
    if (!folder)
        return;
    if (criteria.usClassCount > 0) {
        check(dialog, kPendFolderWait, true);
        const win::ListBox list{control(dialog, kPendFolderClasses)};
        for (size_t i = 0; i < criteria.usClassCount && i < criteria.ausClasses.size(); ++i)
            for (int row = 0; row < list.count(); ++row)
                if (list.itemHandle(row).as<oim::ClassId>() == criteria.ausClasses[i])
                    list.select(row);
        selectWorkbasket(dialog, kPendFolderArrival, criteria.idArrivalWorkbasket);
        check(dialog, criteria.usKind == oim::SuspendKind::UntilAnyDocument ? kPendFolderAny : kPendFolderAll,
              true);
    } else {
        check(dialog, kPendFolderWait, false);
        const Access access = itemAccess(block, block.id(0), Inside::Window, nullptr);
        selectWorkbasket(dialog, kPendFolderArrival, access.workbasket);
        check(dialog, kPendFolderAll, true);
    }
}

bool initPend(win::Window dialog, ProcessBlock& block)
{
    const PendIds& ids = pendIds(dialog);
    const bool folder = isFolderDialog(dialog);
    block.fsOptions = 0;
    std::string sample;
    LibDateFormatSample(sample);
    control(dialog, ids.dateSample).setText(sample);
    LibTimeFormatSample(sample);
    control(dialog, ids.timeSample).setText(sample);
    applyCheckIn(dialog, ids.checkIn, block);
    win::EntryField{control(dialog, ids.date)}.setLimit(kDateTextLength);
    win::EntryField{control(dialog, ids.time)}.setLimit(kTimeTextLength);
    if (folder)
        check(dialog, kPendFolderWait, false);

    if (!fillWorkbaskets(dialog, ids.wake, block) ||
        (folder && (!fillWorkbaskets(dialog, kPendFolderArrival, block) || !fillClasses(dialog, block))))
        return false;

    if (block.count() == 1 && (block.items[0].flags & state::kSuspended) != 0) {
        showCriteria(dialog, block);
    } else {
        if (block.count() == 1) {
            const Access access = itemAccess(block, block.id(0), Inside::Window, nullptr);
            if (!access.workbasket.empty()) {
                selectWorkbasket(dialog, ids.wake, access.workbasket);
                if (folder)
                    selectWorkbasket(dialog, kPendFolderArrival, access.workbasket);
            }
        }
        if (folder)
            check(dialog, kPendFolderAll, true);
    }
    pendOkRule(dialog);
    return true;
}

bool takeWakeTime(win::Window dialog, oim::SuspendCriteria& criteria)
{
    const PendIds& ids = pendIds(dialog);
    const WakeTime wake = validateWakeTime(control(dialog, ids.date).text(), control(dialog, ids.time).text(),
                                           kernel::localTime());
    std::string sample;
    switch (wake.problem) {
    case WakeTime::Problem::Date:
        LibDateFormatSample(sample);
        MsgBox(dialog, kDateInvalid, kInputBox, 0, {sample});
        control(dialog, ids.date).setFocus();
        return false;
    case WakeTime::Problem::Time:
        LibTimeFormatSample(sample);
        MsgBox(dialog, kTimeInvalid, kInputBox, 0, {sample});
        control(dialog, ids.time).setFocus();
        return false;
    case WakeTime::Problem::None:
        break;
    }
    criteria.wakeTime = wake.when;
    return true;
}

void pendOk(win::Window dialog, ProcessBlock& block)
{
    const PendIds& ids = pendIds(dialog);
    const bool folder = isFolderDialog(dialog);
    block.fsOptions = 0;
    oim::SuspendCriteria criteria{};
    criteria.usKind = oim::SuspendKind::UntilTime;

    if (folder && isChecked(dialog, kPendFolderWait)) {
        const win::ListBox list{control(dialog, kPendFolderClasses)};
        std::vector<oim::ClassId> classes;
        for (int row = list.selected(); row != win::ItemList::kNone; row = list.selected(row))
            classes.push_back(list.itemHandle(row).as<oim::ClassId>());
        if (classes.size() > oim::kMostAwaitedClasses) {
            MsgBox(dialog, kTooManyClasses, kInputBox, 0, {oim::kMostAwaitedClasses});
            return;
        }
        if (!classes.empty()) {
            criteria.usKind = isChecked(dialog, kPendFolderAll) ? oim::SuspendKind::UntilAllDocuments
                                                                : oim::SuspendKind::UntilAnyDocument;
            criteria.usClassCount = static_cast<u16>(classes.size());
            std::ranges::copy(classes, criteria.ausClasses.begin());
        }
    }
    if (!takeWakeTime(dialog, criteria))
        return;
    const WorkbasketEntry* wake = chosenWorkbasket(dialog, ids.wake);
    if (!wake) {
        MsgBox(dialog, kNoWorkbasket, kInputBox);
        return;
    }
    criteria.idWakeWorkbasket = wake->id;
    LibIdClear(criteria.idArrivalWorkbasket);
    if (folder) {
        if (const WorkbasketEntry* arrival = chosenWorkbasket(dialog, kPendFolderArrival))
            criteria.idArrivalWorkbasket = arrival->id;
        else if (criteria.usKind != oim::SuspendKind::UntilTime) {
            MsgBox(dialog, kNoWorkbasket, kInputBox);
            return;
        }
        if (criteria.usKind == oim::SuspendKind::UntilTime)
            criteria.idArrivalWorkbasket = ItemId{};
    }
    block.criteria = criteria;
    if (isChecked(dialog, ids.checkIn))
        block.fsOptions |= option::kCheckIn;
    win::Dialog{dialog}.end(ids.ok);
}

u16 pendLastTab(win::Window dialog)
{
    const PendIds& ids = pendIds(dialog);
    if (control(dialog, ids.checkIn).isEnabled())
        return ids.checkIn;
    if (!isFolderDialog(dialog))
        return ids.wake;
    if (!isChecked(dialog, kPendFolderWait))
        return kPendFolderWait;
    return isChecked(dialog, kPendFolderAll) ? kPendFolderAll : kPendFolderAny;
}

// Start and change

void comboOkRule(win::Window dialog, u16 combo, u16 ok)
{
    enable(dialog, ok, hasText(dialog, combo));
}

void proposeWorkflow(win::Window dialog, ProcessBlock& block)
{
    ErrorLog log{fn::kDefaultWorkflow};
    const oim::ClassId classId = block.items[0].usClass;
    const auto proposed = block.library->defaultWorkflow(classId, Inside::Window, log.chain());
    if (!proposed) {
        ErrorLog dialogLog{fn::kStartDialog};
        dialogLog.failure(2, fn::kDefaultWorkflow);
        return;
    }
    if (*proposed == 0)
        return;
    const win::ComboBox list{control(dialog, kStartList)};
    for (int i = 0; i < list.count(); ++i)
        if (list.itemHandle(i).as<oim::WorkflowId>() == *proposed) {
            list.select(i);
            list.setText(list.itemText(i));
            return;
        }
    log.failure(1, {}, kDefaultWorkflowMissing, {classId});
}

void startOk(win::Window dialog, ProcessBlock& block)
{
    block.fsOptions = 0;
    block.sPriority = -1;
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
    if (block.count() > 1) {
        ending.end(kChangeOk);
        return;
    }

    ErrorLog log{fn::kChangeOk};
    if (!block.library->workflows(log.chain())) {
        ending.end(kDialogInitFailed);
        return;
    }
    oim::Reply info{log.value()};
    const Code code = info.call(OIMGETITEMINFO, block.id(0));
    if (code == Code::ItemGone) {
        noticeItemGone(block, OwnerLink::of(block.owner), block.id(0));
        ending.end(kChangeCancel);
        return;
    }
    if (code != Code::Ok || !info.as<oim::ItemInfo>()) {
        log.failure(1, {called::kOimGetItemInfo, info});
        ending.end(kDialogInitFailed);
        return;
    }
    const oim::WorkflowId present = info.as<oim::ItemInfo>()->usWorkflow;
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
    u16 dialog, checkIn, remove, icon, ok, cancel;
    StringId function;
};

constexpr Confirmation kConfirmations[] = {
    {kRemoveBasketDialog, kRemoveBasketCheckIn, 0, kRemoveBasketIcon, kRemoveBasketOk, kRemoveBasketCancel,
     fn::kRemoveBasketDialog},
    {kRemoveFlowDialog, kRemoveFlowCheckIn, kRemoveFlowRemove, kRemoveFlowIcon, kRemoveFlowOk,
     kRemoveFlowCancel, fn::kRemoveFlowDialog},
    {kCompleteDialog, kCompleteCheckIn, kCompleteRemove, kCompleteIcon, kCompleteOk, kCompleteCancel,
     fn::kCompleteDialog},
};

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
    return block.count() > 1 || (block.count() == 1 && block.heldByUser(0));
}

WakeTime validateWakeTime(std::string_view dateText, std::string_view timeText, const kernel::DateTime& now)
{
    dateText = trimmed(dateText);
    timeText = trimmed(timeText);
    WakeTime wake;
    if (dateText.empty() && timeText.empty()) {
        wake.problem = WakeTime::Problem::Date;
        return wake;
    }
    const CalendarDate today{now.year, now.month, now.day};
    CalendarDate date = today;
    if (!dateText.empty() && !LibParseDate(dateText, date)) {
        wake.problem = WakeTime::Problem::Date;
        return wake;
    }
    if (date < today) {
        wake.problem = WakeTime::Problem::Date;
        return wake;
    }
    ClockTime time;
    if (!timeText.empty() && !LibParseTime(timeText, time)) {
        wake.problem = WakeTime::Problem::Time;
        return wake;
    }
    if (date == today && time <= ClockTime{now.hour, now.minute, now.second}) {
        wake.problem = WakeTime::Problem::Time;
        return wake;
    }
    wake.when = {.year = date.year,
                 .month = static_cast<u8>(date.month),
                 .day = static_cast<u8>(date.day),
                 .hour = static_cast<u8>(time.hours),
                 .minute = static_cast<u8>(time.minutes),
                 .second = static_cast<u8>(time.seconds)};
    return wake;
}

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
        return CommandDialog{kCompleteDialog, WIPREMOVEFLOWDLGPROC, kCompleteOk};
    default:
        return std::nullopt;
    }
}

} // namespace lumaris::wip

using namespace lumaris;
using namespace lumaris::wip;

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
        if (fComplete == 1)
            dialog.post(kAskToComplete);
        place(dialog);
        control(dialog, kForwardWorkbasket).setFocus();
        return 1;
    }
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
        if (block.count() == 1) {
            bool failed = false;
            const auto priority = storedPriority(block, fn::kPriorityDialog, 1, failed);
            if (failed) {
                win::Dialog{dialog}.end(kDialogInitFailed);
                return 0;
            }
            if (priority)
                control(dialog, kPriorityField).setText(std::to_string(*priority));
        }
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
    const Confirmation& confirmation = confirmationOf(dialog);
    const Ids ids{confirmation.ok, confirmation.cancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, confirmation.function))
            return 0;
        ProcessBlock& block = *blockIn(dialog);
        block.fsOptions = 0;
        applyCheckIn(dialog, confirmation.checkIn, block);
        if (confirmation.remove != 0) {
            check(dialog, confirmation.remove, true);
            enable(dialog, confirmation.remove, true);
        }
        showIcon(dialog, confirmation.icon);
        if (confirmation.dialog == kCompleteDialog && block.command == listmenu::kForward) {
            dialog.setText(block.library->texts().completeTitle);
            control(dialog, kCompleteText)
                .setText(block.count() > 1 ? block.library->texts().completeSeveral
                                           : block.library->texts().completeOne);
        }
        place(dialog);
        control(dialog, control(dialog, confirmation.checkIn).isEnabled() ? confirmation.checkIn
                        : confirmation.remove != 0                        ? confirmation.remove
                                                                          : confirmation.ok)
            .setFocus();
        return 1;
    }
    ProcessBlock* block = blockIn(dialog);
    if (block && message.id == win::msg::kCommand && win::CommandEvent::from(message).id == confirmation.ok) {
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
    return WIPREMOVEFLOWDLGPROC(message);
}

win::Answer WIPPENDDOCDLGPROC(const win::Message& message)
{
    const win::Window dialog = message.window;
    const PendIds& pend = pendIds(dialog);
    const Ids ids{pend.ok, pend.cancel};
    if (message.id == win::msg::kInitDialog) {
        if (!storeBlock(dialog, message, isFolderDialog(dialog) ? fn::kPendFolderDialog : fn::kPendDocDialog))
            return 0;
        const WaitPointer wait;
        if (!initPend(dialog, *blockIn(dialog))) {
            win::Dialog{dialog}.end(kDialogInitFailed);
            return 0;
        }
        place(dialog);
        control(dialog, pend.date).setFocus();
        return 1;
    }
    ProcessBlock* block = blockIn(dialog);
    if (!block)
        return common(message, ids);
    if (isChange(message)) {
        pendOkRule(dialog);
        return 0;
    }
    if (message.id == win::msg::kCommand && win::CommandEvent::from(message).id == pend.ok) {
        pendOk(dialog, *block);
        return 0;
    }
    if (tabKeys(message, pend.ok, pend.cancel, pend.date, pendLastTab(dialog)))
        return 1;
    return common(message, ids);
}

win::Answer WIPPENDFLDDLGPROC(const win::Message& message)
{
    return WIPPENDDOCDLGPROC(message);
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
