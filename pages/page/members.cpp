#include "pages/page/members.h"

#include "outside/imaging/image.h"
#include "outside/imaging/ptext.h"
#include "pages/page/messages.h"
#include "platform/kernel/scope.h"

namespace lumaris::pages {
namespace {

EnvErrorValue releaseObjectOf(const PageMember& member)
{
    if (const auto* image = std::get_if<PageImage>(&member))
        return ImgDestroy(image->handle);
    if (const auto* text = std::get_if<PageText>(&member))
        return PtxDestroy(text->handle);
    const auto& include = std::get<PageInclude>(member);
    return include.holdsOverlay ? env::send(env::fromParam<PageHandle>(include.handle), PAGEMSG_RELEASE) : 0;
}

} // namespace

EnvErrorValue Members::add(PageMember member)
{
    env::Owned<PageMember> record;
    kernel::ScopeExit giveUp{[&] { releaseObjectOf(member); }};
    ENV_TRY(env::create(record, kModule, member));

    auto& kindList = byKind_[member.index()];
    ENV_TRY(kModule.relay(kindList.append(record.get())));
    if (const EnvErrorValue failure = all_.append(record.get()); failure != 0) {
        kindList.take(kindList.count());
        return kModule.relay(failure);
    }
    record.release();
    giveUp.dismiss();
    return 0;
}

EnvErrorValue Members::destroy(u32 kind, u32 position)
{
    const env::Owned<PageMember> member{byKind_[kind].take(position)};
    all_.remove(member.get());
    return kModule.relay(releaseObjectOf(*member));
}

// The newest member is the last of its kind too, so nothing is searched, and the lists agree after a failure.
EnvErrorValue Members::clear()
{
    while (const u32 count = all_.count()) {
        const env::Owned<PageMember> member{all_.take(count)};
        const auto& kindList = byKind_[member->index()];
        kindList.take(kindList.count());
        ENV_TRY(kModule.relay(releaseObjectOf(*member)));
    }
    all_.reset();
    for (auto& kindList : byKind_)
        kindList.reset();
    return 0;
}

} // namespace lumaris::pages
