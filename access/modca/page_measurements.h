// Brings a page's measurements into the forms that stored documents use: lengths in inches over 1440
// or 240 with numerators of 15 bits, and resolutions over 10. Only the first image is looked at.
#pragma once

#include "access/modca/dialect.h"
#include "outside/imaging/page_memory.h"

namespace lumaris::access {

/// Changes the page itself, and leaves alone what is in such a form already.
Code ModcaValidateData(const Dialect& dialect, PageMemory& record, LmsStatus* pStatus);

} // namespace lumaris::access
