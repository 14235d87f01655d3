// Parsing and listing a document must cost the same for each page, however many pages there are.
#include "base/environment/block.h"
#include "bench/pair.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/image.h"
#include "pages/document/tests/streams.h"
#include "pages/page/page.h"

namespace lumaris::bench {
namespace {

using namespace pages;

constexpr u32 kPages = 2000;

// A letter page with 2 KB of image data, about what a nearly empty scan takes.
std::string samplePage()
{
    constexpr RatioPair kLetter{{17, 2}, {11, 1}};
    constexpr SizePair kPels{128, 128};
    constexpr ResolutionPair kResolutions{{{200, 1}}, {{200, 1}}};
    OwnedPage page;
    ImageHandle image = nullptr;
    createPage(page);
    PgSetPageExtents(page.get(), &kInchUnits, &kLetter);
    PgCreateImage(kDefaultAnchor, page.get(), &image);
    PgSetImageArea(page.get(), image, 1, &kInchUnits, &kOrigin, &kLetter, &kUpright);
    PgSetImageContent(page.get(), image, &kInchUnits, 1, &kOrigin, &kPels, &kUpright, &kResolutions);
    ImgSetPels(image, std::make_shared<imaging::Raster>(imaging::Raster::blank({kPels.x, kPels.y})),
               Compression::None);

    env::Block<u8> bytes;
    u32 length = 0;
    DsComposeModcaPage(page.get(), 0, 0, bytes.out(), &length);
    return std::string{asText({bytes.get(), length})};
}

bool parseAndList(const std::string& stream, u32 pageCount, DocHandle document)
{
    constexpr size_t kPieceSize = 0x8000;
    env::Block<PageHandle> list;
    u32 count = 0;
    return test::parseInPieces(document, stream, kPieceSize) == 0 &&
           DOCGETPAGELIST(document, &count, list.out()) == 0 && count == pageCount;
}

template <u32 Documents>
void parseDocuments(benchmark::State& state)
{
    constexpr u32 kPagesEach = kPages / Documents;
    const std::string page = samplePage();
    std::string pages;
    for (u32 count = 0; count < kPagesEach; ++count)
        pages += page;
    const std::string stream = test::documentFields(pages);

    for ([[maybe_unused]] auto round : state) {
        // All stay until the round's end, so that both sides hold the same amount of memory.
        std::array<env::OwnedObject, Documents> documents;
        for (env::OwnedObject& document : documents) {
            document = test::newDocument();
            if (!parseAndList(stream, kPagesEach, document.get()))
                return state.SkipWithError("the document was not parsed");
        }
    }
}

const Pair modcaParse{"modca_parse", 1.3, parseDocuments<1>, parseDocuments<10>};

} // namespace
} // namespace lumaris::bench
