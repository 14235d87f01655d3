// QORTRES: every text, dialog, menu, accelerator table, icon and help panel of the desktop, each kind by
// its own ids. It is filled at the first call and never changes, so any thread may read it.
//
// A component keeps its resources in one file of its own folder, which its CMakeLists.txt hands over
// with `target_sources(QORTRES PRIVATE resources.cpp)`:
//
//     const ResourceSet resources{[](win::Resources& r) {
//         addFunctionNames(r, {{fn::kOpen, "OpenNote"}});
//         r.addStrings({{text::kTitle, "Note"}});
//         r.addDialog(kFindDialog, "Find", ...);
//     }};
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/resources.h"

namespace lumaris {

/// Always 0.
extern "C" u16 GETRESOURCEDLLHANDLE(const win::Resources** ppResources);

inline const win::Resources& desktopResources()
{
    const win::Resources* resources = nullptr;
    GETRESOURCEDLLHANDLE(&resources);
    return *resources;
}

/// Define one at namespace scope, in a source of QORTRES. Constructing it only registers the routine.
struct ResourceSet {
    using Filler = void (*)(win::Resources&);

    explicit ResourceSet(Filler filler);
    static std::span<const Filler> all();
};

/// The names by which the error log knows functions. Each gets a place for the sequence number.
void addFunctionNames(win::Resources& resources, std::span<const win::StringResource> names);

inline void addFunctionNames(win::Resources& resources, std::initializer_list<win::StringResource> names)
{
    addFunctionNames(resources, std::span{names.begin(), names.size()});
}

} // namespace lumaris
