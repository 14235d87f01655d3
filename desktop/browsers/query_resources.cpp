// The texts, dialogs and help of the query form.
#include "desktop/browsers/query_ids.h"
#include "desktop/common/progress_indicator.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/dialog.h"
#include "platform/window/layout.h"

namespace lumaris::query {
namespace {

// Function names for the error log come first, then the texts that users read. Both are looked up
// by StringId, so an id that is used without an entry here has no text from this set.
void addTexts(win::Resources& r)
{
    // The log shows these names for the fn ids that the code passes to ErrorLog. They need not
    // match the C++ names: a failure in showResults is logged under fn::kResults and reads
    // QueryResults.
    addFunctionNames(r, {
                            {fn::kWindowProc, "QueryFormWinProc"},
                            {fn::kSearchingDialog, "SearchingDlgProc"},
                            {fn::kOptionsDialog, "OptionsDlgProc"},
                            {fn::kBuild, "QueryFormBuild"},
                            {fn::kKeyboardCheck, "QueryKeyboardCheck"},
                            {fn::kTitle, "QueryFormTitle"},
                            {fn::kLabels, "QueryFormLabels"},
                            {fn::kSettings, "QuerySettings"},
                            {fn::kClassList, "QueryClassList"},
                            {fn::kNoticeToOwner, "QueryNoticeToOwner"},
                            {fn::kStartSearch, "QueryStartSearch"},
                            {fn::kProcess, "QueryProcessSearch"},
                            {fn::kResults, "QueryResults"},
                            {fn::kPrepareFields, "QueryPrepareFields"},
                            {fn::kCriteria, "QueryCriteria"},
                            {fn::kCapped, "QueryCappedHits"},
                            {fn::kSearchOptions, "QuerySearchOptions"},
                            {fn::kFirstBuild, "QueryFirstBuild"},
                            {fn::kNotice, "QueryFormNotice"},
                            {fn::kSwitchClass, "QuerySwitchClass"},
                            {fn::kClear, "QueryClear"},
                            {fn::kNoHitsDialog, "NoHitsDlgProc"},
                            {fn::kRestore, "QueryRestoreCriteria"},
                            {fn::kWriteOptions, "QueryWriteOptions"},
                            {fn::kReadOptions, "QueryReadOptions"},
                            {fn::kAllAttributes, "QueryAllAttributes"},
                            {fn::kAttributeNames, "QueryAttributeNames"},
                            {fn::kCrossReference, "QueryCrossReference"},
                            {fn::kTocCount, "QueryTocCount"},
                        });
    // The ~ in a button text marks the letter that chooses the button by key: S for Search, O for
    // Options and l for Clear. In the capped texts %1 is the number of hits held and %2 the
    // question from kShowFirst, so with 50 hits held the user reads "more than 50 items", a blank
    // line and the question. A change to these marks must be matched by the arguments that
    // cappedHits gives to its message box.
    r.addStrings({
        {text::kCaption, "Search"},
        {text::kFileRoomPrefix, "Search "},
        {text::kFolderSearchPrefix, "Find folders"},
        {text::kAllClassesName, "All classes"},
        {text::kAllClassesCode, "ALL"},
        {text::kFirstButton, "~Search"},
        {text::kFirstButton + 1, "~Options..."},
        {text::kFirstButton + 2, "C~lear"},
        {text::kFirstButton + 3, "Cancel"},
        {text::kFirstButton + 4, "Help"},
        {text::kNotAClass, "There is no index class of that name. Choose one from the list."},
        {text::kSearchFailed, "The search failed."},
        {text::kOtherSearchFailure, "The search could not be made."},
        {text::kClearFailed, "The fields of the search form could not be shown."},
        {text::kFormFailed, "The search form could not be shown."},
        {text::kRebuildFailed, "The search form could not be built for that index class, so it was closed."},
        {text::kSearchingDialogFailed, "The search could not show its progress, so it was not made."},
        {text::kOptionsDialogFailed, "The search options could not be shown."},
        {text::kNotSent, "The values could not be given to the search form."},
        {text::kBuildFailed, "The search form could not be built."},
        {text::kCriteriaRefused, "A value typed is not valid for its field. Nothing was searched."},
        {text::kNoHitsDialogFailed, "No item matches the search, but that could not be shown."},
        {text::kNoClassChosen, "Type at least one value to search all classes, or choose an index class."},
        {text::kNoClassWithAll, "No index class has all the fields that you filled in."},
        {text::kFieldInError, "A field holds a value that is not valid. Correct it, and search again."},
        {text::kNoAttribute, "There are no attributes, so all classes cannot be searched."},
        {text::kExitFailed, "The installation's search failed."},
        {text::kCappedByServer, "The search found more than %1 items.\n\n%2"},
        {text::kCappedList, "The search found more than %1 items.\n\n%2"},
        {text::kCappedResult, "The search found more than %1 folders.\n\n%2"},
        {text::kShowFirst, "Do you want to see the first of them? Otherwise narrow the search."},
    });
}

// The procedures in query_options.cpp and query_search.cpp find their controls by the ids given
// here. A control left out or renumbered here has to be changed there as well.
void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // The indicator is a control of a window class of the program's own, which must be registered
    // before this dialog is loaded. Cancel has two uses: the user stops the search with it, and
    // searchCompleted sends its command to take the dialog down when the search has ended. No
    // button is made the default.
    r.addDialog(
        kSearchingDialog, "Searching",
        column({
            row({custom(std::string{kProgressIndicatorClass}, kSearchingIndicator).chars(4).lines(2).fixed(),
                 label("Searching. This may take a while.")}),
            buttons({button(kSearchingCancel, "Cancel")}),
        }));
    // The icon has no picture here; noHitsProc sets the system's information icon when the dialog
    // opens. OK is the only button, and closing the dialog posts the same command.
    r.addDialog(kNoHitsDialog, "Search",
                column({
                    row({icon(kNoHitsIcon), label("No item matches the search.")}),
                    buttons({button(kNoHitsOk, "OK").asDefault()}),
                }));
    // The title line is empty until the dialog procedure fills it with the title of the form. The
    // three groups are those of kGroups, and each box also needs its row in kBoxes. The order
    // matters too: the Tab handling names kSuspendedBox as the last box before the buttons and a
    // box of the first or second group as the first, so moving boxes about means changing that
    // call.
    r.addDialog(
        kOptionsDialog, "Search options",
        column({
            value(kOptionsTitle),
            group("Find",
                  {checkBox(kFirstOptionBox, "~Documents"), checkBox(kFirstOptionBox + 1, "~Folders")}),
            group("In the workflow state", {checkBox(kFirstOptionBox + 2, "~In a workflow"),
                                            checkBox(kFirstOptionBox + 3, "~Never in a workflow"),
                                            checkBox(kFirstOptionBox + 4, "~Removed from a workflow"),
                                            checkBox(kFirstOptionBox + 5, "~Workflow completed")}),
            group("Which are", {checkBox(kActiveBox, "~Active"), checkBox(kSuspendedBox, "~Suspended")}),
            buttons({button(kOptionsOk, "OK").asDefault(), button(kOptionsCancel, "Cancel")}),
        }));
}

// Each kind of form has a help text of its own, under kFileRoomHelp and kFolderSearchHelp.
void addHelp(win::Resources& r)
{
    // This text sends the user to a menu because a file room form has no buttons and is worked by
    // its owner's menus.
    r.addHelp(
        kFileRoomHelp, "Search form",
        "Choose an index class, or all classes, and type what you know into the fields. * stands for any "
        "characters and ? for one. Then choose Search in the Selected menu.");
    // A folder search has its own buttons, so this text tells only what the search is for. It
    // speaks of folders alone because the default options of such a form leave out documents and
    // its dialog does not let them be chosen.
    r.addHelp(
        kFolderSearchHelp, "Find folders",
        "Search for the folders to file the selected items into. The folders found are offered in a list.");
}

// The three functions above are reached only through this object. It takes the lambda when the
// static objects of the program are built, so no other code has to call them, and removing the
// object would remove the texts, dialogs and help together.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addDialogs(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::query
