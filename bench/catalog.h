// Filling an installed object catalog to the size of a real office's, for the pairs that need one.
#pragma once

#include "store/types.h"

namespace lumaris::bench {

/// Adds `count` objects without files to the catalog, in one transaction, and gives the first handle;
/// the others follow it. The catalog must be installed and no server running yet.
HOBJ addObjectsWithoutFiles(u32 count);

/// Where objects without files are put, and the day on which they entered their storage class.
struct Placement {
    u16 stgGroup = 0;
    u16 mgtClass = 0;
    u8 stgClass = 0;
    u16 classDate = 0; ///< packed
};

/// The same, placed there.
HOBJ addObjectsWithoutFiles(u32 count, const Placement& placement);

/// A storage group whose management class keeps documents on drive C:'s class for `days` and then
/// deletes them, with drive C: in it; objects in it go there. No server may run.
Placement addRetainingGroup(u16 days);

} // namespace lumaris::bench
