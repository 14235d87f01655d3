// A program for the tests to start. Its first argument says what it does.
#include "platform/kernel/drive.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/process.h"

#include <csignal>
#include <iostream>
#include <string_view>

#include <poll.h>
#include <unistd.h>

using namespace lumaris;
using namespace lumaris::kernel;

int main(int argc, char** argv)
{
    if (argc > 2 && std::string_view{argv[1]} == "held")
        holdStartUntilEnd();
    runMain(argc, argv, [](const Arguments& arguments) {
        if (arguments[0] == "held")
            return std::stoi(arguments[1]);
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
        // The thread sanitizer holds a signal back during a read, but not during a poll.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        while (::poll(&input, 1, -1) < 0) {
        }
        return 3;
    });
}
