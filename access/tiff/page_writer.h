// Changing the chain of pages in a TIFF file, and the page entries with it. A change takes effect
// with the one link that it writes last, so after a failure the document is as it was.
#pragma once

#include "access/tiff/object_io.h"
#include "access/tiff/tables.h"

namespace lumaris::access::tiff {

/// An open document, while the tables are locked. Positions count from 0.
struct Document {
    StoredObject& object;
    Tables& tables;
    OpenObjectEntry& entry;
};

/// Stores an image as the page at `position`, in place of the page there or in front of it. It
/// appends if the position is the page count. NoSpace says that the file would grow too large.
Code AddTIFFPageToObject(const Document& document, u32 position, bool replace, const NormImageDesc& desc,
                         const u8* data, LmsStatus* pStatus);

Code unlinkPages(const Document& document, u32 first, u32 count, LmsStatus* pStatus);

} // namespace lumaris::access::tiff
