// Making a working copy the contents of its object. For the holder of the server's lock.
//
// The one step that decides is a rename. It is announced in the catalog before and settled after, so
// whenever the server dies, the next start can see whether it happened and bring the record in line.
#pragma once

#include "outside/object-server/state.h"

namespace lumaris::server {

/// Durable when it returns. When it throws, the object has its old contents and the stage its copy.
void commit(Request& request, Stage& stage);

/// Completes or withdraws every announced commit.
void settleCommits(State& state);

} // namespace lumaris::server
