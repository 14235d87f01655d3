// The rules that the plain records of a page must keep. Each check gives the code of the first rule
// that is broken.
#pragma once

#include "access/normalized_page.h"

namespace lumaris::access {

Code check(const NormPageAttrs& attrs);
Code check(const NormImageDesc& desc);
Code check(const NormImageContent& content);
Code check(const NormImageArea& area);

} // namespace lumaris::access
