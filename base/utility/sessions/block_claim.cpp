/*
 * Ties the hold on a table block to the life of an object. allocate and locate return a claim with
 * the data lock held, or an empty one with handle 0 after logging why. keep and free end a claim
 * early; otherwise the destructor gives the lock back, and first frees a block that was new.
 */
#include "base/utility/sessions/block_claim.h"

#include "platform/kernel/pipe.h"

namespace lumaris::utility {
namespace {

constexpr Translation<TableCode> kTableFailures[] = {
    {TableCode::ControlLockTimeout, Code::ResourceBusy}, {TableCode::DataLockTimeout, Code::ResourceBusy},
    {TableCode::ControlLockFailed, Code::NoLock},        {TableCode::NoSuchBlock, Code::BadResourceHandle},
    {TableCode::FreePending, Code::BadResourceHandle},
};

// Above the sites of the routines whose frames these log in.
constexpr Site kAllocateSite{101};
constexpr Site kLocateSite{102};
constexpr Site kForeignEndSite{103};
constexpr Site kUnlockSite{104};
constexpr Site kFreeSite{105};

Code judge(Call& call, TableCode code, Site site, const char* operation)
{
    if (code == TableCode::Ok)
        return Code::Ok;
    // DataLockTimeout becomes ResourceBusy, for instance, while a code without a row, such as
    // NoSegment, becomes InternalFailure.
    return call.fail(translate(code, kTableFailures, Code::InternalFailure), site, {operation, code});
}

bool isHeldHere(const PipeEnd& end)
{
    const auto info = kernel::Pipe::borrow(end.handle).info();
    return info && info->identity == end.identity;
}

} // namespace

BlockClaim BlockClaim::allocate(Call& call, Code whenFull)
{
    u16 handle = 0;
    const TableCode code = controlBlocks().GCBAllocate(handle, call.status());
    if (code == TableCode::Full)
        call.fail(whenFull, kAllocateSite, {"GCBAllocate", code});
    else
        judge(call, code, kAllocateSite, "GCBAllocate");
    // GCBAllocate writes the handle only on success, so after a failure this is the empty claim.
    return {handle, true};
}

BlockClaim BlockClaim::locate(Call& call, u16 handle)
{
    if (judge(call, controlBlocks().GCBLocate(handle, call.status()), kLocateSite, "GCBLocate") != Code::Ok)
        return {0, false};
    // The claim is made before the check so that its destructor unlocks the block if the end turns
    // out to be foreign.
    BlockClaim claim{handle, false};
    if (isHeldHere(claim.data()))
        return claim;
    call.fail(Code::BadResourceHandle, kForeignEndSite, {"process", claim.data().creator});
    return {0, false};
}

BlockClaim::~BlockClaim()
{
    if (handle_ == 0)
        return;
    if (isNew_)
        controlBlocks().GCBFree(handle_, nullptr);
    controlBlocks().GCBDataUnlock(handle_, nullptr);
}

Code BlockClaim::keep(Call& call)
{
    // An old block is let go even when this fails: GCBDataUnlock clears the data lock without the
    // control lock too, so a second unlock might release the lock of the next holder.
    const Code code =
        judge(call, controlBlocks().GCBDataUnlock(handle_, call.status()), kUnlockSite, "GCBDataUnlock");
    // A new block whose lock could not be given back is freed at the end of the claim; it records no end,
    // so that the table takes it back should that fail too.
    if (code != Code::Ok && isNew_)
        data() = {};
    else
        handle_ = 0;
    return code;
}

Code BlockClaim::free(Call& call)
{
    const Code code = judge(call, controlBlocks().GCBFree(handle_, call.status()), kFreeSite, "GCBFree");
    return code != Code::Ok ? code : keep(call);
}

} // namespace lumaris::utility
