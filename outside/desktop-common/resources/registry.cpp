/*
 * Collects the filler that each ResourceSet registers on construction, runs them all into one
 * table at the first GETRESOURCEDLLHANDLE, and hands out that same table at every later call. A
 * filler registered after that first call is no longer run for it.
 */
#include "outside/desktop-common/resources.h"
#include "platform/kernel/scope.h"

namespace lumaris {
namespace {

std::vector<ResourceSet::Filler>& fillers()
{
    // Being local to the function, the list exists before its first registration, whichever source
    // is initialized first.
    static const kernel::Immortal<std::vector<ResourceSet::Filler>> registered;
    return *registered;
}

win::Resources gatherAll()
{
    win::Resources resources;
    for (const ResourceSet::Filler fill : fillers())
        fill(resources);
    return resources;
}

} // namespace

ResourceSet::ResourceSet(Filler filler)
{
    fillers().push_back(filler);
}

std::span<const ResourceSet::Filler> ResourceSet::all()
{
    return fillers();
}

void addFunctionNames(win::Resources& resources, std::span<const win::StringResource> names)
{
    for (const win::StringResource& name : names)
        resources.addStrings({{name.id, std::string{name.text} + " %1"}});
}

u16 GETRESOURCEDLLHANDLE(const win::Resources** ppResources)
{
    static const kernel::Immortal<win::Resources> resources{gatherAll()};
    *ppResources = &*resources;
    return 0;
}

} // namespace lumaris
