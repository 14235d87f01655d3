// The note window: its creation, layout, editing commands, keys and the find dialog.
#include "desktop/browsers/note_block.h"
#include "desktop/browsers/note_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/mdi_calls.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/profile.h"
#include "platform/window/painter.h"
#include "platform/window/system.h"

#include <atomic>

namespace lumaris {
namespace note {
namespace {

/// The most of the find dialog's text that a search looks for.
constexpr size_t kLongestFindText = 127;

/// The class procedure of the multi-line fields, the same for all of them.
std::atomic<win::WindowProc> fieldProcedure{nullptr};

win::MultiLineField otherField(const Block& block, win::Window field)
{
    return field == block.noteField ? block.entryField : block.noteField;
}

win::Answer fieldProc(const win::Message& message)
{
    const win::WindowProc classProcedure = fieldProcedure.load();
    Block* block = blockOf(message.window.parent());
    if (message.id == win::msg::kKey && block) {
        const win::Key key = win::KeyEvent::from(message).pressed();
        if ((key == win::Key::Tab || key == win::Key::Backtab) && block->splitMode()) {
            otherField(*block, message.window).setFocus();
            return 1;
        }
        const win::MultiLineField field{message.window};
        if (key == win::Key::Delete && block->focusField == field && !field.selection().empty() &&
            block->editableField() == field) {
            field.clear();
            return 1;
        }
    }
    return classProcedure ? classProcedure(message) : win::defaultProc(message);
}

struct FieldSpec {
    win::WindowId id;
    int limit;
    u16 sequence;
};

win::MultiLineField createField(win::Window client, const FieldSpec& spec, const ErrorLog& log)
{
    const win::MultiLineField field{win::createWindow({
        .className = win::MultiLineField::kClass,
        .parent = client,
        .owner = client,
        .id = spec.id,
        .style = win::style::kTabStop | win::MultiLineField::kWordWrap,
    })};
    if (!field) {
        log.failure(spec.sequence, {called::kCreateWindow, win::lastError()});
        return {};
    }
    if (const win::WindowProc previous = field.subclass(fieldProc); previous != fieldProc)
        fieldProcedure.store(previous);
    field.setLimit(spec.limit);
    return field;
}

bool createLabel(win::Window client, win::WindowId id, StringId textId, u16 sequence, const ErrorLog& log)
{
    const win::Window label = win::createWindow({
        .className = win::StaticControl::kClass,
        .parent = client,
        .owner = client,
        .id = id,
        .style = win::StaticControl::kText,
    });
    if (!label)
        return log.failure(sequence, {called::kCreateWindow, win::lastError()}).answer(false);
    char text[kLongestMessage + 1] = {};
    if (!LoadMsg(textId, text, log.chain()))
        return log.failure(sequence + 1, called::kLoadMsg).answer(false);
    return label.setText(text);
}

// Undo and the menu

StringId undoText(win::UndoKind kind)
{
    switch (kind) {
    case win::UndoKind::Typing:
        return text::kUndoTyping;
    case win::UndoKind::Cut:
        return text::kUndoCut;
    case win::UndoKind::Paste:
        return text::kUndoPaste;
    case win::UndoKind::Clear:
        return text::kUndoClear;
    case win::UndoKind::None:
        break;
    }
    return text::kNothingToUndo;
}

/// Gives the undo item the text of what the field would undo, and whether there is anything.
bool setUndoItem(win::Menu menu, win::MultiLineField editable)
{
    const win::UndoKind kind = editable.undoKind();
    const std::string undo = messageText(undoText(kind));
    if (undo.empty()) {
        ErrorLog{fn::kUndoText}.failure(0, called::kLoadMsg);
        return false;
    }
    menu.setItemText(kUndo, undo);
    return kind != win::UndoKind::None;
}

void initEditMenu(const Block& block, win::Menu menu)
{
    const win::MultiLineField editable = block.editableField();
    const win::MultiLineField focus{block.focusField};
    const bool hasSelection = focus && !focus.selection().empty();
    const bool editing =
        editable && !(editable == block.entryField && focus == block.noteField) && block.update;
    if (editing) {
        menu.enableItem(kUndo, setUndoItem(menu, editable));
        menu.enableItem(kCut, hasSelection);
        menu.enableItem(kClearSelection, hasSelection);
        menu.enableItem(kPaste, win::clipboardText().has_value() && editable == focus);
    } else {
        for (const u16 item : {kUndo, kCut, kPaste, kClearSelection})
            menu.enableItem(item, false);
    }
    menu.enableItem(kCopy, hasSelection);
}

// Find

win::Answer findDialogProc(const win::Message& message);

void openFindDialog(Block& block)
{
    if (block.findDialog.alive()) {
        block.findDialog.activate();
        return;
    }
    const win::Dialog dialog = win::loadDialog({.resources = &desktopResources(),
                                                .id = kFindDialog,
                                                .procedure = findDialogProc,
                                                .owner = block.client,
                                                .data = block.client});
    if (!dialog)
        return;
    block.findDialog = dialog;
    dialog.show();
    dialog.activate();
    dialog.child(kFindText).setFocus();
}

void find(win::Dialog dialog, Block& block)
{
    const std::string wanted = dialog.child(kFindText).text().substr(0, kLongestFindText);
    if (wanted.empty())
        return;
    const win::Case sensitivity =
        win::Button{dialog.child(kFindCase)}.isChecked() ? win::Case::Sensitive : win::Case::Ignored;
    const win::MultiLineField field{block.focusField ? block.focusField : block.noteField};
    if (!field.find(wanted, sensitivity))
        MsgBox(dialog, text::kNotFound, win::box::kMovable, kNotFoundBox);
}

win::Answer findDialogProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    const win::Window client = dialog.word(0).as<win::Window>();
    Block* block = blockOf(client);
    switch (message.id) {
    case win::msg::kInitDialog:
        dialog.setWord(0, message.second);
        LibPositionDialog(message.second.as<win::Window>(), dialog, DialogPlace::High);
        dialog.child(win::kDialogOk).disable();
        return 1;
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (event.id == kFindText && event.notice == win::Notice::Changed)
            dialog.child(win::kDialogOk).enable(!event.control.text().empty());
        return 0;
    }
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == win::kDialogOk) {
            if (block)
                find(dialog, *block);
            return 0;
        }
        if (block)
            block->findDialog = {};
        dialog.destroy();
        return 0;
    case win::msg::kClose:
        dialog.post(win::msg::kCommand, win::kDialogCancel);
        return 0;
    case win::msg::kDestroy:
        client.post(kFindEnded);
        return win::defaultDialogProc(message);
    default:
        return win::defaultDialogProc(message);
    }
}

// The procedure

void editCommand(Block& block, u16 command)
{
    const win::MultiLineField focus{block.focusField};
    switch (command) {
    case kUndo:
        if (focus && focus.undoKind() != win::UndoKind::None)
            focus.undo();
        break;
    case kCopy:
        focus.copy();
        break;
    case kCut:
        focus.cut();
        break;
    case kClearSelection:
        focus.clear();
        break;
    case kPaste:
        if (focus && block.editableField() == focus)
            focus.paste();
        break;
    case kFind:
        openFindDialog(block);
        break;
    default:
        break;
    }
}

void fieldNotice(Block& block, const win::ControlEvent& event)
{
    if (event.id != kNoteField && event.id != kEntryField)
        return;
    switch (event.notice) {
    case win::Notice::Overflow: {
        ErrorLog{fn::kFieldNotice}.failure(0, {called::kNothing, event.notice}, text::kTooMuchText);
        MsgBox(block.client, text::kTooMuchText, win::box::kInformation);
        break;
    }
    case win::Notice::FocusGained:
        block.focusField = event.control;
        break;
    case win::Notice::ClipboardFailed: {
        const ErrorLog log{fn::kFieldNotice};
        log.failure(1, {called::kNothing, event.notice}, text::kClipboardFailed)
            .box(block.client, text::kClipboardFailed);
        break;
    }
    default:
        break;
    }
}

void activation(Block& block, bool active)
{
    mdi::activate(block.client, active, nullptr);
    const win::Window application = block.frame.parent().topLevel();
    if (active) {
        LibMenuInsert(application, kFrameResources, kMenu);
        LibFrameAttach(application, kAccelerators);
        block.client.post(kFocusCheck);
    } else {
        LibMenuRemove(application, kMenu);
        LibFrameDetach(application, kFirstCommand, kLastCommand);
    }
}

void focusCheck(const Block& block)
{
    if (block.frame.parent().activeChild() != block.frame)
        return;
    win::Window focus = win::focusWindow();
    if (focus.parent() != block.client)
        focus = focus.parent();
    const win::WindowId id = focus.id();
    if (id != kNoteField && id != kEntryField && id != win::frame::kMenuId && id != win::frame::kSystemMenuId)
        block.noteField.setFocus();
}

void scrollToEnd(Block& block)
{
    block.scrollPending = false;
    const int visibleLines = block.lineHeight > 0 ? block.noteField.size().height / block.lineHeight : 0;
    if (block.noteField.lineCount() > visibleLines) {
        const int end = block.noteField.length();
        block.noteField.select(end, end);
    } else {
        block.noteField.setFirstVisible(0);
    }
}

void destroyed(win::Window client)
{
    std::unique_ptr<Block> block{blockOf(client)};
    client.setWord(kBlockWord, {});
    if (!block)
        return;
    mdi::destroy(client, nullptr);
    if (block->findDialog.alive())
        block->findDialog.destroy();
    releaseCalls(*block);
}

win::Answer noteFormProc(const win::Message& message)
{
    const win::Window client = message.window;
    Block* block = blockOf(client);
    if (message.id == win::msg::kCreate)
        return mdi::childInit(client, nullptr) ? 0 : 1;
    if (message.id == win::msg::kDestroy) {
        destroyed(client);
        return win::defaultProc(message);
    }
    if (!block)
        return message.id >= win::msg::kUser ? LibDefDocWindowProc(message) : win::defaultProc(message);
    if (std::optional<win::Answer> answer = documentMessage(*block, message))
        return *answer;

    switch (message.id) {
    case win::msg::kShow:
        if (block->scrollPending && message.first.as<bool>())
            client.post(kScrollToEnd);
        return 0;
    case win::msg::kSize:
        if (!block->frame.isMinimized())
            layOut(*block, win::SizeEvent::from(message).size);
        return 0;
    case win::msg::kActivate:
        client.post(kActivation, message.first, message.second);
        return win::defaultProc(message);
    case kActivation:
        activation(*block, message.first.as<bool>());
        return 0;
    case kFocusCheck:
        focusCheck(*block);
        return 0;
    case kScrollToEnd:
        scrollToEnd(*block);
        return 0;
    case kFindEnded:
        client.owner().setFocus();
        block->focusField ? block->focusField.setFocus() : client.setFocus();
        return 0;
    case win::msg::kCommand:
        editCommand(*block, win::CommandEvent::from(message).id);
        return 0;
    case win::msg::kHelp:
        showHelp(client, block->readOnly ? kReadOnlyHelpPanel : kHelpPanel);
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(client);
        painter.erase();
        return 0;
    }
    case win::msg::kTimer:
        LibBusyShow(block->busy);
        client.stopTimer(kBusyTimer);
        return 0;
    case win::msg::kClose:
        postCloseRequest(block->frame.owner(), PartKind::Note);
        return 0;
    case win::msg::kControl:
        fieldNotice(*block, win::ControlEvent::from(message));
        return 0;
    case win::msg::kInitMenu:
        if (message.first.low() == kMenu)
            initEditMenu(*block, win::Menu{win::Frame::around(message.second.as<win::Window>()).menu()});
        return win::defaultProc(message);
    default:
        return message.id >= win::msg::kUser ? LibDefDocWindowProc(message) : win::defaultProc(message);
    }
}

win::Frame createNoteFrame(win::Window parent, Block& block, const ErrorLog& log)
{
    if (!win::registerClass(
            kWindowClass, {noteFormProc, win::style::kSizeRedraw | win::style::kSyncPaint, 2 * sizeof(u32)}))
        return log.failure(2, {called::kRegisterClass, win::lastError()}).answer(win::Frame{});
    const win::Frame frame = win::createFrame({
        .parent = parent,
        .owner = parent,
        .flags = win::frame::kTitleBar | win::frame::kSizingBorder | win::frame::kMinMax | win::frame::kIcon |
                 win::frame::kAccelerators,
        .clientClass = kWindowClass,
        .resources = &desktopResources(),
        .id = kFrameResources,
    });
    if (!frame)
        return log.failure(3, {called::kCreateFrame, win::lastError()}).answer(win::Frame{});
    block.frame = frame;
    block.client = frame.client();
    block.client.setWord(kBlockWord, &block);
    return frame;
}

bool furnish(Block& block, const ErrorLog& log)
{
    char title[kLongestMessage + 1] = {};
    if (!LoadMsg(text::kTitle, title, log.chain()))
        return log.failure(4, called::kLoadMsg).answer(false);
    block.frame.setText(title);

    block.noteField = createField(block.client, {kNoteField, kNoteFieldLimit, 5}, log);
    block.entryField =
        block.noteField ? createField(block.client, {kEntryField, 0, 6}, log) : win::MultiLineField{};
    return block.entryField && createLabel(block.client, kEntryLabel, text::kEntryLabel, 7, log) &&
           createLabel(block.client, kNoteLabel, text::kNoteLabel, 9, log);
}

} // namespace

win::MultiLineField Block::editableField() const
{
    if (readOnly || (open && !update))
        return {};
    return splitMode() ? entryField : noteField;
}

bool Block::isChanged() const
{
    const win::MultiLineField editable = editableField();
    return editable && editable.isChanged();
}

void Block::clearChanged() const
{
    entryField.setChanged(false);
    noteField.setChanged(false);
}

void layOut(Block& block, win::Size size)
{
    const int mx = block.margins.width;
    const int my = block.margins.height;
    const int lh = block.lineHeight;
    const int w = size.width - 2 * mx;
    const win::Window noteLabel = block.client.child(kNoteLabel);
    const win::Window entryLabel = block.client.child(kEntryLabel);
    if (block.splitMode()) {
        const int h = (size.height - 2 * my - 2 * (my + lh)) / 2;
        block.entryField.place({mx, my, w, h});
        entryLabel.place({mx, my / 2 + my + h, w, lh});
        block.noteField.place({mx, my / 2 + 2 * my + lh + h, w, h});
        noteLabel.place({mx, 3 * my + lh + 2 * h, w, lh});
        return;
    }
    for (const win::Window hidden : {win::Window{block.entryField}, noteLabel, entryLabel})
        hidden.hide();
    block.noteField.place({mx, my, w, size.height - 2 * my});
}

} // namespace note

using namespace note;

extern "C" win::Window NFCREATENOTEFORMWIN(win::Window parent, win::Placement placement, u16 usUserNumber,
                                           ErrorChain* pChain)
{
    const ErrorLog log{fn::kCreate, pChain};
    auto block = std::make_unique<Block>();
    block->usUserNumber = usUserNumber;

    std::string freeNotes;
    if (!LibProfileReadByIdInsert(profile::Name::Documents, profile::Name::FreeNotes, {}, freeNotes,
                                  log.chain()))
        return log.failure(0, called::kLibProfileReadByIdInsert).answer(win::Window{});
    block->appendMode = std::atoi(freeNotes.c_str()) == 0;
    const win::Size box = LibQueryCharBox();
    block->margins = {box.width, box.height};
    block->lineHeight = LibQueryLineHeight();

    const win::Frame frame = createNoteFrame(parent, *block, log);
    if (!frame)
        return {};
    Block& kept = *block.release(); // The client owns it from here on, and frees it when it is destroyed.
    if (!furnish(kept, log)) {
        frame.destroy();
        return {};
    }
    frame.place(placement);
    return kept.client;
}

extern "C" win::Answer NOTEFORMWINPROC(const win::Message& message)
{
    return note::noteFormProc(message);
}

extern "C" win::Answer FINDDLGPROC(const win::Message& message)
{
    return note::findDialogProc(message);
}

} // namespace lumaris
