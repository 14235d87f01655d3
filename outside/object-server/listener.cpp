#include "outside/object-server/listener.h"

#include "base/status.h"

namespace lumaris::server {
namespace {

using kernel::Error;
using kernel::Pipe;

/// Enough that a client seldom finds the pipe busy.
constexpr size_t kSpareInstances = 2;

bool readExactly(const Pipe& pipe, MutableBytes buffer)
{
    const kernel::Transfer read = pipe.read(buffer);
    return read && read.count == buffer.size();
}

bool sendReply(const Pipe& pipe, store::OmsRequestHeader header, const store::Reply& reply)
{
    header.usKind = store::MessageKind::Reply;
    header.ulDataLength = static_cast<u32>(reply.data.size());
    const store::HeaderBytes headerBytes = encodeHeader(header);
    const StatusBytes statusBytes =
        encodeStatus({kStatusSize, reply.code, reply.usAux, reply.ulValue, reply.ulLogEntry});
    const std::array<Bytes, 3> messages{headerBytes, statusBytes, reply.data};
    return !failed(pipe.writeMessages({messages.data(), reply.data.empty() ? 2U : 3U}));
}

} // namespace

Listener::Listener(ObjectServer& server, store::Target target) : server_(server), target_(target)
{
    const std::scoped_lock lock{mutex_};
    const Error error = addListeners();
    if (instances_.empty())
        throw std::runtime_error{"cannot make the pipes: " + std::string{describe(error)}};
}

Listener::~Listener()
{
    {
        const std::scoped_lock lock{mutex_};
        isStopping_ = true;
    }
    for (const Instance& instance : instances_)
        kernel::closeHandle(instance.pipe);
    instances_.clear();
}

Error Listener::addListeners()
{
    while (listening_ < kSpareInstances && !isStopping_) {
        auto pipe =
            Pipe::create(target_ == store::Target::Stager ? store::kStagerPipe : store::kObjectServerPipe);
        if (!pipe)
            return pipe.error();
        auto thread = kernel::Thread::start([this, handle = pipe->handle()] { run(Pipe::borrow(handle)); });
        if (!thread)
            return thread.error();
        instances_.push_back({pipe->release(), std::move(*thread)});
        ++listening_;
    }
    return Error::None;
}

void Listener::run(const Pipe& pipe)
{
    for (;;) {
        const Error connected = pipe.connect();
        {
            const std::scoped_lock lock{mutex_};
            if (isStopping_)
                return;
            --listening_;
            addListeners(); // without more, clients wait until one that is in use is free again
        }

        Client client{[&pipe] { return pipe.isPeerGone(); }};
        for (bool isAlive = !failed(connected); isAlive;)
            isAlive = serveRequest(pipe, client);
        // Nothing is ever held in the name of a connection to the stager.
        if (target_ == store::Target::ObjectServer)
            server_.drop(client);
        pipe.disconnect();

        const std::scoped_lock lock{mutex_};
        ++listening_;
    }
}

/// False ends the connection: after messages of the wrong length there is no telling what comes next.
bool Listener::serveRequest(const Pipe& pipe, Client& client)
{
    store::HeaderBytes headerBytes;
    if (!readExactly(pipe, headerBytes))
        return false;
    const store::OmsRequestHeader header = store::decodeHeader(headerBytes);
    if (header.ulDataLength > store::kLongestArguments) {
        sendReply(pipe, header, {store::kMalformedMessage});
        return false;
    }

    std::array<u8, store::kLongestArguments> buffer;
    const MutableBytes arguments{buffer.data(), header.ulDataLength};
    if (!arguments.empty() && !readExactly(pipe, arguments))
        return false;
    return sendReply(pipe, header, server_.answer(client, target_, header, arguments));
}

} // namespace lumaris::server
