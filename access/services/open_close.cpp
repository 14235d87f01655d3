// Opening, reopening and closing class objects.

#include "access/services/handlers.h"
#include "access/services/object_class.h"
#include "access/services/open_objects.h"

namespace lumaris::access {
namespace {

constexpr Service kLmsOpenClsObj{{"LmsOpenClsObj", traceEntry(1113, 1616)}, 1617, 1618};
constexpr Routine kOpenClsObjValidate{"OpenClsObjValidate", traceInternal(1489, 1983)};
constexpr Routine kOpenObj{"OpenObj", traceEntry(1117, 1620)};
constexpr u16 kOpenDetails = 1114;

constexpr Service kLmsCloseClsObj{{"LmsCloseClsObj", traceEntry(1066, 1567)}, 1567, 1568};
constexpr Routine kCloseClsObjValidate{"CloseClsObjValidate"};
constexpr Routine kCloseObj{"CloseObj", traceEntry(1068, 1561)};
constexpr u16 kCloseDetails = 1067;

constexpr Service kLmsReopenClsObj{{"LmsReopenClsObj", traceEntry(1145, 1651)}, 1649, 1650};
constexpr Routine kReopenClsObjValidate{"ReopenClsObjValidate"};
constexpr Routine kReopenObj{"ReopenObj", traceEntry(1149, 1652)};
constexpr u16 kReopenDetails = 1146;

/// The exclusive modes are asked for with the first option, never by their own numbers.
bool isRequestable(OpenMode mode)
{
    return mode <= OpenMode::Update;
}

Code OpenClsObjValidate(HOBJ hObj, OpenMode openMode, AccessMode accessMode, u8& classId, LmsStatus* pStatus)
{
    Call call{kOpenClsObjValidate, pStatus};
    if (lookUpClass(call, hObj, classId) != Code::Ok)
        return call.code();
    if (!isRequestable(openMode))
        return call.fail(Code::BadOpenMode, Site{4});
    if (!isValid(accessMode))
        return call.fail(Code::BadAccessMode, Site{5});
    return call.succeed();
}

Code OpenObj(HOBJ hObj, u8 classId, OpenMode openMode, AccessMode accessMode, u16 option1, u16 option2,
             CancelHandle cancel, LmsStatus* pStatus)
{
    Call call{kOpenObj, pStatus};
    const Reply opened =
        callHandler(call, classId, kOpenEntry, hObj, openMode, accessMode, option1, option2, cancel);
    if (!opened.done())
        return opened.code;

    const DCBNode node{.hClsObj = opened.usAux,
                       .hObj = hObj,
                       .ulPageCount = static_cast<u32>(opened.ulValue),
                       .bClassId = classId,
                       .bOpenMode = openMode};
    if (!openObjects().add(node)) {
        call.log(Code::SystemFailure, Site{1}, "LLGetListNode");
        const Reply closed = callHandler(call, classId, kCloseEntry, node.hClsObj, kDiscardChanges);
        return call.finish(closed.code == Code::Ok ? Code::SystemFailure : Code::InternalFailure);
    }
    call.succeed(node.hClsObj, node.ulPageCount);
    return call.finish(opened.code);
}

Code CloseClsObjValidate(const NodeRef& node, LmsStatus* pStatus)
{
    Call call{kCloseClsObjValidate, pStatus};
    return node ? call.succeed() : call.fail(Code::HandleNotOpen, Site{1});
}

Code CloseObj(NodeRef node, u16 closeMode, LmsStatus* pStatus)
{
    Call call{kCloseObj, pStatus};
    const Claim object{std::move(node)};
    if (!object)
        return call.fail(Code::HandleNotOpen, Site{1});

    const u16 mode = object->bOpenMode == OpenMode::Update ? closeMode : kDiscardChanges;
    const Reply closed = callHandler(call, object->bClassId, kCloseEntry, object->hClsObj, mode);
    if (closed.done() || closed.usAux != 0)
        openObjects().remove(object);
    return closed.code;
}

Code ReopenClsObjValidate(const NodeRef& node, OpenMode openMode, LmsStatus* pStatus)
{
    Call call{kReopenClsObjValidate, pStatus};
    if (!node)
        return call.fail(Code::HandleNotOpen, Site{1});
    return isRequestable(openMode) ? call.succeed() : call.fail(Code::BadOpenMode, Site{2});
}

Code ReopenObj(NodeRef node, OpenMode openMode, u16 option1, u16 option2, LmsStatus* pStatus)
{
    Call call{kReopenObj, pStatus};
    const Claim object{std::move(node)};
    if (!object)
        return call.fail(Code::HandleNotOpen, Site{1});

    const Reply reopened =
        callHandler(call, object->bClassId, kReopenEntry, object->hClsObj, openMode, option1, option2);
    if (reopened.usAux != 0) {
        openObjects().remove(object);
        pStatus->usAux = reopened.done() ? 0 : reopened.usAux;
    } else if (reopened.done()) {
        object->ulPageCount = static_cast<u32>(reopened.ulValue);
        object->ulCurrentPage = 0;
        object->bOpenMode = openMode;
        pStatus->ulValue = object->ulPageCount;
    }
    return reopened.code;
}

} // namespace

extern "C" Code LmsOpenClsObj(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                              u16 usOpenOption2, CancelHandle hCancelSem, u16 fOptions, NotifyHandle hNotify,
                              u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsOpenClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(bOpenMode)};
    call.traceDetails(kOpenDetails, bAccessMode, usOpenOption1, hObj);
    if (call.refused())
        return call.code();

    u8 classId = 0;
    const Code code = OpenClsObjValidate(hObj, bOpenMode, bAccessMode, classId, call.status());
    if (code != Code::Ok)
        return call.passOn(code, Site{1}, kOpenClsObjValidate.name);
    return call.run(OpenObj, hObj, classId, bOpenMode, bAccessMode, usOpenOption1, usOpenOption2, hCancelSem);
}

extern "C" Code LmsCloseClsObj(ClassObjectHandle hClsObj, u16 usCloseMode, u16 fOptions, NotifyHandle hNotify,
                               u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsCloseClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(hClsObj)};
    call.traceDetails(kCloseDetails, usCloseMode);
    if (call.refused())
        return call.code();

    NodeRef node = openObjects().find(hClsObj);
    if (const Code code = CloseClsObjValidate(node, call.status()); code != Code::Ok)
        return call.passOn(code, Site{1}, kCloseClsObjValidate.name);
    return call.run(CloseObj, std::move(node), usCloseMode);
}

extern "C" Code LmsReopenClsObj(ClassObjectHandle hClsObj, OpenMode bOpenMode, u16 usReopenOption1,
                                u16 usReopenOption2, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                LmsStatus* pStatus)
{
    AccessCall call{kLmsReopenClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(hClsObj)};
    call.traceDetails(kReopenDetails, bOpenMode, usReopenOption1, usReopenOption2);
    if (call.refused())
        return call.code();

    NodeRef node = openObjects().find(hClsObj);
    if (const Code code = ReopenClsObjValidate(node, bOpenMode, call.status()); code != Code::Ok)
        return call.passOn(code, Site{1}, kReopenClsObjValidate.name);
    return call.run(ReopenObj, std::move(node), bOpenMode, usReopenOption1, usReopenOption2);
}

} // namespace lumaris::access
