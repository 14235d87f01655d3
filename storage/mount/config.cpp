// The configuration calls. Each change reads the whole list and writes it whole; it takes effect at the
// next start of the primary.
#include "base/dbcs/dbcs.h"
#include "base/utility/call.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"

#include <algorithm>

namespace lumaris {
namespace mount {
namespace {

constexpr Routine kList{"MntCfgListDeviceManager", tracedAsEntry(TraceClass::MountManager, 13425, 13925)};
constexpr Routine kGet{"MntCfgGetDeviceManager", tracedAsEntry(TraceClass::MountManager, 13450, 13950)};
constexpr Routine kAdd{"MntCfgAddDeviceManager", tracedAsEntry(TraceClass::MountManager, 13400, 13900)};
constexpr Routine kDelete{"MntCfgDeleteDeviceManager", tracedAsEntry(TraceClass::MountManager, 13475, 13975)};

auto byModule(const char* pszModule)
{
    return [pszModule](const DevMgrCfgRecord& record) {
        return MXSTRICMP(record.module.c_str(), pszModule) == 0;
    };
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
} // namespace mount

using namespace mount;

Code MntCfgListDeviceMgrs(u16* pusCount, u8** ppRecords, LmsStatus* pStatus)
{
    Call call{kList, pStatus};
    *pusCount = 0;
    *ppRecords = nullptr;
    std::vector<DevMgrCfgRecord> records;
    if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "MountBuildDMCfgStruct");
    auto memory = kernel::allocateSegment(records.size() * kCfgRecordSize);
    if (!memory)
        return call.fail(Code::NoMemory, Site{2}, {"DosAllocSeg", memory.error()});
    u8* bytes = static_cast<u8*>(*memory);
    for (size_t n = 0; n < records.size(); ++n)
        writeCfgRecord(MutableBytes{bytes + n * kCfgRecordSize, kCfgRecordSize}, records[n]);
    *pusCount = static_cast<u16>(records.size());
    *ppRecords = bytes;
    return call.succeed(*pusCount);
}

Code MntCfgGetDeviceMgr(const char* pszModule, u8* pRecord, LmsStatus* pStatus)
{
    Call call{kGet, pStatus};
    std::vector<DevMgrCfgRecord> records;
    if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "MountBuildDMCfgStruct");
    const auto found = std::find_if(records.begin(), records.end(), byModule(pszModule));
    if (found == records.end())
        return call.fail(Code::DeviceManagerListDamaged, Site{2}, {"MountFindCfgDLLName"}, {pszModule});
    writeCfgRecord(MutableBytes{pRecord, kCfgRecordSize}, *found);
    return call.succeed();
}

Code MntCfgAddDeviceMgr(const u8* pRecord, LmsStatus* pStatus)
{
    Call call{kAdd, pStatus};
    const DevMgrCfgRecord added = readCfgRecord(Bytes{pRecord, kCfgRecordSize});
    // A ';' would end its field early, and the whole list would read as damaged from then on.
    if (!storable(added))
        return call.fail(Code::DeviceManagerListDamaged, Site{1}, {"MntCfgAddDeviceMgr"});

    std::vector<DevMgrCfgRecord> records;
    if (listStored(pStatus)) {
        if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
            return call.passOn(code, Site{2}, "MountBuildDMCfgStruct");
        if (std::any_of(records.begin(), records.end(), byModule(added.module.c_str())))
            return call.fail(Code::DeviceManagerConfigured, Site{3}, {"MntCfgAddDeviceMgr"},
                             {added.module.c_str()});
    }
    records.push_back(added);
    if (const Code code = writeDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{4}, "MountWriteCfgDMCFGSTRUCT");
    return call.succeed();
}

Code MntCfgDeleteDeviceMgr(const char* pszModule, LmsStatus* pStatus)
{
    Call call{kDelete, pStatus};
    std::vector<DevMgrCfgRecord> records;
    if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "MountBuildDMCfgStruct");
    const auto found = std::find_if(records.begin(), records.end(), byModule(pszModule));
    if (found == records.end())
        return call.fail(Code::DeviceManagerListDamaged, Site{2}, {"MountFindCfgDLLName"}, {pszModule});
    records.erase(found);
    if (const Code code = writeDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{3}, "MountWriteCfgDMCFGSTRUCT");
    return call.finish(records.empty() ? Code::LastDeviceManagerDeleted : Code::Ok);
}

} // namespace lumaris
