// Whatever arrives on its pipes, the object server answers with a code or ends the connection, and goes
// on serving everybody else.
//
// The input: a byte whose lowest bit picks the stager's pipe or the object server's, then messages,
// each a little-endian u16 length and its bytes. The server runs in this process, so that the fuzzer
// sees what its code does.
#include "fuzz/target.h"
#include "outside/object-server/listener.h"
#include "outside/object-server/mounter.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/pipe.h"
#include "store/catalog.h"
#include "store/protocol/functions.h"
#include "tests/support/store_machine.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    struct Machine {
        Machine()
        {
            test::startBaseMachine();
            test::installObjectStore();
        }
    };
    struct Server : Machine {
        server::NoMounter mounter;
        server::ObjectServer server{mounter};
        server::Listener stager{server, store::Target::Stager};
        server::Listener objects{server, store::Target::ObjectServer};
    };
    [[maybe_unused]] static const Server& running = *new Server; // lives until the process ends
    // Handles are never used again, and the server gives them out from 1: no input reaches this one.
    constexpr HOBJ kNeverGiven = 0xFFFFFFF0;

    ByteReader reader{input};
    const bool toStager = (reader.readU8() & 1) != 0;
    if (auto pipe = kernel::Pipe::open(toStager ? store::kStagerPipe : store::kObjectServerPipe)) {
        while (!reader.atEnd()) {
            const Bytes message = reader.readBytes(std::min<size_t>(reader.readU16(), reader.remaining()));
            if (failed(pipe->write(message)))
                break;
        }
    }

    LmsStatus status;
    if (callSync(LmsQueryObject, &status, kNeverGiven) != Code::BadObjectHandle)
        std::abort();
}
