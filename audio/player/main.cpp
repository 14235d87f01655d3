// SHAUDIO BASE: plays the annotation BASE._AU. Whatever happens while playing, it ends with 0, and tells
// standard error the code of a failure.
#include "audio/player/player.h"
#include "platform/kernel/process.h"
#include "platform/window/queue.h"

#include <iostream>

namespace {

using namespace lumaris;

int run(const kernel::Arguments& arguments)
{
    if (arguments.empty())
        return kernel::kExitFailure;
    const win::MessageQueue queue;
    audio::PlayerBlock player;
    if (const u16 result = audio::playAnnotation(player, arguments[0]); result != 0)
        std::cerr << "SHAUDIO: " << arguments[0] << ": " << result << '\n';
    return kernel::kExitSuccess;
}

} // namespace

int main(int argc, char** argv)
{
    kernel::runMain(argc, argv, run);
}
