// The exits that the item manager calls, in the module that the machine's settings name (settings.h).
// A module may lack either of them.
//
// An exit runs on the caller's thread and inside his transaction, and may call the item manager. Such a
// call that fails undoes only itself. An exit cannot log on or off, nor start or end a transaction.
#pragma once

#include "outside/item-manager/records.h"

namespace lumaris {

namespace oim {

inline constexpr u16 kExitAccepts = 0;
inline constexpr u16 kExitRefuses = 1;

struct IndexEntry {
    AttrId usAttrId = 0;
    AttrType usType = AttrType::Text;
    /// The most bytes of a value; for the two integer types, the largest value instead.
    u64 ulMaxLength = 0;
    /// The value, or an empty text. There is room for the longest value and its NUL.
    char* pszValue = nullptr;
};

/// An item's index values, as they are about to be stored.
struct IndexRecord {
    ClassId usPreviousClass = 0; ///< the class with which it is stored
    ClassId usClass = 0;
    std::span<IndexEntry> entries; ///< one for each attribute of `usClass`
};

enum class TriggerKind : u16 { None = 0, WorkbasketFull = 1 };

} // namespace oim

extern "C" {

/// Runs before an open item's changes are stored. The values are stored as it leaves them, and any
/// answer but oim::kExitAccepts fails the save. Another handle still reads the old values.
u16 SAVERECORDUSEREXIT(const ItemId& idItem, oim::IndexRecord record);

/// Runs when an item is added or routed to a workbasket that has reached its limit, which is both
/// `idFired` and `idTrigger`. An id left in `idRouteTo`, which starts empty, replaces the destination.
u16 OVERLOADTRIGGERUSEREXIT(const ItemId& idItem, oim::TriggerKind usKind, const ItemId& idFired,
                            const ItemId& idTrigger, ItemId& idRouteTo);

} // extern "C"

} // namespace lumaris
