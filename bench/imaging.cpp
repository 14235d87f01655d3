/*
 * Decodes one page of text, compressed as Group 4, through an image handle and through the TIFF
 * library directly. The page is made once and shared, and it is compressed before either loop
 * starts. A round of decodeImage creates, fills, reads and destroys a handle, while a round of
 * decodeStrip is a single library call.
 */
#include "bench/pair.h"
#include "outside/imaging/image.h"
#include "outside/imaging/raster/codec.h"
#include "outside/imaging/raster/tiff_stream.h"
#include "outside/imaging/samples/samples.h"

namespace lumaris::bench {
namespace {

const imaging::Raster& pageOfText()
{
    static const imaging::Raster page = samples::pageOfText(1);
    return page;
}

void decodeImage(benchmark::State& state)
{
    const imaging::RasterShape shape = pageOfText().shape;
    const std::vector<u8> data = imaging::encode(pageOfText(), Compression::Group4).value();
    for (auto _ : state) {
        ImageHandle image = nullptr;
        ImgCreate(&image, nullptr, 0);
        ImgSetCompression(image, Compression::Group4);
        ImgSetWidth(image, shape.width);
        ImgSetHeight(image, shape.height);
        ImgSetData(image, data.data(), static_cast<u32>(data.size()), kOnePlane, 0, kCopyData);
        std::shared_ptr<const imaging::Raster> pels;
        if (ImgGetPels(image, &pels) != 0)
            state.SkipWithError("the page was not decoded");
        ImgDestroy(image);
    }
}

// The file is open already, and the pels go into the same buffer each time.
void decodeStrip(benchmark::State& state)
{
    const imaging::TiffStream file{samples::toTiff({&pageOfText(), 1}, Compression::Group4)};
    // Holds the whole unpacked page, since the size of -1 passed below asks the library for all of
    // the strip.
    std::vector<u8> pels(pageOfText().pels.size());
    for (auto _ : state) {
        if (TIFFReadEncodedStrip(file.handle(), 0, pels.data(), -1) < 0)
            state.SkipWithError("the strip was not decoded");
    }
}

const Pair pageDecode{"page_decode", 1.2, decodeImage, decodeStrip};

} // namespace
} // namespace lumaris::bench
