/*
 * Times loading a stored page of text and drawing it into a window image, against decoding the
 * same TIFF with libtiff and scaling it smoothly with Qt. Both sides take their bytes from one
 * shared file and aim at the same window size.
 */
#include "bench/pair.h"
#include "outside/imaging/page_display.h"
#include "outside/imaging/raster/tiff_stream.h"
#include "outside/imaging/samples/samples.h"
#include "platform/window/painter.h"
#include "tests/support/documents.h"

#include <QImage>

namespace lumaris::bench {
namespace {

constexpr win::Size kWindow{850, 1100};

const std::vector<u8>& scannedFile()
{
    static const std::vector<u8> file = samples::toTiff(test::Pages{samples::pageOfText(1)});
    return file;
}

void showPage(benchmark::State& state)
{
    // The comma operator starts the machine before the document is stored, and the static keeps
    // both to the first call.
    static const HOBJ stored = (test::startDocumentMachine(), test::storeBytes(kTiffClass, scannedFile()));
    test::Document document{stored, OpenMode::Read};
    win::Image window{kWindow};
    for (auto _ : state) {
        const access::PageRecord page = document.get(1);
        win::Painter painter{window};
        LmsStatus status;
        if (callSync(LmsLoadPage, &status, page.get(), kDisplayModeFit, &kWindow, kSmooth, 0) != Code::Ok ||
            callSync(LmsDisplayPage, &status, &painter, page.get(), win::Window{}, nullptr) != Code::Ok)
            state.SkipWithError("the page was not shown");
    }
    // If the count of pixels equal to the first one is the whole size, the window is a single
    // colour and the page never appeared.
    if (window.pixels().size() ==
        static_cast<size_t>(std::ranges::count(window.pixels(), window.pixels()[0])))
        state.SkipWithError("nothing was drawn");
}

void scaleWithToolkit(benchmark::State& state)
{
    const imaging::TiffStream file{scannedFile()};
    const imaging::RasterShape shape = samples::kPageShape;
    std::vector<u8> pels(shape.byteCount());
    for (auto _ : state) {
        // The size -1 asks for the whole strip, so pels must hold all of it.
        if (TIFFReadEncodedStrip(file.handle(), 0, pels.data(), -1) < 0)
            state.SkipWithError("the strip was not decoded");
        // QImage wraps pels without copying, so the buffer must outlive it.
        QImage page{pels.data(), static_cast<int>(shape.width), static_cast<int>(shape.height),
                    static_cast<qsizetype>(shape.rowBytes()), QImage::Format_Mono};
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        benchmark::DoNotOptimize(
            page.scaled(kWindow.width, kWindow.height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

const Pair pageShow{"page_show", 0.15, showPage, scaleWithToolkit};

} // namespace
} // namespace lumaris::bench
