// The two small types that every desktop call passes around.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris {

/// Names the error-log entries of one operation, 0 while there are none. The caller of the operation
/// owns it. Wherever a call takes a pointer to one, null is legal.
using ErrorChain = u32;

/// A text of the resource library QORTRES.
using StringId = u16;

} // namespace lumaris
