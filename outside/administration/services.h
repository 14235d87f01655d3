// The machine's services, which QORNADMN starts and `lumaris` looks at and stops
// (target lumaris-services). Any thread may call.
#pragma once

#include "platform/kernel/process.h"

#include <string>
#include <vector>

namespace lumaris::services {

/// The administration program: it starts the services, and then reads the administration queue.
inline constexpr const char* kAdministrationProgram = "QORNADMN";
/// The argument with which it runs as the reader of the queue.
inline constexpr const char* kQueueReaderOption = "/QUEUE";
inline constexpr const char* kAdministrationQueue = "\\QUEUES\\QORNADMN";

struct Service {
    const char* program;
    const char* title;
    bool (*isListening)();
    bool runsAlone; ///< also on a machine without workstations
};

/// Those that this machine's kind runs; none on a workstation.
std::vector<Service> servicesOfThisMachine();

/// Every service's program, and the administration program.
std::vector<const char*> allPrograms();

/// Starts the service in the background and returns when it listens. A text for the administrator
/// when it does not.
std::optional<std::string> start(const Service& service);

bool allListening();

} // namespace lumaris::services
