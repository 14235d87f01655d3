// The administration of workbaskets, workflows, classes and the desktop profile.
#include "outside/admin/admin_commands.h"
#include "outside/admin/office.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::admin {
namespace {

using namespace office;
using profile::Name;
using Row = std::vector<std::string>;

// Stands in for a workflow, folder class or module name to switch that setting off.
constexpr std::string_view kNone = "--none";

// Puts the separator in front of an element once the text has something in it, so two workbaskets
// give "A, B" and an empty span gives an empty text.
template <typename Element, typename Describe>
std::string joined(std::span<const Element> elements, Describe describe)
{
    std::string text;
    for (const Element& element : elements)
        text += (text.empty() ? "" : ", ") + describe(element);
    return text;
}

// Shared by the three `list` commands. Id is deduced from rowOf and also decides how the
// enumeration's answer is read, so the function passed as rowOf must take the type that the
// enumerate call returns.
template <typename Id, typename Enumerate>
int listAll(const Arguments& arguments, Enumerate enumerate, const Row& heading, Row (*rowOf)(const Id&))
{
    if (!arguments.empty())
        return kBadUsage;
    return loggedOn([&] {
        std::vector<Row> rows{heading};
        const Answer all{enumerate, oim::kAllSystems};
        for (const Id& id : all.list<Id>())
            rows.push_back(rowOf(id));
        printTable(rows);
    });
}

// The cells must stand in the order of the heading in listWorkbaskets. The name and the limit come
// from the information call, the number of items from the aux value of a separate count.
Row workbasketRow(const ItemId& id)
{
    const Answer info{OIMGETWORKBASKETINFO, id};
    const Answer count{OIMTOCCOUNT, id, oim::Filter{}, nullptr};
    return {info.as<oim::WorkbasketInfo>()->szName, std::to_string(count.aux()),
            std::to_string(info.as<oim::WorkbasketInfo>()->ulLimit),
            profile::workbasketSection(id.view()).text()};
}

// The workbaskets are printed in the order in which the workflow holds them, which is the order
// defineWorkflow was given.
Row workflowRow(const oim::WorkflowId& id)
{
    const Answer info{OIMGETWORKFLOWINFO, id};
    return {info.as<oim::WorkflowInfo>()->szName, std::to_string(id),
            joined(info.as<oim::WorkflowInfo>()->workbaskets, workbasketName)};
}

Row classRow(const oim::ClassId& id)
{
    const auto describe = [](const oim::ClassAttr& attr) {
        // The number stands next to the name because profile values such as FolderKeyAttr hold the
        // number.
        return attributeName(attr.usAttrId) + " (" + std::to_string(attr.usAttrId) + ")";
    };
    const Answer info{OIMGETCLASSINFO, id};
    return {info.as<oim::ClassInfo>()->szName, profile::classSection(id).text(),
            joined(info.as<oim::ClassInfo>()->attrs, describe)};
}

int listWorkbaskets(const Arguments& arguments)
{
    return listAll(arguments, OIMENUMERATEWORKBASKETS, {"WORKBASKET", "ITEMS", "LIMIT", "SECTION"},
                   workbasketRow);
}

int listWorkflows(const Arguments& arguments)
{
    return listAll(arguments, OIMENUMERATEWORKFLOWS, {"WORKFLOW", "NUMBER", "WORKBASKETS"}, workflowRow);
}

int listClasses(const Arguments& arguments)
{
    return listAll(arguments, OIMENUMERATECLASSES, {"CLASS", "SECTION", "ATTRIBUTES"}, classRow);
}

int defineWorkbasket(const Arguments& arguments)
{
    // A name followed by pairs of option and value makes an odd count: `Claims --limit 50 --user
    // CLERK` is 5. No arguments at all is an even count, so the test ends before arguments[0] is
    // read. A leading hyphen means that the name was left out.
    if (arguments.size() % 2 != 1 || arguments[0].starts_with('-'))
        return kBadUsage;
    // Stays optional because parseNumber gives nothing for text that is no number. A later --limit
    // replaces an earlier one, while --user adds up.
    std::optional<u32> limit = oim::kDefaultWorkbasketLimit;
    Arguments userIds;
    for (size_t option = 1; option < arguments.size(); option += 2) {
        if (arguments[option] == "--limit")
            limit = parseNumber<u32>(arguments[option + 1]);
        else if (arguments[option] == "--user")
            userIds.push_back(arguments[option + 1]);
        else
            return kBadUsage;
    }
    // A limit of 0 is a value and passes here.
    if (!limit)
        return kBadUsage;
    return changing([&] {
        // Looking up user names needs the logon, so it waits until this point, and it is done
        // before the workbasket is added. The vector gets its full size first, because transform
        // writes into existing elements. Without --user it stays empty, which leaves the
        // workbasket open to everybody.
        std::vector<u16> users(userIds.size());
        std::ranges::transform(userIds, users.begin(), userNamed);
        addWorkbasket(typed(arguments[0]), *limit, users);
    });
}

int defineWorkflow(const Arguments& arguments)
{
    if (arguments.size() < 2)
        return kBadUsage;
    return changing([&] {
        // The first argument is the workflow's name and the rest are its steps, so `Claims Check
        // Pay` gives two. Their order on the command line becomes the order of the route.
        std::vector<ItemId> steps(arguments.size() - 1);
        std::transform(arguments.begin() + 1, arguments.end(), steps.begin(), workbasketNamed);
        // workflow.workbaskets is a view of steps and owns nothing, so steps must stay alive and
        // unchanged until the call below has returned.
        oim::WorkflowInfo workflow{.workbaskets = steps};
        const bool fits = copyText(workflow.szName, typed(arguments[0]));
        // A name that does not fit is reported as InvalidValue without calling the item manager,
        // so a shortened name cannot create a workflow. Both outcomes go through the same check.
        check(fits ? oim::Reply{}.call(OIMCREATEWORKFLOW, workflow) : Code::InvalidValue, arguments[0]);
    });
}

int setClassWorkflow(const Arguments& arguments)
{
    // Stays empty for a count other than three and for text that is no number.
    const auto priority = arguments.size() == 3 ? parseNumber<u16>(arguments[2]) : std::nullopt;
    // An empty optional compares as less than a number, so `priority > 0` is false for it. With
    // two arguments the priority may be missing; with three it must be a number from 1 to the
    // highest; other counts fail both halves.
    if (arguments.size() != 2 && !(priority > 0 && priority <= oim::kHighestPriority))
        return kBadUsage;
    return changing([&] {
        const profile::Path section = profile::classSection(classNamed(arguments[0]));
        // With --none both the switch and the workflow number are written as 0, so no old workflow
        // number stays behind.
        const bool routes = arguments[1] != kNone;
        writeNumber(section, Name::RouteByWorkflow, routes);
        writeNumber(section, Name::Workflow, routes ? workflowNamed(arguments[1]) : 0);
        // Without a priority on the command line the stored one is kept, but raised to at least 1:
        // a stored 5 stays 5 and a stored 0 becomes 1.
        writeNumber(section, Name::Priority,
                    priority.value_or(std::max<u16>(readNumber(section, Name::Priority), 1)));
    });
}

// Asks for the classes that use the attribute and looks for classId among them, instead of reading
// the class's own attribute list. It reports by throwing, so a caller must use it before it
// writes.
void requireInClass(oim::AttrId attribute, oim::ClassId classId)
{
    const Answer classes{OIMXREFATTR, attribute};
    if (std::ranges::count(classes.list<oim::ClassId>(), classId) == 0)
        throw Problem{"the class " + shown(className(classId)) + " has no attribute " +
                      shown(attributeName(attribute)) + "."};
}

int setClassFolders(const Arguments& arguments)
{
    // The count alone tells the two forms apart: three arguments name a folder class and its key
    // attribute, two are accepted just for --none.
    const bool files = arguments.size() == 3;
    if (!files && !(arguments.size() == 2 && arguments[1] == kNone))
        return kBadUsage;
    return changing([&] {
        const oim::ClassId classId = classNamed(arguments[0]);
        // 0 stands for no folder class and no key attribute, and writing both is what --none does.
        const oim::ClassId folderClass = files ? classNamed(arguments[1]) : 0;
        const oim::AttrId key = files ? attributeNamed(arguments[2]) : 0;
        // Filing compares the attribute's value in the item with its value in the folder, so both
        // classes must have it. Both checks come before the first write, so a refusal leaves the
        // old settings as they were.
        if (files) {
            requireInClass(key, classId);
            requireInClass(key, folderClass);
        }
        writeNumber(profile::classSection(classId), Name::FolderClass, folderClass);
        writeNumber(profile::classSection(classId), Name::FolderKeyAttr, key);
    });
}

// Tells the one key whose value shownValue withholds and which writeProfile refuses to change or
// remove.
bool isVerifier(std::string_view key)
{
    return key == profile::textOf(Name::Verifier);
}

std::string shownValue(const std::string& section, const std::string& key)
{
    // The value is read even for a key that is not shown, so that a missing one is still reported
    // as missing.
    const auto value = readValue(profile::Path{section}, profile::Path{key});
    if (!value)
        throw Problem{shown(section) + " has no value " + shown(key) + "."};
    return isVerifier(key) ? "(not shown)" : shown(*value);
}

// Goes one level deeper with each argument: none prints the section names, one prints a section's
// keys with their values, two print a single value.
int showProfile(const Arguments& arguments)
{
    if (arguments.size() > 2)
        return kBadUsage;
    return loggedOn([&] {
        const std::string section = arguments.empty() ? "" : typed(arguments[0]);
        if (arguments.size() == 2) {
            std::cout << shownValue(section, typed(arguments[1])) << '\n';
            return;
        }
        // A null section asks for the names of the sections, a given one for the keys in it.
        const Answer names{OIMLISTPROFILE, arguments.empty() ? nullptr : section.c_str()};
        // A section without keys counts as one that does not exist. An empty list of sections is
        // no error and prints nothing.
        if (names.aux() == 0 && !arguments.empty())
            throw Problem{"there is no section \"" + arguments[0] + "\"."};
        // Values are read one by one through shownValue, so the withheld key is masked in this
        // listing as well.
        for (const char* name : names.list<const char*>())
            std::cout << shown(name) << (arguments.empty() ? "" : "=" + shownValue(section, name)) << '\n';
    });
}

// An empty optional removes the value, while an optional holding an empty text sets the value to
// that empty text. The two must not be merged.
int writeProfile(const std::string& section, const std::string& key, const std::optional<std::string>& value)
{
    if (isVerifier(key))
        return fail("change a password with \"lumaris admin user password\".");
    return loggedOn([&] {
        // The text needs a name of its own because the call takes a pointer into it. The converted
        // section and key are temporaries, which last until the whole check expression is done.
        const std::string text = typed(value.value_or(""));
        check(oim::Reply{}.call(OIMWRITEPROFILE, typed(section).c_str(), typed(key).c_str(),
                                value ? text.c_str() : nullptr));
    });
}

int setProfileValue(const Arguments& arguments)
{
    return arguments.size() == 3 ? writeProfile(arguments[0], arguments[1], arguments[2]) : kBadUsage;
}

int removeProfileValue(const Arguments& arguments)
{
    return arguments.size() == 2 ? writeProfile(arguments[0], arguments[1], std::nullopt) : kBadUsage;
}

int exitModule(const Arguments& arguments)
{
    if (arguments.size() > 1)
        return kBadUsage;
    // Without an argument this just prints the setting, without loading the module.
    if (arguments.empty()) {
        std::cout << oim::exitModule() << '\n';
        return kSuccess;
    }
    // A name that cannot be loaded would make every save fail.
    const std::string name = arguments[0] == kNone ? "" : arguments[0];
    // A trial load: the result is a temporary that is dropped at the end of this statement. The
    // empty name that --none stands for has nothing to load, and setExitModule runs just when no
    // error came before it.
    kernel::Error error = name.empty() ? kernel::Error::None : kernel::Module::load(name).error();
    if (!failed(error))
        error = oim::setExitModule(name);
    return failed(error) ? fail("cannot use " + arguments[0], error) : kSuccess;
}

// A row holds the command's word, its arguments, a summary, the handler and sometimes further
// notes. The argument text is for the reader; the handler checks the count itself. The 100 in the
// notes is written out and does not follow kDefaultWorkbasketLimit, so the two must be changed
// together.
constexpr Command kWorkbasketCommands[] = {
    {"list", "", "List the workbaskets", listWorkbaskets},
    {"add", "NAME [--limit ITEMS] [--user USER]...", "Add a workbasket", defineWorkbasket,
     "A name has at most 20 characters. The workbasket is full with 100 items unless --limit says\n"
     "otherwise, and with a limit of 0 it is always full. Without --user everybody may work in it.\n"},
};

constexpr Command kWorkflowCommands[] = {
    {"list", "", "List the workflows", listWorkflows},
    {"add", "NAME WORKBASKET...", "Add a workflow that leads through the workbaskets in this order",
     defineWorkflow, "A name has at most 20 characters, and no workbasket may come twice.\n"},
};

// The 1 to 999 in the notes is plain text too, while setClassWorkflow tests against
// oim::kHighestPriority.
constexpr Command kClassCommands[] = {
    {"list", "", "List the index classes and their attributes", listClasses},
    {"workflow", "CLASS WORKFLOW [PRIORITY] | CLASS --none",
     "Choose the workflow that a class's items enter once they are indexed", setClassWorkflow,
     "A priority is 1 to 999.\n"},
    {"folders", "CLASS FOLDER-CLASS ATTRIBUTE | CLASS --none",
     "File a class's items into the folders that have the same value of an attribute", setClassFolders},
};

constexpr Command kDesktopCommands[] = {
    {"show", "[SECTION [KEY]]", "Print the sections, a section's values, or one value", showProfile},
    {"set", "SECTION KEY VALUE", "Set a value", setProfileValue,
     "The lists of users, workbaskets and classes name the section of each. For example:\n\n"
     "  lumaris admin desktop set User_3 AccessLevel 3      may check in other users' items\n"
     "  lumaris admin desktop set Documents PageEditing 1   the viewer may delete and move pages\n"
     "  lumaris admin desktop set Logon AttemptLimit 3      wrong passwords before the logon ends\n"},
    {"remove", "SECTION KEY", "Remove a value", removeProfileValue},
};

// The upper level of the commands. Its lambdas capture nothing, so they fit where the tables above
// name plain functions, and they hand the remaining words to the table of their group.
constexpr Command kCommands[] = {
    {"workbasket", "COMMAND", "List and add workbaskets",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin workbasket", kWorkbasketCommands, arguments);
     }},
    {"workflow", "COMMAND", "List and add workflows",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin workflow", kWorkflowCommands, arguments);
     }},
    {"class", "COMMAND", "List the index classes, and choose how their items are routed and filed",
     [](const Arguments& arguments) { return dispatch("lumaris admin class", kClassCommands, arguments); }},
    {"desktop", "COMMAND", "Print and set values of the desktop profile, such as a user's rights",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin desktop", kDesktopCommands, arguments);
     }},
    {"exits", "[MODULE | --none]", "Print or set the module whose rules act on saved and routed items",
     exitModule,
     "LM2EFP is the module that follows the rules in LM2EFP.PRO. A program sees the change at its next "
     "logon.\n"},
};

} // namespace

// The span views a constant array that lives as long as the program, so a caller may keep it.
std::span<const Command> officeCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
