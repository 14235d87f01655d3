// The codes of the object store that the content handlers hand to their callers unchanged.
#pragma once

#include "base/codes.h"

#include <array>

namespace lumaris::access {

template <size_t Count, typename... More>
constexpr auto with(const std::array<Code, Count>& codes, More... more)
{
    std::array<Code, Count + sizeof...(More)> all{more...};
    for (size_t i = 0; i < Count; ++i)
        all[sizeof...(More) + i] = codes[i];
    return all;
}

/// What any call can answer.
inline constexpr std::array kStoreCodes{
    Code::CommunicationFailed, Code::InternalFailure, Code::NoMemory,
    Code::ServicesNotStarted,  Code::NoThread,        Code::StoreNotStarted};

inline constexpr auto kReadCodes = with(kStoreCodes, Code::HandleNotOpen);
inline constexpr auto kWriteCodes = with(kReadCodes, Code::NoSpace);

/// What any call that asks the object server can answer.
inline constexpr auto kServerCodes =
    with(kStoreCodes, Code::DriveNotReady, Code::DatabaseBusy, Code::DatabaseFailure);

inline constexpr auto kOpenCodes =
    with(kServerCodes, Code::Cancelled, Code::BadOpenMode, Code::BadObjectHandle, Code::BadAccessMode,
         Code::ObjectDeleted, Code::OpenConflict, Code::ReopenRefused, Code::NoLock, Code::NoSpace,
         Code::FileNotFound, Code::VolumeNotAvailable, Code::FileNotAccessible, Code::TooManyOpenObjects,
         Code::StagingFailed, Code::StageFailed, Code::StagingAreaFull);

inline constexpr auto kReopenCodes =
    with(kServerCodes, Code::BadOpenMode, Code::HandleNotOpen, Code::ReopenRefused, Code::NoLock,
         Code::NoSpace, Code::FileNotAccessible);

inline constexpr auto kCloseCodes = with(kServerCodes, Code::HandleNotOpen, Code::StagingFailed);

/// What the create and the catalog call have in common.
inline constexpr auto kNewObjectCodes =
    with(kStoreCodes, Code::Cancelled, Code::BadAccessMode, Code::BadStorageClass, Code::BadStorageGroup,
         Code::DriveNotReady, Code::NoVolumeSpace, Code::NoSpace, Code::StagingFailed, Code::NoVolume,
         Code::DatabaseBusy);

inline constexpr auto kCreateCodes = with(kNewObjectCodes, Code::OpenConflict, Code::TooManyOpenObjects);

inline constexpr auto kCatalogCodes =
    with(kNewObjectCodes, Code::FileNotFound, Code::DatabaseFailure, Code::NotCatalogued);

inline constexpr auto kDeleteCodes =
    with(kServerCodes, Code::BadObjectHandle, Code::ObjectBusy, Code::ObjectDeleted, Code::FileNotFound,
         Code::VolumeNotAvailable, Code::DeleteRefused);

inline constexpr auto kDeleteReferenceCodes =
    with(kServerCodes, Code::NullTextResult, Code::NullValueResult, Code::ObjectBusy, Code::ObjectDeleted);

} // namespace lumaris::access
