// A server that keeps the office's folder database in a PostgreSQL cluster of its own, made by
// `lumaris init`, started and stopped with the machine.
#include "outside/postgres/cluster.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/file.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kUserPassword = "Qz8Rw5";
constexpr const char* kDatabasePassword = "Office7pw";

std::string serverDirectory()
{
    return scratchDirectory() + "/server";
}

ProcessOptions onTheServer(std::vector<std::string> environment = {})
{
    environment.push_back(std::string{"LUMARIS_PASSWORD="} + kUserPassword);
    return {.machine = serverDirectory(), .environment = std::move(environment), .captureErrors = true};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, onTheServer());
}

/// A port that nothing listens on now: the host's choice for a socket bound to none.
std::uint16_t freePort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(socket);
    return bound ? ntohs(address.sin_port) : 0;
}

struct Reach {
    std::string connection;
    std::string password;
};

/// Whether a session can be had, and runs one statement in it.
bool reaches(const Reach& reach)
{
    try {
        sqlite::Database db{postgres::connect(reach.connection, reach.password)};
        db.value("SELECT 1");
        return true;
    } catch (const sqlite::Error&) {
        return false;
    }
}

/// Every file of the machine, its cluster's too, holding the text.
std::vector<std::string> filesHolding(const std::string& text)
{
    std::vector<std::string> holders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator{serverDirectory()}) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file{entry.path(), std::ios::binary};
        const std::string contents{std::istreambuf_iterator<char>{file}, {}};
        if (contents.find(text) != std::string::npos)
            holders.push_back(entry.path().string());
    }
    return holders;
}

unsigned modeOf(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(OfficeServer, KeepsTheFolderDatabaseInAClusterOfItsOwnThatOnlyTheFolderDatabasesRoleReaches)
{
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const kernel::Arguments init{"init", "--server", "--database", "postgresql", "--listen", listen};
    const ProcessOptions withPassword =
        onTheServer({std::string{"LUMARIS_DATABASE_PASSWORD="} + kDatabasePassword});
    if (geteuid() == 0) {
        // Under root the server runs as a user of its own, which must reach the machine's directory.
        const Outcome unreachable = run("lumaris", init, withPassword);
        EXPECT_EQ(unreachable.exitCode, 1);
        EXPECT_THAT(unreachable.output, HasSubstr("cannot pass through the directories above"));
        EXPECT_FALSE(std::filesystem::exists(serverDirectory()));
        ASSERT_EQ(run("setfacl", {"-m", "u:postgres:x", scratchDirectory()}).exitCode, 0);
    }
    const Outcome made = run("lumaris", init, withPassword);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // A test that fails half-way leaves no server running in a directory that is about to go.
    struct Stopped {
        ~Stopped() { lumaris({"stop"}); }
    } stopped;
    EXPECT_THAT(made.output, HasSubstr("postgresql://" + listen + "/lumaris?user=lumaris"));
    EXPECT_THAT(made.output, Not(HasSubstr(kDatabasePassword))) << "it was given, so it is not said";
    EXPECT_THAT(made.output, Not(HasSubstr("WARNING")));
    EXPECT_EQ(modeOf(serverDirectory() + "/database"), 0700u);

    const std::string socket = serverDirectory() + "/run/database";
    const Reach overTcp{"postgresql://" + listen + "/lumaris?user=lumaris&connect_timeout=10",
                        kDatabasePassword};
    EXPECT_EQ(lumaris({"status"}).exitCode, 3);
    EXPECT_FALSE(reaches(overTcp)) << "init leaves the database server stopped too";

    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    EXPECT_TRUE(reaches(overTcp));
    const Reach refused[] = {
        {"postgresql://" + listen + "/lumaris?user=lumaris", "wrong"},
        {"postgresql://" + listen + "/postgres?user=lumaris", kDatabasePassword},
        {"postgresql:///postgres?user=lumaris_cluster&port=" + std::to_string(port) + "&host=" + socket, ""},
        {"postgresql:///lumaris?user=lumaris_cluster&port=" + std::to_string(port) + "&host=" + socket, ""},
    };
    for (const Reach& reach : refused)
        EXPECT_FALSE(reaches(reach)) << reach.connection;
    const Outcome checked = lumaris({"admin", "database"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_THAT(checked.output, HasSubstr("PostgreSQL server"));

    // Killed, it comes back with the machine's next start and has lost nothing.
    std::ifstream lock{serverDirectory() + "/database/postmaster.pid"};
    pid_t server = 0;
    ASSERT_TRUE(lock >> server);
    ASSERT_EQ(kill(server, SIGKILL), 0);
    const Outcome restarted = lumaris({"start"});
    EXPECT_EQ(restarted.exitCode, 0) << restarted.output;
    EXPECT_TRUE(reaches(overTcp));
    EXPECT_EQ(lumaris({"admin", "database"}).exitCode, 0);

    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    EXPECT_FALSE(reaches(overTcp));
    for (const char* secret : {kDatabasePassword, kUserPassword})
        EXPECT_THAT(filesHolding(secret), ::testing::IsEmpty()) << secret;
}

std::string workstationDirectory(const std::string& name)
{
    return scratchDirectory() + "/" + name;
}

/// A clerk's programs on a workstation, logged on as ADMIN: "make NAME" makes a workbasket and answers
/// its id, "has ID" answers the code with which the item manager looks the item up.
HELPER_PROCESS(deskAtWorkstation)
{
    joinOffice(kAdmin);
    tellParent("ready");
    for (std::string line = awaitParent(); !line.empty(); line = awaitParent()) {
        if (line.starts_with("make "))
            tellParent(std::string{makeWorkbasket(line.substr(5)).view()});
        else if (line.starts_with("has "))
            tellParent(std::to_string(toNumber(callOim(OIMGETITEMTYPE, ItemId::fromText(line.substr(4))))));
    }
    return 0;
}

std::string ask(Process& desk, const std::string& line)
{
    desk.writeLine(line);
    return desk.readLine();
}

TEST(Office, ItsWorkstationsFindTheServersFolderDatabaseSeeEachOthersChangesAndOutlastItsStop)
{
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    if (geteuid() == 0) {
        ASSERT_EQ(run("setfacl", {"-m", "u:postgres:x", scratchDirectory()}).exitCode, 0);
    }
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const Outcome made =
        run("lumaris", {"init", "--name", "HQ", "--server", "--database", "postgresql", "--listen", listen},
            onTheServer({std::string{"LUMARIS_DATABASE_PASSWORD="} + kDatabasePassword}));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    struct Stopped {
        ~Stopped() { lumaris({"stop"}); }
    } stopped;

    const std::string uri = "postgresql://" + listen + "/lumaris?user=lumaris";
    const auto workstation = [&](const std::string& name, const std::string& password) {
        return ProcessOptions{.machine = workstationDirectory(name),
                              .environment = {"LUMARIS_DATABASE_PASSWORD=" + password},
                              .captureErrors = true};
    };
    const Outcome intruder =
        run("lumaris", {"init", "--name", "PC9", "--workstation", "HQ", "--database", uri},
            workstation("PC9", "guessed"));
    EXPECT_EQ(intruder.exitCode, 1);
    EXPECT_THAT(intruder.output, HasSubstr("cannot reach the database server"));
    EXPECT_FALSE(std::filesystem::exists(workstationDirectory("PC9")));
    for (const char* name : {"PC1", "PC2"}) {
        const Outcome joined =
            run("lumaris", {"init", "--name", name, "--workstation", "HQ", "--database", uri},
                workstation(name, kDatabasePassword));
        ASSERT_EQ(joined.exitCode, 0) << name << joined.output;
    }

    Process one = Process::helper("deskAtWorkstation", {}, workstation("PC1", {}));
    Process two = Process::helper("deskAtWorkstation", {}, workstation("PC2", {}));
    ASSERT_EQ(one.readLine(), "ready");
    ASSERT_EQ(two.readLine(), "ready");
    const std::string claims = ask(one, "make Claims");
    EXPECT_EQ(ask(two, "has " + claims), "0");
    const std::string returns = ask(two, "make Returns");
    EXPECT_EQ(ask(one, "has " + returns), "0");
    // The workstations' identities are their own: the server's still log it on.
    const Outcome listed = lumaris({"admin", "workbasket", "list"});
    EXPECT_THAT(listed.output, HasSubstr("Claims"));
    EXPECT_THAT(listed.output, HasSubstr("Returns"));

    // The database server stopped under running programs: each call says that the database failed, and
    // the first after the server is back finds it again, with all that was done.
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    const std::string failed = std::to_string(toNumber(Code::DatabaseFailed));
    EXPECT_EQ(ask(one, "has " + claims), failed);
    EXPECT_EQ(ask(one, "has " + claims), failed);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    EXPECT_EQ(ask(one, "has " + claims), "0");
    EXPECT_EQ(ask(two, "has " + claims), "0");

    for (const char* name : {"PC1", "PC2"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator{workstationDirectory(name)}) {
            if (!entry.is_regular_file() || entry.path().filename() == "settings.ini")
                continue;
            std::ifstream file{entry.path(), std::ios::binary};
            const std::string contents{std::istreambuf_iterator<char>{file}, {}};
            EXPECT_EQ(contents.find(kDatabasePassword), std::string::npos) << entry.path();
        }
    }
}

TEST(OfficeServer, AClusterOnlyAServerMakesAndAnAddressThatCannotBeIsRefused)
{
    for (const kernel::Arguments& arguments :
         {kernel::Arguments{"init", "--database", "postgresql"},
          kernel::Arguments{"init", "--workstation", "HQ", "--database", "postgresql"},
          kernel::Arguments{"init", "--server", "--database", "postgresql", "--listen", "127.0.0.1:70000"},
          kernel::Arguments{"init", "--server", "--database", "postgresql", "--listen", "a'b"}}) {
        const Outcome refused = lumaris(arguments);
        EXPECT_EQ(refused.exitCode, 2) << arguments.back();
        EXPECT_FALSE(std::filesystem::exists(serverDirectory())) << arguments.back();
    }
}

} // namespace
} // namespace lumaris::test
