// The item manager: how a search grows with the office, and what routing costs beyond its commit.
#include "bench/pair.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/settings.h"
#include "outside/sqlite/database.h"
#include "platform/kernel/drive.h"
#include "tests/support/base_machine.h"
#include "tests/support/office.h"

#include <random>

namespace lumaris::bench {
namespace {

using namespace test;

void startMachine()
{
    [[maybe_unused]] static const bool started = [] {
        startBaseMachine();
        oim::writeInitialSettings();
        return true;
    }();
}

Office makeOffice(const char* database, int invoices)
{
    startMachine();
    mustCall(OIMCREATEDB, database, "C:");
    logOnTo(database);
    const Office office = furnishOffice();
    mustCall(OIMSTARTTRANSACTION);
    for (int number = 0; number < invoices; ++number)
        makeDocument(office.invoice, {{office.number, std::to_string(number)}});
    mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    return office;
}

/// Each search is for another invoice, so that no cache makes the large office look small.
template <int kInvoices>
void searchAmong(benchmark::State& state)
{
    static const std::string database = "OFFICE" + std::to_string(kInvoices);
    static const Office office = makeOffice(database.c_str(), kInvoices);
    static std::minstd_rand random;
    logOnTo(database);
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

    Routing()
    {
        const Office office = makeOffice(oim::kDefaultDatabase, 10'000);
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

void routeOneItem(benchmark::State& state)
{
    static Routing routing;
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

const Pair itemSearch{"item_search", 2, searchAmong<1'000'000>, searchAmong<10'000>};
const Pair itemRoute{"item_route", 3, routeOneItem, commitOneRow};

} // namespace
} // namespace lumaris::bench
