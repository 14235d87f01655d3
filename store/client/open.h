// The workers that begin and end an open, for the entries that are made of them. Any thread may call.
#pragma once

#include "base/utility/call.h"
#include "store/catalog.h"
#include "store/client/access_table.h"

namespace lumaris::store {

struct OpenRequest {
    HOBJ hObj = 0;
    OpenMode openMode = OpenMode::Read;
    AccessMode accessMode = AccessMode::Normal;
    CancelHandle hCancelSem = kNoCancel;
    bool isCopyTarget = false; ///< It starts empty, and is committed by a put of its record.

    /// A reopen has the record locked already, and an entry for the new open to go into.
    LockToken reopenToken = kNoLockToken;
    HOBJACC reopenedEntry = 0;

    bool isReopen() const { return reopenedEntry != 0; }
};

/// The mode that an open really has.
OpenMode withOpenOption(OpenMode mode, u16 usOpenOption1);

/// `usAux` is the HOBJACC. A failure leaves nothing behind, here or on the server.
Code OpenObject(const OpenRequest& request, LmsStatus* pStatus);

Code CloseObject(HOBJACC hObjAcc, u16 usCloseMode, LmsStatus* pStatus);

// The steps of these two that a reopen and a copy take on their own.

/// Opens the staged file of an entry that has none open.
Code OpenObject_DosOpen(HOBJACC hObjAcc, OpenMode mode, LmsStatus* pStatus);

/// Leaves the entry without a file, also when the close fails.
Code closeObjectFile(Call& call, HOBJACC hObjAcc);

/// Tells the object server that an open has ended or was given up.
Code reportClose(HOBJ hObj, OpenMode mode, LmsStatus* pStatus);

/// Fails `call` unless the handle names an open that has a file.
std::optional<OpenState> findOpenFile(Call& call, HOBJACC hObjAcc);

Code lockRecord(HOBJ hObj, LockToken& token, LmsStatus* pStatus);
Code unlockRecord(HOBJ hObj, LockToken token, LmsStatus* pStatus);

/// Discards what the process still has open.
void OmsWsOOTClientExit();

} // namespace lumaris::store
