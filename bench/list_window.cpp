// The list window: how the time to its first rows grows with the workbasket that it shows.
#include "bench/pair.h"
#include "outside/desktop-common/memory.h"
#include "outside/item-manager/settings.h"
#include "outside/list-window/list_object.h"
#include "platform/window/driver.h"
#include "platform/window/queue.h"
#include "tests/support/base_machine.h"
#include "tests/support/office.h"

namespace lumaris::bench {
namespace {

using namespace test;

constexpr win::MessageId kNotice = win::msg::kUser + 1;
constexpr win::WindowId kTableId = 100;

/// This thread's queue and its window that gets the lists' notices.
struct Desk {
    Desk()
    {
        startBaseMachine();
        oim::writeInitialSettings();
        win::registerClass("BenchOwner", {win::defaultProc});
        owner = win::createWindow({.className = "BenchOwner"});
    }

    win::Driver driver;
    win::MessageQueue queue;
    win::Window owner;
};

Desk& desk()
{
    static Desk shared;
    return shared;
}

ItemId makeWorkbasketOf(const std::string& database, int items)
{
    desk();
    mustCall(OIMCREATEDB, database.c_str(), "C:");
    logOnTo(database);
    const Office office = furnishOffice();
    mustCall(OIMSTARTTRANSACTION);
    const ItemId workbasket = makeWorkbasket("Full", static_cast<u32>(items) + 1);
    for (int number = 0; number < items; ++number)
        putInWorkbasket(workbasket, makeDocument(office.invoice, {{office.number, std::to_string(number)}}));
    mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    return workbasket;
}

/// The list fills on a thread of its own and sends this one nothing before its notice at the end, so a
/// wait for a message would often see the whole fill. The rows are looked at until there are some.
void awaitFirstRows(const win::Table& table)
{
    while (table.count() == 0)
        win::dispatchPending();
}

/// From the open to the moment when the list holds its first rows; the list is made before and ended after.
template <int kItems>
void openWorkbasket(benchmark::State& state)
{
    static const std::string database = "LIST" + std::to_string(kItems);
    static const ItemId workbasket = makeWorkbasketOf(database, kItems);
    logOnTo(database);
    const kernel::SegmentPtr<ListRecord> record{
        static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr))};
    for ([[maybe_unused]] auto iteration : state) {
        state.PauseTiming();
        *record = {};
        LobjCreate(desk().owner, 1, kNotice, record.get());
        win::dispatchUntil([&] { return record->list.alive(); });
        const win::Table table{record->list.child(kTableId)};
        state.ResumeTiming();

        LobjOpen(desk().owner, record->list, workbasket, ListDisplay::ListOnly, false, kNotice, record.get());
        awaitFirstRows(table);

        state.PauseTiming();
        const win::Window list = record->list;
        win::Frame::around(list).destroy();
        win::dispatchUntil([&] { return !list.alive(); });
        win::dispatchPending();
        state.ResumeTiming();
    }
}

const Pair workbasketOpen{"workbasket_open", 2, openWorkbasket<100'000>, openWorkbasket<100>};

} // namespace
} // namespace lumaris::bench
