#include "fax/queuemgr/queue_manager.h"

#include "base/dbcs/dbcs.h"
#include "base/utility/startup.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/logon/logo.h"
#include "fax/queuemgr/ids.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/input-devices/fax_queues.h"
#include "outside/input-devices/spool_devices.h"
#include "outside/table-window/table_window.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "platform/window/all.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

namespace lumaris::faxq {
namespace {

using namespace std::chrono_literals;

constexpr const char* kClientClass = "QueMgrClass";
constexpr const char* kPlacementKey = "FAXQMGR_WINSIZEDATA";
constexpr std::string_view kDialCharacters = "0123456789*()-# ,;TP!";
constexpr size_t kPlacementBlanks = 25;
constexpr int kPlacementNumbers = 5;
constexpr char kColumnSeparator = table::kColumnSeparator;
constexpr u16 kReaderStack = kWorkerStack;
constexpr unsigned kBeepHertz = 600;
constexpr auto kBeepLength = 175ms;
constexpr int kFallbackLineHeight = 18;
constexpr int kLeastTableHeight = 96;
constexpr int kMargin = 24;
constexpr int kBoxWidth = 1280;
constexpr std::array kListNames{kFaxPendingList, kFaxSentList};

enum class ListKind : u16 { Pending = 0, Sent = 1 };
enum class Operation : u16 { Resubmit = 0, Delete = 1, Retry = 2 };

/// What a reading hands the window.
enum ReadCode : u16 { kReadOk = 0, kReadNoMemory = 1, kReadStopped = 2 };

enum ExitCode : int {
    kExitNormal = 0,
    kExitNoWindowSystem = 1,
    kExitNoQueue = 2,
    kExitNoResources = 6,
    kExitNoClass = 3,
    kExitNoTitle = 7,
};

/// Set by Exit and never cleared: a reading that sees it gives up.
std::atomic<bool> stopRequested{false};

struct FaxQueueEntry {
    u16 usEntryId = 0;
    u32 ulTime = 0;
    char szDial[kLongestFaxDial + 1] = {};
    u16 usPages = 0;
    u16 usFinalStatus = 0;
    char szName[kLongestFaxName + 1] = {};
};

struct ReaderResult {
    u32 ulReading = 0; ///< the reading that made it, so that a late one of an older reading is dropped
    u16 usCount = 0;
    FaxQueueEntry* pRows = nullptr; ///< a segment of its own; null when the reading dropped its rows
};

struct QueueWindowData {
    std::array<u16, 2> queueIds{};
    win::Window currentTable;
    i32 firstSelection = table::kNoRow;
    bool pendingSelected = false;
    bool deselecting = false;
    bool selectingAll = false;
    /// Written by the reader as well; the window reads them between its messages.
    std::atomic<bool> readerErrorShown{false};
    /// Set here before a reader starts; the reader clears it as its last touch of this record.
    std::atomic<bool> reading{false};
    bool operating = false;
    bool refreshAfterOperation = false;
    /// A queue chosen while a reading ran: its menu item was available when the menu opened.
    std::optional<u16> switchAfterReading;
    u32 readings = 0;
    u16 slot = 0;
    std::array<std::string, 2> slotTitles;
};

QueueWindowData& dataOf(win::Window client)
{
    return *client.data<QueueWindowData>();
}

win::Window tableOf(win::Window client, ListKind kind)
{
    return client.child(kind == ListKind::Pending ? kPendingTable : kSentTable);
}

std::string fieldText(const char* field, size_t size)
{
    return {field, strnlen(field, size)};
}

u32 rowHandle(u16 entryId, ListKind kind)
{
    return static_cast<u32>(toNumber(kind)) << 16 | entryId;
}

ListKind kindOf(u32 handle)
{
    return static_cast<ListKind>(handle >> 16);
}

u16 entryOf(u32 handle)
{
    return static_cast<u16>(handle & 0xFFFF);
}

i32 nextSelected(win::Window table, i32 after)
{
    return table.send(win::msg::kQuerySelectedItem, after).as<i32>();
}

int rowCount(win::Window table)
{
    return table.send(win::msg::kQueryItemCount).as<int>();
}

/// The wait pointer while it lives.
class WaitPointer {
public:
    WaitPointer() : previous_(LibSetWaitPointer(win::PointerShape::Arrow, true)) {}
    ~WaitPointer() { LibSetWaitPointer(previous_, false); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;

private:
    win::PointerShape previous_;
};

// ---- The reader

/// One list's rows in time order, with their names. The code is what the window is told.
u16 readList(u16 queueId, ListKind kind, ReaderResult& result, ErrorChain* pChain)
{
    const ErrorLog log{fn::kReadList, pChain};
    const char* list = kListNames[toNumber(kind)];
    LmsStatus status{};
    const Code listed = SdsQueueList(queueId, list, kSynchronous, 0, 0, &status);
    const kernel::SegmentPtr<void> listSegment{status.valueAs<void>()};
    if (listed != Code::Ok) {
        log.failure(1, {called::kSdsQueueList, status});
        return static_cast<u16>(listed);
    }
    const auto* records = status.valueAs<SdsQueueRecords>();
    if (!records || records->usCount == 0)
        return kReadOk;

    const u16 count = records->usCount;
    auto* rows = static_cast<FaxQueueEntry*>(LibMemAlloc(size_t{count} * sizeof(FaxQueueEntry), log.chain()));
    if (!rows)
        return kReadNoMemory;
    kernel::SegmentPtr<FaxQueueEntry> owned{rows};
    for (u16 i = 0; i < count; ++i) {
        const SdsQueueRecord& record = *records->apRecords[i];
        FaxQueueEntry& row = rows[i];
        row.usEntryId = record.usEntryId;
        row.ulTime = record.ulTime;
        row.usPages = record.usPages;
        row.usFinalStatus = record.usFinalStatus;
        std::memcpy(row.szDial, record.achDial, kLongestFaxDial);
    }
    if (stopRequested)
        return kReadStopped;
    std::stable_sort(rows, rows + count,
                     [](const FaxQueueEntry& a, const FaxQueueEntry& b) { return a.ulTime < b.ulTime; });
    for (u16 i = 0; i < count && !stopRequested; ++i) {
        LmsStatus entryStatus{};
        void* files = nullptr;
        const Code read =
            SdsQueueEntry(queueId, list, rows[i].usEntryId, &files, kSynchronous, 0, 0, &entryStatus);
        const kernel::SegmentPtr<void> entrySegment{entryStatus.valueAs<void>()};
        const kernel::SegmentPtr<void> filesSegment{files};
        if (read != Code::Ok) {
            log.failure(2, {called::kSdsQueueEntry, entryStatus});
            // The count stays, so that the window knows that rows were dropped.
            result.usCount = count;
            return static_cast<u16>(read);
        }
        const auto* entry = entryStatus.valueAs<SdsQueueEntryRecord>();
        std::memcpy(rows[i].szName, entry->achName, kLongestFaxName);
    }
    if (stopRequested)
        return kReadStopped;
    result.usCount = count;
    result.pRows = owned.release();
    return kReadOk;
}

struct ReaderStart {
    win::Window client;
    u16 queueId = 0;
    u32 reading = 0;
};

void readerThread(ReaderStart start)
{
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    QueueWindowData& data = dataOf(start.client);
    data.readerErrorShown = false;
    ErrorChain chain = 0;
    for (const ListKind kind : {ListKind::Pending, ListKind::Sent}) {
        auto* result = static_cast<ReaderResult*>(LibMemAlloc(sizeof(ReaderResult), &chain));
        // Without room for the answer, the list cannot be shown: that is a failure, not an empty queue.
        const u16 code = result ? readList(start.queueId, kind, *result, &chain) : u16{kReadNoMemory};
        if (result)
            result->ulReading = start.reading;
        start.client.post(msg::kReaderResult, win::Param::words(code, toNumber(kind)), result);
        if (code != kReadOk)
            break;
    }
    data.reading = false;
    start.client.post(msg::kReaderEnded);
}

void startReading(win::Window client)
{
    QueueWindowData& data = dataOf(client);
    if (data.reading)
        return;
    if (data.operating) {
        data.refreshAfterOperation = true;
        return;
    }
    for (const ListKind kind : {ListKind::Pending, ListKind::Sent})
        tableOf(client, kind).send(win::msg::kDeleteAllItems);
    data.currentTable = {};
    data.firstSelection = table::kNoRow;
    data.pendingSelected = false;
    client.child(kSelectAllBox).enable(false);
    win::Button{client.child(kSelectAllBox)}.setChecked(false);
    data.reading = true;
    const ReaderStart start{client, data.queueIds[data.slot], ++data.readings};
    if (StartThread(readerThread, kReaderStack, start) == kNoThread) {
        data.reading = false;
        ErrorLog{fn::kReader}.failure(1, called::kStartThread).box(client, text::kReadingFailed);
    }
}

/// Ends the loop once nothing runs that uses the window's record.
void endWhenIdle(win::Window client)
{
    const QueueWindowData& data = dataOf(client);
    if (stopRequested && !data.reading && !data.operating)
        client.post(msg::kEndLoop);
}

// ---- Rows

std::string rowText(const FaxQueueEntry& row, ErrorChain* pChain, bool& formatted)
{
    std::string date;
    std::string time;
    formatted = true;
    const kernel::DateTime local = kernel::toLocalTime(i64{row.ulTime} * 1000);
    formatted = LibFormatDate({local.year, local.month, local.day}, date) &&
                LibFormatTime({local.hour, local.minute, local.second}, time);
    if (!formatted) {
        ErrorLog{fn::kShowRows, pChain}.failure(1, called::kLibFormatTime);
        return {};
    }
    const char gs = kColumnSeparator;
    return std::to_string(row.usEntryId) + gs + fieldText(row.szName, sizeof row.szName) + gs + date + gs +
           time + gs + fieldText(row.szDial, sizeof row.szDial) + gs + std::to_string(row.usPages) + gs +
           std::to_string(row.usFinalStatus);
}

void selectFirstRow(win::Window client)
{
    for (const ListKind kind : {ListKind::Pending, ListKind::Sent}) {
        const win::Window table = tableOf(client, kind);
        if (rowCount(table) > 0) {
            table.send(win::msg::kSelectItem, 0, true);
            return;
        }
    }
}

void insertRows(win::Window client, ListKind kind, const ReaderResult* result)
{
    const ErrorLog log{fn::kShowRows};
    const win::Window pending = tableOf(client, ListKind::Pending);
    const win::Window sent = tableOf(client, ListKind::Sent);
    pending.enableUpdate(false);
    sent.enableUpdate(false);
    {
        const WaitPointer wait;
        const u16 count = result && result->pRows ? result->usCount : 0;
        for (u16 i = 0; i < count; ++i) {
            const FaxQueueEntry& row = result->pRows[i];
            // A waiting fax that gave up belongs with those that were sent, where it can be tried again.
            const win::Window target = row.usFinalStatus != 0 || kind == ListKind::Sent ? sent : pending;
            bool formatted = false;
            const std::string text = rowText(row, log.chain(), formatted);
            const std::string_view view = text;
            const i32 at = formatted ? target.send(win::msg::kInsertItem, table::kAtEnd, &view).as<i32>()
                                     : table::kFailed;
            if (at == table::kFailed || at == table::kNoMemory) {
                if (at == table::kFailed && formatted)
                    log.failure(2);
                log.box(client, text::kRowNotShown);
                break;
            }
            target.send(win::msg::kSetItemHandle, at, rowHandle(row.usEntryId, kind));
        }
    }
    if (rowCount(pending) + rowCount(sent) > 0 && dataOf(client).firstSelection == table::kNoRow)
        selectFirstRow(client);
    client.child(kSelectAllBox).enable(rowCount(sent) > 0);
    pending.enableUpdate(true);
    sent.enableUpdate(true);
    pending.invalidate();
    sent.invalidate();
}

void onReaderResult(win::Window client, const win::Message& message)
{
    QueueWindowData& data = dataOf(client);
    const u16 code = message.first.low();
    const auto kind = static_cast<ListKind>(message.first.high());
    const kernel::SegmentPtr<ReaderResult> result{message.second.as<ReaderResult*>()};
    const kernel::SegmentPtr<FaxQueueEntry> rows{result ? result->pRows : nullptr};
    if (result && result->ulReading != data.readings)
        return;
    if (code == kReadOk) {
        insertRows(client, kind, result.get());
    } else if (code != kReadStopped && !data.readerErrorShown.exchange(true)) {
        ErrBox(client, text::kReadingFailed, win::box::kOk | win::box::kError, 0, 0);
    }
}

// ---- Selection

void onSelectionChanged(win::Window client, win::Window table)
{
    QueueWindowData& data = dataOf(client);
    if (!data.selectingAll)
        win::Button{client.child(kSelectAllBox)}.setChecked(false);
    if (data.deselecting)
        return;
    data.currentTable = table;
    data.pendingSelected = false;
    data.firstSelection = nextSelected(table, table::kNoRow);
    const bool isSent = table.id() == kSentTable;
    if (isSent)
        for (i32 at = data.firstSelection; at != table::kNoRow; at = nextSelected(table, at))
            if (kindOf(table.send(win::msg::kQueryItemHandle, at).as<u32>()) == ListKind::Pending)
                data.pendingSelected = true;
    const win::Window other = tableOf(client, isSent ? ListKind::Pending : ListKind::Sent);
    data.deselecting = true;
    for (i32 at = nextSelected(other, table::kNoRow); at != table::kNoRow; at = nextSelected(other, at))
        other.send(win::msg::kSelectItem, at, false);
    data.deselecting = false;
}

void onSelectAll(win::Window client)
{
    QueueWindowData& data = dataOf(client);
    const win::Window sent = tableOf(client, ListKind::Sent);
    const bool select = win::Button{client.child(kSelectAllBox)}.isChecked();
    data.selectingAll = true;
    sent.enableUpdate(false);
    for (int at = rowCount(sent) - 1; at >= 0; --at)
        sent.send(win::msg::kSelectItem, at, select);
    sent.enableUpdate(true);
    sent.invalidate();
    data.selectingAll = false;
}

// ---- Operations

struct DialRequest {
    char szDial[kLongestFaxDial + 1] = {};
    u16 fRetry = 0; ///< in: whether the retry box is offered; out: whether it was checked
};

win::Answer dialDialogProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kInitDialog: {
        auto* request = message.second.as<DialRequest*>();
        message.window.setWord(0, request);
        message.window.child(kDialRetryBox).enable(request->fRetry == 1);
        const win::EntryField field{message.window.child(kDialField)};
        field.setLimit(kLongestFaxDial);
        field.setText(request->szDial);
        message.window.child(kDialOk).enable(request->szDial[0] != 0);
        field.setFocus();
        LibHelpAttach(message.window, nullptr);
        LibPositionDialog(win::kDesktop, message.window);
        return 1;
    }
    case win::msg::kControl:
        if (win::ControlEvent::from(message).id == kDialField)
            message.window.child(kDialOk).enable(!message.window.child(kDialField).text().empty());
        return 0;
    case win::msg::kCommand: {
        const u16 command = win::CommandEvent::from(message).id;
        if (command != kDialOk)
            return win::Dialog{message.window}.end(-1), 0;
        auto* request = message.window.data<DialRequest>();
        const win::EntryField field{message.window.child(kDialField)};
        const std::string dial = field.text().substr(0, kLongestFaxDial);
        // Enter may ask for OK whatever the button shows.
        if (dial.empty())
            return 0;
        if (const auto bad = firstBadDialCharacter(dial)) {
            MsgBox(message.window, text::kBadDialCharacter,
                   win::box::kOk | win::box::kInformation | win::box::kHelp, kDialHelp);
            field.setFocus();
            field.select(static_cast<int>(*bad), static_cast<int>(*bad));
            return 0;
        }
        std::ranges::fill(request->szDial, '\0');
        std::ranges::copy(dial, request->szDial);
        if (request->fRetry == 1)
            request->fRetry = win::Button{message.window.child(kDialRetryBox)}.isChecked() ? 1 : 0;
        win::Dialog{message.window}.end(0);
        return 0;
    }
    case win::msg::kKey: {
        const DialRequest* request = message.window.data<DialRequest>();
        const u16 last = request && request->fRetry == 1 ? kDialRetryBox : kDialField;
        if (LibDlgTabKeys(message.window, win::KeyEvent::from(message), kDialOk, kDialCancel, kDialField,
                          last))
            return 1;
        return win::defaultDialogProc(message);
    }
    case win::msg::kDestroy:
        LibHelpDetach(message.window, nullptr);
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

/// The ids of the selected rows of the current table that the operation acts on.
struct WalkOutcome {
    Code code = Code::Ok;
    u32 rows = 0;
    LmsStatus status{};
};

bool entryIsGone(Code code)
{
    return code == Code::FaxEntryNotFound || toNumber(code) == 2330 || toNumber(code) == 2384;
}

Code actOnRow(win::Window client, u32 handle, Operation operation, std::string_view dial, LmsStatus& status)
{
    const ErrorLog log{fn::kOperation};
    const QueueWindowData& data = dataOf(client);
    const u16 queueId = data.queueIds[data.slot];
    const char* list = kListNames[toNumber(kindOf(handle))];
    const WaitPointer wait;
    LmsStatus entryStatus{};
    void* files = nullptr;
    kernel::SegmentPtr<void> entrySegment;
    kernel::SegmentPtr<void> filesSegment;
    SdsQueueEntryRecord* record = nullptr;
    if (operation != Operation::Delete) {
        const Code read =
            SdsQueueEntry(queueId, list, entryOf(handle), &files, kSynchronous, 0, 0, &entryStatus);
        entrySegment.reset(entryStatus.valueAs<void>());
        filesSegment.reset(files);
        if (read != Code::Ok) {
            log.failure(1, {called::kSdsQueueEntry, entryStatus});
            status = entryStatus;
            return read;
        }
        record = entryStatus.valueAs<SdsQueueEntryRecord>();
        if (!record)
            return status.usReturnCode = static_cast<Code>(kReadNoMemory);
        if (operation == Operation::Resubmit) {
            std::ranges::fill(record->szDial, '\0');
            std::ranges::copy(dial.substr(0, kLongestFaxDial), record->szDial);
        }
    }
    status = {};
    const Code done = SdsQueueAction(queueId, list, entryOf(handle), record, toNumber(operation),
                                     kSynchronous, 0, 0, &status);
    kernel::freeSegment(status.valueAs<void>());
    if (done != Code::Ok && done != Code::FaxEntryWaits && !entryIsGone(done))
        log.failure(2, {called::kSdsQueueAction, status});
    return done;
}

WalkOutcome walkSelected(win::Window client, Operation operation, std::string_view dial)
{
    const QueueWindowData& data = dataOf(client);
    const win::Window table = data.currentTable;
    WalkOutcome outcome;
    for (i32 at = nextSelected(table, table::kNoRow), last = table::kNoRow; at != table::kNoRow && at != last;
         last = at, at = nextSelected(table, at)) {
        const u32 handle = table.send(win::msg::kQueryItemHandle, at).as<u32>();
        if (kindOf(handle) == ListKind::Pending || operation == Operation::Delete) {
            const Code code = actOnRow(client, handle, operation, dial, outcome.status);
            if (entryIsGone(code)) {
                MsgBox(client, text::kEntryGone, win::box::kOk | win::box::kInformation, 0,
                       {entryOf(handle)});
            } else if (code != Code::Ok && code != Code::FaxEntryWaits) {
                outcome.code = code;
                return outcome;
            }
        }
        ++outcome.rows;
    }
    return outcome;
}

void runOperation(win::Window client, Operation operation)
{
    QueueWindowData& data = dataOf(client);
    if (data.operating || data.reading || !data.currentTable || data.firstSelection == table::kNoRow)
        return;
    data.operating = true;
    // A resubmission that keeps the numbers is reported as a resubmission.
    const StringId failed = operation == Operation::Resubmit ? text::kResubmitFailed
                            : operation == Operation::Retry  ? text::kRetryFailed
                                                             : text::kDeleteFailed;
    DialRequest request;
    bool proceed = true;
    if (operation == Operation::Delete) {
        proceed = MsgBox(client, text::kAskDelete,
                         win::box::kYesNo | win::box::kWarning | win::box::kSecondIsDefault | win::box::kHelp,
                         kDeleteHelp) == win::BoxAnswer::Yes;
    } else if (operation == Operation::Resubmit) {
        request.fRetry = data.currentTable.id() == kSentTable ? 1 : 0;
        proceed = win::runDialog({&desktopResources(), kDialDialog, dialDialogProc, client, win::kDesktop,
                                  &request}) == 0;
        if (proceed && request.fRetry == 1)
            operation = Operation::Retry;
    }
    if (proceed) {
        const WalkOutcome outcome =
            walkSelected(client, operation, fieldText(request.szDial, sizeof request.szDial));
        // The lists are read again when the operation has ended, also after a failure, since rows before the
        // one that failed have changed.
        data.refreshAfterOperation = true;
        if (outcome.code != Code::Ok)
            ErrBox(client, failed, win::box::kOk | win::box::kError | win::box::kHelp, kOperationHelp,
                   outcome.status.ulLogEntry, {toNumber(outcome.code), outcome.rows});
    }
    data.operating = false;
    if (std::exchange(data.refreshAfterOperation, false))
        startReading(client);
    endWhenIdle(client);
}

// ---- Menu, keys and layout

void updateMenu(win::Window client)
{
    const QueueWindowData& data = dataOf(client);
    const win::Menu menu = win::Frame::around(client).menu();
    const bool busy = data.reading || data.operating;
    const bool isSent = data.currentTable && data.currentTable.id() == kSentTable;
    const bool noDelete = data.firstSelection == table::kNoRow || busy;
    const bool noResubmit = noDelete || (isSent && !data.pendingSelected);
    const bool noRetry = noResubmit || !isSent;
    LibMenuEnableItem(menu, kDelete, noDelete);
    LibMenuEnableItem(menu, kResubmit, noResubmit);
    LibMenuEnableItem(menu, kRetry, noRetry);
    LibMenuEnableItem(menu, kRefresh, busy);
    const bool twoQueues = data.queueIds[0] != 0 && data.queueIds[1] != 0;
    LibMenuEnableItem(menu, kSwitchMenu, busy || !twoQueues);
}

void switchTo(win::Window client, u16 slot)
{
    QueueWindowData& data = dataOf(client);
    if (data.queueIds[slot] == 0)
        return;
    if (data.reading) {
        data.switchAfterReading = slot;
        return;
    }
    data.slot = slot;
    const win::Menu menu = win::Frame::around(client).menu();
    menu.checkItem(kFirstSlotItem, slot == 0);
    menu.checkItem(kSecondSlotItem, slot == 1);
    client.child(kSlotTitle).setText(data.slotTitles[slot]);
    startReading(client);
}

void onReaderEnded(win::Window client)
{
    QueueWindowData& data = dataOf(client);
    if (const std::optional<u16> slot = std::exchange(data.switchAfterReading, std::nullopt);
        slot && !stopRequested)
        switchTo(client, *slot);
    endWhenIdle(client);
}

bool onTabKey(win::Window client, const win::KeyEvent& key)
{
    constexpr std::array kCycle{kPendingTable, kSentTable, kSelectAllBox};
    const bool backwards = key.has(win::key::kShift) || key.virtualKey == win::Key::Backtab;
    for (win::Window at = win::focusWindow(); at; at = at.parent()) {
        if (at.parent() != client)
            continue;
        const auto found = std::ranges::find(kCycle, at.id());
        if (found == kCycle.end())
            break;
        const size_t index = static_cast<size_t>(found - kCycle.begin());
        const size_t next =
            backwards ? (index + kCycle.size() - 1) % kCycle.size() : (index + 1) % kCycle.size();
        client.child(kCycle[next]).setFocus();
        return true;
    }
    win::beep(kBeepHertz, kBeepLength);
    return false;
}

int lineHeight()
{
    static const int height = [] {
        const int measured = LibQueryLineHeight();
        return measured > 0 ? measured + 4 : kFallbackLineHeight;
    }();
    return height;
}

void layOut(win::Window client, win::Size size)
{
    const int g = lineHeight();
    const int m = win::metric::menuBarHeight();
    const int t = std::max((size.height - g - m - 50) / 2, kLeastTableHeight);
    const int width = std::max(size.width - 2 * kMargin, 0);
    client.child(kSelectAllBox).place({kMargin, 10, kBoxWidth, g});
    client.child(kSentTable).place({kMargin, g + 20, width, t});
    client.child(kPendingTable).place({kMargin, g + t + 30, width, t});
    client.child(kSlotTitle).place({kMargin, g + 2 * t + 40, kBoxWidth, m});
}

// ---- Creation

bool findQueues(QueueWindowData& data, ErrorChain* pChain)
{
    const ErrorLog log{fn::kCreateClient, pChain};
    LmsStatus status{};
    const Code code = SdsQueryDevices(kSynchronous, 0, 0, &status);
    const kernel::SegmentPtr<void> segment{status.valueAs<void>()};
    if (code != Code::Ok) {
        log.failure(3, {called::kSdsQueryDevices, status});
        return false;
    }
    const size_t size = segment ? kernel::segmentSize(segment.get()).valueOr(0) : 0;
    const auto devices = segment ? decodeDeviceList({static_cast<const u8*>(segment.get()), size})
                                 : std::optional<std::vector<SplDevEntry>>{};
    for (const SplDevEntry& device : devices.value_or(std::vector<SplDevEntry>{}))
        if (device.usKind == DeviceKind::FaxQueue && device.usNumber <= 2)
            data.queueIds[device.usNumber == 1 ? 1 : 0] = device.usDeviceId;
    return true;
}

/// Makes the switch cascade a plain greyed item when there is nothing to switch to.
void setUpSwitchItem(win::Window client, const QueueWindowData& data)
{
    const win::Menu menu = win::Frame::around(client).menu();
    if (data.queueIds[0] == 0 || data.queueIds[1] == 0) {
        if (const auto cascade = menu.find(kSwitchMenu)) {
            win::MenuItem plain = *cascade;
            plain.items.clear();
            plain.isSubmenu = false;
            plain.enabled = false;
            const auto bar = menu.find(kQueueMenu);
            int position = 0;
            for (; bar && position < static_cast<int>(bar->items.size()); ++position)
                if (bar->items[static_cast<size_t>(position)].id == kSwitchMenu)
                    break;
            menu.remove(kSwitchMenu);
            menu.insert(plain, kQueueMenu, position);
        }
    } else {
        menu.enableItem(kFirstSlotItem);
        menu.enableItem(kSecondSlotItem);
        menu.checkItem(data.slot == 0 ? kFirstSlotItem : kSecondSlotItem);
    }
}

win::Window makeTable(win::Window client, u16 id, u32 style, StringId title,
                      const std::vector<table::ColumnDescriptor>& columns)
{
    const win::Window table =
        win::createWindow({.className = table::kClass,
                           .parent = client,
                           .owner = client,
                           .id = id,
                           .style = win::style::kVisible | win::style::kTabStop | style});
    if (!table)
        return {};
    const std::string text = messageText(title);
    table.send(table::msg::kSetTitle, text.c_str(), 16);
    table.send(table::msg::kSetColumns, columns.data(), columns.size());
    return table;
}

bool createChildren(win::Window client, const QueueWindowData& data, ErrorChain* pChain)
{
    const ErrorLog log{fn::kCreateClient, pChain};
    std::vector<table::ColumnDescriptor> columns(table::kColumns);
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string heading = messageText(static_cast<StringId>(text::kFirstHeading + i));
        MXSTRNCPY(columns[i].szHeading, heading.c_str(), sizeof columns[i].szHeading - 1);
    }
    const win::Button box = win::createControl<win::Button>(
        {.parent = client,
         .id = kSelectAllBox,
         .text = messageText(text::kSelectAllLabel),
         .style = win::style::kVisible | win::style::kTabStop | win::Button::kCheckBox});
    if (!box)
        return log.failure(1, called::kCreateWindow).answer(false);
    if (!makeTable(client, kSentTable, table::kManyRows, text::kSentTitle, columns))
        return log.failure(2, called::kCreateWindow).answer(false);
    if (!makeTable(client, kPendingTable, 0, text::kPendingTitle, columns))
        return log.failure(3, called::kCreateWindow).answer(false);
    if (!win::createControl<win::StaticControl>({.parent = client,
                                                 .id = kSlotTitle,
                                                 .text = data.slotTitles[data.slot],
                                                 .style = win::style::kVisible}))
        return log.failure(4, called::kCreateWindow).answer(false);
    box.enable(false);
    return true;
}

win::Answer onCreate(const win::Message& message)
{
    const win::Window client = message.window;
    const ErrorLog log{fn::kCreateClient};
    LmsStatus status{};
    if (LmsInit(&status) != Code::Ok) {
        log.failure(1, {called::kQueueManagerLmsInit, status});
        return 1;
    }
    if (!TblRegister())
        return log.failure(2, called::kRegisterClass).answer(1);
    auto data = std::make_unique<QueueWindowData>();
    if (!findQueues(*data, log.chain()))
        return 1;
    if (data->queueIds[0] == 0 && data->queueIds[1] == 0) {
        MsgBox(win::kDesktop, text::kNoFaxQueue, win::box::kOk | win::box::kWarning | win::box::kHelp,
               text::kNoFaxQueue);
        return 1;
    }
    data->slot = data->queueIds[0] != 0 ? 0 : 1;
    data->slotTitles = {messageText(shared::kFaxQueue), messageText(shared::kSecondFaxQueue)};
    if (data->slotTitles[0].empty() || data->slotTitles[1].empty())
        return log.failure(5, called::kLoadMsg).answer(1);
    if (!client.setWord(0, data.get()))
        log.failure(6, called::kSetWindowWord);
    if (!createChildren(client, *data.release(), log.chain()))
        return 1;
    setUpSwitchItem(client, dataOf(client));
    client.post(win::msg::kCommand, kRefresh);
    return 0;
}

void onCommand(win::Window client, u16 command)
{
    switch (command) {
    case kSelectAllCommand:
        win::Button{client.child(kSelectAllBox)}.click();
        return;
    case kResubmit:
        return runOperation(client, Operation::Resubmit);
    case kRetry:
        return runOperation(client, Operation::Retry);
    case kDelete:
        return runOperation(client, Operation::Delete);
    case kRefresh:
        return startReading(client);
    case kExit: {
        const QueueWindowData& data = dataOf(client);
        stopRequested = stopRequested || data.reading || data.operating;
        if (!data.reading && !data.operating)
            client.post(msg::kEndLoop);
        return;
    }
    case kHelpCommand:
        win::HelpInstance::of(client).showGeneral();
        return;
    case kProductInformation:
        win::runDialog({&desktopResources(), kLogoDialog, LogoDlgProc, client, win::kDesktop, 0});
        return;
    case kFirstSlotItem:
    case kSecondSlotItem:
        return switchTo(client, command == kFirstSlotItem ? 0 : 1);
    default:
        return;
    }
}

win::Answer clientProc(const win::Message& message)
{
    const win::Window client = message.window;
    switch (message.id) {
    case win::msg::kCreate:
        return onCreate(message);
    case win::msg::kDestroy:
        delete client.data<QueueWindowData>();
        client.setWord(0, nullptr);
        return 0;
    case win::msg::kSize:
        layOut(client, win::SizeEvent::from(message).size);
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(client);
        painter.erase();
        return 0;
    }
    case win::msg::kCommand:
        onCommand(client, win::CommandEvent::from(message).id);
        return 0;
    case win::msg::kClose:
        onCommand(client, kExit);
        return 0;
    case win::msg::kInitMenu:
        updateMenu(client);
        return 0;
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.id == kSelectAllBox && event.notice == win::Notice::Clicked)
            onSelectAll(client);
        else if ((event.id == kPendingTable || event.id == kSentTable) &&
                 (event.notice == win::Notice::Selected || event.notice == win::Notice::Enter))
            onSelectionChanged(client, event.control);
        return 0;
    }
    case win::msg::kKey: {
        const win::KeyEvent key = win::KeyEvent::from(message);
        if ((key.virtualKey == win::Key::Tab || key.virtualKey == win::Key::Backtab) &&
            !key.has(win::key::kRelease) && onTabKey(client, key))
            return 1;
        return win::defaultProc(message);
    }
    case win::msg::kQueryKeysHelp:
        return kQueueManagerKeysHelp;
    case msg::kReaderResult:
        onReaderResult(client, message);
        return 0;
    case msg::kReaderEnded:
        onReaderEnded(client);
        return 0;
    case msg::kEndLoop:
        win::postQuit();
        return 0;
    default:
        return win::defaultProc(message);
    }
}

// ---- Placement

void restorePlacement(win::Frame frame)
{
    std::string value;
    if (frame.isMinimized() || frame.isMaximized())
        frame.restore();
    const win::Size screen = win::kDesktop.size();
    std::optional<win::Placement> placement;
    if (LibProfileReadSel(ProfileSelector::User, kDesktopApplication, kPlacementKey, value))
        placement = savedPlacement(value, screen);
    win::Placement chosen = placement.value_or(defaultPlacement(screen));
    chosen.flags |= win::place::kShow | win::place::kActivate;
    if (!frame.place(chosen))
        ErrorLog{fn::kPlacement}.failure(1, called::kSetPlacement);
}

void savePlacement(win::Frame frame)
{
    const ErrorLog log{fn::kPlacement};
    if (!LibProfileWriteSel(ProfileSelector::User, kDesktopApplication, kPlacementKey,
                            std::string(kPlacementBlanks, ' ')))
        log.failure(2, called::kSetPlacement);
    const win::Placement now = frame.placement();
    const win::Rect rect = frame.isMinimized() || frame.isMaximized() ? frame.restoreRect() : now.rect;
    const u32 kept = now.flags & (win::place::kMinimize | win::place::kMaximize);
    const std::string text = std::to_string(rect.x) + "," + std::to_string(rect.y) + "," +
                             std::to_string(rect.width) + "," + std::to_string(rect.height) + "," +
                             std::to_string(kept);
    if (!LibProfileWriteSel(ProfileSelector::User, kDesktopApplication, kPlacementKey, text))
        log.failure(3, called::kSetPlacement);
}

} // namespace

std::optional<size_t> firstBadDialCharacter(std::string_view dial)
{
    const size_t at = dial.find_first_not_of(kDialCharacters);
    return at == std::string_view::npos ? std::nullopt : std::optional{at};
}

std::optional<win::Placement> savedPlacement(std::string_view value, win::Size screen)
{
    std::array<long, kPlacementNumbers> numbers{};
    size_t found = 0;
    for (size_t start = 0; start <= value.size() && found < numbers.size();) {
        const size_t end = std::min(value.find(',', start), value.size());
        const auto number = parseNumber<long>(trimmed(value.substr(start, end - start)));
        if (!number)
            return std::nullopt;
        numbers[found++] = *number;
        start = end + 1;
    }
    if (found < numbers.size())
        return std::nullopt;
    win::Rect rect{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2]),
                   static_cast<int>(numbers[3])};
    if (rect.x + rect.width > screen.width)
        rect.x = screen.width - rect.width;
    if (rect.y + rect.height > screen.height)
        rect.y = screen.height - rect.height;
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    const u32 flags = static_cast<u32>(numbers[4]) & (win::place::kMinimize | win::place::kMaximize);
    return win::Placement{flags | win::place::kMove | win::place::kSize, rect};
}

win::Placement defaultPlacement(win::Size screen)
{
    return {win::place::kMove | win::place::kSize, {10, 10, screen.width - 20, screen.height - 20}};
}

int runQueueManager()
{
    NLSInit();
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    if (!queue) {
        ErrorLog{fn::kMain}.failure(1, called::kCreateMessageQueue);
        return kExitNoQueue;
    }
    ErrInit();
    const win::Resources* resources = nullptr;
    if (GETRESOURCEDLLHANDLE(&resources) != 0 || !resources) {
        ErrorLog{fn::kMain}.failure(2, called::kNothing).box(win::kDesktop, text::kStartFailed);
        return kExitNoResources;
    }
    if (!win::registerClass(kClientClass, {clientProc, win::style::kSizeRedraw, 4})) {
        ErrorLog{fn::kMain}.failure(3, called::kRegisterClass).box(win::kDesktop, text::kStartFailed);
        return kExitNoClass;
    }
    const std::string title = messageText(text::kTitle);
    if (title.empty()) {
        ErrorLog{fn::kMain}.failure(4, called::kLoadMsg).box(win::kDesktop, text::kStartFailed);
        return kExitNoTitle;
    }
    const win::Frame frame = win::createFrame(
        {.title = title, .clientClass = kClientClass, .resources = resources, .id = kFrameId});
    if (!frame || !frame.client())
        return kExitNormal;
    LibHelpAttach(frame, nullptr);
    LibSetTaskTitle(frame, title);
    // A kill signal, such as a closing desktop sends the manager that it started, is taken as Exit, so that
    // no operation is cut short and the placement is kept.
    kernel::setKillHandler([client = frame.client()] { client.post(win::msg::kCommand, kExit); });
    restorePlacement(frame);
    win::runDialog({resources, kLogoDialog, LogoDlgProc, frame, win::kDesktop, 1});
    win::runMessageLoop();
    kernel::setKillHandler(nullptr);
    savePlacement(frame);
    LibHelpDetach(frame, nullptr);
    frame.destroy();
    return kExitNormal;
}

} // namespace lumaris::faxq
