/*
 * Wraps the item manager's calls for ids, attribute values and item descriptions, and logs their
 * failures to the caller's chain. Values are converted on the way: loading a field turns stored
 * into shown, writing turns shown into stored. A description is searched for in steps, from the
 * workbasket's name through the key attribute's value to the class's name.
 */
#include "outside/desktop-common/items.h"

#include "base/dbcs/dbcs.h"
#include "desktop/common/error_log.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

/// Empty when the class has no key attribute, or the item no value for it.
std::string keyValue(const oim::ItemSnapshot& item, ErrorChain* chain)
{
    // The number is optional. Without a key attribute it equals no attribute's id, so the loop
    // finds nothing and the result is empty.
    const auto key =
        profile::readNumber(profile::classSection(item.info.usClass), profile::Name::KeyAttr, chain);
    for (const oim::SnapshotAttr& attr : item.attrs) {
        if (attr.usAttrId == key && attr.pszValue)
            return shownValue(attr.pszValue, attr.usType);
    }
    return {};
}

// Nothing means a failed call, already logged. The numbers in the log tell which of the four calls
// it was.
std::optional<std::string> describe(const ItemId& id, const ErrorLog& log)
{
    oim::Reply reply{log.value()};
    if (reply.call(OIMGETITEMTYPE, id) != Code::Ok)
        return log.failure(1, {called::kOimGetItemType, reply}).answer(std::nullopt);

    // Workbaskets are settled first, because the snapshot and the class below are for the other
    // items.
    if (reply.aux() == toNumber(oim::ItemType::Workbasket)) {
        if (reply.call(OIMGETWORKBASKETINFO, id) != Code::Ok)
            return log.failure(2, {called::kOimGetWorkbasketInfo, reply}).answer(std::nullopt);
        return reply.as<oim::WorkbasketInfo>()->szName;
    }

    if (reply.call(OIMITEMSNAPSHOT, id) != Code::Ok)
        return log.failure(3, {called::kOimItemSnapshot, reply}).answer(std::nullopt);
    const oim::ItemSnapshot& item = *reply.as<oim::ItemSnapshot>();
    // An empty key value is no description, so the class's name is used instead.
    if (std::string value = keyValue(item, log.chain()); !value.empty())
        return value;

    if (reply.call(OIMGETCLASSINFO, item.info.usClass) != Code::Ok)
        return log.failure(4, {called::kOimGetClassInfo, reply}).answer(std::nullopt);
    return reply.as<oim::ClassInfo>()->szName;
}

} // namespace

bool LibIdIsEmpty(const ItemId& id)
{
    return id.empty();
}

void LibIdClear(ItemId& id)
{
    // An empty id consists of '0' characters, not of NUL bytes.
    id.chars.fill('0');
}

void LibIdCopy(ItemId& target, const ItemId& source)
{
    target = source;
}

bool LibIdEqual(const ItemId& first, const ItemId& second)
{
    // The second test makes two empty ids equal even if their characters differ.
    return first == second || (first.empty() && second.empty());
}

void LibIdToText(const ItemId& id, std::string& text)
{
    text = id.text();
}

Code LibAttrLoadField(oim::ItemHandle hItem, oim::AttrId attribute, oim::AttrType type, std::span<char> field,
                      ErrorChain* pChain)
{
    const ErrorLog log{called::kLibAttrLoadField, pChain};
    oim::Reply reply{log.value()};
    const Code code = reply.call(OIMREADITEMATTR, hItem, attribute);
    // An attribute outside the class is not an error here; the field is then shown empty.
    if (code != Code::Ok && code != Code::AttrNotInClass)
        return log.failure(1, {called::kOimReadItemAttr, reply}).answer(code);

    // A value that was cut would be written over the whole one by the next save.
    char* buffer = field.data();
    size_t size = field.size();
    // An empty span is refused before the call, because its pointer may be null, and
    // LibAttrReadValue would then allocate a block that nobody here frees. A shown value of 20
    // bytes for a field of 10 gives InvalidValue.
    if (field.empty() || !LibAttrReadValue(reply.as<char>(), type, &buffer, &size, pChain))
        return log.failure(2, called::kLibAttrReadValue).answer(Code::InvalidValue);
    return Code::Ok;
}

Code LibAttrWriteValue(oim::ItemHandle hItem, oim::AttrId attribute, oim::AttrType type,
                       std::string_view shown, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibAttrWriteValue, pChain};
    std::string stored;
    // Converting first keeps a text that is no value of the type away from the item.
    if (!LibAttrFromText(shown, type, stored, log.chain()))
        return log.failure(1, called::kLibAttrFromText).answer(Code::InvalidValue);

    oim::Reply reply{log.value()};
    if (reply.call(OIMWRITEITEMATTR, hItem, attribute, stored.c_str()) != Code::Ok)
        log.failure(2, {called::kOimWriteItemAttr, reply});
    return reply.code();
}

// Nothing is undone after a failure. If the second of three values fails, the first stays written
// and the third is not tried. An empty list gives Ok.
Code LibItemWriteAttrs(oim::ItemHandle hItem, std::span<const ShownValue> values, ErrorChain* pChain)
{
    for (const ShownValue& value : values) {
        if (const Code code = LibAttrWriteValue(hItem, value.usAttrId, value.usType, value.text, pChain);
            code != Code::Ok)
            return code;
    }
    return Code::Ok;
}

Code LibItemQuery(oim::ItemHandle hItem, oim::AttrId attribute, u32& value, ErrorChain* pChain)
{
    const ErrorLog log{called::kLibItemQuery, pChain};
    oim::Reply reply{log.value()};
    if (reply.call(OIMREADITEMATTR, hItem, attribute) != Code::Ok)
        log.failure(1, {called::kOimReadItemAttr, reply});
    // A text that does not parse as a number becomes 0, so only the returned code tells a failed
    // read from a value of 0.
    value = parseNumber<u32>(reply.text()).value_or(0);
    return reply.code();
}

// The description is set in either case, to an empty text after a failure; the result tells that
// apart from a name that is empty.
bool LibItemDescription(const ItemId& id, size_t maxLength, std::string& description, ErrorChain* pChain)
{
    const auto text = describe(id, ErrorLog{called::kLibItemDescription, pChain});
    description = dbcs::cut(text.value_or(""), maxLength);
    return text.has_value();
}

// A second symbol for the same function, not a wrapper. The alias needs its target defined in this
// same translation unit, under the unmangled name that `extern "C"` gives it.
extern "C" [[gnu::alias("LibItemDescription")]] decltype(LibItemDescription) LibItemDescriptionAlt;

} // namespace lumaris
