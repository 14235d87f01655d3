/*
 * Defines, deletes and queries management classes by turning each call into one server request.
 * Four of the entries first build a StoreCall, which may refuse the call, and then forward a
 * RequestRoutine through it. The two retention routines use their RequestRoutine directly, and the
 * query among them unpacks the delivered record into the caller's variables.
 */
#include "store/client/definition_requests.h"
#include "store/client/store_call.h"
#include "store/definitions.h"

namespace lumaris {

using namespace store;

namespace {

// Names no delivery, so deliverNumbers applies and the caller gets usAux and ulValue as the server
// sent them.
constexpr RequestRoutine OmsWsAddMgtClass{{"OmsWsAddMgtClass"}, ServerFunction::AddMgtClass};
constexpr RequestRoutine OmsWsDeleteMgtClass{{"OmsWsDeleteMgtClass"}, ServerFunction::DeleteMgtClass};
constexpr RequestRoutine kSetRetention{{"LmsSetMgtClassRetention"}, ServerFunction::SetRetention};
constexpr RequestRoutine kQueryRetention{
    {"OmsWsQueryRetentionTimes"}, ServerFunction::QueryMgtClass, deliverRecord<MgtClassRecord>};

constexpr Routine kDefine = storeEntry("LmsDefineObjectMgtClass", 136, "DefineObjectMgtClass");
constexpr Routine kUndefine = storeEntry("LmsUndefineObjectMgtClass", 130, "UndefineObjectMgtClass");
constexpr Routine kQuery = storeEntry("LmsQueryObjectMgtClass", 101, "QueryObjectMgtClass");
constexpr Routine kQueryNames = storeEntry("LmsQueryObjectMgtClassNames", 100, "QueryObjectMgtClassNames");

constexpr TextRule kNameRule{kDefinitionNameSize, Code::NullManagementClassName,
                             Code::BadManagementClassName};

} // namespace

Code LmsDefineObjectMgtClass(const char* pszName, u32 ulFirstRetention, u32 ulSecondRetention,
                             u16 usNumEntries, const MgtClassEntry* pEntries, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kDefine, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszName, kNameRule, Site{1}))
        return call.code();
    if (!pEntries || usNumEntries == 0)
        return call.fail(Code::BadStorageClass, Site{2});

    // The entries travel as one block of bytes at the end of the request, with their number as a
    // separate argument before it.
    ByteWriter entries;
    encodeList<MgtClassEntry>(entries, {pEntries, usNumEntries});
    return call.forward(OmsWsAddMgtClass, pszName, ulFirstRetention, ulSecondRetention, usNumEntries,
                        entries.take());
}

Code LmsUndefineObjectMgtClass(u16 usMgtClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                               LmsStatus* pStatus)
{
    StoreCall call{kUndefine, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    // Class 0 is refused here without asking the server; LmsQueryObjectMgtClass passes it on.
    if (usMgtClass == 0)
        return call.fail(Code::BadManagementClass, Site{1});
    return call.forward(OmsWsDeleteMgtClass, usMgtClass);
}

Code LmsQueryObjectMgtClass(u16 usMgtClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus)
{
    StoreCall call{kQuery, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    return call.refused() ? call.code() : call.forward(OmsWsQueryMgtClass, usMgtClass);
}

// The first entry of the reply is held back and usAux counts the rest: 5 entries from the server
// give 4 here, while 1 or none gives success without an array.
Code LmsQueryObjectMgtClassNames(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kQueryNames, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    return call.refused() ? call.code() : call.forward(OmsWsQueryMgtClasses);
}

Code LmsSetMgtClassRetention(u16 usMgtClass, u32 ulFirstRetention, u32 ulSecondRetention, LmsStatus* pStatus)
{
    return kSetRetention(pStatus, usMgtClass, ulFirstRetention, ulSecondRetention);
}

Code OmsWsQueryRetentionTimes(u16 usMgtClass, u32* pulFirstRetention, u32* pulSecondRetention,
                              LmsStatus* pStatus)
{
    // Comes before the request, so that no segment is fetched that could not be handed on, and the
    // caller's variables change only on success.
    if (!pulFirstRetention || !pulSecondRetention)
        return Call{kQueryRetention.routine, pStatus}.fail(Code::NullValueResult, Site{2});
    if (const Code code = kQueryRetention(pStatus, usMgtClass); code != Code::Ok)
        return code;
    // After Ok there is a record, since deliverRecord allocates an array of exactly one.
    // takeResult moves it out of pStatus and sets ulValue to 0, so the segment is released on
    // return and the caller is left no pointer to it.
    const auto record = takeResult<MgtClassRecord>(pStatus);
    *pulFirstRetention = record->ulFirstRetention;
    *pulSecondRetention = record->ulSecondRetention;
    return Code::Ok;
}

} // namespace lumaris
