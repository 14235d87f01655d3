// Copying a page.
#include "pages/page/messages.h"
#include "pages/page/page_instance.h"

namespace lumaris::pages {
namespace {

template <typename Detail>
Detail& newest(const Members& members)
{
    return members.at<Detail>(members.ofKind<Detail>().count());
}

// Adds a copy of one member of `source` to `target`. Flags are not copied.
struct MemberCopier {
    const PageInstance& source;
    PageInstance& target;

    EnvErrorValue operator()(const PageImage& image) const
    {
        ImageHandle handle = nullptr;
        ENV_TRY(target.copyImage(image.handle, &handle));
        newest<PageImage>(target.members) = {.handle = handle,
                                             .name = image.name,
                                             .area = image.area,
                                             .content = image.content,
                                             .mappingOption = image.mappingOption,
                                             .mappingOptionGiven = true};
        return 0;
    }

    EnvErrorValue operator()(const PageText& text) const
    {
        TextHandle handle = nullptr;
        ENV_TRY(target.copyText(text.handle, &handle));
        newest<PageText>(target.members).name = text.name;
        return 0;
    }

    // The copy has no overlay list, so it is the include that keeps an overlay alive once the source is gone.
    EnvErrorValue operator()(PageInclude include) const
    {
        const auto overlay = env::fromParam<PageHandle>(include.handle);
        include.holdsOverlay = include.holdsOverlay || source.overlays.find(overlay) != 0;
        if (include.holdsOverlay)
            ENV_TRY(env::send(overlay, PAGEMSG_ADDREF));
        return target.members.add(std::move(include));
    }
};

} // namespace

EnvErrorValue PageInstance::duplicate(PageHandle* ppCopy) const
{
    OwnedPage page;
    ENV_TRY(createPage(page));
    auto& copy = *env::fromParam<PageInstance*>(page->pHead->ulInstance);
    for (const PageMember* member : members.all())
        ENV_TRY(std::visit(MemberCopier{*this, copy}, *member));

    // Through the entries, which refuse what is no valid page.
    ENV_TRY(PgSetPageExtents(page.get(), &unitBases, &extents));
    ENV_TRY(PgSetPTextContent(page.get(), &textContent.unitBases, textContent.flag, &textContent.offsets,
                              &textContent.sizes, &textContent.orientations));
    copy.name = name;
    copy.fonts = fonts;
    copy.anchor = anchor;
    copy.kind = kind;
    *ppCopy = page.release();
    return 0;
}

} // namespace lumaris::pages
