// The end of a list window in a test: the machine and the process must outlive the list's thread.
#pragma once

#include "platform/kernel/ids.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"

namespace lumaris::test {

/// Destroys the list's frame and waits until the list's thread has ended too: it may still be opening an
/// item, and it joins the helper thread of that open only then. True at once for a dead list.
inline bool endList(const win::Driver& driver, win::Window list)
{
    kernel::ThreadId thread = 0;
    if (!list.call([&] { thread = kernel::currentThreadId(); }))
        return true;
    win::Frame::around(list).destroy();
    return driver.waitUntil([&] { return !list.alive() && !kernel::isThreadAlive(thread); });
}

} // namespace lumaris::test
