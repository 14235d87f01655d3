// The TIFF handler's entries that read, store and delete pages.

#include "access/normalized_page.h"
#include "access/page_record.h"
#include "access/tiff/page_reader.h"
#include "access/tiff/page_writer.h"
#include "access/tiff/tiff_call.h"

namespace lumaris::access::tiff {
namespace {

// The exit events by failure site; site 0 is the refusal before any work.
using tiff_site::kLocks;
using tiff_site::kNotOpen;

// Sites 1 and 2 are raised in ccGetObjectPage itself, 3 and 4 in buildPage. That helper therefore
// fits only an entry whose list gives those two numbers the same meaning.
constexpr auto kGetPageExits = exitsBySite({{Site{0}, 1896},
                                            {Site{1}, 1897},
                                            {Site{2}, 1898},
                                            {Site{3}, 1899},
                                            {Site{4}, 1900},
                                            {kLocks, 1901},
                                            {kNotOpen, 1902}});
// Sites 1 and 2 belong to logDroppedContent, 3 to 6 to takeOnlyImage, 7 and 8 to ccPutObjectPage.
// A new way out in a helper needs a number that none of the others uses, and an event here.
constexpr auto kPutPageExits = exitsBySite({{Site{0}, 1908},
                                            {Site{1}, 1909},
                                            {Site{2}, 1910},
                                            {Site{3}, 1911},
                                            {Site{4}, 1912},
                                            {Site{5}, 1913},
                                            {Site{6}, 1914},
                                            {Site{7}, 1915},
                                            {Site{8}, 1916},
                                            {kLocks, 1917},
                                            {kNotOpen, 1918}});
constexpr auto kDeletePageExits =
    exitsBySite({{Site{0}, 1874}, {Site{1}, 1875}, {Site{2}, 1876}, {kLocks, 1877}, {kNotOpen, 1878}});

constexpr Routine kGetPage = routine("ccGetObjectPage", 1395, 1895, kGetPageExits);
constexpr Routine kPutPage = routine("ccPutObjectPage", 1407, 1408, kPutPageExits);
constexpr Routine kDeletePage = routine("ccDeleteObjectPage", 1373, 1873, kDeletePageExits);
constexpr Routine kFreeImgBuff = routine("FreeImgBuff", 1396, 1973);

constexpr Code kBuildCodes[]{Code::NoThread};
constexpr Code kRawImageCodes[]{Code::NoMemory};
constexpr Code kPageQueryCodes[]{Code::InternalFailure, Code::NoMemory, Code::ServicesNotStarted,
                                 Code::NoThread,        Code::PageBusy, Code::PageDisplayed,
                                 Code::PageNotLocked};

/// What a page may hold beside its image, and the code under which its loss is logged.
struct Extra {
    const char* queryName;
    decltype(&LmsQueryPagePtxSegs) query;
    Code loss;
};

// The order decides which loss is logged, because the first query that finds something ends the
// search: a page for which both do is logged under TextNotStored alone.
constexpr Extra kExtras[]{{"LmsQueryPagePtxSegs", LmsQueryPagePtxSegs, Code::TextNotStored},
                          {"LmsQueryPageAdjunct", LmsQueryPageAdjunct, Code::PageNotStorable}};

// Owns both parts of the raw image once takeOnlyImage has filled it. They must last until
// AddTIFFPageToObject has written them, so ccPutObjectPage keeps this for its whole run.
struct RawImage {
    kernel::SegmentPtr<NormImageDesc> desc;
    kernel::SegmentPtr<u8[]> data;
};

/// Whether or not the page could be made, it does not need the strip any longer.
void FreeImgBuff(PageImage& image, LmsStatus* pStatus)
{
    const Call call{kFreeImgBuff, pStatus};
    image.strip.reset();
}

Code buildPage(TiffCall& call, const PageImage& image)
{
    const Reply made = ask("LmcCreateNormPage", LmcCreateNormPage, call.inner(), &image.attrs);
    if (made.failed())
        return made.report(call, kBuildCodes, Site{3});

    PageRecord page{made.valueAs<PageMemory>()};
    const Reply added = ask("LmcCreateNormImgSeg", LmcCreateNormImgSeg, call.inner(), page.get(), &image.desc,
                            &image.content, &image.area, image.strip.get());
    // Only success releases the page from its record to the caller. If the segment could not be
    // added, the record still owns the page on return.
    return added.failed() ? added.report(call, kBuildCodes, Site{4})
                          : call.succeed(0, toValue(page.release()));
}

/// Only the image is stored. Anything else is dropped, with one entry in the log.
Code logDroppedContent(TiffCall& call, PageMemory* page)
{
    for (const Extra& extra : kExtras) {
        const Reply list = askService(extra.queryName, extra.query, call.inner(), page);
        if (list.failed())
            return list.report(call, kPageQueryCodes, Site{1});
        // Only the count in usAux is of interest, so the list is freed before the count is looked
        // at, whichever way the loop then takes.
        kernel::freeSegment(list.valueAs<void>());
        if (list.usAux != 0) {
            call.log(Code::Ok, Site{2}, {extra.queryName, extra.loss});
            break;
        }
    }
    return Code::Ok;
}

Code takeOnlyImage(TiffCall& call, PageMemory* page, RawImage& image)
{
    const Reply list = askService("LmsQueryPageImgSegs", LmsQueryPageImgSegs, call.inner(), page);
    // The list gets its owner before the checks, so that it is freed even when the count is wrong.
    const kernel::SegmentPtr<ImageHandle[]> images{list.valueAs<ImageHandle>()};
    // The page must hold exactly one image. None and two both leave here, and images[0] is read
    // only after this test.
    if (list.failed() || list.usAux != 1)
        return call.failOn(list.code, Site{3}, list.called);

    NormImageDesc* desc = nullptr;
    NormImageContent content;
    NormImageArea area;
    u8* data = nullptr;
    const Reply raw = ask("LmcCreateRawImgSeg", LmcCreateRawImgSeg, call.inner(), page, images[0], u16{0},
                          &desc, &content, &area, &data);
    if (raw.failed())
        return raw.report(call, kRawImageCodes, Site{4});
    // Both segments are owned from here on, ahead of the checks that may still turn the image
    // down.
    image.desc.reset(desc);
    image.data.reset(data);

    // The compressions and depths let through here are those that PageReader accepts, so that a
    // stored page can be read again. Widening one side means widening the other.
    if (desc->compression != Compression::None && desc->compression != Compression::ModifiedHuffman)
        return call.fail(Code::CompressionNotStorable, Site{5}, {"CheckTIFFCompression", desc->compression});
    return isStorableDepth(desc->bitsPerPel) ? Code::Ok : call.fail(Code::BadTiffBitsPerSample, Site{6});
}

} // namespace

extern "C" Code ccGetObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, LmsStatus* pStatus)
{
    TiffCall call{kGetPage, pStatus};
    if (call.refused())
        return call.code();

    PageImage image;
    {
        // The tables stay locked until the page is in memory, so that its chain cannot change
        // during the read. The block ends before buildPage, which needs neither the tables nor the
        // file.
        const Tables tables{call.inner()};
        OpenObjectEntry* entry = call.find(tables, hClsObj);
        if (!entry)
            return call.code();
        // Page numbers count from 1, positions from 0. Page 0 wraps to 4294967295, which is beyond
        // the last page of any document, and is refused.
        const IfdPlace* place = tables.GetPageRef(*entry, ulPageNum - 1);
        if (!place)
            return call.failOn(Code::FileNotFound, Site{1}, "GetPageRef");

        StoredObject object{hClsObj, call.inner()};
        if (const Code code = readPage(object, *place, image, call.inner()); code != Code::Ok)
            return call.passOn(code, Site{2}, "ProcessTag");
    }
    // The return value is not needed, since `call` keeps the outcome, and the strip has to be
    // freed in either case.
    buildPage(call, image);
    FreeImgBuff(image, call.inner());
    return call.code();
}

extern "C" Code ccPutObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, u16 usPutMode, PageMemory* pPage,
                                LmsStatus* pStatus)
{
    TiffCall call{kPutPage, pStatus};
    RawImage image;
    // The page is examined before the tables are locked, so one that cannot be stored holds up no
    // other process. Each step runs only if the one before it succeeded.
    if (call.refused() || logDroppedContent(call, pPage) != Code::Ok ||
        takeOnlyImage(call, pPage, image) != Code::Ok)
        return call.code();

    Tables tables{call.inner()};
    OpenObjectEntry* entry = call.find(tables, hClsObj);
    if (!entry)
        return call.code();
    const bool replace = usPutMode == kReplacePage;
    const bool append = !replace && ulPageNum == kAppendPage;
    // In a document of 3 pages, an insertion at page 2 gets position 1, in front of the present
    // second page, and an append gets position 3.
    const u32 position = append ? entry->pageCount : ulPageNum - 1;
    // GetPageRef would refuse the position of an append, which is one past the last page, so only
    // the others are looked up.
    if (!append && !tables.GetPageRef(*entry, position))
        return call.failOn(Code::FileNotFound, Site{7}, "GetPageRef");

    // Declared after `tables` and so destroyed before it, while the locks are still held.
    StoredObject object{hClsObj, call.inner()};
    const Code code = AddTIFFPageToObject({object, tables, *entry}, position, replace, *image.desc,
                                          image.data.get(), call.inner());
    return call.endWith(code, Site{8}, "AddTIFFPageToObject");
}

extern "C" Code ccDeleteObjectPage(ClassObjectHandle hClsObj, u32 ulFirstPage, u32 ulNumPages,
                                   LmsStatus* pStatus)
{
    TiffCall call{kDeletePage, pStatus};
    if (call.refused())
        return call.code();

    Tables tables{call.inner()};
    OpenObjectEntry* entry = call.find(tables, hClsObj);
    if (!entry)
        return call.code();
    const u32 first = ulFirstPage - 1;
    // The sum needs 64 bits. With ulFirstPage 3 and ulNumPages 4294967295, a 32-bit sum would wrap
    // to 1 and pass; here it is 4294967297 and is refused. A count of 0 passes and rewrites a link
    // with the target it already has.
    if (u64{first} + ulNumPages > entry->pageCount)
        return call.failOn(Code::FileNotFound, Site{1}, "GetPageRef");

    StoredObject object{hClsObj, call.inner()};
    return call.endWith(unlinkPages({object, tables, *entry}, first, ulNumPages, call.inner()), Site{2},
                        "UpdateObject");
}

} // namespace lumaris::access::tiff
