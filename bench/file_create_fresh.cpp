/*
 * Times the creation of 1,000 files in a new directory, through the kernel layer and directly with
 * the host's calls. Both sides take their directory names from the one counter in freshDirectory,
 * so no round meets the files of another, and both create files in the mode that fails on an
 * existing name. The making of the directory is timed as well.
 */
#include "bench/pair.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

using namespace kernel;

constexpr int kFilesEach = 1000;

/// A new directory for each round, so that every one begins empty.
std::string freshDirectory()
{
    static int count = 0;
    return formatText("C:\\FRESH%04d", count++);
}

/// The names that a caller that numbers its files in turn gives them.
std::string fileName(int number)
{
    return formatText("0000BEEF.%03X", number);
}

void freshLumaris(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string directory = freshDirectory();
        if (failed(makeDirectory(directory)))
            state.SkipWithError("the directory was not made");
        for (int number = 0; number < kFilesEach; ++number)
            if (!File::open(joinPath(directory, fileName(number)), {Access::Write, Disposition::CreateNew}))
                state.SkipWithError("a file was not created");
    }
}

void freshReference(benchmark::State& state)
{
    // Looked up before the loop, so that the reference does not pay for the path translation.
    const std::string drive = *hostPath("C:\\");
    for (auto _ : state) {
        const std::string directory = drive + '/' + freshDirectory();
        if (::mkdir(directory.c_str(), 0777) != 0)
            state.SkipWithError("the directory was not made");
        for (int number = 0; number < kFilesEach; ++number) {
            const std::string path = directory + '/' + fileName(number);
            // A failed open gives -1, and closing -1 fails too, so the one test covers both calls.
            if (::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) != 0)
                state.SkipWithError("a file was not created");
        }
    }
}

const Pair freshPair{"file_create_fresh", 3, freshLumaris, freshReference};

} // namespace
} // namespace lumaris::bench
