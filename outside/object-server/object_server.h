// The object server and the stager, apart from their pipes: requests go in and replies come out.
// Any number of threads may ask at once, each for a client of its own.
#pragma once

#include "outside/object-server/state.h"
#include "store/protocol/frame.h"

namespace lumaris::server {

class ObjectServer {
public:
    /// Opens this machine's catalog, and finishes what an earlier run left half done. Throws an
    /// exception whose text tells the administrator what is wrong.
    explicit ObjectServer(Mounter& mounter);

    /// Answers anything. `pipe` says on which of the two the request came.
    store::Reply answer(Client& client, store::Target pipe, const store::OmsRequestHeader& header,
                        Bytes arguments);

    /// Releases all that a client holds.
    void drop(const Client& client);

    /// Set when the server starts, and never changed.
    const StagingArea& stagingArea() const { return state_.staging; }

private:
    State state_;
};

} // namespace lumaris::server
