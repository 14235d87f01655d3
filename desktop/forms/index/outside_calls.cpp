// The calls of QORTMDI and QORTLOBJ, bound by name when first needed. Without QORTMDI the frames keep
// their own order, so each of its calls succeeds; without QORTLOBJ no list window can be made.
#include "desktop/forms/index/outside_calls.h"

#include "platform/kernel/module.h"

namespace lumaris::indexform {
namespace {

const kernel::Module& mdiModule()
{
    static const kernel::Module loaded = kernel::Module::load("QORTMDI").valueOr(kernel::Module{});
    return loaded;
}

const kernel::Module& listModule()
{
    static const kernel::Module loaded = kernel::Module::load(kListModule).valueOr(kernel::Module{});
    return loaded;
}

template <typename Function, typename... Arguments>
bool callMdi(std::string_view name, Arguments... arguments)
{
    if (!mdiModule())
        return true;
    const auto entry = mdiModule().entry<Function>(name);
    return !entry || (*entry)(arguments...);
}

/// The code that a list call answers when the module or its entry is missing.
constexpr u16 kNoListModule = 0xFFFF;

template <typename Function, typename... Arguments>
u16 callList(std::string_view name, Arguments... arguments)
{
    if (!listModule())
        return kNoListModule;
    const auto entry = listModule().entry<Function>(name);
    return entry ? (*entry)(arguments...) : kNoListModule;
}

} // namespace

bool mdiChildInit(win::Window child, ErrorChain* chain)
{
    return callMdi<decltype(MDICHILDINIT)>("MDICHILDINIT", child, chain);
}

bool mdiActivate(win::Window child, bool active, ErrorChain* chain)
{
    return callMdi<decltype(MDIACTIVATE)>("MDIACTIVATE", child, active, chain);
}

bool mdiDestroy(win::Window child, ErrorChain* chain)
{
    return callMdi<decltype(MDIDESTROY)>("MDIDESTROY", child, chain);
}

bool mdiAddToWindowMenu(win::Window child, ErrorChain* chain)
{
    return callMdi<decltype(MDIADDTOWINDOWMENU)>("MDIADDTOWINDOWMENU", child, chain);
}

bool mdiRemoveFromWindowMenu(win::Window child, ErrorChain* chain)
{
    return callMdi<decltype(MDIREMFROMWINDOWMENU)>("MDIREMFROMWINDOWMENU", child, chain);
}

u16 listCreate(win::Window owner, u16 userNumber, win::MessageId notice, ListRecord* record)
{
    return callList<decltype(LobjCreate)>("LOBJCREATE", owner, userNumber, notice, record);
}

u16 listOpen(win::Window owner, win::Window list, const ItemId& id, win::MessageId notice, ListRecord* record)
{
    return callList<decltype(LobjOpen)>("LOBJOPEN", owner, list, id, ListDisplay::ListOnly, false, notice,
                                        record);
}

} // namespace lumaris::indexform
