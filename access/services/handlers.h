// The content handlers that this process has loaded, and the way to their entries. A module is
// loaded, and an entry bound, when it is first needed; both then stay. Any thread may call.
#pragma once

#include "access/content_handler.h"
#include "access/reply.h"

namespace lumaris::access {

template <typename Function>
struct HandlerEntry {
    size_t slot;
    const char* name;
};

inline constexpr HandlerEntry<decltype(ccCreateClassObject)> kCreateEntry{0, "ccCreateClassObject"};
inline constexpr HandlerEntry<decltype(ccCatalogClassObject)> kCatalogEntry{1, "ccCatalogClassObject"};
inline constexpr HandlerEntry<decltype(ccDeleteClassObject)> kDeleteEntry{2, "ccDeleteClassObject"};
inline constexpr HandlerEntry<decltype(ccUncatalogClassObject)> kUncatalogEntry{3, "ccUncatalogClassObject"};
inline constexpr HandlerEntry<decltype(ccGetObjectPage)> kGetPageEntry{4, "ccGetObjectPage"};
inline constexpr HandlerEntry<decltype(ccPutObjectPage)> kPutPageEntry{5, "ccPutObjectPage"};
inline constexpr HandlerEntry<decltype(ccDeleteObjectPage)> kDeletePageEntry{6, "ccDeleteObjectPage"};
inline constexpr HandlerEntry<decltype(ccOpenClassObject)> kOpenEntry{7, "ccOpenClassObject"};
inline constexpr HandlerEntry<decltype(ccReopenClassObject)> kReopenEntry{8, "ccReopenClassObject"};
inline constexpr HandlerEntry<decltype(ccCloseClassObject)> kCloseEntry{9, "ccCloseClassObject"};
inline constexpr size_t kHandlerEntryCount = 10;

/// The address of an entry of the class's handler. Null after a failure, which is logged and
/// stored through `call`.
void* bindHandlerEntry(Call& call, u8 classId, size_t slot, const char* name);

/// Calls an entry for the worker `call`, which gets the entry's code but none of its results.
template <typename Function, typename... Args>
Reply callHandler(Call& call, u8 classId, HandlerEntry<Function> entry, Args... args)
{
    auto* function = reinterpret_cast<Function*>(bindHandlerEntry(call, classId, entry.slot, entry.name));
    if (!function)
        return {call.code(), entry.name};

    const Reply reply = ask(entry.name, function, call.status(), args...);
    if (isDone(reply.code))
        call.finish(reply.code);
    else
        call.passOn(reply.code, Site{}, entry.name);
    return reply;
}

} // namespace lumaris::access
