// Messages over a connected stream socket: each is a little-endian u32 length and its bytes.
// One thread may read while another writes.
#pragma once

#include "platform/kernel/internal/host.h"
#include "platform/kernel/pipe.h"

#include <mutex>

namespace lumaris::kernel {

class Connection {
public:
    explicit Connection(UniqueFd socket) : socket_(std::move(socket)) {}

    int socket() const { return socket_.get(); }

    /// `pipeName` aims the faults that a test plans.
    Transfer read(MutableBytes buffer, Milliseconds timeout, std::string_view pipeName);
    Result<std::vector<u8>> readMessage(Milliseconds timeout, std::string_view pipeName);
    Error write(std::span<const Bytes> messages);
    PipePeek peek(MutableBytes buffer);
    /// Whether some of a message has been received and not read.
    bool hasUnreadInput();
    bool isPeerGone() const;
    /// Ends the connection for every holder, and wakes those who are blocked on it.
    void shutDown() const;

private:
    Bytes received() const { return Bytes{input_}.subspan(begin_, end_ - begin_); }
    /// What is left of the first message, once that has arrived whole.
    std::optional<Bytes> firstMessage() const;
    Result<Bytes> awaitMessage(Milliseconds timeout, std::string_view pipeName);
    bool loseMessage(std::string_view pipeName);
    Error receive(const Deadline& deadline);
    void consume(size_t count, bool isLastPart);

    UniqueFd socket_;
    std::mutex writeMutex_;
    std::mutex readMutex_; ///< guards the rest
    std::vector<u8> input_;
    size_t begin_ = 0;
    size_t end_ = 0;
    size_t alreadyRead_ = 0; ///< of the first message
    bool isBroken_ = false;  ///< by a message that a planned fault lost
};

/// A socket that listens under a host path, however long that is.
Result<UniqueFd> listenAt(const std::string& path);
/// NotFound when nobody listens, AccessDenied when another user does.
Result<UniqueFd> connectTo(const std::string& path);
/// A client that is waiting, or none. Another user's is turned away.
UniqueFd acceptWaiting(int listener);

} // namespace lumaris::kernel
