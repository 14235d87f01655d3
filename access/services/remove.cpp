// Taking class objects out of the store. Whether one is open is for the handler and the store to judge.

#include "access/services/handlers.h"
#include "access/services/object_class.h"

namespace lumaris::access {
namespace {

constexpr Service kLmsUncatClsObj{{"LmsUncatClsObj", traceEntry(1155, 1657)}, 1656, 1655};
constexpr Routine kUncatValidate{"UncatValidate", traceInternal(1158, 1658)};
constexpr Routine kUncatObj{"UncatObj", traceEntry(1159, 1659)};

constexpr Service kLmsDeleteClsObj{{"LmsDeleteClsObj", traceEntry(1075, 1575)}, 1580, 1577};
constexpr Routine kValidDeleteObj{"ValidDeleteObj", traceInternal(1491, 1579)};
constexpr Routine kDeleteClsObj{"DeleteClsObj", traceEntry(1076, 1576)};

constexpr Code kClassQueryCodes[]{Code::BadOpenMode, Code::BadObjectHandle, Code::InternalFailure,
                                  Code::DriveNotReady};

// Runs before the work is handed over, so that bad arguments are reported without starting it. The
// class is looked up first, so an unknown object is reported ahead of a null result pointer.
// classId is left for UncatObj, which needs it to pick the handler.
Code UncatValidate(HOBJ hObj, const char* text, const u32* value, u8& classId, LmsStatus* pStatus)
{
    Call call{kUncatValidate, pStatus};
    if (lookUpClass(call, hObj, classId) != Code::Ok)
        return call.code();
    if (!text)
        return call.fail(Code::NullTextResult, Site{4});
    return value ? call.succeed() : call.fail(Code::NullValueResult, Site{5});
}

Code UncatObj(HOBJ hObj, u8 classId, char* text, u32* value, CancelHandle cancel, LmsStatus* pStatus)
{
    Call call{kUncatObj, pStatus};
    const Reply reply = callHandler(call, classId, kUncatalogEntry, hObj, text, value, cancel);
    // The value is copied only when the handler has done its work; for an uncataloguing it is the
    // path of the file, which the caller takes over.
    if (reply.done())
        pStatus->ulValue = reply.ulValue;
    return reply.code;
}

Code ValidDeleteObj(HOBJ hObj, u8& classId, LmsStatus* pStatus)
{
    Call call{kValidDeleteObj, pStatus};
    // The look-up is the one that UncatValidate uses, but here its codes go through
    // kClassQueryCodes as well.
    return lookUpClass(call, hObj, classId, [](Code code) { return passThrough(code, kClassQueryCodes); });
}

Code DeleteClsObj(HOBJ hObj, u8 classId, LmsStatus* pStatus)
{
    Call call{kDeleteClsObj, pStatus};
    // Nothing but the code comes back: pStatus->ulValue is not set here, unlike in UncatObj.
    return callHandler(call, classId, kDeleteEntry, hObj).code;
}

} // namespace

extern "C" Code LmsUncatClsObj(HOBJ hObj, char* pTextOut, u32* pulValueOut, CancelHandle hCancelSem,
                               u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsUncatClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(hObj)};
    if (call.refused())
        return call.code();

    u8 classId = 0;
    if (const Code code = UncatValidate(hObj, pTextOut, pulValueOut, classId, call.status());
        code != Code::Ok)
        return call.passOn(code, Site{1}, kUncatValidate.name);
    // The two result pointers are the caller's own, and what they point at must last until the
    // work has ended.
    return call.run(UncatObj, hObj, classId, pTextOut, pulValueOut, hCancelSem);
}

extern "C" Code LmsDeleteClsObj(HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                LmsStatus* pStatus)
{
    AccessCall call{kLmsDeleteClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();

    u8 classId = 0;
    // ValidDeleteObj fills classId, without which DeleteClsObj could not choose a handler; a
    // failed look-up therefore ends the call before the work starts.
    if (const Code code = ValidDeleteObj(hObj, classId, call.status()); code != Code::Ok)
        return call.passOn(code, Site{1}, kValidDeleteObj.name);
    return call.run(DeleteClsObj, hObj, classId);
}

} // namespace lumaris::access
