// Loading, binding and starting the configured device managers, in the primary process.
#include "platform/kernel/module.h"
#include "storage/mount/device_list.h"
#include "storage/mount/primary.h"

#include <cstring>

namespace lumaris::mount {
namespace {

constexpr Routine kFillDmt{"MountFillDMT", tracedAsInternal(TraceClass::MountManager, 13037, 13537)};
constexpr Routine kCleanUpDmt{"MountCleanUpDMT"};

constexpr size_t kManagerModule = 4;
constexpr size_t kManagerDisplayName = 13;
constexpr size_t kManagerValue = 94;
constexpr size_t kManagerParameters = 98;

std::vector<BoundManager> boundList;

/// The code of a failed load, by the system's answer.
Code loadFailure(kernel::Error error)
{
    switch (error) {
    case kernel::Error::NotFound:
        return Code::DeviceManagerNotFound;
    case kernel::Error::TooManyHandles:
        return Code::TooManyOpenFiles;
    case kernel::Error::NoMemory:
        return Code::NoMemory;
    case kernel::Error::BadModule:
    case kernel::Error::EntryNotFound:
        return Code::DeviceManagerNotLoadable;
    default:
        return Code::SystemFailure;
    }
}

template <typename Entry>
Code bindEntry(const kernel::Module& module, const char* name, Entry*& entry, Call& call)
{
    auto found = module.entry<Entry>(name);
    if (!found)
        return call.fail(found.error() == kernel::Error::EntryNotFound ? Code::DeviceManagerEntryMissing
                                                                       : Code::SystemFailure,
                         Site{3}, {"DosGetProcAddr", found.error()}, {name});
    entry = *found;
    return Code::Ok;
}

/// Loads, binds and starts one manager; its entries stay null unless all went well.
Code startManager(BoundManager& manager, const DevMgrCfgRecord& record, kernel::Handle completionQueue,
                  Call& call)
{
    std::string failedModule;
    auto module = kernel::Module::load(record.module, &failedModule);
    if (!module)
        return call.fail(loadFailure(module.error()), Site{2}, {"DosLoadModule", module.error()},
                         {record.module.c_str()});

    BoundManager entries = manager;
    // Binding stops at the first entry that is missing.
    Code bound = Code::Ok;
    const auto bind = [&](const char* name, auto*& entry) {
        if (bound == Code::Ok)
            bound = bindEntry(*module, name, entry, call);
    };
    bind("DEVMGRINIT", entries.init);
    bind("DEVMGRMOUNTVOLUME", entries.mount);
    bind("DEVMGRDISMOUNTVOLUME", entries.dismount);
    bind("DEVMGRQUERYVOLUME", entries.query);
    bind("DEVMGRFREE", entries.free);
    bind("DEVMGRQUERYONLINEVOLUMES", entries.onlineVolumes);
    if (bound != Code::Ok)
        return bound;
    entries.fastQuery = module->entry<DevMgrFastQueryEntry>("DEVMGRFASTQUERYVOLUME").valueOr(nullptr);

    DevMgrInitBlock init;
    init.ulValue = record.value;
    record.displayName.copy(init.szDisplayName, sizeof init.szDisplayName);
    record.parameters.copy(init.szParameters, sizeof init.szParameters);
    init.hCompletionQueue = completionQueue;
    init.hwndNotify = state().area->notifyWindow;
    LmsStatus status;
    const Code code = entries.init(&init, &status);
    if (isError(code))
        return call.fail(code, Site{4}, {"DevMgrInit", toNumber(status.usReturnCode)},
                         {record.module.c_str()});
    manager = entries;
    return code;
}

} // namespace

std::vector<BoundManager>& boundManagers()
{
    return boundList;
}

const BoundManager* managerNumber(u16 number)
{
    return number >= 1 && number <= boundList.size() ? &boundList[number - 1] : nullptr;
}

Code MountFillDMT(kernel::Handle completionQueue, LmsStatus* pStatus)
{
    Call call{kFillDmt, pStatus};
    SharedArea& area = *state().area;
    area.managerCount = 0;
    boundList.clear();
    std::vector<DevMgrCfgRecord> records;
    if (const Code code = readDeviceList(records, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "MntCfgListDeviceMgrs");
    if (records.size() > kMostManagers)
        records.resize(kMostManagers);
    if (const kernel::Error error =
            kernel::resizeSegment(state().managers, records.size() * kManagerEntrySize);
        kernel::failed(error))
        return call.fail(error == kernel::Error::NoMemory ? Code::NoMemory : Code::SystemFailure, Site{5},
                         {"DosReallocSeg", error});

    Code warning = Code::Ok;
    size_t failures = 0;
    for (size_t n = 0; n < records.size(); ++n) {
        const DevMgrCfgRecord& record = records[n];
        u8* entry = state().managers + n * kManagerEntrySize;
        std::fill(entry, entry + kManagerEntrySize, u8{0});
        writeWord(entry, 0, static_cast<u16>(n + 1));
        ByteWriter{MutableBytes{entry + kManagerModule, kModuleNameSize}}.writePaddedText(
            record.module.substr(0, kModuleNameSize - 1), kModuleNameSize);
        ByteWriter{MutableBytes{entry + kManagerDisplayName, kDisplayNameSize}}.writePaddedText(
            record.displayName.substr(0, kDisplayNameSize - 1), kDisplayNameSize);
        writeLong(entry, kManagerValue, record.value);
        ByteWriter{MutableBytes{entry + kManagerParameters, kParametersSize}}.writePaddedText(
            record.parameters.substr(0, kParametersSize - 1), kParametersSize);

        BoundManager& manager = boundList.emplace_back();
        manager.number = static_cast<u16>(n + 1);
        manager.module = record.module;
        manager.displayName = record.displayName;
        const Code code = startManager(manager, record, completionQueue, call);
        if (isError(code))
            ++failures;
        else if (code != Code::Ok)
            warning = code;
    }
    area.managerCount = static_cast<u16>(records.size());

    if (failures == records.size()) {
        area.managerCount = 0;
        boundList.clear();
        return call.fail(Code::NoDeviceManagerStarted, Site{6});
    }
    return call.finish(failures > 0 ? Code::SomeDeviceManagersFailed : warning);
}

Code MountCleanUpDMT(LmsStatus* pStatus)
{
    Call call{kCleanUpDmt, pStatus};
    Code code = Code::Ok;
    for (BoundManager& manager : boundList) {
        if (!manager.free)
            continue;
        if (const Code freed = manager.free(); freed != Code::Ok) {
            call.log(Code::InternalFailure, Site{1}, {"DevMgrFree", freed}, {manager.module.c_str()});
            code = Code::InternalFailure;
            continue;
        }
        // The layer keeps a module loaded for the process's life; it is only no longer called.
        manager = BoundManager{
            .number = manager.number, .module = manager.module, .displayName = manager.displayName};
    }
    return call.finish(code);
}

} // namespace lumaris::mount
