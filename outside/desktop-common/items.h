// QORTLIB's calls for ids, items and their values. Any thread may call.
//
// A value has two forms: stored, as the item manager has it, and shown, in the national settings. What
// is shown converts back to the same stored value. Text is the same in both, and so is an empty value.
#pragma once

#include "base/codes.h"
#include "outside/desktop-common/types.h"
#include "outside/item-manager/records.h"

namespace lumaris {

enum class ObjectState : u16 {
    Available = 0,
    NeedsMounting = 1,
    Failed = 4,
    ServerUnreachable = 5,
};

struct ShownValue {
    oim::AttrId usAttrId = 0;
    oim::AttrType usType = oim::AttrType::Text;
    std::string_view text;
};

extern "C" {

bool LibIdIsEmpty(const ItemId& id);
void LibIdClear(ItemId& id);
void LibIdCopy(ItemId& target, const ItemId& source);
/// All empty ids are equal.
bool LibIdEqual(const ItemId& first, const ItemId& second);
void LibIdToText(const ItemId& id, std::string& text);

/// Shown to stored. False, and logged, for a text that is no value of the type.
bool LibAttrFromText(std::string_view shown, oim::AttrType type, std::string& stored, ErrorChain* pChain);

/// Whether LibAttrFromText can convert it; `size` is then that of the stored value with its NUL.
bool LibAttrToText(std::string_view shown, oim::AttrType type, size_t& size, ErrorChain* pChain);

/// Stored to shown; null is no value. It fills the `*pSize` bytes at `*ppShown`, and gives false if they
/// were too few. When `*ppShown` is null it allocates a block, which the caller frees, and sets both.
bool LibAttrReadValue(const char* pszStored, oim::AttrType type, char** ppShown, size_t* pSize,
                      ErrorChain* pChain);

/// Stored to shown, for a caller that has no buffer.
void LibAttrShowValue(std::string_view stored, oim::AttrType type, std::string& shown);

/// Reads an open item's value into a field's buffer. An attribute that its class lacks is empty.
Code LibAttrLoadField(oim::ItemHandle hItem, oim::AttrId attribute, oim::AttrType type, std::span<char> field,
                      ErrorChain* pChain);

/// InvalidValue for a text that is no value of the type.
Code LibAttrWriteValue(oim::ItemHandle hItem, oim::AttrId attribute, oim::AttrType type,
                       std::string_view shown, ErrorChain* pChain);

/// Stops at the first failure.
Code LibItemWriteAttrs(oim::ItemHandle hItem, std::span<const ShownValue> values, ErrorChain* pChain);

/// A system attribute such as oim::kAttrClass, as it is now. No value is 0.
Code LibItemQuery(oim::ItemHandle hItem, oim::AttrId attribute, u32& value, ErrorChain* pChain);

/// The shown value of the class's key attribute, else the class's name; for a workbasket its name. It is
/// cut to `maxLength` bytes.
bool LibItemDescription(const ItemId& id, size_t maxLength, std::string& description, ErrorChain* pChain);
decltype(LibItemDescription) LibItemDescriptionAlt;

/// Asks whether a stored object can be opened without waiting, and for its storage group and exact size.
ObjectState LibQueryObjectState(u32 hObj, u16& storageGroup, u32& size, ErrorChain* pChain);

} // extern "C"

inline std::string shownValue(std::string_view stored, oim::AttrType type)
{
    std::string shown;
    LibAttrShowValue(stored, type, shown);
    return shown;
}

} // namespace lumaris
