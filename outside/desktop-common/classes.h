// The index classes as a form needs them: the list to choose from, and one class's attributes with the
// definitions of their fields. Any thread may call; a block belongs to one thread at a time.
#pragma once

#include "desktop/forms/form_field.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/memory.h"

namespace lumaris {

inline constexpr size_t kClassCodeLength = 8;
inline constexpr size_t kClassNameLength = 32;

struct ClassListEntry {
    oim::ClassId usClass = 0;
    char szCode[kClassCodeLength + 1] = {};
    char szName[kClassNameLength + 1] = {}; ///< What the class field shows.
    FieldChoice szTitle = {};               ///< What it offers: the name with the code.
};

/// Field 0 of every form.
inline constexpr i16 kClassField = 0;
inline constexpr i16 kNoField = -1;

struct ClassAttrEntry {
    oim::AttrId usAttrId = 0;
    oim::AttrType usType = oim::AttrType::Text;
    i16 sField = kNoField;
    u16 usMaxLength = 0; ///< Of a text; 0 for the other types.
    u16 fRequired = 0;

    bool hasField() const { return sField >= 0; }
};

/// The most lenient field for a type, which an attribute without a record in the profile gets.
constexpr FieldType plainFieldType(oim::AttrType type)
{
    switch (type) {
    case oim::AttrType::Integer:
    case oim::AttrType::LongInteger:
        return FieldType::Integer;
    case oim::AttrType::Real:
        return FieldType::Real;
    case oim::AttrType::Date:
        return FieldType::Date;
    case oim::AttrType::Time:
        return FieldType::Time;
    default:
        return FieldType::Other;
    }
}

/// One class's attributes and fields. Moving it hands both over, and leaves the source empty.
struct ClassLists {
    kernel::SegmentPtr<ClassAttrEntry[]> pAttrs;
    u16 usAttrCount = 0;
    kernel::SegmentPtr<FormFieldDef[]> pFields;
    u16 usFieldCount = 0;

    std::span<ClassAttrEntry> attrs() const { return {pAttrs.get(), pAttrs ? usAttrCount : size_t{0}}; }
    std::span<FormFieldDef> fields() const { return {pFields.get(), pFields ? usFieldCount : size_t{0}}; }
};

struct ClassBlock : ClassLists {
    // Set by the caller
    StringId usMsgBase = 0; ///< The name of the form, for its messages.
    oim::ClassId usCurClass = 0;
    u16 usUserNumber = 0;

    // Filled by LibLoadClassInfo
    char szClassText[254] = {}; ///< The label of the class field.
    kernel::SegmentPtr<ClassListEntry[]> pClassList;
    u16 usClassCount = 0;
    oim::ClassId usPendingClass = 0; ///< Items that await indexing.
    oim::ClassId usBlockedClass = 0; ///< No item may be saved under it.
    oim::ClassId usSpareClass = 0;

    ClassLists& lists() { return *this; }
    std::span<ClassListEntry> classes() const
    {
        return {pClassList.get(), pClassList ? usClassCount : size_t{0}};
    }
};

extern "C" {

/// The list holds every class but the three special ones and that of the search results. It may be empty.
bool LibLoadClassInfo(ClassBlock& block, ErrorChain* pChain);

/// The entry that the list would hold for any one class.
bool LibLoadClassEntry(oim::ClassId classId, ClassListEntry& entry, ErrorChain* pChain);

/// Replaces the lists by those of `usCurClass`, and leaves them alone after a failure. Every attribute has
/// an entry; those in the user's list, else in the class's, have a field, in that list's order. The fields
/// have no flags yet.
bool LibLoadClassAttrs(ClassBlock& block, ErrorChain* pChain);

/// Define one field: the class field, or that of an attribute.
void LibClassFieldDef(const ClassBlock& block, FormFieldDef& field);
bool LibAttrFieldDef(oim::AttrId attribute, FormFieldDef& field, ErrorChain* pChain);

/// The first entry whose name, code or title is the first kClassNameLength bytes of the text, in any
/// case. Null if there is none.
const ClassListEntry* LibFindClass(std::span<const ClassListEntry> classes, std::string_view text);

} // extern "C"

} // namespace lumaris
