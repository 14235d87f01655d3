/*
 * Forwards three window calls to a library found at run time: the module is loaded once, on first
 * use, while each call looks its entry up by name.
 */
#include "desktop/viewer/mdi_calls.h"

#include "outside/list-window/mdi.h"
#include "platform/kernel/module.h"

namespace lumaris::viewer::mdi {
namespace {

const kernel::Module& library()
{
    static const kernel::Module module = kernel::Module::load("QORTMDI").valueOr(kernel::Module{});
    return module;
}

template <typename Entry, typename... Arguments>
bool call(std::string_view name, Arguments... arguments)
{
    // An absent library counts as success; false means an entry that is missing or itself returned
    // false.
    if (!library())
        return true;
    const auto entry = library().entry<Entry>(name);
    return entry && (*entry)(arguments...);
}

} // namespace

bool childInit(win::Window client, ErrorChain* pChain)
{
    return call<decltype(MDICHILDINIT)>("MDICHILDINIT", client, pChain);
}

bool activate(win::Window client, bool active, ErrorChain* pChain)
{
    return call<decltype(MDIACTIVATE)>("MDIACTIVATE", client, active, pChain);
}

bool destroy(win::Window client, ErrorChain* pChain)
{
    return call<decltype(MDIDESTROY)>("MDIDESTROY", client, pChain);
}

} // namespace lumaris::viewer::mdi
