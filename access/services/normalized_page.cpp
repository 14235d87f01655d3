#include "access/normalized_page.h"

#include "access/memory_errors.h"
#include "access/page_record.h"
#include "access/reply.h"
#include "access/services/library.h"
#include "access/services/norm_checks.h"
#include "base/environment/block.h"
#include "outside/imaging/image.h"

namespace lumaris::access {
namespace {

constexpr Routine kCreateNormPage{"LmcCreateNormPage", traceEntry(1056, 1556)};
constexpr Routine kCreateNormImgSeg{"LmcCreateNormImgSeg", traceEntry(1021, 1521)};
constexpr Routine kImgSegValParams{"CreateNormImgSegValParams", traceInternal(1493, 1993)};
constexpr Routine kCreateRawImgSeg{"LmcCreateRawImgSeg", traceEntry(1071, 1571)};
constexpr Routine kQueryNormPageAttrs{"LmcQueryNormPageAttrs", traceEntry(1129, 1629)};

constexpr Code kAttributeCodes[]{Code::BadImageSegment, Code::NullPageRecord, Code::InternalFailure,
                                 Code::NoMemory};

/// Image data up to this length is handed out as a copy. A longer block is a segment already.
constexpr u32 kLongestCopiedData = 65536;
static_assert(kLongestCopiedData >= env::kLargestPoolBlock);

/// The frame of an entry that has a status block but no call tail.
class PlainCall : public Call {
public:
    PlainCall(const Routine& routine, LmsStatus* pStatus) : Call(routine, pStatus)
    {
        if (pStatus)
            clearResults();
        else
            fail(Code::NullStatus, Site{});
    }

    bool refused() const { return status() == nullptr; }

    /// Whether a call of the page or image library succeeded. If not, this call has failed.
    bool step(const char* called, EnvErrorValue result)
    {
        if (result != 0)
            fail(isOutOfMemory(result) ? Code::NoMemory : Code::SystemFailure, Site{}, {called, result});
        return result == 0;
    }

    Code failForMemory() { return fail(Code::NoMemory, Site{}, {"DosAllocSeg", kernel::Error::NoMemory}); }
};

pages::Name toPageName(const NormName& name)
{
    pages::Name padded = pages::kNoName;
    std::copy(name.begin(), std::find(name.begin(), name.end(), '\0'), padded.begin());
    return padded;
}

Code CreateNormImgSegValParams(const PageMemory* record, const NormImageDesc* desc,
                               const NormImageContent* content, const NormImageArea* area, const u8* data,
                               LmsStatus* pStatus)
{
    Call call{kImgSegValParams, pStatus};
    if (!data)
        return call.fail(Code::NullImageData, Site{1});
    if (!desc)
        return call.fail(Code::NullImageDescription, Site{2});
    if (!content)
        return call.fail(Code::NullImageContent, Site{3});
    if (!area)
        return call.fail(Code::NullImageArea, Site{4});
    if (!record || !record->page)
        return call.fail(Code::NullPageRecord, Site{5});
    for (const Code code : {check(*desc), check(*content), check(*area)}) {
        if (code != Code::Ok)
            return call.fail(code, Site{6});
    }
    return call.succeed();
}

bool fillImage(PlainCall& call, ImageHandle image, const NormImageDesc& desc, const u8* data)
{
    return call.step("ImgSetCompression", ImgSetCompression(image, desc.compression)) &&
           call.step("ImgSetBitsPerPel", ImgSetBitsPerPel(image, desc.bitsPerPel)) &&
           call.step("ImgSetWidth", ImgSetWidth(image, desc.width)) &&
           call.step("ImgSetHeight", ImgSetHeight(image, desc.height)) &&
           call.step("ImgSetResolution",
                     ImgSetResolution(image, desc.resolutionUnitBase, &desc.resolution)) &&
           call.step("ImgSetCLT", ImgSetCLT(image, desc.colourTable)) &&
           call.step("ImgSetData",
                     ImgSetData(image, data, desc.dataLength, kOnePlane, desc.rowBytes, kCopyData));
}

bool placeImage(PlainCall& call, PageHandle page, ImageHandle image, const NormImageDesc& desc,
                const NormImageContent& content, const NormImageArea& area)
{
    const ResolutionPair resolutions{{desc.resolution.x, desc.resolutionUnitBase},
                                     {desc.resolution.y, desc.resolutionUnitBase}};
    const pages::Name name = toPageName(desc.name);
    return call.step("PgSetMIO", PgSetMIO(page, image, area.mappingOption)) &&
           call.step("PgSetImageArea", PgSetImageArea(page, image, area.flag, &area.unitBases, &area.offsets,
                                                      &area.sizes, &area.orientations)) &&
           call.step("PgSetImageContent",
                     PgSetImageContent(page, image, &content.unitBases, content.flag, &content.offsets,
                                       &content.pels, &content.orientations, &resolutions)) &&
           call.step("PgSetImageName", PgSetImageName(page, image, name.data(), pages::kNameLength));
}

/// Null after a failure.
kernel::SegmentPtr<u8[]> takeData(PlainCall& call, ImageHandle image, NormImageDesc& desc)
{
    env::Block<u8> block;
    if (!call.step("ImgGetData", ImgGetData(image, block.out(), &desc.dataLength, kOnePlane, desc.rowBytes,
                                            kOwnCompression)))
        return nullptr;
    if (desc.dataLength > kLongestCopiedData)
        return kernel::SegmentPtr<u8[]>{block.release()};

    auto copy = kernel::makeSegmentArray<u8>(desc.dataLength);
    if (copy)
        std::copy_n(block.get(), desc.dataLength, copy.get());
    else
        call.failForMemory();
    return copy;
}

} // namespace

extern "C" Code LmcCreateNormPage(const NormPageAttrs* pAttrs, LmsStatus* pStatus)
{
    PlainCall call{kCreateNormPage, pStatus};
    if (call.refused())
        return call.code();
    if (const Code code = pAttrs ? check(*pAttrs) : Code::NullPageAttributes; code != Code::Ok)
        return call.fail(code, Site{1});

    pages::OwnedPage page;
    const pages::Name name = toPageName(pAttrs->name);
    if (!call.step("PgCreatePage", pages::createPage(page)) ||
        !call.step("PgSetPageName", PgSetPageName(page.get(), name.data(), pages::kNameLength)) ||
        !call.step("PgSetPageExtents", PgSetPageExtents(page.get(), &pAttrs->unitBases, &pAttrs->extents)))
        return call.code();

    PageRecord record = makePageRecord(std::move(page));
    return record ? call.succeed(0, toValue(record.release())) : call.failForMemory();
}

extern "C" Code LmcCreateNormImgSeg(PageMemory* pPage, const NormImageDesc* pDesc,
                                    const NormImageContent* pContent, const NormImageArea* pArea,
                                    const u8* pData, LmsStatus* pStatus)
{
    PlainCall call{kCreateNormImgSeg, pStatus};
    if (call.refused())
        return call.code();
    if (const Code code = CreateNormImgSegValParams(pPage, pDesc, pContent, pArea, pData, pStatus);
        code != Code::Ok)
        return call.passOn(code, Site{1}, kImgSegValParams.name);

    ImageHandle image = nullptr;
    if (!call.step("PgCreateImage", PgCreateImage(pages::kDefaultAnchor, pPage->page, &image)))
        return call.code();
    if (fillImage(call, image, *pDesc, pData) &&
        placeImage(call, pPage->page, image, *pDesc, *pContent, *pArea))
        return call.succeed(0, toValue(image));

    if (const EnvErrorValue result = PgDestroyImage(pPage->page, image); result != 0)
        return call.fail(Code::InternalFailure, Site{2}, {"PgDestroyImage", result});
    return call.code();
}

extern "C" Code LmcCreateRawImgSeg(PageMemory* pPage, ImageHandle hImage, u16 usOption,
                                   NormImageDesc** ppDesc, NormImageContent* pContent, NormImageArea* pArea,
                                   u8** ppData, LmsStatus* pStatus)
{
    PlainCall call{kCreateRawImgSeg, pStatus};
    if (ppDesc)
        *ppDesc = nullptr;
    if (ppData)
        *ppData = nullptr;
    if (call.refused())
        return call.code();
    if (!pPage)
        return call.fail(Code::NullPageRecord, Site{1});
    if (!hImage)
        return call.fail(Code::BadImageSegment, Site{2});
    if (!ppDesc)
        return call.fail(Code::NullImageDescription, Site{3});
    if (!pContent)
        return call.fail(Code::NullImageContent, Site{4});
    if (!pArea)
        return call.fail(Code::NullImageArea, Site{5});
    if (!ppData)
        return call.fail(Code::NullImageData, Site{6});

    NormImageDesc* newDesc = nullptr;
    NormImageContent* newContent = nullptr;
    NormImageArea* newArea = nullptr;
    const Reply queried = askService("LmsQueryImgSegAttrs", LmsQueryImgSegAttrs, pStatus, pPage, hImage,
                                     usOption, &newDesc, &newContent, &newArea);
    if (queried.failed())
        return queried.report(call, kAttributeCodes, Site{7});
    kernel::SegmentPtr<NormImageDesc> desc{newDesc};
    *pContent = *kernel::SegmentPtr<NormImageContent>{newContent};
    *pArea = *kernel::SegmentPtr<NormImageArea>{newArea};

    auto data = takeData(call, hImage, *desc);
    if (!data)
        return call.code();
    *ppDesc = desc.release();
    *ppData = data.release();
    return call.succeed();
}

extern "C" Code LmcQueryNormPageAttrs(const PageMemory* pPage, NormPageAttrs** ppAttrs, LmsStatus* pStatus)
{
    PlainCall call{kQueryNormPageAttrs, pStatus};
    if (call.refused())
        return call.code();
    if (!ppAttrs)
        return call.fail(Code::NullPageAttributes, Site{1});
    if (!pPage)
        return call.fail(Code::NullPageRecord, Site{2});

    NormPageAttrs attrs;
    pages::Name name = pages::kNoName;
    if (!call.step("PgGetPageExtents", PgGetPageExtents(pPage->page, &attrs.unitBases, &attrs.extents)) ||
        !call.step("PgGetPageName", PgGetPageName(pPage->page, name.data(), pages::kNameLength)))
        return call.code();
    attrs.name = toNormName(name);

    auto record = kernel::makeSegment<NormPageAttrs>();
    if (!record)
        return call.failForMemory();
    *record = attrs;
    *ppAttrs = record.release();
    return call.succeed();
}

} // namespace lumaris::access
