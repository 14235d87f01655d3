// The records that the object store's calls take and hand out, in their native form. Their bytes on
// the pipes are in store/protocol/record_codec.h.
//
// A record or list that a call hands out through `ulValue` is one kernel segment, together with the
// list it points to, and the caller frees it with one call. An empty list is a null pointer.
#pragma once

#include "store/types.h"

#include <array>

namespace lumaris {

/// The bits of `OmsObjectRecord::fsFlags`.
inline constexpr u16 kDeletionPending = 0x01;
inline constexpr u16 kCommitWaiting = 0x02; ///< The newest contents are still in the staging area.
inline constexpr u16 kObjectOpen = 0x04;    ///< Worked out at each get, ignored in a put.
inline constexpr u16 kNoFile = 0x08;        ///< No volume holds a file yet.
inline constexpr u16 kSizeUnknown = 0x10;

/// A day in 16 bits, so that later days are greater numbers.
constexpr u16 packDate(unsigned year, unsigned month, unsigned day)
{
    constexpr unsigned kFirstYear = 1980;
    return static_cast<u16>((year - kFirstYear) << 9 | month << 5 | day);
}

/// The catalog's record of one object.
struct OmsObjectRecord {
    HOBJ hObj = 0;
    u16 usGroupDate = 0; ///< When the storage group last changed.
    u16 usClassDate = 0; ///< When the storage group or class last changed. Retention counts from here.
    u32 ulFileSize = 0;
    u8 bContentClass = 0;
    u16 usStgGroup = 0;
    u16 usMgtClass = 0;
    u8 bStgClass = 0;
    u16 fsFlags = 0;
    char szVolumeName[kVolumeNameSize] = {};
    u32 ulVolumeSerial = 0;
    char szPath[kObjectPathSize] = {}; ///< Below the volume's root.
};

/// What LmsQueryObject tells.
struct ObjectQueryRecord {
    HOBJ hObj = 0;
    u32 ulFileSize = 0;
    u16 usMgtClass = 0;
    u8 bContentClass = 0;
    u8 bStgClass = 0;
    u16 usStgGroup = 0;
    char szVolumeName[kVolumeNameSize] = {};
    u32 ulVolumeSerial = 0;
};

enum class DeferredKind : u16 { Migrate = 0, ChangeGroup = 1, DeleteObject = 2, DeleteFile = 0x8002 };

/// Work that waits for the migration program.
struct DeferredFunction {
    HOBJ hObj = 0; ///< 0 for DeleteFile.
    DeferredKind usKind = DeferredKind::Migrate;
    u8 bStgClass = 0;   ///< The new class, or for DeleteFile that of the volume.
    u16 usStgGroup = 0; ///< ChangeGroup only.
    u32 ulVolumeId = 0; ///< DeleteFile only.
    u32 ulPathId = 0;   ///< DeleteFile only.
};

struct StgClassEntry {
    u8 bStgClass = 0;
    char szName[kDefinitionNameSize] = {};
};

/// An entry in the list of storage groups, and in that of management classes.
struct StgGroupEntry {
    u16 usId = 0;
    char szName[kDefinitionNameSize] = {};
};

struct LibraryName {
    char szName[kLibraryNameSize] = {};
};

struct StgClassRecord {
    u8 bStgClass = 0;
    char szName[kDefinitionNameSize] = {};
    u16 usAttributes = 0;
    u16 usNumLibraries = 0;
    LibraryName* pLibraries = nullptr; ///< The device managers that reach its volumes.
};

/// One station of an object's life: how long it stays in a storage class. 0 days is for ever.
struct MgtClassEntry {
    u8 bStgClass = 0;
    u16 usRetentionDays = 0;
};

struct MgtClassRecord {
    u16 usMgtClass = 0;
    char szName[kDefinitionNameSize] = {};
    u32 ulFirstRetention = 0;
    u32 ulSecondRetention = 0;
    u16 usNumEntries = 0;
    MgtClassEntry* pEntries = nullptr;
};

struct VolumeIdentity {
    char szName[kVolumeNameSize] = {};
    u32 ulSerial = 0;
    u8 bStgClass = 0;
};

/// A space value that is not known. In an update it leaves the known one alone.
inline constexpr u32 kUnknownSpace = 0xFFFFFFFF;

/// An entry in a list of volumes.
struct VolumeEntry : VolumeIdentity {
    u32 ulCapacityKb = 0;
    u32 ulFreeKb = 0;
};

struct StgGroupRecord {
    u16 usStgGroup = 0;
    u16 usNumVolumes = 0;
    VolumeEntry* pVolumes = nullptr;
};

/// The volume registry's record of one volume.
struct VolumeRecord : VolumeEntry {
    u32 ulVolumeId = 0;
    u32 ulExpiredPercent = 0;
};

struct VolumeLocation {
    char szName[9] = {};
    char szPath[129] = {}; ///< The volume's root, such as "C:".
};

struct ExpiredPercent {
    u32 ulVolumeId = 0;
    u32 ulPercent = 0;
};

struct ExpiredPercents {
    u16 usSize = 0; ///< Of the table on the pipe: expiredPercentsSize(usCount).
    u16 usCount = 0;
    const ExpiredPercent* pEntries = nullptr;
};

constexpr u32 expiredPercentsSize(u16 count)
{
    return 4 + 8U * count;
}

struct StagingArea {
    u32 ulCapacityKb = 0; ///< The room for copies from volumes that need mounting.
    char szPath[256] = {};
};

/// In an hour field: no window begins, or none ends, on that day.
inline constexpr u8 kNoHour = 255;

struct MigrationDay {
    u8 bStartHour = kNoHour;
    u8 bStartMinute = 0;
    u8 bEndHour = kNoHour;
    u8 bEndMinute = 0;
    std::array<u8, 16> abUnused = {};
};

/// Sunday first. It consists of bytes only, so this is also the stored form.
using MigrationPeriods = std::array<MigrationDay, 7>;

} // namespace lumaris
