// Rewriting a document in place, with a fresh index and its slots one behind the other.
#pragma once

#include "access/modca-index/document.h"

namespace lumaris::access::indexed {

/// A slot is loaded before anything is written over it, and stays in memory until it has been written
/// itself. So a pack that fails loses nothing and can be run again.
Code Modca2PackObject(StoredObject& object, ModcaDocNode& document, LmsStatus* pStatus);

} // namespace lumaris::access::indexed
