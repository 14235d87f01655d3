// Attributes, classes, workbaskets and workflows.
#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/engine/values.h"
#include "platform/kernel/text.h"

#include <set>

namespace lumaris {

using namespace oim;
using sql::Kind;

namespace {

/// The query form's "all classes" is 0xFFFF, so no definition has that number.
constexpr i64 kHighestNumber = 0xFFFE;

/// `owner` is the definition that may have the name already.
std::string freeName(Context& context, Kind kind, const Name& field, i64 owner = 0)
{
    std::string name{fieldText(field)};
    // Trimming serves only the test for a blank name; the name keeps its outer spaces. The length
    // is counted in bytes, not characters.
    if (trimmed(name).empty() || name.size() > kLongestName || !isWholeText(name))
        refuse(Code::InvalidValue, "name " + name);
    // A name nobody has falls back to `owner` and so passes. When class 5 keeps its own name, 5 is
    // found and equals the owner; if class 7 has the name, it is refused. With the default owner
    // of 0, a definition found under any other number is a duplicate.
    if (sql::findByName(context.db, kind, name).value_or(owner) != owner)
        refuse(Code::DuplicateName, name);
    return name;
}

// Goes one above the highest number in use and does not fill gaps: 3 and 41 in use give 42.
// `first` sets the lowest number for a kind that has none yet.
u16 nextNumber(Context& context, Kind kind, u16 first = 1)
{
    const i64 number = std::max<i64>(sql::highestNumber(context.db, kind) + 1, first);
    // Compared as i64, so that the number after 0xFFFE is still seen as too high and has not
    // wrapped.
    if (number > kHighestNumber)
        refuse(Code::InvalidRequest, "all numbers are taken");
    return static_cast<u16>(number);
}

// Two names are accepted, in any mixture of case. The choice between them does not change what is
// listed.
void requireKnownSystem(const std::string& system)
{
    if (!equalsIgnoringCase(system, kSystemName) && !equalsIgnoringCase(system, kAllSystems))
        refuse(Code::InvalidRequest, "system " + system);
}

template <Kind kKind>
auto enumeration(const char* pszSystem)
{
    // The text is fetched when the callable is made, so the callable does not go back to the
    // caller's pointer.
    return [system = textOf(pszSystem)](Context& context) {
        requireKnownSystem(system);
        // Workbaskets are known by item id, the other kinds by number. This is a plain `if`, so
        // both branches are compiled for each kind and must return the same type.
        if (kKind == Kind::Workbasket)
            return answerList(sql::allWorkbaskets(context.db));
        return answerList(sql::allNumbers(context.db, kKind));
    };
}

/// A reply of a name and a list: a class or a workflow.
template <typename Info, typename Element>
Answer answerDefinition(std::string_view name, std::span<const Element> Info::*list,
                        const std::vector<Element>& elements)
{
    // The size is fixed before anything is added, so whatever goes into the block must be counted
    // here.
    ReplyBlock block{ReplyBlock::roomFor<Info>() + ReplyBlock::roomFor<Element>(elements.size())};
    Info& info = block.add<Info>().front();
    copyText(info.szName, name);
    // The span has to refer to the copy in the block, as `elements` belongs to the caller and ends
    // with it. The member pointer lets the same code fill the attributes of a class and the
    // workbaskets of a workflow.
    info.*list = block.addCopy<Element>(elements);
    return block.answer();
}

Answer createAttribute(Context& context, const AttrInfo& definition)
{
    // A range test, which relies on Text being the first enumerator and Time the last. A type
    // added after Time is refused until this line is changed.
    if (definition.usType < AttrType::Text || definition.usType > AttrType::Time)
        refuse(Code::InvalidValue, "attribute type");
    const std::string name = freeName(context, Kind::Attribute, definition.szName);
    sql::Attribute attribute{nextNumber(context, Kind::Attribute, kFirstDefinedAttr), definition.usType};
    // A length given for any other type is ignored. For text, 0 asks for the default length.
    if (attribute.type == AttrType::Text)
        attribute.length = definition.usLength != 0 ? definition.usLength : kDefaultTextLength;
    sql::insertAttribute(context.db, attribute, name);
    return {.aux = attribute.id};
}

// Serves both a new class and a changed one. All checks come before the single write at the end,
// so a refused definition has stored nothing.
Answer storeClass(Context& context, ClassId id, const ClassInfo& definition)
{
    // The class's own number is passed as owner, so a change may keep the name.
    const std::string name = freeName(context, Kind::Class, definition.szName, id);
    std::set<AttrId> listed;
    for (const ClassAttr& attr : definition.attrs) {
        // Refuses an unknown attribute, and gives the name for the message below.
        const std::string attrName = existingName(context, Kind::Attribute, attr.usAttrId);
        if (!listed.insert(attr.usAttrId).second)
            refuse(Code::InvalidValue, attrName + " is listed twice");
    }
    // An attribute may leave a class only while no item of the class has a value for it. If a
    // class with 100 and 101 is redefined with 100 alone, one item with a value for 101 is enough
    // to refuse the change.
    for (const sql::Attribute& former : sql::attributesOfClass(context.db, id)) {
        if (!listed.contains(former.id) && sql::anyItemHasValue(context.db, id, former.id))
            refuse(Code::InvalidRequest, "attribute " + std::to_string(former.id) + " has values");
    }
    sql::storeClass(context.db, id, name, definition.attrs);
    return {.aux = id};
}

Answer describeClass(Context& context, ClassId id)
{
    std::vector<ClassAttr> attrs;
    // The flags are those the attribute has in this class.
    for (const sql::Attribute& attribute : sql::attributesOfClass(context.db, id))
        attrs.push_back({attribute.id, attribute.flags});
    return answerDefinition(existingName(context, Kind::Class, id), &ClassInfo::attrs, attrs);
}

Answer createWorkflow(Context& context, const WorkflowInfo& definition)
{
    const std::string name = freeName(context, Kind::Workflow, definition.szName);
    if (definition.workbaskets.empty())
        refuse(Code::InvalidValue, "a workflow without workbaskets");
    std::vector<sql::ItemKey> steps;
    for (const ItemId& id : definition.workbaskets) {
        const sql::Workbasket workbasket = existingWorkbasket(context, id);
        // Compared by key after the lookup. The sequence A, B, A is refused, so a workbasket has
        // one position in a workflow.
        if (std::ranges::count(steps, workbasket.key) != 0)
            refuse(Code::InvalidValue, workbasket.name + " is listed twice");
        // Keeps the order of the definition, which is the order handed to the database.
        steps.push_back(workbasket.key);
    }
    const WorkflowId id = nextNumber(context, Kind::Workflow);
    sql::insertWorkflow(context.db, id, name, steps);
    return {.aux = id};
}

} // namespace

Code OIMCREATEATTR(const AttrInfo& definition, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus)
{
    // The capture copies the whole definition, although it arrives by reference.
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return createAttribute(context, definition); });
}

Code OIMENUMERATEATTRS(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              enumeration<Kind::Attribute>(pszSystem));
}

Code OIMGETATTRINFO(AttrId usAttrId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        const sql::Attribute attribute =
            require(sql::findAttribute(context.db, usAttrId), Code::UnknownAttr, std::to_string(usAttrId));
        // Type and length come from the attribute found above, the name from a lookup of its own.
        // Members not set here start out zeroed.
        AttrInfo info{.usType = attribute.type, .usLength = attribute.length};
        copyText(info.szName, existingName(context, Kind::Attribute, usAttrId));
        return answerRecord(info);
    });
}

Code OIMXREFATTR(AttrId usAttrId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        // The name is not needed. The call is there for its refusal, without which an unknown
        // attribute would look like one that no class uses.
        existingName(context, Kind::Attribute, usAttrId);
        return answerList(sql::classesWithAttribute(context.db, usAttrId));
    });
}

Code OIMCREATECLASS(const ClassInfo& definition, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    // Copies the class's name, but its attribute list is a span and still refers to the caller's
    // array.
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        return storeClass(context, nextNumber(context, Kind::Class), definition);
    });
}

Code OIMMODIFYCLASS(ClassId usClass, const ClassInfo& definition, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        // storeClass() does not ask whether the class exists, so this must come first.
        existingName(context, Kind::Class, usClass);
        return storeClass(context, usClass, definition);
    });
}

Code OIMENUMERATECLASSES(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              enumeration<Kind::Class>(pszSystem));
}

Code OIMGETCLASSINFO(ClassId usClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              [=](Context& context) { return describeClass(context, usClass); });
}

Code OIMCREATEWORKBASKET(const WorkbasketInfo& definition, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        const std::string name = freeName(context, Kind::Workbasket, definition.szName);
        // A workbasket is an item with class 0 and a record of its own under the item's key, so
        // the item has to be made first. The name is tested before either is written.
        const sql::Item item = sql::insertItem(context.db, ItemType::Workbasket, 0, kernel::localTime());
        sql::insertWorkbasket(context.db, item.key, name, definition.ulLimit);
        // Answers with the item id, where the other definitions return a number in `aux`.
        return answerRecord(item.id);
    });
}

Code OIMENUMERATEWORKBASKETS(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                             LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              enumeration<Kind::Workbasket>(pszSystem));
}

Code OIMGETWORKBASKETINFO(const ItemId& idWorkbasket, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                          LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        const sql::Workbasket workbasket = existingWorkbasket(context, idWorkbasket);
        WorkbasketInfo info{.ulLimit = workbasket.limit};
        copyText(info.szName, workbasket.name);
        return answerRecord(info);
    });
}

Code OIMCREATEWORKFLOW(const WorkflowInfo& definition, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus)
{
    // As with a class, the list of workbaskets is not copied and must outlast the work.
    return serve<Needs::Write>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                               [=](Context& context) { return createWorkflow(context, definition); });
}

Code OIMENUMERATEWORKFLOWS(const char* pszSystem, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                           LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                              enumeration<Kind::Workflow>(pszSystem));
}

Code OIMGETWORKFLOWINFO(WorkflowId usWorkflow, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                        LmsStatus* pStatus)
{
    return serve<Needs::Read>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [=](Context& context) {
        // An unknown workflow is refused by the name lookup, not by an empty list of workbaskets.
        return answerDefinition(existingName(context, Kind::Workflow, usWorkflow), &WorkflowInfo::workbaskets,
                                sql::workbasketsOfWorkflow(context.db, usWorkflow));
    });
}

} // namespace lumaris
