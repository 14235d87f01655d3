// What the eleven session entries have in common. Internal to QORNUTL.
#pragma once

#include "base/utility/sessions/communication.h"
#include "base/utility/state.h"
#include "platform/kernel/pipe.h"

namespace lumaris::utility {

/// A worker logs under its entry's name and traces under the next event number.
struct SessionService {
    constexpr SessionService(const char* name, u16 event)
        : entry(entryRoutine(name, event)), worker(internalRoutine(name, static_cast<u16>(event + 1)))
    {}

    Routine entry;
    Routine worker;
};

class SessionCall : public ServiceCall {
public:
    SessionCall(const SessionService& service, const CallTail& tail)
        : ServiceCall(service.entry, tail, {}, sessionReadiness())
    {}
};

using PipeFailure = Translation<kernel::Error>;

inline Code failPipeCall(Call& call, const char* called, kernel::Error error,
                         std::span<const PipeFailure> codes, Site site)
{
    return call.fail(translate(error, codes, Code::InternalFailure), site, {called, error});
}

/// The count is a result also when the buffer was too short.
inline Code finishTransfer(Call& call, const char* called, kernel::Transfer transfer,
                           std::span<const PipeFailure> codes)
{
    call.succeed(static_cast<u16>(transfer.count));
    return transfer ? Code::Ok : failPipeCall(call, called, transfer.error, codes, Site{1});
}

struct Exchange {
    Bytes request;
    MutableBytes reply;
};

/// Nothing after a failure, which is left in the frame.
inline std::optional<Exchange> checkExchange(Call& call, const void* request, u16 requestSize, void* reply,
                                             u16 replySize)
{
    if (request == nullptr)
        call.fail(Code::NullInputBuffer, Site{21}, "pInBuffer");
    else if (reply == nullptr)
        call.fail(Code::NullOutputBuffer, Site{22}, "pOutBuffer");
    else if (requestSize == 0)
        call.fail(Code::ZeroInputLength, Site{23}, "cbInBuffer");
    else if (replySize == 0)
        call.fail(Code::ZeroOutputLength, Site{24}, "cbOutBuffer");
    else
        return Exchange{{static_cast<const u8*>(request), requestSize}, {static_cast<u8*>(reply), replySize}};
    return std::nullopt;
}

} // namespace lumaris::utility
