/*
 * Turns calls about logging on, first installation and the whereabouts of databases into reads and
 * writes of named keys in the machine's profile. A logon takes two lookups: the role selects a key
 * that gives a user id, and that id is itself the key under which the password is found. No copy
 * is kept between calls; the profile is asked for anew each time. Apart from the two logon
 * defaults, readers give an empty text or no value for what is not set, while writers hand the
 * profile's error to the caller.
 */
#include "outside/item-manager/settings.h"

#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/password.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

namespace lumaris::oim {
namespace {

using kernel::Error;
using kernel::Profile;

constexpr const char* kLogonSection = "Logon";
constexpr const char* kDatabaseKey = "Database";
constexpr const char* kSystemKey = "System";
/// In the order of Role.
constexpr std::array kRoleKeys{"Desktop", "SetUp", "Import", "CodedDataInput", "Administration"};

constexpr const char* kIdentitiesSection = "SystemIdentities";
constexpr const char* kDeliverySection = "SystemDelivery";
constexpr const char* kDeliveryUserKey = "User";
constexpr const char* kDeliveryPasswordKey = "Password";
constexpr const char* kItemManagerSection = "ItemManager";
constexpr const char* kExitModuleKey = "ExitModule";
constexpr const char* kDatabasesSection = "Databases";
constexpr const char* kFolderDatabaseSection = "FolderDatabase";
constexpr const char* kServerKey = "Server";
constexpr const char* kPasswordKey = "Password";
constexpr const char* kIdentitiesOfKey = "IdentitiesOf";

constexpr const char* kInitialSettingsFile = "LOGON.INI";
// A value must equal this text exactly to be replaced by a random password; a longer one that
// merely contains it is copied as it stands.
constexpr std::string_view kAsksForRandomPassword = "*";

} // namespace

LogonSettings logonSettings(Role role)
{
    const Profile settings = Profile::settings();
    // The role's number is the index into kRoleKeys, and at() throws for a number past the last
    // key. Role::Import has number 2 and so reads the key Import.
    const std::string userId = settings.readText(kLogonSection, kRoleKeys.at(toNumber(role)));
    // Only the database and the system fall back on defaults. If the key Import holds SCAN, the
    // password is the value of SCAN among the system identities.
    return {settings.readText(kLogonSection, kDatabaseKey, kDefaultDatabase),
            settings.readText(kLogonSection, kSystemKey, kSystemName),
            {userId, settings.readText(kIdentitiesSection, userId)}};
}

Code logOn(Role role, u16 fsFlags, LmsStatus* pStatus)
{
    // The named local keeps the strings alive while the call uses their c_str() pointers.
    const LogonSettings settings = logonSettings(role);
    return callSync(OIMLOGON, pStatus, settings.database.c_str(), settings.system.c_str(),
                    settings.identity.userId.c_str(), settings.identity.password.c_str(), fsFlags);
}

std::vector<Identity> systemIdentities()
{
    const Profile settings = Profile::settings();
    std::vector<Identity> identities;
    // A section that cannot be listed counts as one without keys, so the caller gets an empty list
    // and no error.
    for (const std::string& userId : settings.keys(kIdentitiesSection).valueOr({}))
        identities.push_back({userId, settings.readText(kIdentitiesSection, userId)});
    return identities;
}

Error writeSystemIdentity(const Identity& identity)
{
    return Profile::settings().write(kIdentitiesSection, identity.userId, identity.password);
}

Error writeInitialSettings()
{
    const auto initial = Profile::open(kernel::joinPath(kernel::dataDirectory(), kInitialSettingsFile));
    if (!initial)
        return initial.error();
    const auto sections = initial->applications();
    // KeyNotFound from the list of sections reaches the caller as NotFound; other errors pass
    // unchanged.
    if (!sections)
        return sections.error() == Error::KeyNotFound ? Error::NotFound : sections.error();

    // Values are written without a look at what the profile already holds, so a second run
    // replaces later changes and draws new random passwords. The first failed write ends the copy,
    // and what was written before it stays.
    for (const std::string& section : *sections) {
        for (const std::string& key : initial->keys(section).valueOr({})) {
            const std::string value = initial->readText(section, key);
            const Error error = Profile::settings().write(
                section, key, value == kAsksForRandomPassword ? randomPassword() : value);
            if (failed(error))
                return error;
        }
    }
    return Error::None;
}

Identity systemDeliveryUser()
{
    const Profile settings = Profile::settings();
    return {settings.readText(kDeliverySection, kDeliveryUserKey),
            settings.readText(kDeliverySection, kDeliveryPasswordKey)};
}

std::string exitModule()
{
    return Profile::settings().readText(kItemManagerSection, kExitModuleKey);
}

Error setExitModule(std::string_view name)
{
    return Profile::settings().write(kItemManagerSection, kExitModuleKey, name);
}

std::optional<std::string> databaseServer()
{
    // An empty text and a missing key both mean that no server is set, so a caller need only test
    // the optional.
    std::string connection = Profile::settings().readText(kFolderDatabaseSection, kServerKey);
    return connection.empty() ? std::nullopt : std::optional{std::move(connection)};
}

std::string databasePassword()
{
    return Profile::settings().readText(kFolderDatabaseSection, kPasswordKey);
}

Error setDatabaseServer(std::string_view connection, std::string_view password)
{
    // The server goes first, and a failure there ends the call with the password untouched. An
    // empty password leaves the stored one as it is rather than clearing it.
    const Error written = Profile::settings().write(kFolderDatabaseSection, kServerKey, connection);
    if (failed(written) || password.empty())
        return written;
    return Profile::settings().write(kFolderDatabaseSection, kPasswordKey, password);
}

std::string identitiesOfMachine()
{
    return Profile::settings().readText(kFolderDatabaseSection, kIdentitiesOfKey);
}

Error setIdentitiesOfMachine(std::string_view machine)
{
    // An empty name removes the key, after which identitiesOfMachine() gives an empty text again.
    if (machine.empty())
        return Profile::settings().removeKey(kFolderDatabaseSection, kIdentitiesOfKey);
    return Profile::settings().write(kFolderDatabaseSection, kIdentitiesOfKey, upperAscii(machine));
}

std::optional<std::string> databaseFile(std::string_view database)
{
    // The name is folded just as setDatabaseFile() folds it, so Folders and FOLDERS find the same
    // entry. The two must stay alike.
    std::string file = Profile::settings().readText(kDatabasesSection, upperAscii(database));
    return file.empty() ? std::nullopt : std::optional{std::move(file)};
}

Error setDatabaseFile(std::string_view database, const std::optional<std::string>& file)
{
    if (!file)
        return Profile::settings().removeKey(kDatabasesSection, upperAscii(database));
    return Profile::settings().write(kDatabasesSection, upperAscii(database), *file);
}

} // namespace lumaris::oim
