// What a driver's resource module gives the driver: its message texts by number, and the same texts
// with its dialogs and help panels as the window layer's resources. A module defines its two entries
// with gatherResources():
//
//     extern "C" kernel::StringTable ModuleStrings() { return kTexts; }
//     extern "C" const win::Resources* ModuleResources() { return gatherResources(kTexts, addDialogs); }
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/scope.h"
#include "platform/window/resources.h"

namespace lumaris {

/// Made once, on the first call, and kept for the life of the process: the texts as strings, then what
/// `add` puts in.
inline const win::Resources* gatherResources(kernel::StringTable texts, void (*add)(win::Resources&))
{
    static const kernel::Immortal<win::Resources> resources{[&] {
        win::Resources r;
        for (const kernel::NumberedText& text : texts)
            r.addStrings({{text.id, text.text}});
        if (add != nullptr)
            add(r);
        return r;
    }()};
    return &*resources;
}

} // namespace lumaris
