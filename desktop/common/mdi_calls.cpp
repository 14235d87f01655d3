/*
 * Forwards each call to the library entry of the given name, through one template that decides
 * what happens when there is nothing to call. The module is loaded by the first call and shared by
 * all later ones. False therefore comes from the library's own entry, while true may also mean
 * that nothing was done.
 */
#include "desktop/common/mdi_calls.h"

#include "platform/kernel/module.h"

namespace lumaris::mdi {
namespace {

const kernel::Module& module()
{
    // A failed load is remembered as an empty module, so the process does not try again later.
    static const kernel::Module loaded = kernel::Module::load("QORTMDI").valueOr(kernel::Module{});
    return loaded;
}

// Function is the declared type of the entry, which the caller gets with decltype; the arguments
// are copied and passed on.
template <typename Function, typename... Arguments>
bool callEntry(std::string_view name, Arguments... arguments)
{
    if (!module())
        return true;
    const auto entry = module().entry<Function>(name);
    return !entry || (*entry)(arguments...);
}

} // namespace

bool childInit(win::Window child, ErrorChain* pChain)
{
    // The compiler checks the type but not the quoted name: a misspelt name would count as a
    // missing entry and answer true.
    return callEntry<decltype(MDICHILDINIT)>("MDICHILDINIT", child, pChain);
}

bool activate(win::Window child, bool active, ErrorChain* pChain)
{
    return callEntry<decltype(MDIACTIVATE)>("MDIACTIVATE", child, active, pChain);
}

bool destroy(win::Window child, ErrorChain* pChain)
{
    return callEntry<decltype(MDIDESTROY)>("MDIDESTROY", child, pChain);
}

bool addToWindowMenu(win::Window child, ErrorChain* pChain)
{
    return callEntry<decltype(MDIADDTOWINDOWMENU)>("MDIADDTOWINDOWMENU", child, pChain);
}

bool removeFromWindowMenu(win::Window child, ErrorChain* pChain)
{
    return callEntry<decltype(MDIREMFROMWINDOWMENU)>("MDIREMFROMWINDOWMENU", child, pChain);
}

bool parentInit(win::Window parent, u16 usWindowMenu, u16 usLastFixedId, ErrorChain* pChain)
{
    return callEntry<decltype(MDIPARENTINIT)>("MDIPARENTINIT", parent, usWindowMenu, usLastFixedId, pChain);
}

bool parentDestroy(win::Window parent)
{
    return callEntry<decltype(MDIPARENTDESTROY)>("MDIPARENTDESTROY", parent);
}

bool desktopSize(win::Window parent, win::Param first, win::Param second)
{
    return callEntry<decltype(MDIDESKTOPSIZE)>("MDIDESKTOPSIZE", parent, first, second);
}

bool desktopSetFocus(win::Window parent, win::Param second)
{
    return callEntry<decltype(MDIDESKTOPSETFOCUS)>("MDIDESKTOPSETFOCUS", parent, second);
}

bool arrange(win::Window parent, Arrangement arrangement)
{
    return callEntry<decltype(MDIARRANGEWINDOWS)>("MDIARRANGEWINDOWS", parent, arrangement);
}

bool selectChild(win::Window parent, u16 usCommand)
{
    return callEntry<decltype(MDISELECTCHILDWIN)>("MDISELECTCHILDWIN", parent, usCommand);
}

} // namespace lumaris::mdi
