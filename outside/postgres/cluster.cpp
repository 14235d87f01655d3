#include "outside/postgres/cluster.h"

#include "outside/postgres/client_library.h"
#include "platform/kernel/machine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumaris::postgres {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClusterDirectory = "database";
constexpr const char* kSocketDirectory = "run/database";
constexpr const char* kServerLog = "server.log";
/// The server's system user, which owns the cluster on a machine owned by root.
constexpr const char* kServerUser = "postgres";
/// The superuser, who is admitted only while the cluster is being made.
constexpr const char* kSuperuser = "lumaris_cluster";
constexpr const char* kIdentityMap = "machine";
/// The socket's file name after its directory: "/.s.PGSQL." and the port.
constexpr size_t kSocketNameLength = 16;

std::mutex& clusterMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string clusterDirectory()
{
    return kernel::machineDirectory() + "/" + kClusterDirectory;
}

std::string socketDirectory()
{
    return kernel::machineDirectory() + "/" + kSocketDirectory;
}

bool runsAsRoot()
{
    return geteuid() == 0;
}

std::string userName(uid_t id)
{
    const passwd* entry = getpwuid(id);
    return entry != nullptr ? entry->pw_name : std::to_string(id);
}

/// The newest server that is installed.
std::optional<std::string> serverProgram(const std::string& name)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& version : fs::directory_iterator{"/usr/lib/postgresql", error})
        if (fs::exists(version.path() / "bin" / name, error))
            found.push_back(version.path() / "bin" / name);
    const auto byVersion = [](const fs::path& a, const fs::path& b) {
        const auto number = [](const fs::path& p) {
            int value = 0;
            const std::string text = p.parent_path().parent_path().filename().string();
            std::from_chars(text.data(), text.data() + text.size(), value);
            return value;
        };
        return number(a) < number(b);
    };
    if (found.empty())
        return std::nullopt;
    return std::max_element(found.begin(), found.end(), byVersion)->string();
}

struct Ran {
    int exitCode = -1;
    std::string output;
};

/// Runs a host program with an argument vector, as the server's user when the machine's is root, and
/// takes what it writes. It inherits nothing but the pipe, so a server that it leaves running holds
/// none of this process's files.
Ran runHost(std::vector<std::string> arguments, bool asServer = true)
{
    if (asServer && runsAsRoot())
        arguments.insert(arguments.begin(), {"runuser", "-u", kServerUser, "--"});
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {-1, "no pipe"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The server's user may not be able to enter the caller's directory.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    Ran ran;
    if (spawned != 0) {
        close(ends[0]);
        ran.output = arguments[0] + ": cannot be run";
        return ran;
    }
    char buffer[4096];
    for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            ran.output.append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

ClusterProblem ranWell(const Ran& ran, const std::string& what)
{
    if (ran.exitCode == 0)
        return std::nullopt;
    std::string output = ran.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return "cannot " + what + (output.empty() ? "" : ": " + output);
}

ClusterProblem runServerProgram(const std::string& program, std::vector<std::string> arguments,
                                const std::string& what)
{
    const auto path = serverProgram(program);
    if (!path)
        return "cannot " + what + ": no PostgreSQL server is installed (the package postgresql)";
    arguments.insert(arguments.begin(), *path);
    return ranWell(runHost(std::move(arguments)), what);
}

/// Writes a file of the cluster, whole or at its end, keeping its owner: the file exists already.
ClusterProblem writeClusterFile(const std::string& name, const std::string& contents,
                                std::ios::openmode mode = std::ios::trunc)
{
    const std::string path = clusterDirectory() + "/" + name;
    std::ofstream file{path, std::ios::out | mode};
    file << contents;
    file.close();
    if (!file)
        return "cannot write " + path;
    return std::nullopt;
}

/// The server's user may pass through the directory, but neither list nor read it.
ClusterProblem letServerPass(const std::string& directory)
{
    return ranWell(runHost({"setfacl", "-m", std::string{"u:"} + kServerUser + ":x", directory}, false),
                   "let the database server reach " + directory);
}

/// A directory that the server owns, with no rights for anyone else.
ClusterProblem makeServerDirectory(const std::string& directory)
{
    std::error_code error;
    fs::create_directories(directory, error);
    if (error)
        return "cannot make " + directory + ": " + error.message();
    fs::permissions(directory, fs::perms::owner_all, error);
    if (runsAsRoot()) {
        const passwd* server = getpwnam(kServerUser);
        if (server == nullptr)
            return std::string{"cannot make the database cluster: the host has no user "} + kServerUser +
                   " (install the package postgresql)";
        if (chown(directory.c_str(), server->pw_uid, server->pw_gid) != 0)
            return "cannot give " + directory + " to the database server";
    }
    return error ? std::optional{"cannot protect " + directory} : std::nullopt;
}

/// The socket's directory lies among the run-time names, which may have been made anew since.
ClusterProblem prepareDirectories()
{
    if (auto problem = makeServerDirectory(socketDirectory()))
        return problem;
    if (!runsAsRoot())
        return std::nullopt;
    for (const std::string& directory : {kernel::machineDirectory(), kernel::machineDirectory() + "/run"})
        if (auto problem = letServerPass(directory))
            return problem;
    // The directories above the machine are not the machine's to open.
    if (runHost({"test", "-x", socketDirectory()}).exitCode != 0)
        return std::string{"the database server's user "} + kServerUser +
               " cannot pass through the directories above " + kernel::machineDirectory() +
               ": choose a LUMARIS_HOME below directories that others may pass through, or give it that right"
               " (setfacl -m u:" +
               kServerUser + ":x DIRECTORY)";
    return std::nullopt;
}

std::string clientRules(const ClusterAddress& address, bool withSuperuser)
{
    std::string rules =
        "# Only the folder database's role: by the machine's user on the socket, by its password\n"
        "# over TCP from the server's own networks.\n";
    if (withSuperuser)
        rules += std::string{"local postgres,"} + kClusterDatabase + " " + kSuperuser +
                 " peer map=" + kIdentityMap + "\n";
    rules +=
        std::string{"local "} + kClusterDatabase + " " + kClusterRole + " peer map=" + kIdentityMap + "\n";
    const std::string hostLine = std::string{"host "} + kClusterDatabase + " " + kClusterRole;
    rules += hostLine + " samenet scram-sha-256\n";
    if (address.host == "127.0.0.1" || address.host == "localhost" || address.host == "::1")
        rules += hostLine + " ::1/128 scram-sha-256\n" + hostLine + " 127.0.0.1/32 scram-sha-256\n";
    return rules;
}

std::string identities(bool withSuperuser)
{
    const std::string user = userName(geteuid());
    std::string map = std::string{kIdentityMap} + " " + user + " " + kClusterRole + "\n";
    if (withSuperuser)
        map += std::string{kIdentityMap} + " " + user + " " + kSuperuser + "\n";
    return map;
}

struct FinishConnection {
    void operator()(PGconn* connection) const { libpq().PQfinish(connection); }
};
struct ClearResult {
    void operator()(PGresult* result) const { libpq().PQclear(result); }
};
struct FreeText {
    void operator()(char* text) const { libpq().PQfreemem(text); }
};

using Session = std::unique_ptr<PGconn, FinishConnection>;

Session superuserSession(const ClusterAddress& address, const std::string& database)
{
    const std::string connection = "host=" + socketDirectory() + " port=" + std::to_string(address.port) +
                                   " dbname=" + database + " user=" + kSuperuser;
    return Session{libpq().PQconnectdb(connection.c_str())};
}

/// The server's checker of tables and indexes, which only a superuser may install, is there for the
/// role's damage checks. A server without it leaves the role the checks that need none.
void installChecker(const ClusterAddress& address)
{
    const Session db = superuserSession(address, kClusterDatabase);
    const std::string grant =
        std::string{"GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO "} + kClusterRole;
    for (const std::string& statement :
         {std::string{"CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public"}, grant}) {
        const std::unique_ptr<PGresult, ClearResult> result{libpq().PQexec(db.get(), statement.c_str())};
        if (libpq().PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            return;
    }
}

/// The role gets the password only as its verifier, made here, so that not even the server's log can
/// hold it in the clear.
ClusterProblem makeRoleAndDatabase(const ClusterAddress& address, const std::string& password)
{
    const Session db = superuserSession(address, "postgres");
    if (libpq().PQstatus(db.get()) != CONNECTION_OK)
        return "cannot reach the new database cluster: " + std::string{libpq().PQerrorMessage(db.get())};
    const std::unique_ptr<char, FreeText> verifier{
        libpq().PQencryptPasswordConn(db.get(), password.c_str(), kClusterRole, "scram-sha-256")};
    if (!verifier)
        return "cannot make the database role's password: " + std::string{libpq().PQerrorMessage(db.get())};
    const std::unique_ptr<char, FreeText> literal{
        libpq().PQescapeLiteral(db.get(), verifier.get(), std::char_traits<char>::length(verifier.get()))};
    if (!literal)
        return "cannot make the database role's password";
    const std::string role{kClusterRole};
    for (const std::string& statement : {"CREATE ROLE " + role + " LOGIN PASSWORD " + literal.get(),
                                         std::string{"CREATE DATABASE "} + kClusterDatabase + " OWNER " +
                                             role + " ENCODING 'UTF8' TEMPLATE template0"}) {
        const std::unique_ptr<PGresult, ClearResult> result{libpq().PQexec(db.get(), statement.c_str())};
        if (libpq().PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            return "cannot make the folder database's role: " + std::string{libpq().PQerrorMessage(db.get())};
    }
    installChecker(address);
    return std::nullopt;
}

ClusterProblem reloadSettings()
{
    return runServerProgram("pg_ctl", {"reload", "-s", "-D", clusterDirectory()},
                            "reload the database server");
}

/// Whether a server answers on the socket, also one that is starting or stopping.
bool isRunning()
{
    const std::string connection = localConnection() + "&connect_timeout=10";
    const PGPing answer = libpq().PQping(connection.c_str());
    return answer == PQPING_OK || answer == PQPING_REJECT;
}

/// A server that was killed stays in its lock file until its parent has taken its end, which some
/// hosts' first process does only now and then; the next server refuses to start before.
void awaitEndOfKilledServer()
{
    std::ifstream lock{clusterDirectory() + "/postmaster.pid"};
    std::string pid;
    if (!std::getline(lock, pid) || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
        return;
    const auto isDeadButKept = [&] {
        std::ifstream stat{"/proc/" + pid + "/stat"};
        std::string line;
        if (!std::getline(stat, line))
            return false;
        const size_t end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
    };
    constexpr auto kLongestWait = std::chrono::seconds{60};
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    while (isDeadButKept() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
}

ClusterProblem start()
{
    if (isRunning())
        return std::nullopt;
    if (auto problem = prepareDirectories())
        return problem;
    awaitEndOfKilledServer();
    // The sessions of a killed server end only when they notice, and until then the next server refuses
    // to start beside their shared memory: it is tried again for a while.
    constexpr auto kLongestRecovery = std::chrono::seconds{60};
    const auto until = std::chrono::steady_clock::now() + kLongestRecovery;
    for (;;) {
        ClusterProblem problem = runServerProgram(
            "pg_ctl",
            {"start", "-w", "-s", "-D", clusterDirectory(), "-l", clusterDirectory() + "/" + kServerLog},
            "start the database server (its log is " + clusterDirectory() + "/" + kServerLog + ")");
        if (!problem || isRunning() || std::chrono::steady_clock::now() >= until)
            return isRunning() ? std::nullopt : problem;
        std::this_thread::sleep_for(std::chrono::milliseconds{500});
    }
}

} // namespace

std::optional<ClusterAddress> parseClusterAddress(std::string_view text)
{
    ClusterAddress address;
    std::string_view port;
    if (text.starts_with('[')) {
        const size_t end = text.find(']');
        if (end == std::string_view::npos)
            return std::nullopt;
        address.host = text.substr(1, end - 1);
        const std::string_view rest = text.substr(end + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        port = rest.empty() ? rest : rest.substr(1);
    } else if (const size_t colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        address.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else {
        address.host = text;
    }
    // The address goes into the server's settings, between quotes.
    if (address.host.empty() ||
        address.host.find_first_not_of("0123456789abcdefABCDEF.:-"
                                       "ghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
        return std::nullopt;
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        address.port = static_cast<std::uint16_t>(value);
    }
    return address;
}

bool hasCluster()
{
    std::error_code error;
    return fs::exists(clusterDirectory() + "/PG_VERSION", error);
}

std::string localConnection()
{
    // The last setting counts, and the machine's own stand last.
    std::ifstream settings{clusterDirectory() + "/postgresql.conf"};
    std::string line;
    std::string port = "5432";
    while (std::getline(settings, line))
        if (line.starts_with("port = "))
            port = line.substr(7);
    return "postgresql:///" + std::string{kClusterDatabase} + "?host=" + socketDirectory() + "&port=" + port +
           "&user=" + kClusterRole;
}

// A workstation that goes down without closing its sessions would keep what they hold, the items its
// programs have open for update among them, for as long as the server takes its connections for alive.
// These make the server find such a connection dead within two minutes.
constexpr const char* kDeadClientSettings =
    "tcp_keepalives_idle = 60\ntcp_keepalives_interval = 10\ntcp_keepalives_count = 6\n";

ClusterProblem makeCluster(const ClusterAddress& address, const std::string& password)
{
    const std::lock_guard lock{clusterMutex()};
    if (hasCluster())
        return "the machine has a database cluster already";
    if (socketDirectory().size() + kSocketNameLength >= sizeof(sockaddr_un{}.sun_path))
        return "the machine's directory " + kernel::machineDirectory() +
               " is too long a path for the database server's socket; choose a shorter LUMARIS_HOME";
    if (auto problem = makeServerDirectory(clusterDirectory()))
        return problem;
    if (auto problem = prepareDirectories())
        return problem;

    if (auto problem = runServerProgram("initdb",
                                        {"-D", clusterDirectory(), "-U", kSuperuser, "-E", "UTF8",
                                         "--locale=C", "--auth-local=peer", "--auth-host=reject"},
                                        "make the database cluster"))
        return problem;
    const std::string settings =
        "\n# The machine's own.\nlisten_addresses = '" + address.host +
        "'\nport = " + std::to_string(address.port) + "\nunix_socket_directories = '" + socketDirectory() +
        "'\nunix_socket_permissions = 0700\npassword_encryption = scram-sha-256\n" + kDeadClientSettings;
    if (auto problem = writeClusterFile("postgresql.conf", settings, std::ios::app))
        return problem;
    if (auto problem = writeClusterFile("pg_hba.conf", clientRules(address, true)))
        return problem;
    if (auto problem = writeClusterFile("pg_ident.conf", identities(true)))
        return problem;
    if (auto problem = start())
        return problem;
    if (auto problem = makeRoleAndDatabase(address, password))
        return problem;
    if (auto problem = writeClusterFile("pg_hba.conf", clientRules(address, false)))
        return problem;
    if (auto problem = writeClusterFile("pg_ident.conf", identities(false)))
        return problem;
    return reloadSettings();
}

ClusterProblem startCluster()
{
    const std::lock_guard lock{clusterMutex()};
    return hasCluster() ? start() : std::nullopt;
}

ClusterProblem stopCluster()
{
    const std::lock_guard lock{clusterMutex()};
    if (!hasCluster() || !isRunning())
        return std::nullopt;
    return runServerProgram("pg_ctl", {"stop", "-w", "-s", "-m", "fast", "-D", clusterDirectory()},
                            "stop the database server");
}

} // namespace lumaris::postgres
