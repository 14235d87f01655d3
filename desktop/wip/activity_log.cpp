// Activity logs. A log asks the item manager for the item's history with a posted notice; until it comes,
// the log is pending and keeps its Process window busy, and its status block and busy record live.
#include "desktop/wip/activity_log.h"

#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/item_scopes.h"
#include "desktop/common/mdi_calls.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/history_text.h"
#include "desktop/wip/ids.h"
#include "desktop/wip/item_questions.h"
#include "desktop/wip/process_window.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/text.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"

namespace lumaris::wip {

// Gives back one share of the busy count. Declared this early because the notice and destroy
// handlers below call it before its definition.
void requestEnded(ProcessBlock& process, ErrorChain* chain);

namespace {

// Offset in the client's window words at which the pointer to its LogBlock is kept.
constexpr unsigned kBlockWord = 4;
constexpr u16 kBusyTimer = 1;
/// Wakes a close that waits for the log's history request.
constexpr u16 kCloseWaitTimer = 2;
constexpr std::string_view kPlacementKey = "ACTLOG";
/// The name under which a log keeps its place when its list shows no container.
constexpr std::string_view kNoContainer = "dummy";
// The longest that closeAllLogs waits for one log. The limit starts anew for each log, so three
// stuck requests can hold a close for about 30 seconds.
constexpr kernel::Milliseconds kRequestWait = 10'000;
constexpr std::chrono::milliseconds kWaitTick{50};

/// The text covers the client, with its border just outside it.
void fitText(const win::MultiLineField& text, win::Size client)
{
    // A client of 300 by 200 gets a field of 302 by 202 that starts at -1, -1, so one pixel lies
    // outside on each side.
    text.place({-1, -1, client.width + 2, client.height + 2});
}

/// What a history request needs until its notice has come.
struct Request {
    // The item manager fills this in after OIMLISTHISTORY has returned, so its address must not
    // change while the request runs. That is why Request lives on the heap.
    LmsStatus status;
    BusyPtr busy;
};

// State of one log window. openRequest owns it until the frame exists; from then on the window
// does, and destroyLog deletes it. `pending` only decides whether a close is refused, while
// `request` tells whether a share of the process's busy count is still out. A log can therefore be
// destroyed with `pending` false and `request` still set.
struct LogBlock {
    u16 usUserNumber = 0;
    win::Window owner;
    ItemId id;
    unsigned cascade = 0;
    size_t selected = 0;
    // Shared, so that the library texts and the counters stay reachable for a log that outlives
    // the command that opened it.
    std::shared_ptr<ProcessBlock> process;
    win::MultiLineField text;
    bool reused = false;
    u16 mode = 0;
    bool pending = false;
    std::unique_ptr<Request> request;
};

// Null until createLog has stored the block and again once destroyLog has cleared it, so message
// handlers must test the result.
LogBlock* logOf(win::Window client)
{
    return client.data<LogBlock>(kBlockWord);
}

win::Frame frameOf(win::Window client)
{
    return win::Frame{client.parent()};
}

/// Ends a log that the library closes itself; it is no longer pending, so nothing can refuse it.
void closeLog(win::Window client)
{
    if (LogBlock* log = logOf(client))
        log->pending = false;
    frameOf(client).destroy();
}

/// The name under which the list's log placement is kept: the kind of what it shows.
std::optional<std::string> containerName(win::Window owner, ErrorChain* chain)
{
    // No container and a failed type question both give nothing, but only the second is logged. An
    // item type outside the three cases keeps the general item name.
    ContainerRecord shown;
    if (!queryContainer(owner, shown) || shown.id.empty())
        return std::nullopt;
    ErrorLog log{fn::kContainerName, chain};
    oim::Reply type{log.value()};
    if (type.call(OIMGETITEMTYPE, shown.id) != Code::Ok)
        return log.failure(1, {called::kOimGetItemType, type}).answer(std::nullopt);
    StringId kind = shared::kItem;
    switch (static_cast<oim::ItemType>(type.aux())) {
    case oim::ItemType::Folder:
        kind = shared::kFolder;
        break;
    case oim::ItemType::Document:
        kind = shared::kDocument;
        break;
    case oim::ItemType::Workbasket:
        kind = shared::kWorkbasket;
        break;
    }
    return upperAscii(messageText(kind));
}

// Fills the log and has it shown. Empty `raw` stands for an item without history. A reused log
// keeps the position it has on the screen; only a new one is placed.
void showHistory(win::Window client, LogBlock& log, std::string_view raw)
{
    const win::Frame frame = frameOf(client);
    const std::string description = describe(*log.process, OwnerLink::of(log.owner), log.id);
    if (log.reused) {
        log.text.erase(0, win::EntryField::kEnd);
    }
    log.text.setText(historyText(raw, log.process->library->texts().noHistory));
    log.text.setReadOnly();
    frame.setText(messageText(kLogTitle, {description}));

    if (!log.reused) {
        // Only a single selected item whose log is the first one takes the saved place. With three
        // items selected, even the log with cascade 0 goes through cascadeRect, so the logs don't
        // land on top of each other.
        if (log.selected == 1 && log.cascade == 0) {
            ErrorChain chain = 0;
            const std::string name = containerName(log.owner, nullptr).value_or(std::string{kNoContainer});
            if (!LibRestorePlacement(log.usUserNumber, name, kPlacementKey, frame, &chain)) {
                ErrorLog failure{fn::kShowHistory, &chain};
                failure.failure(2, called::kLibRestorePlacement);
            }
        } else {
            frame.place(cascadeRect(log.owner.size(), log.cascade), win::place::kMove | win::place::kSize);
        }
    }
    // Posted rather than done here, so the frame appears and takes the focus only after
    // historyDone has finished its bookkeeping.
    client.post(msg::kShowLog);
}

// Ends a request when its notice arrives: it shows the history or closes the log, then gives back
// the request's share of the busy count.
void historyDone(win::Window client, LogBlock& log)
{
    client.stopTimer(kBusyTimer);
    // Taken out of the log first. If closeLog runs below, destroyLog then finds no request and
    // doesn't give back the same share a second time.
    const std::unique_ptr<Request> request = std::move(log.request);
    log.pending = false;
    // A copy, because closeLog deletes the log, and with it perhaps the last other reference to
    // the process block that requestEnded needs.
    const std::shared_ptr<ProcessBlock> process = log.process;
    // Starts from the item manager's own log entry, so that failures logged here are chained to
    // their cause.
    ErrorChain chain = request ? request->status.ulLogEntry : 0;
    ErrorLog failure{fn::kHistoryDone, &chain};
    bool shown = false;
    bool counts = true;

    if (request) {
        request->busy.reset();
        const oim::Reply reply{request->status};
        switch (reply.code()) {
        case Code::Ok:
            // A good answer may come without a history structure, or with a null text pointer.
            // Both are shown like an item without history, and the length is then taken as 0.
            if (const auto* history = reply.as<oim::History>()) {
                const kernel::SegmentPtr<char> text{history->pText};
                showHistory(client, log, {history->pText, history->pText ? history->ulLength : 0});
            } else {
                showHistory(client, log, {});
            }
            shown = true;
            break;
        case Code::NoHistory:
            showHistory(client, log, {});
            shown = true;
            break;
        // The list is told that the item has left it. The item still counts as not shown, because
        // `counts` stays true.
        case Code::ItemGone:
            postItemResults(log.owner, std::vector<ItemResultEntry>{{ItemResult::Left, log.id}});
            failure.failure(5, {called::kOimListHistory, reply});
            break;
        // A request that was stopped closes its log but isn't reported to the user as a failure.
        case Code::CallStopped:
            counts = false;
            break;
        default:
            failure.failure(1, {called::kOimListHistory, reply});
            break;
        }
    }
    // After closeLog the reference `log` is dead; only the local copies may be used from here on.
    if (!shown) {
        if (counts)
            ++process->notShown;
        closeLog(client);
    }
    requestEnded(*process, &chain);
}

win::Answer createLog(const win::Message& message)
{
    const win::Window client = message.window;
    auto* log = win::CreateEvent::from(message).data.as<LogBlock*>();
    // Stored before childInit, so that messages sent during the set-up already find the block.
    client.setWord(kBlockWord, log);
    ErrorChain chain = 0;
    if (!mdi::childInit(client, &chain)) {
        // The answer 1 makes the frame's creation fail, and openRequest still owns the block then.
        // Clearing the word keeps destroyLog from deleting it as well.
        client.setWord(kBlockWord, nullptr);
        ErrorLog failure{fn::kOpenLog, &chain};
        return failure.failure(3, called::kMdiChildInit, kLogFailed).answer(1);
    }
    mdi::addToWindowMenu(client, &chain);
    return 0;
}

void destroyLog(win::Window client)
{
    ErrorChain chain = 0;
    mdi::removeFromWindowMenu(client, &chain);
    mdi::destroy(client, &chain);
    // Takes the block over from the window; it is deleted when this function returns. The word is
    // cleared at once so that later messages see no log.
    const std::unique_ptr<LogBlock> log{logOf(client)};
    client.setWord(kBlockWord, nullptr);
    if (log && log->request) {
        // Its notice can no longer reach this window, so the request ends here. The item manager may
        // still write the status block and read the busy record's semaphore, so both stay allocated.
        (void)log->request.release();
        requestEnded(*log->process, &chain);
    }
}

win::Answer logProc(const win::Message& message)
{
    const win::Window client = message.window;
    LogBlock* log = logOf(client);
    switch (message.id) {
    case win::msg::kCreate:
        return createLog(message);
    case win::msg::kDestroy:
        destroyLog(client);
        return win::defaultProc(message);
    case win::msg::kSize:
        // The first size message can come before openRequest has created the text field.
        if (log && log->text)
            fitText(log->text, win::SizeEvent::from(message).size);
        return 0;
    case win::msg::kActivate: {
        ErrorChain chain = 0;
        mdi::activate(client, win::ActivateEvent::from(message).active, &chain);
        return 0;
    }
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(client);
        painter.erase();
        return 0;
    }
    case win::msg::kTimer:
        // The close-wait timer needs no work: its arrival alone makes closeAllLogs look at its
        // condition again.
        if (message.first.low() != kBusyTimer)
            return 0;
        // The busy display appears only in mode 0 and only if the request is still running when
        // the delay is over. The timer is then stopped, so it acts once.
        if (log && log->mode == 0 && log->request)
            LibBusyShow(log->request->busy.get());
        client.stopTimer(kBusyTimer);
        return 0;
    case win::msg::kClose:
        if (log && log->pending) {
            MsgBox(client, kLogBusy, win::box::kInformation);
            return 0;
        }
        frameOf(client).destroy();
        return 0;
    case msg::kHistoryDone:
        if (log)
            historyDone(client, *log);
        return 0;
    case msg::kShowLog:
        frameOf(client).show();
        if (log)
            log->text.setFocus();
        return 0;
    default:
        return win::defaultProc(message);
    }
}

/// Whether the item's stored object can be read now, asking the list and then the user when it
/// cannot. Nothing means that the item is to be passed over.
enum class Availability : u8 { Available, Skip, Failed };

Availability checkAvailability(ProcessBlock& block, const ItemId& id, u16& mode, ErrorChain* chain)
{
    ErrorLog log{fn::kCheckAvailability, chain};
    oim::Reply reply{log.value()};
    u32 object = 0;
    {
        // The inner block closes the item before the object's state is queried and before the user
        // may be asked.
        OpenItem item{id, oim::ItemAccess::Read, reply};
        if (!item) {
            if (reply.code() == Code::ItemGone) {
                noticeItemGone(block, OwnerLink::of(block.owner), id);
                return Availability::Skip;
            }
            return log.failure(1, {called::kOimOpenItem, reply}).answer(Availability::Failed);
        }
        if (reply.call(OIMREADITEMATTR, item.handle(), oim::kAttrObjectOrZero) != Code::Ok)
            return log.failure(2, {called::kOimReadItemAttr, reply}).answer(Availability::Failed);
        // Text that is not a number counts as 0, which means no stored object, and the item is
        // then available without further questions.
        object = parseNumber<u32>(trimmed(reply.text())).value_or(0);
    }
    if (object == 0)
        return Availability::Available;

    u16 group = 0;
    u32 size = 0;
    const ObjectState state = LibQueryObjectState(object, group, size, log.chain());
    if (state == ObjectState::Available)
        return Availability::Available;
    if (state != ObjectState::NeedsMounting)
        return Availability::Failed;

    // The list's answer decides. With 0 and kGoOn the item is read in the unchanged mode; with 0
    // alone or kAskUser the user is asked, and a Yes switches to mode 1; any other answer is a
    // failure.
    AvailabilityCheck check{.id = id};
    const u32 answer = static_cast<u32>(block.owner.send(listmsg::kCheckAvailability, &check).value());
    if (answer == 0 && (check.answerFlags & AvailabilityCheck::kGoOn) != 0)
        return Availability::Available;
    if (answer == 0 || answer == AvailabilityCheck::kAskUser) {
        if (MsgBox(block.owner, kUseUnavailable, win::box::kQuestion | win::box::kYesNo, 0,
                   {describe(block, OwnerLink::of(block.owner), id)}) != win::BoxAnswer::Yes)
            return Availability::Skip;
        mode = 1;
        return Availability::Available;
    }
    return log.failure(3, {called::kSendMessage, answer}, kOwnerRefusedCheck).answer(Availability::Failed);
}

/// Starts one item's history request: 1 when it runs or the item is passed over, 0 when it failed.
bool openRequest(ProcessBlock& block, size_t index, unsigned& opened, bool availability, ErrorChain* chain)
{
    const ItemId& id = block.id(index);
    // Counted before anything can go wrong. The early exits below take it back with a plain
    // decrement, which can't reach zero because openLogs holds one more. Once the request runs,
    // historyDone or destroyLog gives it back.
    ++block.busy;
    u16 mode = availability ? 0 : 1;
    if (availability) {
        switch (checkAvailability(block, id, mode, chain)) {
        case Availability::Available:
            // The question lets the window take messages, and a close among them ends the request.
            if (!block.semStop.isSet()) {
                --block.busy;
                return true;
            }
            break;
        case Availability::Skip:
            --block.busy;
            return true;
        case Availability::Failed:
            ++block.notShown;
            --block.busy;
            return false;
        }
    }

    ErrorLog log{fn::kLogRequest, chain};
    unsigned passed = 0;
    win::Window client;
    // Looks for a log of this item that has finished loading. A pending one isn't reused, since
    // its request is still out, so an item selected again during loading gets a second log. If
    // none matches, `passed` ends as the number of open logs.
    for (const win::Frame& frame : logsOf(block.owner)) {
        const LogBlock* open = logOf(frame.client());
        if (open && open->id == id && !open->pending) {
            client = frame.client();
            break;
        }
        ++passed;
    }
    const auto holder = blockOf(block.window);
    LogBlock* log_ = nullptr;
    if (client) {
        log_ = logOf(client);
        log_->reused = true;
        log_->process = holder;
    } else {
        auto fresh = std::make_unique<LogBlock>();
        fresh->usUserNumber = block.usUserNumber;
        fresh->owner = block.owner;
        fresh->id = id;
        fresh->selected = block.count();
        fresh->process = holder;
        // With two logs already open the new one gets cascade 2. With none open, the number of
        // requests begun in this run is used instead.
        fresh->cascade = passed > 0 ? passed : opened;
        const win::Frame frame = win::createFrame({
            .parent = block.owner,
            .flags = win::frame::kTitleBar | win::frame::kSizingBorder | win::frame::kMinMax |
                     win::frame::kIcon | win::frame::kAccelerators | win::frame::kSystemMenu,
            .clientClass = kActivityLogClass,
            .resources = &desktopResources(),
            .id = kLogAccelerators,
            .data = fresh.get(),
        });
        if (!frame) {
            ++block.notShown;
            --block.busy;
            return log.failure(2, {called::kCreateFrame, win::lastError()}).answer(false);
        }
        client = frame.client();
        // The frame exists and holds the pointer, so ownership passes to the window here. Before
        // this point a failure frees the block through `fresh`.
        log_ = fresh.release();
        log_->text = win::createControl<win::MultiLineField>(
            {.parent = client,
             .id = kLogText,
             .style = win::style::kVisible | win::MultiLineField::kReadOnly});
        if (!log_->text) {
            // No request has been stored yet, so destroyLog leaves the busy count alone and it is
            // taken back here.
            closeLog(client);
            ++block.notShown;
            --block.busy;
            ErrorLog show{fn::kShowHistory, chain};
            return show.failure(1, {called::kCreateWindow, win::lastError()}).answer(false);
        }
        fitText(log_->text, client.size());
    }
    ++opened;
    log_->mode = mode;
    log_->pending = true;

    auto request = std::make_unique<Request>();
    const std::string description = describe(block, OwnerLink::of(block.owner), id);
    // Without a busy record the failure is logged and the request still runs, but with an empty
    // cancel semaphore, so it can't be stopped through it.
    request->busy.reset(LibBusyCreate(block.owner, messageText(kLoadingHistory, {description}), log.chain()));
    if (!request->busy)
        log.failure(3, called::kLibBusyCreate);
    const kernel::SemaphoreHandle cancel =
        request->busy ? kernel::SemaphoreHandle{request->busy->semCancel} : kernel::SemaphoreHandle{};
    // Fetched before the move; the Request itself stays where it is on the heap, so the pointer
    // remains valid.
    LmsStatus* status = &request->status;
    log_->request = std::move(request);
    // The code returned here only tells whether the request was started. The result arrives in
    // `status` together with the posted notice.
    const Code code =
        OIMLISTHISTORY(id, mode, cancel, kAsynchronous, client.handle(), msg::kHistoryDone, status);
    if (code != Code::Ok) {
        // Dropped before closeLog, because destroyLog would otherwise treat it as running and give
        // back its share again. A reused log is closed here too.
        log_->request.reset();
        log_->pending = false;
        ++block.notShown;
        --block.busy;
        closeLog(client);
        return log.failure(4, {called::kOimListHistory, code}).answer(false);
    }
    // A request that ends before the delay never shows its busy display, since historyDone stops
    // the timer.
    client.startTimer(kBusyTimer, kBusyDelay);
    return true;
}

} // namespace

// Only the call that brings the count to zero does more than count. If two of five items failed,
// it reports 2 of 5 in a single message, then releases the selection.
void requestEnded(ProcessBlock& process, ErrorChain* chain)
{
    if (--process.busy != 0)
        return;
    if (process.notShown != 0) {
        ErrorLog failure{fn::kHistoryDone, chain};
        failure.failure(4, called::kOimListHistory, kLogsNotShown);
        MsgBox(process.owner, kLogsNotShown, win::box::kInformation, 0, {process.notShown, process.count()});
        process.notShown = 0;
    }
    process.releaseSelection();
}

bool registerActivityLogClass()
{
    return win::registerClass(kActivityLogClass, {ACTLOGWNDPROC, win::style::kSizeRedraw, 8});
}

std::vector<win::Frame> logsOf(win::Window owner)
{
    return framesWithClient(kActivityLogClass, owner);
}

void openLogs(ProcessBlock& block, bool checkAvailability, ErrorChain* chain)
{
    block.notShown = 0;
    awaitRunningCommand(block);
    // Set means go on. It must be set before the loop, which reads it ahead of each item.
    block.semStop.set();
    // One more than the requests, so that the selection stays until the last has started.
    ++block.busy;
    unsigned opened = 0;
    // A close clears the stop semaphore; the rest of the items then get no log.
    for (size_t i = 0; i < block.count() && block.semStop.isSet(); ++i)
        if (!openRequest(block, i, opened, checkAvailability, chain)) {
            ErrorLog log{fn::kWindow, chain};
            log.failure(3, fn::kLogRequest);
        }
    requestEnded(block, chain);
}

void closeAllLogs(win::Window owner)
{
    // logsOf returns a list of its own, so destroying frames doesn't disturb the loop.
    for (const win::Frame& frame : logsOf(owner)) {
        const win::Window client = frame.client();
        if (LogBlock* log = logOf(client); log && log->request) {
            // Clearing the semaphore is the signal that asks the item manager to stop.
            if (log->request->busy)
                log->request->busy->semCancel.clear();
            const kernel::Deadline deadline{kRequestWait};
            client.startTimer(kCloseWaitTimer, kWaitTick);
            // Messages are dispatched during the wait, among them the notice that may destroy this
            // log. The block is therefore fetched again at each look instead of being kept in a
            // pointer.
            win::dispatchUntil(
                [&] { return !logOf(client) || !logOf(client)->request || deadline.expired(); });
            client.stopTimer(kCloseWaitTimer);
        }
        // After the deadline the request may still be out; destroyLog then ends it for the
        // process.
        if (LogBlock* log = logOf(client))
            log->pending = false;
        frame.destroy();
    }
}

bool saveLogPlacement(const ProcessBlock& block, ErrorChain* chain)
{
    const auto name = containerName(block.owner, chain);
    if (!name)
        return true;
    win::Frame frame;
    const win::Window focus = win::focusWindow();
    // The focus is normally in the text field, whose parent is the log's client; frameOf then goes
    // one step further up to the frame.
    if (focus && focus.parent().className() == kActivityLogClass)
        frame = frameOf(focus.parent());
    else if (const auto logs = logsOf(block.owner); !logs.empty())
        frame = logs.front();
    if (!frame)
        return true;
    return LibSavePlacement(block.usUserNumber, *name, kPlacementKey, frame, chain);
}

} // namespace lumaris::wip

lumaris::win::Answer ACTLOGWNDPROC(const lumaris::win::Message& message)
{
    return lumaris::wip::logProc(message);
}
