// Routing after indexing: by the settings of its class, a newly indexed item leaves the workbasket it
// came from, or starts in its class's workflow and goes on to the first workbasket. A folder that the
// foldering has just made is started the same way. Runs on the save thread.
#include "desktop/common/error_log.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"

namespace lumaris::indexform {
namespace {

using profile::Name;

/// The pending item's value that keeps it where it is, as the item manager reports it for an open item.
constexpr oim::AttrId kStaysAttr = oim::kAttrInWorkflow;

// Holds what both ways of routing share for one call of routeAfterIndexing. block, id and log are
// references, so a Route must not outlive that call.
struct Route {
    Block& block;
    oim::ClassId classId;
    const ItemId& id;
    bool isFolder;
    ErrorLog& log;

    // Only the code DatabaseLocked becomes Locked. The save ends on Locked, but on Failed it shows
    // a box and goes on to the folders, so the difference decides how far the save gets.
    RouteAnswer failed(u16 step, const Cause& cause) const
    {
        log.failure(step, cause);
        return cause.code.value == toNumber(Code::DatabaseLocked) ? RouteAnswer::Locked : RouteAnswer::Failed;
    }

    /// A nonzero value means that the item stays.
    std::optional<bool> staysPut() const
    {
        // An empty answer means that the query failed and is already logged as step 2, so callers
        // return Failed without logging it again.
        u32 value = 0;
        if (const Code code = LibItemQuery(block.hItem, kStaysAttr, value, log.chain()); code != Code::Ok) {
            log.failure(2, {called::kLibItemQuery, code});
            return std::nullopt;
        }
        return value != 0;
    }

    RouteAnswer removeFromWorkbasket() const;
    RouteAnswer throughWorkflow(const profile::Path& section) const;
};

RouteAnswer Route::removeFromWorkbasket() const
{
    // The first pass takes the workbasket that the list window names, if it names one; the second
    // always asks the item manager. The second is reached only when the removal answers
    // NotInWorkbasket, and if it gets that answer too, the item counts as gone from its
    // workbasket.
    for (int pass = 0; pass < 2; ++pass) {
        ItemId workbasket;
        const auto* shown =
            pass == 0 ? block.owner().send(listmsg::kQueryWorkbasket).as<const ItemId*>() : nullptr;
        if (shown) {
            workbasket = *shown;
        } else {
            oim::Reply xref{log.value()};
            if (xref.call(OIMGETITEMXREF, id, oim::XrefKind::Workbasket) != Code::Ok)
                return failed(21, {called::kOimGetItemXref, xref});
            if (!xref.as<ItemId>())
                return RouteAnswer::Done;
            workbasket = xref.id();
        }
        std::string idText;
        LibIdToText(workbasket, idText);
        // The setting belongs to the workbasket, so it is read anew for the one found in each
        // pass. A missing value counts as 0 and the item stays.
        const auto remove =
            profile::readNumber(profile::workbasketSection(idText), Name::RemoveAfterIndexing);
        if (!remove.value_or(0))
            return RouteAnswer::Done;
        const auto stays = staysPut();
        if (!stays)
            return RouteAnswer::Failed;
        if (*stays)
            return RouteAnswer::Done;
        oim::Reply removal{log.value()};
        const Code code = removal.call(OIMREMOVEWORKBASKETITEM, workbasket, id);
        if (code == Code::Ok)
            return RouteAnswer::Done;
        if (code != Code::NotInWorkbasket)
            return failed(22, {called::kOimRemoveWorkbasketItem, removal});
    }
    return RouteAnswer::Done;
}

RouteAnswer Route::throughWorkflow(const profile::Path& section) const
{
    // staysPut asks about block.hItem, the open item, which says nothing about a folder passed in
    // id.
    if (!isFolder) {
        const auto stays = staysPut();
        if (!stays)
            return RouteAnswer::Failed;
        if (*stays)
            return RouteAnswer::Done;
    }
    // Both settings are read before anything is changed, so a failed read leaves the item as it
    // was.
    auto workflow = profile::readNumber(section, Name::Workflow, log.chain());
    if (!workflow)
        return failed(5, called::kLibProfileRead);
    const auto priority = profile::readNumber(section, Name::Priority, log.chain());
    if (!priority)
        return failed(7, called::kLibProfileRead);

    FolderExitRecord folder;
    // The exits get this record for a folder, with the folder's class as both the present and the
    // previous one; for an item they get null.
    if (isFolder) {
        folder.record.idItem = id;
        folder.record.usWorkflow = *workflow;
        folder.record.usPreviousClass = folder.record.usClass = classId;
        LibCopyText(folder.record.szUserName, fieldText(block.szUserName));
        folder.record.usUserNumber = block.usUserNumber;
        folder.record.usVersion = kExitRecordVersion;
    }
    FolderExitRecord* folderRecord = isFolder ? &folder : nullptr;

    oim::Reply snapshot{log.value()};
    if (snapshot.call(OIMITEMSNAPSHOT, id) != Code::Ok)
        return failed(18, {called::kOimItemSnapshot, snapshot});
    // The question comes only if this very user holds the item: with user number 12 the holder
    // text must parse to 12. After a No, or a check-in that fails, the routing goes on all the
    // same.
    const auto* held = snapshot.as<oim::ItemSnapshot>();
    if (held && parseNumber<u16>(fieldText(held->info.szHolder)) == block.usUserNumber &&
        MsgBox(block.window, text::kCheckIn, win::box::kYesNo | win::box::kQuestion) == win::BoxAnswer::Yes)
        oim::Reply{}.call(OIMCHECKINITEM, id);

    oim::WorkflowId workflowId = *workflow;
    ItemId workbasket;
    // The exit gets both locals and can change them, so the class's workflow is only a proposal. A
    // workflow of 0, from the setting or the exit, starts nothing, and an empty workbasket leaves
    // the choice to the workflow.
    if (!callRouteExit(block, id, workflowId, workbasket, folderRecord, log.chain()))
        return failed(77, fn::kRouteExit);
    if (workflowId == 0)
        return RouteAnswer::Done;

    oim::Reply start{log.value()};
    if (start.call(OIMSTARTWORKFLOW, id, workflowId) != Code::Ok)
        return failed(8, {called::kOimStartWorkflow, start});
    // Once the workflow has started, a failure must take the item out again, or it would stay in
    // the workflow without having reached a workbasket. The answer rests on the first cause, not
    // on how the removal goes.
    const auto giveUp = [&](u16 step, const Cause& cause) {
        const RouteAnswer answer = failed(step, cause);
        oim::Reply{}.call(OIMREMOVEFROMWORKFLOW, id);
        return answer;
    };
    if (LibIdIsEmpty(workbasket)) {
        oim::Reply next{log.value()};
        if (next.call(OIMNEXTWORKBASKETINWORKFLOW, id) != Code::Ok || !next.as<ItemId>())
            return giveUp(9, {called::kOimNextWorkbasketInWorkflow, next});
        workbasket = next.id();
    }
    auto confirmed = oim::Confirmed::No;
    // Each round after the first follows a full workbasket. If A is full and the exit chooses A
    // again, the next call goes to A with Confirmed::Yes; if it chooses B, B is tried.
    for (;;) {
        oim::Reply route{log.value()};
        const Code code = route.call(OIMROUTEWIPITEM, id, workbasket, confirmed, static_cast<i16>(*priority));
        if (code == Code::Ok || code == Code::AlreadyInWorkbasket)
            return RouteAnswer::Done;
        if (code != Code::WorkbasketFull)
            return giveUp(11, {called::kOimRouteWipItem, route});
        ItemId choice;
        if (!callWorkbasketExit(block, id, workbasket, choice, folderRecord, log.chain()))
            return giveUp(82, fn::kWorkbasketExit);
        // An empty choice is a decision and not an error, so the item leaves the workflow and the
        // answer is Done.
        if (LibIdIsEmpty(choice)) {
            oim::Reply{}.call(OIMREMOVEFROMWORKFLOW, id);
            return RouteAnswer::Done;
        }
        if (LibIdEqual(choice, workbasket))
            confirmed = oim::Confirmed::Yes;
        else
            workbasket = choice;
    }
}

} // namespace

RouteAnswer routeAfterIndexing(Block& block, oim::ClassId classId, const ItemId& id, bool isFolder,
                               ErrorChain* chain)
{
    ErrorLog log{fn::kRoute, chain};
    log.returning(1);
    const profile::Path section = profile::classSection(classId);
    const bool byWorkflow = profile::readNumber(section, Name::RouteByWorkflow, log.chain()).value_or(0) != 0;
    const Route route{block, classId, id, isFolder, log};
    if (byWorkflow)
        return route.throughWorkflow(section);
    // Only an item that still waited for indexing before this save leaves its workbasket.
    if (isFolder || block.usReportedClass != block.usPendingClass)
        return RouteAnswer::Done;
    return route.removeFromWorkbasket();
}

} // namespace lumaris::indexform
