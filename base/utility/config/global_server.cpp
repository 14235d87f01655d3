/*
 * Decides whether this machine has a global server to ask, and passes configuration calls on to it
 * over a named pipe. askServer packs the query and the status block into one request, reads the
 * server's name from the local settings, and exchanges one message for another. takeReply checks
 * the answer before anything of it reaches the caller's buffer or status. Failures are logged in
 * the frame that the worker passes in.
 */
#include "base/utility/config.h"
#include "base/utility/config/query.h"
#include "base/utility/state.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::config {
namespace {

using kernel::Error;

constexpr Routine kAskServer = utility::internalRoutine("AskServer", 15120);
constexpr Routine kMachineRole = utility::internalRoutine("MachineRole", 15130);

constexpr u32 kNameBufferSize = 40;
constexpr kernel::Milliseconds kServerTimeout = 60'000;
constexpr const char* kPipeCall = "DosCallNmPipe";

// An error without a row here ends up as InternalFailure, the fallback that askServer gives.
constexpr Translation<Error> kPipeFailures[] = {
    {Error::NotFound, Code::NotConnected},           {Error::PathNotFound, Code::NotConnected},
    {Error::AccessDenied, Code::NotConnected},       {Error::BrokenPipe, Code::NotConnected},
    {Error::PipeNotConnected, Code::NotConnected},   {Error::UnknownMachine, Code::MachineNotFound},
    {Error::BadArgument, Code::CommunicationFailed}, {Error::TimedOut, Code::ResourceBusy},
    {Error::PipeBusy, Code::ResourceBusy},
};

/// Reads with a status block of its own, so that the caller's shows nothing of it.
Code readName(ConfigKey key, std::string& name)
{
    LmsStatus status;
    return readConfigText(kMachineSettings, key, kNameBufferSize, name, &status);
}

// Without a readable machine type or server name the answer is no, and everything stays local. An
// unreadable name of its own counts as different from the server's, so such a workstation does ask
// the server.
bool isWorkstationOfAnotherServer()
{
    const Call call{kMachineRole, nullptr};
    std::string type;
    std::string server;
    std::string self;
    if (readName(kMachineTypeKey, type) != Code::Ok || readName(kGlobalServerKey, server) != Code::Ok)
        return false;
    return type == kWorkstationMachine &&
           (readName(kMachineNameKey, self) != Code::Ok || !equalsIgnoringCase(self, server));
}

// Accepts the name with two, one or no leading backslashes and with one trailing: \\SRV\, \SRV and
// SRV all give \\SRV\PIPE\CNFNPIPE.LMS.
std::string pipeOn(std::string_view server)
{
    server.remove_prefix(server.starts_with("\\\\") ? 2 : server.starts_with('\\') ? 1 : 0);
    server.remove_suffix(server.ends_with('\\') ? 1 : 0);
    return std::string{"\\\\"}.append(server).append(kServerPipe);
}

std::optional<std::string> optionalText(const char* text)
{
    return text != nullptr ? std::optional<std::string>{text} : std::nullopt;
}

// A read sends its whole buffer as the value, which tells the server the buffer's size through the
// length. A read buffer of more than 8,192 bytes therefore does not fit, and askServer reports
// NoSpace.
std::optional<std::vector<u8>> encodeQuery(const Query& query, const LmsStatus& status)
{
    const auto value = query.operation == Operation::Read ? std::optional<Bytes>{query.buffer} : query.value;
    // The server has to look in its own stores, which are local to it, so kGlobal is replaced by
    // kLocal and the store bits stay.
    Request request{
        .location = static_cast<u16>((query.location & ~kGlobal) | kLocal),
        .application = optionalText(query.application),
        .key = optionalText(query.key),
        .defaultText = optionalText(query.defaultText),
        .operation = query.operation,
        .status = status,
    };
    if (value) {
        request.value = asText(*value);
        request.length = static_cast<u32>(value->size());
    }
    return encodeRequest(request);
}

/// The answer has a time limit too: a server that accepts and then says nothing must not hang us.
kernel::Result<std::vector<u8>> exchange(const std::string& pipeName, Bytes request)
{
    const auto pipe = kernel::Pipe::openWaiting(pipeName, kServerTimeout);
    if (!pipe)
        return pipe.error();
    if (const Error error = pipe->write(request); failed(error))
        return error;
    return pipe->readMessage(kServerTimeout);
}

// The caller's status block is overwritten as a whole, but only after the checks. With a buffer of
// 80 bytes, a reply whose ulValue is 100 is refused and nothing is copied.
Code takeReply(Call& call, const Query& query, Bytes block)
{
    const bool isRead = query.operation == Operation::Read;
    Request reply;
    // The caller would take the first for a call that never ends, and read past its buffer by the second.
    if (!decodeRequest(block, reply) || reply.status.usReturnCode == Code::Pending ||
        (isRead && reply.status.ulValue > query.buffer.size()))
        return call.fail(Code::InternalFailure, Site{10}, kPipeCall);

    // Bounded by both sizes, since the length of the value in the block need not agree with its
    // ulValue.
    if (isRead && reply.value)
        std::copy_n(reply.value->begin(), std::min(reply.value->size(), query.buffer.size()),
                    query.buffer.begin());
    *call.status() = reply.status;
    return call.finish(reply.status.usReturnCode);
}

} // namespace

bool usesGlobalServer()
{
    // The names are read through the public read entry, which comes back here if its location has
    // kGlobal. So kMachineSettings must not contain that bit, or the first answer would wait for
    // itself.
    static const bool uses = isWorkstationOfAnotherServer();
    return uses;
}

Code askServer(Call& call, const Query& query)
{
    const Call traced{kAskServer, nullptr};
    // Must come before encodeQuery, which copies the status block into the request; a local search
    // may have left its results there.
    call.clearResults();
    const auto request = encodeQuery(query, *call.status());
    if (!request)
        return call.fail(Code::NoSpace, Site{7});

    std::string server;
    // A missing server name is reported as a missing machine, so that the caller does not take it
    // for its own key not being found.
    if (const Code code = readName(kGlobalServerKey, server); code != Code::Ok)
        return call.fail(isNotFound(code) ? Code::MachineNotFound : code, Site{8},
                         {"LmsReadConfigString", code});

    const auto reply = exchange(pipeOn(server), *request);
    if (!reply)
        return call.fail(translate(reply.error(), kPipeFailures, Code::InternalFailure), Site{9},
                         {kPipeCall, reply.error()});
    return takeReply(call, query, *reply);
}

} // namespace lumaris::config
