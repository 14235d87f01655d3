// The logon's dialogs, texts and product icon.
#include "outside/desktop-common/resources.h"

#include "desktop/logon/logo.h"
#include "desktop/logon/logon.h"
#include "desktop/logon/logon_ids.h"
#include "platform/window/dialog.h"

namespace lumaris::logon {
namespace {

// The ids tie the layouts to the code: LogonDlgProc and logonThread find the fields and buttons by
// them, and the logo's button sends the same kLogoEnd that its timer posts.
void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    using win::EntryField;
    // The words on length and case repeat what kLongestEntry and the upper-casing in
    // checkUserPassword do, so a change there needs one here. This icon has the id 0, as the
    // dialog's code does not look it up, while initLogo finds the logo's icon by kLogoIcon.
    r.addDialog(kLogonDialog, "Log on to Lumaris",
                column({
                    row({icon(0, kProductIcon),
                         paragraph("Type your user id and your password. Both are at most eight characters "
                                   "long, and their case does not matter.")
                             .chars(34)}),
                    grid(2, {label("~User id:"), entry(kUserIdField).chars(14), label("~Password:"),
                             entry(kPasswordField).chars(14).with(EntryField::kMasked)}),
                    buttons({button(kLogonButton, "~Log on").asDefault(), button(kCancelButton, "Cancel"),
                             helpButton()}),
                }));
    r.addDialog(
        kLogoDialog, "Lumaris",
        column({
            row({icon(kLogoIcon, kProductIcon), column({heading("Lumaris"),
                                                        paragraph("Document-image management for the office: "
                                                                  "store, index, file, route and view.")
                                                            .chars(36),
                                                        paragraph("Version 1.0").chars(36)})}),
            buttons({button(kLogoEnd, "OK").asDefault()}),
        }));
}

void addTexts(win::Resources& r)
{
    // Gives names to the numbers that the module hands to ErrorLog, so a new number in fn needs an
    // entry here too.
    addFunctionNames(r, {
                            {fn::kLogonThread, "LogonThread"},
                            {fn::kCheckUserPassword, "CheckUserPassword"},
                            {fn::kCheckServerLogon, "CheckServerLogon"},
                            {fn::kReadUserLogonValues, "ReadUserLogonValues"},
                            {fn::kDesktopLogon, "DesktopLogon"},
                        });
    // %1 is filled with the machine name that logOnUser passes to MsgBox; the other texts take no
    // insert.
    r.addStrings({
        {text::kWrongPassword, "The user id or the password is not right. Type them again."},
        {text::kAttemptsUsedUp, "The user id or the password was wrong too often. The desktop ends now."},
        {text::kNoDatabase, "There is no folder database on this machine. Ask your administrator to set "
                            "it up."},
        {text::kLoggedOnElsewhere, "You are logged on at the machine %1 already. Log off there first."},
        {text::kLoggedOnAlready, "Another program holds the folder database alone. Try again when it "
                                 "has ended."},
        {text::kServicesSilent, "The storage services do not answer. Start them, for instance with "
                                "\"lumaris start\", and try again."},
        {text::kServerSilent, "The server's storage services do not answer. Make sure that the server is "
                              "running and can be reached, and try again."},
    });
    // One text for two panels, so that they cannot drift apart: kLogonHelp, which the box of
    // logOnUser names, and the panel under the dialog's id.
    const std::string loggingOn =
        "Type the user id and the password that your administrator gave you, and press Log on.\n\n"
        "The password is shown as dots. After some wrong tries the desktop ends; start it again to try once "
        "more.";
    r.addHelp(kLogonHelp, "Logging on", loggingOn);
    // The dialog's Help button asks for the panel of the dialog's own id.
    r.addHelp(kLogonDialog, "Logging on", loggingOn);
    r.addHelp(kLogoHelp, "About Lumaris", "Lumaris keeps your office's scanned pages, faxes and files.");
    r.addHelp(
        kWrongPasswordHelp, "Wrong user id or password",
        "The case of the letters does not matter, so Caps Lock is not the cause. Check both for a typing "
        "mistake, and type them again.");
    // The boxes for a conflict, a missing database and used-up attempts share this panel, so its
    // words have to fit them all.
    r.addHelp(kLogonRefusedHelp, "Logon refused", "Ask your administrator why your logon is refused.");
}

void addIcons(win::Resources& r)
{
    // A stack of two pages with a lens over them, in the product's blue.
    const win::Color blue = win::Color::rgb(0x2F6FB5);
    const win::Color paper = win::Color::rgb(0xFFFFFF);
    const win::Color ink = win::Color::rgb(0x1D3E66);
    // The shapes are listed from back to front: the rear page, the front page, its three text
    // lines, the lens and its handle. The handle starts at (36, 38), about 8.5 from the lens
    // centre at (30, 32), so with a radius of 8 it meets the rim. Moving the lens means moving the
    // handle by the same amount.
    r.addIcon(kProductIcon, {
                                {win::roundedRectPath(12, 4, 26, 34, 2), paper, ink, 1.5},
                                {win::roundedRectPath(6, 9, 26, 34, 2), paper, ink, 1.5},
                                {"M11 17 H27 M11 22 H27 M11 27 H21", {}, blue, 2},
                                {win::circlePath(30, 32, 8), win::Color::rgb(0xD8E8F8, 0xE0), blue, 3},
                                {"M36 38 L43 45", {}, blue, 4.5},
                            });
}

// The object is built during static initialisation and has internal linkage, so no other file can
// name it: its constructor is the only way by which these resources get known.
const ResourceSet resources{[](win::Resources& r) {
    addDialogs(r);
    addTexts(r);
    addIcons(r);
}};

} // namespace
} // namespace lumaris::logon
