// A content handler without documents. It answers what its caller's arguments tell it to, and keeps a
// record of the calls. It lacks the page entries, but for the put.

#include "access/content_handler.h"

#include <string>

using namespace lumaris;

namespace {

std::string calls;

Code answer(const std::string& call, u32 code, u16 usAux, uptr ulValue, LmsStatus* pStatus)
{
    calls += call + ';';
    pStatus->usAux = usAux;
    pStatus->ulValue = ulValue;
    return pStatus->usReturnCode = static_cast<Code>(code);
}

constexpr u32 kPageCount = 7;
constexpr HOBJ kNewObject = 4711;

} // namespace

extern "C" {

std::string* SCRIPTEDCALLS()
{
    return &calls;
}

Code CCOPENCLASSOBJECT(HOBJ, OpenMode, AccessMode, u16 code, u16 handle, CancelHandle, LmsStatus* pStatus)
{
    return answer("open", code, handle, kPageCount, pStatus);
}

Code CCCLOSECLASSOBJECT(ClassObjectHandle, u16 mode, LmsStatus* pStatus)
{
    // A mode above 1 is a code to fail with, and an odd one loses the object.
    const u32 code = mode > kCommitChanges ? mode : 0;
    return answer("close " + std::to_string(mode), code, code % 2, 0, pStatus);
}

Code CCREOPENCLASSOBJECT(ClassObjectHandle, OpenMode, u16 code, u16 closed, LmsStatus* pStatus)
{
    return answer("reopen", code, closed, 0, pStatus);
}

Code CCCREATECLASSOBJECT(u8, const char*, u32 handle, u8, u16, const char*, AccessMode, CancelHandle, u16,
                         LmsStatus* pStatus)
{
    return answer("create", 0, static_cast<u16>(handle), kNewObject, pStatus);
}

Code CCCATALOGCLASSOBJECT(u8, const char*, u32, u16, const char*, const char*, u16 code, AccessMode,
                          CancelHandle handle, u16, u32* pulPageCount, LmsStatus* pStatus)
{
    *pulPageCount = kPageCount;
    return answer("catalog", code, static_cast<u16>(handle), kNewObject, pStatus);
}

Code CCUNCATALOGCLASSOBJECT(HOBJ hObj, char*, u32*, CancelHandle, LmsStatus* pStatus)
{
    return answer("uncatalog " + std::to_string(hObj), 0, 0, 0, pStatus);
}

Code CCDELETECLASSOBJECT(HOBJ hObj, LmsStatus* pStatus)
{
    return answer("delete " + std::to_string(hObj), 0, 0, 0, pStatus);
}

Code CCPUTOBJECTPAGE(ClassObjectHandle, u32, u16 mode, PageMemory*, LmsStatus* pStatus)
{
    return answer("put " + std::to_string(mode), 0, 0, 0, pStatus);
}

} // extern "C"
