// A program for the tests to start. Its first argument says what it does.
#include "platform/kernel/drive.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/process.h"

#include <csignal>
#include <iostream>

using namespace lumaris;
using namespace lumaris::kernel;

int main(int argc, char** argv)
{
    runMain(argc, argv, [](const Arguments& arguments) {
        if (arguments[0] == "report") {
            const Pipe inherited = Pipe::borrow(static_cast<Handle>(std::stoi(arguments[1])));
            return failed(inherited.write(asBytes(*currentDirectory() + arguments[2]))) ? 1 : -1;
        }
        if (arguments[0] == "crash")
            std::raise(SIGKILL);

        addExitRoutine([] { std::cout << "first\n"; });
        addExitRoutine([] { std::cout << "second\n"; });
        if (arguments[0] == "handle")
            setKillHandler([] { exitProcess(7); });
        std::cout << currentProcessId() << std::endl;
        return std::cin.get() == EOF ? 0 : 3;
    });
}
