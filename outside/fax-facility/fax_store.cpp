#include "outside/fax-facility/fax_store.h"

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/ids.h"

#include <cstdio>

namespace lumaris::faxfacility {
namespace {

constexpr std::string_view kDatabase = "C:\\LUMARIS\\FAX\\FAXQ.DB";
constexpr u32 kLargestId = 0xFFFF;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS FAXQPEND (id INTEGER PRIMARY KEY, name TEXT NOT NULL, dial TEXT NOT NULL,
    pages INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 0, tries INTEGER NOT NULL DEFAULT 0,
    due INTEGER NOT NULL, time INTEGER NOT NULL, sending INTEGER NOT NULL DEFAULT 0,
    holder INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS FAXQSENT (id INTEGER PRIMARY KEY, name TEXT NOT NULL, dial TEXT NOT NULL,
    pages INTEGER NOT NULL, status INTEGER NOT NULL, tries INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS FAXQRECD (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, caller TEXT NOT NULL,
    pages INTEGER NOT NULL, status INTEGER NOT NULL, item TEXT NOT NULL);
)";

std::string databasePath()
{
    (void)kernel::makeDirectories(kFaxDirectory);
    return kernel::hostPath(kDatabase).valueOr("");
}

OutgoingFax outgoingOf(sqlite::Rows& rows)
{
    return {rows.get<u16>(0), rows.text(1),     rows.text(2),    rows.get<u16>(3),
            rows.get<u16>(4), rows.get<u16>(5), rows.integer(6), rows.integer(7)};
}

} // namespace

/// What "sending" says of a pending entry. A held entry belongs to its submitter until its files are whole:
/// no line takes it and no list shows it.
enum class FaxStore::Hold : u8 { Waits = 0, Sending = 1, Held = 2 };

std::string outboundId(u16 entry)
{
    char id[8];
    std::snprintf(id, sizeof id, "Q%05u", entry);
    return id;
}

void removeOutboundFiles(u16 entry)
{
    // Ids have one width, so the prefix is this fax's alone.
    const std::string prefix = outboundId(entry);
    for (const std::string& name : kernel::listDirectory(kOutboundDirectory).valueOr({}))
        if (name.starts_with(prefix))
            (void)kernel::deleteFile(std::string{kOutboundDirectory} + "\\" + name);
}

FaxStore::FaxStore() : database_(databasePath(), sqlite::OpenMode::CreateIfMissing)
{
    database_.execute(kSchema);
    // The lists of a machine made before entries were held lack the holder.
    if (database_.value("SELECT COUNT(*) FROM pragma_table_info('FAXQPEND') WHERE name = 'holder'")
            .value_or(0) == 0)
        database_.execute("ALTER TABLE FAXQPEND ADD COLUMN holder INTEGER NOT NULL DEFAULT 0");
}

u16 FaxStore::freeId()
{
    const auto taken = [this](i64 id) {
        return database_.exists(
            "SELECT 1 FROM FAXQPEND WHERE id = ?1 UNION ALL SELECT 1 FROM FAXQSENT WHERE id = ?1 "
            "UNION ALL SELECT 1 FROM FAXQRECD WHERE id = ?1",
            id);
    };
    const i64 highest =
        database_
            .value("SELECT MAX(id) FROM (SELECT id FROM FAXQPEND UNION ALL SELECT id FROM FAXQSENT "
                   "UNION ALL SELECT id FROM FAXQRECD)")
            .value_or(0);
    for (u32 step = 1; step <= kLargestId; ++step) {
        const i64 id = (highest + step - 1) % kLargestId + 1;
        if (!taken(id))
            return static_cast<u16>(id);
    }
    throw sqlite::Error{sqlite::ErrorKind::Full, "every fax id is taken"};
}

u16 FaxStore::submit(std::string_view name, std::string_view dial, u16 pages, i64 now)
{
    return enter(name, dial, pages, now, Hold::Waits);
}

u16 FaxStore::hold(std::string_view name, std::string_view dial, u16 pages, i64 now)
{
    return enter(name, dial, pages, now, Hold::Held);
}

u16 FaxStore::enter(std::string_view name, std::string_view dial, u16 pages, i64 now, Hold hold)
{
    sqlite::Transaction transaction{database_};
    const u16 id = freeId();
    database_.run("INSERT INTO FAXQPEND (id, name, dial, pages, due, time, sending, holder) VALUES (?, ?, ?, "
                  "?, ?, ?, ?, ?)",
                  id, name, dial, pages, now, now, toNumber(hold),
                  hold == Hold::Held ? kernel::currentProcessId() : 0);
    transaction.commit();
    return id;
}

void FaxStore::release(u16 id, i64 now)
{
    database_.run("UPDATE FAXQPEND SET sending = ?, due = ?, time = ? WHERE id = ? AND sending = ?",
                  toNumber(Hold::Waits), now, now, id, toNumber(Hold::Held));
}

void FaxStore::withdraw(u16 id)
{
    database_.run("DELETE FROM FAXQPEND WHERE id = ? AND sending = ?", id, toNumber(Hold::Held));
}

std::optional<OutgoingFax> FaxStore::takeDue(i64 now)
{
    sqlite::Transaction transaction{database_};
    auto rows = database_.query("SELECT id, name, dial, pages, status, tries, due, time FROM FAXQPEND "
                                "WHERE sending = ? AND status = 0 AND due <= ? ORDER BY due, id LIMIT 1",
                                toNumber(Hold::Waits), now);
    if (!rows.next())
        return std::nullopt;
    OutgoingFax fax = outgoingOf(rows);
    database_.run("UPDATE FAXQPEND SET sending = ? WHERE id = ?", toNumber(Hold::Sending), fax.id);
    transaction.commit();
    return fax;
}

void FaxStore::finish(const OutgoingFax& fax, bool sent, u16 status, i64 now, const std::vector<i64>& retries)
{
    sqlite::Transaction transaction{database_};
    const u16 tries = static_cast<u16>(fax.tries + 1);
    if (sent) {
        database_.run("DELETE FROM FAXQPEND WHERE id = ?", fax.id);
        database_.run(
            "INSERT INTO FAXQSENT (id, name, dial, pages, status, tries, time) VALUES (?, ?, ?, ?, 0, ?, ?)",
            fax.id, fax.name, fax.dial, fax.pages, tries, now);
    } else if (tries <= retries.size()) {
        database_.run("UPDATE FAXQPEND SET sending = ?, tries = ?, due = ? WHERE id = ?",
                      toNumber(Hold::Waits), tries, now + retries[tries - 1], fax.id);
    } else {
        // It stays pending with its last status, so that it shows as given up.
        database_.run("UPDATE FAXQPEND SET sending = ?, tries = ?, status = ? WHERE id = ?",
                      toNumber(Hold::Waits), tries, status == 0 ? 1 : status, fax.id);
    }
    transaction.commit();
}

void FaxStore::resumeInterrupted()
{
    database_.run("UPDATE FAXQPEND SET sending = ? WHERE sending = ?", toNumber(Hold::Waits),
                  toNumber(Hold::Sending));
}

std::vector<u16> FaxStore::withdrawOrphans()
{
    sqlite::Transaction transaction{database_};
    std::vector<u16> orphans;
    for (auto rows =
             database_.query("SELECT id, holder FROM FAXQPEND WHERE sending = ?", toNumber(Hold::Held));
         rows.next();)
        if (!kernel::isProcessAlive(rows.get<kernel::ProcessId>(1)))
            orphans.push_back(rows.get<u16>(0));
    for (const u16 id : orphans)
        database_.run("DELETE FROM FAXQPEND WHERE id = ?", id);
    transaction.commit();
    return orphans;
}

std::vector<u16> FaxStore::forgetEndedBefore(i64 cutoff)
{
    sqlite::Transaction transaction{database_};
    // A fax whose control block lost its time has none, and stays.
    std::vector<u16> sent =
        database_.column<u16>("SELECT id FROM FAXQSENT WHERE time > 0 AND time < ?", cutoff);
    database_.run("DELETE FROM FAXQSENT WHERE time > 0 AND time < ?", cutoff);
    database_.run("DELETE FROM FAXQRECD WHERE time > 0 AND time < ?", cutoff);
    transaction.commit();
    return sent;
}

std::optional<i64> FaxStore::nextDue()
{
    return database_.value("SELECT MIN(due) FROM FAXQPEND WHERE sending = ? AND status = 0",
                           toNumber(Hold::Waits));
}

std::optional<OutgoingFax> FaxStore::find(FaxList list, u16 id)
{
    auto rows =
        list == FaxList::Pending
            ? database_.query("SELECT id, name, dial, pages, status, tries, due, time FROM FAXQPEND "
                              "WHERE id = ? AND sending != ?",
                              id, toNumber(Hold::Held))
            : database_.query(
                  "SELECT id, name, dial, pages, status, tries, 0, time FROM FAXQSENT WHERE id = ?", id);
    if (!rows.next())
        return std::nullopt;
    return outgoingOf(rows);
}

std::optional<FaxStore::Hold> FaxStore::holdOf(u16 id)
{
    const auto sending = database_.value("SELECT sending FROM FAXQPEND WHERE id = ?", id);
    if (!sending)
        return std::nullopt;
    return static_cast<Hold>(*sending);
}

Change FaxStore::resubmit(FaxList list, u16 id, std::optional<std::string_view> dial, i64 now)
{
    sqlite::Transaction transaction{database_};
    if (list != FaxList::Pending)
        return database_.exists("SELECT 1 FROM FAXQSENT WHERE id = ?", id) ? Change::NothingToDo
                                                                           : Change::Missing;
    const std::optional<Hold> hold = holdOf(id);
    if (!hold || *hold == Hold::Held)
        return Change::Missing;
    if (*hold == Hold::Sending)
        return Change::BeingSent;
    if (!dial && database_.value("SELECT status FROM FAXQPEND WHERE id = ?", id).value_or(0) == 0)
        return Change::NothingToDo;
    if (dial)
        database_.run("UPDATE FAXQPEND SET dial = ? WHERE id = ?", *dial, id);
    database_.run("UPDATE FAXQPEND SET status = 0, tries = 0, due = ? WHERE id = ?", now, id);
    transaction.commit();
    return Change::Done;
}

Change FaxStore::remove(FaxList list, u16 id)
{
    sqlite::Transaction transaction{database_};
    if (list == FaxList::Pending) {
        const std::optional<Hold> hold = holdOf(id);
        if (!hold || *hold == Hold::Held)
            return Change::Missing;
        if (*hold == Hold::Sending)
            return Change::BeingSent;
        database_.run("DELETE FROM FAXQPEND WHERE id = ?", id);
    } else {
        if (!database_.exists("SELECT 1 FROM FAXQSENT WHERE id = ?", id))
            return Change::Missing;
        database_.run("DELETE FROM FAXQSENT WHERE id = ?", id);
    }
    transaction.commit();
    return Change::Done;
}

u16 FaxStore::recordReceived(const ReceivedFax& fax)
{
    sqlite::Transaction transaction{database_};
    const u16 id = freeId();
    database_.run("INSERT INTO FAXQRECD (id, time, caller, pages, status, item) VALUES (?, ?, ?, ?, ?, ?)",
                  id, fax.time, fax.caller, fax.pages, fax.status, fax.item);
    transaction.commit();
    return id;
}

std::vector<OutgoingFax> FaxStore::pending()
{
    std::vector<OutgoingFax> all;
    for (auto rows = database_.query("SELECT id, name, dial, pages, status, tries, due, time FROM FAXQPEND "
                                     "WHERE sending != ? ORDER BY id",
                                     toNumber(Hold::Held));
         rows.next();)
        all.push_back(outgoingOf(rows));
    return all;
}

std::vector<OutgoingFax> FaxStore::sent()
{
    std::vector<OutgoingFax> all;
    for (auto rows = database_.query(
             "SELECT id, name, dial, pages, status, tries, 0, time FROM FAXQSENT ORDER BY id");
         rows.next();)
        all.push_back(outgoingOf(rows));
    return all;
}

std::vector<ReceivedFax> FaxStore::received()
{
    std::vector<ReceivedFax> all;
    for (auto rows =
             database_.query("SELECT id, time, caller, pages, status, item FROM FAXQRECD ORDER BY id");
         rows.next();)
        all.push_back({rows.get<u16>(0), rows.integer(1), rows.text(2), rows.get<u16>(3), rows.get<u16>(4),
                       rows.text(5)});
    return all;
}

} // namespace lumaris::faxfacility
