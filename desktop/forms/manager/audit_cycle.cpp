// What happens when a changed field is left: its audits run, its error mark follows the outcome in
// every linked form, a failed value may be fixed or ignored, and the owner hears of accepted changes.
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/profile.h"
#include "platform/window/icon.h"

namespace lumaris::fm {
namespace {

// The entry defaults to "1", and only the exact text "0" silences the beep; anything else sounds
// it.
bool beepIsOn()
{
    const std::string beep = kernel::Profile::user().readText(kControlPanelApplication, kBeepKey, "1");
    return beep != "0";
}

void setError(FormSession& session, i16 index, bool error, std::string_view marker)
{
    // The flag is written once, through this session's field. Markers and markedErrors belong to
    // each form, so the loop updates them in the linked forms and in this one.
    session.field(index).state->error = error;
    auto all = linkedSessions(session);
    all.push_back(&session);
    for (FormSession* form : all) {
        // A linked form may lack this field, and markedErrors may be shorter than the index, so
        // both are tested before anything is indexed.
        if (!form->hasField(index))
            continue;
        form->markers[static_cast<size_t>(index)].setText(marker);
        if (form->markedErrors.size() > static_cast<size_t>(index))
            form->markedErrors[static_cast<size_t>(index)] = error ? 1 : 0;
    }
}

} // namespace

// Runs the dialog that fixOrIgnore opens; the text arrives as the second parameter of kInitDialog.
// Cancelling and closing both end as kIgnoreButton.
win::Answer fixIgnoreProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog: {
        dialog.child(kFixIgnoreText).setText(message.second.as<const char*>());
        if (beepIsOn())
            win::alarm(win::Alarm::Error);
        win::StaticControl{dialog.child(kFixIgnoreIcon)}.setIcon(win::systemIcon(win::SystemIcon::Warning));
        LibPositionDialog(win::kDesktop, dialog);
        return 0;
    }
    case win::msg::kCommand: {
        const u16 id = win::CommandEvent::from(message).id;
        if (id == kFixButton || id == kIgnoreButton) {
            dialog.end(id);
            return 0;
        }
        if (id == win::kDialogCancel) {
            dialog.end(kIgnoreButton);
            return 0;
        }
        break;
    }
    case win::msg::kClose:
        // Posted as a command, so that closing ends the dialog through the same branch as the
        // button.
        dialog.post(win::msg::kCommand, kIgnoreButton);
        return 0;
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

void warningBeep()
{
    if (beepIsOn())
        win::alarm(win::Alarm::Warning);
}

// Posting does not wait for the owner, so no answer comes back; a notice that the owner may refuse
// has to be sent instead.
void postNotice(const FormSession& session, u16 code, u16 index)
{
    session.owner.post(FormNotice{code, index, session.form}.message());
}

// Does nothing unless the field was modified. The flag is cleared when the value is accepted but
// stays set when an audit fails, so the field is audited again the next time, unless fixOrIgnore
// clears it.
FormCode auditField(FormSession& session, i16 index, NoticeMode mode, std::span<char> message,
                    ErrorChain* chain)
{
    if (!session.hasField(index))
        return FormCode::Ok;
    FormFieldDef& field = session.field(index);
    FieldState& state = *field.state;
    if (!state.modified)
        return FormCode::Ok;
    // Trims the field's own buffer in place, so the audits and the test for an empty value see the
    // trimmed text.
    if (isTrimmed(field.type) && field.value)
        LibTrimText(field.value);

    const bool notifies = field.has(FF_NOTIFY);
    if (!field.has(FF_AUDIT)) {
        if (!notifies)
            return FormCode::Ok;
        // Cleared before the owner hears, since a sent notice runs the owner's code before the
        // call returns.
        state.modified = false;
        if (mode == NoticeMode::Posting) {
            postNotice(session, FMN_FIELD, static_cast<u16>(index));
            return FormCode::Ok;
        }
        const bool refused =
            bool{session.owner.send(FormNotice{FMN_FIELD, static_cast<u16>(index), session.form}.message())};
        return refused ? FormCode::OwnerRefused : FormCode::Ok;
    }
    // An empty optional value is accepted without running an audit; a mark left by an earlier
    // failure is taken away.
    if (field.text().empty() && !field.has(FF_REQUIRED)) {
        if (state.error)
            setError(session, index, false, " ");
        if (notifies)
            postNotice(session, FMN_FIELD, static_cast<u16>(index));
        state.modified = false;
        return FormCode::Ok;
    }

    FormCode result = FormCode::Ok;
    if (field.audit)
        result = field.audit(field, message, session.queryMode, chain);
    // The field's own audit runs only on a value that the first audit accepted, so the first
    // failure supplies the message.
    if (result == FormCode::Ok && field.ownAudit)
        result = field.ownAudit(field, message, session.queryMode, chain);
    // The audit could not judge the value, so the error mark and the modified flag stay as they
    // were.
    if (result == FormCode::AuditBroken) {
        ErrorLog{fn::kAudit, chain}.returning(result).failure(1, called::kNothing, text::kAuditFailed);
        return result;
    }
    if (result == FormCode::Ok) {
        if (notifies)
            postNotice(session, FMN_FIELD, static_cast<u16>(index));
        state.modified = false;
    }
    const bool failed = result != FormCode::Ok;
    // The mark already shows this outcome, so the linked forms need no repainting. A second
    // failure in a row, for example, ends here.
    if (failed == state.error && (result == FormCode::Ok || result == FormCode::AuditFailed))
        return result;
    std::string marker = " ";
    if (result == FormCode::AuditFailed) {
        marker = loadString(shared::kErrorMarker);
        if (marker.empty()) {
            ErrorLog{fn::kAudit, chain}.returning(FormCode::AuditBroken).failure(2, called::kLibLoadString);
            return FormCode::AuditBroken;
        }
    }
    setError(session, index, failed, marker);
    return result;
}

int fixOrIgnore(FormSession& session, i16 index, std::string_view message)
{
    session.dialogActive = true;
    // Taken before the dialog runs, because the session may no longer exist afterwards. The lookup
    // by this handle comes first in the test below, so a session that is gone is not read.
    const win::Window form = session.form;
    const win::Window asked = session.entries[static_cast<size_t>(index)];
    const std::string text{message};
    const int answer = runDesktopDialog(kFixIgnoreDialog, fixIgnoreProc, form, text.c_str());
    // The owner may have ended or rebuilt the form while the dialog was up; the answer then belongs to a
    // field that is gone, and nothing that waited for it goes on.
    if (findSessionQuietly(form) != &session || !session.hasField(index) ||
        session.entries[static_cast<size_t>(index)] != asked)
        return kFormGone;
    session.dialogActive = false;
    // Any answer other than kFixChosen counts as ignoring.
    if (answer == kFixChosen) {
        const win::Window entry = session.entries[static_cast<size_t>(index)];
        entry.activate();
        entry.setFocus();
        return kFixChosen;
    }
    if (session.field(index).has(FF_NOTIFY))
        postNotice(session, FMN_FIELD, static_cast<u16>(index));
    // The ignored value counts as accepted until it is changed again, but its error mark stays.
    session.field(index).state->modified = false;
    return kIgnoreChosen;
}

} // namespace lumaris::fm

namespace lumaris {

win::Answer DLGPROCFIXIGNORE(const win::Message& message)
{
    return fm::fixIgnoreProc(message);
}

} // namespace lumaris
