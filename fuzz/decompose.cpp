// Decomposes a page, decodes its images, follows its texts, and composes it again.
#include "base/environment/block.h"
#include "fuzz/target.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/parts/page_parts.h"
#include "outside/imaging/ptext.h"
#include "pages/page/page.h"

#include <cstdlib>

namespace lumaris::fuzz {
namespace {

pages::OwnedPage decompose(Bytes bytes)
{
    PageHandle page = nullptr;
    DsDecomposeModcaPage(0, 1, 0, bytes.data(), static_cast<u32>(bytes.size()), 0, &page, nullptr);
    return pages::OwnedPage{page};
}

void decode(PageHandle page)
{
    imaging::PageParts parts;
    if (imaging::readPage(page, parts) != 0)
        std::abort();
    for (const auto* image : parts.all<imaging::ImagePart>()) {
        std::shared_ptr<const imaging::Raster> pels;
        ImgGetPels(image->handle, &pels);
    }
    const TextSetting setting{parts.fonts, parts.textSpace()};
    for (const auto* text : parts.all<imaging::TextPart>()) {
        TextLayout layout;
        PtxGetLayout(text->handle, &setting, &layout);
    }
    for (PageHandle overlay : parts.overlays)
        decode(overlay);
}

} // namespace

void feed(Bytes input)
{
    const pages::OwnedPage page = decompose(input);
    if (!page)
        return;
    decode(page.get());

    // What has been stored must be readable again.
    env::Block<u8> bytes;
    u32 length = 0;
    if (DsComposeModcaPage(page.get(), 0, 0, bytes.out(), &length) == 0 && !decompose({bytes.get(), length}))
        std::abort();
}

} // namespace lumaris::fuzz
