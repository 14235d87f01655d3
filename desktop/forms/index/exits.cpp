// The installation's exits around a save, and the item record that each of them gets. The form's own
// record lives for one save, with a copy of the values that all its exits share.
#include "outside/desktop-common/exits.h"

#include "desktop/common/error_log.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"

#include <cstring>

namespace lumaris::indexform {
namespace {

// An attribute without a field in the form has no field type to give, so its entry gets Other.
FieldType typeOfEntry(Block& block, const ClassAttrEntry& attr)
{
    return attr.hasField() && attr.sField < block.usFieldCount ? block.field(attr.sField).type
                                                               : FieldType::Other;
}

/// The texts that count, in attribute order: those of the attributes that have a field.
std::vector<std::string_view> countedTexts(Block& block)
{
    // The views point into the live field buffers, so they must be used before those change. The
    // test for a field has to match the one in pointEntries, which steps through the copied texts
    // in the same order.
    std::vector<std::string_view> texts;
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (attr.hasField() && attr.sField < block.usFieldCount)
            texts.push_back(block.field(attr.sField).text());
    }
    return texts;
}

// With a null copy the entries point to the live buffers, otherwise to successive texts in the
// copy.
void pointEntries(Block& block, ExitRecord& record, char* copy)
{
    const auto attrs = block.attrs();
    for (size_t index = 0; index < record.attrs().size() && index < attrs.size(); ++index) {
        ExitAttrEntry& entry = record.attrs()[index];
        const ClassAttrEntry& attr = attrs[index];
        // An attribute without a field has no text in the copy, so its pointer is null and the
        // copy is not advanced.
        if (!attr.hasField() || attr.sField >= block.usFieldCount) {
            entry.pszValue = nullptr;
            continue;
        }
        if (copy) {
            // For a copy of "AB\0C\0" the first entry points to offset 0 and the second to offset
            // 3.
            entry.pszValue = copy;
            copy += std::strlen(copy) + 1;
        } else {
            entry.pszValue = block.field(attr.sField).value;
        }
    }
}

// Writes no terminators but steps over their places, so the target must be filled with zeros
// beforehand and be copySize bytes long.
void copyTexts(const std::vector<std::string_view>& texts, char* target)
{
    for (const std::string_view text : texts) {
        std::memcpy(target, text.data(), text.size());
        target += text.size() + 1;
    }
}

size_t copySize(const std::vector<std::string_view>& texts)
{
    // Starts at 1, so that even no texts give a size above 0: "AB" and "C" need 1 + 3 + 2 = 6.
    // prepareRouteRecord relies on this, as it takes an empty valueCopy for one not made yet.
    size_t size = 1;
    for (const std::string_view text : texts)
        size += text.size() + 1;
    return size;
}

/// Reads the folder's attributes from its snapshot, and marks those that its class requires.
bool fillFolderRecord(FolderExitRecord& folder, ErrorChain* chain)
{
    const ErrorLog log{fn::kFolderExitRecord, chain};
    // A record that one exit call has filled is used again by the next. The pointer stays null for
    // a folder without attributes, which is therefore read again.
    if (folder.record.pAttrs)
        return true;
    // If the list cannot be read, no attribute is marked as required and the filling goes on.
    const auto required = profile::readList(profile::classSection(folder.record.usClass),
                                            profile::Name::RequiredAttrs, log.chain())
                              .value_or(std::vector<u16>{});
    oim::Reply reply{log.value()};
    if (reply.call(OIMITEMSNAPSHOT, folder.record.idItem) != Code::Ok || !reply.as<oim::ItemSnapshot>())
        return log.failure(18, {called::kOimItemSnapshot, reply}).answer(false);
    for (const oim::SnapshotAttr& attr : reply.as<oim::ItemSnapshot>()->attrs) {
        std::string shown;
        LibAttrShowValue(attr.pszValue ? attr.pszValue : "", attr.usType, shown);
        folder.values.push_back(std::move(shown));
        folder.entries.push_back({attr.usAttrId, toNumber(attr.usType), 0,
                                  static_cast<u16>(std::ranges::count(required, attr.usAttrId) > 0),
                                  nullptr});
    }
    // The pointers are set in a second pass because a growing vector moves its strings, and a
    // short string keeps its characters inside itself. Neither vector may grow once this is done.
    for (size_t index = 0; index < folder.entries.size(); ++index) {
        folder.entries[index].pszValue = folder.values[index].data();
        // The length here is that of the text; in the form's own record the same member holds the
        // attribute's greatest length.
        folder.entries[index].usLength = static_cast<u16>(folder.values[index].size());
    }
    folder.record.usAttrCount = static_cast<u16>(folder.entries.size());
    folder.record.pAttrs = folder.entries.empty() ? nullptr : folder.entries.data();
    return true;
}

} // namespace

kernel::SegmentPtr<ExitRecord> buildExitRecord(Block& block, ErrorChain* chain)
{
    const size_t count = block.attrs().size();
    // The entries follow the record in the same segment, so releasing the record releases them
    // too.
    kernel::SegmentPtr<ExitRecord> record = kernel::makeSegment<ExitRecord>(count * sizeof(ExitAttrEntry));
    if (!record)
        return nullptr;
    LibIdCopy(record->idItem, block.idItem);
    u32 workflow = 0;
    // On failure the segment is freed with its pointer, and the caller gets null.
    if (const Code code = LibItemQuery(block.hItem, oim::kAttrWorkflow, workflow, chain); code != Code::Ok) {
        ErrorLog{fn::kBuildExitRecord, chain}.failure(2, {called::kLibItemQuery, code});
        return nullptr;
    }
    record->usWorkflow = static_cast<oim::WorkflowId>(workflow);
    record->fPendingItem = block.fPendingItem;
    record->usPreviousClass = block.usReportedClass;
    record->usClass = block.usCurClass;
    LibCopyText(record->szUserName, fieldText(block.szUserName));
    record->usUserNumber = block.usUserNumber;
    record->usVersion = kExitRecordVersion;
    // Counts the attributes without a field as well; their entries keep a null value.
    record->usAttrCount = static_cast<u16>(count);
    // Without attributes there are no entries, and the pointer is null.
    record->pAttrs = count > 0 ? reinterpret_cast<ExitAttrEntry*>(record.get() + 1) : nullptr;
    const auto attrs = block.attrs();
    for (size_t index = 0; index < count; ++index) {
        record->pAttrs[index] = {attrs[index].usAttrId, toNumber(typeOfEntry(block, attrs[index])),
                                 attrs[index].usMaxLength, attrs[index].fRequired, nullptr};
    }
    return record;
}

// The record is built on the first call and kept in the block. Later calls only point its entries
// anew, so an exit called in Live mode and a later one in Copy mode get the same record with
// different value pointers.
bool prepareRouteRecord(Block& block, ValueMode mode, ErrorChain* chain)
{
    if (!block.routeRecord)
        block.routeRecord = buildExitRecord(block, chain);
    if (!block.routeRecord)
        return false;
    if (mode == ValueMode::Live) {
        pointEntries(block, *block.routeRecord, nullptr);
        return true;
    }
    // The texts are copied once. Later exits get the same values, even if the fields have changed
    // since.
    if (block.valueCopy.empty()) {
        const auto texts = countedTexts(block);
        block.valueCopy.assign(copySize(texts), '\0');
        copyTexts(texts, block.valueCopy.data());
    }
    pointEntries(block, *block.routeRecord, block.valueCopy.data());
    return true;
}

bool fillDetachedValues(Block& block, ExitRecord& record, ErrorChain* chain)
{
    const auto texts = countedTexts(block);
    auto* copy = static_cast<char*>(LibMemAlloc(copySize(texts), chain));
    if (!copy)
        return false;
    copyTexts(texts, copy);
    // The first entry with a value holds the start of the allocation. Without counted texts no
    // entry points into it, so it is freed here.
    pointEntries(block, record, copy);
    // An item without counted values still hands its copy over, so that the deleter finds it.
    if (texts.empty())
        LibMemFree(copy);
    return true;
}

bool callValidationExit(Block& block, ValidationResult& result, ErrorChain* chain)
{
    // The lookup has two levels: no result means that it failed, while a result that holds a null
    // exit means that none is set up, which counts as success. The other exit calls follow the
    // same pattern.
    const auto exit = findExit<ValidationExit>(ExitKind::Validation, block.usCurClass, chain);
    if (!exit)
        return false;
    if (!*exit)
        return true;
    if (!prepareRouteRecord(block, ValueMode::Live, chain))
        return false;
    char* messages = nullptr;
    oim::AttrId* attributes = nullptr;
    const u16 answer = (**exit)(block.window, *block.routeRecord, &messages, &attributes);
    // Ownership is taken before the answer is looked at, so that the segments are released even
    // when the exit reports failure.
    result.messages.reset(messages);
    result.attributes.reset(attributes);
    return answer == 0;
}

bool callIndexExit(Block& block, ErrorChain* chain)
{
    const auto exit = findExit<IndexExit>(ExitKind::Index, block.usCurClass, chain);
    if (!exit)
        return false;
    if (!*exit)
        return true;
    // The copy keeps the exit's values apart from the fields.
    if (!prepareRouteRecord(block, ValueMode::Copy, chain))
        return false;
    return (**exit)(block.window, *block.routeRecord, block.usDocValue0, block.usDocValue1) == 0;
}

// Without an exit the result is true, and workflow and workbasket stay as the caller set them.
bool callRouteExit(Block& block, const ItemId& item, oim::WorkflowId& workflow, ItemId& workbasket,
                   FolderExitRecord* folder, ErrorChain* chain)
{
    // A folder is routed by the exit of its own class, not by that of the form's item.
    const oim::ClassId classId = folder ? folder->record.usClass : block.usCurClass;
    const auto exit = findExit<RouteExit>(ExitKind::Route, classId, chain);
    if (!exit)
        return false;
    if (!*exit)
        return true;
    const bool ready =
        folder ? fillFolderRecord(*folder, chain) : prepareRouteRecord(block, ValueMode::Copy, chain);
    if (!ready)
        return false;
    const ExitRecord& record = folder ? folder->record : *block.routeRecord;
    return (**exit)(block.window, item, record, workflow, workbasket) == 0;
}

bool callWorkbasketExit(Block& block, const ItemId& item, const ItemId& workbasket, ItemId& choice,
                        FolderExitRecord* folder, ErrorChain* chain)
{
    // The workbasket decides which exit is called, not the class; the folder only decides which
    // record it gets.
    const auto exit = findWorkbasketExit(workbasket, chain);
    if (!exit)
        return false;
    if (!*exit)
        return true;
    const bool ready =
        folder ? fillFolderRecord(*folder, chain) : prepareRouteRecord(block, ValueMode::Copy, chain);
    if (!ready)
        return false;
    const ExitRecord& record = folder ? folder->record : *block.routeRecord;
    // The exit takes a list of items, here with a single one, which lives until the call returns.
    const std::array items{item};
    return (**exit)(block.window, ExitType::Indexing, items, 0, record, workbasket, choice) == 0;
}

} // namespace lumaris::indexform

namespace lumaris {

// The caller must set *ppRecord to null before the first call, since a pointer that is not null is
// taken as a record already built and is left alone.
bool BuildExitRecord(win::Window indexForm, ExitRecord** ppRecord, ErrorChain* pChain)
{
    const indexform::BlockPtr block = indexform::blockOf(indexForm);
    if (!block || !ppRecord)
        return false;
    if (*ppRecord)
        return true;
    *ppRecord = indexform::buildExitRecord(*block, pChain).release();
    // The caller owns the released record from here on; after a failed build the pointer is null.
    return *ppRecord != nullptr;
}

} // namespace lumaris
