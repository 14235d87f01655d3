#include "pages/document/document.h"

#include "outside/imaging/image.h"
#include "pages/document/doc_instance.h"
#include "pages/document/walk.h"

namespace lumaris {
namespace {

using namespace pages;
using env::send;

constexpr env::Module kEntries{"MODDCAPI", ERRORSET2};
constexpr env::Module kListEntries{"MODDCMTH", ERRORSET2};

// Nothing for a depth that is left as it is.
std::optional<u32> compressedForm(u16 bitsPerPel, Compression bilevelCoding)
{
    switch (bitsPerPel) {
    case 1:
        return conversionTarget(bilevelCoding, 1);
    case 4:
    case 8:
        return conversionTarget(Compression::Deflate, 8);
    case 24:
        return conversionTarget(Compression::Deflate, 24);
    default:
        return std::nullopt;
    }
}

EnvErrorValue compress(ImageHandle image, Compression bilevelCoding)
{
    ImageFormat format;
    ENV_TRY(send(image, IMGMSG_QUERYFORMAT, &format));
    if (format.compression != Compression::None)
        return 0;

    u16 bitsPerPel = 0;
    ENV_TRY(send(image, IMGMSG_QUERYBITSPERPEL, &bitsPerPel));
    const auto target = compressedForm(bitsPerPel, bilevelCoding);
    if (!target)
        return 0;
    ENV_TRY(send(image, IMGMSG_CONVERT, *target, &kSameSize));
    return send(image, IMGMSG_APPLY);
}

EnvErrorValue listedPageObject(DocPageHandle page, PageHandle& pageObject)
{
    pageObject = nullptr;
    ENV_TRY(send(page, DOCPAGEMSG_GETPAGEOBJECT, &pageObject));
    if (pageObject)
        return 0;

    const u8* data = nullptr;
    u32 length = 0;
    ENV_TRY(send(page, DOCPAGEMSG_GETDATA, &data, &length));
    if (!data || length == 0)
        return kEntries.fail(kPageWithoutData);
    return pageObjectOf(page, Decoding::ForReading, pageObject);
}

EnvErrorValue listPageObjects(DocHandle document, OmMessage<u32*> getCount,
                              OmMessage<DocPageHandle*, u32> getPage, u32* pCount, PageHandle** ppArray)
{
    *ppArray = nullptr;
    ENV_TRY(send(document, getCount, pCount));
    env::Block<PageHandle> array;
    ENV_TRY(array.allocate(*pCount, kEntries));
    for (u32 index = 0; index < *pCount; ++index) {
        DocPageHandle page = nullptr;
        ENV_TRY(send(document, getPage, &page, index + 1));
        ENV_TRY(listedPageObject(page, array[index]));
    }
    *ppArray = array.release();
    return 0;
}

} // namespace

EnvErrorValue DOCCREATEDOC(OmObject* owner, DocHandle* ppDoc)
{
    ENV_TRY(kEntries.relay(OMCREATEOBJECT(nullptr, owner, nullptr, ppDoc)));
    ENV_TRY(kEntries.relay(send(*ppDoc, OMMSG_ADDROUTER, LIST)));
    return kEntries.relay(send(*ppDoc, OMMSG_ADDROUTER, MODCADOC));
}

void CRYDOCCODEVIEW() {}

EnvErrorValue DOCQUERYRESOURCE(OmObject* list, u16 message, uptr mp1, OmObject** pResult)
{
    *pResult = nullptr;
    for (OmObject* element : ListView<OmObject*>{list}) {
        ENV_TRY(kListEntries.relay(send(element, OmMessage<uptr, OmObject**>{message}, mp1, pResult)));
        if (*pResult)
            break;
    }
    return 0;
}

EnvErrorValue DOCDELETELIST(OmObject* list)
{
    const ListView<OmObject*> elements{list};
    while (elements.count() != 0)
        ENV_TRY(kListEntries.relay(send(elements.take(1), OMMSG_DESTROY)));
    return 0;
}

EnvErrorValue DOCCOMPRESSALL(DocHandle document, u16 compression)
{
    return kEntries.relay(forEachImage(
        document, [compression](ImageHandle image) { return compress(image, Compression{compression}); }));
}

EnvErrorValue DOCGETMODCADOCLEN(DocHandle document, u32* pLength)
{
    return kEntries.relay(send(document, DOCMSG_GETMODCALENGTH, pLength));
}

EnvErrorValue DOCGETPAGELIST(DocHandle document, u32* pCount, PageHandle** ppArray)
{
    return kEntries.relay(listPageObjects(document, DOCMSG_GETPAGECOUNT, DOCMSG_GETPAGE, pCount, ppArray));
}

EnvErrorValue DOCGETOVERLAYLIST(DocHandle document, u32* pCount, PageHandle** ppArray)
{
    return kEntries.relay(
        listPageObjects(document, DOCMSG_GETOVERLAYCOUNT, DOCMSG_GETOVERLAY, pCount, ppArray));
}

} // namespace lumaris
