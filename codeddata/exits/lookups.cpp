/*
 * Answers questions about the item manager's classes, attributes, workbaskets and workflows by
 * name. The first question about a kind loads its whole list, with one call for the ids and one
 * for the description of each; later questions search the list kept in the object. Loading the
 * classes also fills classAttributes_, which attributeInClass uses and extends class by class. A
 * failed call comes back as a LookupFailure, while an unknown name is no failure and leaves the id
 * empty. itemAttributeValue stands apart and reads the item anew at each call.
 */
#include "codeddata/exits/lookups.h"

#include "codeddata/utility/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"

namespace lumaris::coded {
namespace {

// Turns a result code into the form used here, where nothing means success.
std::optional<LookupFailure> failure(Code code, const char* call)
{
    return code == Code::Ok ? std::nullopt : std::optional{LookupFailure{code, call}};
}

} // namespace

template <typename Id, typename Enumerate, typename Describe>
std::optional<LookupFailure> Lookups::load(std::vector<Named>& list, bool& loaded, Enumerate enumerate,
                                           const char* enumerateName, Describe describe,
                                           const char* describeName)
{
    // The flag, not an empty list, tells that the loading is done, so a system that defines none
    // of a kind is asked only once.
    if (loaded)
        return std::nullopt;
    oim::Reply all;
    if (auto failed = failure(all.call(enumerate, oim::kAllSystems), enumerateName))
        return failed;
    for (const Id& id : all.list<Id>()) {
        oim::Reply info;
        if (auto failed = failure(info.call(describe, id), describeName))
            return failed;
        Named named;
        // Workbaskets are identified by an ItemId and the other kinds by a number, so they fill
        // different fields of Named.
        if constexpr (std::is_same_v<Id, ItemId>) {
            named.id = id;
            named.name = info.template as<oim::WorkbasketInfo>()->szName;
        } else if (describe == &OIMGETCLASSINFO) {
            // The class, attribute and workflow calls have one type, so only the pointer tells them apart.
            named.number = id;
            named.name = info.template as<oim::ClassInfo>()->szName;
            const auto attrs = info.template as<oim::ClassInfo>()->attrs;
            classAttributes_[id] = {attrs.begin(), attrs.end()};
        } else if (describe == &OIMGETATTRINFO) {
            named.number = id;
            named.name = info.template as<oim::AttrInfo>()->szName;
        } else {
            named.number = id;
            named.name = info.template as<oim::WorkflowInfo>()->szName;
        }
        list.push_back(std::move(named));
    }
    // Set only after each description has arrived, so a loading that failed is tried again at the
    // next question.
    loaded = true;
    return std::nullopt;
}

const Lookups::Named* Lookups::find(const std::vector<Named>& list, const std::string& name) const
{
    // The first match in the loaded order wins, which matters with wildcards, when one name can
    // fit several entries.
    for (const Named& named : list) {
        if (compareText(named.name, name, matchMode(wildcards_)) == 0)
            return &named;
    }
    return nullptr;
}

std::optional<LookupFailure> Lookups::classNamed(std::string& name, oim::ClassId& id)
{
    // Cleared before the loading, so the caller finds 0 after a failure too.
    id = 0;
    if (auto failed = load<oim::ClassId>(classes_, classesLoaded_, &OIMENUMERATECLASSES,
                                         "OimEnumerateClasses", &OIMGETCLASSINFO, "OimGetClassInfo"))
        return failed;
    if (const Named* found = find(classes_, name)) {
        id = found->number;
        name = found->name;
    }
    return std::nullopt;
}

std::optional<LookupFailure> Lookups::attributeNamed(std::string& name, oim::AttrId& id)
{
    id = 0;
    if (auto failed = load<oim::AttrId>(attributes_, attributesLoaded_, &OIMENUMERATEATTRS,
                                        "OimEnumerateAttrs", &OIMGETATTRINFO, "OimGetAttrInfo"))
        return failed;
    if (const Named* found = find(attributes_, name)) {
        id = found->number;
        name = found->name;
    }
    return std::nullopt;
}

std::optional<LookupFailure> Lookups::workbasketNamed(std::string& name, ItemId& id)
{
    id = {};
    if (auto failed = load<ItemId>(workbaskets_, workbasketsLoaded_, &OIMENUMERATEWORKBASKETS,
                                   "OimEnumerateWorkBaskets", &OIMGETWORKBASKETINFO, "OimGetWorkBasketInfo"))
        return failed;
    if (const Named* found = find(workbaskets_, name)) {
        id = found->id;
        name = found->name;
    }
    return std::nullopt;
}

std::optional<LookupFailure> Lookups::workflowNamed(std::string& name, oim::WorkflowId& id)
{
    id = 0;
    if (auto failed =
            load<oim::WorkflowId>(workflows_, workflowsLoaded_, &OIMENUMERATEWORKFLOWS,
                                  "OimEnumerateWorkFlows", &OIMGETWORKFLOWINFO, "OimGetWorkFlowInfo"))
        return failed;
    if (const Named* found = find(workflows_, name)) {
        id = found->number;
        name = found->name;
    }
    return std::nullopt;
}

std::optional<LookupFailure> Lookups::attributeInClass(oim::ClassId classId, oim::AttrId attrId, bool& found,
                                                       u16& flags)
{
    found = false;
    // Asks for this one class when it is not yet known, without loading the list of all classes.
    if (!classAttributes_.contains(classId)) {
        oim::Reply info;
        if (auto failed = failure(info.call(OIMGETCLASSINFO, classId), "OimGetClassInfo"))
            return failed;
        const auto attrs = info.as<oim::ClassInfo>()->attrs;
        classAttributes_[classId] = {attrs.begin(), attrs.end()};
    }
    for (const oim::ClassAttr& attr : classAttributes_[classId]) {
        // flags is written only on a match, so the caller must give it a starting value.
        if (attr.usAttrId == attrId) {
            found = true;
            flags = attr.fsFlags;
        }
    }
    return std::nullopt;
}

std::optional<LookupFailure> itemAttributeValue(const ItemId& item, oim::AttrId attrId, std::string& value)
{
    value.clear();
    oim::Reply reply;
    const Code opened = reply.call(OIMOPENITEM, item, oim::ItemAccess::Read);
    // OpenedWhileHeld also counts as open: the handle is used and closed as after Ok.
    if (opened != Code::Ok && opened != Code::OpenedWhileHeld)
        return LookupFailure{opened, "OimOpenItem"};
    const oim::ItemHandle handle = reply.aux();
    const Code read = reply.call(OIMREADITEMATTR, handle, attrId);
    value = reply.text();
    // Closes before the result of the read is looked at, so a failed read does not leave the item
    // open. If both calls fail, the read is the one reported.
    const Code closed = oim::Reply{}.call(OIMCLOSEITEM, handle, oim::CloseMode::Discard);
    if (read != Code::Ok)
        return LookupFailure{read, "OimReadItemAttr"};
    return failure(closed, "OimCloseItem");
}

} // namespace lumaris::coded
