/*
 * Builds what a form needs to offer index classes and their fields, from two sources: the item
 * manager gives the classes and attributes, and the profile sections adjust how they look. A block
 * is loaded in two steps: LibLoadClassInfo fills the class list and the label, then
 * LibLoadClassAttrs, for the class in `usCurClass`, plans the fields and defines them. The label
 * from the first step is used in the second, so the order matters. Both loaders collect their
 * results in local vectors and change the block only when nothing can fail any more.
 */
#include "outside/desktop-common/classes.h"

#include "base/dbcs/dbcs.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/library/profile_section.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/code_page.h"

#include <algorithm>

namespace lumaris {
namespace {

using oim::AttrType;
using profile::Name;
using qortlib::ProfileSection;

template <typename Range>
bool contains(const Range& numbers, u16 number)
{
    return std::ranges::find(numbers, number) != std::end(numbers);
}

// Allocates before it touches `array` or `count`, so after a failed allocation the caller still
// has its old array with the count that fits it. The count is narrowed to 16 bits, so a list must
// stay below 65,536 elements.
template <typename T>
bool store(const std::vector<T>& elements, kernel::SegmentPtr<T[]>& array, u16& count)
{
    auto copy = kernel::makeSegmentArray<T>(elements.size());
    if (!copy)
        return false;
    std::ranges::copy(elements, copy.get());
    array = std::move(copy);
    count = static_cast<u16>(elements.size());
    return true;
}

// Expects `field.length` to be set already, since it can become the upper bound. Both bounds are
// put in their shown form.
void setBounds(FormFieldDef& field, AttrType type, std::string minimum, std::string maximum)
{
    // Two zeros, which are also what defineField passes for missing values, mean that there are no
    // bounds; the field's stay empty.
    if (minimum == "0" && maximum == "0")
        return;
    // Such a text has the default length, and its audit would refuse every value.
    if (type == AttrType::Text && maximum == "0")
        maximum = std::to_string(field.length);
    // For a text field of length 40 with the bounds "3" and "0", the lines above have made the
    // maximum "40", so the field takes 3 to 40.
    LibCopyText(field.minimum, shownValue(minimum, type));
    LibCopyText(field.maximum, shownValue(maximum, type));
}

// Values that the profile lacks get defaults, and only a failed read makes the result false. That
// is asked once, at the end, so `field` may be partly filled with defaults when this fails.
bool defineField(oim::AttrId attribute, const oim::AttrInfo& info, FormFieldDef& field, ErrorChain* chain)
{
    ProfileSection record{profile::attributeSection(attribute), chain};
    field = {};
    LibCopyText(field.label, info.szName);
    // A field type in the profile overrides the plain one for the attribute's type. Its number is
    // cast without a check against FieldType.
    field.type = static_cast<FieldType>(
        record.number(Name::FieldType).value_or(toNumber(plainFieldType(info.usType))));
    field.length =
        info.usType == AttrType::Time ? kTimeTextLength : oim::longestValue(info.usType, info.usLength);
    setBounds(field, info.usType, record.text(Name::Minimum).value_or("0"),
              record.text(Name::Maximum).value_or("0"));
    return !record.failed();
}

// The order of `shown` decides the field numbers. An attribute may be in `required` without being
// in `shown`.
struct FormPlan {
    std::vector<oim::AttrId> shown; ///< Each once, and only those that the class has.
    std::vector<oim::AttrId> required;
};

// Gives nothing when either section could not be read. A list that is merely absent is no failure:
// the form then has just the class field.
std::optional<FormPlan> readFormPlan(const ClassBlock& block, const oim::ClassInfo& info, ErrorChain* chain)
{
    ProfileSection ofUser{profile::classOfUserSection(block.usCurClass, block.usUserNumber), chain};
    ProfileSection ofClass{profile::classSection(block.usCurClass), chain};
    // The user's list replaces the class's as a whole; the two are not merged. The required
    // attributes come from the class alone, so a user's list cannot relax them.
    auto listed = ofUser.list(Name::FormAttrs);
    if (!listed)
        listed = ofClass.list(Name::FormAttrs);

    FormPlan plan{.required = ofClass.list(Name::RequiredAttrs).value_or(std::vector<u16>{})};
    // If the class has the attributes 10, 11 and 12 and the list says 12, 99, 12, 10, then `shown`
    // becomes 12, 10. Dropping strangers and repeats here means that each planned field later gets
    // exactly one definition.
    for (const oim::AttrId attribute : listed.value_or(std::vector<u16>{})) {
        const bool inClass =
            std::ranges::find(info.attrs, attribute, &oim::ClassAttr::usAttrId) != info.attrs.end();
        if (inClass && !contains(plan.shown, attribute))
            plan.shown.push_back(attribute);
    }
    return ofUser.failed() || ofClass.failed() ? std::nullopt : std::optional{plan};
}

// Fields are numbered from 1 in list order, because 0 is the class field. With 12, 10 as the list,
// attribute 12 has field 1, attribute 10 has field 2, and attribute 11 has kNoField.
i16 fieldOf(oim::AttrId attribute, const FormPlan& plan)
{
    const auto place = std::ranges::find(plan.shown, attribute);
    return place == plan.shown.end() ? kNoField
                                     : static_cast<i16>(kClassField + 1 + (place - plan.shown.begin()));
}

} // namespace

// Logs under the name of LibLoadClassInfo, and its step 3 fits between that function's steps 2 and
// 4. A class without a short name gets an empty code. After a failed profile read the entry is
// filled although the answer is false.
bool LibLoadClassEntry(oim::ClassId classId, ClassListEntry& entry, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibLoadClassInfo, pChain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMGETCLASSINFO, classId) != Code::Ok)
        return log.failure(3, {called::kOimGetClassInfo, reply}).answer(false);

    ProfileSection record{profile::classSection(classId), log.chain()};
    entry = {.usClass = classId};
    LibCopyText(entry.szName, reply.as<oim::ClassInfo>()->szName);
    LibCopyText(entry.szCode, record.text(Name::ShortName).value_or(""));
    // The title is composed from the entry's own name and code, so both must be copied first.
    LoadMsg(shared::kClassTitle, entry.szTitle, log.chain(), {entry.szName, entry.szCode});
    return !record.failed();
}

bool LibLoadClassInfo(ClassBlock& block, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibLoadClassInfo, pChain};
    ProfileSection special{Name::SpecialClasses, log.chain()};
    const auto label = special.text(Name::ClassLabel);
    const auto pending = special.number(Name::PendingClass);
    const auto blocked = special.number(Name::BlockedClass);
    const auto spare = special.number(Name::SpareClass);
    const auto results = special.number(Name::ResultClass);
    // All five values are required, even the result class, which is not kept in the block but only
    // serves to leave that class out of the list.
    if (!label || !pending || !blocked || !spare || !results)
        return log.failure(1, called::kLibProfileReadById, shared::kProfileValueMissing).answer(false);

    oim::Reply classes{log.value()};
    if (classes.call(OIMENUMERATECLASSES, oim::kSystemName) != Code::Ok)
        return log.failure(2, {called::kOimEnumerateClasses, classes}).answer(false);

    std::vector<ClassListEntry> entries;
    for (const oim::ClassId classId : classes.list<oim::ClassId>()) {
        if (contains(std::array{*pending, *blocked, *spare, *results}, classId))
            continue;
        // The entry is filled in place, at the end of the vector. One class that cannot be loaded
        // gives up the whole list.
        if (!LibLoadClassEntry(classId, entries.emplace_back(), log.chain()))
            return false;
    }
    // This is the last step that can fail. The label and the special classes are set after it, so
    // a failure leaves the block as it was.
    if (!store(entries, block.pClassList, block.usClassCount))
        return log.failure(4, called::kLibSegAlloc, shared::kNoMemory).answer(false);

    LibCopyText(block.szClassText, *label);
    block.usPendingClass = static_cast<oim::ClassId>(*pending);
    block.usBlockedClass = static_cast<oim::ClassId>(*blocked);
    block.usSpareClass = static_cast<oim::ClassId>(*spare);
    return true;
}

bool LibLoadClassAttrs(ClassBlock& block, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibLoadClassAttrs, pChain};
    oim::Reply classReply{log.value()};
    if (classReply.call(OIMGETCLASSINFO, block.usCurClass) != Code::Ok)
        return log.failure(1, {called::kOimGetClassInfo, classReply}).answer(false);
    // Refers to data of `classReply`, which therefore has to outlive the loop below. The calls in
    // the loop use a Reply of their own.
    const oim::ClassInfo& classInfo = *classReply.as<oim::ClassInfo>();

    const auto plan = readFormPlan(block, classInfo, log.chain());
    if (!plan)
        return log.failure(2, called::kLibProfileRead).answer(false);

    std::vector<ClassAttrEntry> attrs;
    // Sized in advance, because the loop runs in the class's order while the fields stand in the
    // list's order, and each definition goes straight to its index.
    std::vector<FormFieldDef> fields(plan->shown.size() + 1);
    LibClassFieldDef(block, fields[kClassField]);
    for (const oim::ClassAttr& attr : classInfo.attrs) {
        oim::Reply reply{log.value()};
        if (reply.call(OIMGETATTRINFO, attr.usAttrId) != Code::Ok)
            return log.failure(3, {called::kOimGetAttrInfo, reply}).answer(false);

        const oim::AttrInfo& info = *reply.as<oim::AttrInfo>();
        const i16 field = fieldOf(attr.usAttrId, *plan);
        attrs.push_back(
            {attr.usAttrId, info.usType, field, info.usLength, contains(plan->required, attr.usAttrId)});
        // An attribute without a field keeps its entry, with kNoField, and needs no definition.
        if (field != kNoField && !defineField(attr.usAttrId, info, fields[field], log.chain()))
            return log.failure(4, called::kLibAttrFieldDef).answer(false);
    }

    ClassLists lists;
    // Both arrays go to a local object first. If the second allocation fails, the first array is
    // released with it and the block keeps its old pair.
    if (!store(attrs, lists.pAttrs, lists.usAttrCount) || !store(fields, lists.pFields, lists.usFieldCount))
        return log.failure(5, called::kLibSegAlloc, shared::kNoMemory).answer(false);
    // Moves only the ClassLists part; the class list and the caller's settings in the block stay.
    block.lists() = std::move(lists);
    return true;
}

// Reads no profile and so cannot fail. The label is whatever LibLoadClassInfo has left in the
// block.
void LibClassFieldDef(const ClassBlock& block, FormFieldDef& field)
{
    field = {.type = FieldType::ClassChoice, .length = kClassNameLength};
    LibCopyText(field.label, block.szClassText);
    LibCopyText(field.minimum, "1");
    LibCopyText(field.maximum, std::to_string(kClassNameLength));
}

// Shares defineField with LibLoadClassAttrs, so a single field comes out the same as in a whole
// form.
bool LibAttrFieldDef(oim::AttrId attribute, FormFieldDef& field, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibAttrFieldDef, pChain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMGETATTRINFO, attribute) != Code::Ok)
        return log.failure(1, {called::kOimGetAttrInfo, reply}).answer(false);
    return defineField(attribute, *reply.as<oim::AttrInfo>(), field, log.chain());
}

// The result points into the caller's span and is good only as long as that array; loading the
// class list again replaces it. An entry's name, code and title are all tried before the next
// entry, so an earlier title wins over a later name.
const ClassListEntry* LibFindClass(std::span<const ClassListEntry> classes, std::string_view text)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    const std::string wanted = codePage.upper(dbcs::cut(text, kClassNameLength));
    const auto found = std::ranges::find_if(classes, [&](const ClassListEntry& entry) {
        return codePage.upper(entry.szName) == wanted || codePage.upper(entry.szCode) == wanted ||
               codePage.upper(entry.szTitle) == wanted;
    });
    // An empty text must not match, since a class without a short name has an empty code that
    // would equal it.
    return wanted.empty() || found == classes.end() ? nullptr : &*found;
}

} // namespace lumaris
