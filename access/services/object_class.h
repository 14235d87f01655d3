// The check with which every service on a stored object begins.
#pragma once

#include "access/services/library.h"
#include "store/catalog.h"

namespace lumaris::access {

/// Asks the store for an object's content class, which must be in the table. A failure is logged
/// and stored through `call`; `reportAs` may turn the store's code into another.
inline Code lookUpClass(Call& call, HOBJ hObj, u8& classId, Code (*reportAs)(Code) = nullptr)
{
    if (hObj == 0)
        return call.fail(Code::BadObjectHandle, Site{1});

    const Code code = OmsQueryContClsID(hObj, call.status());
    classId = static_cast<u8>(call.status()->usAux);
    call.clearResults();
    if (code != Code::Ok)
        return call.fail(reportAs ? reportAs(code) : code, Site{2}, {"OmsQueryContClsID", code});
    return findContentClass(classId) ? Code::Ok : call.fail(Code::UnknownContentClass, Site{3});
}

} // namespace lumaris::access
