// QORNMNT, the mount manager: any process asks for a volume to be made reachable, asks where volumes
// are and gives them back; one process of the machine, the primary, does the work through the device
// managers that the configuration names. Any thread of any process may call.
//
// A call ends with the caller's status block and answers its code. The answer to a mount comes later:
// the primary writes the outcome into the requester's status block, identity and data, and clears its
// completion semaphore. An answer of Code::Cancelled says that the request was withdrawn before a
// volume was mounted.
#pragma once

#include "base/status.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"
#include "storage/mount/records.h"

namespace lumaris {

/// Sent to the primary's notify window when a request starts to wait for an operator. The first
/// parameter is the mount id.
inline constexpr u16 kOfflineRequestMessage = 6096;

/// Where a client lets the primary write: one part of a block that the client registered with
/// MntInitSecondary. The four parts lie in a shared segment that other processes may open by handle.
struct MounterClientBlock {
    kernel::RamSemaphore completion;
    u8 identity[mount::kIdentitySize];
    u8 data[mount::kDataSize];
    u8 status[kStatusSize]; ///< the wire form of a status block
};
static_assert(offsetof(MounterClientBlock, status) == 76);
/// What a block takes without the padding behind it: blocks may lie 90 bytes apart.
inline constexpr size_t kClientBlockSize = offsetof(MounterClientBlock, status) + kStatusSize;

/// The first word of the first data record of a query set to this: the primary keeps its access to
/// the query block.
inline constexpr u16 kKeepQueryBlock = 0xFFFF;

extern "C" {

/// Registers the calling process as a client; `hClientBlock` is the shared segment that holds its
/// client blocks.
Code MntInitSecondary(kernel::SegmentHandle hClientBlock, LmsStatus* pStatus);

/// Queues a mount. The identity, the data and the completion semaphore lie in the registered segment;
/// the semaphore is that of a MounterClientBlock, whose status part receives the answer. The caller
/// sets the semaphore before the call and waits on it afterwards.
Code MntMountVolume(u8* pIdentity, u16 usPriority, u16 fWait, kernel::RamSemaphore* pCompletion, u8* pData,
                    u16* pusMountId, LmsStatus* pStatus);

/// Asks whether and where each of `usCount` volumes is reachable, and waits for the answer.
Code MntQueryVolume(u16 usCount, const u8* pIdentities, u8* pData, u16 usOption, LmsStatus* pStatus);

/// Gives back a mounted volume or withdraws a request that has not been mounted, and waits.
Code MntDismountVolume(u16 usMountId, LmsStatus* pStatus);

/// Gives back the calling process's mounts, withdraws its requests and ends its registration.
Code MntFreeMounter(LmsStatus* pStatus);

/// Makes the calling process the primary. `hwndNotify` gets kOfflineRequestMessage. A second call in
/// the machine answers Code::Ok and does nothing.
Code MntInitPrimary(u32 hwndNotify, LmsStatus* pStatus);

/// The requests that wait for an operator, as 33-byte records in a segment that the caller frees.
Code MntQueryOfflineRequests(u16* pusCount, u8** ppRequests, LmsStatus* pStatus);
/// Takes a waiting request up: routes it at once when a manager reaches its volume now, else lists the
/// usable managers of its class as 82-byte choices, in a segment that the caller frees. The identity
/// takes 19 bytes and the location 129.
Code MntQueryDeviceManagers(u16 usMountId, u8* pIdentity, char* pszLocation, u16* pusCount, u8** ppChoices,
                            LmsStatus* pStatus);
/// 1 routes the request to a manager by its number, 2 leaves it waiting, 3 cancels it.
Code MntRouteOfflineRequest(u16 usMountId, u8 bAction, u16 usDeviceManager, LmsStatus* pStatus);

/// The configured device managers, as 223-byte records (mount::DevMgrCfgRecord). A change takes effect
/// at the next start of the primary.
Code MntCfgListDeviceMgrs(u16* pusCount, u8** ppRecords, LmsStatus* pStatus);
Code MntCfgGetDeviceMgr(const char* pszModule, u8* pRecord, LmsStatus* pStatus);
Code MntCfgAddDeviceMgr(const u8* pRecord, LmsStatus* pStatus);
Code MntCfgDeleteDeviceMgr(const char* pszModule, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
