#include "outside/admin/installation.h"

#include "codeddata/utility/store_lookups.h"
#include "outside/administration/services.h"
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/driver.h"
#include "outside/audio-adapter/microcode.h"
#include "outside/command-processor/command_files.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/settings.h"
#include "outside/object-server/service.h"
#include "platform/kernel/country.h"
#include "platform/kernel/device.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/window/system.h"
#include "setup/install-variables/install_variables.h"

namespace lumaris::admin {
namespace {

using kernel::Error;
using Problem = std::optional<std::string>;

constexpr const char* kDesktopDirectory = "C:\\LUMARIS\\";
constexpr const char* kDataDirectory = "C:\\OMS_DATA";
constexpr const char* kStagingDirectory = server::kDefaultStagingPath;
constexpr const char* kTempDirectory = "C:\\TMP";
constexpr const char* kBinDirectory = "C:\\LUMARIS\\BIN";
constexpr const char* kCodedDataProfile = "LM2CD.PRO";
/// The help libraries that programs look for along DPATH: the optical library's prompts', and the
/// scanners' settings'.
constexpr const char* kHelpLibraries[] = {"QORNPRDM.HLP", "QORNJXRE.HLP", "QORNHORE.HLP",
                                          "QORN74RE.HLP", "QORNPSRE.HLP", "RQPAHLP.HLP"};
/// The version of the folder database that this installation makes.
constexpr const char* kDatabaseVersion = "4.0";

/// The definitions that the set-up reads: the index class that every machine ships, and the first users.
constexpr const char* kClassFile = "C:\\LUMARIS\\QORTCLAS.TVQ";
constexpr const char* kUserFile = "C:\\LUMARIS\\QORTUSER.TVQ";
constexpr std::string_view kClassContents = "INVOICE\n"
                                            "INV\n"
                                            "NUMBER\n"
                                            "NUMBER|12|1|8\n"
                                            "CUSTOMER|40|0|8\n"
                                            "AMOUNT|||3\n"
                                            "QUANTITY|||2\n"
                                            "DUE|||5\n";
constexpr const char* kSetUpProgram = "QORTNEW";
constexpr const char* kNewStartupFile = "C:\\STARTUP.NEW";

Problem problemWith(std::string_view what, Error error)
{
    if (!failed(error))
        return std::nullopt;
    return std::string{"cannot write "}.append(what).append(": ").append(kernel::describe(error));
}

/// A workstation keeps no objects: they are on its server's volumes.
Problem layOutDrive(bool keepsObjects)
{
    std::vector<const char*> directories{kBinDirectory, kTempDirectory};
    if (keepsObjects)
        directories.insert(directories.end(), {kDataDirectory, kStagingDirectory});
    for (const char* directory : directories) {
        if (auto problem = problemWith(directory, kernel::makeDirectories(directory)))
            return problem;
    }
    const std::pair<std::string_view, std::string> variables[] = {
        {kernel::kProgramPathVariable, kBinDirectory},
        {kernel::kDataPathVariable, std::string{kDesktopDirectory} + ";C:\\"},
        {"TMP", kTempDirectory},
        {coded::kVolumePathVariable, std::string{kDataDirectory} + "\\"},
    };
    for (const auto& [name, value] : variables) {
        if (auto problem = problemWith(name, kernel::setMachineVariable(name, value)))
            return problem;
    }
    // The coded-data programs look for their class profile along the path.
    const std::string profile = kernel::joinPath(kBinDirectory, kCodedDataProfile);
    if (auto problem = problemWith(
            profile, kernel::copyFile(kernel::joinPath(kernel::dataDirectory(), kCodedDataProfile), profile)))
        return problem;
    for (const char* library : kHelpLibraries) {
        const std::string help = kernel::joinPath(kDesktopDirectory, library);
        if (auto problem =
                problemWith(help, kernel::copyFile(kernel::joinPath(kernel::dataDirectory(), library), help)))
            return problem;
    }
    return std::nullopt;
}

/// What the set-up and the desktop read from the user and system profiles, beyond the base services.
Problem writeDesktopProfiles()
{
    const kernel::Profile user = kernel::Profile::user();
    const std::pair<std::string_view, std::string_view> national[] = {
        {"iCountry", "1"}, {"iDate", "0"},  {"sDate", "/"},    {"iTime", "0"},     {"sTime", ":"},
        {"s1159", "AM"},   {"s2359", "PM"}, {"sDecimal", "."}, {"sThousand", ","},
    };
    for (const auto& [key, value] : national) {
        if (auto problem = problemWith("the national settings",
                                       user.writeText(kernel::kNationalApplication, key, value)))
            return problem;
    }
    // Without the last backslash and a version, the set-up would delete the database that it has filled.
    if (auto problem = problemWith("the user profile",
                                   user.writeText(kDesktopApplication, kDesktopPathKey, kDesktopDirectory)))
        return problem;
    if (auto problem = problemWith(
            "the user profile", user.writeText(kDesktopApplication, kDatabaseVersionKey, kDatabaseVersion)))
        return problem;
    // The logon reads the display time from the user profile; without it the logo waits for a click.
    return problemWith("the user profile",
                       user.writeText(kControlPanelApplication, kLogoDisplayTimeKey, "0"));
}

Problem writeDefinitionFiles(const FirstUsers& firstUsers)
{
    if (auto problem = problemWith(kClassFile, kernel::writeWholeFile(kClassFile, kClassContents)))
        return problem;
    std::string users = std::string{kFirstUser} + "|" + firstUsers.password + "|Y\n";
    for (const std::string& user : firstUsers.ordinaryUsers)
        users += user + "|" + firstUsers.password + "|N\n";
    return problemWith(kUserFile, kernel::writeWholeFile(kUserFile, users));
}

/// The set-up deletes the definition files and does not look whether that worked; they hold the password.
Problem deleteDefinitionFiles()
{
    for (const char* file : {kClassFile, kUserFile}) {
        if (kernel::pathExists(file) && failed(kernel::deleteFile(file)))
            return std::string{"cannot delete "} + file + ", which holds the first password";
    }
    return std::nullopt;
}

Problem runProgram(const std::string& program, const kernel::Arguments& arguments)
{
    const auto ended = kernel::runAndWait(program, arguments);
    if (!ended)
        return "cannot run " + program + ": " + std::string{kernel::describe(ended.error())};
    if (!ended->succeeded())
        return program + " failed with exit code " + std::to_string(ended->shellCode());
    return std::nullopt;
}

/// The installation tools write the new start-up file beside the old one.
Problem takeNewStartupFile()
{
    return problemWith(kStartupFile,
                       kernel::renameFile(kNewStartupFile, kStartupFile, kernel::IfExists::Replace));
}

Problem writeBeginFiles(const MachineIdentity& identity)
{
    const bool isServer = identity.type == kServerMachine;
    // A server's begin files also share the data drive, which the installer names in its variables.
    if (isServer && setup::SetInstVar(setup::kServerDataDriveVariable, "C") == 0)
        return std::string{"cannot hold the installer's variables"};
    if (auto problem =
            runProgram("QORTPARM", {"C", kStartupFile, "C:\\QORTBEGN.CMD", kNewStartupFile,
                                    "C:", kStagingDirectory, isServer ? "SRV" : "STD", "C:\\QORTBEGN.SHT"}))
        return problem;
    return takeNewStartupFile();
}

/// A workstation's begin file starts only its database manager; its services are the server's.
Problem writeWorkstationBeginFiles()
{
    if (auto problem = runProgram("QORTWKSP", {"C", kStartupFile, "C:\\QORTBEGN.CMD", kNewStartupFile}))
        return problem;
    return takeNewStartupFile();
}

bool setUpHasRun()
{
    return !kernel::Profile::user().readText(kDesktopApplication, kSetUpMarkKey).empty();
}

/// The start-up file starts the set-up apart from itself. Unattended, the set-up waits for nothing but
/// the services, and for them 100 seconds at most, so one that runs far longer hangs.
Problem awaitSetUp()
{
    constexpr kernel::Milliseconds kSetUpTimeout = 600'000;
    for (const kernel::ProcessInfo& process : kernel::runningProcesses()) {
        if (!equalsIgnoringCase(process.program, kSetUpProgram))
            continue;
        if (kernel::waitForProcessEnd(process.id, kSetUpTimeout) == Error::TimedOut) {
            kernel::killProcess(process.id);
            return std::string{"the first-time set-up did not end within ten minutes"};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> runStartupFile(const std::vector<std::string>& environment)
{
    if (const Error error = kernel::setCurrentDrive('C'); failed(error))
        return "cannot go to drive C: " + std::string{kernel::describe(error)};
    if (const Error error = kernel::setCurrentDirectory("C:\\"); failed(error))
        return "cannot go to C:\\: " + std::string{kernel::describe(error)};
    const auto ended =
        kernel::runAndWait(cmd::kProcessorProgram, {kStartupFile}, {.environment = environment});
    if (!ended)
        return "cannot run " + std::string{kStartupFile} + ": " +
               std::string{kernel::describe(ended.error())};
    return std::nullopt;
}

std::optional<std::string> installAudio()
{
    const kernel::CardSetting adapter{std::string{audioadapter::kAdapterDevice},
                                      std::string{audioadapter::kAdapterModule}, "base=300 level=5",
                                      std::nullopt};
    if (auto problem = problemWith("the audio adapter's setting", kernel::setCard(adapter)))
        return problem;
    if (auto problem = problemWith("the audio driver's entry",
                                   kernel::setDevice(audioadapter::kDriverName, audioadapter::kDriverModule)))
        return problem;
    if (auto problem = problemWith(kProductDirectory, kernel::makeDirectories(kProductDirectory)))
        return problem;
    const auto directory = kernel::hostPath(kProductDirectory);
    if (!directory || !audioadapter::writeMicrocode(*directory))
        return std::string{"cannot write the audio adapter's programs into "} + kProductDirectory;
    return std::nullopt;
}

std::optional<std::string> installWorkstation()
{
    if (auto problem = layOutDrive(false))
        return problem;
    if (auto problem = writeDesktopProfiles())
        return problem;
    return writeWorkstationBeginFiles();
}

std::optional<std::string> installMachine(const MachineIdentity& identity, const FirstUsers& users)
{
    if (auto problem = layOutDrive(true))
        return problem;
    if (auto problem = writeDesktopProfiles())
        return problem;
    if (auto problem = problemWith("the logon settings", oim::writeInitialSettings()))
        return problem;
    if (auto problem = writeDefinitionFiles(users))
        return problem;
    if (auto problem = writeBeginFiles(identity))
        return problem;
    // The set-up shows its boxes nowhere and never says yes.
    if (auto problem = runStartupFile({std::string{win::kUnattendedVariable} + "=1"}))
        return problem;
    if (auto problem = awaitSetUp())
        return problem;
    // The set-up ends well also after a failure, so its mark tells.
    if (!setUpHasRun())
        return std::string{"the first-time set-up failed"};
    return deleteDefinitionFiles();
}

} // namespace lumaris::admin
