// Message-driven objects. An object is a chain of routers, each with an instance of its own; a message
// travels down the chain until one of them answers. Sending is a plain call, and an object has no lock:
// one thread at a time uses it. router.h helps to write a class.
#pragma once

#include "base/environment/error.h"

#include <array>
#include <memory>
#include <type_traits>

namespace lumaris {

struct OmObject;
struct OmRouterNode;
struct OmTask;

using OmRouter = EnvErrorValue (*)(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);

struct OmRouterNode {
    OmRouterNode* pNext = nullptr;
    OmRouterNode* pPrev = nullptr;
    const char* pszClass = nullptr;
    OmRouter pfnRouter = nullptr;
    uptr ulInstance = 0;
};

struct OmObject {
    OmRouterNode* pHead = nullptr;
    OmTask* pTask = nullptr;    // takes the messages posted to the object
    OmObject* pOwner = nullptr; // told of failed posted messages when there is no pFailTarget
    OmObject* pFailTarget = nullptr;
};

// A message number together with the types of its parameters, so that sender and router cannot disagree.
template <typename... Parameters>
struct OmMessage {
    static_assert(sizeof...(Parameters) <= 2);

    u16 number;

    constexpr operator u16() const { return number; }
};

inline constexpr OmMessage<OmObject*, EnvErrorValue> OMMSG_FAILED{0};
inline constexpr OmMessage<> OMMSG_TASKEND{2};
inline constexpr OmMessage<const char**, uptr*> OMMSG_QUERYCLASS{10}; // class name, instance
inline constexpr OmMessage<bool> OMMSG_FREEROUTERS{11};               // true: the whole chain
inline constexpr OmMessage<> OMMSG_DESTROY{12};
inline constexpr OmMessage<OmRouter> OMMSG_ADDROUTER{20};
inline constexpr OmMessage<OmRouter, OmRouterNode*> OMMSG_ADDROUTERBEFORE{21};
inline constexpr OmMessage<OmRouter, OmRouterNode*> OMMSG_ADDROUTERAFTER{22};
inline constexpr OmMessage<OmRouter, OmRouterNode*> OMMSG_REMOVEROUTER{23}; // null node: search by function

extern "C" {

// Makes an object whose chain holds only the default router. The first three arguments may be null.
EnvErrorValue OMCREATEOBJECT(OmTask* task, OmObject* owner, OmObject* failTarget, OmObject** ppObject);

EnvErrorValue OMDEFAULTRTR(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);
}

namespace env {

template <typename T>
uptr toParam(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uptr>(value);
    else
        return static_cast<uptr>(value);
}

template <typename T>
T fromParam(uptr value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(value); // NOLINT(performance-no-int-to-ptr): parameters carry pointers
    else
        return static_cast<T>(value);
}

// Hands a message to one router of the chain. Behind the last one it ends with success.
inline EnvErrorValue callRouter(OmObject* object, OmRouterNode* node, u16 message, uptr mp1, uptr mp2)
{
    return node ? node->pfnRouter(object, message, mp1, mp2, node) : 0;
}

template <typename... P>
EnvErrorValue sendFrom(OmObject* object, OmRouterNode* node, OmMessage<P...> message,
                       std::type_identity_t<P>... parameters)
{
    const std::array<uptr, 2> mp{toParam(parameters)...};
    return callRouter(object, node, message, mp[0], mp[1]);
}

template <typename... P>
EnvErrorValue send(OmObject* object, OmMessage<P...> message, std::type_identity_t<P>... parameters)
{
    return sendFrom(object, object->pHead, message, parameters...);
}

struct ObjectDeleter {
    void operator()(OmObject* object) const { send(object, OMMSG_DESTROY); }
};

using OwnedObject = std::unique_ptr<OmObject, ObjectDeleter>;

// Makes an object of one class. After a failure nothing is left of it.
inline EnvErrorValue createObject(OwnedObject& created, OmRouter router, OmObject* owner = nullptr)
{
    OmObject* raw = nullptr;
    ENV_TRY(OMCREATEOBJECT(nullptr, owner, nullptr, &raw));
    OwnedObject object{raw};
    ENV_TRY(send(raw, OMMSG_ADDROUTER, router));
    created = std::move(object);
    return 0;
}

} // namespace env
} // namespace lumaris
