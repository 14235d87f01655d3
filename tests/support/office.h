// Short ways to fill and to inspect a folder database (target lumaris-office). Each throws when its
// call fails, which fails the test. Desktop tests get all this through office_machine.h.
#pragma once

#include "outside/desktop-common/profile_names.h"
#include "outside/item-manager/definitions.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"

#include <ostream>
#include <stdexcept>

namespace lumaris {

inline void PrintTo(const ItemId& id, std::ostream* out)
{
    *out << (id.empty() ? "no id" : id.view());
}

namespace test {

/// One synchronous call, whose reply is dropped.
template <typename Entry, typename... Args>
Code callOim(Entry entry, Args&&... args)
{
    return oim::Reply{}.call(entry, std::forward<Args>(args)...);
}

/// What requireOk throws when the item manager refuses a call.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void requireOk(Code code);

/// The same for a call that must succeed.
template <typename Entry, typename... Args>
void mustCall(Entry entry, Args&&... args)
{
    requireOk(callOim(entry, std::forward<Args>(args)...));
}

/// Writes the machine's identities, makes an empty database and logs on as the desktop's identity.
void createFolderDatabase();

/// Under LUMARIS_TEST_POSTGRES, which names the file that tells the run's cluster, the URI of a database
/// of this test process's own there, which goes when the process ends. Else nothing.
std::optional<std::string> testDatabaseServer();
/// The machine keeps its folder databases on that database, if there is one.
void useTestDatabaseServer();
/// Whether the machine's folder databases are on a database server.
bool onDatabaseServer();
/// Breaks every connection to the test's database on the server, as a server that stops does.
void cutOffDatabaseServer();
/// For a helper process: attaches to the machine and logs on as that identity, and then as the user.
void joinOffice(const std::string& userId = {});
/// As the desktop's identity, to a database of another name than the machine's.
void logOnTo(const std::string& database);
/// On top of the system's logon.
void logOnAs(const std::string& userId, u16 flags = oim::kLogonShared);

/// What furnishOffice() has defined.
struct Office {
    oim::ClassId pendingClass = 0; ///< awaits indexing; it has the four attributes that follow
    oim::AttrId source = 0;
    oim::AttrId origin = 0;
    oim::AttrId receivedOn = 0;
    oim::AttrId receivedAt = 0;
    oim::ClassId blockedClass = 0;
    oim::ClassId resultClass = 0;
    oim::ClassId spareClass = 0;

    oim::ClassId invoice = 0;
    oim::AttrId number = 0; ///< its key: a text of at most 12
    oim::AttrId amount = 0; ///< real
    oim::AttrId due = 0;    ///< date

    u16 admin = 0; ///< the number of kAdmin, who has the higher rights
    ItemId inbox;  ///< "ADMIN Inbox"
};

inline constexpr const char* kAdmin = "ADMIN";
/// Of every user that these routines make.
inline constexpr const char* kUserPassword = "secret";

/// Gives an empty database the classes, profile values and first users that an installation leaves.
/// Later classes and workbaskets get the same storage group.
Office furnishOffice(u16 storageGroup = 1);

/// Its form field is the most lenient one for the type.
oim::AttrId makeAttribute(const std::string& name, oim::AttrType type = oim::AttrType::Text, u16 length = 0);
/// The first attribute is the key. Users that exist already get no settings of their own for it.
oim::ClassId makeClass(const std::string& name, const std::vector<oim::AttrId>& attrs = {});
/// No users means everybody.
ItemId makeWorkbasket(const std::string& name, u32 limit = oim::kDefaultWorkbasketLimit,
                      const std::vector<u16>& users = {});
oim::WorkflowId makeWorkflow(const std::string& name, const std::vector<ItemId>& workbaskets);
/// Needs a furnished office. Answers his number.
u16 makeUser(const std::string& userId, bool higherRights = false);

/// `{{office.number, "4711"}, {oim::kAttrObject, std::to_string(hObj)}}`
using Values = std::vector<std::pair<oim::AttrId, std::string>>;

ItemId makeDocument(oim::ClassId classId, const Values& values = {});
ItemId makeFolder(oim::ClassId classId, const Values& values = {}, const std::vector<ItemId>& members = {});
void putInWorkbasket(const ItemId& workbasket, const ItemId& item, i16 priority = 0);

/// `places` holds `count` workbaskets of one workflow and then a folder for each. Moves the item from the
/// place that holds it to the `to`-th, in one transaction that passes through a state in which it is in no
/// workbasket and no folder. False, and nothing done, when another process has the item locked.
bool moveToPlace(const std::vector<ItemId>& places, size_t count, const ItemId& item, size_t to);

oim::ItemInfo infoOf(const ItemId& item);
bool itemExists(const ItemId& item);
/// The stored value; empty for none.
std::string valueOf(const ItemId& item, oim::AttrId attribute);
/// Empty when it is in none.
ItemId workbasketOf(const ItemId& item);
std::vector<ItemId> contentsOf(const ItemId& container, oim::Filter filter = {});
std::vector<std::string> historyOf(const ItemId& item);

/// Plans that the `atCall`-th read of this attribute's stored value, of whichever item, fails as a read of
/// the database does: the item manager answers DatabaseFailed.
void failValueRead(oim::AttrId attribute, u32 atCall = 1);
/// Plans that the `atCall`-th read of the database that is given this text, such as a search for the items
/// that hold it, fails in the same way.
void failSearchFor(std::string_view text, u32 atCall = 1);

std::optional<std::string> profileValue(const profile::Path& section, const profile::Path& key);
void setProfileValue(const profile::Path& section, const profile::Path& key, const std::string& value);
void setProfileValue(const profile::Path& section, const profile::Path& key, u32 number);
/// Takes the key out, so that it reads as absent rather than empty.
void removeProfileValue(const profile::Path& section, const profile::Path& key);

} // namespace test
} // namespace lumaris
