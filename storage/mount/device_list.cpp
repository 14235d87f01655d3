#include "storage/mount/device_list.h"

#include "base/dbcs/dbcs.h"
#include "base/utility/call.h"
#include "store/definitions.h"

#include <algorithm>
#include <charconv>

namespace lumaris::mount {
namespace {

constexpr Routine kBuildList{"MountBuildDMCfgStruct"};
constexpr Routine kWriteList{"MountWriteCfgDMCFGSTRUCT"};
constexpr Routine kGetString{"GetString"};
constexpr Routine kAdd{"MntCfgAddDeviceMgr"};
constexpr Routine kDelete{"MntCfgDeleteDeviceMgr"};

constexpr u8 kDelimiter = ';';
/// Each field's size with its NUL, as GetString takes it.
constexpr size_t kCountField = 8;
constexpr size_t kValueSize = 4;

constexpr Code kPassedCodes[] = {
    Code::CommunicationFailed, Code::InternalFailure,  Code::NoMemory,
    Code::ServicesNotStarted,  Code::NoThread,         Code::NoLock,
    Code::NoProductDirectory,  Code::ProfileNotClosed, Code::NoSpace,
    Code::ResourceBusy,        Code::NotConnected,
};

/// One field up to its delimiter, never taking the second byte of a double-byte character for one.
Code GetString(ByteReader& reader, size_t maximum, std::string& field)
{
    field.clear();
    for (;;) {
        if (reader.atEnd())
            return Code::NoDelimiter;
        const u8 byte = reader.readU8();
        if (byte == kDelimiter)
            return Code::Ok;
        if (field.size() >= maximum)
            return Code::NoDelimiter;
        field.push_back(static_cast<char>(byte));
        if (dbcs::isLeadByte(static_cast<char>(byte)) && !reader.atEnd())
            field.push_back(static_cast<char>(reader.readU8()));
    }
}

Code readField(ByteReader& reader, size_t size, std::string& field)
{
    const Code code = GetString(reader, size - 1, field);
    if (code != Code::Ok) {
        Call call{kGetString, nullptr};
        call.fail(code, Site{1});
    }
    return code;
}

bool holdsDelimiter(std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        if (dbcs::isLeadByte(text[at]))
            ++at;
        else if (text[at] == static_cast<char>(kDelimiter))
            return true;
    }
    return false;
}

std::array<u8, kValueSize> valueBytes(u32 value)
{
    return {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
            static_cast<u8>(value >> 24)};
}

/// Whether a list is stored at all, as the add must know: a missing one is no damage there.
bool listStored(LmsStatus* pStatus)
{
    LmsStatus status = chainedTo(*pStatus);
    const Code code = callSync(LmsQueryConfigSize, &status, kMachineSettings, kDeviceManagerKey.application,
                               kDeviceManagerKey.key);
    return code == Code::Ok && status.ulValue != 0;
}

} // namespace

std::function<bool(const DevMgrCfgRecord&)> sameModule(std::string module)
{
    return [module = std::move(module)](const DevMgrCfgRecord& record) {
        return MXSTRICMP(record.module.c_str(), module.c_str()) == 0;
    };
}

Code addDeviceManager(const DevMgrCfgRecord& added, LmsStatus* pStatus)
{
    Call call{kAdd, pStatus};
    // A ';' would end its field early, and the whole list would read as damaged from then on.
    if (!storable(added))
        return call.fail(Code::DeviceManagerListDamaged, Site{1}, {"MntCfgAddDeviceMgr"});

    std::vector<DevMgrCfgRecord> records;
    if (listStored(pStatus)) {
        if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
            return call.passOn(code, Site{2}, "MountBuildDMCfgStruct");
        if (std::any_of(records.begin(), records.end(), sameModule(added.module)))
            return call.fail(Code::DeviceManagerConfigured, Site{3}, {"MountFindCfgDLLName"},
                             {added.module.c_str()});
    }
    records.push_back(added);
    if (const Code code = writeDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{4}, "MountWriteCfgDMCFGSTRUCT");
    return call.succeed();
}

Code deleteDeviceManager(const std::string& module, LmsStatus* pStatus)
{
    Call call{kDelete, pStatus};
    std::vector<DevMgrCfgRecord> records;
    if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "MountBuildDMCfgStruct");
    const auto found = std::find_if(records.begin(), records.end(), sameModule(module));
    if (found == records.end())
        return call.fail(Code::DeviceManagerListDamaged, Site{2}, {"MountFindCfgDLLName"}, {module.c_str()});
    records.erase(found);
    if (const Code code = writeDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{3}, "MountWriteCfgDMCFGSTRUCT");
    return call.finish(records.empty() ? Code::LastDeviceManagerDeleted : Code::Ok);
}

DevMgrCfgRecord fixedDiskRecord()
{
    return {.module = kFixedDeviceManager, .displayName = "Fixed disks", .value = 0, .parameters = ""};
}

Code parseDeviceList(Bytes stored, std::vector<DevMgrCfgRecord>& records)
{
    records.clear();
    ByteReader reader{stored};
    std::string field;
    if (reader.atEnd())
        return Code::DeviceManagerListDamaged;
    if (GetString(reader, kCountField - 1, field) != Code::Ok)
        return Code::DeviceManagerListDamaged;
    unsigned count = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), count);
    if (error != std::errc{} || end != field.data() + field.size() || count == 0)
        return Code::DeviceManagerListDamaged;

    for (unsigned n = 0; n < count; ++n) {
        DevMgrCfgRecord record;
        if (readField(reader, kModuleNameSize, record.module) != Code::Ok)
            return Code::DeviceManagerListDamaged;
        // The value is binary: four bytes and a delimiter must follow.
        if (reader.remaining() < kValueSize + 1)
            return Code::DeviceManagerListDamaged;
        const Bytes value = reader.readBytes(kValueSize);
        if (std::find(value.begin(), value.end(), kDelimiter) != value.end() || reader.readU8() != kDelimiter)
            return Code::DeviceManagerListDamaged;
        record.value = ByteReader{value}.readU32();
        if (readField(reader, kDisplayNameSize, record.displayName) != Code::Ok ||
            readField(reader, kParametersSize, record.parameters) != Code::Ok)
            return Code::DeviceManagerListDamaged;
        records.push_back(std::move(record));
    }
    return Code::Ok;
}

std::vector<u8> buildDeviceList(const std::vector<DevMgrCfgRecord>& records)
{
    ByteWriter writer;
    const auto delimit = [&] { writer.writeU8(kDelimiter); };
    writer.writeText(std::to_string(records.size()));
    delimit();
    for (const DevMgrCfgRecord& record : records) {
        writer.writeText(record.module);
        delimit();
        writer.writeBytes(valueBytes(record.value));
        delimit();
        writer.writeText(record.displayName);
        delimit();
        writer.writeText(record.parameters);
        delimit();
    }
    return writer.take();
}

bool storable(const DevMgrCfgRecord& record)
{
    const auto value = valueBytes(record.value);
    return !record.module.empty() && record.module.size() < kModuleNameSize &&
           record.displayName.size() < kDisplayNameSize && record.parameters.size() < kParametersSize &&
           !holdsDelimiter(record.module) && !holdsDelimiter(record.displayName) &&
           !holdsDelimiter(record.parameters) &&
           std::find(value.begin(), value.end(), kDelimiter) == value.end();
}

Code readDeviceList(std::vector<DevMgrCfgRecord>& records, LmsStatus* pStatus)
{
    Call call{kBuildList, pStatus};
    records.clear();
    const Code sized = callSync(LmsQueryConfigSize, pStatus, kMachineSettings, kDeviceManagerKey.application,
                                kDeviceManagerKey.key);
    if (sized == Code::KeyNotFound || sized == Code::ApplicationNotFound || sized == Code::ConfigKeyMissing ||
        sized == Code::ConfigApplicationMissing)
        return call.fail(Code::DeviceManagerListDamaged, Site{1}, {"LmsQueryConfigSize", sized});
    if (sized != Code::Ok)
        return call.passOn(sized, kPassedCodes, Site{2}, "LmsQueryConfigSize");
    std::vector<u8> stored(pStatus->ulValue);
    if (stored.empty())
        return call.fail(Code::DeviceManagerListDamaged, Site{3});
    const Code read = callSync(LmsReadConfigData, pStatus, kMachineSettings, kDeviceManagerKey.application,
                               kDeviceManagerKey.key, stored.data(), static_cast<u32>(stored.size()));
    if (read == Code::KeyNotFound || read == Code::ApplicationNotFound)
        return call.fail(Code::DeviceManagerListDamaged, Site{4}, {"LmsReadConfigData", read});
    if (read != Code::Ok)
        return call.passOn(read, kPassedCodes, Site{5}, "LmsReadConfigData");
    stored.resize(std::min<size_t>(stored.size(), pStatus->ulValue));
    if (const Code code = parseDeviceList(stored, records); code != Code::Ok)
        return call.fail(code, Site{6});
    return call.succeed(static_cast<u16>(records.size()));
}

Code writeDeviceList(const std::vector<DevMgrCfgRecord>& records, LmsStatus* pStatus)
{
    Call call{kWriteList, pStatus};
    const std::vector<u8> stored = records.empty() ? std::vector<u8>{} : buildDeviceList(records);
    const Code code = callSync(LmsWriteConfigData, pStatus, kMachineSettings, kDeviceManagerKey.application,
                               kDeviceManagerKey.key, records.empty() ? nullptr : stored.data(),
                               static_cast<u32>(stored.size()));
    if (code != Code::Ok)
        return call.passOn(code, kPassedCodes, Site{1}, "LmsWriteConfigData");
    return call.succeed();
}

} // namespace lumaris::mount
