// Eight processes import, edit, read and route documents while the object server and the workers
// themselves are killed at random; afterwards every acknowledged import and commit is there with its pels,
// every item's object opens, and both databases pass SQLite's integrity check.
//
// SOAK_SECONDS sets how long it runs (`make soak`); without it, a short form that CI runs. Each worker
// announces what it is about to do before it does it and acknowledges what it did, so that the test knows
// which of several contents a half-done change may have left.
#include "outside/item-manager/criteria.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/support/reserved_port.h"
#include "tests/whole/lookup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

constexpr int kWorkers = 8;
constexpr int kStepsPerLife = 30;
/// Every kill of the object server ends a few lives of each worker while it is away, so a long soak
/// goes through many thousands. This only keeps the seeds of all lives apart.
constexpr int kMostLivesPerWorker = 1'000'000;
constexpr int kShortRounds = 12;
constexpr int kAcksPerRound = 6;
constexpr const char* kRouted = "Soak";
/// An invoice's number is its first seed, in this many digits, so that the invoices can be found in
/// searches that each stay below the item manager's cap.
constexpr size_t kNumberDigits = 10;

std::string officeDirectory()
{
    return scratchDirectory() + "/office";
}

ProcessOptions onTheOffice()
{
    return {.machine = officeDirectory(), .environment = {"LUMARIS_PASSWORD=secret"}, .captureErrors = false};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    ProcessOptions options = onTheOffice();
    options.captureErrors = true;
    return run("lumaris", arguments, options);
}

imaging::Raster pelsFor(u32 seed)
{
    return samplePels(seed, {96, 64, 1});
}

std::string numberFor(u32 seed)
{
    std::string digits = std::to_string(seed);
    return std::string(kNumberDigits - digits.size(), '0') + digits;
}

ItemId workbasketNamed(std::string_view name)
{
    return named<ItemId, oim::WorkbasketInfo>(OIMENUMERATEWORKBASKETS, OIMGETWORKBASKETINFO, name)
        .value_or(ItemId{});
}

oim::ClassId invoiceClass()
{
    return named<oim::ClassId, oim::ClassInfo>(OIMENUMERATECLASSES, OIMGETCLASSINFO, "INVOICE").value_or(0);
}

oim::AttrId numberAttribute()
{
    return named<oim::AttrId, oim::AttrInfo>(OIMENUMERATEATTRS, OIMGETATTRINFO, "NUMBER").value_or(0);
}

/// An item that is in the workbasket already is left there, which is a success too.
void route(const ItemId& workbasket, const ItemId& item)
{
    const Code code = callOim(OIMADDWORKBASKETITEM, workbasket, item, i16{0}, oim::Confirmed::Yes);
    requireOk(code == Code::AlreadyInWorkbasket ? Code::Ok : code);
}

/// In an office the database server is killed too, and every call answers this while it is away.
const std::string kDatabaseGone =
    "the item manager answered " + std::to_string(toNumber(Code::DatabaseFailed));

/// arguments: the worker's number and its life's, and "office" when the database server may go. Ends
/// with 2 at the first failure, as when a server went.
HELPER_PROCESS(soakWorker)
{
    const bool databaseMayGo = arguments.size() > 2 && arguments[2] == "office";
    tellParent("pid " + std::to_string(::getpid()));
    const u32 base = (parseNumber<u32>(arguments.at(0)).value_or(0) * kMostLivesPerWorker +
                      parseNumber<u32>(arguments.at(1)).value_or(0)) *
                     kStepsPerLife * 2;
    try {
        joinOffice();
        const ItemId inbox = workbasketNamed("ADMIN Inbox");
        const ItemId routed = workbasketNamed(kRouted);
        const oim::ClassId invoice = invoiceClass();
        const oim::AttrId number = numberAttribute();
        struct Mine {
            HOBJ object;
            ItemId item;
            u32 seed;
        };
        std::vector<Mine> mine;
        for (u32 step = 0; step < kStepsPerLife; ++step) {
            const u32 seed = base + 2 * step;
            const HOBJ object = storeDocument(kTiffClass, {pelsFor(seed)});
            const ItemId item = makeDocument(
                invoice, {{number, numberFor(seed)}, {oim::kAttrObject, std::to_string(object)}});
            putInWorkbasket(inbox, item);
            tellParent("import " + std::to_string(object) + ' ' + std::string{item.view()} + ' ' +
                       std::to_string(seed));
            mine.push_back({object, item, seed});

            Mine& other = mine[(step * 7) % mine.size()];
            if (readDocument(other.object) != Pages{pelsFor(other.seed)})
                tellParent("bad read " + std::to_string(other.object));
            if (step % 2 == 1) {
                const u32 edit = seed + 1;
                tellParent("try " + std::to_string(other.object) + ' ' + std::to_string(edit));
                Document document{other.object};
                if (document.replace(pelsFor(edit), 1) != Code::Ok || document.close() != Code::Ok)
                    return 2;
                other.seed = edit;
                tellParent("commit " + std::to_string(other.object) + ' ' + std::to_string(edit));
            } else {
                tellParent("try-route " + std::string{other.item.view()});
                route(routed, other.item);
                tellParent("route " + std::string{other.item.view()});
            }
        }
    } catch (const Refusal& refusal) {
        // The item manager is never killed, so what it refuses is a fault and not an outage, unless the
        // database server has gone.
        if (!databaseMayGo || refusal.what() != kDatabaseGone)
            tellParent(std::string{"refused: "} + refusal.what());
        return 2;
    } catch (const std::exception& failure) {
        std::cerr << "worker failed: " << failure.what() << '\n';
        return 2;
    }
    return 0;
}

/// arguments: the program whose processes get `kill -9`.
HELPER_PROCESS(killProgram)
{
    kernel::attachToMachine();
    for (const kernel::ProcessInfo& process : kernel::runningProcesses())
        if (equalsIgnoringCase(process.program, arguments.at(0)) &&
            !kernel::failed(kernel::killProcess(process.id)))
            kernel::waitForProcessEnd(process.id);
    return 0;
}

/// Every invoice whose number ends in `digits`, found in searches that are each too small to be capped.
void collectInvoices(oim::ClassId invoice, oim::AttrId number, const std::string& digits,
                     std::vector<ItemId>& items)
{
    oim::Criteria criteria;
    criteria.addClass(invoice).add(number, '%' + digits);
    oim::Reply hits;
    const Code code = hits.call(OIMSEARCH, oim::Filter{}, oim::ClassId{0}, criteria.bytes(), Bytes{},
                                oim::ListKind::Ids, kernel::SemaphoreHandle{}, oim::Match::Pattern);
    if (code == Code::HitsCapped && digits.size() < kNumberDigits) {
        for (char digit = '0'; digit <= '9'; ++digit)
            collectInvoices(invoice, number, digit + digits, items);
        return;
    }
    requireOk(code);
    items.insert(items.end(), hits.list<ItemId>().begin(), hits.list<ItemId>().end());
}

/// What is wrong with one line of the ledger, or nothing.
std::string checkEntry(const std::string& line, const ItemId& routed, std::set<HOBJ>& checked)
{
    std::istringstream words{line};
    std::string first;
    std::string text;
    words >> first >> text;
    const ItemId item = ItemId::fromText(text);
    if (first == "routed")
        return workbasketOf(item) == routed ? "" : "not routed " + text;
    if (!itemExists(item) || valueOf(item, oim::kAttrObject) != first)
        return "lost item " + text;

    const HOBJ object = parseNumber<HOBJ>(first).value_or(0);
    checked.insert(object);
    const Pages pages = readDocument(object);
    for (u32 seed = 0; words >> seed;) {
        if (pages == Pages{pelsFor(seed)})
            return "";
    }
    return "wrong pels " + first;
}

/// Reads lines `OBJECT ITEM SEED...` and `routed ITEM`, and writes a line for each thing amiss, then how
/// many objects it has read.
HELPER_PROCESS(checkLedger)
{
    joinOffice();
    const ItemId routed = workbasketNamed(kRouted);
    std::set<HOBJ> checked;
    for (std::string line = awaitParent(); !line.empty(); line = awaitParent()) {
        try {
            if (const std::string problem = checkEntry(line, routed, checked); !problem.empty())
                tellParent(problem);
        } catch (const std::exception& failure) {
            tellParent(line + ": " + failure.what());
        }
    }
    const size_t acknowledged = checked.size();

    // Every item, acknowledged or not, has its object, with pages.
    std::vector<ItemId> items;
    collectInvoices(invoiceClass(), numberAttribute(), "", items);
    for (const ItemId& item : items) {
        const auto object = parseNumber<HOBJ>(valueOf(item, oim::kAttrObject));
        try {
            if (!object)
                tellParent("no object for " + item.text());
            else if (checked.insert(*object).second && readDocument(*object).empty())
                tellParent("empty object " + std::to_string(*object));
        } catch (const std::exception& failure) {
            tellParent("object of " + item.text() + ": " + failure.what());
        }
    }
    tellParent("read " + std::to_string(acknowledged) + " acknowledged objects of " +
               std::to_string(items.size()) + " items");
    return 0;
}

/// What the workers have acknowledged, and what they were about to change.
class Ledger {
public:
    void take(const std::string& line)
    {
        std::istringstream words{line};
        std::string kind;
        std::string first;
        words >> kind >> first;
        const std::lock_guard lock{mutex_};
        if (kind == "import") {
            std::string item;
            u32 seed = 0;
            words >> item >> seed;
            // An object or an item that is given out twice would make one import hide another.
            if (objects_.contains(first) || !items_.insert(item).second)
                problems_ += "given twice: " + line + '\n';
            objects_[first] = {item, {seed}};
            ++acks_;
        } else if (kind == "try" || kind == "commit") {
            u32 seed = 0;
            words >> seed;
            auto& seeds = objects_[first].seeds;
            if (kind == "commit")
                seeds.clear();
            seeds.insert(seed);
            acks_ += kind == "commit";
        } else if (kind == "route") {
            routed_.insert(first);
            ++acks_;
        } else if (kind != "try-route" && kind != "pid") {
            problems_ += line + '\n';
        }
    }

    int acks() const
    {
        const std::lock_guard lock{mutex_};
        return acks_;
    }

    std::string problems() const
    {
        const std::lock_guard lock{mutex_};
        return problems_;
    }

    size_t objects() const
    {
        const std::lock_guard lock{mutex_};
        return objects_.size();
    }

    /// For checkLedger.
    std::vector<std::string> lines() const
    {
        const std::lock_guard lock{mutex_};
        std::vector<std::string> lines;
        for (const auto& [object, entry] : objects_) {
            std::string line = object + ' ' + entry.item;
            for (const u32 seed : entry.seeds)
                line += ' ' + std::to_string(seed);
            lines.push_back(line);
        }
        for (const std::string& item : routed_)
            lines.push_back("routed " + item);
        return lines;
    }

private:
    struct Entry {
        std::string item;
        std::set<u32> seeds;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Entry> objects_;
    std::set<std::string> items_;
    std::set<std::string> routed_;
    int acks_ = 0;
    std::string problems_;
};

/// One worker after another in the same place, each started when the last has ended or was killed.
class Slot {
public:
    Slot(int number, Ledger& ledger, const kernel::Arguments& extra, ProcessOptions desk)
        : extra_(extra), desk_(std::move(desk)), thread_{[this, number, &ledger] { serve(number, ledger); }}
    {}
    ~Slot()
    {
        stop();
        thread_.join();
    }

    void kill()
    {
        const std::lock_guard lock{mutex_};
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
    }

    /// For a failure's message: the lives so far, and whether one runs.
    std::string state()
    {
        const std::lock_guard lock{mutex_};
        return std::to_string(life_) + (pid_ > 0 ? "+" : "");
    }

    void stop()
    {
        stopping_ = true;
        kill();
    }

private:
    void serve(int number, Ledger& ledger)
    {
        for (int life = 0; life < kMostLivesPerWorker && !stopping_; life = ++life_) {
            kernel::Arguments arguments{std::to_string(number), std::to_string(life)};
            arguments.insert(arguments.end(), extra_.begin(), extra_.end());
            Process worker = Process::helper("soakWorker", arguments, desk_);
            for (std::string line = worker.readLine(); !line.empty(); line = worker.readLine()) {
                if (line.starts_with("pid ")) {
                    const std::lock_guard lock{mutex_};
                    pid_ = parseNumber<int>(line.substr(4)).value_or(0);
                }
                if (stopping_)
                    kill();
                ledger.take(line);
            }
            {
                // Before the worker is reaped, after which its id may be another process's.
                const std::lock_guard lock{mutex_};
                pid_ = 0;
            }
            worker.wait();
        }
    }

    std::mutex mutex_;
    int pid_ = 0;
    std::atomic<int> life_ = 0;
    std::atomic<bool> stopping_ = false;
    const kernel::Arguments extra_;
    const ProcessOptions desk_;
    std::thread thread_;
};

std::vector<std::string> databasesOf(const std::string& directory)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator{directory})
        if (entry.is_regular_file() && entry.path().extension() == ".DB")
            files.push_back(entry.path().string());
    return files;
}

std::string integrityOf(const std::string& file)
{
    sqlite3* database = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return verdict;
}

TEST(Soak, ASecondMachineSetUpOnTheSameDatabaseServerLeavesTheOfficesFolderDatabaseAlone)
{
    const auto server = testDatabaseServer();
    if (!server)
        GTEST_SKIP() << "only a database server keeps one folder database for many machines";
    ASSERT_EQ(lumaris({"init", "--sample", "--database", *server}).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    const Outcome before = lumaris({"admin", "workbasket", "list"});
    ASSERT_EQ(before.exitCode, 0) << before.output;

    ProcessOptions other = onTheOffice();
    other.machine = scratchDirectory() + "/second";
    other.captureErrors = true;
    const Outcome second = run("lumaris", {"init", "--database", *server}, other);
    EXPECT_NE(second.exitCode, 0) << second.output;
    EXPECT_THAT(second.output, ::testing::HasSubstr("OimCreateDb")) << second.output;
    EXPECT_EQ(lumaris({"admin", "workbasket", "list"}).output, before.output);
    EXPECT_EQ(lumaris({"stop"}).exitCode, 0);
}

/// How a soak runs: where its workers run, and whether the database server is killed too. The machine of
/// the services is made and started.
struct Soaking {
    std::vector<ProcessOptions> desks; ///< worker i runs at the desk i modulo their number
    bool killsDatabaseServer = false;
};

/// `kill -9` of the cluster of the machine of the services, which its next start brings back.
void killDatabaseServer()
{
    std::ifstream lock{officeDirectory() + "/database/postmaster.pid"};
    pid_t server = 0;
    ASSERT_TRUE(lock >> server);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
}

void soak(const Soaking& how, bool databaseOnServer)
{
    const char* seconds = std::getenv("SOAK_SECONDS");
    const auto length = std::chrono::seconds{seconds ? std::atoi(seconds) : 0};
    const int rounds = seconds ? 1'000'000 : kShortRounds;
    const unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    SCOPED_TRACE("random seed " + std::to_string(seed));
    ASSERT_EQ(lumaris({"admin", "workbasket", "add", kRouted}).exitCode, 0);

    Ledger ledger;
    int serverKills = 0;
    int databaseKills = 0;
    int workerKills = 0;
    {
        const kernel::Arguments extra =
            how.killsDatabaseServer ? kernel::Arguments{"office"} : kernel::Arguments{};
        std::vector<std::unique_ptr<Slot>> slots;
        for (int i = 0; i < kWorkers; ++i)
            slots.push_back(std::make_unique<Slot>(i, ledger, extra, how.desks[i % how.desks.size()]));
        const auto end = std::chrono::steady_clock::now() + length;
        for (int round = 0;
             round < rounds && (round < kShortRounds || std::chrono::steady_clock::now() < end); ++round) {
            const int before = ledger.acks();
            ASSERT_TRUE(eventually([&] { return ledger.acks() >= before + kAcksPerRound; }))
                << "no progress after " << before << " acknowledgements; the workers' lives: " << [&] {
                       std::string lives;
                       for (const auto& slot : slots)
                           lives += slot->state() + ' ';
                       return lives;
                   }();
            // Each kind of kill comes early, so that even the short form has all.
            const bool killsObjectServer = round == 1 || (round > 1 && random() % 3 == 0);
            if (how.killsDatabaseServer && (round == 2 || (round > 2 && random() % 4 == 0))) {
                ++databaseKills;
                killDatabaseServer();
                ASSERT_EQ(lumaris({"start"}).exitCode, 0);
            } else if (killsObjectServer) {
                ++serverKills;
                Process::helper("killProgram", {"QORNOMSM"}, onTheOffice()).wait();
                ASSERT_EQ(lumaris({"start"}).exitCode, 0);
            } else {
                ++workerKills;
                slots[random() % kWorkers]->kill();
            }
        }
        for (const auto& slot : slots)
            slot->stop();
    }
    EXPECT_EQ(ledger.problems(), "");
    std::cout << ledger.acks() << " acknowledged, the object server killed " << serverKills << " times, "
              << "the database server " << databaseKills << " times and a worker " << workerKills
              << " times\n";

    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    Process checker = Process::helper("checkLedger", {}, how.desks.back());
    for (const std::string& line : ledger.lines())
        checker.writeLine(line);
    checker.endInput();
    std::string problems = checker.readAll();
    EXPECT_EQ(checker.wait(), 0);
    const size_t lastLine = problems.rfind('\n', problems.size() - 2) + 1;
    const std::string summary = problems.substr(lastLine);
    problems.resize(lastLine);
    EXPECT_EQ(problems, "");
    EXPECT_TRUE(summary.starts_with("read " + std::to_string(ledger.objects()) + " acknowledged objects"))
        << summary;
    EXPECT_GT(ledger.objects(), 0U);
    std::cout << summary;

    // A cluster of the machine's own stops with it.
    const Outcome check = lumaris({"admin", "database"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_THAT(check.output, ::testing::HasSubstr(databaseOnServer ? "PostgreSQL" : "SQLite"));
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    std::set<std::string> names;
    for (const std::string& file : databasesOf(officeDirectory())) {
        names.insert(std::filesystem::path{file}.filename().string());
        EXPECT_EQ(integrityOf(file), "ok") << file;
    }
    // The object catalog, and the folder database unless a server keeps it.
    EXPECT_TRUE(names.contains("OBJECTS.DB") && names.contains("QORTDB.DB") != databaseOnServer)
        << names.size();
}

TEST(Soak, AcknowledgedWorkSurvivesKillsOfServersAndClients)
{
    kernel::Arguments init{"init"};
    const auto server = testDatabaseServer();
    if (server)
        init.insert(init.end(), {"--database", *server});
    ASSERT_EQ(lumaris(init).exitCode, 0);
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    soak({.desks = {onTheOffice()}}, server.has_value());
}

/// The workers at two workstations of a server that keeps the folder database in a cluster of its own,
/// which is killed as well.
TEST(Soak, AcknowledgedWorkAtWorkstationsSurvivesKillsOfTheirServersDatabaseToo)
{
    constexpr const char* kDatabasePassword = "Soak7pw";
    const std::string withPassword = std::string{"LUMARIS_DATABASE_PASSWORD="} + kDatabasePassword;
    // Under root the database server runs as a user of its own, which must reach the machine's directory.
    if (geteuid() == 0) {
        ASSERT_EQ(run("setfacl", {"-m", "u:postgres:x", scratchDirectory()}).exitCode, 0);
    }
    const ReservedPort port;
    const std::string listen = port.address();
    ProcessOptions server = onTheOffice();
    server.environment.push_back(withPassword);
    server.captureErrors = true;
    const Outcome made =
        run("lumaris", {"init", "--name", "HQ", "--server", "--database", "postgresql", "--listen", listen},
            server);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // A test that fails half-way leaves no server running in a directory that is about to go.
    struct Stopped {
        ~Stopped() { lumaris({"stop"}); }
    } stopped;
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);

    std::vector<ProcessOptions> desks;
    for (const char* name : {"PC1", "PC2"}) {
        ProcessOptions desk = onTheOffice();
        desk.machine = scratchDirectory() + "/" + name;
        ProcessOptions joining = desk;
        joining.environment.push_back(withPassword);
        joining.captureErrors = true;
        const Outcome joined = run("lumaris",
                                   {"init", "--name", name, "--workstation", "HQ", "--database",
                                    "postgresql://" + listen + "/lumaris?user=lumaris"},
                                   joining);
        ASSERT_EQ(joined.exitCode, 0) << joined.output;
        ASSERT_EQ(run("lumaris", {"admin", "machine", "HQ", officeDirectory()}, joining).exitCode, 0);
        desks.push_back(desk);
    }
    soak({.desks = desks, .killsDatabaseServer = true}, true);
}

} // namespace
} // namespace lumaris::test
