// The first-time set-up's texts and dialogs. Class and attribute names are the desktop's own and must
// differ from those that an installation ships in its definition files.
#include "outside/desktop-common/resources.h"

#include "desktop/common/progress_indicator.h"
#include "platform/window/dialog.h"
#include "platform/window/layout.h"
#include "setup/first-time/texts.h"

namespace lumaris::setup {
namespace {

// The callers name these texts by id. Where a text holds %1 and up, the caller's list fills them
// in order, so their number and meaning must match the call: askFirst gives kOtherDatabase the
// database's name, and logFailure gives kStepFailed three values. A failed log-on, for example,
// reads "Step 3 of the set-up failed: OimLogon", followed by its code.
void addTexts(win::Resources& r)
{
    // Neighbouring literals join without a gap, so a piece that ends between two words needs its
    // own trailing space.
    r.addStrings({
        {kSystemDeliveryId, "SYSTEM"},
        {kSourceName, "Source"},
        {kOriginName, "Origin"},
        {kPendingClassName, "To be indexed"},
        {kSpareClassName, "Personal list"},
        {kResultClassName, "Search result"},
        {kBlockedClassName, "New folder"},
        {kClassLabel, "Index class"},
        {kPendingShortName, "TBI"},
        {kBlockedShortName, "NEW"},
        {kSpareShortName, "LIST"},
        {kResultShortName, "RESULT"},
        {kListName, "List name"},
        {kLetters, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                   "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95"
                   "\x96\x97\x98\x99\x9A\xA0\xA1\xA2\xA3\xA4\xA5\xE1"},
        {kDigits, "0123456789"},
        {kExtraCharacters, " .,:;-_/()&'#+*%$@!?\"=<>[]"},
        {kBytesPerCharacter, "1"},
        {kReceivedOnName, "Received on"},
        {kReceivedAtName, "Received at"},
        {kTitle, "Lumaris Set-up"},
        {kAskRepeat, "This machine has been set up before. Do you want to make its folder database anew? "
                     "All its folders, documents and workbaskets would be lost."},
        {kSucceeded, "The folder database is ready. You can now start the desktop."},
        {kFailed, "The folder database could not be set up. The error log says why."},
        {kCreatingDatabase, "Making the folder database..."},
        {kDefiningContents, "Defining the classes, the users and their workbaskets..."},
        {kFinishing, "Checking and compacting the folder database..."},
        {kNoThread, "The set-up cannot start its work. Close some programs, and try again."},
        {kOtherDatabase, "The folder database will be called %1, not QORTDB. The desktop uses QORTDB."},
        {kServicesDown, "The object server does not answer, so the folder database cannot be set up. "
                        "Start the services, and run the set-up again."},
        {kStepFailed, "Step %1 of the set-up failed: %2 (code %3)."},
        {kSystemDeliveryFolder, "System Delivery"},
        {kNoDataDrive, "No data drive is given, and no one is there to choose one. Run the set-up with "
                       "-D and the drive of the folder database, for example QORTNEW -D C:."},
    });
    addFunctionNames(r, {{kSetUpFunction, "SetUpWorker"}, {kDefinitionsFunction, "DefineContents"}});
}

void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // dataDriveDialogProc limits the field to two characters and switches OK on and off with its
    // content. OK is the default button, so Enter accepts the proposed C: at once.
    r.addDialog(kDataDriveDialog, "Lumaris Set-up",
                column({
                    paragraph("On which drive is the folder database to be made?").chars(40),
                    row({label("~Drive:"), entry(kDataDriveEntry).chars(3)}),
                    buttons({button(win::kDialogOk, "OK").asDefault(), button(win::kDialogCancel, "Cancel"),
                             helpButton()}),
                }));
    // There is no button: the dialog follows the worker's notices and closes when the worker asks.
    // The text starts empty until the first notice. The pie's window class must exist before the
    // dialog is loaded, which is why startWork calls registerProgressIndicator first.
    r.addDialog(kProgressDialog, "Lumaris Set-up",
                row({
                    custom(std::string{kProgressIndicatorClass}, kProgressPie).chars(5).lines(2),
                    paragraph("", kProgressText).chars(44).lines(2),
                }));
    // Cancel is the only answer open to the user; the other two outcomes come from the timer in
    // waitDialogProc.
    r.addDialog(kServicesWaitDialog, "Lumaris Set-up",
                column({
                    paragraph("Waiting for the object server to answer...").chars(44),
                    buttons({button(win::kDialogCancel, "Cancel"), helpButton()}),
                }));
    // Both dialog procedures of the questions return this id for the keys' help, so one panel must
    // fit both.
    r.addHelp(kSetUpKeysHelp, "Keys of the set-up",
              "Tab, Shift+Tab: go to the next or the previous control\nEnter: press the default button\n"
              "Escape: cancel\nF1: help");
}

// Nothing refers to this object by name, but addTexts and addDialogs are reached only through it;
// without it the texts and dialogs would be gone.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addDialogs(r);
}};

} // namespace
} // namespace lumaris::setup
