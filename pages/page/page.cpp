#include "pages/page/page.h"

#include "pages/page/messages.h"
#include "pages/page/page_instance.h"

namespace lumaris {
namespace {

using pages::kNameLength;
using pages::kPageEntries;

// A denominator is never 0.
bool isGiven(const RatioPair* pair)
{
    return pair && pair->x.denominator != 0 && pair->y.denominator != 0;
}

bool isGiven(const ResolutionPair* pair)
{
    return pair && pair->x.pels.denominator != 0 && pair->y.pels.denominator != 0;
}

template <typename... Pointers>
bool noneNull(const Pointers*... pointers)
{
    return (... && pointers);
}

template <typename T>
bool isEmptySlot(T* const* slot)
{
    return slot && !*slot;
}

// Only the low byte of a flag argument counts.
u8 flagByte(u16 flag)
{
    return static_cast<u8>(flag);
}

// One call of an entry, with the line under which its failures are recorded.
class Entry {
public:
    explicit Entry(PageHandle page, int line = __builtin_LINE()) : page_(page), line_(line)
    {
        require(page != nullptr);
    }

    // The first demand that is not met decides the result.
    Entry& require(bool condition, u16 code = env::kBadArgument)
    {
        if (!condition && refusal_ == 0)
            refusal_ = code;
        return *this;
    }

    Entry& requireKnown(const UnitPair* pUnitBases)
    {
        require(pUnitBases != nullptr);
        return require(refusal_ != 0 || std::max(pUnitBases->x, pUnitBases->y) <= pages::kUnitCentimetre,
                       pages::kBadUnitBase);
    }

    EnvErrorValue check() const { return refusal_ == 0 ? 0 : kPageEntries.fail(refusal_, line_); }

    template <typename... P>
    EnvErrorValue send(OmMessage<P...> message, std::type_identity_t<P>... parameters) const
    {
        ENV_TRY(check());
        return kPageEntries.relay(env::send(page_, message, parameters...), line_);
    }

private:
    PageHandle page_;
    int line_;
    u16 refusal_ = 0;
};

// An image's area and a page's text content have the same fields.
template <typename Placement>
void unpack(const Placement& placement, UnitPair* pUnitBases, u8* pFlag, RatioPair* pOffsets,
            RatioPair* pSizes, OrientationPair* pOrientations)
{
    *pUnitBases = placement.unitBases;
    *pFlag = placement.flag;
    *pOffsets = placement.offsets;
    *pSizes = placement.sizes;
    *pOrientations = placement.orientations;
}

} // namespace

EnvErrorValue PgCreatePage(uptr anchor, u32, u32 reserved, u32, u32, PageHandle* ppPage)
{
    if (anchor == 0 || reserved != 0 || !isEmptySlot(ppPage))
        return kPageEntries.fail(env::kBadArgument);

    constexpr env::Module kRouter = pages::PageInstance::kModule;
    env::OwnedObject page;
    if (kRouter.relay(env::createObject(page, PAGE)) != 0 ||
        env::send(page.get(), PAGEMSG_SETANCHOR, anchor) != 0)
        return env::Module{kPageEntries.name}.fail(pages::kNoPageMade);
    ENV_TRY(Entry{page.get()}.send(PAGEMSG_ADDREF));
    *ppPage = page.release();
    return 0;
}

EnvErrorValue PgDestroyPage(PageHandle page)
{
    return Entry{page}.send(PAGEMSG_RELEASE);
}

EnvErrorValue PgDuplicatePage(PageHandle page, PageHandle* ppCopy)
{
    return Entry{page}.require(isEmptySlot(ppCopy)).send(PAGEMSG_DUPLICATE, ppCopy);
}

EnvErrorValue PgGetPageExtents(PageHandle page, UnitPair* pUnitBases, RatioPair* pExtents)
{
    return Entry{page}.require(noneNull(pUnitBases, pExtents)).send(PAGEMSG_GETEXTENTS, pUnitBases, pExtents);
}

EnvErrorValue PgSetPageExtents(PageHandle page, const UnitPair* pUnitBases, const RatioPair* pExtents)
{
    Entry entry{page};
    ENV_TRY(entry.require(isGiven(pExtents)).requireKnown(pUnitBases).check());
    entry.require(pExtents->x.numerator != 0 && pExtents->y.numerator != 0);
    return entry.send(PAGEMSG_SETEXTENTS, pUnitBases, pExtents);
}

EnvErrorValue PgGetPageName(PageHandle page, char* buffer, u16 length)
{
    return Entry{page}.require(buffer && length <= kNameLength).send(PAGEMSG_GETPAGENAME, buffer, length);
}

EnvErrorValue PgSetPageName(PageHandle page, const char* name, u16 length)
{
    return Entry{page}
        .require((name || length == 0) && length <= kNameLength)
        .send(PAGEMSG_SETPAGENAME, name, length);
}

EnvErrorValue PgCreateImage(uptr anchor, PageHandle page, ImageHandle* pImage)
{
    return Entry{page}.require(anchor != 0 && isEmptySlot(pImage)).send(PAGEMSG_CREATEIMAGE, anchor, pImage);
}

EnvErrorValue PgDestroyImage(PageHandle page, ImageHandle image)
{
    return Entry{page}.require(noneNull(image)).send(PAGEMSG_DESTROYIMAGE, image);
}

EnvErrorValue PgGetNumOfImage(PageHandle page, u16* pCount)
{
    return Entry{page}.require(noneNull(pCount)).send(PAGEMSG_IMAGECOUNT, pCount);
}

EnvErrorValue PgGetImage(PageHandle page, ImageHandle** ppArray, u16* pCount)
{
    return Entry{page}.require(isEmptySlot(ppArray) && pCount).send(PAGEMSG_GETIMAGES, ppArray, pCount);
}

EnvErrorValue PgGetImageArea(PageHandle page, ImageHandle image, u8* pFlag, UnitPair* pUnitBases,
                             RatioPair* pOffsets, RatioPair* pSizes, OrientationPair* pOrientations)
{
    Entry entry{page};
    entry.require(noneNull(image, pFlag, pUnitBases, pOffsets, pSizes, pOrientations));
    ImageArea area;
    ENV_TRY(entry.send(PAGEMSG_GETIMAGEAREA, image, &area));
    unpack(area, pUnitBases, pFlag, pOffsets, pSizes, pOrientations);
    return 0;
}

EnvErrorValue PgSetImageArea(PageHandle page, ImageHandle image, u16 flag, const UnitPair* pUnitBases,
                             const RatioPair* pOffsets, const RatioPair* pSizes,
                             const OrientationPair* pOrientations)
{
    Entry entry{page};
    entry.require(noneNull(image, pOrientations) && isGiven(pOffsets) && isGiven(pSizes));
    ENV_TRY(entry.requireKnown(pUnitBases).check());
    const ImageArea area{flagByte(flag), *pUnitBases, *pOffsets, *pSizes, *pOrientations};
    return entry.send(PAGEMSG_SETIMAGEAREA, image, &area);
}

EnvErrorValue PgGetImageContent(PageHandle page, ImageHandle image, UnitPair* pUnitBases, u8* pFlag,
                                RatioPair* pOffsets, SizePair* pPels, OrientationPair* pOrientations,
                                ResolutionPair* pResolutions)
{
    Entry entry{page};
    entry.require(noneNull(image, pUnitBases, pFlag, pOffsets, pPels, pOrientations, pResolutions));
    ImageContent content;
    ENV_TRY(entry.send(PAGEMSG_GETIMAGECONTENT, image, &content));
    *pUnitBases = content.unitBases;
    *pFlag = content.flag;
    *pOffsets = content.offsets;
    *pPels = content.pels;
    *pOrientations = content.orientations;
    *pResolutions = content.resolutions;
    return 0;
}

EnvErrorValue PgSetImageContent(PageHandle page, ImageHandle image, const UnitPair* pUnitBases, u16 flag,
                                const RatioPair* pOffsets, const SizePair* pPels,
                                const OrientationPair* pOrientations, const ResolutionPair* pResolutions)
{
    Entry entry{page};
    entry.require(noneNull(image, pPels, pOrientations) && isGiven(pOffsets) && isGiven(pResolutions));
    ENV_TRY(entry.requireKnown(pUnitBases).require(flagByte(flag) <= 1).check());
    const ImageContent content{*pUnitBases, flagByte(flag), *pOffsets, *pPels, *pOrientations, *pResolutions};
    return entry.send(PAGEMSG_SETIMAGECONTENT, image, &content);
}

EnvErrorValue PgGetImageName(PageHandle page, char* buffer, ImageHandle image, u16 length)
{
    const NameBuffer request{buffer, length};
    return Entry{page}.require(noneNull(buffer, image)).send(PAGEMSG_GETIMAGENAME, image, &request);
}

EnvErrorValue PgSetImageName(PageHandle page, ImageHandle image, const char* name, u16 length)
{
    Entry entry{page};
    entry.require(image && length <= kNameLength);
    const NameRequest request{name, length};
    return name && length != 0 ? entry.send(PAGEMSG_SETIMAGENAME, image, &request) : entry.check();
}

EnvErrorValue PgGetMIO(PageHandle page, ImageHandle image, u16* pGiven, u16* pOption)
{
    const MappingRequest request{image, pGiven, pOption};
    return Entry{page}.require(noneNull(image, pGiven, pOption)).send(PAGEMSG_GETMIO, &request);
}

EnvErrorValue PgSetMIO(PageHandle page, ImageHandle image, u16 option)
{
    return Entry{page}
        .require(image && option <= pages::kLargestMappingOption)
        .send(PAGEMSG_SETMIO, image, option);
}

EnvErrorValue PgCreatePText(uptr anchor, PageHandle page, TextHandle* pText)
{
    return Entry{page}.require(anchor != 0 && isEmptySlot(pText)).send(PAGEMSG_CREATETEXT, anchor, pText);
}

EnvErrorValue PgDestroyPText(PageHandle page, TextHandle text)
{
    return Entry{page}.require(noneNull(text)).send(PAGEMSG_DESTROYTEXT, text);
}

EnvErrorValue PgGetNumOfPText(PageHandle page, u16* pCount)
{
    return Entry{page}.require(noneNull(pCount)).send(PAGEMSG_TEXTCOUNT, pCount);
}

EnvErrorValue PgGetPText(PageHandle page, TextHandle** ppArray, u16* pCount)
{
    return Entry{page}.require(isEmptySlot(ppArray) && pCount).send(PAGEMSG_GETTEXTS, ppArray, pCount);
}

EnvErrorValue PgGetPTextContent(PageHandle page, UnitPair* pUnitBases, u8* pFlag, RatioPair* pOffsets,
                                RatioPair* pSizes, OrientationPair* pOrientations)
{
    Entry entry{page};
    entry.require(noneNull(pUnitBases, pFlag, pOffsets, pSizes, pOrientations));
    TextContent content;
    ENV_TRY(entry.send(PAGEMSG_GETTEXTCONTENT, &content));
    unpack(content, pUnitBases, pFlag, pOffsets, pSizes, pOrientations);
    return 0;
}

EnvErrorValue PgSetPTextContent(PageHandle page, const UnitPair* pUnitBases, u16 flag,
                                const RatioPair* pOffsets, const RatioPair* pSizes,
                                const OrientationPair* pOrientations)
{
    Entry entry{page};
    entry.require(pOrientations && isGiven(pOffsets) && isGiven(pSizes));
    ENV_TRY(entry.requireKnown(pUnitBases).require(flagByte(flag) <= 1).check());
    const TextContent content{*pUnitBases, flagByte(flag), *pOffsets, *pSizes, *pOrientations};
    return entry.send(PAGEMSG_SETTEXTCONTENT, &content);
}

EnvErrorValue PgGetPTextName(PageHandle page, char* buffer, TextHandle text, u16 length)
{
    const NameBuffer request{buffer, length};
    return Entry{page}
        .require(buffer && text && length <= kNameLength)
        .send(PAGEMSG_GETTEXTNAME, text, &request);
}

EnvErrorValue PgSetPTextName(PageHandle page, TextHandle text, const char* name, u16 length)
{
    const NameRequest request{name, length};
    return Entry{page}.require(text && length <= kNameLength).send(PAGEMSG_SETTEXTNAME, text, &request);
}

EnvErrorValue PgGetNumOfPTextFont(PageHandle page, u16* pCount)
{
    return Entry{page}.require(noneNull(pCount)).send(PAGEMSG_FONTCOUNT, pCount);
}

EnvErrorValue PgGetPTextFont(PageHandle page, u16 fontId, PageFont** ppFonts, u16* pCount)
{
    const FontRequest request{static_cast<u8>(fontId), ppFonts, pCount};
    return Entry{page}.require(isEmptySlot(ppFonts) && pCount).send(PAGEMSG_GETFONTS, &request);
}

EnvErrorValue PgSetPTextFont(PageHandle page, PageFont font, u16 replace)
{
    return Entry{page}.send(PAGEMSG_SETFONT, &font, replace);
}

} // namespace lumaris
