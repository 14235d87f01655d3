// QORTWKSP: on a workstation, writes the command file that starts the database manager, and a start-up
// file in which the manager's own start and stop lines are remarks. Usage:
//
//     QORTWKSP unused startup command-file new-startup
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "setup/tools/text_lines.h"

namespace lumaris::setup {
namespace {

constexpr size_t kArgumentCount = 4;

std::string remarked(const std::string& piece)
{
    std::string line = piece;
    for (const std::string_view word : {"STARTRDX", "STOPRDX"}) {
        if (upperAscii(line).find(word) != std::string::npos)
            line.insert(0, "rem ");
    }
    return line;
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() < kArgumentCount)
        return notEnoughArguments();
    NewTextFile commandFile{arguments[2]};
    commandFile.line("STARTRDX");
    const bool written = commandFile.close();

    // Without a start-up file to read, the new one stays empty.
    NewTextFile startup{arguments[3]};
    if (const auto pieces = readPieces(arguments[1])) {
        for (const std::string& piece : *pieces)
            startup.piece(remarked(piece));
        startup.piece("\n");
    }
    return startup.close() && written ? 0 : kRefused;
}

} // namespace
} // namespace lumaris::setup

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::setup::run);
}
