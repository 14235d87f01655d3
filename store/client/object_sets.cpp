#include "store/catalog.h"

namespace lumaris {

Code LmsCreateObjectSet(u32 /*hSet*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/, u16 /*usNotifyMsg*/,
                        LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsDeleteObjectSetRef(u32 /*hSet*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/, u16 /*usNotifyMsg*/,
                           LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsAddToObjectSet(u32 /*hSet*/, HOBJ /*hObj*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/,
                       u16 /*usNotifyMsg*/, LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsRemoveFromObjectSet(u32 /*hSet*/, HOBJ /*hObj*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/,
                            u16 /*usNotifyMsg*/, LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsQueryObjectSet(u32 /*hSet*/, void* /*pResult*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/,
                       u16 /*usNotifyMsg*/, LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsChangeObjectSetStgGroup(u32 /*hSet*/, u8 /*bStgClass*/, u16 /*usStgGroup*/, u16 /*fOptions*/,
                                NotifyHandle /*hNotify*/, u16 /*usNotifyMsg*/, LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsMigrateObjectSet(u32 /*hSet*/, u8 /*bStgClass*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/,
                         u16 /*usNotifyMsg*/, LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

Code LmsStageObjectSet(u32 /*hSet*/, AccessMode /*bAccessMode*/, u16 /*fOptions*/, NotifyHandle /*hNotify*/,
                       u16 /*usNotifyMsg*/, LmsStatus* /*pStatus*/)
{
    return Code::Ok;
}

} // namespace lumaris
