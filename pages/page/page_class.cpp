// The router of the class PAGE. Most messages read or write one field, and share a few templates for that.
#include "base/environment/router.h"
#include "pages/page/messages.h"
#include "pages/page/page_instance.h"

namespace lumaris {
namespace pages {
namespace {

using Page = PageInstance;
using env::get;
using env::on;
using env::set;

constexpr env::Module kModule = Page::kModule;

// A release too many must not destroy a page that nobody has claimed yet.
constexpr u32 kReferencesAfterUnderflow = 0xFFFF;

void addReference(Page& page)
{
    ++page.references;
}

EnvErrorValue release(Page& page)
{
    page.references = page.references == 0 ? kReferencesAfterUnderflow : page.references - 1;
    if (page.references != 0)
        return 0;
    ENV_TRY(env::send(page.object, PAGEMSG_CLEAR));
    return env::send(page.object, OMMSG_DESTROY);
}

void readName(const Name& name, char* buffer, u16 length)
{
    if (buffer)
        std::copy_n(name.begin(), std::min(length, kNameLength), buffer);
}

EnvErrorValue writeName(Name& name, const char* text, u16 length)
{
    if (!text)
        return 0;
    if (length > kNameLength)
        return kModule.fail(kBadNameLength);
    std::copy_n(text, length, name.begin());
    return 0;
}

void getPageName(const Page& page, char* buffer, u16 length)
{
    readName(page.name, buffer, length);
}

EnvErrorValue setPageName(Page& page, const char* text, u16 length)
{
    return writeName(page.name, text, length);
}

void getExtents(const Page& page, UnitPair* pUnitBases, RatioPair* pExtents)
{
    *pUnitBases = page.unitBases;
    *pExtents = page.extents;
}

void setExtents(Page& page, const UnitPair* pUnitBases, const RatioPair* pExtents)
{
    page.unitBases = *pUnitBases;
    page.extents = *pExtents;
}

// Lists.

template <typename Detail>
using HandleOf = decltype(Detail::handle);

template <typename Detail, typename Count = u16>
void countKind(const Page& page, Count* pCount)
{
    *pCount = static_cast<Count>(page.members.ofKind<Detail>().count());
}

void countMembers(const Page& page, u32* pCount)
{
    *pCount = page.members.all().count();
}

void countFonts(const Page& page, u16* pCount)
{
    *pCount = static_cast<u16>(page.fonts.size());
}

template <typename Detail>
void getKindList(const Page& page, OmObject** ppList)
{
    *ppList = page.members.ofKind<Detail>().object();
}

template <typename Handle, typename HandleAt>
EnvErrorValue makeArray(u32 count, Handle** ppArray, u16* pCount, HandleAt handleAt)
{
    *ppArray = nullptr;
    *pCount = 0;
    if (count == 0)
        return 0;

    env::Block<Handle> array;
    ENV_TRY(array.allocate(count, kModule));
    for (u32 index = 0; index < count; ++index)
        array[index] = handleAt(index + 1);
    *ppArray = array.release();
    *pCount = static_cast<u16>(count);
    return 0;
}

template <typename Detail>
EnvErrorValue getHandles(const Page& page, HandleOf<Detail>** ppArray, u16* pCount)
{
    return makeArray(page.members.ofKind<Detail>().count(), ppArray, pCount,
                     [&](u32 position) { return page.members.at<Detail>(position).handle; });
}

EnvErrorValue getOverlays(const Page& page, PageHandle** ppArray, u16* pCount)
{
    return makeArray(page.overlays.count(), ppArray, pCount,
                     [&](u32 position) { return page.overlays.at(position); });
}

// Images and texts, which are known by their handles.

template <typename Detail, typename Action>
EnvErrorValue withMember(const Page& page, HandleOf<Detail> handle, u16 noList, Action action)
{
    u32 position = 0;
    ENV_TRY(page.members.locate<Detail>(handle, noList, position));
    return env::resultOf(action, page.members.at<Detail>(position));
}

template <typename Detail>
EnvErrorValue destroyMember(Page& page, HandleOf<Detail> handle)
{
    if (!page.members.ofKind<Detail>())
        return 0;
    u32 position = 0;
    ENV_TRY(page.members.locate<Detail>(handle, kNoList, position));
    return page.members.destroy(Detail::kKind, position);
}

// Applies env::get or env::set to a field of a member.
template <typename Detail, auto Access>
constexpr auto kOfMember = [](const Page& page, HandleOf<Detail> handle, auto parameter) {
    return withMember<Detail>(page, handle, kNoList,
                              [parameter](Detail& detail) { Access(detail, parameter); });
};

template <typename Detail>
EnvErrorValue getMemberName(const Page& page, HandleOf<Detail> handle, const NameBuffer* buffer)
{
    if (!buffer->name || buffer->length == 0)
        return 0;
    if (Detail::kKind == kImageMember && buffer->length > kNameLength)
        return kModule.fail(kBadNameLength);
    return withMember<Detail>(page, handle, kNoListOfKind, [buffer](const Detail& detail) {
        readName(detail.name, buffer->name, buffer->length);
    });
}

template <typename Detail>
EnvErrorValue setMemberName(const Page& page, HandleOf<Detail> handle, const NameRequest* request)
{
    if (!request->name || request->length == 0)
        return 0;
    return withMember<Detail>(page, handle, kNoListOfKind, [request](Detail& detail) {
        return writeName(detail.name, request->name, request->length);
    });
}

EnvErrorValue getMappingOption(const Page& page, const MappingRequest* request)
{
    return withMember<PageImage>(page, request->image, kNoListOfKind, [request](const PageImage& image) {
        *request->pGiven = image.mappingOptionGiven;
        *request->pOption = image.mappingOption;
    });
}

EnvErrorValue setMappingOption(const Page& page, ImageHandle handle, u16 option)
{
    return withMember<PageImage>(page, handle, kNoListOfKind, [option](PageImage& image) {
        image.mappingOption = option;
        image.mappingOptionGiven = true;
    });
}

// Includes, which are known by their positions.

template <auto Access>
constexpr auto kOfInclude = [](const Page& page, u32 position, auto parameter) -> EnvErrorValue {
    const auto& includes = page.members.ofKind<PageInclude>();
    if (!includes)
        return kModule.fail(kNoIncludeList);
    PageMember* member = nullptr;
    ENV_TRY(includes.get(position, member));
    return env::resultOf(Access, std::get<PageInclude>(*member), parameter);
};

void getPosition(const PageInclude& include, IncludePosition* pPosition)
{
    *pPosition = {include.position.x, include.position.y};
}

void setPosition(PageInclude& include, const IncludePosition* pPosition)
{
    include.position = {static_cast<u16>(pPosition->x), static_cast<u16>(pPosition->y)};
}

EnvErrorValue setValue(PageInclude& include, uptr value)
{
    if (include.handle != 0)
        return kModule.fail(kIncludeValueSet);
    include.handle = value;
    return 0;
}

EnvErrorValue copyName(const PageInclude& include, char** ppName)
{
    return env::copyString(include.name, ppName, kModule);
}

EnvErrorValue getIncludeName(const Page& page, u32 position, char** ppName)
{
    if (position == 0 || !ppName || *ppName)
        return kModule.fail(env::kBadArgument);
    return kOfInclude<copyName>(page, position, ppName);
}

EnvErrorValue findInclude(const Page& page, uptr value, u32* pPosition)
{
    return page.members.locate<PageInclude>(value, kNoList, *pPosition);
}

constexpr env::Method<Page> kMethods[] = {
    on<PAGEMSG_ADDREF, addReference>,
    on<PAGEMSG_RELEASE, release>,
    on<PAGEMSG_CLEAR, &Page::clear>,
    on<PAGEMSG_DUPLICATE, &Page::duplicate>,

    on<PAGEMSG_GETPAGENAME, getPageName>,
    on<PAGEMSG_SETPAGENAME, setPageName>,
    on<PAGEMSG_GETEXTENTS, getExtents>,
    on<PAGEMSG_SETEXTENTS, setExtents>,
    on<PAGEMSG_SETTAG, set<&Page::tag>>,
    on<PAGEMSG_SETANCHOR, set<&Page::anchor>>,
    on<PAGEMSG_GETKIND, get<&Page::kind>>,
    on<PAGEMSG_SETKIND, set<&Page::kind>>,
    on<PAGEMSG_GETPAGEFLAG, get<&Page::flag>>,
    on<PAGEMSG_SETPAGEFLAG, set<&Page::flag>>,
    on<PAGEMSG_MEMBERCOUNT, countMembers>,
    on<PAGEMSG_GETMEMBER, &Page::getMember>,

    on<PAGEMSG_CREATEIMAGE, &Page::createImage>,
    on<PAGEMSG_COPYIMAGE, &Page::copyImage>,
    on<PAGEMSG_DESTROYIMAGE, destroyMember<PageImage>>,
    on<PAGEMSG_IMAGECOUNT, countKind<PageImage>>,
    on<PAGEMSG_GETIMAGES, getHandles<PageImage>>,
    on<PAGEMSG_GETIMAGELIST, getKindList<PageImage>>,
    on<PAGEMSG_GETIMAGEAREA, kOfMember<PageImage, get<&PageImage::area>>>,
    on<PAGEMSG_SETIMAGEAREA, kOfMember<PageImage, set<&PageImage::area>>>,
    on<PAGEMSG_GETIMAGECONTENT, kOfMember<PageImage, get<&PageImage::content>>>,
    on<PAGEMSG_SETIMAGECONTENT, kOfMember<PageImage, set<&PageImage::content>>>,
    on<PAGEMSG_GETIMAGEFLAG, kOfMember<PageImage, get<&PageImage::flag>>>,
    on<PAGEMSG_SETIMAGEFLAG, kOfMember<PageImage, set<&PageImage::flag>>>,
    on<PAGEMSG_GETIMAGENAME, getMemberName<PageImage>>,
    on<PAGEMSG_SETIMAGENAME, setMemberName<PageImage>>,
    on<PAGEMSG_GETMIO, getMappingOption>,
    on<PAGEMSG_SETMIO, setMappingOption>,

    on<PAGEMSG_CREATETEXT, &Page::createText>,
    on<PAGEMSG_COPYTEXT, &Page::copyText>,
    on<PAGEMSG_DESTROYTEXT, destroyMember<PageText>>,
    on<PAGEMSG_TEXTCOUNT, countKind<PageText>>,
    on<PAGEMSG_GETTEXTS, getHandles<PageText>>,
    on<PAGEMSG_GETTEXTLIST, getKindList<PageText>>,
    on<PAGEMSG_GETTEXTFLAG, kOfMember<PageText, get<&PageText::flag>>>,
    on<PAGEMSG_SETTEXTFLAG, kOfMember<PageText, set<&PageText::flag>>>,
    on<PAGEMSG_GETTEXTNAME, getMemberName<PageText>>,
    on<PAGEMSG_SETTEXTNAME, setMemberName<PageText>>,
    on<PAGEMSG_GETTEXTCONTENT, get<&Page::textContent>>,
    on<PAGEMSG_SETTEXTCONTENT, set<&Page::textContent>>,
    on<PAGEMSG_FONTCOUNT, countFonts>,
    on<PAGEMSG_GETFONTS, &Page::getFonts>,
    on<PAGEMSG_SETFONT, &Page::setFont>,

    on<PAGEMSG_ADDINCLUDE, &Page::addInclude>,
    on<PAGEMSG_INCLUDECOUNT, countKind<PageInclude, u32>>,
    on<PAGEMSG_FINDINCLUDE, findInclude>,
    on<PAGEMSG_GETINCLUDENAME, getIncludeName>,
    on<PAGEMSG_GETINCLUDEPOS, kOfInclude<getPosition>>,
    on<PAGEMSG_SETINCLUDEPOS, kOfInclude<setPosition>>,
    on<PAGEMSG_GETINCLUDEATTR1, kOfInclude<get<&PageInclude::attribute1>>>,
    on<PAGEMSG_SETINCLUDEATTR1, kOfInclude<set<&PageInclude::attribute1>>>,
    on<PAGEMSG_GETINCLUDEATTR2, kOfInclude<get<&PageInclude::attribute2>>>,
    on<PAGEMSG_SETINCLUDEATTR2, kOfInclude<set<&PageInclude::attribute2>>>,
    on<PAGEMSG_GETINCLUDEATTR3, kOfInclude<get<&PageInclude::attribute3>>>,
    on<PAGEMSG_SETINCLUDEATTR3, kOfInclude<set<&PageInclude::attribute3>>>,
    on<PAGEMSG_GETINCLUDEBYTES, kOfInclude<get<&PageInclude::attributeBytes>>>,
    on<PAGEMSG_SETINCLUDEBYTES, kOfInclude<set<&PageInclude::attributeBytes>>>,
    on<PAGEMSG_GETINCLUDEVALUE, kOfInclude<get<&PageInclude::handle>>>,
    on<PAGEMSG_SETINCLUDEVALUE, kOfInclude<setValue>>,

    on<PAGEMSG_ADDOVERLAY, &Page::addOverlay>,
    on<PAGEMSG_REMOVEOVERLAY, &Page::removeOverlay>,
    on<PAGEMSG_FINDOVERLAY, &Page::findOverlay>,
    on<PAGEMSG_GETOVERLAYS, getOverlays>,
    on<PAGEMSG_NEWOVERLAYNAME, &Page::newOverlayName>,
    on<PAGEMSG_INCLUDEOVERLAY, &Page::includeOverlay>,
};

} // namespace

EnvErrorValue PageInstance::clear()
{
    ENV_TRY(members.clear());
    while (const u32 count = overlays.count())
        ENV_TRY(env::send(overlays.take(count), PAGEMSG_RELEASE));
    overlays.reset();
    fonts.clear();
    return 0;
}

} // namespace pages

EnvErrorValue PAGE(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<pages::PageInstance>(pages::kMethods, {object, message, mp1, mp2, node});
}

} // namespace lumaris
