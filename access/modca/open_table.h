// What a handler keeps for each object that this process has open through it. Any thread may use the
// table. An entry needs no lock, because the calls on one open object never overlap.
#pragma once

#include "access/handler/handler_call.h"

#include <map>
#include <mutex>

namespace lumaris::access {

template <typename State>
class OpenTable {
public:
    State& add(HOBJACC handle, State state)
    {
        const std::lock_guard lock{lock_};
        return states_.insert_or_assign(handle, std::move(state)).first->second;
    }

    /// Null if the entry `call` has been refused, or fails now because the handle is not open.
    State* findFor(HandlerCall& call, HOBJACC handle)
    {
        if (call.refused())
            return nullptr;
        const std::lock_guard lock{lock_};
        if (const auto found = states_.find(handle); found != states_.end())
            return &found->second;
        call.fail(Code::HandleNotOpen, Site{});
        return nullptr;
    }

    void remove(HOBJACC handle)
    {
        const std::lock_guard lock{lock_};
        states_.erase(handle);
    }

private:
    std::mutex lock_;
    std::map<HOBJACC, State> states_;
};

} // namespace lumaris::access
