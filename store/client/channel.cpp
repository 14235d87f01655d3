#include "store/client/channel.h"

#include "base/utility/call.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"
#include "store/client/startup.h"

namespace lumaris::store {
namespace {

using kernel::Error;
using kernel::Pipe;

constexpr Routine kPipe{"OmsWsPipe", tracedAsInternal(TraceClass::ObjectStore, 128)};
constexpr Routine kOpenPipe{"OmsWsOpenPipe"};
constexpr Routine kClosePipe{"OmsClosePipe"};

constexpr kernel::Milliseconds kPipesOwnTimeout = 0;

Code OmsWsOpenPipe(Target target, Pipe& pipe, LmsStatus* pStatus)
{
    Call call{kOpenPipe, pStatus};
    const char* name = pipeName(target);
    auto opened = Pipe::open(name);
    while (opened.error() == Error::PipeBusy) {
        const Error waited = Pipe::waitForInstance(name, kPipesOwnTimeout);
        if (failed(waited) && waited != Error::TimedOut)
            return call.fail(Code::ServerNotRunning, Site{1}, {"DosWaitNmPipe", waited});
        opened = Pipe::open(name);
    }
    if (!opened) {
        const bool noHandle = opened.error() == Error::TooManyHandles;
        return call.fail(noHandle ? Code::TooManyOpenFiles : Code::ServerNotRunning, Site{2},
                         {"DosOpen", opened.error()});
    }
    pipe = std::move(*opened);
    return call.finish(Code::Ok);
}

void OmsClosePipe(Pipe& pipe, LmsStatus* pStatus)
{
    if (!pipe)
        return;
    if (const Error error = pipe.close(); failed(error))
        Call{kClosePipe, pStatus}.log(Code::InternalFailure, Site{1}, {"DosClosePipe", error});
}

Code codeOf(Error transferFailure)
{
    const bool isPeersFault = transferFailure == Error::None || transferFailure == Error::MoreData ||
                              transferFailure == Error::BrokenPipe || transferFailure == Error::BadData;
    return isPeersFault ? Code::CommunicationFailed : Code::InternalFailure;
}

bool readExactly(Call& call, const Pipe& pipe, MutableBytes buffer)
{
    const kernel::Transfer read = pipe.read(buffer);
    if (read && read.count == buffer.size())
        return true;
    call.fail(codeOf(read.error), Site{1}, {"DosRead", read.error});
    return false;
}

Code receive(Call& call, const Pipe& pipe, Function asked, Reply& reply)
{
    HeaderBytes headerBytes;
    StatusBytes statusBytes;
    if (!readExactly(call, pipe, headerBytes) || !readExactly(call, pipe, statusBytes))
        return call.code();

    const OmsRequestHeader header = decodeHeader(headerBytes);
    const LmsStatus status = decodeStatus(statusBytes);
    if (header.usKind != MessageKind::Reply || header.function() != asked)
        return call.finish(kMalformedMessage);
    // A call that ended as Pending would seem to its caller to run for ever.
    if (header.ulDataLength > kLongestReplyData || status.usReturnCode == Code::Pending)
        return call.fail(Code::CommunicationFailed, Site{2}, "DosRead");

    reply = {status.usReturnCode, status.usAux, static_cast<u32>(status.ulValue), status.ulLogEntry};
    reply.data.resize(header.ulDataLength);
    if (!reply.data.empty() && !readExactly(call, pipe, reply.data))
        return call.code();
    return call.finish(Code::Ok);
}

Code exchangeOn(Call& call, Pipe& pipe, const OmsRequestHeader& header, Bytes data, Reply& reply)
{
    if (!pipe) {
        if (const Code code = OmsWsOpenPipe(header.usTarget, pipe, call.status()); code != Code::Ok)
            return call.passOn(code, Site{3}, kOpenPipe.name);
    }
    const HeaderBytes headerBytes = encodeHeader(header);
    const std::array<Bytes, 2> messages{headerBytes, data};
    if (const Error error = pipe.writeMessages({messages.data(), data.empty() ? 1U : 2U}); failed(error))
        return call.fail(codeOf(error), Site{4}, {"DosWrite", error});
    return receive(call, pipe, header.function(), reply);
}

Code exchangeOnKeptPipe(Call& call, const OmsRequestHeader& header, Bytes data, Reply& reply)
{
    static kernel::OwnedSemaphore turn;
    static const kernel::Immortal<Pipe> kept;

    const kernel::SemaphoreLock lock{turn};
    if (!lock)
        return call.fail(Code::InternalFailure, Site{5}, {"DosFSRamSemRequest", lock.outcome()});
    if (lock.outcome() == Error::OwnerEnded) {
        call.log(Code::SystemFailure, Site{6}, {"DosFSRamSemRequest", lock.outcome()});
        OmsClosePipe(*kept, call.status());
    }
    // What is left of a failed exchange must not be taken for the next reply.
    if (exchangeOn(call, *kept, header, data, reply) != Code::Ok)
        OmsClosePipe(*kept, call.status());
    return call.code();
}

} // namespace

Code OmsWsPipe(const OmsRequestHeader& header, Bytes data, Reply& reply, LmsStatus* pStatus)
{
    Call call{kPipe, pStatus};
    if (header.usTarget == Target::ObjectServer)
        return exchangeOnKeptPipe(call, header, data, reply);
    if (header.usTarget != Target::Stager)
        return call.fail(kMalformedMessage, Site{7});

    Pipe pipe;
    exchangeOn(call, pipe, header, data, reply);
    OmsClosePipe(pipe, pStatus);
    return call.code();
}

} // namespace lumaris::store
