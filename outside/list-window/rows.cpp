// The rows of a list's table: which items they stand for, and the texts of their cells.
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/icons.h"
#include "outside/list-window/list_window.h"
#include "platform/kernel/text.h"

namespace lumaris::lobj {
namespace {

const char* kindText(oim::ItemType type)
{
    switch (type) {
    case oim::ItemType::Folder:
        return "Folder";
    case oim::ItemType::Document:
        return "Document";
    case oim::ItemType::Workbasket:
        return "Workbasket";
    }
    return "";
}

/// Who has the item checked out: the user id that the desktop profile gives the user's number, else that
/// number. Nobody is 0.
std::string holderText(std::string_view holder)
{
    const std::optional<u16> number = parseNumber<u16>(holder);
    if (number == u16{0})
        return {};
    if (!number)
        return std::string{holder};
    return profile::read(profile::userSection(*number), profile::Name::LogonId).value_or(std::string{holder});
}

const char* stateText(const oim::ItemInfo& info)
{
    if (info.fSuspended)
        return "Pending";
    switch (info.usWorkflowState) {
    case oim::WorkflowState::InWorkflow:
        return "In workflow";
    case oim::WorkflowState::Completed:
        return "Completed";
    case oim::WorkflowState::Removed:
        return "Removed";
    case oim::WorkflowState::NeverStarted:
        break;
    }
    return "";
}

/// The name of a class or an attribute, which the list asks the item manager for once.
template <typename Info, typename Id, typename Entry>
const std::string& definedName(std::unordered_map<Id, std::string>& names, Entry describe, Id id)
{
    auto [at, added] = names.try_emplace(id);
    if (added) {
        oim::Reply reply;
        if (reply.call(describe, id) == Code::Ok)
            at->second = std::string{fieldText(reply.as<Info>()->szName)};
    }
    return at->second;
}

const std::string& className(List& list, oim::ClassId id)
{
    return definedName<oim::ClassInfo>(list.classNames, OIMGETCLASSINFO, id);
}

const std::string& attributeName(List& list, oim::AttrId id)
{
    return definedName<oim::AttrInfo>(list.attributeNames, OIMGETATTRINFO, id);
}

std::string dateText(const kernel::DateTime& when)
{
    std::string text;
    LibFormatDate({when.year, when.month, when.day}, text);
    return text;
}

} // namespace

/// The cells of a row, from the item as it is now: its key value, its class, its other values, when it
/// arrived, and its place in the work.
void rowText(List& list, win::RowText& text)
{
    const auto found = list.rows.find(text.row);
    if (found == list.rows.end())
        return;
    const oim::ItemInfo& info = found->second.info;
    std::string description;
    LibItemDescription(info.id, kLongestDescription, description, nullptr);
    std::string details;
    std::string received;
    oim::Reply snapshot;
    if (snapshot.call(OIMITEMSNAPSHOT, info.id) == Code::Ok) {
        const auto& item = *snapshot.as<oim::ItemSnapshot>();
        received = dateText(item.created);
        bool key = true;
        for (const oim::SnapshotAttr& attr : item.attrs) {
            // The first attribute is the class's key, which the first column shows.
            if (std::exchange(key, false) || !attr.pszValue || !*attr.pszValue)
                continue;
            if (!details.empty())
                details += ", ";
            details += attributeName(list, attr.usAttrId) + " " + shownValue(attr.pszValue, attr.usType);
        }
    }
    text.cells = {description,
                  info.usClass ? className(list, info.usClass) : kindText(info.usType),
                  details,
                  received,
                  info.usPriority ? std::to_string(info.usPriority) : std::string{},
                  stateText(info),
                  holderText(fieldText(info.szHolder))};
    text.icon =
        desktopResources().icon(info.usType == oim::ItemType::Folder ? kFolderRowIcon : kDocumentRowIcon);
}

void addRows(List& list, std::span<const oim::ItemInfo> infos)
{
    std::vector<win::RowKey> added;
    added.reserve(infos.size());
    for (const oim::ItemInfo& info : infos) {
        if (list.keys.contains(info.id))
            continue;
        const win::RowKey key = list.nextKey++;
        list.rows.emplace(key, Row{info});
        list.keys.emplace(info.id, key);
        added.push_back(key);
    }
    list.table.append(added);
}

void removeRow(List& list, const ItemId& id)
{
    const auto found = list.keys.find(id);
    if (found == list.keys.end())
        return;
    const win::RowKey key = found->second;
    list.table.remove({&key, 1});
    list.rows.erase(key);
    list.keys.erase(found);
}

void clearRows(List& list)
{
    list.table.removeAll();
    list.rows.clear();
    list.keys.clear();
}

win::RowKey selectedKey(const List& list)
{
    const auto selected = list.table.selectedRows();
    return selected.empty() ? 0 : selected.front();
}

} // namespace lumaris::lobj
