// Named message pipes: `\PIPE\NAME`, or `\\MACHINE\PIPE\NAME` for a client.
//
// A name has server instances, each of which serves one client at a time. Any thread may use an end,
// also while another is blocked on it; closeHandle() wakes the blocked one with BrokenPipe.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/handle.h"

#include <vector>

namespace lumaris::kernel {

inline constexpr size_t kLargestPipeMessage = 65535;
inline constexpr u16 kUnlimitedInstances = 0xFFFF;

enum class PipeState : u8 {
    Disconnected = 1,
    Listening = 2,
    Connected = 3,
    Closing = 4, ///< the peer is gone; what it wrote can still be read
};

/// The first instance of a name fixes these for all.
struct PipeOptions {
    u16 instanceLimit = kUnlimitedInstances; ///< 1 to 255, or unlimited
    Milliseconds defaultTimeout = 50;        ///< for clients that wait for an instance
    /// What the host buffers of each connection, in bytes, at the server's end; 0 leaves the host's own
    /// size. The host may round a size up.
    u16 inboundBuffer = 0;
    u16 outboundBuffer = 0;
};

struct PipePeek {
    size_t copied = 0;      ///< into the caller's buffer
    size_t available = 0;   ///< in all the messages that have arrived
    size_t messageSize = 0; ///< of the first message, or of what is left of it
    bool hasMessage = false;
    PipeState state = PipeState::Disconnected;
};

struct PipeInfo {
    bool isServerEnd = false;
    PipeState state = PipeState::Disconnected;
    u16 instanceLimit = 0; ///< 0 on another machine's pipe, like the count and the buffers
    u16 instanceCount = 0;
    u16 inboundBuffer = 0; ///< as the first instance was made
    u16 outboundBuffer = 0;
    /// The same in every process that holds this very end, and different for every other end.
    u64 identity = 0;
};

class Pipe : public HandleOwner<Pipe> {
public:
    /// A new server instance, which listens at once. PipeBusy when the name has all that it may have.
    static Result<Pipe> create(std::string_view name, const PipeOptions& options = {});

    /// A client end. NotFound when there is no such pipe, PipeBusy when no instance listens,
    /// UnknownMachine. On another machine's pipe the client is never busy, but waits for its turn at
    /// its first read.
    static Result<Pipe> open(std::string_view name);
    /// Like open(), but waits while it is busy; TimedOut in the end. 0 is the pipe's default time-out.
    static Result<Pipe> openWaiting(std::string_view name, Milliseconds timeout);
    /// Until an instance listens. 0 is the pipe's default time-out. NotFound when there is no such pipe.
    static Error waitForInstance(std::string_view name, Milliseconds timeout);
    /// 0 when there is no such pipe on this machine.
    static u16 instanceCount(std::string_view name);
    /// Opens, transacts and closes. The time-out is that of openWaiting().
    static Transfer call(std::string_view name, Bytes request, MutableBytes reply, Milliseconds timeout);

    /// Server: listens again if it was disconnected, and waits for a client. BrokenPipe when the last
    /// client is gone and disconnect() has not been called.
    Error connect(Milliseconds timeout = kForever) const;
    /// Server: drops the client, who can still read what was written.
    Error disconnect() const;

    /// One message. A buffer that is too short is filled, with MoreData, and the next read gets the rest.
    /// BrokenPipe when the peer is gone, PipeNotConnected on a server end without a client.
    Transfer read(MutableBytes buffer, Milliseconds timeout = kForever) const;
    /// One whole message.
    Result<std::vector<u8>> readMessage(Milliseconds timeout = kForever) const;
    /// BadArgument above kLargestPipeMessage.
    Error write(Bytes message) const { return writeMessages({&message, 1}); }
    /// Several messages in one write of the host's.
    Error writeMessages(std::span<const Bytes> messages) const;
    /// A write and then a read. PipeBusy when an unread message is waiting.
    Transfer transact(Bytes request, MutableBytes reply) const;
    /// Never blocks, and removes nothing.
    Result<PipePeek> peek(MutableBytes buffer = {}) const;

    Result<PipeInfo> info() const;
    /// Server: 0 for a client on another machine, or without one.
    ProcessId clientProcess() const;
    /// Whether the other end is closed or its process has ended, or there is none. Never blocks.
    bool isPeerGone() const;

    /// Lets the programs that this process starts use the end's connection under the same handle.
    Error setInheritable(bool inheritable) const;
};

} // namespace lumaris::kernel
