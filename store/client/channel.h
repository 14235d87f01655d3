// One exchange with a server, on the right pipe. Any thread may call.
//
// A process keeps one pipe to the object server, for whom that connection is the client: its locks and
// opens last as long as the pipe. The stager, whose answers can take long, gets a pipe for each request.
#pragma once

#include "base/status.h"
#include "store/protocol/frame.h"

namespace lumaris::store {

/// The result tells how the exchange went; the server's own code is in `reply`. A request is never
/// sent twice. A reply to some other request gives kMalformedMessage.
Code OmsWsPipe(const OmsRequestHeader& header, Bytes data, Reply& reply, LmsStatus* pStatus);

} // namespace lumaris::store
