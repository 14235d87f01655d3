// The fax queue manager's texts, menu, keys, dial-string dialog and help panels.
#include "outside/desktop-common/resources.h"

#include "fax/queuemgr/ids.h"
#include "platform/window/dialog.h"
#include "platform/window/layout.h"

namespace lumaris::faxq {
namespace {

// Fills a win::Resources with what the operator reads and chooses in the fax queue window, each
// entry under an id by which other code refers to it. One static object at the end holds a lambda
// that runs the three functions on the same Resources, and none of them reads what another added.
// The entries still depend on each other by content: menu, accelerators and key help name the same
// keys, and the dial rules stand in both a message and a help panel. A change to one of these has
// to be carried to its partners.
void addTexts(win::Resources& r)
{
    addFunctionNames(r, {
                            {fn::kMain, "QueueManager"},
                            {fn::kCreateClient, "CreateQueueWindow"},
                            {fn::kReader, "QueueReader"},
                            {fn::kReadList, "ReadQueueList"},
                            {fn::kShowRows, "ShowQueueRows"},
                            {fn::kOperation, "ActOnQueueEntry"},
                            {fn::kPlacement, "QueueWindowPlacement"},
                        });
    // The offset from kFirstHeading is the column number, in the order of a row's cells: 4 is the
    // dial string and 6 the status. In the three failure texts %1 is the error code and %2 the
    // count of rows finished, as in "(code 2179). 0 of the selected rows"; in kEntryGone %1 is the
    // fax's id.
    r.addStrings({
        {text::kTitle, "Fax Queues"},
        {text::kPendingTitle, "Waiting to be sent"},
        {text::kSentTitle, "Sent, or given up"},
        {text::kFirstHeading + 0, "Id"},
        {text::kFirstHeading + 1, "Name"},
        {text::kFirstHeading + 2, "Date"},
        {text::kFirstHeading + 3, "Time"},
        {text::kFirstHeading + 4, "Number"},
        {text::kFirstHeading + 5, "Pages"},
        {text::kFirstHeading + 6, "Status"},
        {text::kAskDelete, "Delete the selected faxes? Their pages are deleted with them."},
        {text::kResubmitFailed, "The faxes could not all be resubmitted (code %1). %2 of the selected rows "
                                "were dealt with."},
        {text::kRetryFailed, "The faxes could not all be tried again (code %1). %2 of the selected rows "
                             "were dealt with."},
        {text::kDeleteFailed, "The faxes could not all be deleted (code %1). %2 of the selected rows were "
                              "dealt with."},
        {text::kStartFailed, "The fax queues cannot be shown (code %1). The error log says why."},
        {text::kSelectAllLabel, "Select all faxes in the lower list"},
        {text::kBadDialCharacter,
         "A fax number may hold only digits, blanks and these characters:\n\n* ( ) - # , ; T P !\n\n"
         "The cursor has been put just before the first character that is not allowed."},
        {text::kEntryGone, "Fax %1 is no longer in the queue."},
        {text::kReadingFailed, "The fax queue could not be read. Choose Refresh to try again."},
        {text::kNoFaxQueue, "This machine has no fax queue, so there is nothing to show."},
        {text::kRowNotShown, "Not every fax of the queue could be shown."},
    });
}

void addMenuAndKeys(win::Resources& r)
{
    // The letter after each tilde is the item's key and must stay unique within its menu; the
    // tests type Alt+Q and then r, d or x. The switch entry is defined as a submenu of both slots,
    // but with a single fax queue the window is expected to show it as a plain, greyed item.
    r.addMenu(kFrameId,
              {
                  win::submenu(kQueueMenu, "~Queue",
                               {
                                   win::menuItem(kResubmit, "~Resubmit to a number..."),
                                   win::menuItem(kRetry, "Try ~again"),
                                   win::menuItem(kDelete, "~Delete"),
                                   win::separator(),
                                   win::menuItem(kRefresh, "Re~fresh\tF5"),
                                   win::submenu(kSwitchMenu, "~Switch queue",
                                                {win::menuItem(kFirstSlotItem, "~Fax queue"),
                                                 win::menuItem(kSecondSlotItem, "~Second fax queue")}),
                                   win::separator(),
                                   win::menuItem(kExit, "E~xit"),
                               }),
                  win::submenu(kHelpMenu, "~Help",
                               {win::menuItem(kHelpCommand, "~Help for the fax queues"), win::separator(),
                                win::menuItem(kProductInformation, "~About Lumaris")}),
              });
    using win::KeyEvent;
    // These carry the same command ids as the menu items, so F5 and a pick of Refresh arrive as
    // one command. Select-all has no menu item.
    r.addAccelerators(kFrameId, {
                                    {KeyEvent::of(win::Key::F5), kRefresh},
                                    {KeyEvent::of(win::Key::Delete), kDelete},
                                    {KeyEvent::of('a', win::key::kCtrl), kSelectAllCommand},
                                });
}

void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // OK is the default, so Return in the number field submits it. A refused number leaves the
    // dialog open: for "12a" the cursor goes to 2, just before the "a".
    r.addDialog(kDialDialog, "Resubmit",
                column({
                    paragraph("Type the number to which the selected faxes are to go.").chars(40),
                    row({label("~Number:"), entry(kDialField).chars(22)}),
                    checkBox(kDialRetryBox, "~Keep each fax's own number"),
                    buttons({button(kDialOk, "OK").asDefault(), button(kDialCancel, "Cancel"), helpButton()}),
                }));
    r.addHelp(kQueueManagerKeysHelp, "Keys of the fax queues",
              "Tab, Shift+Tab: go to the next or the previous list\nF5: read the queue again\n"
              "Delete: delete the selected faxes\nCtrl+A: select every fax of the lower list\nF1: help");
    r.addHelp(kDeleteHelp, "Deleting faxes",
              "A deleted fax leaves the queue with its pages, and is not sent. Choose No to keep it.");
    // Work already done is not undone when a row fails, which is why the failure texts count the
    // finished rows.
    r.addHelp(kOperationHelp, "A queue operation failed",
              "The rows before the one that failed were dealt with. The lists show the queue as it now is.");
    // The same characters are listed in kBadDialCharacter and tested by firstBadDialCharacter, so
    // the three must agree. T and P count in capitals only: "t1" is refused at position 0.
    r.addHelp(kDialHelp, "Fax numbers",
              "A number holds digits and blanks, and may hold * ( ) - # , ; T P and !. It has at most 20 "
              "characters.");
    // This panel shares its id with the message text, so renumbering that text moves the panel
    // too.
    r.addHelp(text::kNoFaxQueue, "No fax queue",
              "The administrator defines fax queues among the machine's devices.");
}

// The object is local to this file, so its constructor is the only way the lambda reaches other
// code.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addMenuAndKeys(r);
    addDialogs(r);
}};

} // namespace
} // namespace lumaris::faxq
