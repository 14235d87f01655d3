/*
 * Times 64 bytes sent over a Unix socket pair to a helper process and back. The parent writes and
 * then blocks in read until the helper has echoed, so one pass of the loop is one full exchange.
 */
#include "bench/socket_exchange.h"

#include "platform/kernel/types.h"
#include "tests/support/helper_process.h"

#include <array>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

using Message = std::array<u8, 64>;

HELPER_PROCESS(echoOnSocket)
{
    const int socket = std::stoi(arguments.at(0));
    Message message{};
    while (::read(socket, message.data(), message.size()) > 0 &&
           ::write(socket, message.data(), message.size()) > 0) {
    }
    return 0;
}

} // namespace

void socketRoundTrip(benchmark::State& state)
{
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    const auto echo = test::Process::helper("echoOnSocket", {std::to_string(ends[1])});
    Message message{};
    const auto exchange = [&] {
        return ::write(ends[0], message.data(), message.size()) > 0 &&
               ::read(ends[0], message.data(), message.size()) > 0;
    };
    // The first exchange runs untimed. It returns only once the helper has started and answered,
    // so the start of the process stays out of the figures.
    exchange();
    for (auto _ : state)
        if (!exchange())
            state.SkipWithError("the socket broke");
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace lumaris::bench
