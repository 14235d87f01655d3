// All the SQL of the item manager. One statement serves SQLite and PostgreSQL alike, apart from a few
// spellings of the schema (place.cpp). These routines only fetch and store; the rules are their callers'.
//
// Texts cross this interface in the machine's code page and are stored as Unicode. Failures are thrown
// as sqlite::Error. The thread that uses the Database may call.
#pragma once

#include "outside/item-manager/records.h"
#include "outside/sqlite/database.h"

#include <map>
#include <set>

namespace lumaris::oim::sql {

using sqlite::Database;

/// An item's row number. Rows refer to each other by it, and the item's id spells it.
using ItemKey = i64;
inline constexpr ItemKey kNoItem = 0;

/// Whether the machine keeps its folder databases on a database server rather than in files.
bool isOnServer();
/// Opens the database that `hostPath` stands for (see place.cpp).
std::unique_ptr<sqlite::Engine> connect(const std::string& hostPath, sqlite::OpenMode mode);
/// Whether the server already keeps the database that `hostPath` stands for, as another machine of the
/// office may have made it. False without a server.
bool isOnServerAlready(const std::string& hostPath);
/// On a database server, makes the empty place of a new database, and answers false when another
/// machine has made it first: only its maker may take it away again. Needs a server.
bool claimOnServer(const std::string& hostPath);
/// Whether the server can keep a database of this name apart from every other; true without a server.
bool fitsOnServer(const std::string& hostPath);
/// Deletes it; it must not be in use.
void removeDatabase(const std::string& hostPath);
/// The schema as the database's engine spells it.
std::string spokenBy(const Database& db, std::string_view schema);

void createSchema(Database& db);
/// The key of a new item: never one that was given before.
ItemKey nextItemKey(Database& db);
/// Part of a new database's schema.
void makeCountOfItemKeys(Database& db);
/// Gives a database on a server that was made without it the count of its items' keys.
void keepCountOfItemKeys(Database& db);
/// Part of a new database's schema: what a search checks before it trusts what it found before.
void makeSearchGuard(Database& db);
/// Gives a database that was made without it the search guard.
void keepSearchGuard(Database& db);

// Identities and the desktop profile

std::optional<std::string> identityVerifier(Database& db, std::string_view userId);
void storeIdentity(Database& db, std::string_view userId, std::string_view verifier);

std::optional<std::string> profileValue(Database& db, std::string_view section, std::string_view key);
void storeProfileValue(Database& db, std::string_view section, std::string_view key, std::string_view value);
void deleteProfileValue(Database& db, std::string_view section, std::string_view key);
void deleteProfileSection(Database& db, std::string_view section);
std::vector<std::string> profileSections(Database& db);
std::vector<std::string> profileKeys(Database& db, std::string_view section);

// Definitions

enum class Kind : u8 { Attribute, Class, Workbasket, Workflow };

/// The number, or a workbasket's key, of the definition with this name in any case.
std::optional<i64> findByName(Database& db, Kind kind, std::string_view name);
std::optional<std::string> nameOf(Database& db, Kind kind, i64 number);
/// Not for workbaskets, whose keys are too wide.
std::vector<u16> allNumbers(Database& db, Kind kind);
i64 highestNumber(Database& db, Kind kind);

struct Attribute {
    AttrId id = 0;
    AttrType type = AttrType::Text;
    u16 length = 0;
    u16 flags = 0; ///< in the class through which it was found

    bool operator==(const Attribute&) const = default;
};

void insertAttribute(Database& db, const Attribute& attribute, std::string_view name);
std::optional<Attribute> findAttribute(Database& db, AttrId id);

/// A class and some attributes, found together in one look-up.
struct Definitions {
    std::optional<std::string> className;
    std::map<AttrId, Attribute> attributes; ///< those that exist
    /// The database's count of changes of its definitions when they were found; every change of a
    /// class or an attribute, committed or not, counts one more.
    i64 version = 0;

    bool operator==(const Definitions&) const = default;
};
Definitions findClassAndAttributes(Database& db, ClassId classId, const std::set<AttrId>& attributes);
/// The same look-up in two halves, so that it can go to the server together with other queries.
sqlite::Rows queryClassAndAttributes(Database& db, ClassId classId, const std::set<AttrId>& attributes);
Definitions readClassAndAttributes(sqlite::Rows& rows);

/// Classes and attributes as they were last found, kept to guess from. A guess is only good once the
/// database has been read to give the same, or to count the same changes of its definitions.
class DefinitionGuesses {
public:
    /// What was found inside a transaction that may still be undone says nothing of the count.
    void learn(ClassId classId, const std::set<AttrId>& attributes, const Definitions& found, bool committed);
    /// Nothing unless the class and every one of the attributes were found before.
    std::optional<Definitions> guess(ClassId classId, const std::set<AttrId>& attributes) const;
    /// The count of changes at which every guess was found as committed; nothing when some may not be.
    std::optional<i64> version() const { return version_; }

private:
    std::map<ClassId, std::string> classNames_;
    std::map<AttrId, Attribute> attributes_;
    std::optional<i64> version_;
};
std::vector<ClassId> classesWithAttribute(Database& db, AttrId id);

/// Inserts or replaces the class.
void storeClass(Database& db, ClassId id, std::string_view name, std::span<const ClassAttr> attrs);
std::vector<Attribute> attributesOfClass(Database& db, ClassId id);
std::optional<Attribute> findAttributeInClass(Database& db, ClassId classId, AttrId id);
bool anyItemHasValue(Database& db, ClassId classId, AttrId id);

struct Workbasket {
    ItemKey key = kNoItem;
    std::string name;
    u32 limit = 0;
    i64 itemCount = 0;
    i64 lastArrival = 0;
};

void insertWorkbasket(Database& db, ItemKey key, std::string_view name, u32 limit);
std::optional<Workbasket> findWorkbasket(Database& db, const ItemId& id);
std::optional<Workbasket> findWorkbasket(Database& db, ItemKey key);
std::vector<ItemId> allWorkbaskets(Database& db);

void insertWorkflow(Database& db, WorkflowId id, std::string_view name, std::span<const ItemKey> workbaskets);
std::vector<ItemId> workbasketsOfWorkflow(Database& db, WorkflowId id);
/// Steps count from 1.
std::optional<u16> stepOf(Database& db, WorkflowId id, ItemKey workbasket);

// Items

struct Item {
    ItemKey key = kNoItem;
    ItemId id;
    ItemType type = ItemType::Document;
    ClassId classId = 0;
    kernel::DateTime created;
    u16 holder = 0; ///< the user who has checked it out

    // What storeProgress() writes.
    WorkflowState state = WorkflowState::NeverStarted;
    WorkflowId workflow = 0;
    u16 step = 0;
    bool suspended = false;
    ItemKey workbasket = kNoItem;
    u16 priority = 0;
    i64 arrival = 0; ///< its number among the arrivals at that workbasket
};

/// Gives the item its key and its id. A workbasket's class is 0.
Item insertItem(Database& db, ItemType type, ClassId classId, const kernel::DateTime& created);
std::optional<Item> findItem(Database& db, const ItemId& id);
std::optional<Item> findItem(Database& db, ItemKey key);
void storeHolder(Database& db, ItemKey key, u16 holder);
void storeProgress(Database& db, const Item& item);
/// Drops the values of the attributes that the new class lacks.
void changeClass(Database& db, ItemKey key, ClassId classId);
/// With its values, its history, its suspension and its links both ways.
void deleteItem(Database& db, ItemKey key);

struct Value {
    std::string text;
    std::string matchKey; ///< equal for two texts that a search does not tell apart
};

std::optional<std::string> findValue(Database& db, ItemKey key, AttrId attribute);
std::map<AttrId, std::string> valuesOf(Database& db, ItemKey key);
/// Nothing removes the value.
void storeValue(Database& db, ItemKey key, AttrId attribute, const std::optional<Value>& value);

struct HistoryLine {
    kernel::DateTime time;
    std::string userId;
    std::string event;
};

void appendHistory(Database& db, ItemKey key, const HistoryLine& line);
std::vector<HistoryLine> historyOf(Database& db, ItemKey key);

// Containers

/// A workbasket counts its items, so that neither its limit nor its icon needs a scan.
void countArrival(Database& db, ItemKey workbasket);
void countDeparture(Database& db, ItemKey workbasket);

/// False when the item is there already, or gone.
bool linkToFolder(Database& db, ItemKey folder, const ItemId& item);
bool unlinkFromFolder(Database& db, ItemKey folder, ItemKey item);
std::vector<ItemId> foldersOf(Database& db, ItemKey item);

struct Batch {
    std::vector<Item> items;
    i64 lastPlace = 0; ///< where the next batch goes on
};

Batch contentsAfter(Database& db, const Item& container, const Filter& filter, i64 place);
u16 countContents(Database& db, const Item& container, const Filter& filter);

// Suspensions

struct AwaitedClass {
    ClassId id = 0;
    bool arrived = false;
};

struct Suspension {
    SuspendKind kind = SuspendKind::UntilTime;
    kernel::DateTime wakeTime;
    ItemKey wakeWorkbasket = kNoItem;
    ItemKey arrivalWorkbasket = kNoItem;
    std::vector<AwaitedClass> classes;
};

void storeSuspension(Database& db, ItemKey key, const Suspension& suspension);
std::optional<Suspension> findSuspension(Database& db, ItemKey key);
void deleteSuspension(Database& db, ItemKey key);
/// The longest overdue of the items whose time has come.
std::optional<ItemKey> firstDueItem(Database& db, const kernel::DateTime& now);
/// Its query, which finds a row when any item is due.
sqlite::Rows queryDueItems(Database& db, const kernel::DateTime& now);

// Searches

struct Condition {
    /// In the order of how well the index serves them.
    enum class Test : u8 { Exact, Equal, Pattern, Absent };

    AttrId attribute = 0;
    Test test = Test::Equal;
    Value value;
};

struct Query {
    Filter filter;
    ClassId classId = 0; ///< 0 for any
    std::vector<Condition> conditions;
    std::vector<u16> holders; ///< each must be the one who has checked the item out
    size_t limit = 0;
};

/// In the order of their creation.
using Hits = std::map<ItemKey, ItemId>;

void addHits(Database& db, const Query& query, Hits& hits);
/// The same in two halves: the query, and its rows added up to the query's limit.
sqlite::Rows queryHits(Database& db, const Query& query);
void readHits(sqlite::Rows& rows, const Query& query, Hits& hits);

/// The search guard as a statement read it.
struct SearchGuard {
    i64 definitions = 0; ///< the count of the changes of the definitions
    i64 firstWake = 0;   ///< the earliest wake time of any suspended item

    /// Without a suspended item there is no need to know the time.
    bool nothingDue() const;
};
/// The query, with the search guard as its one statement reads it ahead of the hits: they count only
/// when the guard is as the search expects.
sqlite::Rows queryGuardedHits(Database& db, const Query& query);
SearchGuard readGuardedHits(sqlite::Rows& rows, const Query& query, Hits& hits);

/// The items of a class that were made on a day before `day`, or at a time of day before `time`.
std::vector<ItemId> createdBefore(Database& db, const Filter& filter, ClassId classId,
                                  const kernel::DateTime& day, const kernel::DateTime& time);

// Presence on a database server

/// The number that tells this database's advisory locks from those of the others on its server; none
/// while its schema has not been made.
std::optional<i32> lockSpace(Database& db);

struct LockAnswer {
    bool taken = false;
    i64 session = 0; ///< the server's number of the session that asked, which a new connection changes
};

/// A session's lock, which it may take more than once and must give up as often.
LockAnswer tryLock(Database& db, i32 space, i32 key, bool shared);
/// Answers the session's number.
i64 waitForLock(Database& db, i32 space, i32 key);
i64 sessionNumber(Database& db);
void unlock(Database& db, i32 space, i32 key, bool shared);
/// A tag of the item and its user, which a session holds beside the item's own lock while it has the
/// item. It never stands in anybody's way.
LockAnswer tagItem(Database& db, ItemKey item, u16 user);
void untagItem(Database& db, ItemKey item, u16 user);
/// The user in the tag of the item that another session holds beside the item's lock `key`.
std::optional<u16> foreignTaggedUser(Database& db, i32 space, i32 key, ItemKey item);
/// What the other sessions see of this one: the machine's name, as the server carries it.
std::string nameSession(Database& db, std::string_view name);
/// The names of the other sessions that hold `key`, as the server carries them.
std::vector<std::string> namesOfForeignHolders(Database& db, i32 space, i32 key);
/// The machine's name that a session's name carries.
std::string machineNamed(Database& db, const std::string& carried);

} // namespace lumaris::oim::sql
