// All that the object server has, and what the function that answers a request gets of it.
//
// One lock covers it. A function runs with that lock and lets go of it, through WorkOnStage, for
// whatever can take long: copying or syncing a file, and waiting for a mount.
#pragma once

#include "outside/object-server/ledger.h"
#include "outside/object-server/mounter.h"

#include <mutex>

namespace lumaris::server {

struct State {
    State(const std::string& catalogHostPath, std::string name, Mounter& itsMounter);

    std::mutex mutex;
    Catalog catalog;
    Ledger ledger{catalog};
    StagingArea staging;
    const std::string machineName;
    Mounter& mounter;
    /// Whether the catalog may hold an announced commit. Nothing else is answered before it is settled.
    bool isUnsettled = true;
};

struct Request {
    State& state;
    Catalog& catalog;
    Ledger& ledger;
    Client& client;
    std::unique_lock<std::mutex>& lock;
};

/// Lets go of the lock for a scope. The stage stays, but any record may have changed afterwards.
class WorkOnStage {
public:
    WorkOnStage(Request& request, Stage& stage) : lock_(request.lock), stage_(stage)
    {
        stage_.isBusy = true;
        lock_.unlock();
    }

    WorkOnStage(const WorkOnStage&) = delete;
    WorkOnStage& operator=(const WorkOnStage&) = delete;

    ~WorkOnStage()
    {
        lock_.lock();
        stage_.isBusy = false;
    }

private:
    std::unique_lock<std::mutex>& lock_;
    Stage& stage_;
};

} // namespace lumaris::server
