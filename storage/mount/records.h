// The records in which volumes are named to and described by the mount manager and its device
// managers, in their exact bytes, and the entry set that a device manager exports. A device manager
// needs this header alone. Any thread may use these.
#pragma once

#include "base/status.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/queue.h"

#include <string>

namespace lumaris::mount {

inline constexpr size_t kIdentitySize = 19;
inline constexpr size_t kDataSize = 53;
/// What a request slot keeps of an identity: all but the storage-class byte.
inline constexpr size_t kIdentityCopySize = 18;
inline constexpr size_t kVolumeNameSize = 12;
inline constexpr size_t kMountPathSize = 23;

/// Availability states of a volume, best last, defined here alone. 6 and 8 are mounted; a volume in 4, 6
/// or 8 needs no physical mount. The optical library reads 2, 4 or 6 from a volume in a drive and answers
/// 6 for one it holds; the fixed disks answer 8.
inline constexpr u16 kNotReachable = 0;
inline constexpr u16 kReachableState = 2;
inline constexpr u16 kInDriveState = 4;
inline constexpr u16 kMountedSharedState = 6;
inline constexpr u16 kMountedState = 8;

/// How a volume is named: `VolumeIdentity`.
struct Identity {
    std::string name;
    u32 number = 0; ///< 0 when the caller does not know it
    u8 stgClass = 0;
};

/// What is known of a reachable volume: `MountVolumeData`.
struct VolumeData {
    u16 state = kNotReachable;
    std::string path; ///< where the volume is reached; empty when it is not
    u32 capacityKb = 0;
    u32 freeKb = 0;
    u16 unused = 0;
    std::string label;
    u32 managerValue = 0;
};

inline Identity readIdentity(Bytes bytes)
{
    ByteReader reader{bytes};
    reader.readU16();
    Identity identity;
    identity.name = reader.readPaddedText(kVolumeNameSize);
    identity.number = reader.readU32();
    identity.stgClass = reader.readU8();
    return identity;
}

inline void writeIdentity(MutableBytes bytes, const Identity& identity)
{
    ByteWriter writer{bytes.first(kIdentitySize)};
    writer.writeU16(kIdentitySize - 1);
    writer.writePaddedText(identity.name.substr(0, kVolumeNameSize - 1), kVolumeNameSize);
    writer.writeU32(identity.number);
    writer.writeU8(identity.stgClass);
}

inline VolumeData readVolumeData(Bytes bytes)
{
    ByteReader reader{bytes};
    reader.readU16();
    VolumeData data;
    data.state = reader.readU16();
    data.path = reader.readPaddedText(kMountPathSize);
    data.capacityKb = reader.readU32();
    data.freeKb = reader.readU32();
    data.unused = reader.readU16();
    data.label = reader.readPaddedText(kVolumeNameSize);
    data.managerValue = reader.readU32();
    return data;
}

inline void writeVolumeData(MutableBytes bytes, const VolumeData& data)
{
    ByteWriter writer{bytes.first(kDataSize)};
    writer.writeU16(kDataSize);
    writer.writeU16(data.state);
    writer.writePaddedText(data.path.substr(0, kMountPathSize - 1), kMountPathSize);
    writer.writeU32(data.capacityKb);
    writer.writeU32(data.freeKb);
    writer.writeU16(data.unused);
    writer.writePaddedText(data.label.substr(0, kVolumeNameSize - 1), kVolumeNameSize);
    writer.writeU32(data.managerValue);
}

/// One configured device manager, in the 223 bytes in which the configuration calls hand it over.
inline constexpr size_t kCfgRecordSize = 223;
inline constexpr size_t kModuleNameSize = 9;
inline constexpr size_t kDisplayNameSize = 81;
inline constexpr size_t kParametersSize = 129;

struct DevMgrCfgRecord {
    std::string module;
    std::string displayName;
    u32 value = 0; ///< handed to the manager at its start
    std::string parameters;
};

inline DevMgrCfgRecord readCfgRecord(Bytes bytes)
{
    ByteReader reader{bytes};
    DevMgrCfgRecord record;
    record.module = reader.readPaddedText(kModuleNameSize);
    record.displayName = reader.readPaddedText(kDisplayNameSize);
    record.value = reader.readU32();
    record.parameters = reader.readPaddedText(kParametersSize);
    return record;
}

inline void writeCfgRecord(MutableBytes bytes, const DevMgrCfgRecord& record)
{
    ByteWriter writer{bytes.first(kCfgRecordSize)};
    writer.writePaddedText(record.module.substr(0, kModuleNameSize - 1), kModuleNameSize);
    writer.writePaddedText(record.displayName.substr(0, kDisplayNameSize - 1), kDisplayNameSize);
    writer.writeU32(record.value);
    writer.writePaddedText(record.parameters.substr(0, kParametersSize - 1), kParametersSize);
}

/// What a device manager gets at its start. The texts fill their fields, with or without a NUL.
struct DevMgrInitBlock {
    u16 usSize = 220;
    u32 ulValue = 0;
    char szDisplayName[80] = {};
    char szParameters[128] = {};
    kernel::Handle hCompletionQueue = kernel::kNoHandle; ///< the primary's handle of the completion queue
    u32 hwndNotify = 0;
};

/// What a manager reports for a mount that it accepted: exactly one of the first three, after a
/// WaitingForOperator if it waits for one.
enum class Completion : u16 { Mounted = 1, Failed = 2, Cancelled = 3, WaitingForOperator = 4 };

/// Writes a completion to the queue of the init block. Before Mounted, Failed or Cancelled the manager
/// brings the requester's data (and identity) up to date.
inline kernel::Error writeCompletion(kernel::Handle queue, Completion kind, u16 mountId, Code managerCode,
                                     u16 innerCode = 0)
{
    return kernel::QueueHandle::borrow(queue).write(
        {.request = static_cast<u16>(kind),
         .length = mountId,
         .value = static_cast<u32>(toNumber(managerCode)) << 16 | innerCode});
}

} // namespace lumaris::mount

namespace lumaris {

// The entry set of a device manager, exported in upper case. A manager's mount, query and fast-query
// entries run while the mount manager holds its table lock: they must not wait for a device or a
// person. Identities and data are the exact records above.
extern "C" {
using DevMgrInitEntry = Code(const mount::DevMgrInitBlock* pInit, LmsStatus* pStatus);
/// Code::Ok accepts: one completion follows.
using DevMgrMountEntry = Code(u8* pIdentity, u16 fWait, u16 usPriority, u16 usMountId, u8* pData);
using DevMgrDismountEntry = Code(u16 usMountId, u8* pIdentity, u8* pData);
/// `*pusFound` is 1 when the manager answered; state 0 in the data: it cannot reach the volume.
using DevMgrQueryEntry = Code(u8* pIdentity, u8* pData, u16* pusFound);
using DevMgrFastQueryEntry = Code(u8* pIdentity, u16 usOption, u8* pData, u16* pusFound);
using DevMgrOnlineVolumesEntry = Code(void* pFirst, void* pSecond);
using DevMgrFreeEntry = Code();
}

} // namespace lumaris
