// Between a page and its stored bytes, which to the handlers are opaque. Each routine logs and stores
// its failure through the frame that it is given.
#pragma once

#include "access/handler/buffer.h"
#include "access/modca/dialect.h"
#include "outside/imaging/page_memory.h"
#include "pages/page/page.h"

namespace lumaris::access {

Code ModcaMapDecomposeError(EnvErrorValue result);
Code ModcaMapComposeError(EnvErrorValue result);

/// Normalises the page's measurements, and gives its bytes.
Code composePage(Call& call, const Dialect& dialect, PageMemory& record, Buffer& bytes);

/// Builds the page with which `bytes` begin, and says how many of them it took.
Code decomposePage(Call& call, const Dialect& dialect, Bytes bytes, pages::OwnedPage& page, u32& used);

/// Ends a get entry: `ulValue` becomes a record that owns the page.
Code deliverPage(Call& call, pages::OwnedPage page);

} // namespace lumaris::access
