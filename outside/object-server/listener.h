// Serves one of the two pipes for as long as it lives. Every instance of the pipe has a thread, and a
// few more than are in use are kept listening.
#pragma once

#include "outside/object-server/object_server.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/thread.h"

namespace lumaris::server {

class Listener {
public:
    /// The pipe listens when this returns. Throws when it cannot be made.
    Listener(ObjectServer& server, store::Target target);
    /// Drops the clients, and waits for the requests that are being answered.
    ~Listener();

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    struct Instance {
        kernel::Handle pipe;
        kernel::Thread thread;
    };

    kernel::Error addListeners();
    void run(const kernel::Pipe& pipe);
    bool serveRequest(const kernel::Pipe& pipe, Client& client);

    ObjectServer& server_;
    const store::Target target_;

    std::mutex mutex_;
    std::vector<Instance> instances_;
    size_t listening_ = 0;
    bool isStopping_ = false;
};

} // namespace lumaris::server
