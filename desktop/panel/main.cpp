// QORTIMG, the desktop program. It takes no arguments, and always ends with 0.
#include "desktop/panel/program.h"
#include "platform/kernel/process.h"

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, [](const lumaris::kernel::Arguments&) {
        lumaris::panel::runDesktop();
        return 0;
    });
}
