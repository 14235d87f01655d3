// Staging: for every open the stager names the file to use, which it may have to make or fetch first.
// Any thread may call.
#pragma once

#include "store/catalog.h"
#include "store/protocol/messages.h"

namespace lumaris::store {

struct StageRequest {
    HOBJ hObj = 0;
    u16 flags = 0;
    LockToken token = kNoLockToken;
    OpenMode openMode = OpenMode::Read;
    AccessMode accessMode = AccessMode::Normal;
};

struct Staged {
    StageId stageId = kNoStage; ///< Set also after a failure, when a stage had begun.
    std::string path;
};

/// Returns when the file is ready, or with Cancelled when `hCancelSem` was cleared before.
Code stageForOpen(const StageRequest& request, CancelHandle hCancelSem, Staged& staged, LmsStatus* pStatus);

Code OmsWsEndStage(StageId stageId, u16 flags, LockToken token, LmsStatus* pStatus);

} // namespace lumaris::store
