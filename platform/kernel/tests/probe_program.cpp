// A program for the tests to start. Its first argument says what it does.
#include "platform/kernel/console.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/process.h"

#include <csignal>
#include <iostream>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace lumaris;
using namespace lumaris::kernel;

namespace {

/// A FIFO that a "late" probe opens before it joins the machine, and reads until its end afterwards.
int lateFifo = -1;

/// The thread sanitizer holds a signal back during a read, but not during a poll.
int waitForInput(int fd)
{
    pollfd input{fd, POLLIN, 0};
    while (::poll(&input, 1, -1) < 0) {
    }
    return input.revents;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string_view{argv[1]} == "held")
        holdStartUntilEnd();
    // Held before the machine knows it, until someone opens the FIFO for writing.
    if (argc > 2 && std::string_view{argv[1]} == "late")
        lateFifo = ::open(argv[2], O_RDONLY);
    runMain(argc, argv, [](const Arguments& arguments) {
        if (arguments[0] == "held")
            return std::stoi(arguments[1]);
        if (arguments[0] == "late") {
            std::cout << currentProcessId() << std::endl;
            waitForInput(lateFifo);
            return 0;
        }
        if (arguments[0] == "keys") {
            // What waits once input has come, and then what the end of the input gives.
            waitForInput(STDIN_FILENO);
            std::string keys;
            while (const u8 key = readWaitingKey())
                keys += std::to_string(key) + ' ';
            std::cout << keys << std::endl;
            while ((waitForInput(STDIN_FILENO) & POLLHUP) == 0) {
            }
            std::cout << int{readWaitingKey()} << std::endl;
            return 0;
        }
        if (arguments[0] == "report") {
            const Pipe inherited = Pipe::borrow(static_cast<Handle>(std::stoi(arguments[1])));
            return failed(inherited.write(asBytes(*currentDirectory() + arguments[2]))) ? 1 : -1;
        }
        if (arguments[0] == "crash")
            std::raise(SIGKILL);

        addExitRoutine([] { std::cout << "first\n"; });
        const ExitRoutineId removed = addExitRoutine([] { std::cout << "removed\n"; });
        addExitRoutine([] { std::cout << "second\n"; });
        addExitRoutine([](const ExitStatus& end) { std::cout << end.exitCode << ' ' << end.signal << '\n'; });
        removeExitRoutine(removed);
        if (arguments[0] == "handle")
            setKillHandler([] { exitProcess(7); });
        std::cout << currentProcessId() << std::endl;
        waitForInput(STDIN_FILENO);
        return 3;
    });
}
