// The "IndexForm" window: its creation, its messages from the list window and the form manager, the
// editing commands with their menu states, and closing.
#include "desktop/common/error_log.h"
#include "desktop/common/mdi_calls.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/list-window/list_menus.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/text.h"
#include "platform/window/help.h"

namespace lumaris::indexform {
namespace {

using profile::Name;

/// The window word holds a heap cell with the window's share of the record.
BlockPtr* cellOf(win::Window window)
{
    // The class is tested first, since the word of another class's window may hold something else.
    // Null also comes back before the word is set and after onDestroy has cleared it.
    return window.className() == kWindowClass ? window.data<BlockPtr>() : nullptr;
}

void cutOrCopy(Block& block, bool cut)
{
    ErrorChain chain = 0;
    const kernel::SegmentPtr<char> marked{QUERYMARKEDTEXT(block.hwndSession, &chain)};
    if (!marked)
        return;
    // The marked text is deleted only once the clipboard has taken it, so a refused clipboard
    // loses nothing.
    if (win::setClipboardText(marked.get()) && cut)
        DELETEMARKEDTEXT(block.hwndSession, &chain);
}

// Values are kept per class and user under each attribute's id. The first failed write ends the
// loop with one box, and the values written before it stay.
void rememberValues(Block& block)
{
    ErrorLog log{fn::kRememberValues};
    const profile::Path section = profile::classOfUserSection(block.usCurClass, block.usUserNumber);
    for (const ClassAttrEntry& attr : block.attrs()) {
        if (!attr.hasField() || attr.sField >= block.usFieldCount)
            continue;
        if (!profile::write(section, profile::Path{Name::Remembered, attr.usAttrId},
                            block.field(attr.sField).text(), log.chain())) {
            log.failure(1, called::kLibProfileWrite)
                .box(block.window, text::kRememberFailed, boxhelp::kRememberFailed);
            return;
        }
    }
}

void editAttributeList(Block& block)
{
    const profile::Path section = profile::classOfUserSection(block.usCurClass, block.usUserNumber);
    const auto value = profile::read(section, Name::FormAttrs);
    if (!value)
        return;
    std::array<char, 256> list{};
    // If the list cannot be copied into the buffer the dialog is not opened, as an incomplete list
    // could then be written back over the whole one.
    if (!LibCopyText(list, *value))
        return;
    const std::string name = messageText(text::kFormName);
    const u32 opens = block.opens;
    if (EditAttrList(block.window, list.data(), name.c_str()) != 1)
        return;
    ErrorChain chain = 0;
    if (!profile::write(section, Name::FormAttrs, fieldText(list), &chain))
        return;
    // The dialog let the window take other messages. After an open or a close meanwhile the form shown
    // belongs to another open, or to none, and is left alone; a form built for the class later takes the
    // stored list up.
    if (block.opens == opens && !block.fEmpty && !block.busy(kLoading) && !block.busy(kSaving))
        changeClass(block, block.usCurClass, &chain);
}

// A command may have been queued before a load or save began, so the busy flags are looked at here
// too. Remembering the values only reads the fields and may run beside a save; clearing them or
// rebuilding the form may not.
void onCommand(const BlockPtr& block, const win::Message& message)
{
    const u16 command = win::CommandEvent::from(message).id;
    Block& b = *block;
    const bool loading = b.busy(kLoading);
    ErrorChain chain = 0;
    switch (command) {
    case kCut:
    case kCopy:
        cutOrCopy(b, command == kCut);
        return;
    case kPaste:
        INSERTTEXT(b.hwndSession, &chain);
        return;
    case kDelete:
        DELETEMARKEDTEXT(b.hwndSession, &chain);
        return;
    case kClear:
        // The save writes the fields as they are; a command queued before it began leaves them alone.
        if (!loading && !b.busy(kSaving))
            clearValues(b, 1);
        return;
    case listmenu::kRememberValues:
        if (!loading)
            rememberValues(b);
        return;
    case listmenu::kEditAttributeList:
        if (!loading && !b.busy(kSaving))
            editAttributeList(b);
        return;
    default:
        LibDefDocWindowProc(message);
        return;
    }
}

// The last argument of LibMenuEnableItem is true to disable the entry, contrary to what its name
// suggests. With marked text in a form that cannot be edited, Copy is on while Cut and Delete are
// off.
void onInitMenu(Block& block, const win::Message& message)
{
    const u16 menuId = message.first.low();
    const win::Window menu = message.second.as<win::Window>();
    const bool editable = block.fUpdate && !block.fEmpty && !block.busy(kSaving);
    if (menuId == kMenu) {
        ErrorChain chain = 0;
        const kernel::SegmentPtr<char> marked{QUERYMARKEDTEXT(block.hwndSession, &chain)};
        const bool clipboard = editable && win::clipboardText().has_value();
        LibMenuEnableItem(menu, kCut, !(marked && editable));
        LibMenuEnableItem(menu, kDelete, !(marked && editable));
        LibMenuEnableItem(menu, kCopy, !marked);
        LibMenuEnableItem(menu, kPaste, !clipboard);
        LibMenuEnableItem(menu, kClear, !editable);
    } else if (menuId == listmenu::kOptionsMenu || menuId == listmenu::kOtherOptionsMenu) {
        // Attribute fields start at index 1, so a form with one field has none.
        const bool empty = block.fEmpty || block.usFieldCount <= 1;
        LibMenuEnableItem(menu, listmenu::kEditAttributeList, empty);
        LibMenuEnableItem(menu, listmenu::kRememberValues,
                          empty || (block.fPendingItem && !block.fClassChange));
    }
}

void onNotice(Block& block, const FormNotice& notice)
{
    switch (notice.code) {
    case FMN_FIELD:
        // While a load or save runs, its thread works with the fields, so a notice about them is
        // not followed up.
        if (!block.fEmpty && !block.busy(kSaving) && !block.busy(kLoading))
            fieldChanged(block, static_cast<i16>(notice.index));
        return;
    case FMN_ACTIVATE:
        if (block.formFrame().isVisible())
            attachMenus(block);
        return;
    case FMN_CLOSE:
        // The form does not close itself here but asks its owner, and it does not ask while a save
        // runs.
        if (!block.busy(kSaving))
            postCloseRequest(block.owner(), PartKind::IndexForm);
        return;
    case FMN_DEACTIVATE:
        LibMenuRemove(block.documentFrame(), kMenu);
        LibFrameDetach(block.documentFrame(), kFirstCommand, kLastCommand);
        return;
    default:
        return;
    }
}

/// The first empty attribute field gets the focus, or else the first attribute field.
void focusFirstEmpty(Block& block)
{
    // Index 0 is taken only when there is no attribute field. With four fields of which 1 is
    // filled and 2 is empty, the focus goes to 2; in a form that cannot be edited it stays at 1.
    i16 target = block.usFieldCount >= 2 ? 1 : 0;
    if (block.fUpdate) {
        for (i16 index = 1; index < block.usFieldCount; ++index) {
            if (block.field(index).text().empty()) {
                target = index;
                break;
            }
        }
    }
    SENDDATA(block.hwndSession, target, kFormDefault, nullptr);
}

// The order of the tests decides: an empty form is Unchanged even while a thread runs, and Busy
// comes before Changed because a save sets the changed mark itself and clears it only near its
// end.
win::Answer queryState(Block& block)
{
    if (block.fEmpty)
        return makeReply(WindowState::Unchanged);
    if (block.busy(kSaving) || block.busy(kLoading))
        return makeReply(WindowState::Busy);
    if (block.fChanged || QUERYMODFLAGS(block.hwndSession, nullptr) > 0)
        return makeReply(WindowState::Changed);
    return makeReply(WindowState::Unchanged);
}

win::Answer answerExitRecord(Block& block, ExitRecord** slot)
{
    // While a load runs the item is the next one, but its lists and values are still being made.
    if (!slot || block.busy(kLoading))
        return 0;
    ErrorChain chain = 0;
    // The caller's record is taken over here, or a new one is built if there was none. On success
    // it goes back through slot.
    kernel::SegmentPtr<ExitRecord> record{*slot};
    if (!record)
        record = buildExitRecord(block, &chain);
    if (!record)
        return 0;
    // The record is freed on this way out, so slot is set to null and the caller is not left with
    // a pointer to freed memory.
    if (!fillDetachedValues(block, *record, &chain)) {
        *slot = nullptr;
        return 0;
    }
    *slot = record.release();
    return 1;
}

void onDestroy(win::Window window)
{
    BlockPtr* cell = cellOf(window);
    if (!cell)
        return;
    // A share of its own keeps the record alive after the cell is deleted below. The word is
    // cleared before that, so no later message finds the deleted cell.
    const BlockPtr block = *cell;
    window.setWord(0, nullptr);
    delete cell;
    // loading means that the load has not been completed on this thread, running that a thread has
    // yet to finish; the two differ while the end message is queued.
    const bool loading = block->busy(kLoading);
    const u16 running = leaveSessionToThreads(*block);
    const bool saving = (running & kSaving) != 0;
    if (running != 0) {
        // The load fills the fields' values and the save reads them, and the form session holds those; the
        // last of the threads ends the session when it is done.
        if (const win::Frame frame{block->formFrame()})
            frame.hide();
    } else if (loading) {
        // The load's thread is done, but its end is still on its way here. It owned the class lists, the
        // fields and the form's position; they go with the record when its last share goes. Only the form
        // session, which lives on this thread, ends here.
        ErrorChain chain = 0;
        if (block->hwndSession)
            DISABLESESSION(block->hwndSession, &chain);
    } else {
        endSession(*block);
        block->window = {};
    }
    if (block->hwndErrors)
        block->hwndErrors.parent().destroy();
    if (!loading && !saving)
        block->hwndErrors = {};
    // The end of a save that is still queued here is lost with the window. The save's thread is told first,
    // so that a report it holds after this is sent by that thread.
    abandonShow(*block);
    postHeldReport(*block);
}

/// On the session's own thread while its window lives; a session whose windows are gone is used by no one.
void endLeftSession(Block& block)
{
    const win::Window form = block.hwndSession;
    if (!form)
        return;
    ErrorChain chain = 0;
    if (!form.call([&] { DISABLESESSION(form, &chain); }))
        DISABLESESSION(form, &chain);
}

} // namespace

// The busy bit alone is not enough, as it stays set until the end message is handled. If the save
// thread is done and kSaveEnded is still queued, kSaving is set but saveDone is true; with no load
// the result is 0, and onDestroy ends the session itself.
u16 leaveSessionToThreads(Block& block)
{
    const std::scoped_lock hold{block.reportLock};
    u16 running = 0;
    if (block.busy(kLoading) && !block.loadDone)
        running |= kLoading;
    if (block.busy(kSaving) && !block.saveDone)
        running |= kSaving;
    block.sessionLeft = running != 0;
    return running;
}

// Works with leaveSessionToThreads under the same lock, so that the session is ended once. If both
// threads run when the window goes and the load leaves first, it sees the save running and does
// nothing; the save, leaving last, clears sessionLeft and ends the session.
void leaveRecord(Block& block, u16 thread)
{
    bool last = false;
    {
        const std::scoped_lock hold{block.reportLock};
        (thread == kLoading ? block.loadDone : block.saveDone) = true;
        const bool otherRuns = thread == kLoading ? block.busy(kSaving) && !block.saveDone
                                                  : block.busy(kLoading) && !block.loadDone;
        last = block.sessionLeft && !otherRuns;
        if (last)
            block.sessionLeft = false;
    }
    // Done outside the lock, since ending the session calls into the form's thread, which may
    // itself be waiting for that lock.
    if (last)
        endLeftSession(block);
}

// Returns a share and not a reference, so the record outlives a window that is destroyed while the
// caller still works with it.
BlockPtr blockOf(win::Window window)
{
    BlockPtr* cell = cellOf(window);
    return cell ? *cell : nullptr;
}

i16 Block::fieldOfAttr(oim::AttrId attribute) const
{
    for (const ClassAttrEntry& attr : attrs()) {
        if (attr.usAttrId == attribute)
            return attr.sField;
    }
    // An attribute outside the class's list ends here, so callers must test for this value before
    // they use the result as an index.
    return kNoField;
}

const ClassAttrEntry* Block::attrOfField(i16 field) const
{
    for (const ClassAttrEntry& attr : attrs()) {
        if (attr.sField == field)
            return &attr;
    }
    return nullptr;
}

// Text beyond the field's length is cut and not refused: with a length of 5, "invoice" becomes
// "invoi".
void copyIntoField(FormFieldDef& field, std::string_view text)
{
    LibCopyText(field.buffer(), text.substr(0, field.length));
}

bool clearValues(Block& block, i16 fieldToFocus)
{
    if (block.usAttrCount == 0 || !block.hwndSession)
        return true;
    for (const ClassAttrEntry& attr : block.attrs()) {
        // Field 0 is not an attribute field and is left alone. Clearing an attribute field marks
        // the form as changed, even if the field was empty before.
        if (attr.sField > 0 && attr.sField < block.usFieldCount) {
            block.fChanged = true;
            copyIntoField(block.field(attr.sField), "");
        }
    }
    for (i16 index = 1; index < block.usFieldCount; ++index) {
        if (block.field(index).state)
            block.field(index).state->error = false;
    }
    ErrorLog log{fn::kClearValues};
    // With a single field the focus goes to 0, whatever the caller asked for.
    const FormCode code =
        SENDDATA(block.hwndSession, block.usFieldCount >= 2 ? fieldToFocus : i16{0}, 0, log.chain());
    if (code != FormCode::Ok)
        return log.failure(1, {called::kSendData, code})
            .box(block.window, text::kClearFailed, boxhelp::kClearFailed)
            .answer(false);
    // closeForm sets fEmpty before it clears, so a form that is closing reports no attribute.
    if (!block.fEmpty)
        reportAttribute(block, 0);
    return true;
}

void hideErrorsWindow(Block& block)
{
    if (!block.hwndErrors)
        return;
    const win::Frame frame{block.hwndErrors.parent()};
    if (frame.isVisible()) {
        // Restored before it is hidden, so that it does not come back minimized or maximized.
        if (frame.isMinimized() || frame.isMaximized()) {
            frame.activate();
            frame.restore();
        }
        frame.hide();
        ErrorChain chain = 0;
        mdi::removeFromWindowMenu(block.hwndErrors, &chain);
        frame.parent().post(listmsg::kErrorsWindowHidden, 0, 1);
    }
    // The text is erased even if the window was hidden already, so old errors do not turn up at
    // the next use.
    win::MultiLineField field{block.hwndErrors.child(kErrorsField)};
    field.erase(0, win::EntryField::kEnd);
}

// Without destroy the form is only emptied, and its window and record stay for the next open.
void closeForm(const BlockPtr& block, bool destroy)
{
    Block& b = *block;
    // A running load or save owns the fields and the changed mark, a load also the form's position, until
    // its thread ends; the next open fills the fields anew.
    const bool loading = b.busy(kLoading);
    if (!b.fEmpty) {
        b.fEmpty = true;
        if (b.hwndSession && !loading && !b.busy(kSaving))
            clearValues(b, 0);
        LibMenuRemove(b.documentFrame(), kMenu);
        if (!loading)
            recordPosition(b);
        if (!destroy)
            hideErrorsWindow(b);
    }
    if (destroy) {
        // A save or a load that runs keeps the item, which its owner closes only when it has ended.
        if (!b.busy(kSaving) && !loading) {
            b.hItem = 0;
            b.fChanged = false;
        }
        // Copied first, because destroying the window runs onDestroy, which can clear the handle
        // in the record.
        const win::Window window = b.window;
        if (b.hwndErrors) {
            b.hwndErrors.parent().hide();
            b.hwndErrors.parent().destroy();
            if (!b.busy(kSaving) && !loading)
                b.hwndErrors = {};
        }
        window.destroy();
    }
}

win::Answer indexFormProc(const win::Message& message)
{
    // This share keeps the record alive for the whole message, even when handling it destroys the
    // window.
    const BlockPtr block = blockOf(message.window);
    // Messages that come during creation, before the window word is set, or after onDestroy has
    // cleared it get the default handling.
    if (!block)
        return LibDefDocWindowProc(message);
    Block& b = *block;
    switch (message.id) {
    case win::msg::kClose:
        postCloseRequest(b.owner(), PartKind::IndexForm);
        return 0;
    case win::msg::kCommand:
        onCommand(block, message);
        return 0;
    case win::msg::kDestroy:
        onDestroy(message.window);
        return LibDefDocWindowProc(message);
    case win::msg::kHelp:
        showHelp(b.documentFrame(), kFormHelp);
        return 0;
    case win::msg::kInitMenu:
        onInitMenu(b, message);
        return LibDefDocWindowProc(message);
    case FM_NOTICE:
        onNotice(b, FormNotice::from(message));
        return 0;
    case kActivateErrors:
        if (b.hwndErrors)
            b.hwndErrors.parent().activate();
        return 1;
    case kListCreated:
        onListCreated(b, message);
        return 0;
    case kListShown:
        onListShown(b, message);
        return 0;
    case kSaveEnded:
        endSave(b);
        return 0;
    case kFocusFirstEmpty:
        if (b.hwndSession)
            focusFirstEmpty(b);
        return 0;
    case kQueryClass:
        return b.usCurClass;
    case kLoadDone:
        completeLoad(block, message.first.as<bool>());
        return 0;
    case kLoadFailed:
        failLoad(block, message.first.as<bool>(), message.second.as<bool>());
        return 0;
    case DOCWIN_OPEN:
        if (const auto* request = message.first.as<const OpenRequest*>())
            startOpen(block, *request, OpenOptions::from(message.second));
        return 1;
    case DOCWIN_REOPEN:
        // A request during a running save is dropped without a report of its own; the owner hears
        // only the end of the running one.
        if (!b.busy(kSaving))
            startSave(block, message.first.as<PartRecord*>());
        return 1;
    case DOCWIN_QUERYSTATE:
        return queryState(b);
    case DOCWIN_CLOSE:
    case DOCWIN_RELEASE: {
        // Only DOCWIN_CLOSE with the kind Destroy ends the window; DOCWIN_RELEASE and the other
        // kinds just empty the form.
        const bool destroy =
            message.id == DOCWIN_CLOSE && message.first.low() == toNumber(CloseKind::Destroy);
        closeForm(block, destroy);
        return makeReply(Outcome::Done);
    }
    case kQuerySession:
        return b.hwndSession;
    case kQueryErrorsWindow:
        return b.hwndErrors;
    case DOCWIN_QUERYTYPE:
        return b.owner().send(message);
    case DOCWIN_WRITEVALUES:
        return writeValues(b);
    case DOCWIN_QUERYVERSION:
        return kVersion;
    case listmsg::kQueryExitRecord:
        return answerExitRecord(b, message.first.as<ExitRecord**>());
    case kForgetClass:
        b.fNoCarryClass = true;
        return LibDefDocWindowProc(message);
    default:
        return LibDefDocWindowProc(message);
    }
}

} // namespace lumaris::indexform

namespace lumaris {

using indexform::Block;
using indexform::BlockPtr;

win::Window IFCREATEINDEXFORMWIN(win::Window parent, win::Placement placement, u16 usUserNumber,
                                 ErrorChain* pChain)
{
    ErrorLog log{indexform::fn::kCreate, pChain};
    if (!win::registerClass(indexform::kWindowClass, {indexform::indexFormProc, 0, 4}))
        return log.failure(2, called::kRegisterClass, indexform::text::kCreationFailed).answer(win::Window{});
    if (!win::registerClass(indexform::kErrorsClass, {indexform::errorsProc, win::style::kSizeRedraw, 4}))
        return log.failure(3, called::kRegisterClass, indexform::text::kCreationFailed).answer(win::Window{});

    auto block = std::make_shared<Block>();
    const win::Window window = win::createWindow(
        {.className = indexform::kWindowClass, .parent = parent, .owner = parent, .behind = true});
    if (!window)
        return log.failure(5, {called::kCreateWindow, win::lastError()}, indexform::text::kCreationFailed)
            .answer(win::Window{});
    // Every failure from here destroys what was made.
    auto cell = std::make_unique<BlockPtr>(block);
    // The unique_ptr keeps the cell until the window word holds it. If that fails, the cell is
    // freed on return and onDestroy finds none to delete; after the release below it belongs to
    // the window.
    if (!window.setWord(0, cell.get())) {
        window.destroy();
        return log.failure(52, {called::kSetWindowWord, win::lastError()}, indexform::text::kCreationFailed)
            .answer(win::Window{});
    }
    cell.release();
    block->window = window;
    block->swpForm = placement.rect;
    block->usMsgBase = indexform::text::kFormName;
    block->usUserNumber = usUserNumber;
    LibIdClear(block->idShow);

    const auto userId =
        profile::read(profile::Name::Logon, {profile::Name::IdOfUser, usUserNumber}, log.chain());
    // From here a failure only has to destroy the window: onDestroy deletes the cell, and the
    // record goes with the share that this function still holds.
    if (!userId) {
        window.destroy();
        return log.failure(45, called::kLibProfileRead).answer(win::Window{});
    }
    // The name is cut to the longest user text. Routing copies it from here into the exit record
    // of a new folder.
    LibCopyText(block->szUserName, std::string_view{*userId}.substr(0, oim::kLongestUserText));
    if (!LibLoadClassInfo(*block, log.chain())) {
        window.destroy();
        return log.failure(4, called::kLibLoadClassInfo, indexform::text::kCreationFailed)
            .answer(win::Window{});
    }
    // The errors window is made last, so the failures above have none to take down.
    block->hwndErrors = indexform::createErrorsWindow(parent, log.chain());
    if (!block->hwndErrors) {
        window.destroy();
        return log.failure(6, indexform::fn::kErrorsWindow, indexform::text::kCreationFailed)
            .answer(win::Window{});
    }
    return window;
}

} // namespace lumaris
