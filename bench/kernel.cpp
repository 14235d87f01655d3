/*
 * Times a 64-byte message's round trip over a named pipe to a helper process, and the creation of
 * a file in a directory of 100,000, against a socket exchange and a plain host call. Both file
 * sides work in the same directory and draw names from one counter, so neither meets a name that
 * the other has used. The slow setup comes before the timing loops and stays out of the measured
 * time.
 */
#include "bench/pair.h"
#include "bench/socket_exchange.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/text.h"
#include "tests/support/helper_process.h"

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

using namespace kernel;
using Message = std::array<u8, 64>;

constexpr std::string_view kEchoPipe = "\\PIPE\\ECHO";

HELPER_PROCESS(echoOnPipe)
{
    const auto pipe = Pipe::open(kEchoPipe);
    for (Message message{}; pipe && pipe->read(message);)
        pipe->write(message);
    return 0;
}

void pipeRoundTrip(benchmark::State& state)
{
    // The pipe must exist before the helper starts: the helper tries to open it once and exits if
    // that fails.
    const auto pipe = Pipe::create(kEchoPipe);
    const auto echo = test::Process::helper("echoOnPipe");
    pipe->connect();
    Message message{};
    for (auto _ : state)
        if (failed(pipe->write(message)) || !pipe->read(message))
            state.SkipWithError("the pipe broke");
}

constexpr std::string_view kVolume = "C:\\VOLUME";

bool createOnHost(const std::string& path)
{
    // O_EXCL makes an existing name an error. A failed open yields -1, which close rejects, so one
    // comparison covers both calls.
    return ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666)) == 0;
}

/// The host path of a directory of 100,000 files.
const std::string& fullVolume()
{
    static const std::string directory = [] {
        makeDirectory(kVolume);
        const std::string host = *hostPath(kVolume);
        for (int i = 0; i < 100'000; ++i)
            createOnHost(host + formatText("/%08X.OBJ", i));
        return host;
    }();
    return directory;
}

/// In mixed case, the dearest: all three spellings are tried.
std::string newName()
{
    static int count = 0;
    return formatText("New%08d.obj", count++);
}

void fileCreate(benchmark::State& state)
{
    fullVolume();
    for (auto _ : state)
        if (!File::open(joinPath(kVolume, newName()), {Access::Write, Disposition::CreateNew}))
            state.SkipWithError("a file was not created");
}

void hostFileCreate(benchmark::State& state)
{
    const std::string& directory = fullVolume();
    for (auto _ : state)
        if (!createOnHost(directory + '/' + newName()))
            state.SkipWithError("a file was not created");
}

const Pair pipePair{"pipe_round_trip", 1.5, pipeRoundTrip, socketRoundTrip};
const Pair filePair{"file_create", 5, fileCreate, hostFileCreate};

} // namespace
} // namespace lumaris::bench
