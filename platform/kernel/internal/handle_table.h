// The process's table of open files and pipe ends. A call keeps its entry alive while it runs, so a
// close on another thread never pulls a descriptor from under it.
#pragma once

#include "platform/kernel/handle.h"

#include <memory>
#include <vector>

namespace lumaris::kernel {

class OpenThing {
public:
    virtual ~OpenThing() = default;
    /// Its handle is being closed; what the close answers. It has left the table already.
    virtual Error close() { return Error::None; }
    /// Its handle was closed while another thread is still in a call on it.
    virtual void interrupt() {}
};

Result<Handle> addHandle(std::shared_ptr<OpenThing> thing);
/// For an end that the process inherited.
void addHandleAs(Handle handle, std::shared_ptr<OpenThing> thing);
std::shared_ptr<OpenThing> findThing(Handle handle);
std::vector<std::pair<Handle, std::shared_ptr<OpenThing>>> allHandles();

/// Null when the handle is not open, or is of another kind.
template <typename Kind>
std::shared_ptr<Kind> findHandle(Handle handle)
{
    // Shares the entry's count rather than taking a second one: a file call runs through here each time.
    std::shared_ptr<OpenThing> thing = findThing(handle);
    Kind* kind = dynamic_cast<Kind*>(thing.get());
    return kind ? std::shared_ptr<Kind>{std::move(thing), kind} : nullptr;
}

} // namespace lumaris::kernel
