// Where the folder database is kept, and whether it is sound.
#include "outside/admin/admin_commands.h"
#include "outside/item-manager/settings.h"
#include "outside/item-manager/sql/sql.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/drive.h"

#include <iostream>

namespace lumaris::admin {
namespace {

// Works in two steps: it finds where the database is kept, starting from the name in the
// administration role's logon settings, and then runs the checks on it. A missing file or a path
// with no host equivalent ends the command before a connection is tried.
int database(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    const std::string name = oim::logonSettings(oim::Role::Administration).database;
    const auto file = oim::databaseFile(name);
    if (!file)
        return fail("the machine has no folder database " + name + "; \"lumaris init\" makes one.");
    const auto hostPath = kernel::hostPath(*file);
    if (!hostPath)
        return fail(*file, hostPath.error());

    // The place is printed before the check begins, so the user learns it even when connecting
    // fails. A server's address is shown without its password because this text goes to standard
    // output.
    if (const auto server = oim::databaseServer())
        std::cout << name << " is kept by the PostgreSQL server " << postgres::withoutPassword(*server)
                  << ".\n";
    else
        std::cout << name << " is kept by SQLite in " << *hostPath << ".\n";
    try {
        oim::sql::Database db{oim::sql::connect(*hostPath, sqlite::OpenMode::Existing)};
        const std::vector<std::string> damage = db.findDamage();
        for (const std::string& finding : damage)
            std::cout << "  " << finding << '\n';
        // The findings are already on standard output by now; the verdict goes to standard error
        // and makes the exit code a failure.
        if (!damage.empty())
            return fail("the database is damaged. Restore it from its last backup.");
    } catch (const sqlite::Error& error) {
        // One handler serves both connecting and checking.
        return fail("cannot check the database: " + std::string{error.what()});
    }
    std::cout << "Its checks found no damage.\n";
    return kSuccess;
}

constexpr Command kCommands[] = {
    {"database", "", "Say where the folder database is kept, and check it", database,
     "SQLite checks its file; PostgreSQL checks the tables and their indexes with its amcheck\n"
     "extension where the database's role may run it, and else counts the rows that each index\n"
     "leads to against the rows of its table.\n"},
};

} // namespace

std::span<const Command> databaseCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
