// The handles, identifiers and modes that all calls of the object store client share.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>

namespace lumaris {

/// A stored object. The object server never gives out 0, nor any number twice.
using HOBJ = u32;

/// One open of an object. It is valid in the process that opened it, until the close, and never 0.
using HOBJACC = u16;

/// A semaphore of either kind, set by the caller. Clearing it gives up a wait for a slow volume.
using CancelHandle = uptr;
inline constexpr CancelHandle kNoCancel = 0;

/// What an open may do, and whom it tolerates beside itself. A writer works on a copy of its own,
/// which nobody else sees before it is committed.
enum class OpenMode : u8 {
    Read = 0,            ///< Shares with Read, ReadStable and Update.
    ReadStable = 1,      ///< Shares with Read and ReadStable, so the contents cannot change.
    Update = 2,          ///< Shares with Read.
    ExclusiveRead = 4,   ///< What Read becomes with kOpenExclusive.
    ExclusiveUpdate = 8, ///< What Update becomes with kOpenExclusive.
};

constexpr bool isWritable(OpenMode mode)
{
    return mode == OpenMode::Update || mode == OpenMode::ExclusiveUpdate;
}

/// `usOpenOption1`: every value but 0 asks for the exclusive form of the open mode.
inline constexpr u16 kOpenShared = 0;
inline constexpr u16 kOpenExclusive = 1;

/// How soon the contents are needed. It is a hint to the stager.
enum class AccessMode : u8 { Low = 1, Normal = 2, High = 3 };

constexpr bool isValid(AccessMode mode)
{
    return mode >= AccessMode::Low && mode <= AccessMode::High;
}

/// The close mode: every value but 0 commits.
inline constexpr u16 kDiscardChanges = 0;
inline constexpr u16 kCommitChanges = 1;

/// `usKeepOpen` of the calls that make an object.
inline constexpr u16 kCloseAgain = 0;
inline constexpr u16 kKeepOpen = 1;

enum class SeekOrigin : u8 { Start = 0, Current = 1, End = 2 };

/// The sizes of text fields, each with its NUL.
inline constexpr std::size_t kVolumeNameSize = 12;
inline constexpr std::size_t kObjectPathSize = 234;
inline constexpr std::size_t kDefinitionNameSize = 33;
inline constexpr std::size_t kLibraryNameSize = 9;
inline constexpr std::size_t kMachineNameSize = 9;

/// The storage group of the volumes that belong to none. No object is stored in it.
inline constexpr u16 kNoStorageGroup = 0;

/// The storage class, management class and storage group that a new catalog has.
inline constexpr u8 kDefaultStorageClass = 1;
inline constexpr u16 kDefaultManagementClass = 1;
inline constexpr u16 kDefaultStorageGroup = 1;

} // namespace lumaris
