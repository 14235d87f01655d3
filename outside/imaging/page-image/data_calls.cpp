/*
 * Answers calls that free a page's record, report on the page or re-encode one of its images. An
 * entry gathers its last arguments into a CallTail and passes the work on as a function that takes
 * the record and a status. Queries read the page into local parts, then give results through the
 * status or in newly made segments that the caller takes over. Freeing goes its own way, because
 * it must first wait until nobody else uses the record.
 */
#include "outside/imaging/page-image/page_call.h"
#include "outside/imaging/page-image/page_view.h"
#include "outside/imaging/page_image.h"
#include "outside/imaging/parts/page_parts.h"
#include "pages/page/page.h"

#include <algorithm>

namespace lumaris {
namespace {

using namespace imaging;

Code freeRecord(const Routine* routine, PageMemory* record, PageMemory** ppPage, LmsStatus* pStatus)
{
    // A store frees the page while it holds the lock, for which a counted call may be waiting.
    while (record->lock.isOwnedByCaller())
        record->lock.clear();
    PageClaim::waitUntilNoneOn(*record);
    // A store on another thread is not counted, but holds the lock.
    record->lock.request();
    // Cleared at once, since getting the lock already shows that its last holder is done, and the
    // lock goes with the record.
    record->lock.clear();

    // Owns the record from here, so its memory goes when the function returns, after the work
    // below has read record->page, whether or not destroying the page succeeds.
    const kernel::SegmentPtr<PageMemory> ended{record};
    *ppPage = nullptr;
    delete record->view;
    return perform(*routine, pStatus, [record] { return record->page ? PgDestroyPage(record->page) : 0; });
}

Code serveFree(const Routine& routine, PageMemory** ppPage, const CallTail& tail)
{
    ServiceCall call{routine, tail};
    if (call.refused())
        return call.code();
    if (!ppPage || !*ppPage)
        return call.fail(Code::NullPageRecord, Site{1});
    // ppPage goes along as well as the record, because the caller's pointer is set to null when
    // the free runs; that variable must last until then.
    return call.run(freeRecord, &routine, *ppPage, ppPage);
}

// Takes a pointer to a member. The specialisation below reads the part type and the handle type
// out of it, so &TextPart::handle alone says what to search for and what to list.
template <auto Field>
struct Listing;

// Lists one field of all members of a kind.
template <typename Part, typename Handle, Handle Part::*Field>
struct Listing<Field> {
    static Outcome list(PageMemory& record, LmsStatus& status)
    {
        PageParts parts;
        ENV_TRY(readPage(record.page, parts));
        const std::vector<const Part*> members = parts.all<Part>();
        // The count is returned in 16 bits, so a list stops at 65535 members.
        const size_t count = std::min<size_t>(members.size(), UINT16_MAX);
        // An empty list still gives a segment, with room for one handle and a count of 0.
        auto handles = kernel::makeSegmentArray<Handle>(std::max<size_t>(count, 1));
        if (!handles)
            return Code::NoMemory;
        for (size_t index = 0; index < count; ++index)
            handles[index] = members[index]->*Field;
        status.usAux = static_cast<u16>(count);
        status.ulValue = toValue(handles.release());
        return Code::Ok;
    }
};

Outcome findImage(const PageMemory& record, ImageHandle image, ImagePart& part)
{
    const EnvErrorValue result = readImage(record.page, image, part);
    // No handle in the part means that the image was not found. If it was found but could not be
    // read, the error of the read is kept. The part must therefore come in freshly made.
    if (result != 0 && !part.handle)
        return Code::BadImageSegment;
    return result;
}

kernel::SegmentPtr<NormImageDesc> describe(const ImagePart& image)
{
    const ImageFormat& format = image.format;
    // Members not named here keep their defaults, among them the size word and the inch as
    // resolution unit.
    const NormImageDesc description{.compression = format.compression,
                                    .bitsPerPel = format.shape.bitsPerPel,
                                    .rowBytes = static_cast<u32>(format.shape.rowBytes()),
                                    .dataLength = format.dataLength,
                                    .width = format.shape.width,
                                    .height = format.shape.height,
                                    .resolution = image.ownResolution,
                                    .name = toNormName(image.name)};
    // One segment holds the record and, straight after it, the colour table, so the caller frees
    // both at once. Because colourTable points into this segment, a copy of the record depends on
    // the original.
    auto segment = segmentWith(description, format.colours.size_bytes());
    if (!format.colours.empty()) {
        auto* table = reinterpret_cast<Colour*>(segment.get() + 1);
        std::ranges::copy(format.colours, table);
        segment->colourTable = reinterpret_cast<const u8*>(table);
    }
    return segment;
}

NormImageContent contentOf(const ImagePart& image)
{
    const ImageContent& content = image.content;
    return {.flag = content.flag,
            .unitBases = content.unitBases,
            .offsets = content.offsets,
            .pels = content.pels,
            .orientations = content.orientations};
}

NormImageArea areaOf(const ImagePart& image)
{
    const ImageArea& area = image.area;
    return {.flag = area.flag,
            .mappingOption = image.mapping,
            .unitBases = area.unitBases,
            .offsets = area.offsets,
            .sizes = area.sizes,
            .orientations = area.orientations};
}

Outcome queryPageAttrs(PageMemory& record, LmsStatus& status)
{
    PageParts parts;
    ENV_TRY(readPage(record.page, parts));
    // A page with neither text nor images gives 0 too.
    const bool textOnly = !parts.all<TextPart>().empty() && parts.all<ImagePart>().empty();
    return reply(status, NormPageAttrs{.unitBases = parts.unitBases,
                                       .extents = parts.extents,
                                       .name = toNormName(parts.name),
                                       .textOnly = textOnly});
}

template <typename Record>
void clear(Record** ppRecord)
{
    if (ppRecord)
        *ppRecord = nullptr;
}

} // namespace

Code LmsFreePageMem(PageMemory** ppPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsFreePageMem"};
    return serveFree(kRoutine, ppPage, {fOptions, hNotify, usNotifyMsg, pStatus});
}

// Does the same as LmsFreePageMem; the two differ only in the routine name they pass on.
Code LmsFreePageFile(PageMemory** ppPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsFreePageFile"};
    return serveFree(kRoutine, ppPage, {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsQueryPageImgSegs(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryPageImgSegs"};
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     Listing<&ImagePart::handle>::list);
}

Code LmsQueryPagePtxSegs(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryPagePtxSegs"};
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     Listing<&TextPart::handle>::list);
}

Code LmsQueryPageAdjunct(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryPageAdjunct"};
    // Lists the overlay field of the page's includes, where the two queries above list a part's
    // own handle.
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus},
                     Listing<&IncludePart::overlay>::list);
}

Code LmsQueryPageAttrs(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryPageAttrs"};
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, queryPageAttrs);
}

Code LmsQueryImgSegAttrs(PageMemory* pPage, ImageHandle image, u16, NormImageDesc** ppDesc,
                         NormImageContent** ppContent, NormImageArea** ppArea, u16 fOptions,
                         NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsQueryImgSegAttrs"};
    // Done before the page is served, so that a refused or failed call leaves null and no stale
    // pointer. The outputs themselves may be null here, as they are checked only in the query.
    clear(ppDesc);
    clear(ppContent);
    clear(ppArea);
    const auto query = [=](PageMemory& record, LmsStatus&) -> Outcome {
        if (!ppDesc)
            return Code::NullImageDescription;
        if (!ppContent)
            return Code::NullImageContent;
        if (!ppArea)
            return Code::NullImageArea;
        ImagePart part;
        if (const Outcome found = findImage(record, image, part); found.code != Code::Ok)
            return found;
        // The three records stay under local owners until all exist, and are then handed over
        // together.
        auto description = describe(part);
        auto content = segmentWith(contentOf(part));
        auto area = segmentWith(areaOf(part));
        *ppDesc = description.release();
        *ppContent = content.release();
        *ppArea = area.release();
        return Code::Ok;
    };
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, query);
}

Code LmsCopyPageData(PageMemory* pPage, ImageHandle image, Compression compression, u16 usLevel, u16, u16,
                     u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    static constexpr Routine kRoutine{"LmsCopyPageData"};
    const auto convert = [=](PageMemory& record, LmsStatus&) -> Outcome {
        ImagePart part;
        if (const Outcome found = findImage(record, image, part); found.code != Code::Ok)
            return found;
        ENV_TRY(env::send(image, IMGMSG_CONVERT, conversionTarget(compression, usLevel), &kSameSize));
        // Reached only when the image has accepted the conversion. A page without a view has
        // nothing to be told of the new data.
        if (record.view)
            record.view->noteNewData();
        return Code::Ok;
    };
    return servePage(kRoutine, pPage, {fOptions, hNotify, usNotifyMsg, pStatus}, convert);
}

} // namespace lumaris
