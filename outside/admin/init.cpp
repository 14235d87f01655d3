#include "outside/admin/command.h"
#include "outside/admin/installation.h"
#include "outside/admin/password_input.h"
#include "outside/admin/sample.h"
#include "outside/base-setup/base_setup.h"
#include "outside/item-manager/settings.h"
#include "outside/postgres/cluster.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/machine.h"
#include "storage/mount/device_list.h"
#include "store/administration.h"

#include <cstdlib>
#include <iostream>
#include <random>

namespace lumaris::admin {
namespace {

struct InitOptions {
    MachineIdentity identity;
    bool sample = false;
    bool audio = true;
    std::string database;    ///< a PostgreSQL server's URI; empty for SQLite files
    bool ownCluster = false; ///< a PostgreSQL cluster of the machine's own keeps the folder database
    postgres::ClusterAddress listen;
};

constexpr std::string_view kPasswordVariable = "LUMARIS_DATABASE_PASSWORD";

bool isServerUri(std::string_view text)
{
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::optional<InitOptions> parseOptions(const Arguments& arguments)
{
    InitOptions options;
    MachineIdentity& identity = options.identity;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& option = arguments[at];
        const bool hasValue = at + 1 < arguments.size();
        const bool hasRole = identity.type != kStandaloneMachine;
        if (option == "--sample") {
            options.sample = true;
        } else if (option == "--no-audio") {
            options.audio = false;
        } else if (option == "--name" && hasValue) {
            identity.name = arguments[++at];
        } else if (option == "--server" && !hasRole) {
            identity.type = kServerMachine;
        } else if (option == "--database" && hasValue && arguments[at + 1] == "postgresql") {
            options.ownCluster = true;
            options.database.clear();
            ++at;
        } else if (option == "--database" && hasValue &&
                   (arguments[at + 1] == "sqlite" || isServerUri(arguments[at + 1]))) {
            options.database = arguments[++at] == "sqlite" ? "" : arguments[at];
            options.ownCluster = false;
        } else if (option == "--listen" && hasValue) {
            const auto address = postgres::parseClusterAddress(arguments[++at]);
            if (!address)
                return std::nullopt;
            options.listen = *address;
        } else if (option == "--workstation" && hasValue && !hasRole) {
            identity.type = kWorkstationMachine;
            identity.globalServer = arguments[++at];
        } else {
            return std::nullopt;
        }
    }
    if (options.sample && identity.type == kWorkstationMachine)
        return std::nullopt;
    // Only a server keeps the office's folder database in a cluster of its own.
    if (options.ownCluster && identity.type != kServerMachine)
        return std::nullopt;
    return options;
}

/// QORNMIGR migrates from midnight to five in the morning on every day.
constexpr MigrationDay kFirstMigrationDay{0, 0, 5, 0, {}};
constexpr MigrationPeriods kFirstMigrationPeriods{kFirstMigrationDay, kFirstMigrationDay, kFirstMigrationDay,
                                                  kFirstMigrationDay, kFirstMigrationDay, kFirstMigrationDay,
                                                  kFirstMigrationDay};

/// The folder database goes to the server, which must answer now. Its password, if the server asks for
/// one, comes from the environment and stands only in the machine's settings.
int chooseDatabaseServer(const std::string& uri)
{
    if (postgres::holdsPassword(uri))
        return fail("the database's URI must not hold its password, which others could see; give it in " +
                    std::string{kPasswordVariable} + " instead.");
    const char* password = std::getenv(std::string{kPasswordVariable}.c_str());
    const std::string secret = password != nullptr ? password : "";
    try {
        sqlite::Database probe{postgres::connect(uri, secret)};
        probe.value("SELECT 1");
    } catch (const sqlite::Error& error) {
        return fail("cannot reach the database server. " + std::string{error.what()});
    }
    if (const kernel::Error error = oim::setDatabaseServer(uri, secret); failed(error))
        return fail("cannot write the machine's settings", error);
    return kSuccess;
}

struct DatabasePassword {
    std::string text;
    bool generated = false;
};

/// From LUMARIS_DATABASE_PASSWORD, else a random one that is said once.
DatabasePassword clusterPassword()
{
    if (const char* given = std::getenv(std::string{kPasswordVariable}.c_str());
        given != nullptr && *given != '\0')
        return {given};
    constexpr std::string_view kAlphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr size_t kLength = 24;
    std::random_device source;
    std::uniform_int_distribution<size_t> pick{0, kAlphabet.size() - 1};
    DatabasePassword password{{}, true};
    for (size_t at = 0; at < kLength; ++at)
        password.text += kAlphabet[pick(source)];
    return password;
}

/// The machine's own processes reach the cluster over its socket as the machine's user, and need no
/// password; the workstations give the role's.
int makeOwnCluster(const InitOptions& options, const DatabasePassword& password)
{
    if (const postgres::ClusterProblem problem = postgres::makeCluster(options.listen, password.text))
        return fail(*problem + ".");
    if (const kernel::Error error = oim::setDatabaseServer(postgres::localConnection()); failed(error))
        return fail("cannot write the machine's settings", error);
    return kSuccess;
}

/// A workstation of an office whose folder database is on a database server finds it there, as its
/// server made it, and gets system identities of its own.
int joinServerDatabase()
{
    if (const kernel::Error error = oim::writeInitialSettings(); failed(error))
        return fail("cannot write the logon settings", error);
    const std::string database = oim::logonSettings(oim::Role::Desktop).database;
    LmsStatus status;
    const Code code = oim::joinServerDatabase(database.c_str(), "C:", &status);
    if (code == Code::NoSuchDatabase)
        return fail(
            "the database server holds no folder database " + database +
            ". Make the office's server first, with \"lumaris init --server\" and the same --database.");
    if (code != Code::Ok)
        return fail("cannot join the folder database " + database + " on the database server (code " +
                    std::to_string(toNumber(code)) + ").");
    return kSuccess;
}

/// All profiles are written before the libraries start, since they read them only once.
int install(const InitOptions& options, const std::string& password, const DatabasePassword& databasePassword)
{
    const MachineIdentity& identity = options.identity;
    if (const SetUpProblem problem = writeBaseProfiles(identity))
        return fail(*problem + ".");
    if (options.ownCluster && makeOwnCluster(options, databasePassword) != kSuccess)
        return kFailure;
    if (!options.database.empty() && chooseDatabaseServer(options.database) != kSuccess)
        return kFailure;
    if (!attach())
        return kFailure;
    if (const SetUpProblem problem = createSystemLogs())
        return fail(*problem + ".");
    if (LmsStatus status; mount::writeDeviceList({mount::fixedDiskRecord()}, &status) != Code::Ok)
        return fail("cannot write the list of device managers.");
    // The migration windows are kept by the object server, which a workstation reaches on its server
    // only once "lumaris admin machine" has said where that is; the server sets them for both.
    if (LmsStatus status; identity.type != kWorkstationMachine &&
                          LmsSetMigrationPeriods(&kFirstMigrationPeriods, &status) != Code::Ok)
        return fail("cannot write the migration windows.");
    if (const auto problem = options.audio ? installAudio() : std::nullopt)
        return fail(*problem + ".");
    if (identity.type == kWorkstationMachine) {
        if (const auto problem = installWorkstation())
            return fail(*problem + ".");
        return options.database.empty() ? kSuccess : joinServerDatabase();
    }

    FirstUsers users{password};
    if (options.sample)
        users.ordinaryUsers.emplace_back(kSampleUser);
    auto problem = installMachine(identity, users);
    if (!problem && options.sample)
        problem = furnishSample();
    stopServices({});
    if (!problem)
        return kSuccess;
    fail(*problem + ". The error log says why:");
    showLog({});
    return kFailure;
}

/// Until its end the machine is marked as half made, so that a kill leaves nothing that looks whole.
std::optional<NewPassword> make(kernel::Error created, const InitOptions& options,
                                const DatabasePassword& databasePassword)
{
    const kernel::Error marked = failed(created) ? created : kernel::markMachineUnfinished(true);
    if (failed(marked)) {
        fail("cannot make a machine in " + kernel::machineDirectory(), marked);
        return std::nullopt;
    }
    acceptHalfMadeMachine();
    auto password = obtainPassword(kFirstUser);
    if (!password || install(options, password->text, databasePassword) != kSuccess)
        return std::nullopt;
    if (const kernel::Error error = kernel::markMachineUnfinished(false); failed(error)) {
        fail("cannot finish the machine in " + kernel::machineDirectory(), error);
        return std::nullopt;
    }
    return password;
}

} // namespace

int initMachine(const Arguments& arguments)
{
    const auto options = parseOptions(arguments);
    if (!options)
        return kBadUsage;
    const MachineIdentity* identity = &options->identity;
    if (const SetUpProblem problem = checkIdentity(*identity))
        return fail(*problem + ".");
    const std::string directory = kernel::machineDirectory();
    const kernel::Error created = kernel::createMachine();
    if (created == kernel::Error::FileExists && kernel::machineUnfinished())
        return failHalfMade();
    if (created == kernel::Error::FileExists)
        return fail(directory + " is not empty. Set LUMARIS_HOME to a new directory.");
    const DatabasePassword databasePassword = options->ownCluster ? clusterPassword() : DatabasePassword{};
    const auto password = make(created, *options, databasePassword);
    // The machine is made stopped, its database server too.
    const postgres::ClusterProblem stopped = postgres::stopCluster();
    if (stopped)
        fail(*stopped + ".");
    if (!password || stopped) {
        // What is half made would only stand in the way of the next try, and holds the password.
        kernel::destroyMachine();
        return kFailure;
    }

    std::cout << "Made a machine in " << directory << ". Start it with \"lumaris start\".\n";
    if (password->generated && identity->type != kWorkstationMachine)
        std::cout << "The user " << kFirstUser
                  << (options->sample ? " and the user " + std::string{kSampleUser} + " log" : " logs")
                  << " on with the password " << password->text << ".\n";
    if (options->ownCluster)
        std::cout << "Its workstations reach the folder database at postgresql://" << options->listen.host
                  << ':' << options->listen.port << '/' << postgres::kClusterDatabase
                  << "?user=" << postgres::kClusterRole
                  << (databasePassword.generated ? " with the password " + databasePassword.text
                                                 : std::string{})
                  << ".\n";
    return kSuccess;
}

} // namespace lumaris::admin
