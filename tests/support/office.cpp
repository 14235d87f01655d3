/*
 * Builds and inspects a folder database through the item manager's own calls, so that tests start
 * from data made as a program would make it. The calls answer through an oim::Reply or a Code, and
 * requireOk() turns a refusal into an exception. createFolderDatabase() comes first, since it
 * picks the server, creates the database and logs on; furnishOffice() then defines classes,
 * settings and first users in one transaction, and the make and put routines add to that. Two
 * things outlast a call: the machine's profile, from which storageGroup() reads back a setting,
 * and the process's own PostgreSQL database, a static in testDatabaseServer().
 */
#include "tests/support/office.h"

#include "outside/desktop-common/classes.h"
#include "outside/item-manager/settings.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace lumaris::test {
namespace {

using oim::AttrType;
using profile::Name;

// Serves the kernel's error type. Inside this unnamed namespace it hides the overload for Code,
// which is why callers here write test::requireOk. After the namespace closes, both overloads are
// visible and the argument's type chooses.
void requireOk(kernel::Error error)
{
    if (failed(error))
        throw std::runtime_error{std::string{kernel::describe(error)}};
}

void logOnAsSystem()
{
    LmsStatus status;
    test::requireOk(oim::logOn(oim::Role::Desktop, oim::kLogonShared, &status));
}

// Reads the group back from the profile section of class 1 and falls back to group 1 when no
// number can be had from it. makeClass() and makeWorkbasket() get their group here, so they need
// no parameter for it.
u16 storageGroup()
{
    const profile::Path firstClass = profile::classSection(1);
    return parseNumber<u16>(profileValue(firstClass, Name::DocumentGroup).value_or("")).value_or(1);
}

oim::ClassId defineClass(const std::string& name, const std::vector<oim::AttrId>& attrs, u16 group)
{
    // The first attribute serves as key and gives ascending order. With no attributes the key is 0
    // and the class is unsorted.
    const oim::AttrId key = attrs.empty() ? 0 : attrs.front();
    const auto order = attrs.empty() ? oim::SortOrder::Unsorted : oim::SortOrder::Ascending;
    // Takes the first three characters in capitals: "INVOICE" gives "INV". A shorter name is used
    // whole, and names that begin alike get the same short name.
    const std::string shortName = upperAscii(name.substr(0, 3));
    LmsStatus status;
    oim::ClassId id = 0;
    test::requireOk(oim::defineClass({name, shortName, attrs, key, key, order, group}, id, &status));
    return id;
}

void defineSpecialClasses(Office& office, u16 group)
{
    office.source = makeAttribute("Source", AttrType::Text, 9);
    office.origin = makeAttribute("Origin", AttrType::Text, 33);
    office.receivedOn = makeAttribute("Received on", AttrType::Date);
    office.receivedAt = makeAttribute("Received at", AttrType::Time);
    // Calls defineClass() with the group itself. The classes further down go through makeClass(),
    // which reads the group from the profile, so this one has to come first.
    office.pendingClass = defineClass(
        "To be indexed", {office.source, office.origin, office.receivedOn, office.receivedAt}, group);
    const profile::Path pending = profile::classSection(office.pendingClass);
    setProfileValue(pending, Name::SourceAttr, office.source);
    setProfileValue(pending, Name::OriginAttr, office.origin);
    setProfileValue(pending, Name::DateAttr, office.receivedOn);
    setProfileValue(pending, Name::TimeAttr, office.receivedAt);

    office.blockedClass = makeClass("New folder");
    office.resultClass = makeClass("Search result");
    // The class is made without attributes and gets Source only afterwards. Passed to makeClass(),
    // Source would become its key and the class would be sorted.
    const std::array resultAttrs{oim::ClassAttr{office.source}};
    mustCall(OIMMODIFYCLASS, office.resultClass, oim::ClassInfo{"Search result", resultAttrs});
    const oim::AttrId listName = makeAttribute("List name");
    office.spareClass = makeClass("Personal list", {listName});
    setProfileValue(profile::classSection(office.spareClass), Name::PersonalNameAttr, listName);
    // Searches leave out the name that each user gives a personal list.
    setProfileValue(profile::classSection(office.spareClass), Name::KeyAttr, listName);

    setProfileValue(Name::SpecialClasses, Name::PendingClass, office.pendingClass);
    setProfileValue(Name::SpecialClasses, Name::BlockedClass, office.blockedClass);
    setProfileValue(Name::SpecialClasses, Name::ResultClass, office.resultClass);
    setProfileValue(Name::SpecialClasses, Name::SpareClass, office.spareClass);
    setProfileValue(Name::SpecialClasses, Name::ClassLabel, "Index class");
}

void writeDesktopSettings()
{
    setProfileValue(Name::Logon, Name::AttemptLimit, 0);
    setProfileValue(Name::Logon, Name::SeveralMachines, 1);
    setProfileValue(Name::Logon, Name::AllowedOnServer, 1);
    setProfileValue(Name::Documents, Name::FreeNotes, 0);
    setProfileValue(Name::Documents, Name::PageEditing, 0);
    setProfileValue(Name::Documents, Name::ContentClass, 1);
    setProfileValue(Name::Documents, Name::Compression, 1);

    // Stores a set together with its length, so that the two cannot disagree. The length counts
    // bytes: the 52 letters, 10 digits and 14 extras are all ASCII, which agrees with the one byte
    // per character written below.
    const auto writeCharacters = [](Name set, Name count, const std::string& characters) {
        setProfileValue(Name::Characters, set, characters);
        setProfileValue(Name::Characters, count, static_cast<u32>(characters.size()));
    };
    writeCharacters(Name::Letters, Name::LetterCount, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    writeCharacters(Name::Digits, Name::DigitCount, "0123456789");
    writeCharacters(Name::Extras, Name::ExtraCount, " .,:;-_/()&'#+");
    setProfileValue(Name::Characters, Name::BytesPerCharacter, 1);
}

ItemId makeItem(oim::ItemType type, oim::ClassId classId, const Values& values)
{
    std::vector<oim::AttrValue> list;
    // Binds by reference because c_str() points into the caller's strings, which live until the
    // call has ended. Copies made in the loop would be gone before it.
    for (const auto& [attribute, text] : values)
        list.push_back({attribute, text.c_str()});
    oim::Reply reply;
    test::requireOk(reply.call(OIMCREATEITEM, type, classId, list));
    return reply.id();
}

} // namespace

// Throws Refusal rather than a plain runtime_error, so that a test can tell a refused call from
// other failures.
void requireOk(Code code)
{
    if (code != Code::Ok)
        throw Refusal{"the item manager answered " + std::to_string(toNumber(code))};
}

namespace {

/// The database that this process made on the run's cluster, and drops at its end.
class ServerDatabase {
public:
    // Creates the database at once. When that throws, no object exists and the destructor does not
    // run, so there is no attempt to drop it.
    ServerDatabase(std::string directory, std::string name)
        : directory_{std::move(directory)}, name_{std::move(name)}, owner_{::getpid()}
    {
        administer("CREATE DATABASE \"" + name_ + "\"");
    }
    // A copy would drop the same database a second time.
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    ~ServerDatabase()
    {
        // A forked child inherits the object and may run its destructor on exit. Only the process
        // that created the database may drop it, or the parent would lose it in the middle of a
        // test.
        if (::getpid() != owner_)
            return;
        // An exception that left a destructor would end the process. FORCE disconnects sessions
        // that are still open, which would otherwise make the DROP fail.
        try {
            administer("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)");
        } catch (const sqlite::Error&) {
            // The cluster goes at the end of the run in any case.
        }
    }

    // The host is a directory, that of the server's socket. Its slashes do not fit the host part
    // of a URI, so that part stays empty and the directory follows as a parameter.
    std::string uri() const { return "postgresql:///" + name_ + "?host=" + directory_ + "&user=lumaris"; }

private:
    void administer(const std::string& statement) const
    {
        // Connects to the database "postgres", because PostgreSQL does not drop the database that
        // a session is connected to. The connection lasts for this one statement.
        sqlite::Database server{postgres::connect("host=" + directory_ + " dbname=postgres user=lumaris")};
        server.execute(statement);
    }

    std::string directory_;
    std::string name_;
    pid_t owner_;
};

std::optional<std::string> testClusterDirectory()
{
    const char* stateFile = std::getenv("LUMARIS_TEST_POSTGRES");
    // Unset and empty both mean that the run has no cluster. A name that is set but leads to no
    // directory throws below, so such a run does not quietly go on without the server.
    if (stateFile == nullptr || *stateFile == '\0')
        return std::nullopt;
    std::ifstream state{stateFile};
    std::string directory;
    if (!std::getline(state, directory) || directory.empty())
        throw std::runtime_error{std::string{"no PostgreSQL cluster is running for the tests: "} + stateFile};
    return directory;
}

} // namespace

std::optional<std::string> testDatabaseServer()
{
    // Filled on the first call that finds a cluster and destroyed among the process's exit
    // routines, which drops the database. A child forked after that call shares the parent's
    // database; one forked before it makes its own.
    static std::optional<ServerDatabase> database;
    const auto directory = testClusterDirectory();
    if (!directory)
        return std::nullopt;
    // The process ID keeps apart the test processes that run at the same time: process 4711 gets
    // "m4711". If the creation throws, the optional stays empty and the next call tries again.
    if (!database)
        database.emplace(*directory, "m" + std::to_string(::getpid()));
    return database->uri();
}

void useTestDatabaseServer()
{
    // setDatabaseServer() answers a kernel error. It is turned into a Code here, so that its
    // failure throws Refusal like that of a database call.
    if (const auto server = testDatabaseServer())
        requireOk(kernel::failed(oim::setDatabaseServer(*server)) ? Code::DatabaseFailed : Code::Ok);
}

void cutOffDatabaseServer()
{
    const auto server = testDatabaseServer();
    if (!server)
        throw std::runtime_error{"the test has no database server"};
    sqlite::Database db{postgres::connect(*server)};
    // Leaves out the session that runs the query, which would otherwise end itself before it had
    // an answer.
    db.column("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
              "pid <> pg_backend_pid()");
}

bool onDatabaseServer()
{
    return oim::databaseServer().has_value();
}

void createFolderDatabase()
{
    // Must precede OIMCREATEDB, which would otherwise create the database before the machine knows
    // its server. The settings come before the logon, which needs the identities in them.
    useTestDatabaseServer();
    requireOk(oim::writeInitialSettings());
    mustCall(OIMCREATEDB, oim::kDefaultDatabase, "C:");
    logOnAsSystem();
}

void joinOffice(const std::string& userId)
{
    // Attaching comes first, as the logon needs the machine. With an empty user ID the process
    // stays logged on as the desktop's identity alone.
    requireOk(kernel::attachToMachine());
    logOnAsSystem();
    if (!userId.empty())
        logOnAs(userId);
}

void logOnTo(const std::string& database)
{
    const oim::Identity identity = oim::logonSettings(oim::Role::Desktop).identity;
    mustCall(OIMLOGON, database.c_str(), oim::kSystemName, identity.userId.c_str(), identity.password.c_str(),
             oim::kLogonShared);
}

void logOnAs(const std::string& userId, u16 flags)
{
    LmsStatus status;
    u16 number = 0;
    // The logon below passes the user's number as text where logOnTo() passes a password, so the
    // number has to be looked up first. A lookup that fails throws before any logon.
    requireOk(oim::findUser(userId, number, &status));
    mustCall(OIMLOGON, oim::kDefaultDatabase, oim::kSystemName, userId.c_str(),
             std::to_string(number).c_str(), flags);
}

// The parameter hides the function storageGroup() in this body. Every definition lies between the
// start and the commit of one transaction, and a refused call throws before the commit is reached.
Office furnishOffice(u16 storageGroup)
{
    Office office;
    mustCall(OIMSTARTTRANSACTION);
    defineSpecialClasses(office, storageGroup);
    writeDesktopSettings();

    office.number = makeAttribute("NUMBER", AttrType::Text, 12);
    office.amount = makeAttribute("AMOUNT", AttrType::Real);
    office.due = makeAttribute("DUE", AttrType::Date);
    // The order of the list matters: NUMBER stands first and so becomes the key.
    office.invoice = makeClass("INVOICE", {office.number, office.amount, office.due});

    LmsStatus status;
    const oim::UserDefinition delivery{"SYSTEM", oim::systemDeliveryUser().password, true, "System Delivery"};
    requireOk(oim::defineUser(delivery, oim::kSystemDeliveryUser, &status));
    office.admin = makeUser(kAdmin, true);
    // Needs the number of the user made just above, who is the only one on the workbasket's list.
    office.inbox = makeWorkbasket("ADMIN Inbox", oim::kDefaultWorkbasketLimit, {office.admin});
    mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    return office;
}

oim::AttrId makeAttribute(const std::string& name, AttrType type, u16 length)
{
    LmsStatus status;
    oim::AttrId id = 0;
    requireOk(oim::defineAttribute({name, type, length, toNumber(plainFieldType(type))}, id, &status));
    return id;
}

oim::ClassId makeClass(const std::string& name, const std::vector<oim::AttrId>& attrs)
{
    return defineClass(name, attrs, storageGroup());
}

ItemId makeWorkbasket(const std::string& name, u32 limit, const std::vector<u16>& users)
{
    LmsStatus status;
    ItemId id;
    requireOk(oim::defineWorkbasket({name, limit, storageGroup(), users}, id, &status));
    return id;
}

oim::WorkflowId makeWorkflow(const std::string& name, const std::vector<ItemId>& workbaskets)
{
    oim::WorkflowInfo workflow{.workbaskets = workbaskets};
    copyText(workflow.szName, name);
    oim::Reply reply;
    requireOk(reply.call(OIMCREATEWORKFLOW, workflow));
    return reply.aux();
}

u16 makeUser(const std::string& userId, bool higherRights)
{
    LmsStatus status;
    u16 number = 0;
    // The item manager hands out the number, and the user is then defined under it. The system
    // delivery user in furnishOffice() has a fixed number instead.
    requireOk(oim::takeUserNumber(number, &status));
    requireOk(oim::defineUser({userId, kUserPassword, higherRights, "Personal list"}, number, &status));
    return number;
}

ItemId makeDocument(oim::ClassId classId, const Values& values)
{
    return makeItem(oim::ItemType::Document, classId, values);
}

ItemId makeFolder(oim::ClassId classId, const Values& values, const std::vector<ItemId>& members)
{
    const ItemId folder = makeItem(oim::ItemType::Folder, classId, values);
    if (!members.empty())
        mustCall(OIMINSERTFOLDERITEMS, folder, members);
    return folder;
}

void putInWorkbasket(const ItemId& workbasket, const ItemId& item, i16 priority)
{
    mustCall(OIMADDWORKBASKETITEM, workbasket, item, priority, oim::Confirmed::Yes);
}

bool moveToPlace(const std::vector<ItemId>& places, size_t count, const ItemId& item, size_t to)
{
    mustCall(OIMSTARTTRANSACTION);
    // The first write of the transaction, so a lock that another process holds shows here, before
    // the item has left its place. The later calls go through mustCall(), where the same answer
    // throws.
    if (callOim(OIMSETWORKBASKETITEMPRIORITY, item, 5) == Code::DatabaseLocked)
        return false;
    // With a count of 3, places 0 to 2 are workbaskets and 3 to 5 their folders. An item that goes
    // from 1 to 2 leaves places 1 and 4 and enters 2 and 5. If its workbasket is not in the list,
    // `from` is the list's size and at() throws.
    const size_t from = std::ranges::find(places, workbasketOf(item)) - places.begin();
    mustCall(OIMREMOVEWORKBASKETITEM, places.at(from), item);
    mustCall(OIMREMOVEFOLDERITEM, places.at(count + from), item);
    mustCall(OIMROUTEWIPITEM, item, places.at(to), oim::Confirmed::Yes, 0);
    mustCall(OIMADDFOLDERITEM, places.at(count + to), item);
    mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    return true;
}

oim::ItemInfo infoOf(const ItemId& item)
{
    oim::Reply reply;
    requireOk(reply.call(OIMGETITEMINFO, item));
    return *reply.as<oim::ItemInfo>();
}

bool itemExists(const ItemId& item)
{
    // Only ItemGone counts as absence. Any other failure throws, so a broken database is not taken
    // for a missing item.
    const Code code = callOim(OIMGETITEMTYPE, item);
    if (code != Code::ItemGone)
        requireOk(code);
    return code == Code::Ok;
}

std::string valueOf(const ItemId& item, oim::AttrId attribute)
{
    oim::Reply reply;
    // OpenedWhileHeld also opens the item, so it is let through like Ok.
    if (reply.call(OIMOPENITEM, item, oim::ItemAccess::Read) != Code::OpenedWhileHeld)
        requireOk(reply.code());
    const oim::ItemHandle handle = reply.aux();
    reply.call(OIMREADITEMATTR, handle, attribute);
    // Closes before the read's code is checked, so that a failed read does not leave the item
    // open. mustCall() uses a reply of its own, which keeps the code and text of the read for the
    // lines below.
    mustCall(OIMCLOSEITEM, handle, oim::CloseMode::Discard);
    requireOk(reply.code());
    return reply.text();
}

// The semicolon closes the number: the text for attribute 12 does not match a query for attribute
// 120. The text has to follow the wording of the item manager's statement, or the fault never
// strikes.
void failValueRead(oim::AttrId attribute, u32 atCall)
{
    // The item manager reads one value by its item and then its attribute.
    kernel::testing::injectFault({.atCall = atCall,
                                  .site = kernel::testing::FaultSite::Query,
                                  .pathPart = " AND attribute = " + std::to_string(attribute) + ";"});
}

void failSearchFor(std::string_view text, u32 atCall)
{
    // A text reaches a statement only as a parameter, which a query's description shows as a quoted literal.
    std::string literal = "'";
    // Doubles each quote as SQL does: O'Brien becomes 'O''Brien'. The outer quotes make the whole
    // value count, so a search for 12 does not match '4712'.
    for (const char byte : text)
        literal.append(byte == '\'' ? 2 : 1, byte);
    literal += '\'';
    kernel::testing::injectFault(
        {.atCall = atCall, .site = kernel::testing::FaultSite::Query, .pathPart = literal});
}

ItemId workbasketOf(const ItemId& item)
{
    oim::Reply reply;
    requireOk(reply.call(OIMGETITEMXREF, item, oim::XrefKind::Workbasket));
    return reply.id();
}

std::vector<ItemId> contentsOf(const ItemId& container, oim::Filter filter)
{
    std::vector<ItemId> ids;
    oim::TocHandle handle = 0;
    oim::Reply reply;
    // The handle starts at 0 and is passed by address, so that each call goes on where the last
    // one stopped. EndOfContents is the normal way out; any other code but Ok throws.
    while (reply.call(OIMGETTOC, container, &handle, filter) != Code::EndOfContents) {
        requireOk(reply.code());
        for (const oim::ItemInfo& entry : reply.list<oim::ItemInfo>())
            ids.push_back(entry.id);
    }
    mustCall(OIMCLOSETOC, handle);
    return ids;
}

std::vector<std::string> historyOf(const ItemId& item)
{
    oim::Reply reply;
    if (reply.call(OIMLISTHISTORY, item, u16{0}, nullptr) == Code::NoHistory)
        return {};
    requireOk(reply.code());
    // The text is a segment apart from the reply, and the pointer frees it on return.
    const kernel::SegmentPtr<char> text{reply.as<oim::History>()->pText};
    std::vector<std::string> lines;
    // The lines lie one after another, each with its own null byte, and an empty line ends them.
    // For "a", "bc" the pointer moves on by 2 and then by 3 bytes.
    for (const char* line = text.get(); *line != '\0'; line += lines.back().size() + 1)
        lines.emplace_back(line);
    return lines;
}

std::optional<std::string> profileValue(const profile::Path& section, const profile::Path& key)
{
    oim::Reply reply;
    requireOk(reply.call(OIMREADPROFILE, section.c_str(), key.c_str()));
    // A null reply means that the key is absent; a key with an empty value gives an empty string.
    return reply.as<char>() ? std::optional{reply.text()} : std::nullopt;
}

void setProfileValue(const profile::Path& section, const profile::Path& key, const std::string& value)
{
    mustCall(OIMWRITEPROFILE, section.c_str(), key.c_str(), value.c_str());
}

void setProfileValue(const profile::Path& section, const profile::Path& key, u32 number)
{
    setProfileValue(section, key, std::to_string(number));
}

void removeProfileValue(const profile::Path& section, const profile::Path& key)
{
    mustCall(OIMWRITEPROFILE, section.c_str(), key.c_str(), static_cast<const char*>(nullptr));
}

} // namespace lumaris::test
