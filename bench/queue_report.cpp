// faxqlist's long form over the machine's fax lists, read through the queue library, with the text
// thrown away: one report of 10,000 entries against a hundred reports of 100, so that both print as
// many records and the ratio is that of the time per entry.
#include "fax/queuereport/queue_report.h"

#include "bench/pair.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/fax-facility/queue_file.h"
#include "outside/sqlite/database.h"
#include "platform/kernel/drive.h"

namespace lumaris::bench {
namespace {

constexpr size_t kLongList = 10'000;
constexpr size_t kShortList = 100;

// Written straight into the lists in one transaction, since a submission each would sync 10,000 times.
// The entries are shared among received, pending and sent.
bool fillLists(size_t entries)
{
    try {
        {
            faxfacility::FaxStore store;
        }
        sqlite::Database database{kernel::hostPath("C:\\LUMARIS\\FAX\\FAXQ.DB").valueOr(""),
                                  sqlite::OpenMode::Existing};
        sqlite::Transaction transaction{database};
        database.execute("DELETE FROM FAXQPEND; DELETE FROM FAXQSENT; DELETE FROM FAXQRECD;");
        for (i64 id = 1; id <= static_cast<i64>(entries); ++id) {
            const i64 time = 700'000'000 + id * 60;
            switch (id % 3) {
            case 0:
                database.run(
                    "INSERT INTO FAXQRECD (id, time, caller, pages, status, item) VALUES (?, ?, ?, ?, "
                    "0, ?)",
                    id, time, "5551001", id % 7 + 1, "ITEM");
                break;
            case 1:
                database.run(
                    "INSERT INTO FAXQPEND (id, name, dial, pages, due, time) VALUES (?, ?, ?, ?, ?, ?)", id,
                    "Invoices of the month", "5551002", id % 7 + 1, time + 60, time);
                break;
            default:
                database.run(
                    "INSERT INTO FAXQSENT (id, name, dial, pages, status, tries, time) VALUES (?, ?, ?, "
                    "?, 0, 1, ?)",
                    id, "Reminder", "5551003", id % 7 + 1, time);
            }
        }
        transaction.commit();
        return true;
    } catch (const sqlite::Error&) {
        return false;
    }
}

void report(size_t times)
{
    size_t printed = 0;
    for (size_t i = 0; i < times; ++i)
        fax::printQueueReport({LMXREPORT, LMXREADONE}, fax::ReportForm::Long,
                              [&printed](std::string_view text) { printed += text.size(); });
    benchmark::DoNotOptimize(printed);
}

void reportLumaris(benchmark::State& state)
{
    if (!fillLists(kLongList))
        return state.SkipWithError("the lists could not be filled");
    for ([[maybe_unused]] auto iteration : state)
        report(1);
}

void reportReference(benchmark::State& state)
{
    if (!fillLists(kShortList))
        return state.SkipWithError("the lists could not be filled");
    for ([[maybe_unused]] auto iteration : state)
        report(kLongList / kShortList);
}

const Pair queueReportPair{"queue_report", 1.3, reportLumaris, reportReference};

} // namespace
} // namespace lumaris::bench
