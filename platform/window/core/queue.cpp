// Posting, sending, timers and message loops.
#include "platform/kernel/clock.h"
#include "platform/kernel/scope.h"
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

// Posts go first, since they finish what earlier input began. But no more than this in a row while other work
// waits.
constexpr int kMaxPostsInARow = 32;
constexpr i64 kMaxPostingMilliseconds = 200;
// A window may post to itself for ever, and dispatchPending must return.
constexpr int kMaxPending = 1000;

/// Gives up the lock while `work` runs.
template <typename Work>
void unlocked(Tree& tree, Work work)
{
    tree.lock().unlock();
    const kernel::ScopeExit relock{[&] { tree.lock().lock(); }};
    work();
}

void serveCall(Tree& tree, Mailbox& mailbox)
{
    Call& call = *mailbox.calls.front();
    mailbox.calls.pop_front();
    const kernel::ScopeExit answer{[&] {
        call.finished = true;
        tree.wake(*call.caller);
    }};
    call.ran = tree.find(call.window) != nullptr;
    if (call.ran)
        unlocked(tree, *call.work);
}

bool needsPainting(const Tree& tree, Window window)
{
    const Node& node = *tree.find(window);
    return !node.invalid.empty() && node.updateEnabled && !node.painting && tree.isShowing(window);
}

template <typename Timers>
auto earliest(Timers& timers)
{
    return std::min_element(timers.begin(), timers.end(),
                            [](const Timer& a, const Timer& b) { return a.due < b.due; });
}

bool hasOtherWork(const Tree& tree, const Mailbox& mailbox)
{
    const auto paintable = [&](Window window) { return needsPainting(tree, window); };
    return !mailbox.input.empty() || std::any_of(mailbox.toPaint.begin(), mailbox.toPaint.end(), paintable) ||
           (!mailbox.timers.empty() && earliest(mailbox.timers)->due <= kernel::ticks());
}

Step takeInput(Tree& tree, Mailbox& mailbox, Message& message)
{
    if (mailbox.input.empty())
        return Step::Nothing;
    const Input input = std::move(mailbox.input.front());
    mailbox.input.pop_front();
    if (input.action) {
        unlocked(tree, input.action);
        return Step::Served;
    }
    message = input.message;
    return routeInput(tree, message) ? Step::Got : Step::Served;
}

Step takePaint(Tree& tree, Mailbox& mailbox, Message& message)
{
    for (auto next = mailbox.toPaint.begin(); next != mailbox.toPaint.end();) {
        const Window window = *next;
        // One that is being painted waits its turn. Whatever makes another one paintable again puts it back.
        next = tree.find(window)->painting ? std::next(next) : mailbox.toPaint.erase(next);
        if (needsPainting(tree, window)) {
            message = {window, msg::kPaint};
            return Step::Got;
        }
    }
    return Step::Nothing;
}

Step takeTimer(Tree&, Mailbox& mailbox, Message& message)
{
    if (mailbox.timers.empty())
        return Step::Nothing;
    Timer& timer = *earliest(mailbox.timers);
    const i64 now = kernel::ticks();
    if (timer.due > now)
        return Step::Nothing;
    timer.due = now + timer.interval;
    message = {timer.window, msg::kTimer, timer.id};
    return Step::Got;
}

/// Input, painting and timers take turns, so that none of them starves another.
Step takeOtherWork(Tree& tree, Mailbox& mailbox, Message& message)
{
    constexpr std::array kSources{takeInput, takePaint, takeTimer};
    mailbox.postsInARow = 0;
    for (size_t tried = 0; tried < kSources.size(); ++tried) {
        mailbox.turn = (mailbox.turn + 1) % static_cast<int>(kSources.size());
        if (const Step step = kSources[mailbox.turn](tree, mailbox, message); step != Step::Nothing)
            return step;
    }
    return Step::Nothing;
}

bool isPostsTurn(const Tree& tree, Mailbox& mailbox)
{
    if (!hasOtherWork(tree, mailbox)) {
        mailbox.postsInARow = 0;
        return true;
    }
    if (mailbox.postsInARow++ == 0) {
        mailbox.postsSince = kernel::ticks();
        return true;
    }
    return mailbox.postsInARow <= kMaxPostsInARow &&
           kernel::ticks() - mailbox.postsSince < kMaxPostingMilliseconds;
}

void sleep(Tree& tree, Mailbox& mailbox)
{
    mailbox.waiting = true;
    if (mailbox.timers.empty()) {
        mailbox.changed.wait(tree.lock());
    } else {
        const i64 left = std::clamp<i64>(earliest(mailbox.timers)->due - kernel::ticks(), 0, INT32_MAX);
        const kernel::Deadline deadline{static_cast<kernel::Milliseconds>(left)};
        mailbox.changed.wait_for(tree.lock(), std::chrono::milliseconds{deadline.slice()});
    }
    mailbox.waiting = false;
}

Answer runProcedure(const Message& message)
{
    const WindowProc procedure = read(message.window, [](Node& node) {
        if (node.awaitsDestruction())
            return WindowProc{};
        ++node.running;
        return node.procedure;
    });
    if (!procedure)
        return 0;
    const kernel::ScopeExit returned{[&] {
        if (read(message.window, [](Node& node) { return --node.running == 0 && node.doomed; }))
            destroyDoomed();
    }};
    if (message.id != msg::kPaint)
        return procedure(message);
    // A handler that invalidates its own window, or shows a box, must not be entered again.
    const auto setPainting = [&](bool painting) {
        return read(message.window, [&](Node& node) { return std::exchange(node.painting, painting); });
    };
    const bool wasPainting = setPainting(true);
    const kernel::ScopeExit done{[&] { setPainting(wasPainting); }};
    return procedure(message);
}

std::vector<Window> ownWindows()
{
    Tree tree;
    const Mailbox* mailbox = &tree.ownMailbox();
    std::vector<Window> windows;
    for (const auto& [window, node] : tree->nodes) {
        if (node.mailbox == mailbox)
            windows.push_back(window);
    }
    // Oldest first, which puts parents before their children.
    std::sort(windows.begin(), windows.end());
    return windows;
}

} // namespace

bool core::hasWork(const Tree& tree, const Mailbox& mailbox)
{
    return !mailbox.calls.empty() || !mailbox.posted.empty() || hasOtherWork(tree, mailbox);
}

Step core::nextMessage(Message& message, Wait wait)
{
    Tree tree;
    Mailbox& mailbox = tree.ownMailbox();
    if (!mailbox.calls.empty()) {
        serveCall(tree, mailbox);
        return Step::Served;
    }
    if (!mailbox.posted.empty() && isPostsTurn(tree, mailbox)) {
        const Posted posted = mailbox.posted.front();
        message = posted.message;
        if (message.id == msg::kQuit)
            return Step::Quit;
        mailbox.posted.pop_front();
        // Its window died before taking it, so no procedure will free what it carries.
        const Node* node = tree.find(message.window);
        if (posted.drop && (!node || node->awaitsDestruction())) {
            unlocked(tree, [&] { posted.drop(message); });
            return Step::Served;
        }
        return Step::Got;
    }
    const Step step = takeOtherWork(tree, mailbox, message);
    if (step == Step::Nothing && wait == Wait::Yes && mailbox.posted.empty())
        sleep(tree, mailbox);
    return step;
}

void core::queueInput(const Tree& tree, Input input)
{
    const Node* node = tree.find(input.message.window);
    if (!node || !node->mailbox)
        return;
    std::deque<Input>& queue = node->mailbox->input;
    const bool replacesMove = input.message.id == msg::kPointerMove && !queue.empty() &&
                              queue.back().message.id == msg::kPointerMove &&
                              queue.back().message.window == input.message.window;
    if (replacesMove)
        queue.pop_back();
    queue.push_back(std::move(input));
    tree.wake(*node->mailbox);
}

void core::queueAction(Window window, std::function<void()> action)
{
    queueInput(Tree{}, {{window}, std::move(action)});
}

bool core::isOwnWindow(Window window)
{
    Tree tree;
    const Node* node = tree.find(window);
    return node && node->mailbox == &tree.ownMailbox();
}

AnchorBlock::AnchorBlock() : handle_(threadNumber())
{
    Tree{}.ownMailbox().anchored = true;
}

u32 anchorBlockOf(Window window)
{
    Tree tree;
    if (!window || isRoot(window)) {
        const Mailbox& own = tree.ownMailbox();
        return own.anchored ? threadNumber() : 0;
    }
    const Node* node = tree.find(window);
    if (!node || !node->mailbox || !node->mailbox->anchored)
        return 0;
    for (const auto& [thread, mailbox] : tree->mailboxes) {
        if (&mailbox == node->mailbox)
            return thread;
    }
    return 0;
}

MessageQueue::MessageQueue()
    : thread_(threadNumber()), created_(!std::exchange(Tree{}.ownMailbox().hasQueue, true))
{
    if (!created_)
        setLastError(Error::QueueExists);
}

MessageQueue::~MessageQueue()
{
    if (!created_)
        return;
    for (const Window window : ownWindows())
        window.destroy();

    std::deque<Posted> untaken;
    {
        Tree tree;
        Mailbox& mailbox = tree.ownMailbox();
        while (!mailbox.calls.empty())
            serveCall(tree, mailbox);
        untaken = std::exchange(mailbox.posted, {});
        mailbox.input.clear();
        mailbox.hasQueue = false;
    }
    for (const Posted& posted : untaken) {
        if (posted.drop)
            posted.drop(posted.message);
    }
}

bool MessageQueue::post(MessageId id, Param first, Param second) const
{
    const Tree tree;
    const auto found = tree->mailboxes.find(thread_);
    if (found == tree->mailboxes.end())
        return false;
    found->second.posted.push_back({{{}, id, first, second}});
    tree.wake(found->second);
    return true;
}

bool getMessage(Message& message)
{
    for (;;) {
        const Step step = nextMessage(message, Wait::Yes);
        if (step == Step::Quit) {
            Tree{}.ownMailbox().posted.pop_front();
            return false;
        }
        if (step == Step::Got && prepare(message))
            return true;
    }
}

Answer dispatch(const Message& message)
{
    return message.window ? message.window.send(message) : Answer{};
}

Message runMessageLoop()
{
    Message message;
    while (getMessage(message))
        dispatch(message);
    return message;
}

bool dispatchUntil(const std::function<bool()>& done)
{
    while (!done()) {
        Message message;
        const Step step = nextMessage(message, Wait::Yes);
        if (step == Step::Quit)
            return false;
        if (step == Step::Got && prepare(message))
            dispatch(message);
    }
    return true;
}

void dispatchPending()
{
    for (int count = 0; count < kMaxPending; ++count) {
        Message message;
        const Step step = nextMessage(message, Wait::No);
        if (step == Step::Quit || step == Step::Nothing)
            return;
        if (step == Step::Got && prepare(message))
            dispatch(message);
    }
}

std::optional<Message> peekMessage(Window window, MessageId id)
{
    Tree tree;
    for (const Posted& posted : tree.ownMailbox().posted) {
        if (posted.message.id == id && (!window || posted.message.window == window))
            return posted.message;
    }
    return std::nullopt;
}

void postQuit()
{
    Tree{}.ownMailbox().posted.push_back({{{}, msg::kQuit}});
}

void cancelShutdown()
{
    Tree { } -> sessionEndCancelled = true; }

bool Window::post(MessageId id, Param first, Param second) const
{
    return post({*this, id, first, second}, nullptr);
}

bool Window::post(const Message& message) const
{
    return post(message, nullptr);
}

bool Window::post(const Message& message, Drop drop) const
{
    const Message addressed{*this, message.id, message.first, message.second};
    {
        const Tree tree;
        if (const Node* node = tree.find(*this); node && node->mailbox) {
            node->mailbox->posted.push_back({addressed, drop});
            tree.wake(*node->mailbox);
            return true;
        }
    }
    setLastError(Error::InvalidWindow);
    if (drop)
        drop(addressed);
    return false;
}

Answer Window::send(MessageId id, Param first, Param second) const
{
    const Message message{*this, id, first, second};
    Answer answer;
    call([&] { answer = runProcedure(message); });
    return answer;
}

Answer Window::send(const Message& message) const
{
    return send(message.id, message.first, message.second);
}

bool Window::call(const std::function<void()>& work) const
{
    Tree tree;
    const Node* node = tree.find(*this);
    if (!node || !node->mailbox) {
        setLastError(Error::InvalidWindow);
        return false;
    }
    Mailbox& own = tree.ownMailbox();
    if (node->mailbox == &own) {
        tree.lock().unlock();
        work();
        return true;
    }

    Call call{*this, &work, &own};
    node->mailbox->calls.push_back(&call);
    tree.wake(*node->mailbox);
    while (!call.finished) {
        if (own.calls.empty())
            own.changed.wait(tree.lock());
        else
            serveCall(tree, own);
    }
    return call.ran;
}

bool Window::startTimer(u16 id, std::chrono::milliseconds interval) const
{
    stopTimer(id);
    const Tree tree;
    const Node* node = tree.find(*this);
    if (!node || !node->mailbox)
        return false;
    const i64 period = std::max<i64>(interval.count(), 1);
    node->mailbox->timers.push_back({*this, id, period, kernel::ticks() + period});
    tree.wake(*node->mailbox);
    return true;
}

void Window::stopTimer(u16 id) const
{
    const Tree tree;
    if (const Node* node = tree.find(*this); node && node->mailbox)
        std::erase_if(node->mailbox->timers, [&](const Timer& t) { return t.window == *this && t.id == id; });
}

} // namespace lumaris::win
