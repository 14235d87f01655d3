/*
 * Runs searches against a working folder database and checks which items come back, in what order
 * and with which code. The tests build criteria as bytes, pass them through one search helper and
 * read the outcome from a reply that the next search overwrites, so hits and counts must be read
 * in between. Several tests change definitions or wake times over a second connection, as another
 * program would, and check that the next search notices. The others cover matching by text and by
 * value, the cap on hits, stopping a search and finding folders by their age. They run on an
 * SQLite file or on a PostgreSQL server and branch where the two differ.
 */
#include "outside/item-manager/settings.h"
#include "outside/item-manager/tests/fixture.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/testing.h"
#include "tests/support/eventually.h"

#include <atomic>
#include <thread>

namespace lumaris::test {
namespace {

class SearchTest : public ItemManagerTest {
protected:
    // The result folder class is fixed here, so a search with ListKind::ResultFolder makes its
    // folder in office_.resultClass. The nullptr stands where a caller could pass a semaphore that
    // stops the search. The code comes back unchecked, because many tests expect a refusal.
    Code search(Bytes criteria, ListKind kind = ListKind::Ids, Match match = Match::Pattern,
                Bytes system = {}, Filter filter = {})
    {
        return reply_.call(OIMSEARCH, filter, office_.resultClass, criteria, system, kind, nullptr, match);
    }

    // Copies the ids out of the reply, so the result stays valid after another search. It calls
    // list twice, which needs both calls to give views of the same storage.
    Ids hits() const { return {reply_.list<ItemId>().begin(), reply_.list<ItemId>().end()}; }

    ItemId makeWaitingInvoice();
    void searchAcrossAWakeAndAChangeOfType(const ItemId& waiting);

    /// The values of the invoices that a search for `text` finds.
    std::vector<std::string> found(AttrId attribute, const std::string& text, Match match = Match::Pattern)
    {
        // A search that fails is a failure here and not an empty result, so a test that expects no
        // values can't pass because of a refusal.
        requireOk(
            search(Criteria{}.addClass(office_.invoice).add(attribute, text).bytes(), ListKind::Ids, match));
        std::vector<std::string> values;
        // The values keep the order of the hits, and the callers compare that order too.
        for (const ItemId& hit : hits())
            values.push_back(valueOf(hit, attribute));
        return values;
    }

    // Holds the outcome of the latest search alone; hits(), aux() and id() all speak of that one.
    Reply reply_;
};

// Text matching has two modes. Pattern ignores case and takes % for any run of characters and _
// for one character; Exact takes the text as it stands, case included. A quote or a backslash has
// no special meaning to the caller in either mode.
TEST_F(SearchTest, AwkwardCharactersFindWhatTheyShouldAndNothingElse)
{
    // The values are picked as near misses of each other. "A_1" as a pattern also finds "AB1" and
    // "a_1", as an exact text only itself. The pattern a\_ finds a\b but not the value with two
    // backslashes, which has two characters after the first one. If the backslash escaped the
    // underscore, it would find neither.
    for (const char* number :
         {"A_1", "AB1", "a_1", "O'Neil", "50%", "500", "a\\b", "a\\\\b", "ab", "caf\x82", "' OR ''='"})
        invoice(number);
    const struct {
        const char* text;
        Match match;
        std::vector<std::string> expected;
    } cases[] = {
        {"A_1", Match::Pattern, {"A_1", "AB1", "a_1"}},
        {"A_1", Match::Exact, {"A_1"}},
        {"ab1", Match::Pattern, {"AB1"}},
        {"ab1", Match::Exact, {}},
        {"o'neil", Match::Pattern, {"O'Neil"}},
        {"' OR ''='", Match::Pattern, {"' OR ''='"}},
        {"%'%", Match::Pattern, {"O'Neil", "' OR ''='"}},
        {"50%", Match::Pattern, {"50%", "500"}},
        {"50%", Match::Exact, {"50%"}},
        {"a\\b", Match::Pattern, {"a\\b"}},
        {"a\\%", Match::Pattern, {"a\\b", "a\\\\b"}},
        {"a\\_", Match::Pattern, {"a\\b"}},
        {"%\\", Match::Pattern, {}},
        {"CAF\x90", Match::Pattern, {"caf\x82"}},
        {"caf_", Match::Pattern, {"caf\x82"}},
    };
    // Expected values stand in the order in which the invoices were made above, since
    // ElementsAre-like equality of vectors includes the order.
    for (const auto& row : cases)
        EXPECT_EQ(found(office_.number, row.text, row.match), row.expected) << row.text;
}

// In the Japanese code page some characters take two bytes, and the second byte may have the value
// of an ASCII sign. Matching must therefore go by characters and not by bytes.
class JapaneseSearchTest : public SearchTest {
    void install() override { kernel::setMachineCodePage(kernel::kJapaneseCodePage); }
};

TEST_F(JapaneseSearchTest, HalfACharacterIsNeitherAWildcardNorAValue)
{
    // Both values are a single character whose first byte is 83. The second byte is 5F, the code
    // of the underscore, in one and 5C, the code of the backslash, in the other.
    const std::string endsLikeUnderscore = "\x83\x5F";
    const std::string endsLikeBackslash = "\x83\x5C";
    invoice(endsLikeUnderscore);
    invoice(endsLikeBackslash);
    // If the trailing 5F were read as a wildcard, the pattern would stand for 83 and one more byte
    // and would find the other invoice as well.
    EXPECT_THAT(found(office_.number, endsLikeUnderscore), ElementsAre(endsLikeUnderscore));
    // If the 5C were read as an escape, it would take the meaning from the % after it and the
    // search would find nothing.
    EXPECT_THAT(found(office_.number, endsLikeBackslash + "%"), ElementsAre(endsLikeBackslash));
    // Each value is one character, so one underscore covers it. Counted in bytes, both would be
    // two long and neither would be found.
    EXPECT_EQ(found(office_.number, "_").size(), 2U);
    // A first byte with no second byte is no character, so the value is refused when it is written
    // and never gets as far as a search.
    EXPECT_EQ(callOim(OIMWRITEITEMATTR, openItem(invoice()), office_.number, "a\x83"), Code::InvalidValue);
}

// The stored text is kept as it was typed, and found() gives that text back; only the comparison
// goes by value. "+010.50" is therefore found by "10.5" even with Match::Exact, where text would
// have to agree sign by sign.
TEST_F(SearchTest, NumbersAndDatesAreComparedByValue)
{
    makeDocument(office_.invoice, {{office_.amount, "+010.50"}, {office_.due, "03/04/2030"}});
    makeDocument(office_.invoice, {{office_.amount, "-0.0"}});
    // This number has more digits than a double or a 64-bit integer can hold. Read as doubles, the
    // values ending in .01 and .02 would be equal, and the search for .02 below would wrongly find
    // this invoice.
    makeDocument(office_.invoice, {{office_.amount, "12345678901234567890.01"}});
    EXPECT_THAT(found(office_.amount, "10.5", Match::Exact), ElementsAre("+010.50"));
    EXPECT_THAT(found(office_.amount, "0"), ElementsAre("-0.0"));
    EXPECT_THAT(found(office_.amount, "105"), IsEmpty());
    EXPECT_THAT(found(office_.amount, "12345678901234567890.02"), IsEmpty());
    EXPECT_THAT(found(office_.due, "3/4/2030"), ElementsAre("03/04/2030"));
    // An empty text asks for items without a value. The second and third invoices were made
    // without a due date, so two empty strings come back.
    EXPECT_THAT(found(office_.due, ""), ElementsAre("", ""));
}

// Criteria form groups, each opened by a class. Within a group an item must meet all conditions;
// between groups one is enough. An item that fits two groups is still listed once.
TEST_F(SearchTest, AHitMeetsAllCriteriaOfAnyGroup)
{
    const ClassId letter = makeClass("Letter", {office_.number});
    const ItemId both = makeDocument(office_.invoice, {{office_.number, "77"}, {office_.amount, "1"}});
    makeDocument(office_.invoice, {{office_.number, "77"}, {office_.amount, "2"}});
    makeDocument(office_.invoice, {{office_.number, "88"}, {office_.amount, "1"}});
    const ItemId anyLetter = makeFolder(letter);

    // The letter class opens two groups and has no conditions in either, so the folder fits both
    // yet must appear once. Of the invoices, 77 with amount 2 and 88 with amount 1 each miss one
    // condition. The hits come in the order the items were made, not in the order of the groups.
    Criteria criteria;
    criteria.addClass(letter)
        .addClass(office_.invoice)
        .add(office_.number, "7%")
        .add(office_.amount, "1")
        .addClass(letter);
    requireOk(search(criteria.bytes()));
    EXPECT_THAT(hits(), ElementsAre(both, anyLetter));
    // The filter narrows the hits by kind after the same criteria: the invoice is a document and
    // drops out, the letter was made as a folder and stays.
    requireOk(search(criteria.bytes(), ListKind::Ids, Match::Pattern, {}, {KindFilter::Folders}));
    EXPECT_THAT(hits(), ElementsAre(anyLetter));

    requireOk(search(criteria.bytes(), ListKind::ResultFolder));
    EXPECT_EQ(reply_.aux(), 2);
    EXPECT_EQ(infoOf(reply_.id()).usClass, office_.resultClass);
    EXPECT_THAT(contentsOf(reply_.id()), ElementsAre(both, anyLetter));

    // With no hits there is no folder and so no id in the reply. The count of result folders that
    // follows is 1, from the earlier search that had two hits.
    requireOk(search(Criteria{}.addClass(office_.pendingClass).bytes(), ListKind::ResultFolder));
    EXPECT_EQ(reply_.as<ItemId>(), nullptr);
    requireOk(search(Criteria{}.addClass(office_.resultClass).bytes()));
    EXPECT_EQ(reply_.aux(), 1) << "no hits make no folder";

    // Cuts the criteria off at each length from 0 up to one byte short. None of these may pass for
    // a shorter but complete search, not even a cut that falls between two groups.
    for (size_t length = 0; length < criteria.bytes().size(); ++length)
        EXPECT_EQ(search(criteria.bytes().first(length)), Code::InvalidValue) << length;
}

// Criteria are checked from front to back, and the first name that is unknown decides the code. A
// caller can therefore tell which part of its criteria was refused when several are wrong.
TEST_F(SearchTest, TheFirstUnknownClassOrAttributeOfTheCriteriaIsTheOneRefused)
{
    constexpr ClassId kNoClass = 999;
    constexpr AttrId kNoAttribute = 999;
    const ItemId invoice = makeDocument(office_.invoice, {{office_.number, "5"}, {office_.amount, "2"}});
    // Gives a fresh start for each row, so the rows don't add to one another's criteria.
    const auto invoices = [&] { return Criteria{}.addClass(office_.invoice); };
    const struct {
        const char* what;
        Criteria criteria;
        Code code;
    } cases[] = {
        {"the class before its attributes", Criteria{}.addClass(kNoClass).add(kNoAttribute, "5"),
         Code::UnknownClass},
        {"an attribute after known ones", invoices().add(office_.number, "5").add(kNoAttribute, "5"),
         Code::AttrNotInClass},
        {"a first group before a second", invoices().add(kNoAttribute, "5").addClass(kNoClass),
         Code::AttrNotInClass},
        {"a second group", invoices().add(office_.number, "5").addClass(kNoClass).add(office_.number, "5"),
         Code::UnknownClass},
        {"an attribute named twice and one without value",
         invoices()
             .add(office_.number, "5%")
             .add(office_.amount, "2")
             .add(office_.number, "5")
             .add(office_.due, ""),
         Code::Ok},
    };
    // The last row names one attribute twice, and both conditions count: "5" meets "5%" as well as
    // "5". Its empty due date is met because the invoice was made without one.
    for (const auto& [what, criteria, code] : cases) {
        EXPECT_EQ(search(criteria.bytes()), code) << what;
        if (code == Code::Ok) {
            EXPECT_THAT(hits(), ElementsAre(invoice)) << what;
        }
    }

    // A group that names more attributes than one statement looks up at once.
    std::vector<AttrId> many;
    std::vector<std::pair<AttrId, std::string>> values;
    // Each of the 70 attributes gets a value of its own, "v0" to "v69", so a value matched against
    // the wrong attribute would lose the hit.
    for (int made = 0; made < 70; ++made) {
        many.push_back(makeAttribute("Field " + std::to_string(made)));
        values.emplace_back(many.back(), "v" + std::to_string(made));
    }
    const ClassId wide = makeClass("Wide", many);
    const ItemId filled = makeDocument(wide, values);
    Criteria all = Criteria{}.addClass(wide);
    for (const auto& [attribute, value] : values)
        all.add(attribute, value);
    requireOk(search(all.bytes()));
    EXPECT_THAT(hits(), ElementsAre(filled));
    // The unknown attribute comes 71st, behind all the known ones. A lookup done in portions must
    // still notice the name that is absent from the last portion. The copy leaves the criteria
    // above as they are.
    EXPECT_EQ(search(Criteria{all}.add(kNoAttribute, "v").bytes()), Code::AttrNotInClass);
}

/// The folder database as another program reaches it.
sqlite::Database openDirectly()
{
    // Picks the same store the tests use: the schema of the default database on the server, or
    // else its file. Each call opens a connection of its own, apart from the item manager's.
    if (const auto server = testDatabaseServer())
        return sqlite::Database{postgres::connect(*server, {}, "oim_qortdb")};
    // Existing means that a wrong path fails here instead of leaving an empty new file to be
    // changed.
    return {*kernel::hostPath(*databaseFile(kDefaultDatabase)), sqlite::OpenMode::Existing};
}

/// Another program's change of a definition, made straight in the folder database.
template <typename... Values>
void changeInTheDatabase(std::string_view statement, const Values&... values)
{
    // The connection lives for this one statement. Without a BEGIN the change is committed by
    // itself, so it is visible to others as soon as this returns.
    openDirectly().run(statement, values...);
}

/// Searches for the invoice "x7", which waits until 2100, before and after its time and while its key's
/// type is changed.
void SearchTest::searchAcrossAWakeAndAChangeOfType(const ItemId& waiting)
{
    // The exact text "x7" can't be read as a number, which is what lets a change of the
    // attribute's type show up as a refusal further down.
    const Criteria criteria = Criteria{}.addClass(office_.invoice).add(office_.number, "x7");
    const Filter active{.usRange = RangeFilter::Active};
    requireOk(search(criteria.bytes(), ListKind::Ids, Match::Exact, {}, active));
    EXPECT_THAT(hits(), IsEmpty());
    // Moves the clock past the wake time of 2100. Nothing else happens between the two searches,
    // so the second one must do the waking itself.
    kernel::testing::setClock({2101});
    requireOk(search(criteria.bytes(), ListKind::Ids, Match::Exact, {}, active));
    EXPECT_THAT(hits(), ElementsAre(waiting)) << "an item whose time has come is woken first";

    // Its definitions were found by the searches before; now they say numbers.
    changeInTheDatabase("UPDATE attributes SET type = ? WHERE number = ?", AttrType::Integer, office_.number);
    EXPECT_EQ(search(criteria.bytes(), ListKind::Ids, Match::Exact), Code::InvalidValue);
    // Puts the type back, since the last search must find the invoice again. That also shows that
    // the refusal above was not remembered and that the stored value was left alone.
    changeInTheDatabase("UPDATE attributes SET type = ? WHERE number = ?", AttrType::Text, office_.number);
    requireOk(search(criteria.bytes(), ListKind::Ids, Match::Exact));
    EXPECT_THAT(hits(), ElementsAre(waiting));
}

// Must run while the clock still stands before 2100, because the helper above expects the invoice
// to be asleep at its first search.
ItemId SearchTest::makeWaitingInvoice()
{
    const ItemId waiting = makeDocument(office_.invoice, {{office_.number, "x7"}});
    mustCall(OIMSUSPENDITEM, waiting, SuspendCriteria{.idWakeWorkbasket = office_.inbox, .wakeTime = {2100}});
    return waiting;
}

TEST_F(SearchTest, ASearchReadsTheDefinitionsAndWakesTheItemsOfTheMomentItRuns)
{
    searchAcrossAWakeAndAChangeOfType(makeWaitingInvoice());
}

// A search that finds nothing changed since its last look trusts what it found then; each of these
// changes, made as another program would, must stop it from doing so.
TEST_F(SearchTest, EveryChangeOfADefinitionOrOfAWakeTimeReachesTheNextSearch)
{
    // These three are made to be changed or deleted by a row each, so the damage stays away from
    // what the other rows search for.
    const AttrId spare = makeAttribute("Spare");
    const ClassId renumbered = makeClass("Renumbered");
    const ClassId dropped = makeClass("Dropped");
    const ItemId late = makeDocument(office_.invoice, {{office_.number, "late"}});
    mustCall(OIMSUSPENDITEM, late, SuspendCriteria{.idWakeWorkbasket = office_.inbox, .wakeTime = {2300}});
    kernel::testing::setClock({2101});
    constexpr i64 kCentury = 100'0000'0000'0000;

    const Criteria byNumber = Criteria{}.addClass(office_.invoice).add(office_.number, "late");
    const Filter active{.usRange = RangeFilter::Active};
    // Each row is a search that must succeed and give `before`, then a change, then the same
    // search again, which must give `code` and, if that is Ok, `after`. The rows share one
    // database and their order matters: the first wakes the invoice that the last expects to find,
    // and the last leaves the number attribute with a type that refuses "late".
    const struct {
        const char* change;
        std::function<void()> make;
        Criteria criteria;
        Ids before;
        Code code;
        Ids after;
    } cases[] = {
        {"a wake time brought forward",
         [&] { changeInTheDatabase("UPDATE suspensions SET wake_time = wake_time - ?", 2 * kCentury); },
         byNumber,
         {},
         Code::Ok,
         {late}},
        {"an attribute taken away",
         [&] { changeInTheDatabase("DELETE FROM attributes WHERE number = ?", spare); },
         Criteria{}.addClass(office_.invoice).add(spare, "a"),
         {},
         Code::AttrNotInClass,
         {}},
        {"a class numbered anew",
         [&] { changeInTheDatabase("UPDATE classes SET number = ? WHERE number = ?", 999, renumbered); },
         Criteria{}.addClass(renumbered),
         {},
         Code::UnknownClass,
         {}},
        {"a class taken away",
         [&] { changeInTheDatabase("DELETE FROM classes WHERE number = ?", dropped); },
         Criteria{}.addClass(dropped),
         {},
         Code::UnknownClass,
         {}},
        {"an attribute's type",
         [&] {
             // "late" is no integer, so a search that still trusted the old type would go on
             // finding the invoice instead of refusing the text.
             changeInTheDatabase("UPDATE attributes SET type = ? WHERE number = ?", AttrType::Integer,
                                 office_.number);
         },
         byNumber,
         {late},
         Code::InvalidValue,
         {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.change);
        // This first search is what gives the item manager something to remember. Without it, the
        // second would look everything up anyway and the row would prove nothing.
        requireOk(search(each.criteria.bytes(), ListKind::Ids, Match::Exact, {}, active));
        EXPECT_EQ(hits(), each.before);
        each.make();
        EXPECT_EQ(search(each.criteria.bytes(), ListKind::Ids, Match::Exact, {}, active), each.code);
        if (each.code == Code::Ok) {
            EXPECT_EQ(hits(), each.after);
        }
    }

    // Once nothing waits any more, a search has no wake time to read.
    changeInTheDatabase("UPDATE attributes SET type = ? WHERE number = ?", AttrType::Text, office_.number);
    // Takes in the change of type just made, so that nothing has changed by the time of the search
    // under the fault.
    requireOk(search(byNumber.bytes(), ListKind::Ids, Match::Exact));
    // The fault lasts and is aimed at the query that reads due wake times. A search that still ran
    // this query would fail, so Ok below shows that it was left out.
    kernel::testing::injectFault({.lasting = true,
                                  .site = kernel::testing::FaultSite::Query,
                                  .pathPart = "FROM suspensions WHERE wake_time <="});
    EXPECT_EQ(search(byNumber.bytes(), ListKind::Ids, Match::Exact), Code::Ok);
    kernel::testing::clearFault();
    EXPECT_THAT(hits(), ElementsAre(late));
}

// Changes are recognised by a count, and a transaction that is backed out takes its count back.
// Say the count is 5: the attribute made inside makes it 6, the back-out returns it to 5, and the
// other program's change makes it 6 again. A search that trusted what it saw at the first 6 would
// miss the change of type.
TEST_F(SearchTest, WhatASearchFoundInsideATransactionThatWasBackedOutIsNotTrusted)
{
    const ItemId invoice = makeDocument(office_.invoice, {{office_.number, "A-17"}});
    const Criteria byNumber = Criteria{}.addClass(office_.invoice).add(office_.number, "A-17");
    requireOk(search(byNumber.bytes()));
    mustCall(OIMSTARTTRANSACTION);
    makeAttribute("Never kept");
    // Has to run inside the transaction, as it is the look at definitions that are later undone.
    requireOk(search(byNumber.bytes()));
    mustCall(OIMENDTRANSACTION, TransactionEnd::BackOut);
    // Another program's change now counts as the one that was backed out.
    changeInTheDatabase("UPDATE attributes SET type = ? WHERE number = ?", AttrType::Integer, office_.number);
    EXPECT_EQ(search(byNumber.bytes()), Code::InvalidValue);
    changeInTheDatabase("UPDATE attributes SET type = ? WHERE number = ?", AttrType::Text, office_.number);
    requireOk(search(byNumber.bytes()));
    EXPECT_THAT(hits(), ElementsAre(invoice));
}

// A hand at the server that moves a wake time, while another takes the earliest away: neither waits for the
// other's write lock, and the earliest that is left must still be the one the guard holds.
TEST_F(SearchTest, TwoWritersWhoChangeWakeTimesAtOnceLeaveTheEarliestFound)
{
    if (!testDatabaseServer())
        GTEST_SKIP() << "writers of an SQLite file never overlap";
    // A hundred years are 100 times 10 to the 10th here, because ten digits follow the year. Taken
    // from a wake time in 2400, it gives the same moment in 2300.
    constexpr i64 kCentury = 100'0000'0000'00; // in wake times of YYYYMMDDhhmmss
    const ItemId first = makeDocument(office_.invoice, {{office_.number, "first"}});
    const ItemId moved = makeDocument(office_.invoice, {{office_.number, "moved"}});
    mustCall(OIMSUSPENDITEM, first, SuspendCriteria{.idWakeWorkbasket = office_.inbox, .wakeTime = {2200}});
    mustCall(OIMSUSPENDITEM, moved, SuspendCriteria{.idWakeWorkbasket = office_.inbox, .wakeTime = {2400}});
    kernel::testing::setClock({2101});
    const Criteria byNumber = Criteria{}.addClass(office_.invoice).add(office_.number, "moved");
    const Filter active{.usRange = RangeFilter::Active};
    requireOk(search(byNumber.bytes(), ListKind::Ids, Match::Exact, {}, active));
    EXPECT_THAT(hits(), IsEmpty());

    // The mover keeps its transaction open, so its change holds a row lock and is not yet visible
    // to others. The latest wake time is that of `moved`, which goes from 2400 to 2300.
    sqlite::Database mover = openDirectly();
    mover.execute("BEGIN");
    mover.run("UPDATE suspensions SET wake_time = wake_time - ? WHERE wake_time = "
              "(SELECT max(wake_time) FROM suspensions)",
              kCentury);
    // Written by the other thread and read by the waiting loop below, hence atomic.
    std::atomic<bool> taken{false};
    // Needs a thread of its own, because the delete may block until the mover commits, and the
    // commit comes later on this thread. It removes the earliest wake time, the one in 2200.
    std::thread taker{[&] {
        changeInTheDatabase(
            "DELETE FROM suspensions WHERE wake_time = (SELECT min(wake_time) FROM suspensions)");
        taken = true;
    }};
    // Waits until the delete is either done or seen waiting for a lock. Committing sooner could
    // let the two run one after the other, and the overlap would go untested. The check is an
    // EXPECT, so the commit and the join still follow if it fails.
    sqlite::Database watcher = openDirectly();
    EXPECT_TRUE(
        eventually([&] { return taken || watcher.exists("SELECT 1 FROM pg_locks WHERE NOT granted"); }));
    mover.execute("COMMIT");
    taker.join();

    // 2350 lies between the moved time of 2300 and the old one of 2400. If 2400 were still held as
    // the earliest, the search would see nothing due and leave the invoice asleep.
    kernel::testing::setClock({2350});
    requireOk(search(byNumber.bytes(), ListKind::Ids, Match::Exact, {}, active));
    EXPECT_THAT(hits(), ElementsAre(moved)) << "its wake time, moved to before now, has come";
}

// As a database that was made before its searches had anything to check: it gets it at its next logon.
TEST_F(SearchTest, ADatabaseMadeWithoutTheSearchGuardGetsItWithItsWaitingItems)
{
    const ItemId waiting = makeWaitingInvoice();
    {
        // The block closes this connection before the logoff and the new logon that follow.
        sqlite::Database earlier = openDirectly();
        if (earlier.dialect() == sqlite::Dialect::Postgres) {
            // CASCADE takes the triggers that call these functions along with them, so they need
            // no dropping by name as in the other branch.
            earlier.execute("DROP FUNCTION count_change_of_definitions, lower_first_wake, find_first_wake "
                            "CASCADE; DROP TABLE search_guard");
        } else {
            // The triggers sit on other tables and would outlive the guard table, after which each
            // write that fires one would fail. The names are read into a list first, so no query
            // is open while the triggers are dropped.
            for (const std::string& trigger : earlier.column<std::string>(
                     "SELECT name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%search_guard%'"))
                earlier.execute("DROP TRIGGER " + trigger);
            earlier.execute("DROP TABLE search_guard");
        }
    }
    mustCall(OIMLOGOFF);
    LmsStatus status;
    requireOk(logOn(Role::Desktop, kLogonShared, &status));
    // The invoice was put to sleep before the guard was made anew, so the guard must have taken in
    // the wake times it found, not just later ones.
    searchAcrossAWakeAndAChangeOfType(waiting);
}

TEST_F(SearchTest, OnlyAQueryIsCapped)
{
    // The invoices are also checked out, so the same items can be asked for by class or by who
    // holds them.
    const auto addCheckedOut = [&](int count) {
        mustCall(OIMSTARTTRANSACTION);
        for (int i = 0; i < count; ++i)
            mustCall(OIMCHECKOUTITEM, makeDocument(office_.invoice));
        mustCall(OIMENDTRANSACTION, TransactionEnd::Commit);
    };
    Criteria all;
    all.addClass(office_.invoice);
    // Exactly kMostHits hits are still a full answer; the code changes with the first one beyond.
    addCheckedOut(kMostHits);
    EXPECT_EQ(search(all.bytes()), Code::Ok);

    addCheckedOut(1);
    // This one is not checked out. There are now kMostHits + 2 invoices, of which kMostHits + 1
    // are checked out, so the two counts can be told apart.
    invoice();
    EXPECT_EQ(search(all.bytes()), Code::HitsCapped);
    EXPECT_EQ(reply_.aux(), kMostHits);
    EXPECT_EQ(search(all.bytes(), ListKind::ResultFolder), Code::HitsCapped);
    EXPECT_EQ(countOf(reply_.id()), kMostHits);
    // The criteria are empty here and the filter alone chooses. Such a search lists one more than
    // the cap allows and still answers Ok.
    EXPECT_EQ(search({}, ListKind::ResultFolder, Match::Pattern, checkedOutTo("2")), Code::Ok);
    EXPECT_EQ(reply_.aux(), kMostHits + 1);
    EXPECT_EQ(search({}, ListKind::Ids, Match::Pattern, checkedOutTo("1")), Code::Ok);
    EXPECT_EQ(reply_.aux(), 0);
}

TEST_F(SearchTest, AClearedSemaphoreStopsASearchAndTheHistory)
{
    const ItemId item = invoice();
    putInWorkbasket(office_.inbox, item);
    // A new semaphore is clear, and clear means stop; set() is what lets the work go on.
    kernel::RamSemaphore cancel;
    const auto searchOnAWorker = [&](LmsStatus& status) {
        // The code of the call itself says only that the work was accepted. The outcome of the
        // search is what awaitCompletion returns.
        requireOk(OIMSEARCH({}, office_.resultClass, Criteria{}.addClass(office_.invoice).bytes(), {},
                            ListKind::ResultFolder, cancel, Match::Pattern, kAsynchronous, kNoNotify, 0,
                            &status));
        return awaitCompletion(status);
    };
    LmsStatus status;
    EXPECT_EQ(searchOnAWorker(status), Code::CallStopped);
    EXPECT_EQ(callOim(OIMLISTHISTORY, item, 0, cancel), Code::CallStopped);
    // Counting a workbasket is given the same cleared semaphore and finishes all the same.
    EXPECT_EQ(callOim(OIMTOCCOUNT, office_.inbox, Filter{}, cancel), Code::Ok);

    cancel.set();
    EXPECT_EQ(searchOnAWorker(status), Code::Ok);
    EXPECT_THAT(contentsOf(Reply{status}.id()), ElementsAre(item));
    requireOk(search(Criteria{}.addClass(office_.resultClass).bytes()));
    EXPECT_EQ(reply_.aux(), 1) << "the stopped search has left no folder";
}

TEST_F(SearchTest, OldResultFoldersAreFoundByDayOrByTimeOfDay)
{
    // The clock must be set before the folder is made, because the creation date and time are what
    // the search goes by.
    const auto madeAt = [](ClassId classId, const kernel::DateTime& time) {
        kernel::testing::setClock(time);
        return makeFolder(classId);
    };
    const ItemId lastYear = madeAt(office_.resultClass, {2029, 12, 31, 23});
    const ItemId earlierToday = madeAt(office_.resultClass, {2030, 1, 1, 10, 59, 59});
    madeAt(office_.resultClass, {2030, 1, 1, 11});
    madeAt(office_.invoice, {2029});

    // Meeting one of the two is enough. The folder of 31 December at 23:00 fails the time but
    // meets the date; the one of 1 January at 10:59:59 fails the date but meets the time. At
    // exactly 11:00:00 neither holds, and the invoice folder is of another class.
    const std::array criteria{ComplexCriterion{kAttrCreationDate, ComplexOperator::DateBefore, "01/01/2030"},
                              ComplexCriterion{kAttrCreationTime, ComplexOperator::TimeBefore, "11:00:00"}};
    requireOk(reply_.call(OIMCOMPLEXSEARCH, Filter{KindFilter::Folders},
                          SearchExpression{office_.resultClass, criteria}));
    EXPECT_THAT(hits(), ElementsAre(lastYear, earlierToday));
}

} // namespace
} // namespace lumaris::test
