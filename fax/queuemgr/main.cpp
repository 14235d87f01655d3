// qortqmgr: the window over the machine's fax queues. It takes no arguments.
#include "fax/queuemgr/queue_manager.h"
#include "platform/kernel/process.h"

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(
        argc, argv, [](const lumaris::kernel::Arguments&) { return lumaris::faxq::runQueueManager(); });
}
