// What the commands that administer the folder database share: a logon, calls that give up with a
// message for the administrator, and finding definitions by name.
#pragma once

#include "outside/admin/command.h"
#include "outside/desktop-common/profile_names.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"

#include <functional>
#include <stdexcept>

namespace lumaris::admin::office {

/// Ends a command. Its text is for the administrator.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Runs `work` logged on, and answers the exit code.
int loggedOn(const std::function<void()>& work);
/// The same inside one transaction, so that a Problem changes nothing.
int changing(const std::function<void()>& work);

/// Throws a Problem for a failure. `subject` is the name that the administrator gave.
void check(Code code, std::string_view subject = {});

/// A call that must succeed.
class Answer : public oim::Reply {
public:
    template <typename Entry, typename... Args>
    explicit Answer(Entry entry, Args&&... args)
    {
        check(call(entry, std::forward<Args>(args)...));
    }
};

/// Between the terminal's texts and the machine's.
std::string typed(std::string_view argument);
std::string shown(std::string_view text);

std::optional<std::string> readValue(const profile::Path& section, const profile::Path& key);
/// 0 for a value that is absent.
u16 readNumber(const profile::Path& section, const profile::Path& key);
void writeNumber(const profile::Path& section, const profile::Path& key, u16 number);

std::string attributeName(oim::AttrId id);
std::string className(oim::ClassId id);
std::string workbasketName(const ItemId& id);
std::string workflowName(oim::WorkflowId id);

/// These take a name as it was typed, in any case.
oim::AttrId attributeNamed(const std::string& name);
oim::ClassId classNamed(const std::string& name);
ItemId workbasketNamed(const std::string& name);
oim::WorkflowId workflowNamed(const std::string& name);
u16 userNamed(const std::string& userId);

/// Defines a workbasket in the storage group of the items that await indexing. No users means everybody.
void addWorkbasket(const std::string& name, u32 limit, const std::vector<u16>& users);

/// Prints rows of the machine's texts in columns.
void printTable(const std::vector<std::vector<std::string>>& rows);

} // namespace lumaris::admin::office
