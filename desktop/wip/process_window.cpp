// The Process window: an invisible child of a list window that takes the list's work-in-process
// commands, opens their dialogs on the list's thread and runs each operation on a worker of its own.
#include "desktop/wip/process_window.h"

#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/activity_log.h"
#include "desktop/wip/dialogs.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/item_questions.h"
#include "desktop/wip/operations.h"
#include "desktop/wip/process_manager.h"
#include "desktop/wip/selection.h"
#include "outside/desktop-common/profile.h"
#include "outside/list-window/list_menus.h"
#include "platform/window/queue.h"

#include <mutex>

namespace lumaris::wip {
namespace {

using Holder = std::shared_ptr<ProcessBlock>;

// The longest that close holds the list's thread for a worker. A worker that takes longer is left
// running, and then releases the selection itself.
constexpr kernel::Milliseconds kCloseWait = 10'000;
constexpr u16 kCloseTimer = 1;
// Each tick puts a message in the queue, so the wait in close looks at its condition again even
// when nothing else arrives.
constexpr std::chrono::milliseconds kCloseTick{50};
constexpr u16 kOneWorker = 1;

// The window's data is a pointer to a shared_ptr on the heap, not to the block. It is null until
// WIPCREATEPROCESSMGR stores it and again once destroy has run.
Holder* holderOf(win::Window window)
{
    return window.data<Holder>();
}

// Takes the holder by value, so the block stays alive even when the window is destroyed while the
// operation runs.
void worker(Holder block)
{
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    ErrorChain chain = 0;
    const auto name = operationName(block->command);
    // If either is missing, no operation runs, but the clean-up below still does. Otherwise busy
    // would stay raised and later commands would wait for good.
    if (queue && name) {
        const ScopedHelp help{block->window, &chain};
        ErrorLog log{fn::kWorker, &chain};
        if (!help)
            log.failure(12, called::kLibHelpAttach);

        std::vector<ItemResultEntry> results;
        const Outcome outcome =
            runOperation(block->command, *block, OwnerLink::of(block->owner), results, &chain);
        if (outcome == Outcome::Failed)
            log.failure(name->sequence, {name->function, toNumber(outcome)})
                .box(block->owner, name->failure, name->failure, {toNumber(outcome)});
        // The results go to the list after a failure too, so it still hears of the items that were
        // dealt with before it.
        postItemResults(block->owner, results);
    }
    // The order matters. While busy is not 0, close and destroy leave the selection alone, so it
    // must be emptied before the count drops, or two threads could clear the same vectors. The
    // posted message comes last and wakes a window thread that waits for either change.
    block->releaseSelection();
    --block->busy;
    block->window.post(msg::kWorkerEnded);
}

// Runs on the window's thread: waits for the command before it, lets the user choose in a dialog
// where the command has one, and leaves the operation to a worker. Each check comes after a wait
// or a dialog, because both serve messages that can change the block.
void startCommand(win::Window window, u16 command)
{
    const Holder block = blockOf(window);
    if (!block)
        return;
    // A command that comes while another runs has no selection of its own: the running one holds the
    // block until it ends, and then releases the selection.
    awaitRunningCommand(*block);
    // The states must match the ids one for one, since both are read by the same index. Three ids
    // with two states are refused, and so is the empty block that a finished command leaves
    // behind.
    const auto holdsSelection = [&] { return block->count() != 0 && block->items.size() == block->count(); };
    if (!holdsSelection())
        return;
    block->window = window;
    block->command = command;

    if (const auto dialog = dialogFor(command, *block)) {
        ErrorChain chain = 0;
        const int ended = runDesktopDialog(dialog->id, dialog->procedure, block->owner, block.get());
        // Only the dialog's goId lets the command go on. The two failure codes are logged and
        // shown, and any other result counts as a cancel.
        if (ended != dialog->goId) {
            if (ended == kDialogInitFailed || ended == win::kDialogFailed) {
                const auto name = operationName(command);
                ErrorLog log{fn::kCommand, &chain};
                log.failure(2, {called::kRunDialog, ended}, name->failure)
                    .box(block->owner, name->failure, name->failure);
            } else if (block->busy == 0) {
                block->releaseSelection();
            }
            return;
        }
        // The dialog runs on this thread, so the window may have been closed meanwhile, which releases the
        // selection, or destroyed, whose message comes only once this command returns.
        if (!window.alive() || !holdsSelection()) {
            if (block->busy == 0)
                block->releaseSelection();
            return;
        }
    }
    ErrorChain chain = 0;
    startWorker(block, fn::kCommand, &chain);
}

// Needs only the ids, so unlike startCommand it does not ask for matching item states. It starts
// no worker itself: openLogs is called on this thread.
void openLogsOfSelection(win::Window window, u16 command)
{
    const Holder block = blockOf(window);
    if (!block)
        return;
    awaitRunningCommand(*block);
    if (block->count() == 0)
        return;
    block->window = window;
    block->command = command;
    ErrorChain chain = 0;
    openLogs(*block, command == listmenu::kActivityLogIfAvailable, &chain);
}

// Clearing semStop only asks the worker to stop, so the wait follows. It serves messages instead
// of blocking, since the worker may need an answer from the list, whose window lives on this
// thread.
void close(win::Window window, ProcessBlock& block)
{
    if (block.busy != 0) {
        block.semStop.clear();
        const kernel::Deadline deadline{kCloseWait};
        window.startTimer(kCloseTimer, kCloseTick);
        // Ends at whichever comes first. A worker that stops after 3 seconds ends the wait then;
        // one that does not stop ends it at 10 seconds with busy still above 0, and the release
        // below is skipped.
        win::dispatchUntil([&] { return block.busy == 0 || deadline.expired(); });
        window.stopTimer(kCloseTimer);
    }
    closeAllLogs(block.owner);
    // A worker that is still running keeps the selection, and releases it when it ends.
    if (block.busy == 0)
        block.releaseSelection();
}

void destroy(win::Window window)
{
    // Deletes only the window's own reference. The block goes with it unless a worker or a caller
    // of blockOf still holds another. The pointer is null when creation failed before the data was
    // stored.
    const std::unique_ptr<Holder> holder{holderOf(window)};
    // Messages that still reach the window after this find no block, instead of a deleted holder.
    window.setWord(0, nullptr);
    if (holder && (*holder)->busy == 0)
        (*holder)->releaseSelection();
}

/// A menu that carries work-in-process items opens. A failure is shown by a posted message, not while
/// the menu is being initialised.
win::Answer menuOpening(win::Window window, const win::Message& message)
{
    const Holder block = blockOf(window);
    if (!block)
        return 0;
    block->window = window;
    ErrorChain chain = 0;
    const Refresh answer = initMenu(*block, message.first.low(), message.second.as<win::Window>(), &chain);
    if (answer == Refresh::Failed) {
        ErrorLog log{fn::kWindow, &chain};
        log.failure(2, fn::kMenuStates, kMenuStatesFailed);
        // The chain travels in the message because the local one ends with this function. The
        // kMenuFailed case hands it to the error box.
        window.post(msg::kMenuFailed, chain);
    }
    return toNumber(answer);
}

void saveLogPlacementCommand(win::Window window)
{
    const Holder block = blockOf(window);
    if (!block)
        return;
    ErrorChain chain = 0;
    if (!saveLogPlacement(*block, &chain)) {
        ErrorLog log{fn::kWindow, &chain};
        log.failure(4, fn::kSavePlacement, kPlacementFailed);
    }
}

win::Answer processProc(const win::Message& message)
{
    const win::Window window = message.window;
    switch (message.id) {
    case win::msg::kDestroy:
        destroy(window);
        return win::defaultProc(message);
    case win::msg::kInitMenu:
        return menuOpening(window, message);
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == listmenu::kSaveLogPlacement) {
            saveLogPlacementCommand(window);
            return 0;
        }
        return win::defaultProc(message);
    case listmenu::kCheckIn:
    case listmenu::kCheckOut:
    case listmenu::kForward:
    case listmenu::kPend:
    case listmenu::kActivate:
    case listmenu::kSetPriority:
    case listmenu::kRemoveFromWorkbasket:
    case listmenu::kStartWorkflow:
    case listmenu::kChangeWorkflow:
    case listmenu::kRemoveFromWorkflow:
    case listmenu::kCompleteWorkflow:
        // The message number is itself the command. It is kept in the block, where the worker
        // looks up the operation by it.
        startCommand(window, static_cast<u16>(message.id));
        return 0;
    case listmenu::kActivityLog:
    case listmenu::kActivityLogIfAvailable:
        openLogsOfSelection(window, static_cast<u16>(message.id));
        return 0;
    // The message carries an index into the selection, which may have been released by the time it
    // is handled. Index 2 with a count of 0 is dropped here instead of being read past the end.
    case msg::kItemGone:
        if (const Holder block = blockOf(window); block && message.first.value() < block->count())
            noticeItemGone(*block, OwnerLink::of(block->owner), block->id(message.first.value()));
        return 0;
    case msg::kMenuFailed:
        if (const Holder block = blockOf(window))
            ErrBox(block->owner, kMenuStatesFailed, win::box::kError, kMenuStatesFailed,
                   message.first.as<ErrorChain>());
        return 0;
    case DOCWIN_QUERYSTATE: {
        const Holder block = blockOf(window);
        return makeReply(block && block->busy != 0 ? WindowState::Busy : WindowState::Unchanged);
    }
    // This stops the work and empties the block but does not destroy the window, which can take a
    // new selection at the next menu.
    case DOCWIN_CLOSE:
        if (const Holder block = blockOf(window))
            close(window, *block);
        return makeReply(WindowState::Unchanged);
    // These have nothing to do. Their arrival is what matters, as it makes a waiting dispatchUntil
    // test its condition.
    case msg::kWorkerEnded:
    case win::msg::kTimer:
        return 0;
    default:
        return win::defaultProc(message);
    }
}

// Registers the class once for the process. The lock keeps two threads that create windows at the
// same time from both registering it, and a failed attempt leaves the flag false, so the next call
// tries again.
bool registerProcessClass()
{
    static std::mutex lock;
    static bool registered = false;
    const std::scoped_lock held{lock};
    if (!registered)
        registered = win::registerClass(kWindowClass, {processProc, win::style::kSizeRedraw, 4});
    return registered;
}

} // namespace

// Watches semStop and not busy: startWorker sets it and releaseSelection clears it. With nothing
// running it is clear, and the call has nothing to wait for.
void awaitRunningCommand(const ProcessBlock& block)
{
    // Sends to this thread are served meanwhile, so a worker that asks the list is not blocked.
    win::dispatchUntil([&] { return !block.semStop.isSet(); });
}

// The class is checked before the data is read, because another class's data would not be a
// Holder. The caller gets its own reference, which keeps the block valid through a dialog or a
// wait in which the window is destroyed.
Holder blockOf(win::Window process)
{
    if (process.className() != kWindowClass)
        return nullptr;
    const Holder* holder = holderOf(process);
    return holder ? *holder : nullptr;
}

bool startWorker(const Holder& block, StringId function, ErrorChain* chain)
{
    awaitRunningCommand(*block);
    // The semaphore and the count are raised before the thread starts, since the worker undoes
    // both when it ends. A quick worker that lowered busy from 0 first would wrap it to 65535.
    // When the thread does not start, both are undone below.
    block->semStop.set();
    block->busy += kOneWorker;
    if (StartThread(worker, kWorkerStack, block) == kNoThread) {
        block->busy -= kOneWorker;
        ErrorLog log{function, chain};
        log.failure(1, called::kStartThread, kThreadFailed).box(block->owner, kWorkerFailed);
        block->releaseSelection();
        return false;
    }
    return true;
}

OwnerLink OwnerLink::of(win::Window list)
{
    return {
        .window = list,
        .ask =
            [list](StringId message, u32 style, win::WindowId help, const std::vector<std::string>& inserts) {
                // The box takes five inserts. With two given, the third to fifth are empty; a
                // sixth would be dropped.
                const auto insert = [&](size_t i) { return i < inserts.size() ? inserts[i] : std::string{}; };
                return MsgBox(list, message, style, help,
                              {insert(0), insert(1), insert(2), insert(3), insert(4)});
            },
        .describe = [list](const ItemId& id) { return describeItem(list, id); },
        .report = [list](std::vector<ItemResultEntry> entries) { postItemResults(list, entries); },
        .exitRecord = [list](const ItemId& id) { return queryExitRecord(list, id); },
    };
}

} // namespace lumaris::wip

namespace lumaris {

using namespace wip;

// From the second step on, a failure destroys the window again, so the caller gets either a window
// with a complete block or null. The data is stored last, and messages that arrive before that
// find no block.
win::Window WIPCREATEPROCESSMGR(win::Window owner, u16 usUserNumber, ErrorChain* pChain)
{
    const win::AnchorBlock anchor;
    ErrorLog log{fn::kCreate, pChain};
    if (!registerProcessClass())
        return log.failure(1, {called::kRegisterClass, win::lastError()}, kRegisterFailed)
            .answer(win::Window{});

    const win::Window window =
        win::createWindow({.className = kWindowClass, .parent = owner, .owner = owner, .behind = true});
    if (!window)
        return log.failure(2, {called::kCreateWindow, win::lastError()}, kCreateFailed).answer(win::Window{});

    auto block = std::make_shared<ProcessBlock>();
    block->window = window;
    block->owner = owner;
    block->usUserNumber = usUserNumber;
    // Items that nobody holds may carry "0" as their holder. An empty text for user 0 keeps
    // heldByUser from taking those as checked out by this user.
    block->userText = usUserNumber == 0 ? std::string{} : std::to_string(usUserNumber);

    i32 level = 0;
    if (!LibProfileReadNum(profile::userSection(usUserNumber), profile::Name::AccessLevel, level,
                           log.chain())) {
        window.destroy();
        return log.failure(5, fn::kUserLevel).answer(win::Window{});
    }
    // Only level 1 is limited: 1 gives false, while 0 or 2 gives true.
    block->userLevel = level != 1;

    block->library = Library::acquire(log.chain());
    if (!block->library) {
        window.destroy();
        log.failure(3, fn::kSetUp).box(owner, kSetUpFailed, kSetUpFailed);
        return {};
    }

    // The window can store only a plain pointer, so the shared_ptr itself goes on the heap. The
    // unique_ptr frees it if storing fails; after the release below, destroy is what deletes it.
    auto holder = std::make_unique<Holder>(std::move(block));
    if (!window.setWord(0, holder.get())) {
        window.destroy();
        return log.failure(4, called::kSetWindowData).answer(win::Window{});
    }
    holder.release();
    return window;
}

} // namespace lumaris

using namespace lumaris;
using namespace lumaris::wip;

win::Answer PROCESSWNDPROC(const win::Message& message)
{
    return processProc(message);
}
