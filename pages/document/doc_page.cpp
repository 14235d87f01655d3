#include "pages/document/doc_page.h"

#include "base/environment/router.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/image.h"
#include "pages/list/list_view.h"
#include "pages/page/messages.h"
#include "pages/page/page.h"

namespace lumaris {

using namespace pages;

struct DocPageInstance {
    static constexpr const char* kClassName = "MODCAPAGE";
    static constexpr env::Module kModule{"MODPGRTR"};

    DocPageInstance(OmObject* page, OmRouterNode*) : object(page) {}

    EnvErrorValue dispose();

    OmObject* object;
    uptr userValue = 0;
    std::optional<std::string> name;
    PageBytes data;
    PageHandle pageObject = nullptr;
    env::Block<u8> composed;
    u32 composedLength = 0;
    Bytes unread; // of `composed`
};

namespace {

using DocPage = DocPageInstance;
using env::on;
using env::send;

constexpr env::Module kModule{"MODPGMTH"};

EnvErrorValue decode(DocPage& page, Decoding decoding)
{
    if (page.pageObject)
        return 0;
    const Bytes bytes = page.data.bytes();
    const auto length = static_cast<u32>(bytes.size());
    const DocHandle document = page.object->pOwner;
    const EnvErrorValue result =
        decoding == Decoding::ForReading
            ? DsDecodeImage(0, bytes.data(), length, kInterchangeSet0C00, &page.pageObject, document)
            : DsImageToPage(0, bytes.data(), length, kInterchangeSet0900, &page.pageObject, document);
    if (env::isError(result))
        return kModule.relay(result);
    kModule.warn(result);
    return 0;
}

EnvErrorValue getModcaLength(DocPage& page, u32* pLength)
{
    *pLength = 0;
    ENV_TRY(decode(page, Decoding::ForReading));
    return DsQueryModcaPageLength(page.pageObject, pLength);
}

// A page that borrowed its bytes from the composed document lives on its PAGE from here on.
void dropComposed(DocPage& page)
{
    page.data.forgetBorrowed();
    page.unread = {};
    page.composedLength = 0;
    page.composed.reset();
}

EnvErrorValue compose(DocPage& page)
{
    const DocHandle document = page.object->pOwner;
    for (DocPageHandle each : ListView<DocPageHandle>{document}) {
        PageHandle pageObject = nullptr;
        ENV_TRY(pageObjectOf(each, Decoding::ForReading, pageObject));
    }

    u32 length = 0;
    ENV_TRY(DsComposeModcaDocument(document, 0, page.composed.out(), &length));
    page.composedLength = length;
    if (!page.data.bytes().data() && length >= modca::kBeginDocumentSize)
        page.data.borrow(Bytes{page.composed.get(), length}.subspan(modca::kBeginDocumentSize));
    return 0;
}

EnvErrorValue readDocument(DocPage& page, DocReadRequest* request, u16* pMore)
{
    if (!request->buffer)
        dropComposed(page);
    if (page.composedLength == 0)
        ENV_TRY(compose(page));
    if (*pMore == 0)
        page.unread = {page.composed.get(), page.composedLength};

    if (!request->buffer) {
        request->size = page.composedLength;
        *pMore = page.composedLength != 0;
        return 0;
    }
    request->returned = std::min(request->size, static_cast<u32>(page.unread.size()));
    std::copy_n(page.unread.begin(), request->returned, request->buffer);
    page.unread = page.unread.subspan(request->returned);
    *pMore = !page.unread.empty();
    return 0;
}

EnvErrorValue describeImage(ImageHandle image, const DocImageDesc& description)
{
    const RatioPair resolution{description.resolutions.x.pels, description.resolutions.y.pels};
    ENV_TRY(ImgSetCompression(image, Compression{description.compression}));
    ENV_TRY(ImgSetBitsPerPel(image, description.bitsPerPel));
    ENV_TRY(ImgSetHeight(image, description.height));
    ENV_TRY(ImgSetWidth(image, description.width));
    ENV_TRY(ImgSetResolution(image, description.resolutionUnitBase, &resolution));
    return ImgSetCLT(image, description.colourTable);
}

// The image fills the page, whose size is in the user value.
EnvErrorValue addImage(DocPage& page, const DocImageDesc* description, ImageHandle* pImage)
{
    if (!page.pageObject)
        ENV_TRY(PgCreatePage(kDefaultAnchor, 0, 0, 0, 0, &page.pageObject));
    *pImage = nullptr;
    ENV_TRY(PgCreateImage(kDefaultAnchor, page.pageObject, pImage));
    const auto* attributes = env::fromParam<const DocPageAttr*>(page.userValue);
    if (!attributes)
        return 0;

    const UnitPair* units = &attributes->unitBases;
    const SizePair pels{static_cast<u16>(description->width), static_cast<u16>(description->height)};
    ENV_TRY(PgSetPageExtents(page.pageObject, units, &attributes->extents));
    ENV_TRY(PgSetImageArea(page.pageObject, *pImage, 1, units, &kOrigin, &attributes->extents, &kUpright));
    ENV_TRY(PgSetImageContent(page.pageObject, *pImage, units, 1, &kOrigin, &pels, &kUpright,
                              &description->resolutions));
    return describeImage(*pImage, *description);
}

void findResource(const DocPage& page, const char* name, DocPageHandle* pFound)
{
    if (name && page.name == name)
        *pFound = page.object;
}

void getData(const DocPage& page, const u8** ppData, u32* pLength)
{
    *ppData = page.data.bytes().data();
    *pLength = static_cast<u32>(page.data.bytes().size());
}

void setData(DocPage& page, u8* block, u32 length)
{
    page.data.adopt(block, length);
}

void getInstance(DocPage& page, DocPageInstance** ppInstance)
{
    *ppInstance = &page;
}

EnvErrorValue setName(DocPage& page, const char* name)
{
    if (!name)
        return kModule.fail(env::kBadBlock);
    page.name = name;
    return 0;
}

EnvErrorValue getName(const DocPage& page, char** ppName)
{
    return ppName ? env::copyString(page.name.value_or(""), ppName, kModule) : kModule.fail(env::kBadBlock);
}

EnvErrorValue setKind(const DocPage& page, u16 kind)
{
    return page.pageObject ? send(page.pageObject, PAGEMSG_SETKIND, kind) : 0;
}

EnvErrorValue beginParse(DocPage& page)
{
    return page.data.beginParse();
}

// The notice comes last, because whoever hears of the page may destroy it.
EnvErrorValue parse(DocPage& page, DocChunk* chunk)
{
    Container ended = Container::None;
    ENV_TRY(page.data.parse(*chunk, page.name, ended));
    if (ended == Container::None || !page.object->pOwner)
        return 0;
    return send(page.object->pOwner, ended == Container::Page ? MODCAMSG_PAGEENDED : MODCAMSG_OVERLAYENDED,
                chunk);
}

void endParse(const DocPage&) {}

constexpr env::Method<DocPage> kMethods[] = {
    on<DOCPAGEMSG_PARSE, parse>,
    on<MODCAMSG_BEGINPARSE, beginParse>,
    on<MODCAMSG_ENDPARSE, endParse>,
    on<MODCAMSG_SETUSER, env::set<&DocPage::userValue>>,
    on<MODCAMSG_GETUSER, env::get<&DocPage::userValue>>,
    on<MODCAMSG_FINDRESOURCE, findResource>,
    on<MODCAMSG_DETACH, env::detach<DocPage>>,
    on<DOCPAGEMSG_GETMODCALENGTH, getModcaLength>,
    on<DOCPAGEMSG_READDOCUMENT, readDocument>,
    on<DOCPAGEMSG_ADDIMAGE, addImage>,
    on<DOCPAGEMSG_GETPAGEOBJECT, env::get<&DocPage::pageObject>>,
    on<DOCPAGEMSG_SETPAGEOBJECT, env::set<&DocPage::pageObject>>,
    on<DOCPAGEMSG_GETDATA, getData>,
    on<DOCPAGEMSG_SETDATA, setData>,
    on<DOCPAGEMSG_GETINSTANCE, getInstance>,
    on<DOCPAGEMSG_GETNAME, getName>,
    on<DOCPAGEMSG_SETNAME, setName>,
    on<DOCPAGEMSG_SETKIND, setKind>,
};

} // namespace

EnvErrorValue DocPageInstance::dispose()
{
    env::LastFailure failure;
    if (object->pOwner)
        failure.note(send(object->pOwner, MODCAMSG_PAGEDESTROYED, object));
    failure.note(freeUserValue(userValue, kModule));
    if (pageObject)
        failure.note(PgDestroyPage(std::exchange(pageObject, nullptr)));
    return failure.value;
}

EnvErrorValue MODCAPAGE(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<DocPageInstance>(kMethods, {object, message, mp1, mp2, node});
}

EnvErrorValue pages::pageObjectOf(DocPageHandle page, Decoding decoding, PageHandle& pageObject)
{
    DocPageInstance* instance = nullptr;
    ENV_TRY(send(page, DOCPAGEMSG_GETINSTANCE, &instance));
    if (!instance)
        return kModule.fail(kPageWithoutData);
    ENV_TRY(decode(*instance, decoding));
    pageObject = instance->pageObject;
    return 0;
}

} // namespace lumaris
