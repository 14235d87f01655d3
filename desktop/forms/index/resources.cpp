// The texts, menus, keys, dialogs and help of the index form in QORTRES.
#include "outside/desktop-common/resources.h"

#include "desktop/forms/index/attr_list.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "desktop/forms/index/move_button.h"
#include "desktop/forms/index_form.h"
#include "platform/window/dialog.h"

namespace lumaris::indexform {
namespace {

// Ties each text id to its wording. Code that shows a text passes the id with its inserts, so a
// text can be reworded here alone as long as its placeholders stay.
void addTexts(win::Resources& r)
{
    // %1, %2 and %3 are filled in order from the inserts of the caller. titleForm, for example,
    // passes the class name as the one insert of kFormTitle, so a class named Invoice gives "Index
    // values - Invoice".
    r.addStrings({
        {text::kFormTitle, "Index values - %1"},
        {text::kErrorsTitle, "Values to correct"},
        {text::kErrorLine, "%1: %2%3"},
        {text::kShowFailed, "The folder could not be shown in a list window."},
        {text::kOldFolderHeld,
         "The item stays in a folder of its former key, because somebody else is working with that folder."},
        {text::kValueMissing, "A value is required."},
        {text::kCheckIn,
         "You have checked this item out. Do you want to check it in, so that others can work "
         "with it in the workflow?"},
        {text::kFormName, "Index form"},
        {text::kUnknownClass, "There is no %1 \"%2\". Choose one from the list."},
        {text::kLoadFailed, "The item's index values could not be read."},
        {text::kCreationFailed, "The index form could not be made."},
        {text::kClearFailed, "The values could not be cleared."},
        {text::kRememberFailed, "The values could not be remembered."},
        {text::kChangeFailed, "The form could not be changed to the new %1."},
        {text::kRouteFailed, "The item was saved, but it could not be sent on in its workflow."},
        {text::kSaveFailed, "The index values could not be saved. What you typed is still in the form; "
                            "try again."},
        {text::kLeaveFoldersFailed, "The item could not be taken out of the folders of its former key."},
        {text::kBlockedClass, "Nothing can be saved under this %1. Choose another one."},
        {text::kNewFolderFiled, "The item was saved, but it could not be filed into its folders."},
        {text::kFolderWarning, "The item was filed, but not every folder could take over its values."},
        {text::kRetryFoldering,
         "\"%1\" could not be filed, because the folders are busy.\n\nDo you want to try "
         "again?"},
        {attrlist::kDiscard, "Do you want to leave \"%1\" without saving your changes?"},
        {attrlist::kUnnamed, "the list"},
        {attrlist::kDiscardCaption, "Leave the list"},
        {attrlist::kEmptyCaption, "%1"},
        {attrlist::kEmptyNote, "%1"},
        {attrlist::kEmptyInsert, "The list has no attributes."},
        {attrlist::kNotSaved, "The list could not be read; it was not saved."},
        {attrlist::kName30, "Document"},
        {attrlist::kName5, "Workflow"},
        {attrlist::kName6, "Workbasket"},
        {attrlist::kName11, "Checked out by"},
        {attrlist::kOtherName, "System attribute"},
        {attrlist::kTooLong, "The list has grown too long to be kept. Remove an attribute."},
        {attrlist::kCaption, "Attribute list"},
        {movebutton::kRegisterFailed, "The class %1 could not be registered."},
        {movebutton::kInnerButtonFailed, "A MoveButton could not be made."},
    });
    // These names are for the error log, not for the user. They need not match the C++ names:
    // startOpen logs under kOpen, which reads "OpenIndexForm". The same id can stand for the
    // function that logs or for the one that failed inside it, as when load names kItemValues as
    // the failed call.
    addFunctionNames(r, {
                            {fn::kChangeClass, "ChangeClass"},
                            {fn::kFieldChanged, "FieldChanged"},
                            {fn::kCheckClassText, "CheckClassText"},
                            {fn::kCheckValues, "CheckFormValues"},
                            {fn::kReportAttribute, "ReportAttribute"},
                            {fn::kErrorsField, "CreateErrorsField"},
                            {fn::kErrorsWindow, "CreateErrorsWindow"},
                            {fn::kCreate, "IFCREATEINDEXFORMWIN"},
                            {fn::kItemValues, "LoadItemValues"},
                            {fn::kPrepareFields, "PrepareFields"},
                            {fn::kOpen, "OpenIndexForm"},
                            {fn::kFileIntoFolders, "FileIntoFolders"},
                            {fn::kEndSession, "EndSession"},
                            {fn::kSaveThread, "SaveThread"},
                            {fn::kRememberedValues, "LoadRememberedValues"},
                            {fn::kFolderKeyCopy, "KeepFolderKeyCopy"},
                            {fn::kReadFolderNumber, "ReadFolderNumber"},
                            {fn::kReadReportAttr, "ReadReportAttr"},
                            {fn::kReadFolderKeyAttr, "ReadFolderKeyAttr"},
                            {fn::kRemoveFromOldFolders, "RemoveFromOldFolders"},
                            {fn::kHandleNoMatch, "HandleFolderNoMatch"},
                            {fn::kListShown, "FolderShown"},
                            {fn::kListCreated, "ListCreated"},
                            {fn::kRememberValues, "RememberValues"},
                            {fn::kClearValues, "ClearValues"},
                            {fn::kTitle, "TitleForm"},
                            {fn::kStartSave, "StartSave"},
                            {fn::kEndSave, "EndSave"},
                            {fn::kRoute, "RouteAfterIndexing"},
                            {fn::kValidationExit, "CallValidationExit"},
                            {fn::kWorkbasketExit, "CallWorkbasketExit"},
                            {fn::kBuildExitRecord, "BuildExitRecord"},
                            {fn::kIndexExit, "CallIndexExit"},
                            {fn::kFolderAttrList, "BuildFolderAttrList"},
                            {fn::kRouteExit, "CallRouteExit"},
                            {fn::kFolderExitRecord, "FillFolderExitRecord"},
                            {fn::kLoadThread, "LoadThread"},
                            {fn::kCompleteOpen, "CompleteOpen"},
                            {fn::kPreOpen, "IFPREOPEN"},
                            {attrlist::kFnAskDiscard, "AskDiscardChanges"},
                            {attrlist::kFnDialog, "AttrListDlgProc"},
                            {attrlist::kFnInsertNames, "InsertAttrNames"},
                            {attrlist::kFnToText, "AttrListToText"},
                            {movebutton::kFnMoveListItem, "MoveListItem"},
                            {movebutton::kFnRegister, "RegisterMoveButton"},
                            {movebutton::kFnCreate, "MoveButtonWndProc"},
                        });
}

// The menu and its keys share kMenuTemplate, the id that attachMenus passes to LibMenuInsert and
// LibFrameAttach. kMenu is the id of the submenu, by which attachMenus sees that a frame already
// has it.
void addMenuAndKeys(win::Resources& r)
{
    // The tilde stands before the letter that chooses an item from the keyboard. The letters t, C,
    // P, D and l differ within this menu, and a new item needs one that is still free.
    r.addMenu(kMenuTemplate, {win::submenu(kMenu, "~Edit",
                                           {win::menuItem(kCut, "Cu~t"), win::menuItem(kCopy, "~Copy"),
                                            win::menuItem(kPaste, "~Paste"), win::separator(),
                                            win::menuItem(kDelete, "~Delete"),
                                            win::menuItem(kClear, "C~lear all values")})});
    // Each key sends the same command id as its menu item, so both reach the same handling. Delete
    // and Clear have no key in this table.
    r.addAccelerators(kMenuTemplate, {
                                         {win::KeyEvent::of('x', win::key::kCtrl), kCut},
                                         {win::KeyEvent::of('c', win::key::kCtrl), kCopy},
                                         {win::KeyEvent::of('v', win::key::kCtrl), kPaste},
                                     });
    // prepareFields names kFormResources as the resource id of the session. The tables for it and
    // for the errors window exist but bind no keys.
    r.addAccelerators(kFormResources, {});
    r.addAccelerators(kErrorsResources, {});
}

// Describes two dialogs as nested rows and columns, without coordinates. The control ids are what
// ties them to the code that runs them, so an id may not be changed here alone.
void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // The paragraph has an id of its own, kNoMatchText, so that its %1 can be replaced by the
    // value that was looked for. The radio buttons offer three outcomes; OK is the default button,
    // so Enter confirms the one chosen.
    r.addDialog(kNoMatchDialog, "No folder found",
                column({
                    paragraph("No folder has the value \"%1\".", kNoMatchText).chars(46),
                    group("What do you want to do?",
                          {radio(kCreateFolder, "~Make a new folder and file the item into it"),
                           radio(kCreateAndShow, "Make a new folder, file the item and ~show the folder"),
                           radio(kDoNotFile, "~Do not file the item")}),
                    buttons({button(win::kDialogOk, "OK").asDefault(), button(win::kDialogCancel, "Cancel")}),
                }));
    // Builds a button that moves the selected item within one list, which is why kList is given
    // both as source and as target. The order of the numbers must follow the control data of
    // MoveButton: for kUp they are 5, 4, 0 and twice kList, for kDown 5, 4, 1 and twice kList.
    const auto move = [](u16 id, std::string text, MovePosition position) {
        return custom(std::string{kMoveButtonClass}, id, std::move(text),
                      {5, toNumber(MoveAction::Move), toNumber(position), attrlist::kList, attrlist::kList});
    };
    // The label stands directly before the list, so its letter a leads to the list. The other
    // letters, u, o and S, differ from it and from each other. Save and Cancel have ids of their
    // own here, not the general kDialogOk and kDialogCancel of the dialog above.
    r.addDialog(
        attrlist::kDialog, "Attributes of the form",
        column({
            label("The form shows these ~attributes, in this order:"),
            row({list(attrlist::kList).chars(36).lines(10),
                 column({move(attrlist::kUp, "Move ~up", MovePosition::Above),
                         move(attrlist::kDown, "Move d~own", MovePosition::Below), stretch()})}),
            buttons({button(attrlist::kSave, "~Save").asDefault(), button(attrlist::kLeave, "Cancel")}),
        }));
}

// The help describes what the form does in other files, such as the mark on required fields, for
// which prepareFields sets FF_REQUIRED. A change of that behaviour needs a change of this text
// too.
void addHelp(win::Resources& r)
{
    // The adjacent literals are joined into one string, so a line that continues must end with a
    // space; the two line feeds separate the paragraphs.
    r.addHelp(
        kFormHelp, "Index values",
        "The form shows the index values of the item whose pages you see.\n\n"
        "Choose the item's class in the first field, then type its values. A field with a green border "
        "must be filled in. Tab moves to the next field; a value that does not fit its field is marked, "
        "and you can fix it now or later.\n\n"
        "Save the item to store its values. It then goes on to its workflow and into its folders.");
}

// Nothing calls this object by name, and no other file can, since it is in an unnamed namespace.
// Its constructor takes the function that adds the resources, so the file must be part of the
// linked program; a linker that leaves it out of a static library would drop all these texts and
// dialogs without an error.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addMenuAndKeys(r);
    addDialogs(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::indexform
