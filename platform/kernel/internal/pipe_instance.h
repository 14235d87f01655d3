// A server instance of a pipe, and how clients reach one.
//
// Each instance listens on a socket of its own. A client of this machine picks a listening instance in
// the registry, so it knows at once whether the pipe is busy. Clients of other machines cannot see the
// registry. They queue at the pipe's door, a socket in `run/pipes` that is named after the pipe, so that
// it can be forwarded, and from which the instances of one process take them.
#pragma once

#include "platform/kernel/internal/registry.h"

#include <memory>

namespace lumaris::kernel {

class PipeInstance {
public:
    /// The name is canonical.
    static Result<std::unique_ptr<PipeInstance>> create(const std::string& name, const PipeOptions& options);
    ~PipeInstance();

    /// Never Closing, which only the connection knows.
    PipeState state() const;
    ProcessId client() const;
    u64 identity() const { return object_->serial; }

    void listen();
    /// Also turns away a client that has opened the instance but was not taken yet.
    void stopListening();
    /// The socket of a client that has come, or none.
    UniqueFd takeClient();
    /// Returns when a client may have come, when the instance stopped listening, and early too.
    void awaitClient(const Deadline& deadline) const;
    void interrupt() const;

private:
    struct Door;

    PipeInstance() = default;
    static Result<std::shared_ptr<Door>> doorFor(const std::string& name, std::span<Object* const> siblings);

    Object* object_ = nullptr;
    UniqueFd listener_;
    /// Readable once the instance stopped listening, so that a wait for a client ends.
    UniqueFd stopped_;
    std::shared_ptr<Door> door_;
};

/// Connects to a listening instance of this machine.
Result<UniqueFd> claimPipeInstance(const std::string& name);
/// Until a claim may succeed. NotFound or TimedOut otherwise.
Error awaitPipeInstance(const std::string& name, const Deadline& deadline);

struct PipeCensus {
    u16 count = 0;
    u16 limit = 0;
    Milliseconds defaultTimeout = 0;
    u16 inboundBuffer = 0;
    u16 outboundBuffer = 0;
};
PipeCensus takePipeCensus(const std::string& name);

/// The host path of a pipe's door in a machine's directory.
std::string doorPath(std::string_view machineDirectory, std::string_view name);

} // namespace lumaris::kernel
