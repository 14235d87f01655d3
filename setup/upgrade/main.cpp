// QORTUPG: the services upgrade. It takes no arguments.
#include "platform/kernel/process.h"
#include "setup/upgrade/upgrade.h"

namespace {

int run(const lumaris::kernel::Arguments&)
{
    return lumaris::setup::runUpgrade();
}

} // namespace

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, run);
}
