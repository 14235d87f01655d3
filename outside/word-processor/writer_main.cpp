// WRITER: the stand-in word processor, with its document's form. It ends when its frame is closed.
#include "outside/word-processor/writer.h"
#include "platform/kernel/process.h"
#include "platform/window/queue.h"

namespace {

int run(const lumaris::kernel::Arguments&)
{
    const lumaris::win::MessageQueue queue;
    if (!lumaris::writer::openWriter())
        return 1;
    lumaris::win::runMessageLoop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, run);
}
