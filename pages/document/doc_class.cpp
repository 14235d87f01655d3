// The router of the class MODCADOC.
#include "base/environment/router.h"
#include "outside/imaging/image.h"
#include "pages/document/doc_instance.h"
#include "pages/document/document.h"
#include "pages/document/walk.h"
#include "pages/overlay_name.h"

namespace lumaris {
namespace pages {
namespace {

using Document = DocInstance;
using env::on;
using env::send;

constexpr env::Module kModule = Document::kModule;

// A name of more than eight bytes needs a triplet, with this many bytes in front of it.
constexpr u32 kLongNameOverhead = 4;

// The header.

template <auto Field>
constexpr auto kGetHeader = [](const Document& document, auto* target) { *target = document.header.*Field; };

template <auto Field>
constexpr auto kGetAxes = [](const Document& document, auto* pX, auto* pY) {
    *pX = (document.header.*Field).x;
    *pY = (document.header.*Field).y;
};

void hasDescriptor(const Document& document, u16* pHas)
{
    *pHas = document.header.units.x != 0;
}

EnvErrorValue getName(const Document& document, char** ppName, u16* pLength)
{
    env::Block<char> copy;
    if (*ppName || copy.assign(document.header.name, kModule) != 0)
        return kModule.fail(env::kBadBlock);
    *ppName = copy.release();
    *pLength = static_cast<u16>(document.header.name.size());
    return 0;
}

void setName(Document& document, const char* name, u16 length)
{
    document.header.name = std::string_view{name, length};
}

EnvErrorValue setInterchangeSet(Document& document, u16 code)
{
    if (document.header.interchangeSet == kInterchangeSet0000 && code != kInterchangeSet0000) {
        ENV_TRY(forEachImage(document.object, [](ImageHandle image) {
            ENV_TRY(send(image, IMGMSG_SETCHANGE));
            return send(image, IMGMSG_APPLY);
        }));
    }
    document.header.interchangeSet = code;
    return forEachPage(document.object,
                       [code](DocPageHandle page) { return send(page, DOCPAGEMSG_SETKIND, code); });
}

// Pages and overlays.

void getOverlayList(const Document& document, OmObject** ppList)
{
    *ppList = document.overlays.object();
}

void countPages(const Document& document, u32* pCount)
{
    *pCount = document.pages().count();
}

void countOverlays(const Document& document, u32* pCount)
{
    *pCount = document.overlays.count();
}

EnvErrorValue getPage(const Document& document, DocPageHandle* pPage, u32 position)
{
    return document.pages().get(position, *pPage);
}

EnvErrorValue getOverlay(const Document& document, DocPageHandle* pOverlay, u32 position)
{
    *pOverlay = nullptr;
    return document.overlays ? document.overlays.get(position, *pOverlay) : 0;
}

EnvErrorValue createPage(Document& document, DocPageHandle* pPage)
{
    return document.addPage(Container::Page, *pPage);
}

EnvErrorValue findResource(const Document& document, const char* name, DocPageHandle* pFound)
{
    ENV_TRY(DOCQUERYRESOURCE(document.overlays.object(), MODCAMSG_FINDRESOURCE, env::toParam(name), pFound));
    if (*pFound)
        return 0;
    if (document.searchPages == 1)
        return DOCQUERYRESOURCE(document.object, MODCAMSG_FINDRESOURCE, env::toParam(name), pFound);
    const DocResourceQuery query{name, document.object};
    return document.tellOwner(MODCAMSG_QUERYRESOURCE, &query, pFound);
}

EnvErrorValue findFreeOverlayName(const Document& document, std::string& name)
{
    for (u32 number = document.overlays.count() + 1; number <= kLargestOverlayNumber; ++number) {
        name = overlayName(number);
        DocPageHandle found = nullptr;
        ENV_TRY(send(document.object, MODCAMSG_FINDRESOURCE, name.c_str(), &found));
        if (!found)
            return 0;
    }
    return kModule.fail(kNoFreeOverlayName);
}

// The PAGE is taken over last, so that after a failure it is still the sender's.
EnvErrorValue addOverlay(Document& document, PageHandle pageObject, char* nameBuffer)
{
    if (!nameBuffer)
        return kModule.fail(env::kBadBlock);

    std::string name;
    ENV_TRY(findFreeOverlayName(document, name));
    DocPageHandle overlay = nullptr;
    ENV_TRY(document.addPage(Container::Overlay, overlay));
    ENV_TRY(send(overlay, DOCPAGEMSG_SETNAME, name.c_str()));
    std::ranges::copy(name, nameBuffer);
    return send(overlay, DOCPAGEMSG_SETPAGEOBJECT, pageObject);
}

// Overlays are of the same class as pages and send the same notice, so both lists are searched.
template <const auto& Notice>
EnvErrorValue pageDestroyed(Document& document, DocPageHandle page)
{
    document.parser.pageDestroyed(page);
    if (!document.beingFreed && !document.pages().remove(page))
        document.overlays.remove(page);
    return document.tellOwner(Notice, page);
}

// The composed form.

EnvErrorValue getModcaLength(const Document& document, u32* pLength)
{
    const auto nameLength = static_cast<u32>(document.header.name.size());
    u32 total = modca::kBeginDocumentSize + (nameLength > kNameLength ? nameLength + kLongNameOverhead : 0);
    for (DocPageHandle page : document.pages()) {
        u32 length = 0;
        ENV_TRY(send(page, DOCPAGEMSG_GETMODCALENGTH, &length));
        total += length;
    }
    *pLength = total;
    return 0;
}

EnvErrorValue readData(const Document& document, DocReadRequest* request, u16* pMore)
{
    if (document.pages().count() != 0)
        return send(document.pages().at(1), DOCPAGEMSG_READDOCUMENT, request, pMore);
    request->returned = 0;
    *pMore = 0;
    return 0;
}

EnvErrorValue getDataLength(const Document& document, u32* pLength)
{
    DocReadRequest request;
    u16 more = 0;
    ENV_TRY(readData(document, &request, &more));
    *pLength = request.size;
    return 0;
}

// Parsing.

EnvErrorValue beginParse(Document& document)
{
    return document.parser.begin();
}

EnvErrorValue parse(Document& document, const u8* data, u32 length)
{
    return document.parser.parse({data, length});
}

EnvErrorValue endParse(Document& document)
{
    return document.parser.end();
}

EnvErrorValue pageEnded(Document& document, const DocChunk* chunk)
{
    return document.parser.pageEnded(*chunk);
}

constexpr env::Method<Document> kMethods[] = {
    on<MODCAMSG_BEGINPARSE, beginParse>,
    on<MODCAMSG_PARSE, parse>,
    on<MODCAMSG_ENDPARSE, endParse>,
    on<MODCAMSG_PAGEENDED, pageEnded>,
    on<MODCAMSG_OVERLAYENDED, pageEnded>,

    on<DOCMSG_GETNAME, getName>,
    on<DOCMSG_SETNAME, setName>,
    on<DOCMSG_GETCHARSET, kGetHeader<&DocHeader::charset>>,
    on<DOCMSG_GETINTERCHANGESET, kGetHeader<&DocHeader::interchangeSet>>,
    on<DOCMSG_SETINTERCHANGESET, setInterchangeSet>,
    on<DOCMSG_HASDESCRIPTOR, hasDescriptor>,
    on<DOCMSG_GETUNITBASES, kGetAxes<&DocHeader::unitBases>>,
    on<DOCMSG_GETUNITS, kGetAxes<&DocHeader::units>>,
    on<DOCMSG_GETEXTENTS, kGetAxes<&DocHeader::extents>>,

    on<DOCMSG_CREATEPAGE, createPage>,
    on<DOCMSG_GETPAGELIST, env::get<&Document::object>>,
    on<DOCMSG_GETPAGECOUNT, countPages>,
    on<DOCMSG_GETPAGE, getPage>,
    on<DOCMSG_ADDOVERLAY, addOverlay>,
    on<DOCMSG_GETOVERLAYLIST, getOverlayList>,
    on<DOCMSG_GETOVERLAYCOUNT, countOverlays>,
    on<DOCMSG_GETOVERLAY, getOverlay>,
    on<DOCMSG_SETSEARCHPAGES, env::set<&Document::searchPages>>,
    on<MODCAMSG_FINDRESOURCE, findResource>,
    on<MODCAMSG_PAGEDESTROYED, pageDestroyed<MODCAMSG_PAGEDESTROYED>>,
    on<MODCAMSG_OVERLAYDESTROYED, pageDestroyed<MODCAMSG_OVERLAYDESTROYED>>,

    on<DOCMSG_GETMODCALENGTH, getModcaLength>,
    on<DOCMSG_GETDATALENGTH, getDataLength>,
    on<DOCMSG_READDATA, readData>,

    on<MODCAMSG_SETUSER, env::set<&Document::userValue>>,
    on<MODCAMSG_GETUSER, env::get<&Document::userValue>>,
    on<MODCAMSG_DETACH, env::detach<Document>>,
};

} // namespace

EnvErrorValue DocInstance::addPage(Container container, DocPageHandle& page)
{
    constexpr env::Module kMaker{"MODPGAPI", ERRORSET2};
    env::OwnedObject created;
    ENV_TRY(kMaker.relay(env::createObject(created, MODCAPAGE, object)));
    ENV_TRY(container == Container::Page ? pages().append(created.get())
                                         : overlays.append(created.get(), object));
    page = created.release();
    return 0;
}

EnvErrorValue DocInstance::dispose()
{
    beingFreed = true;
    env::LastFailure failure;
    if (overlays)
        failure.note(DOCDELETELIST(overlays.object()));
    failure.note(DOCDELETELIST(object));
    failure.note(tellOwner(MODCAMSG_DOCDESTROYED, object));
    failure.note(freeUserValue(userValue, kModule));
    return failure.value != 0 ? kModule.fail(env::kBadBlock) : 0;
}

} // namespace pages

EnvErrorValue MODCADOC(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<pages::DocInstance>(pages::kMethods, {object, message, mp1, mp2, node});
}

} // namespace lumaris
