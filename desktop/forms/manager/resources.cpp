// The texts and the dialog of the form manager in QORTRES.
#include "outside/desktop-common/resources.h"

#include "desktop/forms/manager/ids.h"
#include "platform/window/dialog.h"

namespace lumaris::fm {
namespace {

// Each text is tied to its number from the text group, and code refers to the number alone. The
// wording can change freely as long as the number and the placeholders stay.
void addTexts(win::Resources& r)
{
    // The marks %1 and %2 stand for values put in when the text is used. With 3 and 8, kTooShort
    // reads "type from 3 to 8 characters". In the four range texts %1 is the lower bound and %2
    // the upper, so swapping them would turn the range round. In the date and time texts %1 is the
    // expected pattern. It ends the sentence, so the full stop follows it directly.
    r.addStrings({
        {text::kNotAlphanumeric, "Type only letters and digits."},
        {text::kNotAlphabetic, "Type only letters."},
        {text::kNotInteger, "Type a whole number, such as 1,234 or -17."},
        {text::kNotReal, "Type a number, such as 1,234.5."},
        {text::kNotDigits, "Type only digits."},
        {text::kDateParts, "Type a date as %1."},
        {text::kYearRange, "The year cannot be negative. Type a date as %1."},
        {text::kMonthRange, "The month must lie between 1 and 12. Type a date as %1."},
        {text::kDayRange, "That month has no such day. Type a date as %1."},
        {text::kTimeForm, "Type a time as %1."},
        {text::kHourRange, "That hour does not exist. Type a time as %1."},
        {text::kMinuteRange, "The minutes must lie between 0 and 59. Type a time as %1."},
        {text::kSecondRange, "The seconds must lie between 0 and 59. Type a time as %1."},
        {text::kValueRequired, "This field must be filled in."},
        {text::kTooShort, "The value is too short: type from %1 to %2 characters."},
        {text::kTooLong, "The value is too long: type from %1 to %2 characters."},
        {text::kTooSmall, "The value is too small: type a number from %1 to %2."},
        {text::kTooLarge, "The value is too large: type a number from %1 to %2."},
        {text::kNotAChoice, "Choose one of the values in the list."},
        {text::kNotExtended, "Type only letters, digits and the usual punctuation."},
        {text::kClassRegistration, "The form's window classes could not be registered."},
        {text::kFormClassRefused, "The class FM_CLASS was refused."},
        {text::kListClassRefused, "The class FM_LISTBOX was refused."},
        {text::kNoSession, "The window has no form."},
        {text::kNoRecord, "There is no memory for another form."},
        {text::kFrameFailed, "The form's frame could not be made."},
        {text::kListFailed, "The form's list could not be made."},
        {text::kFieldWindowsFailed, "The form's fields could not be made."},
        {text::kButtonsFailed, "The form's buttons could not be made."},
        {text::kLayoutFailed, "The form could not be laid out."},
        {text::kMarkerFailed, "A field's error mark could not be made."},
        {text::kLabelFailed, "A field's label could not be made."},
        {text::kEntryFailed, "A field could not be made."},
        {text::kAuditFailed, "A field could not be checked."},
        {text::kAuditRoutineFailed, "The bounds of a field could not be checked."},
        {text::kBuildFailed, "The form could not be built."},
        {text::kNoChoices, "A list field has no values to choose from."},
        {text::kSetUpFailed, "The national settings or the character data could not be read."},
        {text::kBadFieldCount, "A form needs at least one field."},
        {text::kBadInitialField, "The first field to edit does not exist."},
    });
    // Gives the function numbers used with ErrorLog a readable name. The fn::kMoveAudit passed in
    // auditBeforeMoving(), for instance, is listed as "AuditBeforeMoving". These are plain strings
    // that the compiler does not compare with the code, so a renamed function needs its entry
    // changed by hand. Some names differ from the C++ function on purpose or by habit of the
    // table: layOut() in rows.cpp logs under fn::kRowLayout, which reads "LayOutRows".
    addFunctionNames(r, {
                            {fn::kRegisterClasses, "RegisterFormClasses"},
                            {fn::kCreateList, "CreateFormList"},
                            {fn::kCreateFieldWindows, "CreateFieldWindows"},
                            {fn::kCreateButtons, "CreateFormButtons"},
                            {fn::kLayOut, "LayOutForm"},
                            {fn::kFormProc, "WINPROCFORM"},
                            {fn::kEditProc, "WINPROCEDIT"},
                            {fn::kMoveAudit, "AuditBeforeMoving"},
                            {fn::kLeaveAudit, "AuditOnLeave"},
                            {fn::kBuildForm, "BuildForm"},
                            {fn::kAllocateSession, "AllocateSession"},
                            {fn::kFindSession, "FindSession"},
                            {fn::kRowLayout, "LayOutRows"},
                            {fn::kAudit, "AuditField"},
                            {fn::kAuditMinMax, "AUDITMINMAX"},
                            {fn::kAuditMessage, "LoadAuditMessage"},
                            {fn::kReadCharacters, "ReadCharacterData"},
                            {fn::kBuildClass, "BuildCharacterClass"},
                            {fn::kLoadNational, "LoadNationalSettings"},
                            {fn::kFieldBuffers, "MakeFieldBuffers"},
                            {fn::kFormFrameProc, "WINPROCFORMFRAME"},
                            {fn::kButtonWidth, "MeasureButton"},
                        });
}

void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // The first paragraph starts empty and has an id, so that the text of the failed check can be
    // put in when the dialog opens. Both paragraphs have the same width of 56 characters and so
    // wrap alike. Fix is the default button: a hasty Enter leads back to the value and does not
    // keep it unchecked. The tildes mark the mnemonics F and I, which must stay different.
    r.addDialog(kFixIgnoreDialog, "Check the value",
                column({
                    row({icon(kFixIgnoreIcon), paragraph("", kFixIgnoreText).chars(56)}),
                    paragraph("Fix the value now, or keep it as it is and fix it later.").chars(56),
                    buttons({button(kFixButton, "~Fix").asDefault(), button(kIgnoreButton, "~Ignore")}),
                }));
}

// Nothing in this file uses the object by name. Constructing it at program start is what hands
// over the function that adds the texts and the dialog, so it must not be removed as idle.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addDialogs(r);
}};

} // namespace
} // namespace lumaris::fm
