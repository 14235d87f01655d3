// The requests for definitions that more than one entry needs.
#pragma once

#include "store/client/exchange.h"

namespace lumaris::store {

inline constexpr RequestRoutine OmsWsQueryMgtClass{
    {"OmsWsQueryMgtClass"},
    ServerFunction::QueryMgtClass,
    deliverRecordWithList<MgtClassRecord, MgtClassEntry, &MgtClassRecord::usNumEntries,
                          &MgtClassRecord::pEntries>};

/// The server lists first the empty class of the volumes without a group.
inline constexpr RequestRoutine OmsWsQueryMgtClasses{
    {"OmsWsQueryMgtClasses"}, ServerFunction::QueryMgtClasses, deliverList<StgGroupEntry, 1>};

inline constexpr RequestRoutine OmsWsQueryStgGroups{
    {"OmsWsQueryStgGroups"}, ServerFunction::QueryStgGroups, deliverList<StgGroupEntry>};

inline constexpr RequestRoutine OmsWsVolRegUpdateSpace{{"OmsWsVolRegUpdateSpace"},
                                                       ServerFunction::UpdateVolumeSpace};

inline bool allowsStgClass(const MgtClassRecord& record, u8 stgClass)
{
    return std::any_of(record.pEntries, record.pEntries + record.usNumEntries,
                       [&](const MgtClassEntry& entry) { return entry.bStgClass == stgClass; });
}

} // namespace lumaris::store
