/*
 * Sends requests through OmsWsPipe and turns the answers into the code, numbers or memory segment
 * of a status block. RequestRoutine::run and OmsWoGenFr both go through exchange: the first with
 * typed arguments and a delivery of its own choice, the second with arguments described by a
 * signature string. FirstFailure gathers the codes of steps that have to go on after a failure.
 */
#include "store/client/exchange.h"

#include "platform/kernel/text.h"
#include "store/client/channel.h"
#include "store/request.h"

#include <cstdarg>

namespace lumaris {
namespace store {
namespace {

constexpr Routine kRequest{kRequestName, tracedAsInternal(TraceClass::ObjectStore, 127)};

// Takes the list by reference, so that each letter goes on where the one before it stopped. Byte,
// Short and Bits are read as unsigned because variadic arguments narrower than int arrive
// promoted.
void addByLetter(ArgumentWriter& arguments, Letter letter, std::va_list& list)
{
    // NOLINTBEGIN(clang-analyzer-valist.Uninitialized): the caller has started the list
    switch (letter) {
    case Letter::Byte:
        return arguments.add(static_cast<u8>(va_arg(list, unsigned)));
    case Letter::Short:
        return arguments.add(static_cast<u16>(va_arg(list, unsigned)));
    case Letter::Bits:
        return arguments.add(AsBits{static_cast<u16>(va_arg(list, unsigned))});
    case Letter::Long:
        return arguments.add(va_arg(list, u32));
    case Letter::Handle:
        return arguments.add(AsHandle{va_arg(list, u32)});
    case Letter::Text:
        return arguments.add(va_arg(list, const char*));
    // Uses up two arguments, the length and then the pointer. A null pointer passes only with
    // length 0; with length 8 it fails the writer.
    case Letter::Raw: {
        const auto length = static_cast<u16>(va_arg(list, unsigned));
        const auto* bytes = static_cast<const u8*>(va_arg(list, const void*));
        return bytes || length == 0 ? arguments.add(Bytes{bytes, length}) : arguments.fail();
    }
    }
    // NOLINTEND(clang-analyzer-valist.Uninitialized)
    arguments.fail();
}

} // namespace

Reply exchange(LmsStatus* pStatus, Function function, const ArgumentWriter& arguments, MessageKind kind)
{
    Call call{kRequest, pStatus};
    if (!arguments.ok())
        return {call.fail(Code::InternalFailure, Site{1})};

    Reply reply;
    const Code code = OmsWsPipe(arguments.header(function, kind), arguments.data(), reply, pStatus);
    if (code != Code::Ok)
        return {call.fail(code, Site{2}, {"OmsWsPipe", code})};

    // If the server names an entry of its own log, the number goes along with the failure, so that
    // the two logs can be matched.
    if (reply.failed() && reply.ulLogEntry != 0) {
        const std::string serversEntry = std::to_string(reply.ulLogEntry);
        return {call.fail(reply.code, Site{3}, {nameOf(function), reply.code}, {serversEntry.c_str()})};
    }
    call.finish(reply.code);
    return reply;
}

bool FirstFailure::note(Code code, Site site, const char* called)
{
    if (code == Code::Ok)
        return true;
    // A cancellation counts as the outcome but is not logged.
    if (code != Code::Cancelled)
        call_.log(code, site, {called, code});
    keep(code);
    return false;
}

Code failAllocation(Call& call)
{
    return call.fail(Code::NoMemory, Site{91}, {"DosAllocSeg", kernel::Error::NoMemory});
}

Code deliverNumbers(Call& call, const Reply& reply)
{
    return call.succeed(reply.usAux, reply.ulValue);
}

Code deliverBytes(Call& call, const Reply& reply)
{
    call.clearResults();
    const Code code =
        reply.data.empty() ? deliverNumbers(call, reply) : deliverArray<u8>(call, reply.data, reply.usAux);
    // The reply's code has the last word: a failed exchange reaches this point from OmsWoGenFr
    // with no data and must still end with its own code. Only a failed allocation comes before it.
    return code == Code::Ok ? call.finish(reply.code) : code;
}

Code RequestRoutine::run(LmsStatus* pStatus, const ArgumentWriter& arguments) const
{
    if (!pStatus)
        return Code::NullStatus;
    Call call{routine, pStatus};
    call.clearResults();
    const Reply reply = exchange(pStatus, function, arguments);
    if (reply.failed())
        return call.fail(reply.code, Site{1}, {called, reply.code});
    return deliver(call, reply);
}

} // namespace store

using namespace store;

Code OmsWoGenFr(Target usTarget, MessageKind usKind, u16 usFunction, LmsStatus* pStatus,
                const char* pszSignature, ...)
{
    if (!pStatus)
        return Code::NullStatus;

    ArgumentWriter arguments;
    std::va_list list;
    va_start(list, pszSignature);
    for (const char letter : upperAscii(pszSignature ? pszSignature : "")) {
        // After a failed letter the rest of the list stays unread, and exchange answers
        // InternalFailure without sending anything.
        if (arguments.ok())
            addByLetter(arguments, Letter{letter}, list);
    }
    va_end(list);

    const Reply reply = exchange(pStatus, {usTarget, usFunction}, arguments, usKind);
    static constexpr Routine kDelivery{kRequestName};
    Call call{kDelivery, pStatus};
    return deliverBytes(call, reply);
}

Code OmsWsCleanup()
{
    LmsStatus status;
    return ask(&status, ServerFunction::Cleanup).code;
}

} // namespace lumaris
