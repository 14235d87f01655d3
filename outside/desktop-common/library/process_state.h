// What QORTLIB notes for its process. Any thread may use it, under the mutex.
#pragma once

#include "platform/kernel/scope.h"
#include "platform/window/window.h"

#include <map>
#include <mutex>

namespace lumaris::qortlib {

struct ProcessState {
    std::mutex mutex;
    int waitingScopes = 0;
    std::map<std::string, win::Placement> lastPlacements; ///< By the class of the frame's client.
    int defaultPlacements = 0; ///< Frames placed without a saved or noted placement, which cascade.
};

inline ProcessState& processState()
{
    static const kernel::Immortal<ProcessState> state;
    return *state;
}

} // namespace lumaris::qortlib
