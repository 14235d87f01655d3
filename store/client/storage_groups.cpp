#include "base/dbcs/dbcs.h"
#include "platform/kernel/text.h"
#include "store/client/definition_requests.h"
#include "store/client/startup.h"
#include "store/client/store_call.h"
#include "store/definitions.h"

namespace lumaris {

using namespace store;

namespace {

constexpr RequestRoutine OmsWsAddStgGroup{
    {"OmsWsAddStgGroup"}, ServerFunction::AddStgGroup, deliverNumbers, "OmsWsoGenFr"};
constexpr RequestRoutine OmsWsDeleteStgGroup{{"OmsWsDeleteStgGroup"}, ServerFunction::DeleteStgGroup};
constexpr RequestRoutine OmsWsRemoveStgGroupVolume{{"OmsWsRemoveStgGroupVolume"},
                                                   ServerFunction::RemoveGroupVolume};
constexpr RequestRoutine kQueryGroup{
    {"OmsWsQueryStgGroup"},
    ServerFunction::QueryStgGroup,
    deliverRecordWithList<StgGroupRecord, VolumeEntry, &StgGroupRecord::usNumVolumes,
                          &StgGroupRecord::pVolumes>};
constexpr RequestRoutine kQueryGroupMgtClass{{"OmsWsQueryStgGroupMgtClass"},
                                             ServerFunction::QueryGroupMgtClass};
constexpr RequestRoutine kQueryVolumesForMachine{
    {"OmsWsQueryStgGroupVolumes"}, ServerFunction::QueryGroupVolumesFor, deliverList<VolumeEntry>};
constexpr RequestRoutine kQueryVolumes{
    {"OmsWsQryStgGroupVolumes"}, ServerFunction::QueryGroupVolumes, deliverList<VolumeEntry>};
constexpr RequestRoutine kAddGroupVolume{{"OmsWsAddStgGroupVolume"}, ServerFunction::AddGroupVolume};
constexpr RequestRoutine kChangeClassWorker{{"ChangeVolStorageClass"}, ServerFunction::ChangeVolumeClass};
constexpr RequestRoutine kGroupClassesWorker{
    {"QueryStgGroupClasses"}, ServerFunction::QueryGroupClasses, deliverList<StgClassEntry>};
constexpr RequestRoutine kClassVolumesWorker{
    {"QueryStgClassVolumes"}, ServerFunction::QueryClassVolumes, deliverList<VolumeEntry>};

constexpr Routine kDefine = storeEntry("LmsDefineObjectStgGroup", 104, "DefineObjectStgGroup");
constexpr Routine kUndefine = storeEntry("LmsUndefineObjectStgGroup", 105, "UndefineObjectStgGroup");
constexpr Routine kQuery = storeEntry("LmsQueryObjectStgGroup", 103, "QueryObjectStgGroup");
constexpr Routine kQueryNames = storeEntry("LmsQueryObjectStgGroupNames", 102, "QueryObjectStgGroupNames");
constexpr Routine kAddVolume = storeEntry("LmsAddObjectStgGroupVol", 106, "AddObjectStgGroupVol");
constexpr Routine kRemoveVolume = storeEntry("LmsRemoveObjectStgGroupVol", 107, "RemoveObjectStgGroupVol");
constexpr Routine kChangeClass = storeEntry("LmsChangeVolStgClass", 0, "ChangeVolStorageGroup");
constexpr Routine kGroupClasses = storeEntry("LmsQueryStgGroupClasses", 0, kGroupClassesWorker.routine.name);
constexpr Routine kClassVolumes = storeEntry("LmsQueryStgClassVolumes", 0, kClassVolumesWorker.routine.name);

constexpr TextRule kNameRule{kDefinitionNameSize, Code::NullGroupName, Code::BadGroupName};

/// For the requests that say who asks.
std::optional<std::string> ownName(const RequestRoutine& request, LmsStatus* pStatus)
{
    std::string name;
    LmsStatus ownerless;
    const Code code = OmsWsGetMachineName(WhichMachine::This, name, pStatus ? pStatus : &ownerless);
    if (code == Code::Ok)
        return name;
    Call{request.routine, pStatus}.passOn(code, Site{2}, "OmsWsGetMachineName");
    return std::nullopt;
}

} // namespace

Code LmsDefineObjectStgGroup(u16 usMgtClass, const char* pszName, u16 fOptions, NotifyHandle hNotify,
                             u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kDefine, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszName, kNameRule, Site{1}))
        return call.code();
    if (usMgtClass == 0)
        return call.fail(Code::BadManagementClass, Site{2});
    return call.forward(OmsWsAddStgGroup, usMgtClass, pszName);
}

Code LmsUndefineObjectStgGroup(u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                               LmsStatus* pStatus)
{
    StoreCall call{kUndefine, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (usStgGroup == kNoStorageGroup)
        return call.fail(Code::BadStorageGroup, Site{1});
    return call.forward(OmsWsDeleteStgGroup, usStgGroup);
}

Code LmsQueryObjectStgGroup(u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus)
{
    StoreCall call{kQuery, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    return call.forward(kQueryGroup.routine.name,
                        [=](LmsStatus* status) { return OmsWsQueryStgGroup(usStgGroup, 0, status); });
}

Code LmsQueryObjectStgGroupNames(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kQueryNames, {fOptions, hNotify, usNotifyMsg, pStatus}};
    return call.refused() ? call.code() : call.forward(OmsWsQueryStgGroups);
}

Code LmsAddObjectStgGroupVol(char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass, u16 usUnused,
                             u16 usStgGroup, const VolumeLocation* pLocation, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kAddVolume, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszVolumeName, kVolumeNameRule, Site{1}))
        return call.code();
    if (!pLocation)
        return call.fail(Code::NullLocation, Site{2});

    MXSTRUPR(pszVolumeName);
    const std::string name{fieldText(pLocation->szName)};
    const std::string path{fieldText(pLocation->szPath)};
    return call.forward(kAddGroupVolume.routine.name, [=](LmsStatus* status) {
        return OmsWsAddStgGroupVolume(pszVolumeName, ulVolumeSerial, bStgClass, usUnused, usStgGroup,
                                      name.c_str(), path.c_str(), status);
    });
}

Code LmsRemoveObjectStgGroupVol(char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup, u16 fOptions,
                                NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kRemoveVolume, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszVolumeName, kVolumeNameRule, Site{1}))
        return call.code();
    return call.forward(OmsWsRemoveStgGroupVolume, MXSTRUPR(pszVolumeName), ulVolumeSerial, usStgGroup);
}

Code LmsChangeVolStgClass(u16 usStgGroup, u32 ulVolumeSerial, u8 bOldStgClass, u8 bNewStgClass, u16 fOptions,
                          NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kChangeClass, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (bOldStgClass == 0 || bNewStgClass == 0)
        return call.fail(Code::BadStorageClass, Site{1});
    return call.send(kChangeClassWorker, usStgGroup, ulVolumeSerial, bOldStgClass, bNewStgClass);
}

Code LmsQueryStgGroupClasses(u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                             LmsStatus* pStatus)
{
    StoreCall call{kGroupClasses, {fOptions, hNotify, usNotifyMsg, pStatus}};
    return call.refused() ? call.code() : call.send(kGroupClassesWorker, usStgGroup);
}

Code LmsQueryStgClassVolumes(u16 usStgGroup, u8 bStgClass, u16 fOptions, NotifyHandle hNotify,
                             u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kClassVolumes, {fOptions, hNotify, usNotifyMsg, pStatus}};
    return call.refused() ? call.code() : call.send(kClassVolumesWorker, usStgGroup, bStgClass);
}

Code OmsWsQueryStgGroup(u16 usStgGroup, u16 usFlag, LmsStatus* pStatus)
{
    const auto name = ownName(kQueryGroup, pStatus);
    return name ? kQueryGroup(pStatus, usStgGroup, name->c_str(), usFlag) : Code::SystemFailure;
}

Code OmsWsQueryStgGroupMgtClass(u16 usStgGroup, LmsStatus* pStatus)
{
    return kQueryGroupMgtClass(pStatus, usStgGroup);
}

Code OmsWsQueryStgGroupVolumes(u16 usStgGroup, u8 bStgClass, LmsStatus* pStatus)
{
    const auto name = ownName(kQueryVolumesForMachine, pStatus);
    return name ? kQueryVolumesForMachine(pStatus, usStgGroup, bStgClass, name->c_str())
                : Code::SystemFailure;
}

Code OmsWsQryStgGroupVolumes(u16 usStgGroup, u8 bStgClass, LmsStatus* pStatus)
{
    return kQueryVolumes(pStatus, usStgGroup, bStgClass);
}

Code OmsWsAddStgGroupVolume(const char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass, u16 usUnused,
                            u16 usStgGroup, const char* pszLocationName, const char* pszLocationPath,
                            LmsStatus* pStatus)
{
    Code code = kAddGroupVolume(pStatus, pszVolumeName, ulVolumeSerial, bStgClass, usUnused, usStgGroup,
                                pszLocationName, pszLocationPath);
    if (code != Code::Ok)
        return code;
    code = OmsWsVolRegUpdateSpace(pStatus, pszVolumeName, ulVolumeSerial, kUnknownSpace, kUnknownSpace);
    if (code != Code::Ok)
        Call{kAddGroupVolume.routine, pStatus}.passOn(code, Site{2}, OmsWsVolRegUpdateSpace.routine.name);
    return code;
}

} // namespace lumaris
