// Moving slots and fields between the object and memory.
#pragma once

#include "access/modca-index/document.h"
#include "access/modca/field_io.h"

namespace lumaris::access::indexed {

/// BadDocument if the object ends too soon.
Code ModcaSeekAndRead(StoredObject& object, u64 offset, MutableBytes buffer, LmsStatus* pStatus);
Code ModcaSeekAndWrite(StoredObject& object, u64 offset, Bytes bytes, LmsStatus* pStatus);

/// BadDocument unless a field can start this way.
Code Modca2ReadSFI(StoredObject& object, u64 offset, Introducer& field, LmsStatus* pStatus);

/// Loads the slot, unless it is in memory already.
Code AllocMemoryAndRead(StoredObject& object, ModcaPageNode& node, LmsStatus* pStatus);

/// Writes End Document, and cuts the object off behind it.
Code WriteEDT(StoredObject& object, u64 offset, LmsStatus* pStatus);

} // namespace lumaris::access::indexed
