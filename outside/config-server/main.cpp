// QORNCNFS, the configuration server: it answers the workstations' global reads and writes from this
// machine's profiles, one request for each connection, until it is told to end.
#include "base/utility/config.h"
#include "base/utility/config/request.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/process.h"
#include "platform/kernel/thread.h"

#include <iostream>

namespace lumaris::config {
namespace {

using kernel::Pipe;

/// How long a silent client keeps its instance and its thread.
constexpr kernel::Milliseconds kRequestTimeout = 60'000;
constexpr kernel::Milliseconds kPauseWithoutInstance = 100;

/// Leaves the bytes for the reply in `found`, when there are any.
Code read(const Request& request, LmsStatus& status, std::optional<std::string>& found)
{
    std::string buffer(request.length, '\0');
    char* const value = request.value ? buffer.data() : nullptr;
    const char* const application = textOrNull(request.application);
    const char* const key = textOrNull(request.key);
    const Code code =
        request.defaultText
            ? callSync(LmsReadConfigString, &status, request.location, application, key,
                       request.defaultText->c_str(), value, request.length)
            : callSync(LmsReadConfigData, &status, request.location, application, key, value, request.length);

    const bool isMissing = code == Code::KeyNotFound || code == Code::ApplicationNotFound;
    if (code == Code::Ok || (isMissing && request.defaultText && application != nullptr && key != nullptr))
        found = buffer.substr(0, status.ulValue);
    return code;
}

Code perform(const Request& request, LmsStatus& status, std::optional<std::string>& found)
{
    // A global location would have this machine pass the request on, perhaps in a circle.
    if ((request.location & (kLocal | kGlobal)) != kLocal)
        return Code::BadLocation;
    if (request.operation == Operation::Read)
        return read(request, status, found);

    const char* const application = textOrNull(request.application);
    const char* const key = textOrNull(request.key);
    if (request.operation == Operation::Size)
        return callSync(LmsQueryConfigSize, &status, request.location, application, key);
    return callSync(LmsWriteConfigData, &status, request.location, application, key,
                    textOrNull(request.value), request.length);
}

Request replyTo(Bytes block)
{
    Request request;
    const bool isValid = decodeRequest(block, request);

    // The request's log chain is an offset in the client's log, and means nothing in ours.
    LmsStatus own;
    Request reply{.location = request.location, .operation = request.operation, .status = request.status};
    reply.status.usReturnCode = isValid ? perform(request, own, reply.value) : Code::InternalFailure;
    reply.status.ulValue = own.ulValue;
    reply.length = reply.value ? static_cast<u32>(reply.value->size()) : 0;
    return reply;
}

void serve(const Pipe& client)
{
    const auto block = client.readMessage(kRequestTimeout);
    if (block && block->size() == kRequestSize) {
        if (const auto reply = encodeRequest(replyTo(*block)))
            client.write(*reply);
    }
    client.disconnect();
}

/// Instances come free again as clients leave or time out.
Pipe nextInstance()
{
    for (;;) {
        if (auto pipe = Pipe::create(kServerPipe))
            return std::move(*pipe);
        kernel::sleep(kPauseWithoutInstance);
    }
}

int run(const kernel::Arguments& arguments)
{
    if (!arguments.empty()) {
        std::cerr << "usage: QORNCNFS\nServes this machine's configuration to its workstations.\n";
        return kernel::kExitBadUsage;
    }
    if (Pipe::instanceCount(kServerPipe) != 0) {
        std::cerr << "QORNCNFS: the configuration server is running already\n";
        return kernel::kExitFailure;
    }
    for (Pipe listening = nextInstance();;) {
        const kernel::Error error = listening.connect();
        // The next instance comes first, so that the name is never without one.
        Pipe client = std::exchange(listening, nextInstance());
        if (!failed(error))
            static_cast<void>(kernel::startDetachedThread([pipe = std::move(client)] { serve(pipe); }));
    }
}

} // namespace
} // namespace lumaris::config

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::config::run);
}
