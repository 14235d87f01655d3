// Filling an installed object catalog to the size of a real office's, for the pairs that need one.
#pragma once

#include "store/types.h"

namespace lumaris::bench {

/// Adds `count` objects without files to the catalog, in one transaction, and gives the first handle;
/// the others follow it. The catalog must be installed and no server running yet.
HOBJ addObjectsWithoutFiles(u32 count);

} // namespace lumaris::bench
