// What a pipe handle stands for.
#pragma once

#include "platform/kernel/internal/connection.h"
#include "platform/kernel/internal/handle_table.h"
#include "platform/kernel/internal/pipe_instance.h"

namespace lumaris::kernel {

class PipeEnd final : public OpenThing {
public:
    PipeEnd(std::string name, std::unique_ptr<PipeInstance> instance);
    /// A client's end, or an inherited one. The name is empty unless the pipe is known to be this machine's.
    PipeEnd(std::string name, UniqueFd socket, u64 identity);

    const std::string& name() const { return name_; }
    u64 identity() const { return identity_; }
    /// Null on a client's end.
    PipeInstance* instance() const { return instance_.get(); }
    /// On a server end this takes a client that has come. Null without one.
    std::shared_ptr<Connection> connection();
    PipeState state();

    Error connect(Milliseconds timeout);
    Error disconnect();
    void interrupt() override;

    std::atomic<bool> inheritable{false};

private:
    const std::string name_;
    const std::unique_ptr<PipeInstance> instance_;
    const u64 identity_;
    std::atomic<bool> interrupted_{false};
    std::mutex mutex_;
    std::shared_ptr<Connection> connection_;
};

/// The pipe ends that a new process gets: their sockets, to become its descriptors from 3 upwards, and
/// the NAME=value that tells it their handles.
struct Inheritance {
    std::vector<UniqueFd> sockets;
    std::string variable;
};
Inheritance gatherInheritance();

} // namespace lumaris::kernel
