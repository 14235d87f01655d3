#include "access/services/open_objects.h"

#include "platform/kernel/scope.h"

namespace lumaris::access {

Claim::Claim(NodeRef node) : node_(std::move(node))
{
    if (!node_)
        return;
    turn_ = kernel::SemaphoreLock{node_->semObject};
    if (node_->closed)
        release();
}

bool OpenObjects::add(const DCBNode& node)
{
    // A handler may give a handle out again while the close of its last owner is still returning.
    if (claim(node.hClsObj))
        return false;
    const std::lock_guard lock{lock_};
    return nodes_.emplace(node.hClsObj, std::make_shared<DCBNode>(node)).second;
}

NodeRef OpenObjects::find(ClassObjectHandle handle)
{
    const std::lock_guard lock{lock_};
    const auto found = nodes_.find(handle);
    return found == nodes_.end() ? nullptr : found->second;
}

void OpenObjects::remove(const Claim& object)
{
    object->closed = true;
    const std::lock_guard lock{lock_};
    nodes_.erase(object->hClsObj);
}

void OpenObjects::forgetAll()
{
    const std::lock_guard lock{lock_};
    nodes_.clear();
}

OpenObjects& openObjects()
{
    static kernel::Immortal<OpenObjects> list;
    return *list;
}

} // namespace lumaris::access
