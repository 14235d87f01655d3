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
    const auto found = std::find_if(records.begin(), records.end(), sameModule(pszModule));
    if (found == records.end())
        return call.fail(Code::DeviceManagerListDamaged, Site{2}, {"MountFindCfgDLLName"}, {pszModule});
    writeCfgRecord(MutableBytes{pRecord, kCfgRecordSize}, *found);
    return call.succeed();
}

Code MntCfgAddDeviceMgr(const u8* pRecord, LmsStatus* pStatus)
{
    Call call{kAdd, pStatus};
    return call.finish(addDeviceManager(readCfgRecord(Bytes{pRecord, kCfgRecordSize}), pStatus));
}

Code MntCfgDeleteDeviceMgr(const char* pszModule, LmsStatus* pStatus)
{
    Call call{kDelete, pStatus};
    return call.finish(deleteDeviceManager(pszModule, pStatus));
}

} // namespace lumaris
