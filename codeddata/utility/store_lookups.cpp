#include "codeddata/utility/store_lookups.h"

#include "access/content_class.h"
#include "codeddata/utility/files.h"
#include "codeddata/utility/text.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/text.h"
#include "store/definitions.h"
#include "store/records.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace lumaris::coded {
namespace {

/// Frees a reply of the object store.
template <typename T>
kernel::SegmentPtr<T> replyOf(const LmsStatus& status)
{
    return kernel::SegmentPtr<T>{status.valueAs<T>()};
}

std::string environmentText(const char* name)
{
    return std::string{kernel::environmentVariable(name).value_or("")};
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

/// Id 0 when absent; `name` becomes the canonical one.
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

struct FoundVolume {
    bool found = false;
    u32 serial = 0;
    u16 groupId = 0;
};

/// In the group, or in any for group 0; with a serial other than 0, it must match too.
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

/// The first volume of the group, or of the first group that has one for group 0. Empty name for none.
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

} // namespace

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

Code groupNameById(u16 groupId, std::string& name, LmsStatus& status)
{
    return storageGroupName(groupId, name, status);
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
        target.groupName = trimUpper(environmentText(kGroupVariable));
    target.volumeName = trimUpper(target.volumeName);
    target.serialText = trimUpper(target.serialText);
    if (target.volumeName.empty()) {
        target.serialText.clear();
        if (pathRule || target.groupName.empty()) {
            target.volumeName = trimUpper(environmentText(kVolumeNameVariable));
            target.serialText = trimUpper(environmentText(kVolumeSerialVariable));
        }
    }
    target.volumePath = trimUpper(target.volumePath);
    target.volumeSubPath = trimUpper(target.volumeSubPath);
    if (target.volumePath.empty()) {
        target.volumeSubPath.clear();
        target.volumePath = trimUpper(environmentText(kVolumePathVariable));
        target.volumeSubPath = trimUpper(environmentText(kVolumeSubPathVariable));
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

} // namespace lumaris::coded
