// The overlays that a page holds, and the names that it gives them.
#include "pages/overlay_name.h"
#include "pages/page/messages.h"
#include "pages/page/page_instance.h"
#include "platform/kernel/scope.h"

#include <set>

namespace lumaris::pages {
namespace {

EnvErrorValue nameOf(PageHandle page, std::string& name)
{
    name.resize(kNameLength);
    return env::send(page, PAGEMSG_GETPAGENAME, name.data(), kNameLength);
}

EnvErrorValue findFreeName(const PageInstance& page, std::string& name)
{
    std::set<std::string> taken;
    for (const PageMember* include : page.members.ofKind<PageInclude>())
        taken.insert(std::get<PageInclude>(*include).name);
    for (PageHandle overlay : page.overlays) {
        ENV_TRY(nameOf(overlay, name));
        taken.insert(name);
    }

    const auto start = static_cast<u16>(page.overlays.count());
    u16 number = start;
    do {
        name = overlayName(number);
        if (!taken.contains(name))
            return 0;
    } while (++number != start);
    return Members::kModule.fail(kNoFreeOverlayName);
}

} // namespace

EnvErrorValue PageInstance::addOverlay(PageHandle overlay)
{
    return overlays.append(overlay);
}

EnvErrorValue PageInstance::removeOverlay(PageHandle overlay) const
{
    if (!overlays)
        return Members::kModule.fail(kNoList);
    return overlays.remove(overlay) ? 0 : Members::kModule.fail(kNoSuchMember);
}

EnvErrorValue PageInstance::findOverlay(const NameRequest* request, PageHandle* pOverlay) const
{
    *pOverlay = nullptr;
    const std::string_view start{request->name, std::min(request->length, kNameLength)};
    std::string candidate;
    for (PageHandle overlay : overlays) {
        ENV_TRY(nameOf(overlay, candidate));
        if (candidate.starts_with(start)) {
            *pOverlay = overlay;
            break;
        }
    }
    return 0;
}

EnvErrorValue PageInstance::newOverlayName(PageHandle overlay, NameBuffer* record)
{
    if (!record)
        return Members::kModule.fail(env::kBadBlock);
    *record = {};

    std::string freeName;
    ENV_TRY(findFreeName(*this, freeName));
    env::Block<char> copy;
    ENV_TRY(copy.assign(freeName, Members::kModule));
    ENV_TRY(addOverlay(overlay));
    *record = {copy.release(), kNameLength};
    return 0;
}

// All or nothing, so that after a failure the sender knows that the overlay is still its own.
EnvErrorValue PageInstance::includeOverlay(PageHandle overlay, u32* pPosition)
{
    std::string freeName;
    ENV_TRY(findFreeName(*this, freeName));
    ENV_TRY(addOverlay(overlay));
    kernel::ScopeExit handBack{[this] { overlays.take(overlays.count()); }};

    ENV_TRY(env::send(overlay, PAGEMSG_SETPAGENAME, freeName.data(), kNameLength));
    ENV_TRY(addInclude(freeName.c_str(), pPosition));
    members.at<PageInclude>(*pPosition).handle = env::toParam(overlay);
    handBack.dismiss();
    return 0;
}

} // namespace lumaris::pages
