#include "store/client/store_call.h"
#include "store/definitions.h"

namespace lumaris {

using namespace store;

namespace {

constexpr auto kDeliverClass =
    deliverRecordWithList<StgClassRecord, LibraryName, &StgClassRecord::usNumLibraries,
                          &StgClassRecord::pLibraries>;

constexpr RequestRoutine OmsWsAddStgClass{{"OmsWsAddStgClass"}, ServerFunction::AddStgClass};
constexpr RequestRoutine OmsWsDeleteStgClass{{"OmsWsDeleteStgClass"}, ServerFunction::DeleteStgClass};
constexpr RequestRoutine OmsWsQueryStgClass{
    {"OmsWsQueryStgClass"}, ServerFunction::QueryStgClass, kDeliverClass};
constexpr RequestRoutine OmsWsQueryStgClasses{
    {"OmsWsQueryStgClasses"}, ServerFunction::QueryStgClasses, deliverList<StgClassEntry>};
constexpr RequestRoutine OmsWsAddStgClassDLL{{"OmsWsAddStgClassDLL"}, ServerFunction::AddStgClassLibrary};
constexpr RequestRoutine OmsWsDeleteStgClassDLL{{"OmsWsDeleteStgClassDLL"},
                                                ServerFunction::DeleteStgClassLibrary};
constexpr RequestRoutine OmsWsSetStgClassMedAttr{{"OmsWsSetStgClassMedAttr"},
                                                 ServerFunction::SetStgClassAttributes};
constexpr RequestRoutine kQueryFromName{
    {"OmsWsQueryStgClassFromName"}, ServerFunction::QueryStgClassByName, kDeliverClass};
constexpr RequestRoutine kQueryByAttributes{
    {"OmsWsQueryWORMStgClasses"}, ServerFunction::QueryStgClassesByAttributes, deliverList<StgClassEntry>};

constexpr Routine kDefine = storeEntry("LmsDefineObjectStgClass", 137, "DefineObjectStgClass");
constexpr Routine kUndefine = storeEntry("LmsUndefineObjectStgClass", 138, "UndefineObjectStgClass");
constexpr Routine kQuery = storeEntry("LmsQueryObjectStgClass", 129, "QueryObjectStgClass");
constexpr Routine kQueryNames = storeEntry("LmsQueryObjectStgClassNames", 99, "QueryObjectStgClassNames");
constexpr Routine kAddLibrary = storeEntry("LmsAddStgClassDLL", 0, "AddStgClassDLL");
constexpr Routine kDeleteLibrary{"LmsDeleteStgClassDLL", tracedAsInternal(TraceClass::ObjectStore, 121),
                                 "DeleteStgClassDLL"};
constexpr Routine kSetAttributes = storeEntry("LmsSetStgClassMedAttr", 0, "SetStgClassMedAttr");

constexpr TextRule kClassNameRule{kDefinitionNameSize, Code::NullStorageClassName, Code::BadStorageClassName};
constexpr TextRule kLibraryRule{kLibraryNameSize, Code::NullPath, Code::BadPath};

Code changeLibraries(const Routine& entry, const RequestRoutine& request, u8 stgClass, const char* library,
                     const CallTail& tail)
{
    StoreCall call{entry, tail, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (stgClass == 0)
        return call.fail(Code::BadStorageClass, Site{1});
    if (!call.accepts(library, kLibraryRule, Site{2}))
        return call.code();
    return call.forward(request, stgClass, library);
}

} // namespace

Code LmsDefineObjectStgClass(const char* pszName, u16 usAttributes, const char* pszLibrary, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kDefine, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszName, kClassNameRule, Site{1}) || !call.accepts(pszLibrary, kLibraryRule, Site{2}))
        return call.code();
    return call.forward(OmsWsAddStgClass, pszName, usAttributes, pszLibrary);
}

Code LmsUndefineObjectStgClass(u8 bStgClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                               LmsStatus* pStatus)
{
    StoreCall call{kUndefine, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (bStgClass == 0)
        return call.fail(Code::BadStorageClass, Site{1});
    return call.forward(OmsWsDeleteStgClass, bStgClass);
}

Code LmsQueryObjectStgClass(u8 bStgClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus)
{
    StoreCall call{kQuery, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    return call.refused() ? call.code() : call.forward(OmsWsQueryStgClass, bStgClass);
}

Code LmsQueryObjectStgClassNames(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kQueryNames, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    return call.refused() ? call.code() : call.forward(OmsWsQueryStgClasses);
}

Code LmsAddStgClassDLL(u8 bStgClass, const char* pszLibrary, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus)
{
    return changeLibraries(kAddLibrary, OmsWsAddStgClassDLL, bStgClass, pszLibrary,
                           {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsDeleteStgClassDLL(u8 bStgClass, const char* pszLibrary, u16 fOptions, NotifyHandle hNotify,
                          u16 usNotifyMsg, LmsStatus* pStatus)
{
    return changeLibraries(kDeleteLibrary, OmsWsDeleteStgClassDLL, bStgClass, pszLibrary,
                           {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsSetStgClassMedAttr(u8 bStgClass, u16 usAttributes, u16 fOptions, NotifyHandle hNotify,
                           u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kSetAttributes, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    return call.refused() ? call.code() : call.forward(OmsWsSetStgClassMedAttr, bStgClass, usAttributes);
}

Code OmsWsQueryStgClassFromName(const char* pszName, LmsStatus* pStatus)
{
    return kQueryFromName(pStatus, pszName);
}

Code OmsWsQueryWORMStgClasses(u16 usAttributes, LmsStatus* pStatus)
{
    return kQueryByAttributes(pStatus, usAttributes);
}

} // namespace lumaris
