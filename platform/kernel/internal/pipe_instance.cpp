#include "platform/kernel/internal/pipe_instance.h"

#include "platform/kernel/internal/connection.h"
#include "platform/kernel/internal/futex.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <map>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr u16 kLargestLimit = 255;

void announceChange(const Registry::Lock& lock)
{
    ++std::atomic_ref<u32>{lock->pipeEvents()};
    wakeAll(&lock->pipeEvents());
}

bool isListening(const Object* instance)
{
    return instance->state.pipe.state == PipeState::Listening;
}

/// FNV-1a: unlike std::hash, the same in every build on every host.
u64 stableHash(std::string_view text)
{
    u64 hash = 0xCBF29CE484222325;
    for (const char c : text)
        hash = (hash ^ static_cast<u8>(c)) * 0x100000001B3;
    return hash;
}

/// A size that the host refuses leaves its own: the buffers only bound what waits unread.
void setBufferSizes(int socket, u16 inbound, u16 outbound)
{
    for (const auto& [option, size] : {std::pair{SO_RCVBUF, inbound}, std::pair{SO_SNDBUF, outbound}}) {
        const int bytes = size;
        if (bytes != 0)
            static_cast<void>(::setsockopt(socket, SOL_SOCKET, option, &bytes, sizeof bytes));
    }
}

} // namespace

/// Made and destroyed under the registry's lock.
struct PipeInstance::Door {
    ~Door() { ::unlink(path.c_str()); }

    std::string path;
    UniqueFd listener;
};

std::string doorPath(std::string_view machineDirectory, std::string_view name)
{
    constexpr std::string_view kPrefix = "\\PIPE\\";
    constexpr size_t kLongestReadable = 64;
    const std::string_view own = name.substr(name.starts_with(kPrefix) ? kPrefix.size() : 0);
    const std::string file =
        own.size() <= kLongestReadable && isPlainName(own)
            ? std::string{own}
            : formatText("pipe-%016llx", static_cast<unsigned long long>(stableHash(name)));
    return std::string{machineDirectory}.append("/").append(kPipeDirectory).append("/").append(file);
}

/// Null when another process keeps the door.
Result<std::shared_ptr<PipeInstance::Door>> PipeInstance::doorFor(const std::string& name,
                                                                  std::span<Object* const> siblings)
{
    static Immortal<std::map<std::string, std::weak_ptr<Door>>> doors;
    std::erase_if(*doors, [](const auto& entry) { return entry.second.expired(); });
    if (const auto own = doors->find(name); own != doors->end())
        return own->second.lock();
    if (std::any_of(siblings.begin(), siblings.end(),
                    [](Object* other) { return other->state.pipe.hasDoor; }))
        return std::shared_ptr<Door>{};

    auto door = std::make_shared<Door>();
    door->path = doorPath(Registry::get().directory(), name);
    auto listener = listenAt(door->path);
    if (!listener)
        return listener.error();
    door->listener = std::move(*listener);
    (*doors)[name] = door;
    return door;
}

Result<std::unique_ptr<PipeInstance>> PipeInstance::create(const std::string& name,
                                                           const PipeOptions& options)
{
    if (options.instanceLimit == 0 ||
        (options.instanceLimit > kLargestLimit && options.instanceLimit != kUnlimitedInstances))
        return Error::BadArgument;

    const Registry::Lock lock;
    const auto siblings = lock.findAll(ObjectKind::PipeInstance, name);
    Object::State state{};
    state.pipe.state = PipeState::Listening;
    if (siblings.empty()) {
        state.pipe.limit = options.instanceLimit;
        state.pipe.defaultTimeout = options.defaultTimeout;
        state.pipe.inboundBuffer = options.inboundBuffer;
        state.pipe.outboundBuffer = options.outboundBuffer;
    } else {
        const auto& first = siblings[0]->state.pipe;
        state.pipe.limit = first.limit;
        state.pipe.defaultTimeout = first.defaultTimeout;
        state.pipe.inboundBuffer = first.inboundBuffer;
        state.pipe.outboundBuffer = first.outboundBuffer;
    }
    if (siblings.size() >= state.pipe.limit)
        return Error::PipeBusy;

    auto door = doorFor(name, siblings);
    if (!door)
        return door.error();
    state.pipe.hasDoor = *door != nullptr;
    Object* object = lock.add(ObjectKind::PipeInstance, name, state);
    if (!object)
        return Error::NoMemory;
    auto listener = listenAt(lock->fileOf(*object));
    if (!listener) {
        lock.release(*object);
        return listener.error();
    }
    UniqueFd stopped{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    if (!stopped) {
        const Error error = lastError();
        lock.release(*object);
        return error;
    }

    std::unique_ptr<PipeInstance> instance{new PipeInstance};
    instance->object_ = object;
    instance->listener_ = std::move(*listener);
    instance->stopped_ = std::move(stopped);
    instance->door_ = std::move(*door);
    announceChange(lock);
    return instance;
}

PipeInstance::~PipeInstance()
{
    const Registry::Lock lock;
    door_.reset();
    lock.release(*object_);
    announceChange(lock);
}

PipeState PipeInstance::state() const
{
    const Registry::Lock lock;
    return object_->state.pipe.state;
}

ProcessId PipeInstance::client() const
{
    const Registry::Lock lock;
    return object_->state.pipe.client;
}

void PipeInstance::listen()
{
    const Registry::Lock lock;
    if (object_->state.pipe.state != PipeState::Disconnected)
        return;
    object_->state.pipe.state = PipeState::Listening;
    announceChange(lock);
}

void PipeInstance::stopListening()
{
    const Registry::Lock lock;
    object_->state.pipe.state = PipeState::Disconnected;
    object_->state.pipe.client = 0;
    while (acceptWaiting(listener_.get())) {
    }
    const u64 one = 1;
    static_cast<void>(::write(stopped_.get(), &one, sizeof one));
}

UniqueFd PipeInstance::takeClient()
{
    const Registry::Lock lock;
    if (object_->state.pipe.state == PipeState::Disconnected)
        return {};
    UniqueFd client = acceptWaiting(listener_.get());
    if (!client && door_ && isListening(object_))
        client = acceptWaiting(door_->listener.get());
    if (client) {
        object_->state.pipe.state = PipeState::Connected;
        setBufferSizes(client.get(), object_->state.pipe.inboundBuffer, object_->state.pipe.outboundBuffer);
    }
    return client;
}

void PipeInstance::awaitClient(const Deadline& deadline) const
{
    pollfd watched[] = {{listener_.get(), POLLIN, 0},
                        {door_ ? door_->listener.get() : -1, POLLIN, 0},
                        {stopped_.get(), POLLIN, 0}};
    ::poll(watched, std::size(watched), deadline.isForever() ? -1 : deadline.slice());
    // Taken back, so that the next wait, once the instance listens again, does not end at once.
    u64 count = 0;
    if ((watched[2].revents & POLLIN) != 0)
        static_cast<void>(::read(stopped_.get(), &count, sizeof count));
}

void PipeInstance::interrupt() const
{
    ::shutdown(listener_.get(), SHUT_RDWR);
}

Result<UniqueFd> claimPipeInstance(const std::string& name)
{
    const Registry::Lock lock;
    Error outcome = Error::NotFound;
    for (Object* instance : lock.findAll(ObjectKind::PipeInstance, name)) {
        if (!isListening(instance)) {
            outcome = Error::PipeBusy;
            continue;
        }
        auto socket = connectTo(lock->fileOf(*instance));
        if (socket.error() == Error::NotFound)
            continue; // it is being closed
        if (socket) {
            instance->state.pipe.client = lock->self();
            instance->state.pipe.state = PipeState::Connected;
        }
        return socket;
    }
    return outcome;
}

Error awaitPipeInstance(const std::string& name, const Deadline& deadline)
{
    for (;;) {
        WatchedWord events{};
        {
            const Registry::Lock lock;
            const auto instances = lock.findAll(ObjectKind::PipeInstance, name);
            if (instances.empty())
                return Error::NotFound;
            if (std::any_of(instances.begin(), instances.end(), isListening))
                return Error::None;
            events = {&lock->pipeEvents(), lock->pipeEvents()};
        }
        if (deadline.expired())
            return Error::TimedOut;
        sleepOn(events, deadline.slice());
    }
}

PipeCensus takePipeCensus(const std::string& name)
{
    const Registry::Lock lock;
    const auto instances = lock.findAll(ObjectKind::PipeInstance, name);
    if (instances.empty())
        return {};
    const auto& first = instances.front()->state.pipe;
    return {static_cast<u16>(instances.size()), first.limit, first.defaultTimeout, first.inboundBuffer,
            first.outboundBuffer};
}

} // namespace lumaris::kernel
