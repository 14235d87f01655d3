#include "platform/kernel/internal/pipe_end.h"

#include "platform/kernel/text.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

/// "HANDLE:IDENTITY," for each end.
constexpr const char* kInheritanceVariable = "LUMARIS_PIPES";
constexpr int kFirstInheritedFd = STDERR_FILENO + 1;

/// Runs as the library is loaded, since the handles must be taken before anything else is opened.
[[gnu::constructor]] void adoptInheritance()
{
    const char* list = std::getenv(kInheritanceVariable);
    if (!list)
        return;
    int fd = kFirstInheritedFd;
    for (const std::string_view entry : splitText(list, ',')) {
        const auto fields = splitText(entry, ':');
        const auto handle = parseNumber<Handle>(fields.front());
        const auto identity = parseNumber<u64>(fields.back());
        if (!handle || !identity || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
            break;
        auto end = std::make_shared<PipeEnd>("", UniqueFd{fd++}, *identity);
        end->inheritable = true;
        addHandleAs(*handle, std::move(end));
    }
    ::unsetenv(kInheritanceVariable);
}

} // namespace

PipeEnd::PipeEnd(std::string name, std::unique_ptr<PipeInstance> instance)
    : name_(std::move(name)), instance_(std::move(instance)), identity_(instance_->identity())
{}

PipeEnd::PipeEnd(std::string name, UniqueFd socket, u64 identity)
    : name_(std::move(name)), identity_(identity),
      connection_(std::make_shared<Connection>(std::move(socket)))
{}

std::shared_ptr<Connection> PipeEnd::connection()
{
    const std::lock_guard guard{mutex_};
    if (!connection_ && !interrupted_)
        if (UniqueFd client = instance_->takeClient())
            connection_ = std::make_shared<Connection>(std::move(client));
    return connection_;
}

PipeState PipeEnd::state()
{
    if (const auto current = connection())
        return current->isPeerGone() ? PipeState::Closing : PipeState::Connected;
    return instance_->state();
}

Error PipeEnd::connect(Milliseconds timeout)
{
    if (!instance_)
        return Error::BadHandle;
    {
        const std::lock_guard guard{mutex_};
        if (connection_)
            return connection_->isPeerGone() && !connection_->hasUnreadInput() ? Error::BrokenPipe
                                                                               : Error::None;
    }

    instance_->listen();
    for (const Deadline deadline{timeout}; !connection(); instance_->awaitClient(deadline)) {
        if (interrupted_ || instance_->state() == PipeState::Disconnected)
            return Error::BrokenPipe;
        if (deadline.expired())
            return Error::TimedOut;
    }
    return Error::None;
}

Error PipeEnd::disconnect()
{
    if (!instance_)
        return Error::BadHandle;
    const std::lock_guard guard{mutex_};
    instance_->stopListening();
    if (connection_)
        std::exchange(connection_, nullptr)->shutDown();
    return Error::None;
}

void PipeEnd::interrupt()
{
    const std::lock_guard guard{mutex_};
    interrupted_ = true;
    if (instance_)
        instance_->interrupt();
    if (connection_)
        connection_->shutDown();
}

Inheritance gatherInheritance()
{
    std::vector<std::shared_ptr<Connection>> connections;
    std::string list;
    for (const auto& [handle, thing] : allHandles()) {
        auto* end = dynamic_cast<PipeEnd*>(thing.get());
        if (auto connection = end && end->inheritable ? end->connection() : nullptr) {
            connections.push_back(std::move(connection));
            list += std::to_string(handle) + ':' + std::to_string(end->identity()) + ',';
        }
    }

    // Copied above their places, so that putting one in place cannot overwrite another.
    Inheritance inheritance{{}, std::string{kInheritanceVariable} + '=' + list};
    const int firstFree = kFirstInheritedFd + static_cast<int>(connections.size());
    for (const auto& connection : connections)
        inheritance.sockets.emplace_back(::fcntl(connection->socket(), F_DUPFD_CLOEXEC, firstFree));
    return inheritance;
}

} // namespace lumaris::kernel
