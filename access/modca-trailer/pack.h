// Rewriting a document's data in document order and without dead bytes.
#pragma once

#include "access/handler/stored_object.h"
#include "access/modca-trailer/layout.h"

namespace lumaris::access::trailer {

/// Leaves the object as bare data and `tables` describing it; the caller writes them behind it. That
/// holds for the warning TempFileLeft too. PackInterrupted says that the data is ruined. After any
/// other failure both are as they were.
Code ModcaPackObject(StoredObject& object, Tables& tables, LmsStatus* pStatus);

} // namespace lumaris::access::trailer
