/*
 * Carries length-prefixed messages over Unix stream sockets. Received bytes gather in one buffer:
 * `begin_` is at the first message's header, `end_` behind the last byte received, and
 * `alreadyRead_` counts what has been handed out of that message. Reading waits for a whole
 * message, copies from a view into the buffer and then consumes it, all under the read mutex,
 * because a later receive may move the bytes. Writing has its own mutex, and the functions at the
 * end make the sockets.
 */
#include "platform/kernel/internal/connection.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/internal/controls.h"
#include "platform/kernel/text.h"

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr size_t kHeaderSize = sizeof(u32);
constexpr size_t kLeastRoom = 4096;

bool polls(int fd, short events, Milliseconds hostTime)
{
    pollfd watched{fd, events, 0};
    // An error or a hang-up also counts as ready, since poll reports these unasked; a recv that
    // follows then returns at once.
    return ::poll(&watched, 1, hostTime) > 0;
}

bool isSameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // If the host cannot name the peer, it counts as another user.
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

/// Binds or connects. An address holds about a hundred bytes, so it names the directory by a descriptor.
Result<UniqueFd> socketAt(const std::string& path, int flags, int (*attach)(int, const sockaddr*, socklen_t))
{
    // Has to stay open until the socket is attached, as the address leads through this descriptor.
    const UniqueFd directory = openHostFile(hostParentOf(path), O_PATH | O_DIRECTORY);
    if (!directory)
        return lastError();
    sockaddr_un address{.sun_family = AF_UNIX};
    // With descriptor 7, "/long/way/pipe" becomes "/proc/self/fd/7/pipe". The path must contain a
    // slash, or substr throws.
    if (!copyText(address.sun_path,
                  "/proc/self/fd/" + std::to_string(directory.get()) + path.substr(path.rfind('/'))))
        return Error::NameTooLong;

    UniqueFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)};
    const auto call = [&] {
        return attach(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    };
    // A refused connection means that the socket's file is there but nobody listens on it, which
    // is the same to callers as no file.
    if (!socket || uninterrupted(call) != 0)
        return errno == ECONNREFUSED ? Error::NotFound : lastError();
    return socket;
}

} // namespace

Transfer Connection::read(MutableBytes buffer, Milliseconds timeout, std::string_view pipeName)
{
    const std::lock_guard guard{readMutex_};
    const auto message = awaitMessage(timeout, pipeName);
    if (!message)
        return {0, message.error()};
    const size_t count = std::min(buffer.size(), message->size());
    std::copy_n(message->begin(), count, buffer.begin());
    // A message of 10 bytes read into a buffer of 4 comes as 4, 4 and 2 bytes, the first two with
    // MoreData. An empty message gives 0 bytes without an error.
    consume(count, count == message->size());
    return {count, count == message->size() ? Error::None : Error::MoreData};
}

Result<std::vector<u8>> Connection::readMessage(Milliseconds timeout, std::string_view pipeName)
{
    const std::lock_guard guard{readMutex_};
    const auto message = awaitMessage(timeout, pipeName);
    if (!message)
        return message.error();
    std::vector<u8> copy{message->begin(), message->end()};
    consume(copy.size(), true);
    return copy;
}

Error Connection::write(std::span<const Bytes> messages)
{
    // All frames are built before any is sent, so a message that is too large fails the call with
    // nothing written.
    ByteWriter frames;
    for (const Bytes message : messages) {
        if (message.size() > kLargestPipeMessage)
            return Error::BadArgument;
        frames.writeU32(static_cast<u32>(message.size()));
        frames.writeBytes(message);
    }

    // Held over the whole loop, since send may take only a part, and another writer's bytes in
    // between would break the framing.
    const std::lock_guard guard{writeMutex_};
    for (Bytes rest = frames.bytes(); !rest.empty();) {
        const ssize_t sent =
            uninterrupted([&] { return ::send(socket(), rest.data(), rest.size(), MSG_NOSIGNAL); });
        if (sent < 0)
            return lastError();
        rest = rest.subspan(static_cast<size_t>(sent));
    }
    return Error::None;
}

PipePeek Connection::peek(MutableBytes buffer)
{
    PipePeek result{.state = isPeerGone() ? PipeState::Closing : PipeState::Connected};
    // A thread that is blocked in a read will take whatever comes.
    const std::unique_lock guard{readMutex_, std::try_to_lock};
    if (!guard)
        return result;

    constexpr size_t kMostToHold = 4 * kLargestPipeMessage;
    // Takes in only what has already arrived, and stops at a bound so that repeated peeks cannot
    // grow the buffer endlessly.
    while (received().size() < kMostToHold && !failed(receive(Deadline{0}))) {
    }
    const auto first = firstMessage();
    if (!first)
        return result;

    result.hasMessage = true;
    result.messageSize = first->size();
    result.copied = std::min(buffer.size(), first->size());
    std::copy_n(first->begin(), result.copied, buffer.begin());
    for (ByteReader frames{received()}; !frames.atEnd();)
        result.available += frames.readBytes(frames.readU32()).size();
    // Sums up all messages and not just the first: with 5 and 3 bytes waiting and 2 of the first
    // already read, 6 are available.
    result.available -= alreadyRead_;
    return result;
}

bool Connection::hasUnreadInput()
{
    const std::unique_lock guard{readMutex_, std::try_to_lock};
    // Anything received here stays in the buffer for the next read. If a reader holds the lock,
    // the answer is false without waiting.
    return guard && (!received().empty() || !failed(receive(Deadline{0})));
}

bool Connection::isPeerGone() const
{
    return polls(socket(), POLLRDHUP, 0);
}

void Connection::shutDown() const
{
    ::shutdown(socket(), SHUT_RDWR);
}

std::optional<Bytes> Connection::firstMessage() const
{
    ByteReader frame{received()};
    const Bytes message = frame.readBytes(frame.readU32());
    // An incomplete frame and an excessive length both give nothing; awaitMessage tells them apart
    // by looking at the length again.
    if (!frame.ok() || message.size() > kLargestPipeMessage)
        return std::nullopt;
    return message.subspan(alreadyRead_);
}

Result<Bytes> Connection::awaitMessage(Milliseconds timeout, std::string_view pipeName)
{
    for (const Deadline deadline{timeout};;) {
        if (isBroken_)
            return Error::BrokenPipe;
        // The buffer is searched before any waiting, so a message that is already whole is
        // returned even with a timeout of zero.
        if (const auto message = firstMessage()) {
            // Only a message's first part can meet the fault, so that one read in pieces is not
            // lost halfway.
            if (alreadyRead_ == 0 && testing::isFaultPlanned() && loseMessage(pipeName))
                return Error::BrokenPipe;
            return *message;
        }
        if (ByteReader{received()}.readU32() > kLargestPipeMessage) {
            // Nothing after a bad length can be trusted.
            shutDown();
            return Error::BrokenPipe;
        }
        if (const Error error = receive(deadline); failed(error))
            return error;
    }
}

/// A message that a test has this process lose, or die on, once it has arrived whole.
bool Connection::loseMessage(std::string_view pipeName)
{
    const auto fault = plannedFault(testing::FaultSite::PipeReceive, std::string{pipeName} + " RECEIVE");
    if (!fault)
        return false;
    if (*fault == testing::FaultAction::Die)
        sufferFault(*fault);
    // Nothing after it arrives either, not even what has been received already.
    isBroken_ = true;
    shutDown();
    return true;
}

Error Connection::receive(const Deadline& deadline)
{
    // Polls before looking at the deadline, so a timeout of zero still finds waiting bytes.
    // Without a deadline, the recv below does the blocking.
    while (!deadline.isForever() && !polls(socket(), POLLIN, deadline.slice()))
        if (deadline.expired())
            return Error::TimedOut;

    // Moves the unread bytes to the front before growing. With 8192 bytes, `begin_` 6000 and
    // `end_` 8000, the 2000 unread bytes move to 0 and the buffer becomes 12192 long.
    if (input_.size() - end_ < kLeastRoom) {
        input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(begin_));
        end_ -= std::exchange(begin_, 0);
        input_.resize(std::max(input_.size(), 2 * (end_ + kLeastRoom)));
    }
    const ssize_t count =
        uninterrupted([&] { return ::recv(socket(), &input_[end_], input_.size() - end_, 0); });
    if (count <= 0)
        return Error::BrokenPipe;
    end_ += static_cast<size_t>(count);
    return Error::None;
}

void Connection::consume(size_t count, bool isLastPart)
{
    alreadyRead_ += count;
    if (!isLastPart)
        return;
    // Steps over the header and the whole message: 14 bytes for a message of 10, however many
    // reads it took.
    begin_ += kHeaderSize + std::exchange(alreadyRead_, 0);
    // Once all is consumed, starting again at 0 frees the room without moving anything.
    if (begin_ == end_)
        begin_ = end_ = 0;
}

Result<UniqueFd> listenAt(const std::string& path)
{
    ::unlink(path.c_str());
    // bind fails if the name exists, hence the unlink before it. The listener does not block,
    // which acceptWaiting needs in order to end.
    auto socket = socketAt(path, SOCK_NONBLOCK, ::bind);
    if (socket && ::listen(socket->get(), SOMAXCONN) != 0)
        return lastError();
    return socket;
}

Result<UniqueFd> connectTo(const std::string& path)
{
    auto socket = socketAt(path, 0, ::connect);
    if (socket && !isSameUser(socket->get()))
        return Error::AccessDenied;
    return socket;
}

UniqueFd acceptWaiting(int listener)
{
    for (;;) {
        // Another user's client is closed as this goes out of scope, and the next one is tried,
        // until accept4 finds nobody and gives an empty descriptor.
        UniqueFd client{::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)};
        if (!client || isSameUser(client.get()))
            return client;
    }
}

} // namespace lumaris::kernel
