/*
 * Times one element sent to a helper process and its answer read back on a second queue, against
 * the same kind of exchange over a socket.
 */
#include "platform/kernel/queue.h"

#include "bench/pair.h"
#include "bench/socket_exchange.h"
#include "tests/support/helper_process.h"

namespace lumaris::bench {
namespace {

using namespace kernel;

constexpr std::string_view kRequests = "\\QUEUES\\BENCH\\REQUESTS";
constexpr std::string_view kAnswers = "\\QUEUES\\BENCH\\ANSWERS";

HELPER_PROCESS(answerOnQueue)
{
    const auto requests = QueueHandle::create(kRequests);
    const auto answers = QueueHandle::open(kAnswers);
    test::tellParent(requests && answers ? "ready" : "failed");
    // Echoes request and value until a read or a write fails.
    for (auto element = requests->read(); element; element = requests->read())
        if (failed(answers->write({.request = element->request, .value = element->value})))
            break;
    return 0;
}

void queueRoundTrip(benchmark::State& state)
{
    // Created before the helper starts, because the helper opens this queue. The request queue
    // goes the other way: the helper creates it, so it is opened here after the ready line.
    const auto answers = QueueHandle::create(kAnswers);
    auto server = test::Process::helper("answerOnQueue");
    const auto requests = server.readLine() == "ready" ? QueueHandle::open(kRequests) : Error::NotFound;
    if (!requests) {
        state.SkipWithError("the queues could not be made");
        return;
    }
    for (auto _ : state)
        if (failed(requests->write({.request = 1, .value = 2})) || !answers->read())
            state.SkipWithError("a queue broke");
}

const Pair queuePair{"queue_round_trip", 2, queueRoundTrip, socketRoundTrip};

} // namespace
} // namespace lumaris::bench
