// The texts, dialogs and accelerators of work in process, in QORTRES.
#include "outside/desktop-common/resources.h"

#include "desktop/wip/ids.h"
#include "platform/window/dialog.h"

namespace lumaris::wip {
namespace {

// The ids are shared with the code that shows or logs the texts. Some also serve as the help id of
// their box: kMenuStatesFailed is passed both as the text and as the help in processProc. A
// changed id therefore has to keep both uses in step.
void addTexts(win::Resources& r)
{
    // The placeholders go by the position of the insert, not by the order in the sentence:
    // kNoAccess shows %3 before %1 and %2. Renumbering one means changing its callers as well.
    // Boxes asked through OwnerLink pass five inserts, with empty text for those not given, so %5
    // is the highest that such a text can use. Where a text ends in a placeholder of its own
    // paragraph, as %3 in kItemDeleted, the caller supplies the closing sentence. The range in
    // kPriorityRange is repeated in the priority dialog's label and in the help, and the three
    // must agree.
    r.addStrings({
        {kLogTitle, "Activity log - %1"},
        {kCompleteFromForwardTitle, "End of the workflow"},
        {kTooManyClasses, "Choose at most %1 index classes to wait for."},
        {kUseUnavailable, "The pages of \"%1\" are on a volume that is not mounted.\n\n"
                          "Show its activity log anyway?"},
        {kNoHistory, "Nothing has happened to this item in work in process yet."},
        {kChangeRefused, "The workflow of %1 \"%2\" cannot be changed.\n\n%3"},
        {kStartRefused, "%1 \"%2\" is in a workflow already, so none can be started.\n\n%3"},
        {kRouteRefused, "%1 \"%2\" is no longer in a workflow, so it cannot be routed.\n\n%3"},
        {kLoadingHistory, "Reading the activity log of \"%1\"..."},
        {kNoAccess, "You may not work in the workbasket \"%3\", which holds %1 \"%2\".\n\n%4"},
        {kNotThere, "%1 \"%2\" is in the workbasket \"%3\" now.\n\nDo you want to go on with it?"},
        {kCheckInHeld, "%1 \"%2\" is checked out by %3.\n\nDo you want to check it in?"},
        {kPriorityRange, "Type a priority from 1 to 999."},
        {kHeldCheckedOut, "%1 \"%2\" is checked out by %3.\n\n%4"},
        {kHeldOpen, "%1 \"%2\" is being changed by %3.\n\n%4"},
        {kNoWorkbasket, "Choose a workbasket of the list."},
        {kNoWorkflow, "Choose a workflow of the list."},
        {kLogBusy, "The activity log is still being read. Close it when it shows."},
        {kInWorkflowStays, "%1 \"%2\" is in the workflow \"%3\". Remove it from the workflow first.\n\n%4"},
        {kNotInWorkbasket, "%1 \"%2\" is in no workbasket, so it has no priority.\n\n%3"},
        {kItemDeleted, "%1 \"%2\" no longer exists.\n\n%3"},
        {kCompleteOne,
         "This item is at the last step of its workflow. Do you want to complete the workflow?"},
        {kCompleteSeveral,
         "These items are at the last step of their workflow. Do you want to complete the workflow?"},
        {kLogsNotShown, "%1 of the %2 activity logs could not be shown."},
        {kUnknownWorkbasket, "The workbasket of an item is not among the workbaskets."},
        {kPendFailed, "The items could not all be pended."},
        {kForwardFailed, "The items could not all be forwarded."},
        {kPriorityFailed, "The priority could not be set for all items."},
        {kRemoveBasketFailed, "The items could not all be removed from their workbaskets."},
        {kRemoveFlowFailed, "The items could not all be removed from their workflows."},
        {kStartFailed, "The workflow could not be started for all items."},
        {kChangeFailed, "The workflow could not be changed for all items."},
        {kCompleteFailed, "The workflow could not be completed for all items."},
        {kLogFailed, "An activity log could not be shown."},
        {kActivateFailed, "The items could not all be activated."},
        {kCheckInFailed, "The items could not all be checked in."},
        {kCheckOutFailed, "The items could not all be checked out."},
        {kCreateFailed, "The work-in-process window could not be made."},
        {kRegisterFailed, "A window class could not be registered."},
        {kWorkerFailed, "The command could not be started. Close some windows, and try again."},
        {kMenuStatesFailed, "The state of the selected items could not be read."},
        {kOwnerRefusedCheck, "The list window did not say whether the pages can be read."},
        {kPlacementFailed, "The place of the activity log could not be saved."},
        {kSetUpFailed, "Work in process could not read the workbaskets and workflows."},
        {kThreadFailed, "A thread could not be started."},
        {kDefaultWorkflowMissing, "The default workflow of the index class %1 does not exist."},
        {kOwnerSelectionFailed, "The list window did not give its selection."},
        {kTransactionFailed, "%1 failed in the folder database."},
        {kWorkflowMissing, "The workflow of %1 is not among the workflows."},
        {kExitNeeded, "A workbasket exit is missing or failed."},
        {kClassExitFailed, "The class exit failed."},
        {kBasketNotInTable, "The workbasket %1 is not among the workbaskets."},
        {kOwnerContainerFailed, "The list window did not say what it shows."},
        {kItemInfoFailed, "The state of the item %1 could not be read."},
        {kDateInvalid, "Type a date from today on, as %1."},
        {kTimeInvalid, "Type a time that lies in the future, as %1."},
    });

    // These are the names for the fn:: ids that an ErrorLog is opened with. They are free texts
    // and need not match a C++ function: fn::kWindow stands for the menu initialisation as well as
    // for saving the log's place. The number given to failure tells such places apart, here 2 for
    // the menu and 4 for the placement, so a number should not be used twice under one id.
    // WIPCREATEPROCESSMGR uses 1 to 5 under fn::kCreate in the same way.
    addFunctionNames(r, {
                            {fn::kLogRequest, "OpenActivityLog"},
                            {fn::kOpenLog, "CreateActivityLog"},
                            {fn::kShowHistory, "ShowHistory"},
                            {fn::kStartDialog, "StartWorkflowDialog"},
                            {fn::kChangeDialog, "ChangeWorkflowDialog"},
                            {fn::kRemoveFlowDialog, "RemoveFromWorkflowDialog"},
                            {fn::kCompleteDialog, "CompleteWorkflowDialog"},
                            {fn::kStart, "StartWorkflow"},
                            {fn::kFillWorkflows, "FillWorkflowList"},
                            {fn::kLoadWorkflows, "LoadWorkflows"},
                            {fn::kRefused, "AskRefused"},
                            {fn::kForward, "Forward"},
                            {fn::kShowNoHistory, "ShowNoHistory"},
                            {fn::kCreate, "CreateProcessManager"},
                            {fn::kWindow, "ProcessWindow"},
                            {fn::kNotThere, "AskNotThere"},
                            {fn::kRefresh, "RefreshSelection"},
                            {fn::kUserLevel, "ReadUserLevel"},
                            {fn::kPend, "Pend"},
                            {fn::kFillClasses, "FillClassList"},
                            {fn::kLoadClasses, "LoadClasses"},
                            {fn::kPriorityDialog, "PriorityDialog"},
                            {fn::kRemoveBasketDialog, "RemoveFromWorkbasketDialog"},
                            {fn::kRemoveBasket, "RemoveFromWorkbasket"},
                            {fn::kMenuStates, "MenuStates"},
                            {fn::kItemState, "ItemState"},
                            {fn::kUnknownBasket, "WorkbasketName"},
                            {fn::kResults, "ResultList"},
                            {fn::kItemAccess, "ItemAccess"},
                            {fn::kFillWorkbaskets, "FillWorkbasketList"},
                            {fn::kLoadWorkbaskets, "LoadWorkbaskets"},
                            {fn::kActivate, "Activate"},
                            {fn::kRemoveFlow, "RemoveFromWorkflow"},
                            {fn::kComplete, "CompleteWorkflow"},
                            {fn::kChange, "ChangeWorkflow"},
                            {fn::kPriority, "SetPriority"},
                            {fn::kCheckOut, "CheckOut"},
                            {fn::kCheckIn, "CheckIn"},
                            {fn::kChangeOk, "ChangeWorkflowOk"},
                            {fn::kCommand, "StartCommand"},
                            {fn::kPostSteps, "PostSteps"},
                            {fn::kItemRefresh, "RefreshItem"},
                            {fn::kForwardDialog, "ForwardDialog"},
                            {fn::kPendDocDialog, "PendDocumentDialog"},
                            {fn::kPendFolderDialog, "PendFolderDialog"},
                            {fn::kSetPriority, "StorePriority"},
                            {fn::kRoute, "Route"},
                            {fn::kSetUp, "SetUpWorkInProcess"},
                            {fn::kWorker, "WorkInProcessWorker"},
                            {fn::kSavePlacement, "SaveLogPlacement"},
                            {fn::kCompleteFromForward, "CompleteFromForward"},
                            {fn::kDefaultWorkflow, "ProposeWorkflow"},
                            {fn::kMove, "MoveToWorkbasket"},
                            {fn::kClassify, "JudgeResult"},
                            {fn::kCriteria, "ShowSuspendCriteria"},
                            {fn::kNoAccess, "AskNoAccess"},
                            {fn::kWorkbasketExit, "WorkbasketExit"},
                            {fn::kWorkflowExit, "PrepareWorkflow"},
                            {fn::kClassExit, "ClassExit"},
                            {fn::kForwardInit, "InitForward"},
                            {fn::kStartTransaction, "StartTransaction"},
                            {fn::kEndTransaction, "EndTransaction"},
                            {fn::kContainerName, "ContainerName"},
                            {fn::kCheckAvailability, "CheckAvailability"},
                            {fn::kHistoryDone, "HistoryDone"},
                        });
}

using namespace win::layout;
using win::LayoutItem;

// The last row of each dialog below. The ok button is the default, so Enter presses it. Its
// caption comes from the caller, because the letter after the tilde has to suit the other controls
// of that dialog. Cancel has a separate id in each dialog, which lets a procedure tell the two
// buttons apart.
LayoutItem okCancel(win::WindowId ok, std::string okText, win::WindowId cancel)
{
    return buttons({button(ok, std::move(okText)).asDefault(), button(cancel, "Cancel")});
}

// The part that both pend dialogs share. The ids are parameters because each dialog has its own
// set of them. The sample fields and the list of workbaskets have no content here, so it has to be
// supplied when the dialog runs.
LayoutItem pendWhen(win::WindowId date, win::WindowId dateSample, win::WindowId time,
                    win::WindowId timeSample, win::WindowId wake)
{
    // Nine cells make three rows of three. The last row has only a label and a list, and the blank
    // fills its third cell; without it the grid would be one cell short. A new row likewise needs
    // three cells.
    return grid(3, {
                       label("~Date:"),
                       entry(date).chars(12),
                       value(dateSample).chars(12),
                       label("~Time:"),
                       entry(time).chars(12),
                       value(timeSample).chars(12),
                       label("~Wake up in:"),
                       combo(wake).chars(24),
                       blank(),
                   });
}

// The layouts give order and nesting, not coordinates. The order also sets how the keyboard works:
// the letter after a tilde in a label leads to the control that follows it, so a label and its
// field must stay next to each other. Controls that take input have ids, through which the dialog
// procedures reach them. The layouts check nothing that the user types.
void addDialogs(win::Resources& r)
{
    // The grid has two columns, so its four cells form a row for the workbasket and one for the
    // priority. The workbasket list starts without entries. The priority is a plain text field
    // that accepts more than a number from 1 to 999, so the range has to be checked when the text
    // is read.
    r.addDialog(kForwardDialog, "Forward",
                column({
                    grid(2, {label("~Workbasket:"), combo(kForwardWorkbasket).chars(24), label("~Priority:"),
                             entry(kForwardPriority).chars(5).fixed()}),
                    checkBox(kForwardCheckIn, "~Check in"),
                    checkBox(kForwardActivate, "~Activate"),
                    okCancel(kForwardOk, "~Forward", kForwardCancel),
                }));
    // The label states the range because the field does not enforce it. It is the same range as in
    // kPriorityRange: 1 and 999 are allowed, 0 and 1000 are not.
    r.addDialog(kPriorityDialog, "Priority",
                column({
                    row({label("~Priority (1 to 999):"), entry(kPriorityField).chars(5).fixed()}),
                    okCancel(kPriorityOk, "OK", kPriorityCancel),
                }));
    // Nothing has to be chosen here, so the dialog mainly asks the user to confirm. The paragraph
    // says that the items stay in their folders, because removing could be taken for deleting. An
    // item that is still in a workflow is a case for kInWorkflowStays, which asks for it to leave
    // the workflow first.
    r.addDialog(kRemoveBasketDialog, "Remove from workbasket",
                column({
                    row({icon(kRemoveBasketIcon),
                         paragraph("The selected items leave their workbaskets. They stay in their folders.")
                             .chars(40)}),
                    checkBox(kRemoveBasketCheckIn, "~Check in"),
                    okCancel(kRemoveBasketOk, "~Remove", kRemoveBasketCancel),
                }));
    // Leaving the workflow and leaving the workbasket are separate steps, and the second box adds
    // the latter. Left unchecked, it means that the items end their workflow but stay in the
    // workbasket where they are.
    r.addDialog(
        kRemoveFlowDialog, "Remove from workflow",
        column({
            row({icon(kRemoveFlowIcon), paragraph("The selected items leave their workflows.").chars(40)}),
            checkBox(kRemoveFlowCheckIn, "~Check in"),
            checkBox(kRemoveFlowRemove, "Remove from the ~workbasket"),
            okCancel(kRemoveFlowOk, "~Remove", kRemoveFlowCancel),
        }));
    // This paragraph has an id, unlike those of the other dialogs, so a procedure can put another
    // sentence in its place. Completing uses the letter o, as c already belongs to the check-in
    // box.
    r.addDialog(
        kCompleteDialog, "Complete workflow",
        column({
            row({icon(kCompleteIcon),
                 paragraph("The selected items have finished their workflows.", kCompleteText).chars(40)}),
            checkBox(kCompleteCheckIn, "~Check in"),
            checkBox(kCompleteRemove, "Remove from the ~workbasket"),
            okCancel(kCompleteOk, "C~omplete", kCompleteCancel),
        }));
    // The simpler of the two pend dialogs: the items wait for a moment in time and nothing else.
    // Date and time are plain text fields; kDateInvalid and kTimeInvalid are the texts for a day
    // before today and for a time that is not in the future.
    r.addDialog(
        kPendDocDialog, "Pend",
        column({
            paragraph("The items wait until this date and time, and then go to a workbasket.").chars(44),
            pendWhen(kPendDocDate, kPendDocDateSample, kPendDocTime, kPendDocTimeSample, kPendDocWake),
            checkBox(kPendDocCheckIn, "~Check in"),
            okCancel(kPendDocOk, "~Pend", kPendDocCancel),
        }));
    // A folder can also wake before its time, when documents arrive. With two classes chosen,
    // "every" waits for a document of each, while "any" is met by the first document of either.
    // There are two destinations: the list in the upper part is for the time running out, and the
    // one in the group is for the documents arriving. The class list allows several choices
    // without a limit of its own; kTooManyClasses is the text for too many.
    r.addDialog(
        kPendFolderDialog, "Pend folder",
        column({
            paragraph("The folders wait until this date and time, and then go to a workbasket.").chars(44),
            pendWhen(kPendFolderDate, kPendFolderDateSample, kPendFolderTime, kPendFolderTimeSample,
                     kPendFolderWake),
            checkBox(kPendFolderWait, "Wake ~earlier when documents are filed"),
            group("Documents",
                  {
                      label("Of these ~classes:"),
                      list(kPendFolderClasses).with(win::ListBox::kMultiple).chars(30).lines(5),
                      row({radio(kPendFolderAll, "One of ~every class"),
                           radio(kPendFolderAny, "One of ~any class")}),
                      row({label("Then go ~to:"), combo(kPendFolderArrival).chars(24)}),
                  }),
            checkBox(kPendFolderCheckIn, "C~heck in"),
            okCancel(kPendFolderOk, "~Pend", kPendFolderCancel),
        }));
    // There is no choice of routing here, because starting a workflow sends the items to its first
    // workbasket in any case, as the help below says.
    r.addDialog(kStartDialog, "Start workflow",
                column({
                    row({label("~Workflow:"), combo(kStartList).chars(24)}),
                    checkBox(kStartCheckIn, "~Check in"),
                    okCancel(kStartOk, "~Start", kStartCancel),
                }));
    // Unlike a start, a change leaves it to the user whether the items go to the first workbasket
    // of the new workflow. The letter h is used for the button, as c belongs to the check-in box.
    r.addDialog(kChangeDialog, "Change workflow",
                column({
                    row({label("~Workflow:"), combo(kChangeList).chars(24)}),
                    checkBox(kChangeCheckIn, "~Check in"),
                    checkBox(kChangeRoute, "~Route to its first workbasket"),
                    okCancel(kChangeOk, "C~hange", kChangeCancel),
                }));
}

// Nothing refers to this object by name. Constructing it when the module is loaded hands over the
// function that fills the resources, so it must stay even though it looks unused.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addDialogs(r);
    // The activity log's table is registered under its id with no keys in it.
    r.addAccelerators(kLogAccelerators, {});
    // The dialogs ask for help by their own ids, and one panel covers them all.
    const std::string moving =
        "Forward sends the selected items to a workbasket with a priority from 1 to 999. Set priority "
        "changes the priority alone. Pend lets them wait until a date and time, and then sends them to a "
        "workbasket.\n\n"
        "Start workflow sends them to the first workbasket of a workflow, and Change workflow moves them to "
        "another one. Remove from workflow and Complete workflow end their workflow, and may take them "
        "out of their workbasket as well. Remove from workbasket takes them out of it; they stay in their "
        "folders.\n\n"
        "Check in, in any of these dialogs, gives up your check-out of the items once the command is done.";
    // The list names all nine dialogs that addDialogs makes. A dialog added there needs its id
    // here too, or its request for help finds no panel. As the text is shared, it has to stay true
    // for each of them when one command changes.
    for (const win::ResourceId id :
         {kForwardDialog, kPriorityDialog, kPendDocDialog, kPendFolderDialog, kStartDialog, kChangeDialog,
          kRemoveFlowDialog, kCompleteDialog, kRemoveBasketDialog})
        r.addHelp(id, "Moving items on", moving);
    // The id is that of the question itself, so the box's text and its help are found under one
    // number. The panel explains Yes, No and Cancel one by one, so it has to change along with the
    // buttons that the question offers.
    r.addHelp(
        kNotThere, "Item in another workbasket",
        "Somebody has moved the item since the list was filled, so it is no longer where the list shows "
        "it.\n\nYes goes on with the item where it is now. No leaves it there and goes on with the "
        "other items. Cancel stops the command.");
}};

} // namespace
} // namespace lumaris::wip
