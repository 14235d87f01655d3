// A server that keeps the office's folder database in a PostgreSQL cluster of its own, made by
// `lumaris init`, started and stopped with the machine.
#include "outside/postgres/cluster.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/file.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/support/reserved_port.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include <gmock/gmock.h>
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
    const ReservedPort port;
    const std::string listen = port.address();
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
    // The server's checker of tables and indexes, which only the superuser may install, is the role's.
    {
        sqlite::Database asRole{postgres::connect(overTcp.connection, overTcp.password)};
        EXPECT_EQ(
            asRole.value("SELECT count(DISTINCT proname) FROM pg_proc WHERE proname IN ('verify_heapam', "
                         "'bt_index_parent_check') AND has_function_privilege(oid, 'EXECUTE')"),
            2);
        // A workstation that has gone down lets go of what its sessions hold once the server finds it gone.
        EXPECT_EQ(asRole.value<std::string>("SELECT current_setting('tcp_keepalives_idle')"), "60");
    }
    const Reach refused[] = {
        {"postgresql://" + listen + "/lumaris?user=lumaris", "wrong"},
        {"postgresql://" + listen + "/postgres?user=lumaris", kDatabasePassword},
        {"postgresql:///postgres?user=lumaris_cluster&port=" + std::to_string(port.number()) +
             "&host=" + socket,
         ""},
        {"postgresql:///lumaris?user=lumaris_cluster&port=" + std::to_string(port.number()) +
             "&host=" + socket,
         ""},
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

/// "0", or the code and what the reply says: the holder's number or the other machine.
std::string answerOf(Code code, const oim::Reply& reply)
{
    std::string answer = std::to_string(toNumber(code));
    if (code == Code::ItemHeld)
        answer += std::string{" "} + reply.as<oim::Holder>()->szUserNumber;
    else if (code == Code::LoggedOnElsewhere)
        answer += " " + reply.text();
    return answer;
}

u16 adminNumber()
{
    LmsStatus status;
    u16 number = 0;
    requireOk(oim::findUser(kAdmin, number, &status));
    return number;
}

/// A clerk's programs on a workstation, logged on as ADMIN, or with an argument as the system alone: "make
/// NAME" makes a workbasket and answers its id, "document" a document, "has ID" answers the code with which
/// the item manager looks the item up, "open ID" opens it for update and keeps it open, "save ID" changes
/// what it opened so and saves it, "number" answers ADMIN's number, and "seat" logs him on for this machine
/// alone.
HELPER_PROCESS(deskAtWorkstation)
{
    joinOffice(arguments.empty() ? kAdmin : "");
    tellParent("ready");
    std::optional<oim::ClassId> held;
    std::map<std::string, oim::ItemHandle> opened;
    for (std::string line = awaitParent(); !line.empty(); line = awaitParent()) {
        oim::Reply reply;
        if (line.starts_with("make ")) {
            tellParent(std::string{makeWorkbasket(line.substr(5)).view()});
        } else if (line == "document") {
            if (!held)
                held = makeClass("HELD", {makeAttribute("TAG")});
            tellParent(std::string{makeDocument(*held).view()});
        } else if (line.starts_with("has ")) {
            tellParent(std::to_string(toNumber(callOim(OIMGETITEMTYPE, ItemId::fromText(line.substr(4))))));
        } else if (line.starts_with("open ")) {
            const ItemId item = ItemId::fromText(line.substr(5));
            const Code code = reply.call(OIMOPENITEM, item, oim::ItemAccess::Update);
            if (code == Code::Ok)
                opened[line.substr(5)] = reply.aux();
            tellParent(answerOf(code, reply));
        } else if (line.starts_with("save ")) {
            const oim::ItemHandle handle = opened.at(line.substr(5));
            Code code =
                reply.call(OIMCHANGEINDEXCLASS, handle, infoOf(ItemId::fromText(line.substr(5))).usClass);
            if (code == Code::Ok)
                code = reply.call(OIMSAVEITEM, handle);
            tellParent(answerOf(code, reply));
        } else if (line == "number") {
            tellParent(std::to_string(adminNumber()));
        } else if (line == "seat") {
            const Code code =
                reply.call(OIMLOGON, oim::kDefaultDatabase, oim::kSystemName, kAdmin,
                           std::to_string(adminNumber()).c_str(), oim::kLogonShared | oim::kLogonOneMachine);
            tellParent(answerOf(code, reply));
        }
    }
    return 0;
}

std::string ask(Process& desk, const std::string& line)
{
    desk.writeLine(line);
    return desk.readLine();
}

/// The workstation's programs, which reach the folder database with what its settings hold.
ProcessOptions atWorkstation(const std::string& name, const std::string& password = {})
{
    return {.machine = workstationDirectory(name),
            .environment = {"LUMARIS_DATABASE_PASSWORD=" + password},
            .captureErrors = true};
}

/// A running server HQ with a cluster of its own on the port, and its workstations PC1 and PC2. Answers the
/// URI by which workstations reach the folder database.
std::string makeOffice(const ReservedPort& port)
{
    if (geteuid() == 0 && run("setfacl", {"-m", "u:postgres:x", scratchDirectory()}).exitCode != 0)
        throw std::runtime_error{"the database server cannot reach the test's directory"};
    const std::string listen = port.address();
    const Outcome made =
        run("lumaris", {"init", "--name", "HQ", "--server", "--database", "postgresql", "--listen", listen},
            onTheServer({std::string{"LUMARIS_DATABASE_PASSWORD="} + kDatabasePassword}));
    if (made.exitCode != 0 || lumaris({"start"}).exitCode != 0)
        throw std::runtime_error{"no server: " + made.output};
    const std::string uri = "postgresql://" + listen + "/lumaris?user=lumaris";
    for (const char* name : {"PC1", "PC2"}) {
        const Outcome joined =
            run("lumaris", {"init", "--name", name, "--workstation", "HQ", "--database", uri},
                atWorkstation(name, kDatabasePassword));
        if (joined.exitCode != 0)
            throw std::runtime_error{std::string{name} + ": " + joined.output};
    }
    return uri;
}

/// A test that fails half-way leaves no server running in a directory that is about to go.
struct OfficeStopped {
    ~OfficeStopped() { lumaris({"stop"}); }
};

TEST(Office, ItsWorkstationsFindTheServersFolderDatabaseSeeEachOthersChangesAndOutlastItsStop)
{
    const ReservedPort port;
    const OfficeStopped stopped;
    const std::string uri = makeOffice(port);
    const Outcome intruder =
        run("lumaris", {"init", "--name", "PC9", "--workstation", "HQ", "--database", uri},
            atWorkstation("PC9", "guessed"));
    EXPECT_EQ(intruder.exitCode, 1);
    EXPECT_THAT(intruder.output, HasSubstr("cannot reach the database server"));
    EXPECT_FALSE(std::filesystem::exists(workstationDirectory("PC9")));

    Process one = Process::helper("deskAtWorkstation", {}, atWorkstation("PC1"));
    Process two = Process::helper("deskAtWorkstation", {}, atWorkstation("PC2"));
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

TEST(Office, WhatOneWorkstationHoldsTheOtherCannotHaveUntilItsHolderIsKilled)
{
    const ReservedPort port;
    const OfficeStopped stopped;
    makeOffice(port);
    Process first = Process::helper("deskAtWorkstation", {}, atWorkstation("PC1"));
    Process second = Process::helper("deskAtWorkstation", {"system"}, atWorkstation("PC2"));
    ASSERT_EQ(first.readLine(), "ready");
    ASSERT_EQ(second.readLine(), "ready");
    const std::string document = ask(first, "document");
    const std::string held = std::to_string(toNumber(Code::ItemHeld)) + " " + ask(first, "number");
    const std::string elsewhere = std::to_string(toNumber(Code::LoggedOnElsewhere));
    ASSERT_EQ(ask(first, "seat"), "0");
    ASSERT_EQ(ask(first, "open " + document), "0");

    EXPECT_EQ(ask(second, "open " + document), held);
    EXPECT_EQ(ask(second, "seat"), elsewhere + " PC1");
    EXPECT_EQ(ask(first, "open " + document), "0") << "its own holder may open it again";

    // What a killed holder had is freed once the server has seen his session end.
    first.kill();
    EXPECT_TRUE(eventually([&] { return ask(second, "seat") == "0"; }));
    EXPECT_EQ(ask(second, "open " + document), "0");
    Process again = Process::helper("deskAtWorkstation", {"system"}, atWorkstation("PC1"));
    ASSERT_EQ(again.readLine(), "ready");
    EXPECT_EQ(ask(again, "open " + document), held);
    EXPECT_EQ(ask(again, "seat"), elsewhere + " PC2");
}

// The server's restart ends the sessions that held the items. A workstation that comes back after another
// has taken its item may change it no more, and what it takes back is its own again.
TEST(Office, AHolderWhoseItemWasTakenWhileTheServerRestartedCannotSaveIt)
{
    const ReservedPort port;
    const OfficeStopped stopped;
    makeOffice(port);
    Process first = Process::helper("deskAtWorkstation", {}, atWorkstation("PC1"));
    Process second = Process::helper("deskAtWorkstation", {}, atWorkstation("PC2"));
    ASSERT_EQ(first.readLine(), "ready");
    ASSERT_EQ(second.readLine(), "ready");
    const std::string taken = ask(first, "document");
    const std::string kept = ask(first, "document");
    const std::string held = std::to_string(toNumber(Code::ItemHeld)) + " " + ask(first, "number");
    ASSERT_EQ(ask(first, "open " + taken), "0");
    ASSERT_EQ(ask(first, "open " + kept), "0");

    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    ASSERT_EQ(ask(second, "open " + taken), "0");
    EXPECT_EQ(ask(first, "save " + taken), held);
    EXPECT_EQ(ask(first, "save " + kept), "0");
    EXPECT_EQ(ask(second, "open " + kept), held);
    EXPECT_EQ(ask(second, "save " + taken), "0");
    EXPECT_EQ(ask(first, "open " + taken), held) << "nor can it open the item again";
    EXPECT_EQ(ask(first, "save " + taken), held);
}

constexpr size_t kPlaces = 3;
constexpr size_t kShuffledItems = 100;

/// On the first workstation: three workbaskets of one workflow, a folder for each, the items in the first
/// of both, and one more item for which all contend. Answers all their ids on one line, in that order.
HELPER_PROCESS(furnishShuffle)
{
    joinOffice(kAdmin);
    const oim::ClassId kind = makeClass("SHUFFLED", {makeAttribute("SERIAL")});
    std::vector<ItemId> ids;
    for (size_t place = 0; place < kPlaces; ++place)
        ids.push_back(makeWorkbasket("Shuffle " + std::to_string(place)));
    const oim::WorkflowId flow = makeWorkflow("Shuffle", {ids.begin(), ids.end()});
    for (size_t place = 0; place < kPlaces; ++place)
        ids.push_back(makeFolder(kind));
    ids.push_back(makeDocument(kind));
    for (size_t at = 0; at < kShuffledItems; ++at) {
        ids.push_back(makeDocument(kind));
        mustCall(OIMSTARTWORKFLOW, ids.back(), flow);
        putInWorkbasket(ids[0], ids.back());
        mustCall(OIMADDFOLDERITEM, ids[kPlaces], ids.back());
    }
    std::string line;
    for (const ItemId& id : ids)
        line += std::string{id.view()} + " ";
    tellParent(line);
    return 0;
}

std::vector<ItemId> idsOf(const kernel::Arguments& arguments)
{
    std::vector<ItemId> ids(arguments.size());
    std::ranges::transform(arguments, ids.begin(), ItemId::fromText);
    return ids;
}

/// Contends for the check-out of the lone item, then moves items between the places for ever, each in one
/// transaction that passes through a state in which the item is in no workbasket and no folder.
HELPER_PROCESS(shuffleAtWorkstation)
{
    joinOffice(kAdmin);
    const std::vector<ItemId> ids = idsOf(arguments);
    const ItemId& contested = ids[2 * kPlaces];
    tellParent("checkout " + std::to_string(toNumber(callOim(OIMCHECKOUTITEM, contested))));
    std::mt19937 random{std::random_device{}()};
    for (int round = 1;; ++round) {
        const ItemId item = ids[2 * kPlaces + 1 + random() % kShuffledItems];
        const size_t to = random() % kPlaces;
        if (!moveToPlace(ids, kPlaces, item, to))
            continue;
        if (round % 10 == 0)
            tellParent("working");
    }
}

/// Says where the items are: for each place, whether its workbasket and its folder hold the same items,
/// and how many.
HELPER_PROCESS(countShuffled)
{
    joinOffice(kAdmin);
    const std::vector<ItemId> ids = idsOf(arguments);
    std::string line;
    size_t total = 0;
    for (size_t place = 0; place < kPlaces; ++place) {
        std::vector<ItemId> inWorkbasket = contentsOf(ids[place]);
        std::vector<ItemId> inFolder = contentsOf(ids[kPlaces + place]);
        std::ranges::sort(inWorkbasket);
        std::ranges::sort(inFolder);
        line += inWorkbasket == inFolder ? "same " : "apart ";
        total += inWorkbasket.size();
    }
    tellParent(line + std::to_string(total));
    return 0;
}

TEST(Office, EightProcessesOnTwoWorkstationsNeverSplitLoseOrDoubleAnItemNorCheckOneOutTwice)
{
    const ReservedPort port;
    const OfficeStopped stopped;
    makeOffice(port);
    Process furnisher = Process::helper("furnishShuffle", {}, atWorkstation("PC1"));
    std::istringstream line{furnisher.readLine()};
    const kernel::Arguments ids{std::istream_iterator<std::string>{line}, {}};
    ASSERT_EQ(ids.size(), 2 * kPlaces + 1 + kShuffledItems);

    std::vector<Process> workers;
    for (int at = 0; at < 8; ++at)
        workers.push_back(
            Process::helper("shuffleAtWorkstation", ids, atWorkstation(at % 2 == 0 ? "PC1" : "PC2")));
    int checkedOut = 0;
    for (Process& worker : workers) {
        const std::string answer = worker.readLine();
        EXPECT_THAT(answer, ::testing::StartsWith("checkout "));
        checkedOut += answer == "checkout 0" ? 1 : 0;
    }
    EXPECT_EQ(checkedOut, 1);
    // Killed in the middle of their transactions, they leave each item in one place.
    for (Process& worker : workers) {
        EXPECT_EQ(worker.readLine(), "working");
        worker.kill();
    }
    EXPECT_EQ(Process::helper("countShuffled", ids, atWorkstation("PC2")).readLine(),
              "same same same " + std::to_string(kShuffledItems));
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
