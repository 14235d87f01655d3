#include "base/environment/object.h"

#include "base/environment/block.h"

namespace lumaris {
namespace {

using env::fromParam;
using env::toParam;

constexpr env::Module kModule{"OM"};
constexpr const char* kDefaultClassName = "OmDefault";

// Whether a new router is shown its node when it is asked for its class.
enum class ShowNode : u8 { No, Yes };

EnvErrorValue makeNode(env::Owned<OmRouterNode>& node, OmObject* object, OmRouter router, ShowNode show)
{
    ENV_TRY(env::create(node, kModule));
    node->pfnRouter = router;
    return router(object, OMMSG_QUERYCLASS, toParam(&node->pszClass), toParam(&node->ulInstance),
                  show == ShowNode::Yes ? node.get() : nullptr);
}

// Makes neighbours of two nodes; null stands for either end of the chain.
void join(OmObject& object, OmRouterNode* previous, OmRouterNode* next)
{
    (previous ? previous->pNext : object.pHead) = next;
    if (next)
        next->pPrev = previous;
}

EnvErrorValue addRouter(OmObject& object, u16 message, OmRouter router, OmRouterNode* neighbour)
{
    env::Owned<OmRouterNode> node;
    ENV_TRY(makeNode(node, &object, router, message == OMMSG_ADDROUTERBEFORE ? ShowNode::No : ShowNode::Yes));

    OmRouterNode* previous = nullptr;
    if (message != OMMSG_ADDROUTER)
        previous = message == OMMSG_ADDROUTERBEFORE ? neighbour->pPrev : neighbour;
    join(object, node.get(), previous ? previous->pNext : object.pHead);
    join(object, previous, node.release());
    return 0;
}

OmRouterNode* findRouter(const OmObject& object, OmRouter router)
{
    OmRouterNode* node = object.pHead;
    while (node && node->pfnRouter != router)
        node = node->pNext;
    return node;
}

EnvErrorValue removeRouter(OmObject& object, OmRouter router, OmRouterNode* given)
{
    const env::Owned<OmRouterNode> node{given ? given : findRouter(object, router)};
    if (!node)
        return kModule.fail(env::kNotFound);
    join(object, node->pPrev, node->pNext);
    node->pPrev = nullptr;
    node->pNext = nullptr;
    return env::sendFrom(&object, node.get(), OMMSG_FREEROUTERS, false);
}

// The routers in front have each freed their instance on the message's way here.
EnvErrorValue freeNodesBefore(OmObject& object, OmRouterNode& last)
{
    object.pHead = &last;
    while (OmRouterNode* node = last.pPrev) {
        last.pPrev = node->pPrev;
        ENV_TRY(env::freeBlock(node, kModule));
    }
    return 0;
}

EnvErrorValue destroy(OmObject* object)
{
    ENV_TRY(env::send(object, OMMSG_FREEROUTERS, true));
    ENV_TRY(env::freeBlock(object->pHead, kModule));
    return env::freeBlock(object, kModule);
}

} // namespace

EnvErrorValue OMCREATEOBJECT(OmTask* task, OmObject* owner, OmObject* failTarget, OmObject** ppObject)
{
    env::Owned<OmRouterNode> node;
    ENV_TRY(kModule.relay(makeNode(node, nullptr, OMDEFAULTRTR, ShowNode::Yes)));
    env::Owned<OmObject> object;
    ENV_TRY(kModule.relay(env::create(object, kModule, nullptr, task, owner, failTarget)));
    object->pHead = node.release();
    *ppObject = object.release();
    return 0;
}

EnvErrorValue OMDEFAULTRTR(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    switch (message) {
    case OMMSG_QUERYCLASS:
        *fromParam<const char**>(mp1) = kDefaultClassName;
        *fromParam<uptr*>(mp2) = 0;
        return 0;
    case OMMSG_FREEROUTERS:
        return mp1 == 0 ? 0 : kModule.relay(freeNodesBefore(*object, *node));
    case OMMSG_DESTROY:
        return kModule.relay(destroy(object));
    case OMMSG_ADDROUTER:
    case OMMSG_ADDROUTERBEFORE:
    case OMMSG_ADDROUTERAFTER:
        return kModule.relay(
            addRouter(*object, message, fromParam<OmRouter>(mp1), fromParam<OmRouterNode*>(mp2)));
    case OMMSG_REMOVEROUTER:
        return kModule.relay(removeRouter(*object, fromParam<OmRouter>(mp1), fromParam<OmRouterNode*>(mp2)));
    case OMMSG_TASKEND:
        return 0;
    default:
        return env::callRouter(object, node->pNext, message, mp1, mp2);
    }
}

} // namespace lumaris
