// Defines things for the desktop: in the item manager, together with the values of the desktop profile
// without which the desktop could not use them. The set-up and `lumaris admin` share these routines.
//
// Call them logged on and inside a transaction, and back it out when one fails. The status block
// receives the code and the chain of the call that failed. Part of QORTOIM; any thread may call.
#pragma once

#include "base/status.h"
#include "outside/item-manager/records.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::oim {

struct AttrDefinition {
    std::string name;
    AttrType type = AttrType::Text;
    u16 length = 0;
    u16 fieldType = 0; ///< how a form audits it
    std::string maximum = "0";
    std::string minimum = "0";
};

Code defineAttribute(const AttrDefinition& definition, AttrId& id, LmsStatus* pStatus);

enum class SortOrder : u16 { Unsorted = 0, Ascending = 1, Descending = 2 };

struct ClassDefinition {
    std::string name;
    std::string shortName;
    std::vector<AttrId> attrs;
    AttrId keyAttr = 0;
    AttrId sortAttr = 0; ///< 0 for none
    SortOrder sortOrder = SortOrder::Unsorted;
    u32 storageGroup = 0;
};

Code defineClass(const ClassDefinition& definition, ClassId& id, LmsStatus* pStatus);

/// The user who stands for the system's own deliveries. All others are numbered by takeUserNumber().
inline constexpr u16 kSystemDeliveryUser = 1;

struct UserDefinition {
    std::string userId;
    std::string password;
    bool higherRights = false;
    std::string folderText; ///< names his personal folder; cut to fit
};

/// Answers the desktop profile's next user number, and raises it.
Code takeUserNumber(u16& number, LmsStatus* pStatus);

/// Lists the user, gives him his own copy of each class's settings, a personal folder, his verifier and
/// his rights. The special classes must exist. DuplicateName when the id is taken.
Code defineUser(const UserDefinition& definition, u16 number, LmsStatus* pStatus);

/// UnknownIdentity when there is no such user.
Code findUser(std::string_view userId, u16& number, LmsStatus* pStatus);

Code setUserPassword(u16 number, std::string_view password, LmsStatus* pStatus);

/// The name of a user's own workbasket: the pattern with the id for its "%s", else the pattern, a blank
/// and the id, or the id alone when the pattern is empty. Cut to the longest name.
std::string inboxName(std::string_view pattern, std::string_view userId);

struct WorkbasketDefinition {
    std::string name;
    u32 limit = kDefaultWorkbasketLimit;
    u32 storageGroup = 0;
    std::vector<u16> users; ///< who may work in it; none means everybody
};

Code defineWorkbasket(const WorkbasketDefinition& definition, ItemId& id, LmsStatus* pStatus);

} // namespace lumaris::oim
