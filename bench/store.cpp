/*
 * Measures two uses of the object store against plain host counterparts: a query for one object
 * against a socket round trip, and a sequential read of a 64 MiB object against reading the same
 * file directly. The machines, servers and test data are built once, in function-local statics,
 * and stay for later runs. The Pair constants at the end join each measured function with its
 * reference.
 */
#include "bench/catalog.h"
#include "bench/pair.h"
#include "bench/socket_exchange.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/memory.h"
#include "store/access.h"
#include "store/catalog.h"
#include "tests/support/store_machine.h"

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

constexpr u32 kCatalogSize = 100'000;
constexpr size_t kObjectSize = size_t{64} << 20;
constexpr u32 kReadSize = 32 * 1024;

/// A catalog of kCatalogSize objects without files, and a server for it. Gives the first handle.
HOBJ fullCatalog()
{
    static const HOBJ first = [] {
        test::startBaseMachine();
        test::installObjectStore();
        return addObjectsWithoutFiles(kCatalogSize);
    }();
    // Initialised after first, so the server starts when the catalog is already filled.
    static const test::Process server = test::startObjectServer();
    return first;
}

void queryObject(benchmark::State& state)
{
    const HOBJ first = fullCatalog();
    HOBJ hObj = first;
    LmsStatus status;
    for (auto _ : state) {
        if (callSync(LmsQueryObject, &status, hObj) != Code::Ok)
            state.SkipWithError("the query failed");
        kernel::freeSegment(status.valueAs<void>());
        // Jumps through the catalog instead of asking for one object again and again. 7919 and
        // 100,000 have no common factor, so the offsets 0, 7919, 15838 and so on up to 95028 wrap
        // to 2947 and reach each handle once before one repeats.
        hObj = first + (hObj - first + 7919) % kCatalogSize;
    }
}

/// An object of kObjectSize, open for reading, and the host path of its file.
std::pair<HOBJACC, std::string> largeObject()
{
    static const auto opened = [] {
        // Static inside the lambda, so the server outlives it and still runs when the benchmarks
        // use the open handle.
        static const test::Process server = test::startStoreMachine();
        std::string contents(kObjectSize, '\0');
        for (size_t at = 0; at < contents.size(); ++at)
            contents[at] = static_cast<char>(at * 31 / 7);
        const HOBJ hObj = test::storeObject(contents);
        const std::string file = *kernel::hostPath(std::string{"C:"} + test::objectRecord(hObj).szPath);
        return std::pair{test::openObject(hObj, OpenMode::Read), file};
    }();
    return opened;
}

void readObject(benchmark::State& state)
{
    const HOBJACC hObjAcc = largeObject().first;
    std::vector<u8> buffer(kReadSize);
    LmsStatus status;
    for (auto _ : state) {
        callSync(LmsSeekObject, &status, hObjAcc, SeekOrigin::Start, 0);
        u32 total = 0;
        // The size is exactly 2048 full reads, so the loop asks once more and ends on a short read
        // or a failure. The break skips the addition to total.
        for (u32 read = kReadSize; read == kReadSize; total += read) {
            if (callSync(LmsReadObject, &status, hObjAcc, buffer.data(), kReadSize, &read) != Code::Ok)
                break;
        }
        if (total != kObjectSize)
            state.SkipWithError("the object was not read whole");
    }
}

void readFile(benchmark::State& state)
{
    const int file = ::open(largeObject().second.c_str(), O_RDONLY);
    std::vector<u8> buffer(kReadSize);
    for (auto _ : state) {
        ::lseek(file, 0, SEEK_SET);
        size_t total = 0;
        for (ssize_t read = kReadSize; read == kReadSize; total += static_cast<size_t>(read))
            read = ::read(file, buffer.data(), buffer.size());
        if (total != kObjectSize)
            state.SkipWithError("the file was not read whole");
    }
    ::close(file);
}

const Pair serverRequest{"server_request", 2.5, queryObject, socketRoundTrip};
const Pair objectRead{"object_read", 1.1, readObject, readFile};

} // namespace
} // namespace lumaris::bench
