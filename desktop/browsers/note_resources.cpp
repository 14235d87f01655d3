// The texts, menu, keys, dialog and help of the note window.
#include "desktop/browsers/note_ids.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/dialog.h"
#include "platform/window/events.h"
#include "platform/window/layout.h"

namespace lumaris::note {
namespace {

void addTexts(win::Resources& r)
{
    addFunctionNames(r, {
                            {fn::kCreate, "NoteCreateWindow"},
                            {fn::kEntryHeader, "NoteEntryHeader"},
                            {fn::kLoad, "NoteLoad"},
                            {fn::kCloseAfterLoad, "NoteCloseAfterLoad"},
                            {fn::kSave, "NoteSave"},
                            {fn::kWrite, "NoteWrite"},
                            {fn::kDelete, "NoteDelete"},
                            {fn::kClose, "NoteClose"},
                            {fn::kUndoText, "NoteUndoText"},
                            {fn::kDocumentMessage, "NoteDocumentMessage"},
                            {fn::kFieldNotice, "NoteFieldNotice"},
                            {fn::kLoadFailure, "NoteLoadFailure"},
                        });
    r.addStrings({
        {text::kTitle, "Note"},
        {text::kCaption, "Note"},
        {text::kTooMuchText, "The note cannot hold more text."},
        {text::kClipboardFailed, "The text on the clipboard has characters that a note cannot hold."},
        {text::kSaveFailed,
         "The note could not be saved. Your text is still in the window; try to save it again."},
        {text::kFindCaption, "Find"},
        {text::kNotFound, "The text was not found between the cursor and the end of the note."},
        {text::kOpening, "Opening the note..."},
        {text::kSaving, "Saving the note..."},
        {text::kNoRoomForHeader,
         "The note is nearly full, so no header for a new entry was added. It can be read and changed."},
        {text::kNothingToUndo, "~Undo"},
        {text::kUndoCut, "~Undo cut"},
        {text::kUndoPaste, "~Undo paste"},
        {text::kUndoTyping, "~Undo typing"},
        {text::kUndoClear, "~Undo clear"},
        {text::kNoteLabel, "Earlier entries:"},
        {text::kEntryLabel, "New entry:"},
    });
}

void addMenuAndKeys(win::Resources& r)
{
    r.addMenu(kFrameResources, {win::submenu(kMenu, "~Edit",
                                             {
                                                 win::menuItem(kUndo, "~Undo"),
                                                 win::separator(),
                                                 win::menuItem(kCut, "Cu~t"),
                                                 win::menuItem(kCopy, "~Copy"),
                                                 win::menuItem(kPaste, "~Paste"),
                                                 win::menuItem(kClearSelection, "C~lear"),
                                                 win::separator(),
                                                 win::menuItem(kFind, "~Find..."),
                                             })});
    using win::KeyEvent;
    r.addAccelerators(kAccelerators, {
                                         {KeyEvent::of('z', win::key::kCtrl), kUndo},
                                         {KeyEvent::of('c', win::key::kCtrl), kCopy},
                                         {KeyEvent::of('x', win::key::kCtrl), kCut},
                                         {KeyEvent::of('v', win::key::kCtrl), kPaste},
                                         {KeyEvent::of('f', win::key::kCtrl), kFind},
                                     });
}

void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    r.addDialog(
        kFindDialog, "Find in the note",
        column({
            row({label("~Text:"), entry(kFindText).chars(40)}),
            checkBox(kFindCase, "~Match upper and lower case"),
            buttons({button(win::kDialogOk, "~Find").asDefault(), button(win::kDialogCancel, "Close")}),
        }));
}

void addHelp(win::Resources& r)
{
    r.addHelp(
        kHelpPanel, "Note",
        "A note is free text that belongs to the item. Type into the note and choose Save in the window "
        "that holds it.\n\nWhen notes can only be appended to, the earlier entries are shown above and "
        "cannot be changed; the new entry goes below, and is saved after a header with the date, the "
        "time and your user id.");
    r.addHelp(kReadOnlyHelpPanel, "Note (read only)",
              "This note is shown for reading only. You can copy text from it and search it with Find.");
}

const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addMenuAndKeys(r);
    addDialogs(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::note
