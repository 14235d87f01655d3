// The entries that work on a pipe end. They hold its block only while they look the end up.
#include "base/utility/sessions.h"
#include "base/utility/sessions/block_claim.h"
#include "base/utility/sessions/pipe_call.h"

#include <algorithm>

namespace lumaris {
namespace {

using namespace utility;
using kernel::Error;
using kernel::Pipe;

// Each service uses up two event numbers, this one for the entry and the next for the worker, so
// kPeek traces as 9000 and 9001. The number after each one here must stay free.
constexpr SessionService kPeek{"LmsPeekAtSession", 9000};
constexpr SessionService kQuery{"LmsQuerySession", 9010};
constexpr SessionService kReceive{"LmsReceiveFromSession", 9040};
constexpr SessionService kConnect{"LmsConnectResource", 9050};
constexpr SessionService kDisconnect{"LmsDisconnectResource", 9070};
constexpr SessionService kSend{"LmsSendToSession", 9080};
constexpr SessionService kTransact{"LmsTransactSession", 9090};

// The kernel layer answers BadHandle when a client's end is used as a server's.
constexpr PipeFailure kConnectionFailures[] = {
    {Error::UnknownMachine, Code::PeerGone},
    {Error::BrokenPipe, Code::PeerGone},
    {Error::BadHandle, Code::BadPipeState},
};

// An error that a table does not list is answered as InternalFailure. BadHandle is such a case
// here, though the tables above and below name it.
constexpr PipeFailure kInquiryFailures[] = {
    {Error::UnknownMachine, Code::PeerGone},
    {Error::BrokenPipe, Code::PeerGone},
    {Error::PipeNotConnected, Code::NotConnected},
    {Error::PipeBusy, Code::ResourceBusy},
    {Error::MoreData, Code::MoreData},
};

// For reading and writing, a pipe that is not connected counts as PeerGone, where the inquiries
// above say NotConnected.
constexpr PipeFailure kMessageFailures[] = {
    {Error::AccessDenied, Code::BadPipeState}, {Error::BadHandle, Code::BadResourceHandle},
    {Error::UnknownMachine, Code::PeerGone},   {Error::BrokenPipe, Code::PeerGone},
    {Error::PipeNotConnected, Code::PeerGone}, {Error::MoreData, Code::MoreData},
};

// The fields it fills have 16 bits. A count of 70000 comes out as 65535, where a bare cast would
// wrap to 4464 and pass for a real count.
u16 saturated(size_t count)
{
    return static_cast<u16>(std::min<size_t>(count, UINT16_MAX));
}

// Copies the reply into a segment of its own and gives the segment's address as the call's value.
// When no segment can be had the call fails with NoMemory, although the pipe itself has answered.
template <typename Reply>
Code succeedWithReply(Call& call, u16 usAux, const Reply& reply)
{
    auto segment = kernel::makeSegment<Reply>();
    if (!segment)
        return call.fail(Code::NoMemory, Site{2}, {"DosAllocSeg", Error::NoMemory});
    *segment = reply;
    // The release ends this function's ownership, so the segment outlives the call and the address
    // in the status is the way to it.
    return call.succeed(usAux, toValue(segment.release()));
}

// Serves LmsConnectResource and also the second half of dropClient. Its Site 1 and the Site 2 of a
// failed disconnect keep the two steps apart.
Code awaitClient(Call& call, const Pipe& pipe)
{
    const Error error = pipe.connect();
    return failed(error) ? failPipeCall(call, "DosConnectNmPipe", error, kConnectionFailures, Site{1})
                         : call.succeed();
}

// After a successful disconnect this may go on in the same frame to wait for the next client, and
// the outcome is then that of the wait. A failed disconnect returns at once and no wait starts.
Code dropClient(Call& call, const Pipe& pipe, bool awaitNext)
{
    if (const Error error = pipe.disconnect(); failed(error))
        return failPipeCall(call, "DosDisConnectNmPipe", error, kConnectionFailures, Site{2});
    return awaitNext ? awaitClient(call, pipe) : call.succeed();
}

// The number of bytes copied goes to usAux and the other figures to the reply segment. An error,
// MoreData included, returns before a segment is made, so there is no reply to read then.
Code peek(Call& call, const Pipe& pipe, MutableBytes buffer)
{
    const auto seen = pipe.peek(buffer);
    if (!seen)
        return failPipeCall(call, "DosPeekNmPipe", seen.error(), kInquiryFailures, Site{1});
    return succeedWithReply(call, saturated(seen->copied),
                            PeekReply{.cbInPipe = saturated(seen->available),
                                      .cbInMessage = saturated(seen->messageSize),
                                      .usPipeState = toNumber(seen->state)});
}

// usInstanceCount receives the limit on instances, not the number that exist now. The cast keeps
// eight bits, enough for the 255 that LmsCreateResource allows at most.
Code query(Call& call, const Pipe& pipe)
{
    const auto info = pipe.info();
    if (!info)
        return failPipeCall(call, "DosQNmPHandState", info.error(), kInquiryFailures, Site{1});
    return succeedWithReply(
        call, 0,
        QueryReply{.fServerEnd = info->isServerEnd, .usInstanceCount = static_cast<u8>(info->instanceLimit)});
}

// The count needs no clamping, because the buffer's size came in as a u16 and a read cannot give
// more than that.
Code receive(Call& call, const Pipe& pipe, MutableBytes buffer)
{
    return finishTransfer(call, "DosRead", pipe.read(buffer), kMessageFailures);
}

// The write reports an error but no count, so the transfer is put together here: the whole message
// on success, 0 on failure.
Code send(Call& call, const Pipe& pipe, Bytes message)
{
    const Error error = pipe.write(message);
    return finishTransfer(call, "DosWrite", {failed(error) ? 0 : message.size(), error}, kMessageFailures);
}

// Shares the table of the inquiries, so a pipe that is not connected gives NotConnected here but
// PeerGone from send.
Code transact(Call& call, const Pipe& pipe, Exchange exchange)
{
    return finishTransfer(call, "DosTransactNmPipe", pipe.transact(exchange.request, exchange.reply),
                          kInquiryFailures);
}

/// Looks the end up, and then runs `work(worker's frame, end, args...)` as the call's worker.
template <typename Work, typename... Args>
Code runOnEnd(SessionCall& call, const SessionService& service, ResourceHandle hResource, Work work,
              Args... args)
{
    BlockClaim claim = BlockClaim::locate(call, hResource);
    if (!claim)
        return call.code();
    // The kernel handle is copied out while the claim still holds the block. The worker uses this
    // copy alone, so the block need not stay held through a wait that may last until a client
    // comes.
    const kernel::Handle end = claim.data().handle;
    if (claim.keep(call) != Code::Ok)
        return call.code();

    // The worker may run after this function has returned, so the lambda copies the end, the work
    // and the arguments. Only the service is taken by reference, which holds because the callers
    // pass the constants above; a local one would be gone by then. A span is copied without its
    // bytes, so the caller's buffer must last until the call is complete.
    return call.run([&service, work, end, args...](LmsStatus* pStatus) {
        Call worker{service.worker, pStatus};
        return work(worker, Pipe::borrow(end), args...);
    });
}

/// The same for the entries whose one argument is a buffer.
template <typename Work, typename Byte>
Code runWithBuffer(const SessionService& service, ResourceHandle hResource, Work work, Byte* buffer, u16 size,
                   const CallTail& tail)
{
    SessionCall call{service, tail};
    if (call.refused())
        return call.code();
    // A null buffer is refused even with a size of 0, while a real buffer with a size of 0 goes on
    // as an empty span. The handle has not been looked up yet, so with both wrong the caller sees
    // NullBuffer.
    if (buffer == nullptr)
        return call.fail(Code::NullBuffer, Site{11}, "pBuffer");
    return runOnEnd(call, service, hResource, work, std::span<Byte>{buffer, size});
}

} // namespace

Code LmsConnectResource(ResourceHandle hResource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                        LmsStatus* pStatus)
{
    SessionCall call{kConnect, {fOptions, hNotify, usNotifyMsg, pStatus}};
    return call.refused() ? call.code() : runOnEnd(call, kConnect, hResource, awaitClient);
}

Code LmsDisconnectResource(ResourceHandle hResource, u16 fReconnect, u16 fOptions, NotifyHandle hNotify,
                           u16 usNotifyMsg, LmsStatus* pStatus)
{
    SessionCall call{kDisconnect, {fOptions, hNotify, usNotifyMsg, pStatus}};
    // With fReconnect set, a successful call completes only when the next client has connected.
    return call.refused() ? call.code() : runOnEnd(call, kDisconnect, hResource, dropClient, fReconnect != 0);
}

Code LmsQuerySession(ResourceHandle hResource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    SessionCall call{kQuery, {fOptions, hNotify, usNotifyMsg, pStatus}};
    return call.refused() ? call.code() : runOnEnd(call, kQuery, hResource, query);
}

Code LmsPeekAtSession(ResourceHandle hResource, void* pBuffer, u16 cbBuffer, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return runWithBuffer(kPeek, hResource, peek, static_cast<u8*>(pBuffer), cbBuffer,
                         {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsReceiveFromSession(ResourceHandle hResource, void* pBuffer, u16 cbBuffer, u16 fOptions,
                           NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return runWithBuffer(kReceive, hResource, receive, static_cast<u8*>(pBuffer), cbBuffer,
                         {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsSendToSession(ResourceHandle hResource, const void* pBuffer, u16 cbBuffer, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    // The cast keeps the const, so the span is one of const bytes and converts to the Bytes that
    // send takes.
    return runWithBuffer(kSend, hResource, send, static_cast<const u8*>(pBuffer), cbBuffer,
                         {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsTransactSession(ResourceHandle hResource, const void* pInBuffer, u16 cbInBuffer, void* pOutBuffer,
                        u16 cbOutBuffer, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                        LmsStatus* pStatus)
{
    SessionCall call{kTransact, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // The buffers are checked before the handle is looked up, and unlike in LmsSendToSession a
    // size of 0 is refused.
    const auto exchange = checkExchange(call, pInBuffer, cbInBuffer, pOutBuffer, cbOutBuffer);
    return exchange ? runOnEnd(call, kTransact, hResource, transact, *exchange) : call.code();
}

} // namespace lumaris
