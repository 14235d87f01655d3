// The texts, dialog and help of the folder manager.
#include "desktop/browsers/folder_ids.h"
#include "outside/desktop-common/resources.h"
#include "outside/selection/selection.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/layout.h"

namespace lumaris::folders {
namespace {

void addTexts(win::Resources& r)
{
    addFunctionNames(r, {
                            {fn::kInit, "FolderManagerInit"},
                            {fn::kStartAdd, "FolderStartAdd"},
                            {fn::kQueryNotice, "FolderQueryNotice"},
                            {fn::kFindCommand, "FolderFindCommand"},
                            {fn::kRemoveCommand, "FolderRemoveCommand"},
                            {fn::kSelectDialog, "SelectFolderDialog"},
                            {fn::kAddWorker, "FolderAddThread"},
                            {fn::kClassToSearch, "FolderClassToSearch"},
                            {fn::kRemoveWorker, "FolderRemoveThread"},
                            {fn::kFillDialog, "SelectFolderFill"},
                            {fn::kPrompt, "FolderPrompt"},
                            {fn::kLayout, "SelectFolderLayout"},
                            {fn::kMenuStates, "FolderMenuStates"},
                            {fn::kListFailure, "FolderListFailure"},
                            {fn::kDeleteNewFolder, "FolderDeleteNew"},
                            {fn::kQuerySelection, "QuerySelection"},
                            {fn::kQueryContainer, "QueryContainer"},
                            {fn::kSelQueryChoice, "SelQueryChoice"},
                            {fn::kChoiceDialog, "ListChoiceDialog"},
                        });
    r.addStrings({
        {text::kSearchDialogFailed, "The search could not show its progress, so it was not made."},
        {text::kFormFailed, "The search form could not be built."},
        {text::kListFillFailed, "A list window could not show the folder."},
        {text::kCreateFormFailed, "The search form for folders could not be opened."},
        {text::kFolderNotMade, "The new folder could not be made."},
        {text::kFindFailed, "The items could not be filed into folders."},
        {text::kRemoveAsk,
         "The %1 \"%2\" could not be removed from the folder \"%3\".\n\nDo you want to go on "
         "with the other items?"},
        {text::kRemoveFailed, "The %1 \"%2\" could not be removed from the folder \"%3\"."},
        {text::kAddAsk,
         "The %1 \"%2\" could not be filed into the folder \"%3\".\n\nDo you want to go on with "
         "the other items?"},
        {text::kAddFailed, "The %1 \"%2\" could not be filed into the folder \"%3\"."},
        {text::kNewFolderFailed, "The items could not be filed into a new folder."},
        {text::kRemoveNotStarted, "The items could not be removed from the folder."},
        {text::kRemoveConfirm, "Do you want to remove the selected items from this folder?"},
        {text::kNothingSelected, "Select an item first."},
        {text::kStopNewFolder, "The new folder will stay empty. Do you want to stop?"},
        {text::kUnknownItem, "(no description)"},
        {text::kUnknownKind, "item"},
        {text::kOnlyHitIsSelf, "The only folder found is the selected item itself. Search again."},
        {text::kItemGoneAsk, "\"%1\" no longer exists and was not filed.\n\nDo you want to go on?"},
        {text::kItemGone, "\"%1\" no longer exists and was not filed."},
        {text::kItemGoneNewFolder, "\"%1\" no longer exists, so the new folder was not kept."},
        {text::kSelectTitle, "File into folders"},
    });
}

void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    r.addDialog(kSelectDialog, "File into folders",
                column({
                    custom(std::string{selection::kHeaderClass}, kGroupHeader).lines(1).wide(),
                    list(kGroupList).chars(50).lines(4),
                    label("Choose the folders to file the selected items into:", kSelectText),
                    custom(std::string{selection::kHeaderClass}, kFolderHeader).lines(1).wide(),
                    list(kFolderList).with(win::ListBox::kMultiple).chars(50).lines(8),
                    checkBox(kShowFolders, "~Show the folders afterwards"),
                    buttons({button(kSelectOk, "OK").asDefault(), button(kSelectCancel, "Cancel"),
                             helpButton(kSelectHelp)}),
                }));
}

void addHelp(win::Resources& r)
{
    r.addHelp(
        kSelectDialog, "File into folders",
        "The folders that the search found are listed by their index class. Select one or more of them; "
        "the selected items are filed into each.");
}

const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addDialogs(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::folders
