// What QORNADMN's reader does for the requests that wait for an operator, as the mount manager's primary:
// it watches for them, writes each new one to the administration log, and runs the operator's choices
// that `lumaris admin volume` sends through its pipe. The calls of the mount manager that these use
// read requesters' records, so they must run in the primary.
#pragma once

#include "platform/kernel/module.h"

#include <string>

namespace lumaris::services {

/// The window that the mount manager tells of a request that starts to wait. Made on a thread of its
/// own with a message loop; 0 when the window layer could not make it.
u32 startNotifyWindow();

/// Starts the watch over the waiting requests and the pipe of the operator's choices, once the
/// mount manager has started in this process from `library`.
void serveWaitingRequests(const kernel::Module& library);

/// How the reader answers a line of `lumaris admin volume`: the text to show, and whether it worked.
struct VolumeAnswer {
    bool done = false;
    std::string text;
};

} // namespace lumaris::services
