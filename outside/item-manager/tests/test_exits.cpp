// A module of exits that do whatever the test has told them through the desktop profile.
#include "outside/item-manager/exits.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

std::string order(const char* key)
{
    oim::Reply reply;
    reply.call(OIMREADPROFILE, "Exit", key);
    return reply.text();
}

u16 verdict()
{
    return order("Refuse").empty() ? oim::kExitAccepts : oim::kExitRefuses;
}

} // namespace

/// Makes the first value "STORED>NEW", and fills the last one to its full length with nines.
u16 SAVERECORDUSEREXIT(const ItemId& idItem, oim::IndexRecord record)
{
    const oim::IndexEntry& first = record.entries.front();
    oim::Reply reply;
    reply.call(OIMOPENITEM, idItem, oim::ItemAccess::Read);
    const oim::ItemHandle handle = reply.aux();
    reply.call(OIMREADITEMATTR, handle, first.usAttrId);
    copyText({first.pszValue, first.ulMaxLength + 1}, reply.text() + ">" + first.pszValue);
    reply.call(OIMCLOSEITEM, handle, oim::CloseMode::Discard);
    reply.call(OIMGETITEMINFO, ItemId{});

    const oim::IndexEntry& last = record.entries.back();
    const std::string largest = std::to_string(last.ulMaxLength);
    copyText({last.pszValue, largest.size() + 1}, largest);
    return verdict();
}

u16 OVERLOADTRIGGERUSEREXIT(const ItemId& idItem, oim::TriggerKind usKind, const ItemId& idFired,
                            const ItemId& idTrigger, ItemId& idRouteTo)
{
    if (usKind != oim::TriggerKind::WorkbasketFull || idFired != idTrigger ||
        idTrigger.text() != order("Trigger"))
        return oim::kExitRefuses;
    oim::Reply reply;
    if (reply.call(OIMSTARTWORKFLOW, idItem, parseNumber<oim::WorkflowId>(order("Workflow")).value_or(0)) ==
        Code::Ok) {
        reply.call(OIMNEXTWORKBASKETINWORKFLOW, idItem);
        idRouteTo = reply.id();
    }
    return verdict();
}

} // namespace lumaris
