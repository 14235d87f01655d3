#include "platform/kernel/pipe.h"

#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/pipe_end.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

struct PipeAddress {
    std::string name;
    std::string door; ///< empty for a pipe of this machine
};

Result<PipeAddress> parseAddress(std::string_view text)
{
    auto name = canonicalName(text);
    if (!name)
        return name.error();
    if (!name->starts_with("\\\\"))
        return PipeAddress{*name};

    const size_t nameStart = name->find('\\', 2);
    if (nameStart == std::string::npos)
        return Error::BadName;
    const auto directory = directoryOfMachine(name->substr(2, nameStart - 2));
    if (!directory)
        return directory.error();
    name->erase(0, nameStart);
    if (*directory == realHostPath(std::string{Registry::get().directory()}))
        return PipeAddress{*name};
    return PipeAddress{*name, doorPath(*directory, *name)};
}

Result<Pipe> adoptEnd(std::shared_ptr<PipeEnd> end)
{
    const auto handle = addHandle(std::move(end));
    if (!handle)
        return handle.error();
    return Pipe::adopt(*handle);
}

/// A socket's own number, kept apart from the serials that identify server ends.
u64 identityOf(const UniqueFd& socket)
{
    constexpr u64 kClientEnd = u64{1} << 63;
    struct stat status {};
    ::fstat(socket.get(), &status);
    return status.st_ino | kClientEnd;
}

Result<Pipe> openAt(const PipeAddress& address)
{
    const bool isLocal = address.door.empty();
    auto socket = isLocal ? claimPipeInstance(address.name) : connectTo(address.door);
    if (!socket)
        return socket.error();
    const u64 identity = identityOf(*socket);
    return adoptEnd(std::make_shared<PipeEnd>(isLocal ? address.name : "", std::move(*socket), identity));
}

Deadline deadlineFor(const PipeAddress& address, Milliseconds timeout)
{
    return Deadline{timeout == 0 ? takePipeCensus(address.name).defaultTimeout : timeout};
}

/// A connection, and the end that it belongs to: while a call holds that, a close interrupts the call.
struct ActiveEnd {
    std::shared_ptr<PipeEnd> end;
    std::shared_ptr<Connection> connection;
};

Result<ActiveEnd> activeEnd(Handle handle)
{
    auto end = findHandle<PipeEnd>(handle);
    if (!end)
        return Error::BadHandle;
    auto connection = end->connection();
    if (!connection)
        return Error::PipeNotConnected;
    return ActiveEnd{std::move(end), std::move(connection)};
}

/// Sends the messages, unless a test has planned a fault for one: the messages before it leave, and it
/// and those after it are kept back, as the connection breaks.
Error send(const ActiveEnd& active, std::span<const Bytes> messages)
{
    if (!testing::isFaultPlanned())
        return active.connection->write(messages);
    const std::string aim = active.end->name() + " SEND";
    for (size_t index = 0; index < messages.size(); ++index) {
        const auto fault = plannedFault(testing::FaultSite::PipeSend, aim);
        if (!fault)
            continue;
        if (const Error error = active.connection->write(messages.first(index)); failed(error))
            return error;
        if (*fault == testing::FaultAction::Die)
            sufferFault(*fault);
        active.connection->shutDown();
        return Error::BrokenPipe;
    }
    return active.connection->write(messages);
}

} // namespace

Result<Pipe> Pipe::create(std::string_view name, const PipeOptions& options)
{
    const auto address = parseAddress(name);
    if (!address)
        return address.error();
    if (!address->door.empty())
        return Error::BadName;
    auto instance = PipeInstance::create(address->name, options);
    if (!instance)
        return instance.error();
    return adoptEnd(std::make_shared<PipeEnd>(address->name, std::move(*instance)));
}

Result<Pipe> Pipe::open(std::string_view name)
{
    const auto address = parseAddress(name);
    return address ? openAt(*address) : address.error();
}

Result<Pipe> Pipe::openWaiting(std::string_view name, Milliseconds timeout)
{
    const auto address = parseAddress(name);
    if (!address)
        return address.error();
    for (const Deadline deadline = deadlineFor(*address, timeout);;) {
        auto pipe = openAt(*address);
        if (pipe.error() != Error::PipeBusy)
            return pipe;
        if (const Error error = awaitPipeInstance(address->name, deadline); failed(error))
            return error;
    }
}

Error Pipe::waitForInstance(std::string_view name, Milliseconds timeout)
{
    const auto address = parseAddress(name);
    if (!address)
        return address.error();
    if (!address->door.empty())
        return outcomeOf(::access(address->door.c_str(), F_OK));
    return awaitPipeInstance(address->name, deadlineFor(*address, timeout));
}

u16 Pipe::instanceCount(std::string_view name)
{
    const auto address = parseAddress(name);
    return address && address->door.empty() ? takePipeCensus(address->name).count : 0;
}

Transfer Pipe::call(std::string_view name, Bytes request, MutableBytes reply, Milliseconds timeout)
{
    const auto pipe = openWaiting(name, timeout);
    if (!pipe)
        return {0, pipe.error()};
    if (const Error error = pipe->write(request); failed(error))
        return {0, error};
    return pipe->read(reply);
}

Error Pipe::connect(Milliseconds timeout) const
{
    const auto end = findHandle<PipeEnd>(handle());
    return end ? end->connect(timeout) : Error::BadHandle;
}

Error Pipe::disconnect() const
{
    const auto end = findHandle<PipeEnd>(handle());
    return end ? end->disconnect() : Error::BadHandle;
}

Transfer Pipe::read(MutableBytes buffer, Milliseconds timeout) const
{
    const auto active = activeEnd(handle());
    return active ? active->connection->read(buffer, timeout, active->end->name())
                  : Transfer{0, active.error()};
}

Result<std::vector<u8>> Pipe::readMessage(Milliseconds timeout) const
{
    const auto active = activeEnd(handle());
    return active ? active->connection->readMessage(timeout, active->end->name()) : active.error();
}

Error Pipe::writeMessages(std::span<const Bytes> messages) const
{
    const auto active = activeEnd(handle());
    return active ? send(*active, messages) : active.error();
}

Transfer Pipe::transact(Bytes request, MutableBytes reply) const
{
    const auto active = activeEnd(handle());
    if (!active)
        return {0, active.error()};
    if (active->connection->hasUnreadInput())
        return {0, Error::PipeBusy};
    if (const Error error = send(*active, {&request, 1}); failed(error))
        return {0, error};
    return active->connection->read(reply, kForever, active->end->name());
}

Result<PipePeek> Pipe::peek(MutableBytes buffer) const
{
    const auto end = findHandle<PipeEnd>(handle());
    if (!end)
        return Error::BadHandle;
    const auto connection = end->connection();
    return connection ? connection->peek(buffer) : PipePeek{.state = end->state()};
}

Result<PipeInfo> Pipe::info() const
{
    const auto end = findHandle<PipeEnd>(handle());
    if (!end)
        return Error::BadHandle;
    const PipeCensus census = takePipeCensus(end->name());
    return PipeInfo{.isServerEnd = end->instance() != nullptr,
                    .state = end->state(),
                    .instanceLimit = census.limit,
                    .instanceCount = census.count,
                    .inboundBuffer = census.inboundBuffer,
                    .outboundBuffer = census.outboundBuffer,
                    .identity = end->identity()};
}

ProcessId Pipe::clientProcess() const
{
    const auto end = findHandle<PipeEnd>(handle());
    return end && end->instance() ? end->instance()->client() : 0;
}

bool Pipe::isPeerGone() const
{
    const auto active = activeEnd(handle());
    return !active || active->connection->isPeerGone();
}

Error Pipe::setInheritable(bool inheritable) const
{
    const auto end = findHandle<PipeEnd>(handle());
    if (!end)
        return Error::BadHandle;
    end->inheritable = inheritable;
    return Error::None;
}

} // namespace lumaris::kernel
