// The form's window procedures: typing and moving between fields, pressing buttons by pointer, key or
// mnemonic, scrolling the rows, and the notices to the owner. Each procedure finds its session through
// the form window and hands what it does not use to the window's earlier procedure.
#include "desktop/common/error_log.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/scope.h"

#include <cctype>

namespace lumaris::fm {
namespace {

using win::Key;
using win::Message;

// The procedures that the stock classes had when registerProcedures() looked them up. A member
// stays null until then, and also when its class was not found.
struct EarlierProcedures {
    win::WindowProc entry = nullptr;
    win::WindowProc combo = nullptr;
    win::WindowProc button = nullptr;
    win::WindowProc frame = nullptr;
};

// One set for the whole process, shared by all forms. As a static inside the function it is built
// on the first call, so it does not depend on the order in which other files set up their statics.
EarlierProcedures& earlier()
{
    static EarlierProcedures procedures;
    return procedures;
}

// A null procedure falls back to the default one, so a message is still answered when a class
// lookup found nothing.
win::Answer passOn(win::WindowProc procedure, const Message& message)
{
    return procedure ? procedure(message) : win::defaultProc(message);
}

// Entry ids run on from kFirstEntryId in field order: id kFirstEntryId + 3 is field 3. The result
// is not checked against the field count.
i16 fieldOf(win::Window entry)
{
    return static_cast<i16>(entry.id() - kFirstEntryId);
}

bool isComboBox(win::Window window)
{
    return window.className() == win::ComboBox::kClass;
}

// Plain entries and combo boxes share editProc(), so the window's class decides here which earlier
// procedure gets the message. A combo box handed to the plain entry's procedure would lose its
// list handling.
win::Answer passEntry(const Message& message)
{
    return passOn(isComboBox(message.window) ? earlier().combo : earlier().entry, message);
}

/// Before a move by Tab, Backtab or a page key. True when the move may go on.
bool auditBeforeMoving(FormSession& session, i16 index)
{
    std::array<char, kMessageSize> message{};
    ErrorChain chain = 0;
    const FormCode code = auditField(session, index, NoticeMode::Posting, message, &chain);
    // A failed check is put to the user at once. Ignore lets the move go on with the value as it
    // is; any other answer holds the focus in this field.
    if (code == FormCode::AuditFailed)
        return fixOrIgnore(session, index, message.data()) == kIgnoreChosen;
    // Any other code, an owner's refusal included, stops the move without asking the user.
    if (code != FormCode::Ok) {
        ErrorLog{fn::kMoveAudit, &chain}.failure(1, {fn::kAudit, code}, text::kAuditFailed);
        return false;
    }
    selectMatchingChoice(session, index);
    return true;
}

// Runs while the focus is already on its way elsewhere, so no question is asked here. The failure
// is posted as FM_AUDITFAILED, and onAuditFailed() takes it up after the current message, when the
// new focus window is known.
void auditOnLeave(FormSession& session, i16 index)
{
    std::array<char, kMessageSize> message{};
    ErrorChain chain = 0;
    const FormCode code = auditField(session, index, NoticeMode::Posting, message, &chain);
    if (code == FormCode::Ok) {
        selectMatchingChoice(session, index);
    } else if (code == FormCode::AuditFailed) {
        // The message carries the field's index alone, so the text waits in the session. There is
        // one slot: a later failure replaces the text of an earlier one.
        session.leftMessage = message.data();
        session.entries[static_cast<size_t>(index)].post(FM_AUDITFAILED, index);
    } else if (code != FormCode::OwnerRefused) {
        ErrorLog{fn::kLeaveAudit, &chain}.failure(1, {fn::kAudit, code}, text::kAuditFailed);
    }
}

/// Moves the default emphasis to the button and tells the owner. False when the owner refused the change
/// that the press would have taken along.
void pressButton(FormSession& session, i16 button)
{
    // Cancel drops the current field's modified mark instead of checking the field. onEntryFocus()
    // audits modified fields, so an invalid value cannot hold up a cancel.
    if (button == session.cancelButton) {
        if (session.hasField(session.currentField))
            session.field(session.currentField).state->modified = false;
    } else {
        std::array<char, kMessageSize> message{};
        ErrorChain chain = 0;
        // Any other button needs the current field to pass. On failure the emphasis stays where it
        // was and the owner gets no FMN_BUTTON.
        if (auditField(session, session.currentField, NoticeMode::Sending, message, &chain) != FormCode::Ok)
            return;
    }
    // The emphasis moves before the notice goes out, so defaultButton already names the pressed
    // button when the owner hears of it.
    moveDefault(session, button);
    postNotice(session, FMN_BUTTON, static_cast<u16>(button));
}

// The string session.mnemonics holds one character for each button, at the button's own index.
// With "OCH", a typed c becomes C, is found at position 1 and presses button 1. If two buttons
// share a letter, the first one wins.
bool tryMnemonic(FormSession& session, u16 character)
{
    if (session.buttonCount == 0 || character == 0 || character > 0xFF)
        return false;
    // The inner cast matters: toupper() is undefined for negative values, which a signed char
    // gives for codes above 127.
    const auto wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    const size_t button = session.mnemonics.find(wanted);
    // A space is refused even where the string holds one, so the space bar never counts as a
    // mnemonic.
    if (wanted == ' ' || button == std::string::npos)
        return false;
    pressButton(session, static_cast<i16>(button));
    return true;
}

// Sends the click to the button window instead of calling pressButton() directly. A number outside
// 0 to buttonCount - 1 does nothing.
void clickButton(const FormSession& session, i16 button)
{
    if (button >= 0 && button < session.buttonCount)
        session.buttons[static_cast<size_t>(button)].send(win::msg::kClick);
}

// After the last field comes the default button, or field 0 again when the form has no buttons.
// With five fields, Tab goes from 3 to 4, and from 4 to the button.
void tabForward(FormSession& session, i16 index)
{
    if (!auditBeforeMoving(session, index))
        return;
    if (index + 1 < session.fieldCount) {
        focusField(session, static_cast<i16>(index + 1));
    } else if (session.buttonCount > 0) {
        session.buttons[static_cast<size_t>(session.defaultButton)].setFocus();
    } else {
        focusField(session, 0);
    }
}

// The mirror of tabForward(): field 0 leads back to the default button, or to the last field when
// there are no buttons.
void tabBack(FormSession& session, i16 index)
{
    if (!auditBeforeMoving(session, index))
        return;
    if (index > 0)
        focusField(session, static_cast<i16>(index - 1));
    else if (session.buttonCount > 0)
        session.buttons[static_cast<size_t>(session.defaultButton)].setFocus();
    else
        focusField(session, static_cast<i16>(session.fieldCount - 1));
}

/// Keys that an entry leaves to the form. True when it was used.
bool navigate(FormSession& session, i16 index, const win::KeyEvent& key, bool listShowing)
{
    // Returning true swallows the key even when nothing moved, for example after a failed audit.
    // Returning false lets the control have it.
    switch (key.pressed()) {
    case Key::Tab:
        tabForward(session, index);
        return true;
    case Key::Backtab:
        tabBack(session, index);
        return true;
    case Key::PageUp:
    case Key::PageDown:
        // The rows and the focus move by the same step. With 20 fields, 8 rows showing from row 0
        // and the focus on 3, Page Down scrolls to row 8 and focuses field 11. Both ends are
        // clamped: Page Up from field 3 gives field 0.
        if (auditBeforeMoving(session, index)) {
            const int rows = visibleRows(measures(), shapeOf(session), session.form.size().height);
            const int step = key.pressed() == Key::PageUp ? -rows : rows;
            // Scrolling comes first, so that focusField() finds the target row where the page step
            // put it and does not choose a top row of its own.
            scrollTo(session, static_cast<i16>(session.topRow + step));
            focusField(session, static_cast<i16>(std::clamp(index + step, 0, session.fieldCount - 1)));
        }
        return true;
    case Key::Newline:
    case Key::Enter:
        // While a list is open, Enter belongs to the list, where it takes the choice. The same
        // holds for Escape below.
        if (listShowing)
            return false;
        if (session.buttonCount > 0)
            clickButton(session, session.defaultButton);
        return true;
    case Key::Escape:
        if (listShowing)
            return false;
        // Without a cancel button the key is used up and does nothing.
        if (session.cancelButton != kFormDefault && session.buttonCount > 0)
            clickButton(session, session.cancelButton);
        return true;
    case Key::F1:
        if (session.helpButton != kFormDefault && session.buttonCount > 0)
            clickButton(session, session.helpButton);
        return true;
    default:
        return false;
    }
}

// The order matters: mnemonics and the form's own keys are tried first, and what is left goes to
// the control. The text is read after that, because the control has to change it first.
win::Answer onEntryKey(FormSession& session, const Message& message)
{
    const i16 index = fieldOf(message.window);
    win::KeyEvent key = win::KeyEvent::from(message);
    if (!key.isPress())
        return passEntry(message);
    const bool isCombo = isComboBox(message.window);
    // Keys flagged as virtual are left out, so that they are not looked up as if they were
    // letters.
    if (key.has(win::key::kAlt) && !key.has(win::key::kVirtual) && tryMnemonic(session, key.character))
        return 1;
    // fitChoiceLists() disables a box whose list may not open where it stands. The keys that would
    // open the list are answered with a beep and go no further.
    if (isCombo && !message.window.isEnabled() &&
        (key.pressed() == Key::F4 || (key.pressed() == Key::Down && key.has(win::key::kAlt)))) {
        warningBeep();
        return 1;
    }
    // Read before the control sees the key, because Enter may close the list. The comparison below
    // needs the earlier state.
    const bool listShowing = isCombo && win::ComboBox{message.window}.isListShowing();
    if (navigate(session, index, key, listShowing))
        return 1;
    const win::Answer answer = passEntry(message);
    // Handling the key can run other code that ends the session, which would leave the reference
    // dangling. It is used again only if the lookup still gives the same session.
    if (FormSession* still = sessionAround(message.window); still == &session) {
        takeText(session, index);
        // Enter has closed the list, so a choice was made. The list window turns FM_TABFORWARD
        // into a Tab key for this entry, and the move then passes through navigate() and its
        // audit. The text was taken just before, so that audit sees the new choice.
        if (listShowing && key.isEnter() && !win::ComboBox{message.window}.isListShowing())
            session.list.post(FM_TABFORWARD, message.window);
    }
    return answer;
}

// Follows a failure found by auditOnLeave(). Where the focus has gone by now decides the outcome:
// inside the form's frame the user is asked, elsewhere no question is put up.
void onAuditFailed(FormSession& session, const Message& message)
{
    const i16 index = message.first.as<i16>();
    if (!session.hasField(index))
        return;
    // Taken before the question, because the dialog moves the focus and the window the user went
    // to would be lost.
    const win::Window focus = win::focusWindow();
    ErrorChain chain = 0;
    if (!focus) {
        ErrorLog{fn::kEditProc, &chain}.failure(3, called::kQueryFocus);
        return;
    }
    if (focus.isInside(session.form.parent())) {
        // A copy, so that the text stays put if another audit stores a new one while the question
        // is open.
        const std::string text = session.leftMessage;
        // If the user was on the way to one of the form's buttons and chose to ignore the failure,
        // the button is clicked for him here. The search through session.buttons keeps other
        // windows from being treated as buttons.
        if (fixOrIgnore(session, index, text) == kIgnoreChosen &&
            std::ranges::find(session.buttons, focus) != session.buttons.end())
            win::Button{focus}.click();
        return;
    }
    // The user has left the form, so the owner is told instead, if the field asks for notices.
    if (session.field(index).has(FF_NOTIFY))
        postNotice(session, FMN_FIELD, static_cast<u16>(index));
    // With the mark cleared, leaving the field again without a change starts no new audit.
    session.field(index).state->modified = false;
}

win::Answer onEntryFocus(FormSession& session, const Message& message)
{
    const win::FocusEvent focus = win::FocusEvent::from(message);
    const i16 index = fieldOf(message.window);
    // While the form's own dialog is up, focus changes are not the user's moves. Acting on them
    // would shift currentField or start a second audit under the question.
    if (!session.dialogActive) {
        // This keeps currentField right for moves made by pointer as well as by key. On the way
        // out, an unmodified field is not audited, and an open list puts the audit off: kShowList
        // in editProc() asks for it when the list closes.
        if (focus.gained) {
            session.currentField = index;
            fitChoiceLists(session);
        } else if (session.hasField(index) && session.field(index).state->modified &&
                   !(isComboBox(message.window) && win::ComboBox{message.window}.isListShowing())) {
            auditOnLeave(session, index);
        }
    }
    return passEntry(message);
}

} // namespace

// Must run before the window procedures receive messages. Until then passOn() gives everything to
// the default procedure, and the controls would not behave as entries or buttons.
void registerProcedures()
{
    EarlierProcedures& procedures = earlier();
    const auto procedureOf = [](std::string_view name) {
        const auto found = win::findClass(name);
        return found ? found->procedure : nullptr;
    };
    procedures.entry = procedureOf(win::EntryField::kClass);
    procedures.combo = procedureOf(win::ComboBox::kClass);
    procedures.button = procedureOf(win::Button::kClass);
    procedures.frame = procedureOf(win::kFrameClass);
}

// Serves plain entries and combo boxes alike. Without a session the message goes straight to the
// control's own procedure.
win::Answer editProc(const Message& message)
{
    FormSession* session = sessionAround(message.window);
    if (!session)
        return passEntry(message);
    const i16 index = fieldOf(message.window);
    switch (message.id) {
    case win::msg::kHelp:
        return session->owner.send(message);
    case win::msg::kKey:
        return onEntryKey(*session, message);
    case win::msg::kFocus:
        return onEntryFocus(*session, message);
    case win::msg::kShowList:
        // A zero first parameter means that the list is closing. The audit is posted, not run
        // here, so that the box finishes closing and settles its text first.
        if (!message.first && !session->dialogActive && session->hasField(index) &&
            session->field(index).state->modified)
            message.window.post(FM_AUDITFIELD, index);
        return passEntry(message);
    case FM_AUDITFIELD:
        if (session->hasField(index))
            auditOnLeave(*session, index);
        return 0;
    case FM_AUDITFAILED:
        onAuditFailed(*session, message);
        return 0;
    case win::msg::kButton1Up:
        if (isComboBox(message.window)) {
            // A release of the pointer button that closes the list means a choice was made, and
            // the form moves on as it does after Enter. The states before and after are compared
            // because the release alone does not tell.
            const bool wasShowing = win::ComboBox{message.window}.isListShowing();
            const win::Answer answer = passEntry(message);
            takeText(*session, index);
            if (wasShowing && !win::ComboBox{message.window}.isListShowing())
                session->list.post(FM_TABFORWARD, message.window);
            return answer;
        }
        return passEntry(message);
    case win::msg::kCut:
    case win::msg::kPaste:
    case win::msg::kClear: {
        // These change the text without a key press. The control acts first, and takeText() then
        // reads the result.
        const win::Answer answer = passEntry(message);
        takeText(*session, index);
        return answer;
    }
    default:
        return passEntry(message);
    }
}

win::Answer buttonProc(const Message& message)
{
    FormSession* session = sessionAround(message.window);
    if (!session)
        return passOn(earlier().button, message);
    const auto button = static_cast<i16>(message.window.id() - kFirstButtonId);
    // The mark is cleared before the button's procedure can take the focus. Otherwise the field
    // being left would be audited and the user asked about a value he is giving up.
    if (message.id == win::msg::kButton1Down && button == session->cancelButton &&
        session->hasField(session->currentField))
        session->field(session->currentField).state->modified = false;
    if (message.id != win::msg::kKey)
        return passOn(earlier().button, message);

    const win::KeyEvent key = win::KeyEvent::from(message);
    if (!key.isPress())
        return passOn(earlier().button, message);
    // A button takes no typing, so a plain letter works as a mnemonic here, while in an entry it
    // needs Alt.
    if ((key.has(win::key::kCharacter) || key.has(win::key::kAlt)) && !key.has(win::key::kVirtual) &&
        tryMnemonic(*session, key.character))
        return 1;
    // Adding buttonCount keeps the remainder from going negative. With three buttons, Left from 0
    // gives (0 - 1 + 3) % 3 = 2, and Right from 2 gives 0.
    const auto next = [&](int step) {
        return static_cast<i16>((button + step + session->buttonCount) % session->buttonCount);
    };
    switch (key.pressed()) {
    case Key::Tab:
        scrollTo(*session, 0);
        focusField(*session, 0);
        return 1;
    case Key::Backtab:
        focusField(*session, static_cast<i16>(session->fieldCount - 1));
        return 1;
    case Key::Escape:
        // With no cancel button the key goes on to the button's own procedure.
        if (session->cancelButton != kFormDefault) {
            clickButton(*session, session->cancelButton);
            return 1;
        }
        break;
    case Key::Left:
    case Key::Right: {
        const i16 target = next(key.pressed() == Key::Left ? -1 : 1);
        // The emphasis moves together with the focus, so both stay on the same button.
        moveDefault(*session, target);
        session->buttons[static_cast<size_t>(target)].setFocus();
        return 1;
    }
    case Key::F1:
        if (session->helpButton != kFormDefault) {
            clickButton(*session, session->helpButton);
            return 1;
        }
        break;
    default:
        break;
    }
    return passOn(earlier().button, message);
}

win::Answer listProc(const Message& message)
{
    FormSession* session = sessionAround(message.window);
    if (!session)
        return win::defaultProc(message);
    switch (message.id) {
    case win::msg::kHelp:
        return session->owner.send(message);
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        const auto index = static_cast<i16>(event.id - kFirstEntryId);
        // Notices from windows that are not entries are dropped here.
        if (!session->hasField(index))
            return 0;
        // Catches text changes however they came about. takeText() returns at once when the text
        // equals the field's, so a setText() made by the form itself does not go round in circles.
        // Before a list shows, its selection is matched to the field's text.
        if (event.notice == win::Notice::Changed)
            takeText(*session, index);
        else if (event.notice == win::Notice::ListShowing)
            selectMatchingChoice(*session, index);
        return 0;
    }
    case win::msg::kVerticalScroll: {
        std::array<char, kMessageSize> text{};
        ErrorChain chain = 0;
        // The rows stay put until the current field passes its audit, because scrolling may push
        // that field out of sight.
        if (auditField(*session, session->currentField, NoticeMode::Posting, text, &chain) != FormCode::Ok)
            return 0;
        selectMatchingChoice(*session, session->currentField);
        const win::ScrollEvent scroll = win::ScrollEvent::from(message);
        const int rows = visibleRows(measures(), shapeOf(*session), session->form.size().height);
        const i16 top = session->topRow;
        switch (scroll.command) {
        case win::ScrollCommand::LineBack:
            // No range check is needed for these steps: scrollTo() clamps them, so a step back
            // from row 0 changes nothing.
            scrollTo(*session, static_cast<i16>(top - 1));
            break;
        case win::ScrollCommand::LineForward:
            scrollTo(*session, static_cast<i16>(top + 1));
            break;
        case win::ScrollCommand::PageBack:
            scrollTo(*session, static_cast<i16>(top - rows));
            break;
        case win::ScrollCommand::PageForward:
            scrollTo(*session, static_cast<i16>(top + rows));
            break;
        case win::ScrollCommand::SliderTrack:
        case win::ScrollCommand::SliderPosition:
            if (scroll.position != top)
                scrollTo(*session, static_cast<i16>(scroll.position));
            break;
        default:
            break;
        }
        // The focus stays on a row that shows.
        const i16 current = session->currentField;
        // With topRow 5 and 8 rows, fields 5 to 12 show. A focus left on field 2 moves to 5, and
        // one left on 14 moves to 12.
        if (current < session->topRow)
            focusField(*session, session->topRow);
        else if (current >= session->topRow + rows)
            focusField(*session, static_cast<i16>(session->topRow + rows - 1));
        return 0;
    }
    case FM_TABFORWARD: {
        const win::Window entry = message.first.as<win::Window>();
        const win::KeyEvent tab = win::KeyEvent::of(Key::Tab);
        // Both the press and the release are posted, so the entry sees a complete key stroke.
        // onEntryKey() acts on the press and passes the release on.
        entry.post(tab.message());
        entry.post(tab.released().message());
        return 0;
    }
    default:
        return win::defaultProc(message);
    }
}

// The session belongs to the frame's client window. Moving the frame can change which boxes show
// inside a surrounding window, so the lists are checked again. Whatever happens here, the message
// still goes on to the frame's own procedure.
win::Answer formFrameProc(const Message& message)
{
    FormSession* session = findSessionQuietly(win::Frame{message.window}.client());
    if (session && message.id == win::msg::kMove) {
        fitChoiceLists(*session);
    } else if (session && message.id == win::msg::kPositionChanged) {
        // A maximised frame would leave an open drop-down list hanging where its box was.
        if ((win::PositionChangedEvent::from(message).flags & win::place::kMaximize) != 0) {
            for (i16 index = 0; index < session->fieldCount; ++index) {
                if (session->isChoice(index))
                    win::ComboBox{session->entries[static_cast<size_t>(index)]}.showList(false);
            }
        }
    }
    return passOn(earlier().frame, message);
}

// System commands given to the inner list frame are also posted to the form's outer frame.
win::Answer listFrameProc(const Message& message)
{
    if (message.id == win::msg::kSystemCommand) {
        if (FormSession* session = sessionAround(message.window))
            session->form.parent().post(message);
    }
    return passOn(earlier().frame, message);
}

win::Answer formProc(const Message& message)
{
    FormSession* session = findSessionQuietly(message.window);
    if (!session)
        return win::defaultProc(message);
    switch (message.id) {
    case win::msg::kSize: {
        const win::Frame frame{message.window.parent()};
        // A minimized frame has no useful size to lay rows out in.
        if (frame.isMinimized())
            return 0;
        layOut(*session);
        setScrollBar(*session);
        const int rows = visibleRows(measures(), shapeOf(*session), message.window.size().height);
        const i16 current = session->currentField;
        // The focus is moved to the last showing row if it is already inside the form, so that a
        // resize does not take it from another window.
        if (current >= session->topRow + rows && win::focusWindow().isInside(message.window))
            focusField(*session, static_cast<i16>(session->topRow + rows - 1));
        return 0;
    }
    case win::msg::kActivate: {
        const bool active = win::ActivateEvent::from(message).active;
        session->owner.post(FormNotice{active ? FMN_ACTIVATE : FMN_DEACTIVATE, 0, message.window}.message());
        // Posted, so that the activation is finished before the focus is placed.
        if (active)
            message.window.post(FM_FOCUSFIRST);
        return 0;
    }
    case FM_FOCUSFIRST: {
        const win::Window focus = win::focusWindow();
        // A field gets the focus if it rests on the form, its frame or a client window within that
        // frame. An entry or button that already has it keeps it.
        if (focus == message.window || focus == message.window.parent() ||
            (focus && focus.id() == win::frame::kClientId && focus.isInside(message.window.parent())))
            focusField(*session, session->hasField(session->currentField) ? session->currentField : i16{0});
        return 0;
    }
    case win::msg::kHelp: {
        const u16 id = win::CommandEvent::from(message).id;
        // The help button reports itself through kHelp instead of kCommand. Other help requests go
        // to the owner.
        if (id == kFirstButtonId + session->helpButton) {
            pressButton(*session, session->helpButton);
            return 0;
        }
        return session->owner.send(message);
    }
    case win::msg::kCommand: {
        const auto button = static_cast<i16>(win::CommandEvent::from(message).id - kFirstButtonId);
        if (button >= 0 && button < session->buttonCount)
            pressButton(*session, button);
        return 0;
    }
    case win::msg::kClose:
        // Nothing is closed here: the owner is told and the form stays up.
        postNotice(*session, FMN_CLOSE, 0);
        return 0;
    case FM_NOTICE:
        session->owner.post(message);
        return 0;
    default:
        return win::defaultProc(message);
    }
}

void selectMatchingChoice(const FormSession& session, i16 index)
{
    if (!session.hasField(index) || !session.isChoice(index))
        return;
    const win::ComboBox box{session.entries[static_cast<size_t>(index)]};
    // A negative result means that no choice matches, and the list's selection is left as it was.
    const int found = box.find(session.fields[static_cast<size_t>(index)].text());
    if (found >= 0)
        box.select(found);
}

// Brings the entry's text into the field's buffer. Equal text ends the work early, which also
// stops the change notices caused by the setText() calls below.
void takeText(FormSession& session, i16 index)
{
    if (!session.hasField(index))
        return;
    FormFieldDef& field = session.field(index);
    const win::EntryField entry{session.entries[static_cast<size_t>(index)]};
    const std::string text = entry.text();
    if (text == field.text())
        return;
    // A read-only field takes no edits: the old text and list selection are put back, and the
    // field is not marked as modified.
    if (field.has(FF_READONLY)) {
        entry.setText(field.text());
        if (session.isChoice(index))
            selectMatchingChoice(session, index);
        entry.select(0, 0);
        warningBeep();
        return;
    }
    field.state->modified = true;
    LibCopyText(field.buffer(), text);
    // The linked forms get the text as the buffer now holds it. A linked form may have fewer
    // fields, hence the check for each one.
    for (FormSession* linked : linkedSessions(session)) {
        if (linked->hasField(index))
            linked->entries[static_cast<size_t>(index)].setText(field.text());
    }
}

void moveDefault(FormSession& session, i16 button)
{
    if (button < 0 || button >= session.buttonCount)
        return;
    // The old button loses its emphasis before the new one gets it, so two defaults never show
    // together. The range check covers a form that has no default yet.
    if (session.defaultButton >= 0 && session.defaultButton < session.buttonCount)
        win::Button{session.buttons[static_cast<size_t>(session.defaultButton)]}.setDefault(false);
    session.defaultButton = button;
    win::Button{session.buttons[static_cast<size_t>(button)]}.setDefault(true);
}

} // namespace lumaris::fm

namespace lumaris {

// The WINPROC functions from here on just forward to the procedures in lumaris::fm, so changes in
// behaviour belong there.
win::Answer WINPROCFORM(const win::Message& message)
{
    return fm::formProc(message);
}

win::Answer WINPROCLISTBOX(const win::Message& message)
{
    return fm::listProc(message);
}

win::Answer WINPROCEDIT(const win::Message& message)
{
    return fm::editProc(message);
}

win::Answer WINPROCBUTTON(const win::Message& message)
{
    return fm::buttonProc(message);
}

win::Answer WINPROCLISTFRAME(const win::Message& message)
{
    return fm::listFrameProc(message);
}

win::Answer WINPROCFORMFRAME(const win::Message& message)
{
    return fm::formFrameProc(message);
}

} // namespace lumaris
