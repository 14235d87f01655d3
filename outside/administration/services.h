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
/// Where the reader takes the operator's choices for requests that wait for a volume: a line in, and
/// "1" or "0" for done or refused followed by the text to show.
inline constexpr const char* kVolumePipe = "\\PIPE\\QORNADMN\\VOLUME";

/// The fax facility, which runs when the settings name fax lines.
inline constexpr const char* kFaxProgram = "LMXFAX";

struct Service {
    const char* program;
    const char* title;
    bool (*isListening)();
    bool runsAlone; ///< also on a machine without workstations
};

/// Those that this machine's kind runs; none on a workstation.
std::vector<Service> servicesOfThisMachine();

/// Whether a line of the settings sends or receives faxes.
bool faxLinesNamed();

/// Every service's program, the administration program and the fax facility.
std::vector<const char*> allPrograms();

/// Starts the service in the background and returns when it listens. A text for the administrator
/// when it does not.
std::optional<std::string> start(const Service& service);

bool allListening();

} // namespace lumaris::services
