// QORTPARM: writes the begin files of a server or a stand-alone machine, and a start-up file that calls
// the begin file. Usage:
//
//     QORTPARM drive startup long-begin new-startup data-drive staging kind short-begin
#include "outside/desktop-common/profile.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "setup/install-variables/install_variables.h"
#include "setup/tools/text_lines.h"

namespace lumaris::setup {
namespace {

constexpr size_t kArgumentCount = 8;
constexpr u32 kDriveBufferSize = 50;
constexpr const char* kCallLine = "CALL QORTBEGN.CMD";

struct Arguments {
    std::string beginDrive;
    std::string startup;
    std::string longFile;
    std::string newStartup;
    std::string dataDrive;
    std::string staging;
    std::string kind;
    std::string shortFile;
};

/// Set by the first-time set-up once it has run.
bool setUpHasRun()
{
    return static_cast<bool>(kernel::Profile::user().read(kDesktopApplication, kSetUpMarkKey));
}

std::optional<char> serverDataDrive(const Arguments& arguments)
{
    char value[kDriveBufferSize] = {};
    u32 length = sizeof(value);
    if (arguments.kind != "SRV" || GetInstVar(kServerDataDriveVariable, value, &length) == 0 ||
        value[0] == '\0')
        return std::nullopt;
    return value[0];
}

void writeServerLines(char drive, const std::string& staging, NewTextFile& longFile, NewTextFile& shortFile)
{
    const std::string data = std::string{drive} + ":\\OMS_DATA";
    longFile.line("NET ACCESS " + staging + " /ADD USERS:RWCD");
    longFile.line("MD " + data);
    longFile.line("NET ACCESS " + data + " /ADD USERS:RWCD");
    for (NewTextFile* file : {&longFile, &shortFile}) {
        file->line("NET SHARE STAGING=" + staging);
        file->line("NET SHARE vol" + std::string{drive} + "=" + data);
    }
}

void writeBeginLines(const Arguments& arguments, NewTextFile& longFile, NewTextFile& shortFile)
{
    longFile.line("@ECHO OFF");
    longFile.line("STARTRDX");
    shortFile.line("STARTRDX");
    // A stager that fails leaves the file at ECHO ERROR, so neither program below starts.
    longFile.line("QORNSTAG " + arguments.staging + " 50000 ");
    longFile.line("if NOT ERRORLEVEL 1 GOTO SUCCESS");
    longFile.line("ECHO ERROR");
    longFile.line("GOTO END");
    longFile.line(":SUCCESS");
    longFile.line("START QORNADMN");
    shortFile.line("START QORNADMN");
    longFile.line("START QORTNEW /D " + arguments.dataDrive + " /B " + arguments.beginDrive + ":");
    longFile.line("EXIT");
    shortFile.line("EXIT");
    longFile.line(":END");
}

/// Every line that names the begin file goes, and the exit lines call it instead.
void writeStartup(const Arguments& arguments, NewTextFile& startup)
{
    const auto pieces = readPieces(arguments.startup);
    bool sawExit = false;
    for (const std::string& piece : pieces.value_or(std::vector<std::string>{})) {
        const std::string upper = upperAscii(piece);
        if (upper.find("QORTBEGN") != std::string::npos)
            continue;
        if (upper.find("EXIT") != std::string::npos) {
            startup.line(kCallLine);
            sawExit = true;
        } else {
            startup.piece(piece);
        }
    }
    if (!sawExit)
        startup.line(kCallLine);
    startup.line("exit");
}

int run(const kernel::Arguments& given)
{
    if (setUpHasRun())
        return kRefused;
    if (given.size() < kArgumentCount)
        return notEnoughArguments();
    const Arguments arguments{given[0], given[1], given[2], given[3], given[4], given[5], given[6], given[7]};

    NewTextFile longFile{arguments.longFile};
    NewTextFile shortFile{arguments.shortFile};
    if (const auto drive = serverDataDrive(arguments))
        writeServerLines(*drive, arguments.staging, longFile, shortFile);
    writeBeginLines(arguments, longFile, shortFile);
    const bool longWritten = longFile.close();
    const bool beginFilesWritten = shortFile.close() && longWritten;

    NewTextFile startup{arguments.newStartup};
    writeStartup(arguments, startup);
    return startup.close() && beginFilesWritten ? 0 : kRefused;
}

} // namespace
} // namespace lumaris::setup

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::setup::run);
}
