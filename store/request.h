// Requests to the object server and the stager, for programs that send functions of their own, and
// what the library knows of this machine. Any thread may call.
#pragma once

#include "base/status.h"
#include "store/protocol/functions.h"
#include "store/types.h"

namespace lumaris {

extern "C" {

/// Sends one request and waits for its reply. Each letter of the signature, in either case, takes
/// arguments: C a byte, S and B 16 bits, H and L 32 bits, Z a text or null, R a length and a pointer.
/// When the reply has data, `ulValue` is a segment with those bytes, which the caller frees.
Code OmsWoGenFr(store::Target usTarget, store::MessageKind usKind, u16 usFunction, LmsStatus* pStatus,
                const char* pszSignature, ...);

/// A request that does nothing.
Code OmsWsCleanup();

/// Tells the server that this machine has no opens, locks and stagings any more.
Code OmsWsCleanupAccessAndStage(LmsStatus* pStatus);

/// This machine's name, from the library's start-up on.
extern char SZMACHINENAME[kMachineNameSize + 1];

} // extern "C"

} // namespace lumaris
