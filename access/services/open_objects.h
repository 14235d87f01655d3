// The class objects that this process has open. Any thread may use the list; a node's page numbers
// and mode belong to whoever has claimed it.
#pragma once

#include "access/class_object.h"
#include "platform/kernel/semaphore.h"

#include <map>
#include <memory>
#include <mutex>

namespace lumaris::access {

struct DCBNode {
    ClassObjectHandle hClsObj = 0;
    HOBJ hObj = 0;
    u32 ulPageCount = 0;
    u32 ulCurrentPage = 0; ///< 0 for none.
    u8 bClassId = 0;
    OpenMode bOpenMode = OpenMode::Update;

    /// Not a mutex: a page call takes it on the caller's thread and clears it on the worker's.
    kernel::RamSemaphore semObject;
    bool closed = false;

    bool hasPage(u32 page) const { return page >= 1 && page <= ulPageCount; }
};

/// Shared, so that a node outlives its close for those who are still waiting for their turn.
using NodeRef = std::shared_ptr<DCBNode>;

/// The right to work on an open object. It may be moved to another thread.
class Claim {
public:
    /// Waits for the object's turn. False for a null node, and for one that was closed meanwhile.
    explicit Claim(NodeRef node);

    explicit operator bool() const { return static_cast<bool>(turn_); }
    DCBNode* operator->() const { return node_.get(); }
    DCBNode& operator*() const { return *node_; }

    /// Lets the next call in. The node must not be used afterwards.
    void release() { turn_.unlock(); }

private:
    NodeRef node_;
    kernel::SemaphoreLock turn_;
};

class OpenObjects {
public:
    /// False when the handle is open already.
    bool add(const DCBNode& node);

    NodeRef find(ClassObjectHandle handle);
    Claim claim(ClassObjectHandle handle) { return Claim{find(handle)}; }

    void remove(const Claim& object);
    void forgetAll();

private:
    std::mutex lock_; ///< Never held while waiting for an object.
    std::map<ClassObjectHandle, NodeRef> nodes_;
};

OpenObjects& openObjects();

} // namespace lumaris::access
