// The `main` of every task on the add-in runtime.
#include "outside/groupware/addin.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

namespace {

int runAddIn(const lumaris::kernel::Arguments& /*arguments*/)
{
    lumaris::groupware::startAddIn();
    return lumaris::groupware::AddInMain();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 0)
        lumaris::groupware::taskName = lumaris::upperAscii(lumaris::kernel::fileNameOf(argv[0]));
    lumaris::kernel::runMain(argc, argv, runAddIn);
}
