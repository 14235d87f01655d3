// Building the tables for a MO:DCA file from elsewhere. The parse is also the test of acceptance: a
// file outside the subset that the handler can page through gives BadDocument, and the error log
// names the rule that it breaks.
#pragma once

#include "access/handler/stored_object.h"
#include "access/modca-trailer/layout.h"

namespace lumaris::access::trailer {

/// Whatever follows End Document is cut off the object.
Code ModcaBuildTrailerCatalog(StoredObject& object, Tables& tables, LmsStatus* pStatus);

} // namespace lumaris::access::trailer
