/*
 * Forwards list window calls to a module that is loaded on first use, and turns a missing module
 * or entry into a return code.
 */
#include "desktop/common/list_calls.h"

#include "platform/kernel/module.h"

namespace lumaris::lists {
namespace {

/// Any code from kFirstListFailure on is a refusal.
constexpr u16 kNoLibrary = kFirstListFailure;

const kernel::Module& module()
{
    // Loaded once, even when threads race here. A failed load is kept as an empty module, so it is
    // not tried again.
    static const kernel::Module loaded = kernel::Module::load(kListModule).valueOr(kernel::Module{});
    return loaded;
}

template <typename Function, typename... Arguments>
u16 callEntry(std::string_view name, Arguments... arguments)
{
    if (!module())
        return kNoLibrary;
    const auto entry = module().entry<Function>(name);
    return entry ? (*entry)(arguments...) : kNoLibrary;
}

} // namespace

u16 create(win::Window owner, u16 usUserNumber, win::MessageId notice, ListRecord* pRecord)
{
    return callEntry<decltype(LobjCreate)>("LobjCreate", owner, usUserNumber, notice, pRecord);
}

u16 open(win::Window owner, win::Window list, const ItemId& id, ListDisplay display, win::MessageId notice,
         ListRecord* pRecord)
{
    // callEntry takes its arguments by value, so the reference wrapper makes the entry see the
    // caller's id and not a copy.
    return callEntry<decltype(LobjOpen)>("LobjOpen", owner, list, std::cref(id), display, false, notice,
                                         pRecord);
}

u16 release(win::Window owner, u16 usListHandle)
{
    // Without the module no list was made, so there is nothing to release and 0 is the answer. An
    // entry missing from a loaded module still gives kNoLibrary.
    if (!module())
        return 0;
    return callEntry<decltype(LobjRelease)>("LobjRelease", owner, usListHandle);
}

} // namespace lumaris::lists
