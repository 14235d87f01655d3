// The making of a page's members, and its font table.
#include "outside/imaging/image.h"
#include "outside/imaging/ptext.h"
#include "pages/page/page_instance.h"

namespace lumaris::pages {
namespace {

// `make` fills in the handle of a new object; `pHandle` gets it only once the page holds it.
template <typename Detail, typename Make>
EnvErrorValue addObject(Members& members, u16 noObject, decltype(Detail::handle)* pHandle, Make make)
{
    *pHandle = nullptr;
    Detail detail;
    ENV_TRY(make(&detail.handle));
    if (!detail.handle)
        return PageInstance::kModule.fail(noObject);
    ENV_TRY(members.add(detail));
    *pHandle = detail.handle;
    return 0;
}

template <typename Make>
EnvErrorValue addImage(PageInstance& page, ImageHandle* pImage, Make make)
{
    ENV_TRY(addObject<PageImage>(page.members, kNoImageMade, pImage, make));
    page.textContent.flag = 1;
    return 0;
}

} // namespace

EnvErrorValue PageInstance::createImage(uptr newAnchor, ImageHandle* pImage)
{
    anchor = newAnchor;
    return addImage(*this, pImage, [this](ImageHandle* pNew) { return ImgCreate(pNew, object, 0); });
}

EnvErrorValue PageInstance::copyImage(ImageHandle source, ImageHandle* pCopy)
{
    return addImage(*this, pCopy, [source](ImageHandle* pNew) { return ImgCopy(source, pNew); });
}

EnvErrorValue PageInstance::createText(uptr, TextHandle* pText)
{
    return addObject<PageText>(members, kNoTextMade, pText,
                               [this](TextHandle* pNew) { return PtxCreate(anchor, object, pNew); });
}

EnvErrorValue PageInstance::copyText(TextHandle source, TextHandle* pCopy)
{
    return addObject<PageText>(members, kNoTextMade, pCopy,
                               [source](TextHandle* pNew) { return PtxCopy(source, pNew); });
}

EnvErrorValue PageInstance::addInclude(const char* includeName, u32* pPosition)
{
    ENV_TRY(members.add(PageInclude{.name = includeName}));
    *pPosition = members.ofKind<PageInclude>().count();
    return 0;
}

EnvErrorValue PageInstance::getMember(u32* pPositionThenKind, uptr* pHandle) const
{
    if (!pPositionThenKind || !pHandle)
        return kModule.fail(env::kBadArgument);
    if (!members.all())
        return kModule.fail(kNoList);

    PageMember* member = nullptr;
    ENV_TRY(members.all().get(*pPositionThenKind, member));
    *pPositionThenKind = static_cast<u32>(member->index());
    *pHandle = std::visit([](const auto& detail) { return env::toParam(detail.handle); }, *member);
    return 0;
}

EnvErrorValue PageInstance::setFont(const PageFont* font, u16 replace)
{
    const auto found = std::ranges::find(fonts, font->id, &PageFont::id);
    if (found == fonts.end())
        fonts.push_back(*font);
    else if (replace != 0)
        *found = *font;
    else
        return kModule.fail(kFontExists);
    return 0;
}

EnvErrorValue PageInstance::getFonts(const FontRequest* request) const
{
    *request->pCount = 0;
    if (fonts.empty())
        return 0;

    std::span<const PageFont> wanted = fonts;
    if (request->id != kAllFonts) {
        const auto found = std::ranges::find(fonts, request->id, &PageFont::id);
        if (found == fonts.end())
            return kModule.fail(kNoSuchFont);
        wanted = {&*found, 1};
    }

    env::Block<PageFont> array;
    ENV_TRY(array.assign(wanted, kModule));
    *request->ppFonts = array.release();
    *request->pCount = static_cast<u16>(wanted.size());
    return 0;
}

} // namespace lumaris::pages
