// QORNADMN, the administration program: all that a boot starts. It starts the object server and, on a
// server, the configuration server, and ends once their pipes listen, leaving a process of its own that
// takes the administration queue; who starts it detached goes on only then. The entries stay in the
// administration log for the administrator.
#include "base/utility/log_reader.h"
#include "outside/administration/services.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::services {
namespace {

constexpr int kFailed = 1;

/// Until the process is told to end.
int readQueue()
{
    auto queue = kernel::Queue::create(kAdministrationQueue);
    if (!queue) {
        // Another reader has it already.
        return queue.error() == kernel::Error::AlreadyExists ? 0 : kFailed;
    }
    if (const Code code = GETADMINLOG(kAdministrationQueue, 0); code != Code::Ok) {
        std::cerr << "QORNADMN: the administration log cannot be followed (code " << toNumber(code) << ")\n";
        return kFailed;
    }
    for (;;) {
        const auto element = queue->read();
        if (!element)
            return element.error() == kernel::Error::OwnerEnded ? 0 : kFailed;
        if (const auto segment = kernel::resolveSharedAddress(element->value))
            kernel::freeSegment(*segment);
    }
}

int startServices()
{
    for (const Service& service : servicesOfThisMachine()) {
        if (service.isListening())
            continue;
        if (const auto problem = start(service)) {
            std::cerr << "QORNADMN: " << *problem << ".\n";
            return kFailed;
        }
    }
    const auto reader =
        kernel::startDetached(kAdministrationProgram, {kQueueReaderOption}, {.background = true});
    if (!reader) {
        std::cerr << "QORNADMN: cannot follow the administration log: " << kernel::describe(reader.error())
                  << '\n';
        return kFailed;
    }
    return 0;
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() == 1 && equalsIgnoringCase(arguments[0], kQueueReaderOption))
        return readQueue();
    return startServices();
}

} // namespace
} // namespace lumaris::services

int main(int argc, char** argv)
{
    // Who starts it goes on when the services answer, while the reader of the queue goes on running.
    if (argc != 2 || !lumaris::equalsIgnoringCase(argv[1], lumaris::services::kQueueReaderOption))
        lumaris::kernel::holdStartUntilEnd();
    lumaris::kernel::runMain(argc, argv, lumaris::services::run);
}
