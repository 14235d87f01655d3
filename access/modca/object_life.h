// The steps in the life of the library and of a document that both MO:DCA handlers take alike.
#pragma once

#include "access/handler/handler_call.h"
#include "access/modca/dialect.h"

namespace lumaris::access {

inline constexpr auto kModcaCatalogCodes = with(kCatalogCodes, Code::BadVolumeName, Code::BadPath,
                                                Code::NullPath, Code::NullVolumeName, Code::BadVolumeSerial);

/// Takes hold of the name that marks the two handlers as in use, until the process ends. `first`
/// says that no other process held it.
Code markInUse(Call& startup, const Dialect& dialect, bool& first);

/// Ends a create entry. `built` is the outcome of writing the empty document, after whose failure the
/// object is deleted again.
Code concludeCreate(HandlerCall& call, const Dialect& dialect, StoredObject& object, HOBJ hObj, Code built,
                    bool keepOpen);

/// Ends a catalog entry that has failed with `code`: the new object is closed and its record removed,
/// leaving the file where it was.
Code abandonCatalog(HandlerCall& call, StoredObject& object, HOBJ hObj, Code code);

/// The whole work of a delete entry.
Code deleteDocument(HandlerCall& call, HOBJ hObj);

} // namespace lumaris::access
