// Messages between processes over named pipes. A server creates a resource, a client opens a session
// to it, and both know their end by a handle of a table that the whole machine shares. A handle works
// in the process that made it and in the children that inherit the end. Any thread may call.
//
// A name is NAME, \NAME or \\MACHINE\NAME.
#pragma once

#include "base/status.h"

namespace lumaris {

using ResourceHandle = u16;

/// Reply records are segments, which the caller frees.
struct PeekReply {
    u16 usSize = 8;
    u16 cbInPipe = 0;
    u16 cbInMessage = 0;
    u16 usPipeState = 0; ///< a kernel::PipeState
};

struct QueryReply {
    u16 usSize = 6;
    u16 fServerEnd = 0;
    u16 usInstanceCount = 0; ///< how many the name may have
};

extern "C" {

/// `usAux` is the handle, already while the call is pending, and `ulValue` the number of instances
/// that exist. With `fConnect` the call ends when the first client has come.
Code LmsCreateResource(const char* pszName, u16 usInstances, u16 fConnect, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus);

/// `usAux` is the handle. With `fRetry` it waits for a busy resource.
Code LmsOpenResource(const char* pszName, u16 fRetry, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

Code LmsCloseResource(ResourceHandle hResource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                      LmsStatus* pStatus);

/// Waits for a client.
Code LmsConnectResource(ResourceHandle hResource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                        LmsStatus* pStatus);

/// Drops the client, and with `fReconnect` waits for the next.
Code LmsDisconnectResource(ResourceHandle hResource, u16 fReconnect, u16 fOptions, NotifyHandle hNotify,
                           u16 usNotifyMsg, LmsStatus* pStatus);

/// Opens, sends one message, reads the reply and closes. `usAux` is the reply's length.
Code LmsCallResource(const char* pszName, const void* pInBuffer, u16 cbInBuffer, void* pOutBuffer,
                     u16 cbOutBuffer, u32 ulTimeout, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

/// `usAux` is the number of bytes copied and `ulValue` a PeekReply.
Code LmsPeekAtSession(ResourceHandle hResource, void* pBuffer, u16 cbBuffer, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `ulValue` is a QueryReply.
Code LmsQuerySession(ResourceHandle hResource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

/// One message each; `usAux` is its length. After MoreData the next receive gets the rest.
Code LmsReceiveFromSession(ResourceHandle hResource, void* pBuffer, u16 cbBuffer, u16 fOptions,
                           NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsSendToSession(ResourceHandle hResource, const void* pBuffer, u16 cbBuffer, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsTransactSession(ResourceHandle hResource, const void* pInBuffer, u16 cbInBuffer, void* pOutBuffer,
                        u16 cbOutBuffer, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                        LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris
