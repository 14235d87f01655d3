// LM2CDINP: the coded-data input program. It takes no arguments.
#include "codeddata/input/input.h"
#include "platform/kernel/process.h"

namespace {

int run(const lumaris::kernel::Arguments&)
{
    return lumaris::coded::input::runInput();
}

} // namespace

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, run);
}
