// The administration of the desktop's users, and of the identities under which programs log on.
#include "outside/admin/admin_commands.h"
#include "outside/admin/office.h"
#include "outside/admin/password_input.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/definitions.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::admin {
namespace {

using namespace office;
using profile::Name;

/// Gets a password for `owner` and hands it to `use`, which answers an exit code.
int withNewPassword(const std::string& owner, const std::function<int(const std::string&)>& use)
{
    // The password is settled before `use` runs, so the callers below open their session only when
    // there is one to set.
    const auto password = obtainPassword(owner);
    if (!password)
        return kFailure;
    const int exitCode = use(password->text);
    // A generated password is shown only after `use` has succeeded, since after a failure it would
    // open nothing. One that the administrator supplied is not repeated.
    if (exitCode == kSuccess && password->generated)
        std::cout << "The password of " << owner << " is " << password->text << ". It is not shown again.\n";
    return exitCode;
}

int listUsers(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    return loggedOn([] {
        std::vector<std::vector<std::string>> rows{{"USER", "NUMBER", "ACCESS LEVEL", "SECTION"}};
        // The directory holds the user numbers as one text with commas between them, such as
        // "1,2". A missing value is read as an empty text.
        const std::string numbers = readValue(Name::Directory, Name::AllUsers).value_or("");
        for (const std::string_view text : splitText(numbers, ',')) {
            // A piece that is not a number within u16 is passed over, and the other users are
            // still listed.
            if (const auto number = parseNumber<u16>(text)) {
                const profile::Path section = profile::userSection(*number);
                // A section without a logon id or access level still gets its row, with that cell
                // blank, so a half-defined user can be seen.
                rows.push_back({readValue(section, Name::LogonId).value_or(""), std::string{text},
                                readValue(section, Name::AccessLevel).value_or(""), section.text()});
            }
        }
        printTable(rows);
    });
}

int addUser(const Arguments& arguments)
{
    // The flag counts only as the second and last argument. With no arguments, the test below ends
    // at its first half, before arguments[0] is read.
    const bool higherRights = arguments.size() == 2 && arguments[1] == "--higher-rights";
    if ((arguments.size() != 1 && !higherRights) || arguments[0].starts_with('-'))
        return kBadUsage;
    return withNewPassword(arguments[0], [&](const std::string& password) {
        return changing([&] {
            // The personal folder's name comes from the desktop's own text resources.
            const oim::UserDefinition user{typed(trimmed(arguments[0])), password, higherRights,
                                           loadString(shared::kPersonalList)};
            LmsStatus status;
            u16 number = 0;
            // The number has to come first: the user is defined under it, and the workbasket is
            // then given to it.
            check(oim::takeUserNumber(number, &status));
            check(oim::defineUser(user, number, &status), arguments[0]);
            // The workbasket's name is built from the desktop's inbox text and the user id as
            // stored in `user`, not as it was typed.
            addWorkbasket(oim::inboxName(loadString(shared::kInboxName), user.userId),
                          oim::kDefaultWorkbasketLimit, {number});
        });
    });
}

// Follows the same path as addUser, with the password obtained outside changing(), but sets it for
// a user that userNamed finds.
int changeUserPassword(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    return withNewPassword(arguments[0], [&](const std::string& password) {
        return changing([&] {
            LmsStatus status;
            check(oim::setUserPassword(userNamed(arguments[0]), password, &status), arguments[0]);
        });
    });
}

int listIdentities(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    // Unlike the list of users, this one is taken from oim::systemIdentities() without loggedOn.
    for (const oim::Identity& identity : oim::systemIdentities())
        std::cout << shown(identity.userId) << '\n';
    return kSuccess;
}

int changeIdentityPassword(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    // withNewPassword is not used here because it would print a generated password.
    const auto password = obtainPassword(arguments[0]);
    if (!password)
        return kFailure;
    // Only programs use it, and they find it in the settings, so a generated one is not shown.
    return loggedOn([&] {
        // The pointers from c_str() are good only until this statement ends, so the conversion of
        // the name has to stay inside the call.
        check(oim::Reply{}.call(OIMSETSYSTEMPASSWORD, typed(arguments[0]).c_str(), password->text.c_str()),
              arguments[0]);
    });
}

// Shared by the three commands that obtain a password, so the rules are worded once.
constexpr std::string_view kAboutPasswords =
    "A user id and a password have at most 8 characters, and their case does not count. The password\n"
    "comes from LUMARIS_PASSWORD, else from a prompt on a terminal; else it is generated.\n";

constexpr Command kUserCommands[] = {
    {"list", "", "List the users", listUsers},
    {"add", "USER [--higher-rights]", "Add a user, with a personal folder and a workbasket", addUser,
     kAboutPasswords},
    {"password", "USER", "Change a user's password", changeUserPassword, kAboutPasswords},
};

constexpr Command kIdentityCommands[] = {
    {"list", "", "List the system identities", listIdentities},
    {"password", "IDENTITY", "Change an identity's password, in the database and in the machine's settings",
     changeIdentityPassword, kAboutPasswords},
};

// Both entries only pass the remaining arguments on to a table of their own. The first text given
// to dispatch repeats the command as typed so far and must change with the entry's name.
constexpr Command kCommands[] = {
    {"user", "COMMAND", "List and add the desktop's users, and change their passwords",
     [](const Arguments& arguments) { return dispatch("lumaris admin user", kUserCommands, arguments); }},
    {"identity", "COMMAND", "Change the passwords with which programs log on",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin identity", kIdentityCommands, arguments);
     }},
};

} // namespace

std::span<const Command> userCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
