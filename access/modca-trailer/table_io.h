// Reading and writing the tables and the trailer of a stored document. What is read has been checked:
// anything that does not fit together gives BadTrailer.
#pragma once

#include "access/handler/stored_object.h"
#include "access/modca-trailer/layout.h"

namespace lumaris::access::trailer {

enum class Scope : u8 { TrailerOnly, WithTables };

Code ModcaGetTrailer(StoredObject& object, Scope scope, Tables& tables, LmsStatus* pStatus);

/// Writes to the places that the trailer gives.
Code ModcaWriteTrailer(StoredObject& object, Scope scope, const Tables& tables, LmsStatus* pStatus);

/// Pages count from 1.
Code ModcaGetTOCEntry(StoredObject& object, u32 page, ModcaTOCEntry& entry, LmsStatus* pStatus);

Code ModcaGetInfo(StoredObject& object, u32& pageCount, LmsStatus* pStatus);

} // namespace lumaris::access::trailer
