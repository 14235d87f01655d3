/*
 * Checks who may log on and when, what a session or a transaction leaves behind when it ends, and
 * how databases are made, replaced, checked and reached again after a failure. Where a second
 * program matters, a test starts a helper process that does its part, writes "ready" and then
 * waits, so that its session and locks are held while the test looks. Killing the helper or
 * letting it go on releases them. Many tests run on an SQLite file as well as on a PostgreSQL
 * server, and they skip or branch where the two keep locks and names in different ways.
 */
#include "outside/item-manager/password.h"
#include "outside/item-manager/settings.h"
#include "outside/item-manager/tests/fixture.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "tests/support/eventually.h"
#include "tests/support/isolation.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

class SessionTest : public ItemManagerTest {};
class TransactionTest : public ItemManagerTest {};

Code logOnWith(const char* userId, const char* password, u16 flags = kLogonShared)
{
    return callOim(OIMLOGON, kDefaultDatabase, kSystemName, userId, password, flags);
}

// Drops the status block, for callers that need nothing but the code.
Code logOnAsRole(Role role, u16 flags = kLogonShared)
{
    LmsStatus status;
    return logOn(role, flags, &status);
}

// A logon has two steps: first a system identity, then a user on top of it. The same user and
// password are refused right after a logoff and accepted once the system identity is there.
TEST_F(SessionTest, AUserLogsOnOnlyOnTopOfASystemIdentity)
{
    const std::string number = std::to_string(office_.admin);
    EXPECT_EQ(logOnWith("admin", "77"), Code::LogonRefused);
    EXPECT_EQ(logOnWith("NOBODY", "0"), Code::LogonRefused);
    EXPECT_EQ(callOim(OIMCHECKOUTITEM, invoice()), Code::Ok) << "a refusal keeps the session";

    mustCall(OIMLOGOFF);
    EXPECT_EQ(callOim(OIMENUMERATECLASSES, kAllSystems), Code::NotLoggedOn);
    // The password is the right one, as the last logon of this test shows; what is lacking is the
    // system identity.
    EXPECT_EQ(logOnWith("ADMIN", number.c_str()), Code::LogonRefused);
    EXPECT_EQ(logOnWith("ADMIN", kUserPassword), Code::LogonRefused);
    EXPECT_EQ(logOnWith("TORVEKS", "VX4QOMRE"), Code::LogonRefused);
    EXPECT_EQ(callOim(OIMLOGON, "OTHER", kSystemName, "TORVEKS", "TORVEKS", kLogonShared),
              Code::NoSuchDatabase);

    EXPECT_EQ(logOnWith("torveks", "torveks"), Code::Ok);
    // With the system identity alone there is a session but no user, so work done in a user's name
    // is refused with another code than NotLoggedOn.
    EXPECT_EQ(callOim(OIMCHECKOUTITEM, invoice()), Code::InvalidRequest) << "a program is no user";
    EXPECT_EQ(logOnWith("admin", number.c_str()), Code::Ok);
}

TEST_F(SessionTest, OnlyADatabaseOnAServerMapsTheServersClientLibrary)
{
    // Every program links the item manager; one whose office keeps its database in a file must not pay
    // for the server's client library and the chain of libraries it brings.
    EXPECT_EQ(callOim(OIMCHECKOUTITEM, invoice()), Code::Ok);
    // The checkout comes first so that the database has been used by the time the library is asked
    // about; otherwise the answer could be no on a server too.
    EXPECT_EQ(postgres::clientLibraryLoaded(), onDatabaseServer());
}

TEST_F(SessionTest, OtherProcessesBarWhatIsExclusiveUntilTheyDie)
{
    // The helper does nothing but hold a shared session. That is enough to bar an exclusive logon,
    // deleting and reorganizing.
    Process other = otherProcess(kAdmin, "nothing");
    EXPECT_EQ(logOnAsRole(Role::SetUp, kLogonExclusive), Code::LogonConflict);
    EXPECT_EQ(callOim(OIMDELETEDB, kDefaultDatabase), Code::LogonConflict);
    EXPECT_EQ(callOim(OIMREORGANIZEDB, kDefaultDatabase), Code::LogonConflict);
    // The refused delete must not have begun its work: the database still answers with its items.
    EXPECT_TRUE(itemExists(office_.inbox));

    // A database server sees the session of a killed process end a moment later.
    other.kill();
    EXPECT_TRUE(eventually([] { return logOnAsRole(Role::SetUp, kLogonExclusive) == Code::Ok; }));
    // Now the roles are turned round: this process holds the exclusive session and a new one is
    // refused. After the logoff the same attempt gets 0.
    EXPECT_EQ(Process::helper("tryLogon").readLine(), "9014");
    mustCall(OIMLOGOFF);
    EXPECT_EQ(Process::helper("tryLogon").readLine(), "0");
}

TEST_F(SessionTest, AnItemWhoseLockCannotBeGivenBackIsFreedAllTheSame)
{
    if (!onDatabaseServer())
        GTEST_SKIP() << "the host gives a lock in a file back without fail";
    const ItemId item = invoice();
    const ItemHandle handle = openItem(item);
    // Fails the query that gives a lock back. Closing must still succeed, and the lock has to go
    // in another way: the server frees such locks when the session that holds them ends.
    kernel::testing::injectFault(
        {.site = kernel::testing::FaultSite::Query, .pathPart = "pg_advisory_unlock("});
    EXPECT_EQ(callOim(OIMCLOSEITEM, handle, oim::CloseMode::Discard), Code::Ok);
    // Without this check the test would also pass if closing never ran the unlock query.
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();

    // The helper fails to start its work while the item is still held, which shows as an
    // exception. The server may need a moment to end the old session, so the attempt is repeated.
    EXPECT_TRUE(eventually([&] {
        try {
            otherProcess(kAdmin, "open", item);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }));
    // This process goes on with a new session of its own.
    EXPECT_EQ(callOim(OIMOPENITEM, invoice(), ItemAccess::Update), Code::Ok);
}

// Joins the machine that the test has already set up and tells the parent the number of the code
// its logon got.
HELPER_PROCESS(tryLogon)
{
    kernel::attachToMachine();
    tellParent(std::to_string(toNumber(logOnAsRole(Role::Import))));
    return 0;
}

// Plays a second machine of the same office. It has a machine directory of its own but points to
// the same database, by host path in the first argument and by server in the optional third. The
// second argument is the machine's name.
HELPER_PROCESS(userAtAnnex)
{
    kernel::createMachine();
    startBaseMachine({.name = "ANNEX"});
    setDatabaseFile(kDefaultDatabase, "H:" + arguments.at(0));
    kernel::setMachineName(arguments.at(1));
    if (arguments.size() > 2)
        setDatabaseServer(arguments[2]);
    requireOk(logOnWith("TORVEKS", "TORVEKS"));
    logOnAs(kAdmin);
    // From here on the user is logged on at this machine, and stays so until the parent writes or
    // kills the process.
    tellParent("ready");
    awaitParent();
    return 0;
}

// Names longer than the server keeps for a session, or that it would spell in other letters, are each
// still their machine's own.
TEST_F(SessionTest, AUserCanBeKeptToOneMachine)
{
    struct Case {
        std::string here;
        std::string annex;
    };
    // The long names have 70 bytes each. The last pair holds bytes beyond ASCII.
    const Case cases[] = {
        {kernel::machineName(), "ANNEX"},
        {std::string(70, 'H'), std::string(69, 'A') + "1"},
        {"B\x81RO", "ANNEXE-\x82"},
    };
    const u16 flags = kLogonShared | kLogonOneMachine;
    const std::string file = *kernel::hostPath(*databaseFile(kDefaultDatabase));
    // Succeeds only if no other machine has the user, because the flags ask for one machine. The
    // test uses it both before the second machine logs on and after it was killed.
    const auto logsOn = [&] {
        Reply again;
        return again.call(OIMLOGON, kDefaultDatabase, kSystemName, kAdmin, "2", flags) == Code::Ok;
    };
    for (const Case& names : cases) {
        SCOPED_TRACE(names.annex);
        ASSERT_FALSE(failed(kernel::setMachineName(names.here)));
        // Another program of the same user on the same machine must not count as elsewhere, so it
        // stays logged on through the whole case.
        const Process sameMachine = otherProcess(kAdmin, "nothing");
        // The case before's programs, which were killed, may still be seated for a moment on a server.
        EXPECT_TRUE(eventually(logsOn));

        std::vector<std::string> place{file, names.annex};
        if (const auto server = databaseServer())
            place.push_back(*server);
        Process annex = Process::helper("userAtAnnex", place, {.machine = scratchDirectory() + "/annex"});
        ASSERT_EQ(annex.readLine(), "ready");
        Reply reply;
        // The refusal also names the machine that has the user, in the text of the reply.
        EXPECT_EQ(reply.call(OIMLOGON, kDefaultDatabase, kSystemName, kAdmin, "2", flags),
                  Code::LoggedOnElsewhere);
        // A seat in the lock file has room for 62 bytes of the name.
        EXPECT_EQ(reply.text(), onDatabaseServer() ? names.annex : names.annex.substr(0, 62));
        // The restriction is per user: another one can log on here while ADMIN sits at the other
        // machine.
        EXPECT_NO_THROW(logOnAs("SYSTEM", flags));
        annex.kill();
        EXPECT_TRUE(eventually(logsOn));
        // The next case uses the same path for its second machine, which must start out with
        // nothing in it.
        std::filesystem::remove_all(scratchDirectory() + "/annex");
    }
}

// A program that stopped while it sorted out the seats, as one in a debugger or one whose server does not
// answer, holds up a logon for a while, but not for ever.
TEST_F(SessionTest, ALogonWaitsForTheSeatsOnlyAWhile)
{
    const std::string file = *kernel::hostPath(*databaseFile(kDefaultDatabase));
    const std::string number = std::to_string(office_.admin);
    const auto logOnAsAdmin = [&] {
        return callOim(OIMLOGON, kDefaultDatabase, kSystemName, kAdmin, number.c_str(), kLogonShared);
    };
    if (const auto server = testDatabaseServer()) {
        // The schema is named after the file without its extension, in small letters: a file
        // QORTDB.DB gives oim_qortdb.
        const std::string schema = "oim_" + lowerAscii(std::filesystem::path{file}.stem().string());
        sqlite::Database stopped{postgres::connect(*server)};
        // Takes the lock that guards the seats from a separate connection and keeps it. The logon
        // then runs into its time limit and answers DatabaseLocked.
        stopped.value("SELECT pg_advisory_lock((SELECT oid::int4 FROM pg_namespace WHERE nspname = ?), -2)",
                      schema);
        EXPECT_EQ(logOnAsAdmin(), Code::DatabaseLocked);
        stopped.value("SELECT pg_advisory_unlock_all()");
    } else {
        // The guard of the seats lies two bytes beyond the first 4 GB of the lock file.
        const int locks = ::open((file + "-locks").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(locks, 0);
        // An F_OFD_SETLK lock belongs to the open file and not to the process, so it also blocks
        // the logon made from this same process. An ordinary record lock would not. The fields
        // left out are zero, as this kind of lock demands of l_pid. The byte is number 4294967298.
        struct flock guard = {
            .l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = (off_t{1} << 32) + 2, .l_len = 1};
        ASSERT_EQ(::fcntl(locks, F_OFD_SETLK, &guard), 0);
        EXPECT_EQ(logOnAsAdmin(), Code::DatabaseLocked);
        ::close(locks);
    }
    // The guard has been given up in both branches, by unlocking or by closing the file, and the
    // same logon goes through.
    EXPECT_EQ(logOnAsAdmin(), Code::Ok);
}

/// Makes invoices of the class and key attribute given first, with the numbers that follow, and answers each
/// one's id.
HELPER_PROCESS(makeInvoices)
{
    joinOffice(kAdmin);
    const auto invoice = parseNumber<ClassId>(arguments.at(0)).value_or(0);
    const auto number = parseNumber<AttrId>(arguments.at(1)).value_or(0);
    // The first two arguments are the class and the attribute, so the numbers begin at index 2.
    // One id is written per number, in the same order, and the parent reads as many lines as it
    // gave numbers.
    for (size_t at = 2; at < arguments.size(); ++at)
        tellParent(makeDocument(invoice, {{number, arguments[at]}}).text());
    return 0;
}

// As a database that a server kept before its items' keys had a count of their own: the office's row alone
// counts them. Each key is new after all, both before and after an item that the row does not count.
TEST_F(SessionTest, ADatabaseOnAServerThatCountedItsItemsInItsRowGoesOnFromItsLastItem)
{
    const auto server = testDatabaseServer();
    if (!server)
        GTEST_SKIP() << "an SQLite file counts its items in the office's row";
    const ItemId counted = invoice("1");
    const ItemId uncounted = invoice("2");
    const std::string file = *kernel::hostPath(*databaseFile(kDefaultDatabase));
    sqlite::Database earlier{
        postgres::connect(*server, {}, "oim_" + lowerAscii(std::filesystem::path{file}.stem().string()))};
    // Takes away the separate count of keys. The row then goes forward by one for two invoices, so
    // the second stands in the database without being counted.
    earlier.execute("DROP SEQUENCE item_keys");
    earlier.run("UPDATE office SET last_item = last_item + 1");

    // A new process logs on after the sequence is gone, whereas this one did so before.
    Process later = Process::helper(
        "makeInvoices", {std::to_string(office_.invoice), std::to_string(office_.number), "3", "4"});
    const ItemId third = ItemId::fromText(later.readLine());
    const ItemId fourth = ItemId::fromText(later.readLine());
    // Four different values read back show four different items. Had a new invoice been given the
    // key of the uncounted one, the two ids would be the same and one of these values would be
    // wrong.
    EXPECT_EQ(valueOf(counted, office_.number), "1");
    EXPECT_EQ(valueOf(uncounted, office_.number), "2");
    EXPECT_EQ(valueOf(third, office_.number), "3");
    EXPECT_EQ(valueOf(fourth, office_.number), "4");
}

HELPER_PROCESS(openAsEach)
{
    joinOffice(arguments.at(0));
    // After the first user come pairs of a user and an item. With ADMIN, ADMIN, first, BEA, second
    // the loop runs at 1 and 3. The handles are never closed, so each item stays open for update
    // after the user has changed.
    for (size_t at = 1; at + 1 < arguments.size(); at += 2) {
        logOnAs(arguments[at]);
        openItem(ItemId::fromText(arguments[at + 1]));
    }
    tellParent("ready");
    awaitParent();
    return 0;
}

// A program whose user changes keeps open what the one before opened, and each item names its own.
TEST_F(SessionTest, AnItemOpenForUpdateNamesTheUserWhoOpenedIt)
{
    const u16 bea = makeUser("BEA");
    const ItemId first = invoice("1");
    const ItemId second = invoice("2");
    Process holder = Process::helper("openAsEach", {kAdmin, kAdmin, first.text(), "BEA", second.text()});
    ASSERT_EQ(holder.readLine(), "ready");
    // By now the helper's session is BEA's. If the holder were read from the session and not noted
    // when the item was opened, the first item would name BEA too.
    for (const auto& [item, user] : {std::pair{first, office_.admin}, std::pair{second, bea}}) {
        Reply reply;
        EXPECT_EQ(reply.call(OIMOPENITEM, item, ItemAccess::Update), Code::ItemHeld);
        EXPECT_EQ(reply.as<Holder>()->szUserNumber, std::to_string(user));
    }
}

TEST_F(SessionTest, ADatabaseCanBeReplacedByAnEmptyOne)
{
    const ItemId old = invoice();
    // Names are compared without regard to case, and a name that leads out of the directory is
    // refused as a value.
    EXPECT_EQ(callOim(OIMCREATEDB, "qortdb", "C:"), Code::DatabaseExists);
    EXPECT_EQ(callOim(OIMCREATEDB, "..\\X", "C:"), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMDELETEDB, kDefaultDatabase), Code::Ok);
    EXPECT_EQ(callOim(OIMDELETEDB, kDefaultDatabase), Code::NoSuchDatabase);
    // Deleting the database has ended the session along with it.
    EXPECT_EQ(callOim(OIMLOGOFF), Code::NotLoggedOn);

    createFolderDatabase();
    Reply reply;
    EXPECT_EQ(reply.call(OIMENUMERATEATTRS, kSystemName), Code::Ok);
    EXPECT_EQ(reply.aux(), 0);
    EXPECT_EQ(reply.as<AttrId>(), nullptr);
    // The old office's class and attribute numbers belonged to the deleted database, so it must be
    // furnished anew before invoice() can work.
    office_ = furnishOffice();
    // An id kept from the old database must not point to some item of the new one.
    EXPECT_NE(invoice(), old);
    EXPECT_FALSE(itemExists(old));
}

// As a second machine of an office sees it, which knows nothing yet of the database on their server.
TEST_F(SessionTest, ADatabaseOffTheRecordIsNotMadeAgainOverWhatItHolds)
{
    const ItemId kept = invoice();
    const auto file = databaseFile(kDefaultDatabase);
    ASSERT_EQ(callOim(OIMLOGOFF), Code::Ok);
    // Makes this machine forget where the database is, while the database itself stays as it was.
    ASSERT_FALSE(failed(setDatabaseFile(kDefaultDatabase, std::nullopt)));

    EXPECT_EQ(callOim(OIMCREATEDB, "qortdb", "C:"), Code::DatabaseExists);
    // The refused call has put the record back, which is why the logon below finds the database
    // again.
    EXPECT_EQ(databaseFile(kDefaultDatabase), file);
    requireOk(logOnAsRole(Role::Desktop));
    EXPECT_TRUE(itemExists(kept));
}

// Sets up a whole machine first and only then reports ready, so the slow part is over before the
// race. If the settings can't be written, it ends without a word and the parent's check for
// "ready" fails.
HELPER_PROCESS(createAtOnce)
{
    kernel::createMachine();
    startBaseMachine({.name = "RACER"});
    setDatabaseServer(arguments.at(0));
    if (failed(writeInitialSettings()))
        return 1;
    tellParent("ready");
    awaitParent();
    tellParent(std::to_string(toNumber(callOim(OIMCREATEDB, "RACE", "C:"))));
    return 0;
}

// Machines of one office set up at the same moment: one makes the database, and none of the others
// takes it away when it finds that it came second.
TEST_F(SessionTest, MachinesCreatingOneDatabaseOnTheServerAtOnceLeaveTheWinnersWhole)
{
    const auto server = databaseServer();
    if (!server)
        GTEST_SKIP() << "only a database server keeps one database for many machines";
    constexpr int kMachines = 6;
    std::vector<Process> racers;
    for (int at = 0; at < kMachines; ++at)
        racers.push_back(Process::helper("createAtOnce", {*server},
                                         {.machine = scratchDirectory() + "/racer" + std::to_string(at)}));
    // All helpers must be ready before the first is told to go; a single loop would start them one
    // after another and they would hardly overlap.
    for (Process& racer : racers)
        ASSERT_EQ(racer.readLine(), "ready");
    for (Process& racer : racers)
        racer.writeLine("go");
    // Which machine wins is open, so the codes are counted and not tied to a machine: one 0 and
    // five times DatabaseExists.
    std::multiset<std::string> codes;
    for (Process& racer : racers)
        codes.insert(racer.readLine());
    EXPECT_EQ(codes.count("0"), 1u);
    EXPECT_EQ(codes.count(std::to_string(toNumber(Code::DatabaseExists))), kMachines - 1u);

    // Its tables are all there, whoever made them.
    mustCall(OIMLOGOFF);
    // This machine took no part in the race and has no record of the database yet.
    ASSERT_FALSE(failed(setDatabaseFile("RACE", "C:\\RACE.DB")));
    EXPECT_EQ(callOim(OIMLOGON, "RACE", kSystemName, "TORVEKS", "TORVEKS", kLogonShared), Code::Ok);
    EXPECT_EQ(callOim(OIMENUMERATECLASSES, kAllSystems), Code::Ok);
}

TEST_F(SessionTest, ANameThatTheServerWouldCutIsRefused)
{
    // The schema's name has "oim_" in front, so 59 letters make 63 bytes, the most PostgreSQL
    // keeps of a name. With 60 it would be 64, and the cut would give the same schema as before.
    const std::string longest(59, 'L');
    const std::string tooLong = longest + "X";
    EXPECT_EQ(callOim(OIMCREATEDB, longest.c_str(), "C:"), Code::Ok);
    EXPECT_EQ(callOim(OIMCREATEDB, tooLong.c_str(), "C:"), databaseServer() ? Code::InvalidValue : Code::Ok)
        << "it would share the schema of " << longest;
    // The refusal must leave no record behind, or the name would seem to belong to a database.
    if (databaseServer()) {
        EXPECT_FALSE(databaseFile(tooLong).has_value());
    }
}

TEST_F(SessionTest, ReorganizingKeepsASoundDatabaseAndReportsADamagedOne)
{
    const ItemId item = invoice("kept");
    mustCall(OIMLOGOFF);
    EXPECT_EQ(callOim(OIMREORGANIZEDB, kDefaultDatabase), Code::Ok);
    requireOk(logOnAsRole(Role::Desktop));
    EXPECT_EQ(valueOf(item, office_.number), "kept");
    mustCall(OIMLOGOFF);

    if (onDatabaseServer())
        GTEST_SKIP() << "the damage is done to an SQLite file";
    // An fstream opens for reading and writing by default, which keeps the contents; the damage
    // has to hit an otherwise complete file.
    std::fstream file{*kernel::hostPath(*databaseFile(kDefaultDatabase))};
    // Overwrites the last 8192 bytes and leaves the size and the start of the file as they were,
    // so it still looks like a database. The flush brings the bytes to the file before the check
    // runs.
    file.seekp(-8192, std::ios::end) << std::string(8192, 'x') << std::flush;
    EXPECT_EQ(callOim(OIMREORGANIZEDB, kDefaultDatabase), Code::DatabaseDamaged);
}

TEST_F(SessionTest, AFailedAsynchronousLogonStillGivesItsNotice)
{
    kernel::RamSemaphore done;
    // Must be set before the call, because a semaphore that is still clear would let the wait
    // below return at once, with or without a notice.
    done.set();
    LmsStatus status;
    // Ok says only that the call was accepted. That the database is absent appears in the status
    // after the notice, and without a notice the wait would never end.
    ASSERT_EQ(OIMLOGON("ABSENT", kSystemName, "TORVEKS", "TORVEKS", kLogonShared,
                       kAsynchronous | kNotifySemaphore, kernel::SemaphoreHandle{done}.value(), 0, &status),
              Code::Ok);
    done.wait();
    EXPECT_EQ(poll(status), Code::NoSuchDatabase);
}

TEST_F(SessionTest, PasswordsStandInTheClearOnlyInTheSettings)
{
    LmsStatus status;
    requireOk(setUserPassword(office_.admin, "UsrPw123", &status));
    // A mistyped password is tried as well, so that the search through the files also covers what
    // a refused logon might write down.
    EXPECT_EQ(logOnWith("TORVEKS", "BadPw456"), Code::LogonRefused);
    mustCall(OIMSETSYSTEMPASSWORD, "torveks", "SysPw789");
    mustCall(OIMLOGOFF);
    EXPECT_EQ(logOnWith("TORVEKS", "TORVEKS"), Code::LogonRefused);
    // This logon gives no password of its own and still succeeds after the change, so the new one
    // is taken from the settings.
    EXPECT_EQ(logOnAsRole(Role::Import), Code::Ok);

    namespace fs = std::filesystem;
    std::vector<fs::perms> filesWithSystemPassword;
    for (const auto& entry : fs::recursive_directory_iterator{kernel::machineDirectory()}) {
        if (!entry.is_regular_file() || entry.path().string().find("/run/") != std::string::npos)
            continue;
        // The contents are turned to capitals before the comparison, so a password stored in other
        // letters is noticed too.
        const std::string contents = upperAscii(*kernel::readWholeFile("H:" + entry.path().string()));
        EXPECT_EQ(contents.find("USRPW123"), std::string::npos) << entry;
        EXPECT_EQ(contents.find("BADPW456"), std::string::npos) << entry;
        if (contents.find("SYSPW789") != std::string::npos)
            filesWithSystemPassword.push_back(entry.status().permissions());
    }
    // Exactly one file may hold the system password, and its owner alone may read and write it.
    EXPECT_THAT(filesWithSystemPassword, ElementsAre(fs::perms::owner_read | fs::perms::owner_write));
}

TEST(PasswordTest, AVerifierIsSaltedAndIgnoresCase)
{
    const std::string verifier = makeVerifier("Sesam\x82");
    EXPECT_LT(verifier.size(), kVerifierSize);
    // The same password gives a different verifier each time, so two verifiers can't be compared
    // with each other; matchesVerifier is the way to check.
    EXPECT_NE(verifier, makeVerifier("Sesam\x82"));
    EXPECT_TRUE(matchesVerifier("sESAM\x90", verifier));
    EXPECT_FALSE(matchesVerifier("Sesam", verifier));
    EXPECT_TRUE(matchesVerifier("", makeVerifier("")));
    // A damaged verifier matches nothing, not even its own text. In particular an empty one does
    // not let in an empty password, and a password stored as it is does not pass for a verifier.
    for (const char* damaged : {"", "*", "*0", "SESAM"})
        EXPECT_FALSE(matchesVerifier(damaged, damaged)) << damaged;
}

// Some refusals leave the transaction as it was, others back it out. The first half collects three
// of the former and commits; the second half has one of the latter.
TEST_F(TransactionTest, TheCodeDecidesWhetherAFailureEndsIt)
{
    const ItemId folder = makeFolder(office_.invoice);
    const ItemHandle handle = openItem(folder);
    mustCall(OIMSTARTTRANSACTION);
    const ItemId kept = invoice();
    EXPECT_EQ(callOim(OIMACTIVATEITEM, kept), Code::NotSuspended);
    EXPECT_EQ(callOim(OIMREADITEMATTR, handle, office_.source), Code::AttrNotInClass);
    // The number is good and the date is not. The item must be refused as a whole, and the search
    // at the end would find it if it had been made with the good half.
    const std::array halfGood{AttrValue{office_.number, "half"}, AttrValue{office_.due, "never"}};
    EXPECT_EQ(callOim(OIMCREATEITEM, ItemType::Document, office_.invoice, halfGood), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMENDTRANSACTION, TransactionEnd::Commit), Code::Ok);

    mustCall(OIMSTARTTRANSACTION);
    invoice();
    EXPECT_EQ(callOim(OIMREMOVEFOLDERITEM, folder, kept), Code::NotInFolder);
    // The failure has already undone the work, so there is nothing to commit. Backing out is still
    // answered with Ok, so a caller may do it after any failure seen here.
    EXPECT_EQ(callOim(OIMENDTRANSACTION, TransactionEnd::Commit), Code::NoTransaction);
    EXPECT_EQ(callOim(OIMENDTRANSACTION, TransactionEnd::BackOut), Code::Ok);

    Reply all;
    // Asks for documents alone, because the folder made at the start is of the invoice class as
    // well and would be a hit.
    all.call(OIMSEARCH, Filter{KindFilter::Documents}, ClassId{},
             Criteria{}.addClass(office_.invoice).bytes(), Bytes{}, ListKind::Ids, nullptr, Match::Pattern);
    EXPECT_THAT(Ids(all.list<ItemId>().begin(), all.list<ItemId>().end()), ElementsAre(kept));
}

TEST_F(TransactionTest, ItBelongsToItsThreadAndEndsWithIt)
{
    ItemId item;
    kernel::RamSemaphore written;
    kernel::RamSemaphore mayEnd;
    // Starts a thread that begins a transaction, makes an invoice and then waits without
    // committing. The function returns once the invoice is there, so the caller finds the
    // transaction open.
    const auto startWriter = [&] {
        // Both are set before the thread starts. On the second use they are still clear from the
        // first, and the waits would return at once.
        written.set();
        mayEnd.set();
        auto thread = kernel::Thread::start([&] {
            mustCall(OIMSTARTTRANSACTION);
            item = invoice();
            written.clear();
            mayEnd.wait();
        });
        // Also makes it right to read `item` on this thread, as it was written before the
        // semaphore was cleared.
        written.wait();
        return *std::move(thread);
    };

    kernel::Thread writer = startWriter();
    EXPECT_FALSE(itemExists(item));
    mayEnd.clear();
    writer.join();
    // The thread has ended with its transaction open, which backs it out. Its lock is given up,
    // but its id is spent.
    EXPECT_NE(invoice(), item) << "the lock is free, and the id is not used again";
    EXPECT_FALSE(itemExists(item));

    writer = startWriter();
    // Logs off while the other thread is still inside its transaction.
    mustCall(OIMLOGOFF);
    joinOffice();
    EXPECT_NO_THROW(invoice()) << "the logoff has backed the other thread out";
    mayEnd.clear();

    mustCall(OIMSTARTTRANSACTION);
    const ItemId abandoned = invoice();
    // A second start on the same thread gives up the first transaction; it does not nest. The
    // commit that follows belongs to the new one, so the first invoice is gone.
    mustCall(OIMSTARTTRANSACTION);
    mustCall(OIMENDTRANSACTION, TransactionEnd::Commit);
    EXPECT_FALSE(itemExists(abandoned));
}

TEST_F(TransactionTest, OnlyAWriteWaitsForAnotherWriter)
{
    const ItemId item = invoice();
    mustCall(OIMSUSPENDITEM, item, SuspendCriteria{.idWakeWorkbasket = office_.inbox, .wakeTime = {2100}});
    // The helper has written something and not committed it, so it holds the write lock until it
    // is killed.
    Process writer = otherProcess(kAdmin, "write");
    kernel::testing::setClock({2101});

    mustCall(OIMSTARTTRANSACTION);
    // Nothing was changed through the handle, so saving has nothing to write and need not wait for
    // the lock.
    EXPECT_EQ(callOim(OIMCLOSEITEM, openItem(item), CloseMode::Save), Code::Ok);
    // Waking the item would be a write. The count is answered without it, and after the writer is
    // gone the same count wakes the item and gives 1.
    EXPECT_EQ(countOf(office_.inbox), 0) << "the due item waits for the next count";
    EXPECT_EQ(callOim(OIMENDTRANSACTION, TransactionEnd::Commit), Code::Ok);
    EXPECT_EQ(callOim(OIMCHECKOUTITEM, item), Code::DatabaseLocked);

    writer.kill();
    EXPECT_EQ(countOf(office_.inbox), 1);
    // What the killed writer had written was never committed and must not be seen.
    EXPECT_EQ(profileValue(profile::Path{"Uncommitted"}, profile::Path{"Key"}), std::nullopt);
}

TEST_F(TransactionTest, AFullDiskLosesNothing)
{
    if (onDatabaseServer())
        GTEST_SKIP() << "the full disk is the one of the machine that keeps an SQLite file";
    const ItemId item = invoice("old");
    const ItemHandle handle = openItem(item);
    mustCall(OIMWRITEITEMATTR, handle, office_.number, "new");

    // The fault lasts until it is cleared, so trying again within the call would not help the
    // save.
    kernel::testing::injectFault(
        {.action = kernel::testing::FaultAction::DiskFull, .lasting = true, .pathPart = kDefaultDatabase});
    Reply reply;
    EXPECT_EQ(reply.call(OIMSAVEITEM, handle), Code::DatabaseFailed);
    EXPECT_EQ(loggedChain(reply.logEntry()).at(0).function, "OIMSAVEITEM");
    EXPECT_EQ(valueOf(item, office_.number), "old");

    kernel::testing::clearFault();
    // The handle has kept the new value through the failure, so the same save works without
    // writing the attribute again.
    EXPECT_EQ(reply.call(OIMSAVEITEM, handle), Code::Ok);
    EXPECT_EQ(valueOf(item, office_.number), "new");
}

TEST_F(TransactionTest, ADatabaseServerThatDroppedTheConnectionsIsReachedAgainAndLosesNothing)
{
    if (!onDatabaseServer())
        GTEST_SKIP() << "an SQLite file has no server to lose";
    const ItemId item = invoice("old");
    const ItemHandle handle = openItem(item);
    mustCall(OIMWRITEITEMATTR, handle, office_.number, "new");

    // The connection is cut once before a write and once before a read. Outside a transaction both
    // are simply done again on a new connection.
    cutOffDatabaseServer();
    EXPECT_EQ(callOim(OIMSAVEITEM, handle), Code::Ok);
    cutOffDatabaseServer();
    EXPECT_EQ(valueOf(item, office_.number), "new");

    // In the middle of a transaction nothing can be mended: its part is undone, and the code tells.
    mustCall(OIMSTARTTRANSACTION);
    mustCall(OIMWRITEITEMATTR, handle, office_.number, "newer");
    mustCall(OIMSAVEITEM, handle);
    cutOffDatabaseServer();
    EXPECT_EQ(callOim(OIMENDTRANSACTION, TransactionEnd::Commit), Code::DatabaseFailed);
    EXPECT_EQ(valueOf(item, office_.number), "new");
}

TEST_F(TransactionTest, AFailedReadOfAValueFailsThatReadAlone)
{
    const ItemId item = makeDocument(office_.invoice, {{office_.number, "7"}, {office_.amount, "2.5"}});
    const ItemHandle handle = openItem(item);
    // Sets up a fault for reading the amount alone. It strikes once: the first read of the amount
    // fails and the second succeeds on the same handle, which stays usable.
    failValueRead(office_.amount);
    Reply reply;
    EXPECT_EQ(reply.call(OIMREADITEMATTR, handle, office_.number), Code::Ok);
    EXPECT_EQ(reply.text(), "7");
    EXPECT_FALSE(kernel::testing::faultHappened()) << "no other attribute's read";

    EXPECT_EQ(reply.call(OIMREADITEMATTR, handle, office_.amount), Code::DatabaseFailed);
    EXPECT_TRUE(kernel::testing::faultHappened());
    EXPECT_EQ(reply.call(OIMREADITEMATTR, handle, office_.amount), Code::Ok);
    EXPECT_EQ(reply.text(), "2.5");
}

} // namespace
} // namespace lumaris::test
