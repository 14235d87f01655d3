/*
 * Carries messages from the posting thread to the thread that dispatches for a task. `OMPOSTMSG`
 * queues a message with its object's task; `OMDISPATCHMSGS`, run by the task's own thread or by a
 * caller, takes it out and calls the object's router chain. The anchor lists its tasks, linked and
 * unlinked under its mutex. Stopping a task closes the queue, waits for the dispatch thread to
 * end, and only then unlinks and deletes the task.
 */
#include "base/environment/task.h"

#include "base/environment/message_queue.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/thread.h"

namespace lumaris {

struct OmTask {
    OmTask* pNextTask = nullptr;
    OmAnchor* pAnchor = nullptr;
    env::OmMsgQueue queue;
    kernel::RamSemaphore semStop; // set for as long as the dispatch thread runs
    kernel::Thread thread;        // last, so that it is joined before the rest goes
};

struct OmAnchor {
    bool fOwnMemory = false;
    std::mutex mutex;
    OmTask* pFirstTask = nullptr;
};

namespace {

constexpr env::Module kModule{"OM"};
constexpr u16 kDefaultQueueSlots = 20;
constexpr u32 kStackSizeLimit = 0x10000;
constexpr kernel::Milliseconds kStopTimeout = 10'000;

void link(OmTask& task)
{
    const std::scoped_lock lock{task.pAnchor->mutex};
    task.pNextTask = std::exchange(task.pAnchor->pFirstTask, &task);
}

bool unlink(OmTask& task)
{
    const std::scoped_lock lock{task.pAnchor->mutex};
    // Walks the links rather than the tasks, so that the first task is taken out like any other.
    for (OmTask** link = &task.pAnchor->pFirstTask; *link; link = &(*link)->pNextTask) {
        if (*link == &task) {
            *link = task.pNextTask;
            return true;
        }
    }
    return false;
}

EnvErrorValue startDispatchThread(OmTask& task)
{
    // Set before the thread starts: done afterwards, it could undo the `clear` of a thread that
    // had already finished, and a stop would wait in vain.
    task.semStop.set();
    auto thread = kernel::Thread::start([&task] {
        // A failure that nobody could be told of is recorded, and must not end the task.
        while (kModule.relay(OMDISPATCHMSGS(&task)) != 0) {
        }
        task.semStop.clear();
    });
    if (!thread)
        return kModule.failSystem(env::kSystemFailure, toNumber(thread.error()));
    task.thread = std::move(*thread);
    return 0;
}

EnvErrorValue deliver(const env::OmMsgSlot& message)
{
    OmObject* target = message.pTarget;

    // The message may well destroy its target.
    OmObject* toTell = target->pFailTarget ? target->pFailTarget : target->pOwner;
    const EnvErrorValue result =
        kModule.relay(env::callRouter(target, target->pHead, message.usMsg, message.ulMp1, message.ulMp2));
    if (result == 0 || !toTell)
        return result;
    // A failure that was sent on counts as handled, whatever the send returns, so dispatching
    // continues.
    env::send(toTell, OMMSG_FAILED, target, result);
    return 0;
}

} // namespace

EnvErrorValue OMINIT(u16 ownMemory, OmAnchor** ppAnchor)
{
    if (ownMemory != 0)
        ENV_TRY(kModule.relay(MEMINIT()));
    env::Owned<OmAnchor> anchor;
    ENV_TRY(kModule.relay(env::create(anchor, kModule, ownMemory != 0)));
    *ppAnchor = anchor.release();
    return 0;
}

EnvErrorValue OMTERM(OmAnchor** ppAnchor)
{
    // Each pass removes the head of the list. If a task cannot be stopped, the anchor and the
    // remaining tasks stay.
    while (OmTask* task = (*ppAnchor)->pFirstTask)
        ENV_TRY(kModule.relay(OMDESTROYTASK(&task)));

    const bool ownMemory = (*ppAnchor)->fOwnMemory;
    env::RecordDeleter{}(std::exchange(*ppAnchor, nullptr));
    if (ownMemory)
        MEMTERM();
    return 0;
}

EnvErrorValue OMCREATETASK(OmAnchor* anchor, u16 passive, i16, u32 stackSize, u16 queueSlots, OmTask** ppTask)
{
    if (stackSize >= kStackSizeLimit)
        return kModule.fail(env::kBadTask);

    env::Owned<OmTask> task;
    ENV_TRY(kModule.relay(env::create(task, kModule)));
    task->pAnchor = anchor;
    // A dispatch thread takes from the queue at once, so the slots must exist before it starts.
    ENV_TRY(kModule.relay(task->queue.allocate(queueSlots != 0 ? queueSlots : kDefaultQueueSlots)));
    if (passive == 0)
        ENV_TRY(startDispatchThread(*task));
    // Linked last, so a task that failed to start never shows in the anchor's list.
    link(*task);
    *ppTask = task.release();
    return 0;
}

EnvErrorValue OMDESTROYTASK(OmTask** ppTask)
{
    OmTask* task = *ppTask;
    if (!task)
        return kModule.fail(env::kBadTask);

    task->queue.close();
    // On a timeout the task stays linked and `*ppTask` keeps its value, as the thread may still be
    // using the task.
    if (const kernel::Error error = task->semStop.wait(kStopTimeout); failed(error))
        return kModule.failSystem(env::kSystemFailure, toNumber(error));
    if (!unlink(*task))
        return kModule.fail(env::kBadTask);
    env::RecordDeleter{}(std::exchange(*ppTask, nullptr));
    return 0;
}

EnvErrorValue OMPOSTMSG(OmObject* object, u16 message, uptr mp1, uptr mp2)
{
    if (!object->pTask)
        return kModule.fail(env::kNotFound);
    return kModule.relay(object->pTask->queue.post({object, message, mp1, mp2}));
}

EnvErrorValue OMDISPATCHMSGS(OmTask* task)
{
    if (!task)
        return kModule.fail(env::kBadTask);
    // A message whose delivery fails has already left the queue, so another call goes on with the
    // one after it.
    while (const auto message = task->queue.take())
        ENV_TRY(deliver(*message));
    return 0;
}

} // namespace lumaris
