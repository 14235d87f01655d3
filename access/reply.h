// Calls into a lower layer whose results must not leak into the caller's own status block. Each runs
// on a block of its own, and only its log entries join the caller's chain.
#pragma once

#include "base/utility/call.h"

namespace lumaris::access {

/// What such a call answered.
struct Reply {
    Code code = Code::Ok;
    const char* called = nullptr;
    u16 usAux = 0;
    uptr ulValue = 0;

    bool failed() const { return code != Code::Ok; }
    /// Success or a warning.
    bool done() const { return isDone(code); }

    Cause cause() const { return {called, code}; }

    template <typename T>
    T* valueAs() const
    {
        return LmsStatus{.ulValue = ulValue}.valueAs<T>();
    }

    /// Fails `call` with this code if it is one of `passed`, else with SystemFailure.
    Code report(Call& call, CodeSet passed, Site site) const
    {
        return call.passOn(code, passed, site, called);
    }
};

/// For an entry that ends with a status block.
template <typename Entry, typename... Args>
Reply ask(const char* name, Entry entry, LmsStatus* chain, Args... args)
{
    LmsStatus block = chainedTo(*chain);
    const Code code = entry(args..., &block);
    chain->ulLogEntry = block.ulLogEntry;
    return {code, name, block.usAux, block.ulValue};
}

/// For an entry that ends with the call tail.
template <typename Entry, typename... Args>
Reply askService(const char* name, Entry entry, LmsStatus* chain, Args... args)
{
    return ask(name, entry, chain, args..., kSynchronous, kNoNotify, u16{0});
}

} // namespace lumaris::access
