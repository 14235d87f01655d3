// The file manager's journal: the record of one operation that touches more than one file or record,
// which the object server keeps from before the first file is touched until the work is settled, and
// the deferred deletions of files that cannot be deleted at once. Any thread may call.
#pragma once

#include "base/status.h"
#include "platform/kernel/process_lock.h"
#include "storage/mount/records.h"
#include "store/protocol/functions.h"
#include "store/request.h"
#include "store/types.h"

#include <array>
#include <string>

namespace lumaris::filemgr {

inline constexpr size_t kOperationSize = 543;
inline constexpr size_t kSourcePathSize = 256;
inline constexpr size_t kDestinationPathSize = 234;

/// The bits of Operation::fsFlags.
inline constexpr u16 kOperationCopies = 0x01;       ///< a move or an unstage: a copy goes to the destination
inline constexpr u16 kOperationOnObject = 0x02;     ///< a move, an unstage or an object's deletion
inline constexpr u16 kOperationFileOnVolume = 0x04; ///< a deletion whose object has a file on a volume
inline constexpr u16 kOperationSourceOnVolume = 0x08; ///< clear: the source is a staged copy, named in full

/// `ExecOpRecord`. A volume with an empty name is none.
struct Operation {
    HOBJ hObj = 0; ///< 0 for a file that no object names
    u16 fsFlags = 0;
    u16 usCount = 0; ///< object operations: deferred functions to drop; file deletions: 1 when by path id
    u32 ulPathId = 0;
    u16 usStgGroup = 0;
    u8 bStgClass = 0;
    mount::Identity source;
    std::string sourcePath;
    mount::Identity destination;
    std::string destinationPath;
};

/// What the object server answers when it may have done the work all the same.
inline bool answerLost(Code code)
{
    return code == Code::CommunicationFailed || code == Code::InternalFailure ||
           code == Code::ServerNotRunning;
}

/// Sends one request to the object server and waits for its answer.
template <typename... Args>
Code serverRequest(store::ServerFunction function, LmsStatus* pStatus, const char* signature,
                   Args... arguments)
{
    return OmsWoGenFr(store::Target::ObjectServer, store::MessageKind::Request, toNumber(function), pStatus,
                      signature, arguments...);
}

std::array<u8, kOperationSize> encodeOperation(const Operation& operation);
Operation decodeOperation(Bytes bytes);

/// Joins the library's data that all its processes share, and keeps it for the life of the process.
/// False when there is no memory for it.
bool joinSharedData();

/// The skip record's 9 bytes in the shared data, or null.
u8* skipRecord();

/// The lock of the staging area's space count and warning times, in the shared data. Null when there
/// is no memory for that.
kernel::ProcessLock* stagingCountLock();

/// Settles one record of the journal: deletes or defers the deletion of the copy that is left over,
/// then takes the record out. A record whose outcome cannot be decided stays for the next replay.
Code OmsFmRecoverOp(const Operation& operation, LmsStatus* pStatus);

/// Defers the deletion of a file on a volume.
Code OmsWsMigDelFileDefrd(const mount::Identity& volume, std::string_view path, LmsStatus* pStatus);

/// Removes the deferred deletion and the path id that a file deletion's record names.
Code OmsFmCommitDelFileOp(const Operation& operation, LmsStatus* pStatus);

} // namespace lumaris::filemgr
