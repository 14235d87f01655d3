// The staging area, where the stager keeps working copies and copies from slow volumes, and the
// stagings that go on in it. Any thread may call.
#pragma once

#include "base/status.h"
#include "store/records.h"

namespace lumaris {

/// The name under which a server shares its staging area with its workstations.
inline constexpr const char* kStagingShareName = "STAGING";

extern "C" {

/// `ulValue` is `usAux` StagingArea records, which the caller frees.
Code LmsQueryStagingAreas(LmsStatus* pStatus);

/// There is exactly one area. A backslash at the end of its path is removed in place.
Code LmsSetStagingAreas(u16 usCount, StagingArea* pAreas, LmsStatus* pStatus);

/// Checks that a path with a drive is a directory, which sets `usAux` to 1, and respells it in place
/// as the file system has it. The code is only returned.
Code OmsWsStgVerifyPath(char* pszPath, LmsStatus* pStatus);

/// Tells the stager that the object will be needed. `usAux` is a stage id, or 0 with nothing to do.
Code LmsStageObject(HOBJ hObj, AccessMode bAccessMode, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);

/// Gives up a staging that waits for a volume. One that has finished is left alone.
Code LmsAbortStage(u16 usStageId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
