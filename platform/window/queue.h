// A thread's link to the window layer: its anchor block, its message queue and its message loop. Needs no
// display.
//
// Everything here concerns the calling thread. Posting and sending are in window.h, and work from any thread,
// with or without an anchor block or a queue:
//
//     win::Window{hNotify}.post(usNotifyMsg, 0, pStatus);
//
// A thread that owns windows looks like this:
//
//     win::AnchorBlock anchor;
//     win::MessageQueue queue;
//     ... create windows ...
//     win::runMessageLoop();
#pragma once

#include "platform/window/message.h"

#include <functional>
#include <optional>

namespace lumaris::win {

enum class Error : u16 {
    None = 0,
    InvalidWindow = 0x7001,
    QueueExists,
    UnknownClass,
    CreationRefused,
    NoDisplay,
    NoSuchResource,
    InvalidArgument,
    ProfileFailure,
};

/// Why the calling thread's latest failed call failed.
Error lastError();

/// The calling thread's use of the layer. Anchor blocks nest freely, cannot fail, and leave the queue alone.
class AnchorBlock {
public:
    AnchorBlock();

    /// Never 0, and the same for all anchor blocks of one thread.
    u32 handle() const { return handle_; }

private:
    u32 handle_;
};

/// The handle of the anchor block that the window's thread has made, or 0 if it made none. The desktop, the
/// object window and a null window (which is what asking for the active frame gives while there is none)
/// belong to no thread, and stand for the calling thread's own.
u32 anchorBlockOf(Window window);

/// The calling thread's queue. It is never full. Its end destroys the windows that the thread still has.
class MessageQueue {
public:
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /// False, with Error::QueueExists, if the thread had a queue already. That one goes on working.
    explicit operator bool() const { return created_; }

    /// Posts to the thread itself, from any thread, while this object lives.
    bool post(MessageId id, Param first = {}, Param second = {}) const;

private:
    u32 thread_;
    bool created_;
};

/// Waits for the next message, serving other threads' sends meanwhile. False when that message is msg::kQuit,
/// which is then taken from the queue and left in `message`.
bool getMessage(Message& message);

/// Calls the window's procedure. A message to a dead window or to the thread itself answers 0.
Answer dispatch(const Message& message);

/// Gets and dispatches messages, and returns the quit message that ended it.
Message runMessageLoop();

/// A nested loop: dispatches messages until `done`, which is asked first and after everything that was
/// served. False if a quit message ended it early; that message stays queued for the outer loop.
bool dispatchUntil(const std::function<bool()>& done);

/// Dispatches whatever is ready and returns without waiting. A quit message stays queued.
void dispatchPending();

/// The first waiting posted message with that number for that window (null:
/// any). It stays in the queue.
std::optional<Message> peekMessage(Window window, MessageId id);

/// Posts msg::kQuit to the calling thread.
void postQuit();

/// Refuses, this once, the end of the host's session that a quit message announced.
void cancelShutdown();

} // namespace lumaris::win
