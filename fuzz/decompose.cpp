// Decomposes a page, decodes its images, follows its texts, draws it, and composes it again.
#include "base/environment/block.h"
#include "fuzz/target.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/page-image/renderer.h"
#include "outside/imaging/raster/transform.h"
#include "pages/page/page.h"

#include <cstdlib>
#include <optional>

namespace lumaris::fuzz {
namespace {

// Larger pages only take longer.
constexpr size_t kMostBytesToDraw = 100'000;

pages::OwnedPage decompose(Bytes bytes)
{
    PageHandle page = nullptr;
    DsDecomposeModcaPage(0, 1, 0, bytes.data(), static_cast<u32>(bytes.size()), 0, &page, nullptr);
    return pages::OwnedPage{page};
}

// Gives the number of bytes decoded.
size_t decode(PageHandle page)
{
    size_t bytes = 0;
    imaging::PageParts parts;
    if (imaging::readPage(page, parts) != 0)
        std::abort();
    for (const auto* image : parts.all<imaging::ImagePart>()) {
        // First what a page is drawn from, and let go, so that the pels below are decoded anew.
        std::optional<imaging::Raster> drawn;
        {
            std::shared_ptr<const imaging::PelRuns> runs;
            std::shared_ptr<const imaging::Raster> pels;
            if (imaging::runsOrPelsOf(image->handle, &runs, &pels) == 0)
                drawn = runs ? imaging::rasterOf(*runs) : *pels;
        }
        std::shared_ptr<const imaging::Raster> pels;
        if (ImgGetPels(image->handle, &pels) == 0)
            bytes += pels->pels.size();
        // Runs stand for exactly the pels, and never for data whose pels cannot be had.
        std::shared_ptr<const imaging::PelRuns> runs;
        if (imaging::runsOf(image->handle, &runs) != 0 ||
            (runs && (!pels || imaging::rasterOf(*runs) != *pels)) ||
            drawn.has_value() != (pels != nullptr) || (drawn && *drawn != *pels))
            std::abort();
    }
    const TextSetting setting{parts.fonts, parts.textSpace()};
    for (const auto* text : parts.all<imaging::TextPart>()) {
        TextLayout layout;
        PtxGetLayout(text->handle, &setting, &layout);
    }
    for (PageHandle overlay : parts.overlays)
        bytes += decode(overlay);
    return bytes;
}

void draw(PageHandle page)
{
    imaging::Scene scene;
    if (imaging::buildScene(page, 1, scene) != 0)
        return;
    scene.text.runs.clear(); // characters would need the toolkit
    imaging::render(scene, {.page = {40, 50}, .start = {3, 2}, .size = {30, 40}}, {});
}

} // namespace

void feed(Bytes input)
{
    const pages::OwnedPage page = decompose(input);
    if (!page)
        return;
    if (decode(page.get()) <= kMostBytesToDraw)
        draw(page.get());

    // What has been stored must be readable again.
    env::Block<u8> bytes;
    u32 length = 0;
    if (DsComposeModcaPage(page.get(), 0, 0, bytes.out(), &length) == 0 && !decompose({bytes.get(), length}))
        std::abort();
}

} // namespace lumaris::fuzz
