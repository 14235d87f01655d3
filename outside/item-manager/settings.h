// What the item manager and the programs that log on to it keep in the machine's settings, the one file
// in which a password may stand in the clear. No program holds an identity of its own.
//
//     [Logon]             Database and System, and for each role the user id under which it logs on
//     [SystemIdentities]  user id = password
//     [SystemDelivery]    User and Password of the desktop's first user, for the set-up
//     [ItemManager]       ExitModule: the module of exits.h, if any
//     [Databases]         name = file, written by OIMCREATEDB
//     [FolderDatabase]    Server: a PostgreSQL connection string or URI, empty for SQLite files;
//                         Password: its role's password, if the server asks for one;
//                         IdentitiesOf: on a workstation that joined its server's database, the
//                         machine's name, under which the database knows its system identities
//
// Part of QORTOIM. Any thread may call.
#pragma once

#include "base/status.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/error.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::oim {

enum class Role : u8 { Desktop, SetUp, Import, CodedDataInput, Administration };

struct Identity {
    std::string userId;
    std::string password;
};

/// The first four arguments of OIMLOGON. The identity is empty when the settings name none.
struct LogonSettings {
    std::string database;
    std::string system;
    Identity identity;
};

LogonSettings logonSettings(Role role);

/// Logs on with those settings, synchronously.
Code logOn(Role role, u16 fsFlags, LmsStatus* pStatus);

std::vector<Identity> systemIdentities();

/// Adds the identity, or replaces its password. Once a database exists, use OIMSETSYSTEMPASSWORD.
kernel::Error writeSystemIdentity(const Identity& identity);

/// For an installation: copies the identities and roles with which a new machine starts from the
/// installation's data, and gives the system-delivery user a random password.
kernel::Error writeInitialSettings();

/// Each part is empty when it is not set.
Identity systemDeliveryUser();

/// Empty for none. A process looks the module up when it logs on.
std::string exitModule();
kernel::Error setExitModule(std::string_view name);

/// The PostgreSQL server that keeps the machine's folder databases; nothing for SQLite files.
std::optional<std::string> databaseServer();
/// Empty for none.
std::string databasePassword();
kernel::Error setDatabaseServer(std::string_view connection, std::string_view password = {});

/// Empty on a machine that made its databases itself.
std::string identitiesOfMachine();
kernel::Error setIdentitiesOfMachine(std::string_view machine);

/// For a workstation: the database that its server made on the database server becomes the machine's
/// too, kept under a file in the directory, and the machine's system identities (writeInitialSettings)
/// are added to it under the machine's name. NoSuchDatabase when the server holds none of that name.
Code joinServerDatabase(const char* pszDatabase, const char* pszPath, LmsStatus* pStatus);

/// The file of a database on this machine's drives. On a database server, the file's name names it.
std::optional<std::string> databaseFile(std::string_view database);
/// Nothing forgets the database.
kernel::Error setDatabaseFile(std::string_view database, const std::optional<std::string>& file);

} // namespace lumaris::oim
