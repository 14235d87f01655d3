// The pend dialogs, for documents and for folders: when the items wake, which workbasket they go to then
// and, for folders, the classes of documents whose arrival wakes them.
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/dialog_parts.h"
#include "desktop/wip/dialogs.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"

namespace lumaris::wip {
namespace {

using namespace dialogparts;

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
        // With nothing to show, the folder dialog offers what a new suspension would, so that OK never
        // stores a kind that nobody chose.
        if (folder)
            check(dialog, kPendFolderAll, true);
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

} // namespace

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

} // namespace lumaris::wip

using namespace lumaris;
using namespace lumaris::wip;
using namespace lumaris::wip::dialogparts;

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
