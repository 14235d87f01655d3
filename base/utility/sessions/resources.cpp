// The entries that make and end resource handles, and the one-shot call that needs none.
#include "base/utility/sessions.h"
#include "base/utility/sessions/block_claim.h"
#include "base/utility/sessions/pipe_call.h"

#include <cstring>

namespace lumaris {
namespace {

using namespace utility;
using kernel::Error;
using kernel::Pipe;

constexpr SessionService kClose{"LmsCloseResource", 9020};
constexpr SessionService kOpen{"LmsOpenResource", 9030};
constexpr SessionService kCall{"LmsCallResource", 9060};
constexpr SessionService kCreate{"LmsCreateResource", 9100};

// Counted without the NUL and checked by LmsCreateResource alone. A name of 248 characters is
// BadResourceName there, while the open and the one-shot call leave an overlong name to the kernel
// layer, whose NameTooLong becomes BadPipeName.
constexpr size_t kLongestName = 247;
constexpr u16 kMostInstances = 255;

constexpr PipeFailure kCreateFailures[] = {
    {Error::NotFound, Code::BadPipeName},        {Error::PathNotFound, Code::BadPipeName},
    {Error::BadName, Code::BadPipeName},         {Error::NameTooLong, Code::BadPipeName},
    {Error::PipeBusy, Code::ResourceNotCreated}, {Error::TooManyHandles, Code::ResourceNotCreated},
    {Error::NoMemory, Code::NoMemory},
};

constexpr PipeFailure kFirstClientFailures[] = {
    {Error::UnknownMachine, Code::MachineNotFound},
    {Error::BrokenPipe, Code::PeerGone},
};

// openWithRetries can end with PipeBusy from an open or TimedOut from a wait, so both are listed
// as ResourceBusy.
constexpr PipeFailure kOpenFailures[] = {
    {Error::NotFound, Code::NoSuchResource},   {Error::PathNotFound, Code::NoSuchResource},
    {Error::AccessDenied, Code::AccessDenied}, {Error::TooManyHandles, Code::TooManyOpenFiles},
    {Error::DiskFull, Code::NoSpace},          {Error::UnknownMachine, Code::MachineNotFound},
    {Error::TimedOut, Code::ResourceBusy},     {Error::PipeBusy, Code::ResourceBusy},
    {Error::BadName, Code::BadPipeName},       {Error::NameTooLong, Code::BadPipeName},
};

constexpr PipeFailure kCloseFailures[] = {
    {Error::BadHandle, Code::BadResourceHandle},
};

// A refused access is NoSuchResource for the one-shot call, whereas LmsOpenResource passes it on
// as AccessDenied.
constexpr PipeFailure kCallFailures[] = {
    {Error::NotFound, Code::NoSuchResource},
    {Error::PathNotFound, Code::NoSuchResource},
    {Error::AccessDenied, Code::NoSuchResource},
    {Error::PipeNotConnected, Code::NoSuchResource},
    {Error::TimedOut, Code::ResourceBusy},
    {Error::PipeBusy, Code::ResourceBusy},
    {Error::MoreData, Code::MoreData},
    {Error::NameTooLong, Code::BadPipeName},
    {Error::UnknownMachine, Code::MachineNotFound},
};

/// Puts a new end on record, from where only the close takes it. Gives the handle and `ulValue`.
Code record(Call& call, BlockClaim& claim, Pipe pipe, bool withInstanceCount)
{
    // Asked first, because the identity goes into the block and the instance count may go into the
    // result. The table passed on failure is empty, so an error here is answered as
    // InternalFailure.
    const auto info = pipe.info();
    if (!info)
        return failPipeCall(call, "DosQNmPipeInfo", info.error(), {}, Site{3});
    pipe.setInheritable(true);

    // Read while the claim still holds its block, as the result is given only after the claim has
    // been settled.
    const u16 handle = claim.handle();
    claim.data() = {pipe.handle(), kernel::currentProcessId(), info->identity};
    if (claim.keep(call) != Code::Ok)
        return call.code();
    // The block now answers for the end. Without the release the Pipe's destructor would close a
    // handle that is on record. Until this point the Pipe owns it, so the early returns above do
    // not leave the end open.
    pipe.release();
    return call.succeed(handle, withInstanceCount ? info->instanceCount : 0);
}

// Takes the claim by value, because the worker may run after the entry has returned and its
// variables are gone.
Code createResource(const char* name, u16 instances, BlockClaim claim, bool awaitClient, LmsStatus* pStatus)
{
    Call call{kCreate.worker, pStatus};
    call.clearResults();
    const CommunicationSettings& settings = controlBlocks().settings();
    auto pipe = Pipe::create(ResolvePipeName(name), {.instanceLimit = instances,
                                                     .inboundBuffer = settings.inboundBuffer,
                                                     .outboundBuffer = settings.outboundBuffer});
    if (!pipe)
        return failPipeCall(call, "DosMakeNmPipe", pipe.error(), kCreateFailures, Site{1});
    // Without awaitClient this step counts as Error::None and passes. When the wait fails, the new
    // pipe goes with the local variable and nothing has been put on record.
    if (const Error error = awaitClient ? pipe->connect() : Error::None; failed(error))
        return failPipeCall(call, "DosConnectNmPipe", error, kFirstClientFailures, Site{2});
    return record(call, claim, std::move(*pipe), true);
}

// Opens once and then at most `retries` times more, waiting for an instance before each further
// try. With 2 retries, a busy open, a wait that times out, a wait that succeeds and a good open
// give the pipe: the timed-out wait used up one retry without an open.
kernel::Result<Pipe> openWithRetries(const std::string& name, u16 retries)
{
    const auto isBusy = [](Error error) { return error == Error::PipeBusy || error == Error::TimedOut; };
    auto pipe = Pipe::open(name);
    for (; retries > 0 && isBusy(pipe.error()); --retries) {
        const Error waited = Pipe::waitForInstance(name, controlBlocks().settings().timeout);
        // A failed wait becomes the result in place of an open. TimedOut lets the loop go on while
        // retries remain; an error that is not a busy one ends it and is what the caller gets.
        pipe = failed(waited) ? kernel::Result<Pipe>{waited} : Pipe::open(name);
    }
    return pipe;
}

Code openResource(const char* name, bool retry, BlockClaim claim, LmsStatus* pStatus)
{
    Call call{kOpen.worker, pStatus};
    call.clearResults();
    auto pipe = openWithRetries(ResolvePipeName(name), retry ? controlBlocks().settings().retries : 0);
    if (!pipe)
        return failPipeCall(call, "DosOpen", pipe.error(), kOpenFailures, Site{1});
    return record(call, claim, std::move(*pipe), false);
}

Code closeResource(BlockClaim claim, LmsStatus* pStatus)
{
    Call call{kClose.worker, pStatus};
    // The handle is closed before its block is freed, since the block is where the handle is kept.
    // When the close fails the block is not freed.
    if (const Error error = kernel::closeHandle(claim.data().handle); failed(error))
        return failPipeCall(call, "DosClose", error, kCloseFailures, Site{1});
    return claim.free(call);
}

// Works without a block, as no end stays open between calls. The exchange holds spans only, so
// both buffers must last until the call is complete.
Code callResource(const char* name, Exchange exchange, kernel::Milliseconds timeout, LmsStatus* pStatus)
{
    Call call{kCall.worker, pStatus};
    const kernel::Transfer reply =
        Pipe::call(ResolvePipeName(name), exchange.request, exchange.reply, timeout);
    return finishTransfer(call, "DosCallNmPipe", reply, kCallFailures);
}

} // namespace

Code LmsCreateResource(const char* pszName, u16 usInstances, u16 fConnect, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus)
{
    SessionCall call{kCreate, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // The null test comes first because strlen must not be given a null. The name and the count
    // are both checked before a block is allocated, so a refused argument uses none up.
    if (pszName == nullptr || std::strlen(pszName) > kLongestName)
        return call.fail(Code::BadResourceName, Site{11}, "pszName");
    if (usInstances == 0 || usInstances > kMostInstances)
        return call.fail(Code::BadInstanceCount, Site{12}, {"usInstances", usInstances});

    BlockClaim claim = BlockClaim::allocate(call, Code::NoSpace);
    if (!claim)
        return call.code();
    // The handle is put in the status before the worker starts, and record gives the same one
    // again on success.
    call.status()->usAux = claim.handle();
    // The status pointer is added after the arguments listed here, which is why the workers take
    // pStatus last.
    return call.run(createResource, pszName, usInstances, std::move(claim), fConnect != 0);
}

Code LmsOpenResource(const char* pszName, u16 fRetry, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    SessionCall call{kOpen, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (pszName == nullptr)
        return call.fail(Code::BadResourceName, Site{11}, "pszName");

    BlockClaim claim = BlockClaim::allocate(call, Code::NoLock);
    if (!claim)
        return call.code();
    call.status()->usAux = claim.handle();
    return call.run(openResource, pszName, fRetry != 0, std::move(claim));
}

Code LmsCloseResource(ResourceHandle hResource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                      LmsStatus* pStatus)
{
    SessionCall call{kClose, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    BlockClaim claim = BlockClaim::locate(call, hResource);
    // The worker gets the claim itself, not a copy of the handle as in runOnEnd, because it has to
    // free the block.
    return claim ? call.run(closeResource, std::move(claim)) : call.code();
}

Code LmsCallResource(const char* pszName, const void* pInBuffer, u16 cbInBuffer, void* pOutBuffer,
                     u16 cbOutBuffer, u32 ulTimeout, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    SessionCall call{kCall, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (pszName == nullptr)
        return call.fail(Code::BadResourceName, Site{11}, "pszName");
    const auto exchange = checkExchange(call, pInBuffer, cbInBuffer, pOutBuffer, cbOutBuffer);
    return exchange ? call.run(callResource, pszName, *exchange, static_cast<kernel::Milliseconds>(ulTimeout))
                    : call.code();
}

} // namespace lumaris
