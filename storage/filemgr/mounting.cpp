// The file manager's mounts: a request through the caller's client block, and the wait for its answer.
// A mount that is not answered in time is withdrawn, and one that was made but answered with a failure
// is given back, so that no drive stays held by a request that nobody will use.

#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/volume.h"

#include <cstring>

namespace lumaris::filemgr {
namespace {

constexpr Routine kMountVolume{"OmsFmMountVolume", tracedAsInternal(TraceClass::StorageManagement, 1261)};
constexpr Routine kFinalCompletion{"GetFinalMntCompletion",
                                   tracedAsInternal(TraceClass::StorageManagement, 1262)};

constexpr u16 kFileManagerPriority = 3;
constexpr u16 kWaitForOperator = 1;
constexpr kernel::Milliseconds kLongestMountWait = 1'200'000;

/// Answers that the mount manager gives for a volume that it mounted or gave back all the same, when it
/// could not record the volume's space.
bool leftMounted(Code answer)
{
    return answer == Code::VolumeSpaceNotRecorded || answer == Code::DatabaseFailure;
}

/// The code that the primary wrote into the block's status part.
Code requestAnswer(const MounterClientBlock& block)
{
    return decodeStatus(std::span<const u8, kStatusSize>{block.status}).usReturnCode;
}

} // namespace

Code dismountVolume(Call& call, u16 mountId, Site site)
{
    LmsStatus status = chainedTo(*call.status());
    // The same answers as a mount's say that the slot was given back all the same.
    if (const Code code = MntDismountVolume(mountId, &status); code != Code::Ok && !leftMounted(code))
        return call.fail(Code::DismountFailed, site, {"MntDismountVolume", code});
    return Code::Ok;
}

Code GetFinalMntCompletion(MounterClientBlock& block, u16 mountId, LmsStatus* pStatus)
{
    Call call{kFinalCompletion, pStatus};
    const kernel::Error waited = block.completion.wait(kLongestMountWait);
    if (waited == kernel::Error::TimedOut) {
        if (const Code code = dismountVolume(call, mountId, Site{1}); code != Code::Ok)
            return code;
        return call.finish(Code::MountTimedOut);
    }
    if (waited != kernel::Error::None) {
        call.log(Code::SystemFailure, Site{2}, {"DosSemWait", waited});
        if (const Code code = dismountVolume(call, mountId, Site{3}); code != Code::Ok)
            return code;
        return call.finish(Code::SystemFailure);
    }
    const Code answer = requestAnswer(block);
    if (answer == Code::Ok)
        return call.finish(Code::Ok);
    if (answer == Code::Cancelled)
        return call.finish(Code::MountCancelled);
    if (leftMounted(answer))
        if (const Code code = dismountVolume(call, mountId, Site{4}); code != Code::Ok)
            return code;
    return call.finish(Code::MountFailed);
}

Code OmsFmMountVolume(u8* pVolume, u8* pData, u16* pusMountId, MounterClientBlock* pBlock, LmsStatus* pStatus)
{
    Call call{kMountVolume, pStatus};
    MounterClientBlock& block = *pBlock;
    block.completion.set();
    std::memcpy(block.identity, pVolume, mount::kIdentitySize);
    const StatusBytes callers = encodeStatus(*call.status());
    std::memcpy(block.status, callers.data(), kStatusSize);
    mount::writeVolumeData(block.data, {});
    const std::string name = volumeName(pVolume);

    u16 mountId = 0;
    LmsStatus status = chainedTo(*call.status());
    const Code queued = MntMountVolume(block.identity, kFileManagerPriority, kWaitForOperator,
                                       &block.completion, block.data, &mountId, &status);
    if (queued != Code::Ok) {
        OmsFmMapSAMountVolume(toNumber(queued), name.c_str());
        return call.fail(Code::MountFailed, Site{1}, {"MntMountVolume", queued});
    }
    *pusMountId = mountId;

    LmsStatus waited = chainedTo(*call.status());
    const Code code = GetFinalMntCompletion(block, mountId, &waited);
    switch (code) {
    case Code::Ok:
        std::memcpy(pVolume, block.identity, mount::kIdentitySize);
        std::memcpy(pData, block.data, mount::kDataSize);
        return call.finish(code);
    case Code::MountFailed:
        OmsFmMapSAMountVolume(toNumber(requestAnswer(block)), name.c_str());
        return call.fail(code, Site{2}, {"GetFinalMntCompletion", requestAnswer(block)});
    case Code::MountTimedOut:
    case Code::MountCancelled:
        return call.finish(code);
    default:
        return call.fail(code, Site{3}, {"GetFinalMntCompletion", code});
    }
}

} // namespace lumaris::filemgr
