#include "codeddata/utility/utility.h"

#include "access/content_class.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/country.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "store/definitions.h"
#include "store/records.h"

#include <algorithm>
#include <cstdio>

namespace lumaris::coded {
namespace {

using kernel::Error;

constexpr u32 kLastCounter = 99'999'998;
constexpr u16 kEmptyString = 87;

/// Frees a reply of the object store.
template <typename T>
kernel::SegmentPtr<T> replyOf(const LmsStatus& status)
{
    return kernel::SegmentPtr<T>{status.valueAs<T>()};
}

bool matchesWildcard(std::string_view pattern, std::string_view text, bool ignoreCase)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    const auto same = [&](char a, char b) {
        return ignoreCase ? codePage.upper(static_cast<u8>(a)) == codePage.upper(static_cast<u8>(b)) : a == b;
    };
    size_t at = 0;
    for (; at < pattern.size(); ++at) {
        if (pattern[at] == '*')
            return true;
        if (at >= text.size())
            return false;
        if (pattern[at] != '?' && !same(pattern[at], text[at]))
            return false;
    }
    return at == text.size();
}

std::string environmentText(const char* name)
{
    return std::string{kernel::environmentVariable(name).value_or("")};
}

std::string withSeparator(std::string path)
{
    if (path.size() > 1 && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path;
}

bool isDriveRoot(std::string_view path)
{
    const std::string drives = kernel::driveLetters();
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
           drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) !=
               std::string::npos;
}

std::optional<u32> parseSerial(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto high = parseNumber<u16>(text.substr(0, colon), 16);
    const auto low = parseNumber<u16>(text.substr(colon + 1), 16);
    if (!high || !low)
        return std::nullopt;
    return static_cast<u32>(*high) << 16 | *low;
}

std::string serialText(u32 serial)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%04X:%04X", serial >> 16, serial & 0xFFFF);
    return text;
}

/// Parses unsigned numbers joined by the separator, with nothing after them but what `rest` takes.
std::vector<unsigned> numbersOf(std::string_view text, char separator, std::string_view& rest)
{
    std::vector<unsigned> numbers;
    size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        unsigned value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0 && value < 100000)
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        numbers.push_back(value);
        if (at < text.size() && text[at] == separator && at + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[at + 1])) != 0)
            ++at;
        else
            break;
    }
    rest = text.substr(at);
    return numbers;
}

std::string formatTriple(const char* format, unsigned a, unsigned b, unsigned c)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

} // namespace

int compareText(std::string_view a, std::string_view b, u16 mode, size_t length)
{
    if ((mode & kCompareLength) != 0) {
        a = a.substr(0, length);
        b = b.substr(0, length);
    }
    if ((mode & kWildcards) != 0)
        return matchesWildcard(b, a, (mode & kIgnoreCase) != 0) ||
                       matchesWildcard(a, b, (mode & kIgnoreCase) != 0)
                   ? 0
                   : 1;
    const kernel::CodePage& codePage = kernel::CodePage::current();
    if ((mode & kCollate) != 0)
        return codePage.compare(a, b);
    if ((mode & kIgnoreCase) != 0)
        return codePage.upper(a).compare(codePage.upper(b));
    return a.compare(b);
}

std::string upperText(std::string_view text)
{
    return kernel::CodePage::current().upper(text);
}

std::string trimUpper(std::string_view text)
{
    return upperText(trimmed(text));
}

Code findContentClass(bool wildcards, bool byModule, std::string& text, u8& classId, LmsStatus& status)
{
    classId = 0;
    const Code code = callSync(LmsQueryObjCls, &status);
    if (code != Code::Ok)
        return code;
    const auto table = replyOf<ContentClassTable>(status);
    for (const ContentClassEntry& entry : table->entries()) {
        const std::string_view candidate = byModule ? entry.szModuleName : entry.szClassName;
        if (compareText(candidate, text, matchMode(wildcards)) == 0) {
            classId = entry.bClassId;
            text = candidate;
            break;
        }
    }
    return Code::Ok;
}

Code contentClassNames(u8 classId, std::string& className, std::string& moduleName, LmsStatus& status)
{
    const Code code = callSync(LmsQueryObjCls, &status);
    if (code != Code::Ok)
        return code;
    const auto table = replyOf<ContentClassTable>(status);
    for (const ContentClassEntry& entry : table->entries()) {
        if (entry.bClassId == classId) {
            className = entry.szClassName;
            moduleName = entry.szModuleName;
            return Code::Ok;
        }
    }
    className.clear();
    moduleName.clear();
    return Code::Ok;
}

namespace {

/// The object store's storage groups, in its order.
Code storageGroups(std::vector<StgGroupEntry>& groups, LmsStatus& status)
{
    const Code code = callSync(LmsQueryObjectStgGroupNames, &status);
    if (code != Code::Ok)
        return code;
    const u16 count = status.usAux;
    const auto list = replyOf<StgGroupEntry>(status);
    groups.assign(list.get(), list.get() + count);
    return Code::Ok;
}

} // namespace

Code findStorageGroup(bool wildcards, std::string& name, u16& groupId, LmsStatus& status)
{
    groupId = 0;
    std::vector<StgGroupEntry> groups;
    if (const Code code = storageGroups(groups, status); code != Code::Ok)
        return code;
    for (const StgGroupEntry& group : groups) {
        if (group.usId != 0 && compareText(group.szName, name, matchMode(wildcards)) == 0) {
            groupId = group.usId;
            name = group.szName;
            break;
        }
    }
    return Code::Ok;
}

Code storageGroupName(u16 groupId, std::string& name, LmsStatus& status)
{
    name.clear();
    std::vector<StgGroupEntry> groups;
    if (const Code code = storageGroups(groups, status); code != Code::Ok)
        return code;
    for (const StgGroupEntry& group : groups) {
        if (group.usId == groupId)
            name = group.szName;
    }
    return Code::Ok;
}

namespace {

/// The groups to look through: the one named, or all.
Code groupsToSearch(u16 groupId, std::vector<u16>& groups, LmsStatus& status)
{
    if (groupId != 0) {
        groups = {groupId};
        return Code::Ok;
    }
    std::vector<StgGroupEntry> all;
    if (const Code code = storageGroups(all, status); code != Code::Ok)
        return code;
    for (const StgGroupEntry& group : all) {
        if (group.usId != 0)
            groups.push_back(group.usId);
    }
    return Code::Ok;
}

/// Visits the volumes of the group, or of every group for 0, until `visit` answers true.
Code visitVolumes(u16 groupId, const std::function<bool(u16 group, const VolumeEntry&)>& visit,
                  LmsStatus& status)
{
    std::vector<u16> groups;
    if (const Code code = groupsToSearch(groupId, groups, status); code != Code::Ok)
        return code;
    for (const u16 group : groups) {
        const Code code = callSync(LmsQueryObjectStgGroup, &status, group);
        if (code != Code::Ok)
            return code;
        const auto record = replyOf<StgGroupRecord>(status);
        for (u16 at = 0; at < record->usNumVolumes; ++at) {
            if (visit(group, record->pVolumes[at]))
                return Code::Ok;
        }
    }
    return Code::Ok;
}

} // namespace

Code findVolume(bool wildcards, std::string& name, u32 serial, u16 groupId, FoundVolume& volume,
                LmsStatus& status)
{
    volume = {};
    return visitVolumes(
        groupId,
        [&](u16 group, const VolumeEntry& entry) {
            if (compareText(entry.szName, name, matchMode(wildcards)) != 0 ||
                (serial != 0 && entry.ulSerial != serial))
                return false;
            volume = {true, entry.ulSerial, group};
            name = entry.szName;
            return true;
        },
        status);
}

Code firstVolume(u16& groupId, std::string& name, u32& serial, LmsStatus& status)
{
    name.clear();
    return visitVolumes(
        groupId,
        [&](u16 group, const VolumeEntry& entry) {
            name = entry.szName;
            serial = entry.ulSerial;
            groupId = group;
            return true;
        },
        status);
}

TargetResult resolveStorageTarget(bool pathRule, bool wildcards, StorageTarget& target, LmsStatus& status,
                                  std::string& failedCall)
{
    const auto callFailed = [&](const char* name) {
        failedCall = name;
        return TargetResult::CallFailed;
    };
    target.groupName = trimUpper(target.groupName);
    if (target.groupName.empty())
        target.groupName = trimUpper(environmentText("LM2IMP-STGGROUP"));
    target.volumeName = trimUpper(target.volumeName);
    target.serialText = trimUpper(target.serialText);
    if (target.volumeName.empty()) {
        target.serialText.clear();
        if (pathRule || target.groupName.empty()) {
            target.volumeName = trimUpper(environmentText("LM2IMP-VOLNAME"));
            target.serialText = trimUpper(environmentText("LM2IMP-VOLSERIAL"));
        }
    }
    target.volumePath = trimUpper(target.volumePath);
    target.volumeSubPath = trimUpper(target.volumeSubPath);
    if (target.volumePath.empty()) {
        target.volumeSubPath.clear();
        target.volumePath = trimUpper(environmentText("LM2IMP-VOLPATH"));
        target.volumeSubPath = trimUpper(environmentText("LM2IMP-VOLSPATH"));
    }
    if (pathRule && target.volumePath.empty())
        target.volumePath = "C:\\";
    target.volumePath = withSeparator(target.volumePath);
    if ((pathRule || !target.volumePath.empty()) && !isDriveRoot(target.volumePath))
        return TargetResult::BadPath;
    // The sub-path matters only where there is a path to go with it.
    if (!target.volumePath.empty() || !target.volumeSubPath.empty()) {
        if (target.volumeSubPath.empty() && target.volumePath.size() >= 2)
            target.volumeSubPath = target.volumePath.substr(2);
        target.volumeSubPath = withSeparator(target.volumeSubPath);
        if (!target.volumeSubPath.starts_with('\\'))
            return TargetResult::BadSubPath;
    }
    if (target.volumeName.empty() && !target.volumePath.empty() && (pathRule || target.groupName.empty())) {
        if (const auto label = kernel::volumeLabel(target.volumePath[0])) {
            target.volumeName = trimUpper(label->label);
            if (label->serial != 0)
                target.serialText = serialText(label->serial);
        }
    }
    target.groupId = 0;
    if (!target.groupName.empty()) {
        if (findStorageGroup(wildcards, target.groupName, target.groupId, status) != Code::Ok)
            return callFailed("LmsQueryObjectStgGroupNames");
        if (target.groupId == 0)
            return TargetResult::NoSuchGroup;
    }
    if (!pathRule && target.volumeName.empty()) {
        u16 group = target.groupId;
        if (firstVolume(group, target.volumeName, target.serial, status) != Code::Ok)
            return callFailed("LmsQueryObjectStgGroup");
        if (!target.volumeName.empty()) {
            target.serialText = serialText(target.serial);
            target.groupId = group;
        }
    }
    if (target.volumeName.empty())
        return TargetResult::NoVolume;
    target.serial = 0;
    if (!target.serialText.empty()) {
        const auto serial = parseSerial(target.serialText);
        if (!serial)
            return TargetResult::BadSerial;
        target.serial = *serial;
        target.serialText = serialText(*serial);
    }
    FoundVolume volume;
    if (findVolume(wildcards, target.volumeName, target.serial, target.groupId, volume, status) != Code::Ok)
        return callFailed("LmsQueryObjectStgGroup");
    if (!volume.found)
        return target.groupName.empty() ? TargetResult::NoSuchVolume : TargetResult::VolumeNotInGroup;
    target.groupId = volume.groupId;
    target.serial = volume.serial;
    target.serialText = serialText(volume.serial);
    if (storageGroupName(target.groupId, target.groupName, status) != Code::Ok)
        return callFailed("LmsQueryObjectStgGroupNames");
    if (pathRule && !target.volumePath.empty()) {
        const auto label = kernel::volumeLabel(target.volumePath[0]);
        if (!label || compareText(trimmed(label->label), target.volumeName, kIgnoreCase) != 0)
            return TargetResult::OtherVolumeOnDrive;
    }
    return TargetResult::Resolved;
}

namespace {

std::string rootOf(const std::string& root, const std::string& variable)
{
    std::string chosen = root;
    if (chosen.empty() && !variable.empty())
        chosen = environmentText(variable.c_str());
    if (!chosen.empty() && chosen.back() != '\\' && chosen.back() != '/')
        chosen += '\\';
    return chosen;
}

std::string counterName(const std::string& root, u32 counter, std::string_view suffix)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08u", counter);
    return root + digits + (suffix.empty() ? "" : "." + std::string{suffix});
}

/// The first counter that no name of the directory has, so that many copies need no probe each.
u32 firstFreeCounter(const std::string& root, std::string_view suffix)
{
    const auto names = kernel::listDirectory(root.empty() ? std::string{"."} : root);
    if (!names)
        return 0;
    std::vector<u32> taken;
    for (const std::string& name : *names) {
        const std::string_view text{name};
        if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            }))
            continue;
        const std::string_view rest = text.substr(8);
        const bool matches = suffix.empty() ? rest.empty()
                                            : rest.size() == suffix.size() + 1 && rest[0] == '.' &&
                                                  equalsIgnoringCase(rest.substr(1), suffix);
        if (matches)
            taken.push_back(parseNumber<u32>(text.substr(0, 8)).value_or(0));
    }
    std::sort(taken.begin(), taken.end());
    u32 counter = 0;
    for (const u32 number : taken) {
        if (number == counter)
            ++counter;
        else if (number > counter)
            break;
    }
    return counter;
}

template <typename Make>
Error uniqueName(const std::string& root, const std::string& variable, std::string_view suffix,
                 std::string& name, Make make)
{
    const std::string directory = rootOf(root, variable);
    for (u32 counter = firstFreeCounter(directory, suffix); counter <= kLastCounter; ++counter) {
        const auto full = kernel::fullPath(counterName(directory, counter, suffix));
        if (!full)
            return full.error();
        const Error error = make(*full);
        // Only a name that really exists is passed over: an access denied for another reason must not
        // make the search run through all numbers.
        if (error == Error::FileExists || (error == Error::AccessDenied && kernel::pathExists(*full)))
            continue;
        if (!failed(error))
            name = *full;
        return error;
    }
    return Error::AccessDenied;
}

} // namespace

Error uniqueFile(const std::string& root, const std::string& variable, std::string_view suffix,
                 std::string& name, std::optional<kernel::File>* handle)
{
    return uniqueName(root, variable, suffix, name, [&](const std::string& path) {
        auto file = kernel::File::open(
            path, {kernel::Access::ReadWrite, kernel::Disposition::CreateNew, kernel::Deny::All});
        if (!file)
            return file.error();
        if (handle)
            handle->emplace(std::move(*file));
        return Error::None;
    });
}

Error uniqueDirectory(const std::string& root, const std::string& variable, std::string_view suffix,
                      std::string& name)
{
    return uniqueName(root, variable, suffix, name, [](const std::string& path) {
        const Error error = kernel::makeDirectory(path);
        return error == Error::AccessDenied && kernel::pathExists(path) ? Error::FileExists : error;
    });
}

namespace {

struct Walker {
    std::vector<std::string> patterns;
    u16 attributes;
    u16 options;
    const WalkRoutine& routine;
    WalkCounts& counts;
    size_t rootLength = 0;

    int raise(WalkEvent event, const std::string& path)
    {
        const std::string name = path.size() > rootLength ? path.substr(rootLength) : std::string{};
        counts.lastResult = routine(event, path, name);
        return counts.lastResult == 0 ? 0 : -1;
    }

    int walkDirectory(const std::string& directory)
    {
        ++counts.directories;
        const std::string prefix = withSeparator(directory);
        for (const std::string& pattern : patterns) {
            auto search = kernel::FileSearch::begin(prefix + pattern, attributes);
            if (!search)
                return toNumber(search.error());
            for (auto entry = search->next(); entry; entry = search->next()) {
                if ((entry->name == "." && (options & kReportDot) == 0) ||
                    (entry->name == ".." && (options & kReportDotDot) == 0))
                    continue;
                ++counts.files;
                if (raise(WalkEvent::File, prefix + entry->name) != 0)
                    return -1;
            }
        }
        if ((options & kDescend) == 0)
            return 0;
        auto search = kernel::FileSearch::begin(prefix + "*", attributes | kernel::kAttributeDirectory);
        if (!search)
            return toNumber(search.error());
        for (auto entry = search->next(); entry; entry = search->next()) {
            if (!entry->status.isDirectory() || entry->name == "." || entry->name == "..")
                continue;
            const std::string sub = prefix + entry->name;
            if (raise(WalkEvent::EnterDirectory, sub) != 0)
                return -1;
            if (const int result = walkDirectory(sub); result != 0)
                return result;
            if (raise(WalkEvent::LeaveDirectory, sub) != 0)
                return -1;
        }
        return 0;
    }
};

} // namespace

int walk(std::string_view roots, std::string_view patterns, u16 attributes, u16 options,
         const WalkRoutine& routine, WalkCounts& counts)
{
    counts = {};
    Walker walker{{}, attributes, options, routine, counts};
    for (const std::string_view pattern : splitText(patterns.empty() ? "*" : patterns, ';'))
        walker.patterns.emplace_back(pattern);
    if (walker.raise(WalkEvent::Begin, {}) != 0)
        return -1;
    int result = 0;
    for (std::string_view given : splitText(roots.empty() ? "." : roots, ';')) {
        std::string root{given};
        if (root.size() == 2 && root[1] == ':')
            root = kernel::currentDirectory(root[0]).valueOr(root + "\\");
        if (root.size() > 3 && (root.back() == '\\' || root.back() == '/'))
            root.pop_back();
        const auto full = kernel::fullPath(root);
        if (!full) {
            result = toNumber(full.error());
            break;
        }
        const auto status = kernel::fileStatus(*full);
        if (full->size() > 3 && (!status || !status->isDirectory())) {
            result = toNumber(Error::PathNotFound);
            break;
        }
        walker.rootLength = withSeparator(*full).size();
        if (walker.raise(WalkEvent::EnterDirectory, *full) != 0)
            return -1;
        if ((result = walker.walkDirectory(*full)) != 0)
            break;
        if (walker.raise(WalkEvent::LeaveDirectory, *full) != 0)
            return -1;
    }
    if (result == -1)
        return -1;
    walker.raise(result == 0 ? WalkEvent::EndWell : WalkEvent::EndBadly, {});
    return result;
}

Error deleteTree(const std::string& directory)
{
    Error failure = Error::None;
    WalkCounts counts;
    const int result = walk(
        directory, "*", 0, kDescend,
        [&](WalkEvent event, const std::string& path, const std::string&) {
            Error error = Error::None;
            if (event == WalkEvent::File)
                error = kernel::deleteFile(path);
            else if (event == WalkEvent::LeaveDirectory)
                error = kernel::removeDirectory(path);
            if (failed(error))
                failure = error;
            return failed(error) ? 1 : 0;
        },
        counts);
    if (result > 0)
        return static_cast<Error>(result);
    return failure;
}

std::string driveLetters()
{
    return kernel::driveLetters();
}

std::optional<std::string> normaliseDate(std::string_view text)
{
    const kernel::Country country = kernel::country();
    std::string_view rest;
    const std::vector<unsigned> numbers = numbersOf(trimmed(text), country.dateSeparator, rest);
    if (numbers.size() != 3 || !rest.empty())
        return std::nullopt;
    unsigned month = numbers[0];
    unsigned day = numbers[1];
    unsigned year = numbers[2];
    if (country.dateOrder == kernel::DateOrder::DayMonthYear)
        std::tie(day, month, year) = std::tuple{numbers[0], numbers[1], numbers[2]};
    else if (country.dateOrder == kernel::DateOrder::YearMonthDay)
        std::tie(year, month, day) = std::tuple{numbers[0], numbers[1], numbers[2]};
    if (year < 100)
        year += 1900;
    if (month > 99 || day > 99 || year > 9999)
        return std::nullopt;
    return formatTriple("%02u/%02u/%04u", month, day, year);
}

std::optional<std::string> normaliseTime(std::string_view text)
{
    const kernel::Country country = kernel::country();
    std::string_view rest;
    std::vector<unsigned> numbers = numbersOf(trimmed(text), country.timeSeparator, rest);
    rest = trimmed(rest);
    if (numbers.size() < 2 || numbers.size() > 3)
        return std::nullopt;
    if (!country.uses24Hours && !rest.empty()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        if (letter != 'A' && letter != 'P')
            return std::nullopt;
        // 12 o'clock is the first hour of its half of the day.
        numbers[0] = numbers[0] % 12 + (letter == 'P' ? 12 : 0);
        rest = trimmed(rest.substr(1).starts_with('M') || rest.substr(1).starts_with('m') ? rest.substr(2)
                                                                                          : rest.substr(1));
    }
    if (!rest.empty())
        return std::nullopt;
    numbers.resize(3, 0);
    if (numbers[0] > 99 || numbers[1] > 99 || numbers[2] > 99)
        return std::nullopt;
    return formatTriple("%02u:%02u:%02u", numbers[0], numbers[1], numbers[2]);
}

u16 resourceString(std::string_view module, u16 id, std::string& text)
{
    const auto loaded = kernel::Module::load(module);
    if (!loaded)
        return toNumber(loaded.error());
    const auto found = loaded->text(id);
    if (!found || found->empty())
        return kEmptyString;
    text = *found;
    return 0;
}

std::string messageText(std::string_view prefix, std::string_view file, u16 id,
                        const std::vector<std::string>& inserts, u16 fallbackId,
                        std::string_view fallbackText)
{
    u16 used = id;
    auto message = kernel::loadMessage(file, id, inserts);
    if (!message && message.error() == Error::MessageNotFound) {
        used = fallbackId;
        message = kernel::loadMessage(file, fallbackId, {std::to_string(id)});
    }
    std::string text;
    if (message) {
        text = *message;
    } else {
        const char* reason = message.error() == Error::MessageNotFound ? "-2" : "-1";
        text = kernel::fillInserts(fallbackText, {reason, std::to_string(id)});
        used = id;
    }
    if (prefix.empty())
        return text;
    char number[16];
    std::snprintf(number, sizeof(number), "%05hu: ", used);
    return std::string{prefix} + number + text;
}

} // namespace lumaris::coded
