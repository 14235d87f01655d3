// The class MODCAPAGE: one page or overlay of a document, as bytes and, once that is needed, as a PAGE.
// The first page also holds the composed form of the whole document. One thread at a time uses a document.
#pragma once

#include "pages/document/page_bytes.h"

namespace lumaris {

EnvErrorValue MODCAPAGE(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);

namespace pages {

// Which entry of the data-stream library makes a PAGE from bytes.
enum class Decoding : u8 { ForReading, ForCompressing };

// The page's PAGE, which is made now if it has none. It stays the page's own.
EnvErrorValue pageObjectOf(DocPageHandle page, Decoding decoding, PageHandle& pageObject);

// What the user value of a document or a page points to is freed with it.
inline EnvErrorValue freeUserValue(uptr& userValue, const env::Module& module)
{
    auto* block = env::fromParam<std::byte*>(std::exchange(userValue, 0));
    return env::freeBlock(block, module);
}

} // namespace pages
} // namespace lumaris
