// The workers that take an object out of the catalog, for the entries that must undo their work.
#pragma once

#include "store/catalog.h"

namespace lumaris::store {

Code DeleteObject(HOBJ hObj, LmsStatus* pStatus);

/// `ulValue` is the file's path, which the caller frees.
Code DeleteObjectReference(HOBJ hObj, char* pszVolumeName, u32* pulVolumeSerial, LmsStatus* pStatus);

} // namespace lumaris::store
