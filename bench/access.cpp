/*
 * Times two uses of stored documents: fetching random pages from a scanned TIFF against libtiff
 * reading the same strips, and opening a few long documents against many short ones.
 * Function-local statics keep the documents, so each set is stored once per process, before the
 * timed loop. The libtiff side reads the file that scannedDocument leaves behind, so it must call
 * that function first.
 */
#include "access/tests/modca_samples.h"
#include "access/tests/tiff_file.h"
#include "bench/pair.h"

#include <random>

namespace lumaris::bench {
namespace {

using test::Document;

constexpr u32 kScannedPages = 1000;
constexpr imaging::RasterShape kScannedShape{800, 600, 1};

/// libtiff's own copy stays behind in the scratch directory.
HOBJ scannedDocument()
{
    test::startDocumentMachine();
    static const HOBJ hObj = test::storeBytes(
        kTiffClass, test::writtenByLibtiff(test::Pages(kScannedPages, test::samplePels(1, kScannedShape))));
    return hObj;
}

void fetchPage(benchmark::State& state)
{
    Document document{scannedDocument(), OpenMode::Read};
    // Default-seeded like the generator in fetchStrip, so both sides visit the same pages. Pages
    // count from 1 here and directories from 0 there.
    std::minstd_rand random;
    for (auto _ : state)
        if (!document.get(random() % kScannedPages + 1))
            state.SkipWithError("no page");
}

void fetchStrip(benchmark::State& state)
{
    scannedDocument();
    // "c": libtiff would otherwise cut the single strip into pieces of 8 KB as it reads.
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff{TIFFOpen(test::libtiffPath().c_str(), "rc"), TIFFClose};
    // 100 bytes a row times 600 rows is 60,000 bytes; the raw strip must have exactly this length.
    std::vector<u8> strip(kScannedShape.byteCount());
    std::minstd_rand random;
    for (auto _ : state)
        if (!TIFFSetDirectory(tiff.get(), random() % kScannedPages) ||
            TIFFReadRawStrip(tiff.get(), 0, strip.data(), -1) != std::ssize(strip))
            state.SkipWithError("no strip");
}

const Pair pageFetch{"page_fetch", 0.6, fetchPage, fetchStrip};

/// One document for each handler.
std::vector<HOBJ> storeDocuments(u32 pageCount)
{
    // One page is encoded once and repeated, and the same stream is cataloged under both MO:DCA
    // classes.
    const test::FileBytes page = test::pageBytes(1);
    test::FileBytes stream = test::beginDocument();
    for (u32 number = 0; number < pageCount; ++number)
        stream.insert(stream.end(), page.begin(), page.end());
    stream = test::join({stream, test::endDocument()});

    std::vector<HOBJ> documents{test::storeDocument(kTiffClass, test::Pages(pageCount, test::samplePels(1)))};
    for (const u8 classId : {kModcaClass, kIndexedModcaClass}) {
        Document document;
        document.catalog(classId, stream, kCloseAgain);
        documents.push_back(document.hObj);
    }
    return documents;
}

template <u32 Documents, u32 PageCount>
void openDocuments(benchmark::State& state)
{
    test::startDocumentMachine();
    // Each instantiation has its own set: 3 documents of 4,000 pages or 30 of 400, so a round
    // opens 12,000 pages on either side.
    static const std::vector<HOBJ> documents = [] {
        std::vector<HOBJ> all;
        for (u32 number = 0; number < Documents; ++number)
            for (const HOBJ hObj : storeDocuments(PageCount))
                all.push_back(hObj);
        return all;
    }();
    for (auto _ : state)
        for (const HOBJ hObj : documents)
            if (Document{hObj, OpenMode::Read}.pageCount != PageCount)
                state.SkipWithError("pages are missing");
}

const Pair documentOpen{"document_open", 1.3, openDocuments<1, 4000>, openDocuments<10, 400>};

} // namespace
} // namespace lumaris::bench
