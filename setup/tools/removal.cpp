// remlaunch: copies the start-up file without the lines that call the begin file. Usage:
//
//     remlaunch startup new-startup
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "setup/tools/text_lines.h"

namespace lumaris::setup {
namespace {

constexpr size_t kArgumentCount = 2;

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() < kArgumentCount)
        return notEnoughArguments();
    // Without a start-up file to read, the new one stays empty.
    const auto pieces = readPieces(arguments[0]);
    NewTextFile startup{arguments[1]};
    for (const std::string& piece : pieces.value_or(std::vector<std::string>{})) {
        if (upperAscii(piece).find("QORTBEGN") == std::string::npos)
            startup.piece(piece);
    }
    return startup.close() ? 0 : kRefused;
}

} // namespace
} // namespace lumaris::setup

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::setup::run);
}
