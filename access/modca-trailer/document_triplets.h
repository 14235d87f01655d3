// The triplets of a Begin Document field, which say what the document may hold.
#pragma once

#include "access/modca-trailer/refusal.h"

namespace lumaris::access::trailer {

struct AllowedObjects {
    bool images = false;
    bool texts = false;
};

/// Checks what follows the document's name, and refuses through `call`.
Code parseDocumentTriplets(RuleCall& call, Bytes bytes, AllowedObjects& allowed);

} // namespace lumaris::access::trailer
