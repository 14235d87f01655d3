// How an item is described to the desktop's user exits (outside/desktop-common/exits.h). A plain record.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/memory.h"
#include "platform/window/window.h"

#include <algorithm>

namespace lumaris {

struct ExitAttrEntry {
    oim::AttrId usAttrId = 0;
    u16 usType = 0; ///< The FieldType for a form's item, the oim::AttrType for a new folder.
    u16 usLength = 0;
    u16 fRequired = 0;
    char* pszValue = nullptr; ///< As it is shown. Null for an attribute without a field.
};

inline constexpr u16 kExitRecordVersion = 2;

struct ExitRecord {
    ItemId idItem;
    oim::WorkflowId usWorkflow = 0;
    u16 fPendingItem = 0; ///< It awaited indexing when it was opened.
    oim::ClassId usPreviousClass = 0;
    oim::ClassId usClass = 0;
    char szUserName[oim::kLongestUserText + 1] = {};
    u16 usUserNumber = 0;
    u16 usVersion = 0;
    u16 usAttrCount = 0;
    ExitAttrEntry* pAttrs = nullptr;

    std::span<ExitAttrEntry> attrs() const { return {pAttrs, pAttrs ? usAttrCount : size_t{0}}; }
};

/// A record that the index form has handed out is two segments: the record with its entries, and all
/// values, which begin with the first that is not null.
struct DetachedExitRecordDeleter {
    void operator()(ExitRecord* record) const
    {
        const auto attrs = record->attrs();
        const auto first =
            std::ranges::find_if(attrs, [](const ExitAttrEntry& entry) { return entry.pszValue != nullptr; });
        if (first != attrs.end())
            kernel::freeSegment(first->pszValue);
        kernel::freeSegment(record);
    }
};

using DetachedExitRecord = std::unique_ptr<ExitRecord, DetachedExitRecordDeleter>;

/// Inside QORTIF: makes the record of an index form's item, one segment with its entries and without
/// values, unless `*ppRecord` holds one already. Other libraries ask with queryExitRecord().
bool BuildExitRecord(win::Window indexForm, ExitRecord** ppRecord, ErrorChain* pChain);

} // namespace lumaris
