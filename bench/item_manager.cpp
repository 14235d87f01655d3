// The item manager: how a search grows with the office, what routing costs beyond its commit, and what
// the item manager adds to a statement of the database server.
#include "bench/pair.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/settings.h"
#include "outside/postgres/cluster.h"
#include "outside/sqlite/database.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/process.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/support/reserved_port.h"

#include <algorithm>
#include <array>
#include <random>

#include <libpq-fe.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

using namespace test;

enum class Engine { Sqlite, Postgres };

/// A cluster of the machine's own, as a server's init makes it, keeps the folder databases. It stops
/// when the process ends.
void makeOwnCluster()
{
    static const ReservedPort port;
    // The server runs as a user of its own under root, and must reach the machine.
    if (geteuid() == 0 && run("setfacl", {"-m", "u:postgres:x", scratchDirectory()}).exitCode != 0)
        throw std::runtime_error{"the database server cannot reach the machine"};
    std::random_device random;
    const std::string password = std::to_string(random()) + std::to_string(random());
    if (const auto problem = postgres::makeCluster({"127.0.0.1", port.number()}, password))
        throw std::runtime_error{*problem};
    kernel::addExitRoutine([] { postgres::stopCluster(); });
    if (kernel::failed(oim::setDatabaseServer(postgres::localConnection())))
        throw std::runtime_error{"cannot name the database server in the settings"};
}

void startMachine(Engine engine = Engine::Sqlite)
{
    [[maybe_unused]] static const bool started = [engine] {
        startBaseMachine();
        if (engine == Engine::Postgres)
            makeOwnCluster();
        oim::writeInitialSettings();
        return true;
    }();
}

std::string databaseOf(int invoices)
{
    return "OFFICE" + std::to_string(invoices);
}

Office makeOffice(const char* database, int invoices, Engine engine = Engine::Sqlite)
{
    startMachine(engine);
    mustCall(OIMCREATEDB, database, "C:");
    logOnTo(database);
    const Office office = furnishOffice();
    const int batch = engine == Engine::Postgres ? 500 : invoices;
    for (int first = 0; first < invoices; first += batch) {
        mustCall(OIMSTARTTRANSACTION);
        for (int number = first; number < std::min(invoices, first + batch); ++number)
            makeDocument(office.invoice, {{office.number, std::to_string(number)}});
        mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    }
    return office;
}

/// One of invoices numbered from 0, kept in a database named for their count.
template <int kInvoices, Engine kEngine>
const Office& officeOf()
{
    static const Office office = makeOffice(databaseOf(kInvoices).c_str(), kInvoices, kEngine);
    return office;
}

/// Each search is for another invoice, so that no cache makes the large office look small.
template <int kInvoices, Engine kEngine = Engine::Sqlite>
void searchAmong(benchmark::State& state)
{
    const Office& office = officeOf<kInvoices, kEngine>();
    static std::minstd_rand random;
    logOnTo(databaseOf(kInvoices));
    oim::Reply reply;
    for ([[maybe_unused]] auto iteration : state) {
        oim::Criteria criteria;
        criteria.addClass(office.invoice).add(office.number, std::to_string(random() % kInvoices));
        reply.call(OIMSEARCH, oim::Filter{}, office.resultClass, criteria.bytes(), Bytes{},
                   oim::ListKind::Ids, nullptr, oim::Match::Exact);
        if (reply.aux() != 1)
            return state.SkipWithError("the search did not find its one invoice");
    }
}

struct Routing {
    static constexpr size_t kItems = 1000;

    explicit Routing(Engine engine)
    {
        const Office office = makeOffice(oim::kDefaultDatabase, 10'000, engine);
        logOnAs(kAdmin);
        mustCall(OIMSTARTTRANSACTION);
        workbaskets = {makeWorkbasket("Here", kItems), makeWorkbasket("There", kItems)};
        const oim::WorkflowId workflow = makeWorkflow("To and fro", workbaskets);
        while (items.size() < kItems) {
            items.push_back(makeDocument(office.invoice));
            mustCall(OIMSTARTWORKFLOW, items.back(), workflow);
            putInWorkbasket(workbaskets.back(), items.back());
        }
        mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    }

    std::vector<ItemId> workbaskets;
    std::vector<ItemId> items;
    size_t routed = 0;
};

template <Engine kEngine = Engine::Sqlite>
void routeOneItem(benchmark::State& state)
{
    static Routing routing{kEngine};
    for ([[maybe_unused]] auto iteration : state) {
        const size_t turn = routing.routed++;
        const ItemId& target = routing.workbaskets[turn / Routing::kItems % 2];
        mustCall(OIMSTARTTRANSACTION);
        mustCall(OIMROUTEWIPITEM, routing.items[turn % Routing::kItems], target, oim::Confirmed::No, i16{0});
        mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    }
}

void commitOneRow(benchmark::State& state)
{
    startMachine();
    static sqlite::Database database{*kernel::hostPath("C:\\REFERENCE.DB"),
                                     sqlite::OpenMode::CreateIfMissing};
    database.execute("CREATE TABLE IF NOT EXISTS commits (number INTEGER PRIMARY KEY)");
    for ([[maybe_unused]] auto iteration : state)
        database.run("INSERT INTO commits DEFAULT VALUES");
}

struct FinishConnection {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ClearResult {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

/// A session of the machine's own over the cluster's socket, in the schema of a folder database when
/// one is named.
std::unique_ptr<PGconn, FinishConnection> connectToOwnCluster(const std::string& schema = {})
{
    const std::string options = schema.empty() ? "" : "-c search_path=" + schema;
    const std::string uri = postgres::localConnection();
    const std::array<const char*, 3> keywords{"dbname", "options", nullptr};
    const std::array<const char*, 3> values{uri.c_str(), options.c_str(), nullptr};
    std::unique_ptr<PGconn, FinishConnection> connection{
        PQconnectdbParams(keywords.data(), values.data(), 1)};
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error{PQerrorMessage(connection.get())};
    return connection;
}

void prepare(PGconn* connection, const char* name, const char* sql, const std::vector<Oid>& types)
{
    const Result prepared{PQprepare(connection, name, sql, static_cast<int>(types.size()), types.data())};
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error{PQerrorMessage(connection)};
}

constexpr int kLayerInvoices = 10'000;
/// Where the server keeps the folder database of that office.
constexpr const char* kLayerSchema = "oim_office10000";

/// The statement of the item manager's search for a text of one class, with the parameters as it binds
/// them: numbers as 8-byte integers, texts as texts.
constexpr const char* kSearchStatement =
    "SELECT i.item, i.id FROM item_values v CROSS JOIN items i WHERE v.item = i.item AND v.attribute = $1 "
    "AND v.match_key = $2 AND v.value = $3 AND i.class = $4 AND i.type BETWEEN $5 AND $6 AND "
    "((2 << i.state) & $7) <> 0 AND i.suspended BETWEEN $8 AND $9";
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;

/// The item manager's search for an invoice of any kind, state and range of the office, sent over a
/// connection of its own.
void searchWithLibpqAlone(benchmark::State& state)
{
    const Office& office = officeOf<kLayerInvoices, Engine::Postgres>();
    static const auto connection = [] {
        auto made = connectToOwnCluster(kLayerSchema);
        prepare(made.get(), "search", kSearchStatement,
                {kInt8, kText, kText, kInt8, kInt8, kInt8, kInt8, kInt8, kInt8});
        return made;
    }();
    static std::minstd_rand random;
    const std::string attribute = std::to_string(office.number);
    const std::string classId = std::to_string(office.invoice);
    for ([[maybe_unused]] auto iteration : state) {
        const std::string number = std::to_string(random() % kLayerInvoices);
        const std::array<const char*, 9> values{
            attribute.c_str(), number.c_str(), number.c_str(), classId.c_str(), "1", "2", "65535", "0", "1"};
        const Result found{PQexecPrepared(connection.get(), "search", static_cast<int>(values.size()),
                                          values.data(), nullptr, nullptr, 0)};
        if (PQresultStatus(found.get()) != PGRES_TUPLES_OK || PQntuples(found.get()) != 1)
            return state.SkipWithError("the statement did not find its one invoice");
    }
}

/// A row changed and committed on its own, which the server writes to its disk before it answers.
void updateOneRowDurably(benchmark::State& state)
{
    startMachine(Engine::Postgres);
    static const auto connection = [] {
        auto made = connectToOwnCluster();
        const Result table{PQexec(made.get(), "CREATE TABLE IF NOT EXISTS reference_commits (id INTEGER "
                                              "PRIMARY KEY, n BIGINT NOT NULL); INSERT INTO "
                                              "reference_commits VALUES (1, 0) ON CONFLICT DO NOTHING")};
        if (PQresultStatus(table.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error{PQerrorMessage(made.get())};
        prepare(made.get(), "commit", "UPDATE reference_commits SET n = n + 1 WHERE id = 1", {});
        return made;
    }();
    for ([[maybe_unused]] auto iteration : state) {
        const Result updated{PQexecPrepared(connection.get(), "commit", 0, nullptr, nullptr, nullptr, 0)};
        if (PQresultStatus(updated.get()) != PGRES_COMMAND_OK)
            return state.SkipWithError(PQerrorMessage(connection.get()));
    }
}

const Pair itemSearch{"item_search", 2, searchAmong<1'000'000>, searchAmong<10'000>};
const Pair itemRoute{"item_route", 3, routeOneItem<>, commitOneRow};
const Pair itemSearchPg{"item_search_pg", 2, searchAmong<1'000'000, Engine::Postgres>,
                        searchAmong<10'000, Engine::Postgres>};
const Pair itemLayerPg{"item_layer_pg", 1.5, searchAmong<kLayerInvoices, Engine::Postgres>,
                       searchWithLibpqAlone};
const Pair itemRoutePg{"item_route_pg", 3, routeOneItem<Engine::Postgres>, updateOneRowDurably};

} // namespace
} // namespace lumaris::bench
