// The object server's definitions of where documents lie: storage classes (the device managers that reach
// a kind of volume), management classes (the storage classes that a document passes through, and for how
// long), storage groups (a management class and its volumes) and the volumes themselves. They are made
// through the object store's calls, so the services must run.
#include "base/utility/config.h"
#include "outside/admin/admin_commands.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/text.h"
#include "storage/mount/device_list.h"
#include "store/definitions.h"
#include "store/volumes.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace lumaris::admin {
namespace {

/// As many as one storage class entry of the mount manager holds.
constexpr size_t kMostManagersOfAClass = 10;
// One byte of the field is kept for the terminating zero. addVolume holds the user's location
// against this length before copying it.
constexpr size_t kLocationLength = sizeof(VolumeLocation::szPath) - 1;

/// Says why a call of the object store failed, and what to do.
int refused(std::string_view what, Code code)
{
    // These two codes have a remedy that the user can apply at once, so they get their own text.
    // Other codes are printed as a number, with a pointer to the log.
    if (code == Code::ServerNotRunning || code == Code::StoreNotStarted)
        return fail(std::string{what} + ": the services do not run. \"lumaris start\" starts them.");
    return fail(std::string{what} + " (code " + std::to_string(toNumber(code)) +
                "). \"lumaris admin log\" says why.");
}

// Wraps the memory that a call left in the status block in a SegmentPtr, which owns it from then
// on. Take a reply once per call, or two owners would hold the same memory. T may be an array such
// as Entry[]; remove_extent_t then asks the status block for a pointer to a single Entry.
template <typename T>
kernel::SegmentPtr<T> reply(const LmsStatus& status)
{
    return kernel::SegmentPtr<T>{status.valueAs<std::remove_extent_t<T>>()};
}

/// The entries of a list that the last call left in the status block.
template <typename Entry>
std::vector<Entry> entries(const LmsStatus& status)
{
    const auto list = reply<Entry[]>(status);
    // The length of the list stands in usAux, not in the list itself, so this must run before
    // another call reuses the status block. The entries are copied out, because the memory goes
    // when `list` does. A null list gives an empty vector.
    return list ? std::vector<Entry>(list.get(), list.get() + status.usAux) : std::vector<Entry>{};
}

// The common form for storage classes, management classes and groups. Storage class ids are one
// byte in the store's calls and are widened here, which is why callers cast them back to u8.
struct Named {
    u16 id = 0;
    std::string name;
};

/// Storage classes, management classes or groups, as their list call gives them; nullopt after saying why
/// not.
template <typename Entry>
std::optional<std::vector<Named>> listOf(Code (*query)(u16, NotifyHandle, u16, LmsStatus*),
                                         std::string_view what)
{
    LmsStatus status;
    // The reason is printed here, so whoever receives nullopt should stop without a second
    // message.
    if (const Code code = callSync(query, &status); code != Code::Ok) {
        refused("the " + std::string{what} + " cannot be listed", code);
        return std::nullopt;
    }
    std::vector<Named> named;
    for (const Entry& entry : entries<Entry>(status)) {
        // The two entry types keep their id in differently named members. The choice must be made
        // by `if constexpr`, because a plain `if` would compile both branches and fail on the
        // member that the type lacks.
        if constexpr (std::is_same_v<Entry, StgClassEntry>)
            named.push_back({entry.bStgClass, std::string{fieldText(entry.szName)}});
        else
            named.push_back({entry.usId, std::string{fieldText(entry.szName)}});
    }
    return named;
}

// Asks the store afresh on each call, so a listing that needs the names repeatedly should keep the
// result.
std::optional<std::vector<Named>> storageClasses()
{
    return listOf<StgClassEntry>(LmsQueryObjectStgClassNames, "storage classes");
}

// The names of management classes arrive in the same entry layout as those of storage groups,
// hence StgGroupEntry here too.
std::optional<std::vector<Named>> managementClasses()
{
    return listOf<StgGroupEntry>(LmsQueryObjectMgtClassNames, "management classes");
}

// The result can hold the entry kNoStorageGroup, which listGroups passes over and listVolumes does
// not.
std::optional<std::vector<Named>> groups()
{
    return listOf<StgGroupEntry>(LmsQueryObjectStgGroupNames, "storage groups");
}

/// The id of the definition of that name, in any case; nullopt after saying that there is none.
std::optional<u16> idOf(const std::optional<std::vector<Named>>& known, std::string_view name,
                        std::string_view what, std::string_view listCommand)
{
    // A list that could not be read has been reported by listOf already, so nothing is printed a
    // second time. This lets callers pass the result of storageClasses() and its like straight in.
    if (!known)
        return std::nullopt;
    const auto found =
        std::ranges::find_if(*known, [&](const Named& n) { return equalsIgnoringCase(n.name, name); });
    if (found == known->end()) {
        fail("there is no " + std::string{what} + " " + std::string{name} + ". \"lumaris admin " +
             std::string{listCommand} + " list\" lists them.");
        return std::nullopt;
    }
    return found->id;
}

// Falls back to the id in decimal when the list has no such definition, so a listing can still
// print its row: an unlisted id 7 appears as "7".
std::string nameOf(const std::vector<Named>& known, u16 id)
{
    const auto found = std::ranges::find(known, id, &Named::id);
    return found == known.end() ? std::to_string(id) : found->name;
}

/// A definition's name: not empty, and within its field.
bool nameFits(std::string_view name, std::string_view what)
{
    // The comparison is strict because the field also holds a terminating zero: the longest name
    // that passes has kDefinitionNameSize - 1 characters.
    if (!name.empty() && name.size() < kDefinitionNameSize)
        return true;
    fail("a " + std::string{what} + "'s name has 1 to " + std::to_string(kDefinitionNameSize - 1) +
         " characters.");
    return false;
}

/// Whether the name is taken, in any case, after saying so; also when the names could not be read.
bool taken(const std::optional<std::vector<Named>>& known, std::string_view name, std::string_view what)
{
    // Unread names count as taken, so that the caller stops instead of defining something that may
    // exist. The failure has been reported by then.
    if (!known)
        return true;
    const auto found =
        std::ranges::find_if(*known, [&](const Named& n) { return equalsIgnoringCase(n.name, name); });
    if (found == known->end())
        return false;
    // Prints the name as the store spells it, which may differ in case from what the user typed.
    fail("there is a " + std::string{what} + " " + found->name + " already.");
    return true;
}

// Ends the success message of addStorageClass, since the new class is defined at once but not yet
// in use by the mount manager.
constexpr std::string_view kTakesEffect =
    "The mount manager learns of it at the next start: \"lumaris stop\", then \"lumaris start\".";

// Fetches the names with one call and then the record of each class with another. If a record
// cannot be read the command fails there, after the rows before it have been printed.
int listStorageClasses(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    const auto classes = storageClasses();
    if (!classes)
        return kFailure;
    std::cout << "ID  NAME                              DEVICE MANAGERS\n";
    for (const Named& stgClass : *classes) {
        LmsStatus status;
        // The id goes back to the one byte that storage class calls take; Named holds it as u16.
        if (const Code code = callSync(LmsQueryObjectStgClass, &status, static_cast<u8>(stgClass.id));
            code != Code::Ok)
            return refused("the storage class " + stgClass.name + " cannot be read", code);
        // The record must stay owned until the loop below has read the module names through it.
        const auto record = reply<StgClassRecord>(status);
        std::string managers;
        // A blank goes before each name but the first, so two managers A and B print as "A B".
        for (u16 n = 0; n < record->usNumLibraries; ++n)
            managers.append(n == 0 ? "" : " ").append(fieldText(record->pLibraries[n].szName));
        // Three places for the id and one blank put the name under the heading NAME; 33 places and
        // a blank do the same for the next column. Change the widths and the heading line
        // together.
        std::cout << formatText("%3u %-33s ", stgClass.id, stgClass.name.c_str()) << managers << '\n';
    }
    return kSuccess;
}

/// The device managers that the mount manager will load; an empty set after saying why not.
std::set<std::string> configuredManagers()
{
    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    // The list is read directly through the mount code and not through callSync, so a failure here
    // has its own message instead of going through refused().
    if (mount::readDeviceList(records, &status) != Code::Ok) {
        fail("the list of device managers is missing or damaged. \"lumaris admin device-manager list\" shows "
             "it.");
        return {};
    }
    std::set<std::string> modules;
    // Names are kept in upper case, so a lookup in this set must go through upperAscii first;
    // "scsi" would not find "SCSI".
    for (const mount::DevMgrCfgRecord& record : records)
        modules.insert(upperAscii(record.module));
    return modules;
}

// Checks the whole request before it changes anything: first what needs no services, then the
// managers and the name. The class is then defined with its first manager, and the others are
// added one at a time in the order typed.
int addStorageClass(const Arguments& arguments)
{
    // Everything after --manager is a module name: "OPTICAL --manager A B" defines OPTICAL with
    // the managers A and B. At least one must follow.
    if (arguments.size() < 3 || arguments[1] != "--manager")
        return kBadUsage;
    const std::string& name = arguments[0];
    const std::vector<std::string> managers(arguments.begin() + 2, arguments.end());
    if (!nameFits(name, "storage class"))
        return kFailure;
    if (managers.size() > kMostManagersOfAClass)
        return fail("a storage class names at most " + std::to_string(kMostManagersOfAClass) +
                    " device managers.");
    if (!attach())
        return kFailure;
    // A class that names a device manager that is not loaded stops the whole mount manager at its start.
    const std::set<std::string> configured = configuredManagers();
    if (configured.empty())
        return kFailure;
    // Holds the names in upper case, so that "drv" and "DRV" count as the same manager. The loop
    // ends before the first define call, and a bad third name therefore leaves no class behind.
    std::set<std::string> seen;
    for (const std::string& manager : managers) {
        if (!configured.contains(upperAscii(manager)))
            return fail(manager + " is no configured device manager. \"lumaris admin device-manager add " +
                        upperAscii(manager) + " --name TEXT\" configures it first.");
        // insert answers false in `second` when the name was in the set already.
        if (!seen.insert(upperAscii(manager)).second)
            return fail(manager + " is named twice.");
    }
    if (taken(storageClasses(), name, "storage class"))
        return kFailure;

    LmsStatus status;
    const std::string first = upperAscii(managers[0]);
    if (const Code code = callSync(LmsDefineObjectStgClass, &status, name.c_str(), u16{0}, first.c_str());
        code != Code::Ok)
        return refused("the storage class cannot be defined", code);
    // The define call leaves the new class's id in usAux. It has to be copied now, because the
    // calls in the loop below reuse the same status block.
    const auto stgClass = static_cast<u8>(status.usAux);
    // Starts at 1 because the first manager went in with the definition. With the managers A, B
    // and C, A is part of the define call and the loop adds B and then C.
    for (size_t n = 1; n < managers.size(); ++n) {
        const std::string further = upperAscii(managers[n]);
        if (const Code code = callSync(LmsAddStgClassDLL, &status, stgClass, further.c_str());
            code != Code::Ok) {
            // No half-made class is left behind.
            LmsStatus undone;
            // Uses a status block of its own and ignores the result, so that the user hears why
            // the manager was refused and not how the cleanup went.
            callSync(LmsUndefineObjectStgClass, &undone, stgClass);
            return refused("the storage class cannot be given " + further, code);
        }
    }
    std::cout << "Defined the storage class " << upperAscii(name) << " (" << unsigned{stgClass} << "). "
              << kTakesEffect << '\n';
    return kSuccess;
}

// A station records its storage class by id only, so the storage classes are loaded as well to
// print their names.
int listManagementClasses(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    const auto classes = managementClasses();
    const auto stgClasses = storageClasses();
    // Either list may be missing; its own call has said why.
    if (!classes || !stgClasses)
        return kFailure;
    std::cout << "ID  NAME                              STORAGE CLASS:DAYS (0 for ever)\n";
    for (const Named& mgtClass : *classes) {
        LmsStatus status;
        if (const Code code = callSync(LmsQueryObjectMgtClass, &status, mgtClass.id); code != Code::Ok)
            return refused("the management class " + mgtClass.name + " cannot be read", code);
        const auto record = reply<MgtClassRecord>(status);
        std::string stations;
        // The stations are printed in the order in which the record holds them. If class 1 is DISK
        // and class 2 is OPTICAL, the entries (1, 30) and (2, 0) become "DISK:30 OPTICAL:0".
        for (u16 n = 0; n < record->usNumEntries; ++n) {
            const MgtClassEntry& station = record->pEntries[n];
            stations.append(n == 0 ? "" : " ")
                .append(nameOf(*stgClasses, station.bStgClass))
                .append(":")
                .append(std::to_string(station.usRetentionDays));
        }
        std::cout << formatText("%3u %-33s ", mgtClass.id, mgtClass.name.c_str()) << stations << '\n';
    }
    return kSuccess;
}

// Turns all the stations into entries before it defines anything, then hands them over in a single
// call. A mistake in the last station therefore leaves nothing to undo.
int addManagementClass(const Arguments& arguments)
{
    // At least one station must follow the name. The later uses of stations.back() and
    // arguments.back() rest on this check.
    if (arguments.size() < 2)
        return kBadUsage;
    const std::string& name = arguments[0];
    if (!nameFits(name, "management class"))
        return kFailure;
    // Needed before the stations are parsed, because their storage class names are looked up in
    // the running store.
    if (!attach())
        return kFailure;
    const auto stgClasses = storageClasses();
    if (!stgClasses)
        return kFailure;
    std::vector<MgtClassEntry> stations;
    for (size_t n = 1; n < arguments.size(); ++n) {
        const std::string& station = arguments[n];
        // Splits at the last colon, so a class name may contain one: "A:B:30" is the class "A:B"
        // for 30 days.
        const size_t colon = station.rfind(':');
        // A station without a colon and one whose days are no u16 both end as nullopt and share
        // the message below. The test for npos must come first, since npos + 1 wraps to 0 and the
        // whole text would be parsed as days.
        const auto days =
            colon == std::string::npos ? std::nullopt : parseNumber<u16>(station.substr(colon + 1));
        if (!days)
            return fail("say each station as STORAGE-CLASS:DAYS, 0 days for ever: not \"" + station + "\".");
        const auto stgClass = idOf(stgClasses, station.substr(0, colon), "storage class", "storage-class");
        if (!stgClass)
            return kFailure;
        // Stations keep the order of the command line, which is the order in which documents pass
        // through them. The same class may be named more than once.
        stations.push_back({static_cast<u8>(*stgClass), *days});
    }
    if (taken(managementClasses(), name, "management class"))
        return kFailure;
    LmsStatus status;
    if (const Code code = callSync(LmsDefineObjectMgtClass, &status, name.c_str(), u32{0}, u32{0},
                                   static_cast<u16>(stations.size()), stations.data());
        code != Code::Ok)
        return refused("the management class cannot be defined", code);
    std::cout << "Defined the management class " << upperAscii(name) << " (" << status.usAux << ").\n";
    // The last station alone decides whether documents are ever deleted. "DISK:30 OPTICAL:365"
    // draws the warning with 365 days in OPTICAL, while "DISK:30 OPTICAL:0" draws none.
    if (const u16 days = stations.back().usRetentionDays; days != 0) {
        const std::string& last = arguments.back();
        // Cuts at the last colon, as the parsing above does, so the warning names the class that
        // was looked up.
        warn("its documents are deleted once they have stayed " + std::to_string(days) + " days in " +
             upperAscii(last.substr(0, last.rfind(':'))) +
             ", its last station. 0 days there keeps them for ever.");
    }
    return kSuccess;
}

// Makes two further calls for each group, one for its management class and one for its number of
// volumes. Management class names are loaded once, before the loop.
int listGroups(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    const auto known = groups();
    const auto classes = managementClasses();
    if (!known || !classes)
        return kFailure;
    std::cout << "ID  NAME                              MANAGEMENT CLASS                  VOLUMES\n";
    for (const Named& group : *known) {
        if (group.id == kNoStorageGroup)
            continue;
        LmsStatus status;
        if (const Code code = OmsWsQueryStgGroupMgtClass(group.id, &status); code != Code::Ok)
            return refused("the storage group " + group.name + " cannot be read", code);
        // The id of the management class is in usAux. It is turned into a name before the next
        // call, which writes to the same status block.
        const std::string mgtClass = nameOf(*classes, status.usAux);
        if (const Code code = callSync(LmsQueryObjectStgGroup, &status, group.id); code != Code::Ok)
            return refused("the storage group " + group.name + " cannot be read", code);
        const auto record = reply<StgGroupRecord>(status);
        std::cout << formatText("%3u %-33s %-33s %u\n", group.id, group.name.c_str(), mgtClass.c_str(),
                                unsigned{record->usNumVolumes});
    }
    return kSuccess;
}

// Ties a new group to an existing management class. Volumes are added separately, by addVolume.
int addGroup(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return kBadUsage;
    const std::string& name = arguments[0];
    if (!nameFits(name, "storage group"))
        return kFailure;
    if (!attach())
        return kFailure;
    const auto mgtClass = idOf(managementClasses(), arguments[1], "management class", "management-class");
    // The order of the two tests matters: when the management class is unknown, the groups are not
    // queried and only one message appears.
    if (!mgtClass || taken(groups(), name, "storage group"))
        return kFailure;
    LmsStatus status;
    if (const Code code = callSync(LmsDefineObjectStgGroup, &status, *mgtClass, name.c_str());
        code != Code::Ok)
        return refused("the storage group cannot be defined", code);
    std::cout << "Defined the storage group " << upperAscii(name) << " (" << status.usAux
              << "). Its documents go to its volumes: \"lumaris admin volume add\" gives it some.\n";
    return kSuccess;
}

// kUnknownSpace is a marker and not an amount, so it prints as "-". A true 0 still prints as "0".
std::string spaceText(u32 kilobytes)
{
    return kilobytes == kUnknownSpace ? std::string{"-"} : std::to_string(kilobytes);
}

// Splits the number into its upper and lower 16 bits, four hexadecimal digits each: 0x123ABC
// prints as "0012:3ABC". volumeNumber reads this form back.
std::string numberText(u32 number)
{
    return formatText("%04X:%04X", number >> 16, number & 0xFFFF);
}

/// "123ABC" or "0012:3ABC", as the library and the prompts show it.
std::optional<u32> volumeNumber(std::string text)
{
    // Drops the colon only when exactly four characters follow it. In "0012:3ABC" the colon is at
    // 4 and the size is 9, so the text becomes "00123ABC". In "12:3AB" it stays, since 2 + 5 is
    // not 6; otherwise the text would turn silently into another number, 123AB.
    if (const size_t colon = text.find(':'); colon != std::string::npos && colon + 5 == text.size())
        text.erase(colon, 1);
    return parseNumber<u32>(text, 16);
}

} // namespace

// Goes group by group, so a volume that belongs to two groups has two rows, one under each group's
// name.
int listVolumes(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    const auto known = groups();
    const auto classes = storageClasses();
    if (!known || !classes)
        return kFailure;
    std::cout
        << "VOLUME       NUMBER     CLASS            GROUP            CAPACITY KB    FREE KB  LOCATION\n";
    for (const Named& group : *known) {
        LmsStatus status;
        if (const Code code = callSync(LmsQueryStgClassVolumes, &status, group.id, u8{0}); code != Code::Ok)
            return refused("the volumes of " + group.name + " cannot be listed", code);
        for (VolumeEntry& volume : entries<VolumeEntry>(status)) {
            LmsStatus located;
            std::string location;
            // A volume whose location cannot be found still gets its row, with the last column
            // empty. Failing here would hide the volumes after it.
            if (callSync(LmsQueryVolumeLocation, &located, volume.szName, volume.ulSerial) == Code::Ok)
                location = fieldText(reply<VolumeLocation>(located)->szPath);
            std::cout << formatText("%-12s %s  %-16s %-16s %11s %10s  ", volume.szName,
                                    numberText(volume.ulSerial).c_str(),
                                    nameOf(*classes, volume.bStgClass).c_str(), group.name.c_str(),
                                    spaceText(volume.ulCapacityKb).c_str(),
                                    spaceText(volume.ulFreeKb).c_str())
                      << location << '\n';
        }
    }
    return kSuccess;
}

// Takes the name and number, then options in pairs, in any order. Everything that can be judged
// from the text alone is checked before attaching; after that come the lookups of class and group,
// and the question whether the volume is known already.
int addVolume(const Arguments& arguments)
{
    // The number and the options' values make the count even: "VOL1 123ABC --class OPTICAL --group
    // MAIN" has six arguments. A first argument with a dash is an option where the name should be.
    if (arguments.size() < 2 || arguments.size() % 2 != 0 || arguments[0].starts_with('-'))
        return kBadUsage;
    std::string name = upperAscii(arguments[0]);
    const auto number = volumeNumber(arguments[1]);
    std::string className;
    std::string groupName;
    std::string location;
    // Steps by two; the even count checked above guarantees that option + 1 exists. An option
    // given twice keeps its last value.
    for (size_t option = 2; option < arguments.size(); option += 2) {
        const std::string& value = arguments[option + 1];
        if (arguments[option] == "--class")
            className = value;
        else if (arguments[option] == "--group")
            groupName = value;
        else if (arguments[option] == "--location")
            location = value;
        else
            return kBadUsage;
    }
    // The class and the group are required, and an empty value counts as missing. The location may
    // be left out and is then stored empty.
    if (className.empty() || groupName.empty())
        return kBadUsage;
    if (name.empty() || name.size() >= kVolumeNameSize)
        return fail("a volume's name has 1 to " + std::to_string(kVolumeNameSize - 1) + " characters.");
    // Covers text that is no hexadecimal number as well as the number 0.
    if (!number || *number == 0)
        return fail("a volume needs a number other than 0, in hexadecimal: 123ABC or 0012:3ABC.");
    if (location.size() > kLocationLength)
        return fail("a location has at most " + std::to_string(kLocationLength) + " characters.");
    if (!attach())
        return kFailure;
    const auto stgClass = idOf(storageClasses(), className, "storage class", "storage-class");
    if (!stgClass)
        return kFailure;
    const auto group = idOf(groups(), groupName, "storage group", "group");
    if (!group)
        return kFailure;

    // The registry keeps what it knows of a volume: a class or a place said anew would be dropped unheard.
    LmsStatus known;
    // Any answer but Ok is taken as a volume that is not registered yet, and the command goes on
    // to add it.
    if (OmsWsVolRegQueryVolumeName(name.c_str(), *number, &known) == Code::Ok) {
        // The record is taken out of the status block before the next query writes to the same
        // block.
        const auto record = reply<VolumeRecord>(known);
        if (record->bStgClass != *stgClass)
            return fail("the volume " + name + " is of another storage class already.");
        // Being in another group is no obstacle: a known volume of the same storage class goes on
        // and is added to this group too. Only membership of the very group that was asked for
        // stops the command.
        if (OmsWsQueryStgGroupsHasVol(name.c_str(), *number, &known) == Code::Ok &&
            std::ranges::any_of(entries<StgGroupEntry>(known),
                                [&](const StgGroupEntry& entry) { return entry.usId == *group; }))
            return fail("the volume " + name + " is in the storage group " + upperAscii(groupName) +
                        " already.");
    }

    VolumeLocation where;
    std::string machine;
    LmsStatus status;
    // The size of the field is passed as the limit, because the name is copied into where.szName
    // next.
    if (const Code code =
            readConfigText(kMachineSettings, kMachineNameKey, sizeof where.szName, machine, &status);
        code != Code::Ok)
        return refused("the machine's name cannot be read", code);
    copyText(where.szName, machine);
    copyText(where.szPath, location);
    if (const Code code = callSync(LmsAddObjectStgGroupVol, &status, name.data(), *number,
                                   static_cast<u8>(*stgClass), u16{0}, *group, &where);
        code != Code::Ok)
        return refused("the volume cannot be added to " + upperAscii(groupName), code);
    std::cout << "Added the volume " << name << " (" << numberText(*number) << ") to the storage group "
              << upperAscii(groupName) << ".\n";
    return kSuccess;
}

namespace {

// The "at most ten" in the help text repeats kMostManagersOfAClass by hand, so change both
// together.
constexpr Command kStorageClassCommands[] = {
    {"list", "", "List the storage classes and the device managers that reach their volumes",
     listStorageClasses},
    {"add", "NAME --manager MODULE...", "Define a storage class whose volumes those device managers reach",
     addStorageClass,
     "Each MODULE must be a configured device manager (\"lumaris admin device-manager list\"), at most ten.\n"
     "The mount manager asks them in this order. It learns of a new class at its next start.\n"},
};

// The arguments shown here must match what addManagementClass parses, since this text is what the
// user sees after kBadUsage.
constexpr Command kManagementClassCommands[] = {
    {"list", "", "List the management classes and their stations", listManagementClasses},
    {"add", "NAME CLASS:DAYS...",
     "Define the storage classes that a document passes through, and for how long", addManagementClass,
     "A document stays DAYS days in each storage class and then moves to the next; 0 days is for ever.\n"
     "After the last station's days it is deleted.\n"},
};

constexpr Command kGroupCommands[] = {
    {"list", "", "List the storage groups, their management classes and how many volumes they have",
     listGroups},
    {"add", "NAME MANAGEMENT-CLASS", "Define a storage group whose documents follow the management class",
     addGroup},
};

// The lambdas capture nothing, so they convert to the plain function pointer that Command::run is.
// They only add the words typed so far, which dispatch needs for its help.
constexpr Command kCommands[] = {
    {"storage-class", "COMMAND", "Define the kinds of volume, by the device managers that reach them",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin storage-class", kStorageClassCommands, arguments);
     }},
    {"management-class", "COMMAND", "Define through which storage classes documents move",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin management-class", kManagementClassCommands, arguments);
     }},
    {"group", "COMMAND", "Define the storage groups that documents are filed into",
     [](const Arguments& arguments) { return dispatch("lumaris admin group", kGroupCommands, arguments); }},
};

} // namespace

// The table is constant and lives as long as the program, so the span stays valid for whoever
// keeps it.
std::span<const Command> definitionCommands()
{
    return kCommands;
}

} // namespace lumaris::admin
