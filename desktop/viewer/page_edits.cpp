// The commands that change the document, deleting and moving pages, or the way a page is shown, rotating
// and inverting it.
#include "desktop/common/window_tools.h"
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "outside/imaging/page_image.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "store/catalog.h"

namespace lumaris {

using namespace viewer;

/// The data of the rotate dialog, which lives with the caller while the dialog runs.
struct RotateData {
    win::Window view;
    u16 rotation = 0; ///< Chosen, in degrees.
    // Taken from rotation on OK alone, so clicks in a cancelled dialog do not reach it.
    u16 answer = 0;
};

namespace viewer {
namespace {

constexpr int kQuarter = 90;
constexpr int kTurn = 360;

// Reopens the document for writing before its first edit; later edits return at once. After a
// failure forUpdate stays false, so the next edit tries again.
bool openForUpdate(ViewWindow& view, ErrorLog& log)
{
    if (view.forUpdate)
        return true;
    LmsStatus status;
    if (!objectCallSucceeded(callSync(LmsReopenClsObj, &status, view.hClsObj, OpenMode::Update, 0,
                                      static_cast<u16>(view.changed ? kCommitChanges : 0)))) {
        logObjectCallFailure(log, 0, called::kLmsReopenClsObj, status);
        return false;
    }
    view.forUpdate = true;
    return true;
}

/// The page that an edit asks the user about. The answer holds for it alone: while the question is up the
/// owner may close the window or put another document into it, and another command may change the pages.
class AskedPage {
public:
    // Must be built before the question appears, since it records the state the user is asked
    // about.
    explicit AskedPage(const ViewWindow& view)
        : hDocument_(view.hDocument), hClsObj_(view.hClsObj), page_(view.current), count_(view.pageCount)
    {}

    u32 page() const { return page_; }

    // The page count is compared as well, because a page added or removed elsewhere can leave the
    // current number the same while it means another page.
    bool isStillShown(const ViewWindow& view) const
    {
        return view.client.alive() && view.hDocument == hDocument_ && view.hClsObj == hClsObj_ &&
               view.current == page_ && view.pageCount == count_;
    }

private:
    u32 hDocument_;
    ClassObjectHandle hClsObj_;
    u32 page_;
    u32 count_;
};

/// After the pages were renumbered: the table goes, and the page to show is fetched anew.
void showAfterRenumbering(ViewWindow& view, u32 page)
{
    // Entries are found by page number, and the numbers no longer hold. A caller must not use an
    // entry pointer into the table that it took before this call.
    releaseTable(view, nullptr);
    view.current = 0;
    view.emptied = false;
    if (page == 0) {
        repaint(view);
        view.client.update();
        return;
    }
    // The page is only the target for now; paint makes it the current page once it has been drawn.
    view.target = page;
    PageEntry* entry = newEntry(view, page);
    entry->state = EntryState::Fetching;
    fetchPage(view, page, true);
}

struct Segments {
    ImageHandle first = nullptr;
    // Tells a failed query, which convertForStore logs, from a page without images, which it
    // passes over.
    bool queried = false;
};

Segments imageSegments(PageMemory* record)
{
    LmsStatus status;
    if (callSync(LmsQueryPageImgSegs, &status, record) != Code::Ok)
        return {};
    auto* handles = status.valueAs<ImageHandle>();
    // The first handle is copied out before the array that holds it is freed.
    const Segments segments{status.usAux > 0 ? handles[0] : nullptr, true};
    LibSegFree(handles);
    return segments;
}

struct SegmentAttributes {
    Compression compression = Compression::None;
    u16 level = 1;
};

// The library allocates all three descriptions. The two needed values are copied first, and the
// colour table goes before the descriptor that points to it.
std::optional<SegmentAttributes> attributesOf(PageMemory* record, ImageHandle image)
{
    NormImageDesc* desc = nullptr;
    NormImageContent* content = nullptr;
    NormImageArea* area = nullptr;
    LmsStatus status;
    if (callSync(LmsQueryImgSegAttrs, &status, record, image, u16{0}, &desc, &content, &area) != Code::Ok)
        return std::nullopt;
    const SegmentAttributes attributes{desc->compression, desc->bitsPerPel};
    LibSegFree(desc->colourTable);
    LibSegFree(desc);
    LibSegFree(content);
    LibSegFree(area);
    return attributes;
}

/// Brings the page into the coding of the window's new pages, for a document of the window's own class.
void convertForStore(ViewWindow& view, PageEntry& entry, ErrorLog& log)
{
    LmsStatus classStatus;
    // Only the low bytes of the two class numbers count: 0x0102 and 0x0302 would match. If the
    // class cannot be queried, the page is stored in the coding it has.
    if (OmsQueryContClsID(view.hDocument, &classStatus) != Code::Ok ||
        (classStatus.usAux & 0xFF) != (view.contentClass & 0xFF))
        return;
    const Segments segments = imageSegments(entry.record);
    if (!segments.queried) {
        log.failure(2, called::kLmsQueryPageImgSegs);
        return;
    }
    if (!segments.first)
        return;
    const auto attributes = attributesOf(entry.record, segments.first);
    if (!attributes) {
        log.failure(3, called::kLmsQueryImgSegAttrs);
    }
    // Without attributes the compression counts as None, which ends the conversion at the next
    // test.
    entry.compression = attributes ? attributes->compression : Compression::None;
    if (entry.compression == Compression::None)
        return;
    u16 level = attributes ? attributes->level : 1;
    const u8 contentClass = view.contentClass & 0xFF;
    if (contentClass == kModcaClass)
        level = 1;
    // An image of 8 bits per pel goes to Deflate in the kIndexedModcaClass class; one of 1 bit, or
    // in another class, takes the window's compression.
    const Compression target =
        contentClass == kIndexedModcaClass && level > 1 ? Compression::Deflate : view.compression;
    // A failed conversion is only logged, and movePage goes on to store the page.
    LmsStatus status;
    if (callSync(LmsCopyPageData, &status, entry.record, segments.first, target, level, u16{0}, u16{0}) !=
        Code::Ok)
        log.failure(4, {called::kLmsCopyPageData, status});
}

/// Starts a change of a fitted page's data, which `start` calls; `completion` brings its end.
template <typename Start>
void startEdit(ViewWindow& view, PageEntry& entry, win::MessageId completion, u16 rotation, Start start)
{
    // The window becomes busy before the call starts, and finishEdit ends that state when the
    // completion message comes. A call that could not start posts the same message with its code,
    // so that beginBusy is matched on this path too.
    Request* request = newRequest(view, entry.page, false);
    request->rotation = rotation;
    beginBusy(view, kPages);
    const Code code = start(request);
    if (code != Code::Ok) {
        request->usReturnCode = code;
        view.client.post(completion, 0, request);
    }
}

/// The end of such a change: `apply` notes it, and a fitted page is prepared again with it.
template <typename Apply>
void finishEdit(ViewWindow& view, const win::Message& message, StringId function, StringId calledFunction,
                Apply apply)
{
    const auto request = takeRequest(view, message);
    if (!request)
        return;
    // This comes before the early returns, so that a failed edit or a vanished page does not leave
    // the window busy. preparePage below would also refuse to work while it is.
    endBusy(view, kPages);
    // The request carries the page number and not a pointer, because the table may have been
    // released while the edit ran.
    PageEntry* entry = request->page == kSinglePageNumber ? &view.single : entryOf(view, request->page);
    if (!entry || !entry->record)
        return;
    if (request->usReturnCode != Code::Ok) {
        ErrorLog{function, &view.chain}.failure(0, {calledFunction, *request});
        return;
    }
    apply(*entry, *request);
    // If the window has left the fitted mode meanwhile, the change is noted but no load is started
    // here.
    if (view.fit) {
        view.target = entry->page;
        preparePage(view, *entry, false);
    }
}

} // namespace

// Returns false only for a failure that has been logged; a refused question or an outdated answer
// returns true.
bool deletePage(ViewWindow& view)
{
    ErrorLog log{fn::kDeletePage, &view.chain};
    if (view.pageCount <= 1) {
        MsgBox(view.client, text::kOnlyPage, win::box::kWarning, kEditBoxWindow);
        return true;
    }
    const AskedPage asked{view};
    const u32 page = asked.page();
    // The state is compared after the box has closed, as the right side of the condition is
    // evaluated only once MsgBox has returned Yes.
    if (MsgBox(view.client, text::kConfirmDelete,
               win::box::kYesNo | win::box::kWarning | win::box::kSecondIsDefault, kEditBoxWindow,
               {page}) != win::BoxAnswer::Yes ||
        !asked.isStillShown(view))
        return true;

    const WaitPointer wait;
    if (!openForUpdate(view, log))
        return false;
    LmsStatus status;
    if (!objectCallSucceeded(callSync(LmsDeleteObjPage, &status, view.hClsObj, page, u32{0}))) {
        logObjectCallFailure(log, 1, called::kLmsDeleteObjPage, status);
        return false;
    }
    view.changed = true;
    view.owner.post(kPagesRenumbered);
    // The count is lowered first, because the choice of page below uses the new one. Deleting page
    // 3 of 5 shows the new page 3, while deleting page 5 of 5 shows page 1.
    --view.pageCount;
    showAfterRenumbering(view, view.pageCount == 0 ? 0 : page <= view.pageCount ? page : 1);
    return true;
}

/// The data of the move dialog, which lives with the caller while the dialog runs.
struct MoveData {
    u32 pageCount = 0;
    u32 position = 0; ///< The current page on entry, and the typed number on exit.
    // Holds the identifier of the chosen button, which is also the dialog's result.
    u16 choice = 0;
};

// Moves a page by storing a copy and then deleting the original, so for a short time the document
// holds one page more. A cancelled dialog, or a number that changes nothing, returns true without
// opening the document for update.
bool movePage(ViewWindow& view)
{
    ErrorLog log{fn::kMovePage, &view.chain};
    const AskedPage asked{view};
    const u32 page = asked.page();
    // A page that could not be shown has no record to store.
    if (const PageEntry* shown = currentEntry(view); !shown || !shown->record)
        return false;
    MoveData data{.pageCount = view.pageCount, .position = page};
    const int answer = runDesktopDialog(kMoveDialog, VWMOVEPAGEDLGPROC, view.client, &data);
    // Cancelling ends the dialog with -1; the choices are tested by their button identifiers
    // below.
    if (answer <= 0 || !asked.isStillShown(view))
        return true;
    const u32 count = view.pageCount;
    u32 wanted = 0; // the page's number afterwards
    if (answer == kFirstChoice)
        wanted = 1;
    else if (answer == kLastChoice)
        wanted = count;
    else
        wanted = data.position;
    if (wanted == page || wanted < 1 || wanted > count)
        return true;

    // A refusal leaves the document as it was opened.
    PageEntry* entry = currentEntry(view);
    // The entry is looked up again after the dialog, since the table may have been rebuilt while
    // the same page stayed current.
    if (!entry || !entry->record)
        return false;
    const WaitPointer wait;
    if (!openForUpdate(view, log))
        return false;
    if (view.fit) {
        // A fitted page has its rotation and invert in its data, and these are never stored.
        PageMemory* fresh = nullptr;
        LmsStatus status;
        if (!isDone(callSync(LmsGetObjPage, &status, view.hClsObj, &fresh, page, kNextPage))) {
            log.failure(1, {called::kLmsGetObjPageAgain, status});
            return false;
        }
        // The old record is freed only now that the new one has arrived, so a failed fetch leaves
        // the entry as it was.
        LmsStatus freed;
        callSync(LmsFreePageMem, &freed, &entry->record);
        entry->record = fresh;
        // The new record has not been prepared for display, and paint draws only entries in the
        // Prepared state.
        entry->state = EntryState::Fetched;
    }
    convertForStore(view, *entry, log);

    // The copy goes in first, where the order comes out right once the page itself is gone, so that no
    // failure can lose the page.
    const u32 insertAt = wanted < page ? wanted : wanted == count ? kAppendPage : wanted + 1;
    LmsStatus status;
    if (!objectCallSucceeded(callSync(LmsPutObjPage, &status, view.hClsObj, &entry->record, insertAt,
                                      kInsertPage, kKeepPage))) {
        logObjectCallFailure(log, 5, called::kLmsPutObjPage, status);
        // Nothing was stored, but the record may have been replaced or converted for storing, so
        // the page is fetched again for display.
        showAfterRenumbering(view, page);
        return false;
    }
    // The copy's number is kept for the undo, because the next call overwrites status.
    const auto copy = static_cast<u32>(status.ulValue);
    // With 5 pages, moving 4 to 2 inserts at 2 and pushes the original to 5. Moving 2 to 4 inserts
    // at 5, the original stays 2, and deleting it brings the copy to 4. Moving 2 to 5 appends the
    // copy as 6, which becomes 5.
    const u32 original = wanted < page ? page + 1 : page;
    if (!objectCallSucceeded(callSync(LmsDeleteObjPage, &status, view.hClsObj, original, u32{0}))) {
        logObjectCallFailure(log, 1, called::kLmsDeleteObjPage, status);
        // With the original still there, the copy is taken out again so that the document does not
        // hold the page twice.
        LmsStatus undo;
        callSync(LmsDeleteObjPage, &undo, view.hClsObj, copy, u32{0});
        showAfterRenumbering(view, page);
        return false;
    }
    view.changed = true;
    showAfterRenumbering(view, wanted);
    return true;
}

void rotate(ViewWindow& view, PageEntry& asked)
{
    ErrorLog log{fn::kRotate, &view.chain};
    // The number is copied before the dialog runs, because the entry behind asked may be gone
    // afterwards; from there on only the entry found again is used.
    const u32 page = asked.page;
    u16 chosen = asked.rotationApplied;
    RotateData data{view.client, chosen, chosen};
    if (runDesktopDialog(kRotateDialog, VWROTATEDLGPROC, view.client, &data) != 1 || !view.client.alive())
        return;
    PageEntry* again = entryAgain(view, &asked, page);
    if (!again)
        return;
    PageEntry& entry = *again;
    chosen = data.answer;
    if (chosen == entry.rotationApplied || !entry.record)
        return;
    // The turn from the applied rotation, kept within 0 to 359: from 270 to 90 gives 180, and from
    // 90 to 0 gives 270.
    const i32 step = (chosen - entry.rotationApplied + kTurn) % kTurn;

    // Positive amounts move back towards the start, so scrolling by the stored position returns
    // the page to its origin before it turns. The reset makes the next layout take its position
    // from the library.
    if (entry.vertical != 0 || entry.horizontal != 0) {
        LmsStatus status;
        if (callSync(LmsScrollPage, &status, entry.record, entry.horizontal, entry.vertical) != Code::Ok)
            log.failure(0, {called::kLmsScrollPage, status});
        entry.vertical = 0;
        entry.horizontal = 0;
        view.resetScroll = true;
    }
    LmsStatus status;
    if (callSync(LmsSetDisplayRotation, &status, entry.record, step) != Code::Ok) {
        showFailure(view, log.failure(0, {called::kLmsSetDisplayRotation, status}), status.usReturnCode,
                    text::kNotRotated);
        return;
    }
    // From here the wanted and applied rotations differ until the page data has been turned as
    // well.
    entry.rotationWanted = chosen;

    // A fitted page is turned in its data, in the background. The window stays busy until
    // pageRotated notes the angle carried by the request and has the page prepared again.
    if (view.fit) {
        Request* request = newRequest(view, entry.page, false);
        request->rotation = chosen;
        beginBusy(view, kPages);
        const Code code =
            LmsRotatePage(entry.record, step, kAsynchronous, notifyOf(view), kPageRotated, request);
        if (code != Code::Ok) {
            request->usReturnCode = code;
            view.client.post(kPageRotated, 0, request);
        }
        return;
    }
    // In this mode the page data is turned too, but the call is waited for, so no completion
    // message follows.
    if (view.mode == Mode::ShowPages) {
        const WaitPointer wait;
        LmsStatus data;
        callSync(LmsRotatePage, &data, entry.record, step);
    }
    // The display rotation was set above; with both values equal, drawPage does not turn the page
    // a second time.
    entry.rotationApplied = chosen;
    repaint(view);
}

// The angle comes from the request, so what is noted is the angle this edit was started with.
void pageRotated(ViewWindow& view, const win::Message& message)
{
    finishEdit(view, message, fn::kRotate, called::kLmsSetDisplayRotation,
               [](PageEntry& entry, const Request& request) { entry.rotationApplied = request.rotation; });
}

// Switches the display state first. A fitted page then has its data inverted in the background and
// ends in pageInverted; otherwise the change is complete on return.
void invert(ViewWindow& view, PageEntry& entry)
{
    ErrorLog log{fn::kInvert, &view.chain};
    if (!entry.record)
        return;
    LmsStatus status;
    if (callSync(LmsSetInvert, &status, entry.record) != Code::Ok) {
        showFailure(view, log.failure(0, {called::kLmsSetInvert, status}), status.usReturnCode,
                    text::kNotInverted);
        return;
    }
    entry.invertWanted = !entry.inverted;
    if (view.fit) {
        // The lambda may capture by reference, as startEdit calls it before returning.
        startEdit(view, entry, kPageInverted, 0, [&](Request* request) {
            return LmsInvertPage(entry.record, kAsynchronous, notifyOf(view), kPageInverted, request);
        });
        return;
    }
    if (view.mode == Mode::ShowPages) {
        const WaitPointer wait;
        LmsStatus data;
        callSync(LmsInvertPage, &data, entry.record);
    }
    // Brings the flag level with invertWanted, so that drawPage does not toggle the page back.
    entry.inverted = !entry.inverted;
    repaint(view);
}

// The request carries no invert state, so a successful end simply flips the flag.
void pageInverted(ViewWindow& view, const win::Message& message)
{
    finishEdit(view, message, fn::kInvert, called::kLmsSetInvert,
               [](PageEntry& entry, const Request&) { entry.inverted = !entry.inverted; });
}

} // namespace viewer

// The MoveData pointer is kept in the dialog's window word from kInitDialog on. Control and
// command messages that find it null go to the default procedure.
win::Answer VWMOVEPAGEDLGPROC(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* data = dialog.data<MoveData>();
    const win::EntryField field{dialog.child(kNumberField)};
    // Keeps the data, the buttons and the number field in step. It captures data by reference, so
    // it works in kInitDialog once the pointer has been taken from the message.
    const auto choose = [&](u16 choice) {
        data->choice = choice;
        win::Button{dialog.child(choice)}.setChecked();
        if (choice == kNumberChoice) {
            field.enable();
        } else {
            field.setText("");
            field.disable();
        }
    };
    switch (message.id) {
    case win::msg::kInitDialog: {
        data = message.second.as<MoveData*>();
        if (!dialog.setWord(0, data))
            ErrorLog{fn::kDialog}.failure(0, called::kSetDialogWord);
        std::array<char, 256> position{};
        if (!LoadMsg(text::kPagePosition, position, nullptr, {data->position, data->pageCount}))
            ErrorLog{fn::kMoveDialog}.failure(0, called::kLibLoadString);
        dialog.child(kMoveText).setText(position.data());
        field.setLimit(kLongestPageNumber);
        field.setText(std::to_string(data->position));
        // A choice that would leave the page in place is disabled: the first page starts with
        // "last" chosen, the last page with "first", and one in between with the number field.
        if (data->position <= 1) {
            dialog.child(kFirstChoice).disable();
            choose(kLastChoice);
        } else if (data->position >= data->pageCount) {
            dialog.child(kLastChoice).disable();
            choose(kFirstChoice);
        } else {
            choose(kNumberChoice);
        }
        LibPositionDialog(win::Window{}, dialog, DialogPlace::Centered);
        return 0;
    }
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (!data)
            break;
        if (event.notice == win::Notice::Clicked &&
            (event.id == kFirstChoice || event.id == kLastChoice || event.id == kNumberChoice)) {
            choose(event.id);
            if (event.id == kNumberChoice)
                field.setFocus();
            return 0;
        }
        break;
    }
    case win::msg::kCommand: {
        if (!data)
            break;
        // Each command other than OK cancels, and movePage takes the negative result as no move.
        if (win::CommandEvent::from(message).id != win::kDialogOk) {
            dialog.end(-1);
            return 0;
        }
        // An unusable number leaves the dialog open for another try. The field is read only when
        // the number choice is set.
        if (data->choice == kNumberChoice && !readPageNumber(dialog, data->pageCount, data->position))
            return 0;
        dialog.end(data->choice);
        return 0;
    }
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

win::Answer VWROTATEDLGPROC(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* data = dialog.data<RotateData>();
    // The four pictures must have consecutive numbers in the order of the angles: 270 / 90 selects
    // the fourth.
    const auto showChoice = [&](u16 rotation) {
        data->rotation = rotation;
        const u16 index = rotation / kQuarter;
        win::StaticControl{dialog.child(kPreview)}.setIcon(desktopResources().icon(kRotationPicture + index));
    };
    switch (message.id) {
    case win::msg::kInitDialog: {
        data = message.second.as<RotateData*>();
        if (!dialog.setWord(0, data))
            ErrorLog{fn::kDialog}.failure(0, called::kSetDialogWord);
        // The button identifiers must be consecutive from kRotate0 too: 180 selects kRotate0 + 2,
        // and the click handler below reverses this with (id - kRotate0) * 90.
        const u16 choice = kRotate0 + data->rotation / kQuarter;
        win::Button{dialog.child(choice)}.setChecked();
        showChoice(data->rotation);
        dialog.child(choice).setFocus();
        // The answer 1 tells the system that the focus has been set here, so that it does not move
        // it to the first control.
        return 1;
    }
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (data && event.notice == win::Notice::Clicked && event.id >= kRotate0 && event.id < kRotate0 + 4) {
            showChoice(static_cast<u16>((event.id - kRotate0) * kQuarter));
            return 0;
        }
        break;
    }
    case win::msg::kCommand:
        if (!data)
            break;
        if (win::CommandEvent::from(message).id == win::kDialogOk) {
            // The clicked angle reaches answer only here, and rotate reads answer only after the
            // result 1.
            data->answer = data->rotation;
            dialog.end(1);
        } else {
            dialog.end(0);
        }
        return 0;
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

} // namespace lumaris
