/*
 * Gives the folder database's commands their common frame: a command's work runs as a callback
 * inside a logon, and if it changes something, inside a transaction too. Calls to the item manager
 * go through check or Answer, which throw a Problem that loggedOn turns into a message and an exit
 * code. The helpers that make such calls therefore belong inside loggedOn or changing. Names are
 * compared and stored in the machine's code page, and converted at the terminal's edge.
 */
#include "outside/admin/office.h"

#include "outside/item-manager/definitions.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::admin::office {
namespace {

using profile::Name;

// The subject goes into the message as it is, so it has to be in the terminal's encoding already;
// userNamed passes the typed text and addWorkbasket converts with shown.
std::string explain(Code code, const std::string& subject)
{
    switch (code) {
    case Code::NoSuchDatabase:
        return "this machine has no folder database. \"lumaris init\" makes a machine that has one.";
    case Code::LogonConflict:
        return "the folder database is being set up or reorganised. Try again in a moment.";
    case Code::DatabaseLocked:
        return "another program keeps the folder database locked. Try again in a moment.";
    case Code::LogonRefused:
        return "the folder database does not accept the administrator's identity in the machine's settings.";
    case Code::DuplicateName:
        return "the name \"" + subject + "\" is taken.";
    case Code::UnknownIdentity:
        return "nobody is called \"" + subject + "\".";
    case Code::InvalidValue:
        return "\"" + subject + "\" cannot be defined like that. --help gives the limits.";
    default:
        return "the item manager answered " + std::to_string(toNumber(code)) + ". The error log says more.";
    }
}

// Finds a definition by listing the identifiers and asking for the name of each until one matches.
// Both sides are raised to upper case by the machine's code page, so "inv" finds INV. A failing
// name call throws as well and ends the search.
template <typename Id, typename Enumerate, typename NameOf>
Id named(const std::string& name, const std::string& kind, Enumerate enumerate, NameOf nameOf)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    const Answer all{enumerate, oim::kAllSystems};
    for (const Id& id : all.list<Id>()) {
        if (codePage.upper(nameOf(id)) == codePage.upper(typed(name)))
            return id;
    }
    throw Problem{"there is no " + kind + " \"" + name + "\"."};
}

} // namespace

int loggedOn(const std::function<void()>& work)
{
    if (!attach())
        return kFailure;
    try {
        LmsStatus status;
        check(oim::logOn(oim::Role::Administration, oim::kLogonShared, &status));
        // Created only after the logon has succeeded, so a refused logon is not followed by a
        // logoff. When work throws, this runs before the handler below prints the message.
        const kernel::ScopeExit logOff{[&] { callSync(OIMLOGOFF, &status); }};
        work();
        return kSuccess;
    } catch (const Problem& problem) {
        return fail(problem.what());
    }
}

int changing(const std::function<void()>& work)
{
    return loggedOn([&] {
        oim::Reply reply;
        // A Problem from work skips the commit below, and the logoff in loggedOn then happens with
        // the transaction still open. The commit is checked too, so its failure also reaches the
        // exit code.
        check(reply.call(OIMSTARTTRANSACTION));
        work();
        check(reply.call(OIMENDTRANSACTION, oim::TransactionEnd::Commit));
    });
}

void check(Code code, std::string_view subject)
{
    if (code != Code::Ok)
        throw Problem{explain(code, std::string{subject})};
}

std::string typed(std::string_view argument)
{
    return kernel::CodePage::current().fromHostText(argument);
}

std::string shown(std::string_view text)
{
    return kernel::CodePage::current().toUtf8(text);
}

std::optional<std::string> readValue(const profile::Path& section, const profile::Path& key)
{
    const Answer value{OIMREADPROFILE, section.c_str(), key.c_str()};
    return value.as<char>() ? std::optional{value.text()} : std::nullopt;
}

u16 readNumber(const profile::Path& section, const profile::Path& key)
{
    // An absent value and one that is no number both give 0, so callers cannot tell them from a
    // stored 0.
    return parseNumber<u16>(readValue(section, key).value_or("")).value_or(0);
}

void writeNumber(const profile::Path& section, const profile::Path& key, u16 number)
{
    check(oim::Reply{}.call(OIMWRITEPROFILE, section.c_str(), key.c_str(), std::to_string(number).c_str()));
}

std::string attributeName(oim::AttrId id)
{
    // The result is copied into the string before the temporary Answer ends; returning a pointer
    // to szName instead would leave it dangling.
    return Answer{OIMGETATTRINFO, id}.as<oim::AttrInfo>()->szName;
}

std::string className(oim::ClassId id)
{
    return Answer{OIMGETCLASSINFO, id}.as<oim::ClassInfo>()->szName;
}

std::string workbasketName(const ItemId& id)
{
    return Answer{OIMGETWORKBASKETINFO, id}.as<oim::WorkbasketInfo>()->szName;
}

std::string workflowName(oim::WorkflowId id)
{
    return Answer{OIMGETWORKFLOWINFO, id}.as<oim::WorkflowInfo>()->szName;
}

oim::AttrId attributeNamed(const std::string& name)
{
    return named<oim::AttrId>(name, "attribute", OIMENUMERATEATTRS, attributeName);
}

oim::ClassId classNamed(const std::string& name)
{
    return named<oim::ClassId>(name, "class", OIMENUMERATECLASSES, className);
}

ItemId workbasketNamed(const std::string& name)
{
    return named<ItemId>(name, "workbasket", OIMENUMERATEWORKBASKETS, workbasketName);
}

oim::WorkflowId workflowNamed(const std::string& name)
{
    return named<oim::WorkflowId>(name, "workflow", OIMENUMERATEWORKFLOWS, workflowName);
}

u16 userNamed(const std::string& userId)
{
    LmsStatus status;
    u16 number = 0;
    check(oim::findUser(typed(userId), number, &status), userId);
    return number;
}

void addWorkbasket(const std::string& name, u32 limit, const std::vector<u16>& users)
{
    // Two lookups lead to the storage group: the profile names the pending class, and that class's
    // own section names its document group.
    const oim::ClassId pending = readNumber(Name::SpecialClasses, Name::PendingClass);
    const u16 storageGroup = readNumber(profile::classSection(pending), Name::DocumentGroup);
    LmsStatus status;
    ItemId id;
    check(oim::defineWorkbasket({name, limit, storageGroup, users}, id, &status), shown(name));
}

void printTable(const std::vector<std::vector<std::string>>& rows)
{
    constexpr size_t kGap = 2;
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length. The list of widths grows to the longest row and never
        // shrinks, so each cell has a width at least its own size and the subtraction below cannot
        // wrap.
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    for (const auto& row : rows) {
        std::string line;
        // With "ID" and "CLERK" in one column the width is 5, so "ID" gets 5 - 2 + 2 = 5 blanks.
        for (size_t column = 0; column < row.size(); ++column)
            line.append(row[column]).append(widths[column] - row[column].size() + kGap, ' ');
        // Conversion comes after the padding, because an accented letter may take more bytes in
        // UTF-8 and would upset the widths.
        std::cout << shown(trimmed(line)) << '\n';
    }
}

} // namespace lumaris::admin::office
