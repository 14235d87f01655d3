/*
 * Carries out messages on a text widget and reports what came of them. Editor::handle clears
 * reply_, lets act do the work and then compares the text, while the steps under act add notices
 * or a request to that same reply_. Typed and pasted text, and the deletion in a cut or clear,
 * pass through enter, which applies the read-only style and the limit; editing keys are replayed
 * into the field instead. Messages count positions in bytes and the field counts QString units, so
 * LineEditor converts both ways.
 */
#include "platform/window-qt/editor.h"

#include "platform/window-qt/keys.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumaris::win::qt {

namespace {

/// Clipboard keys become requests, so that a subclass sees every way in which the text can change.
MessageId clipboardRequest(const KeyEvent& key)
{
    // The modifiers must match exactly, so Ctrl+Shift+Insert is neither a copy nor a paste.
    const auto is = [&](Key virtualKey, u16 modifier) {
        return key.pressed() == virtualKey && key.modifiers() == modifier;
    };
    if (isCtrl(key, 'x') || is(Key::Delete, key::kShift))
        return msg::kCut;
    if (isCtrl(key, 'c') || is(Key::Insert, key::kCtrl))
        return msg::kCopy;
    return isCtrl(key, 'v') || is(Key::Insert, key::kShift) ? msg::kPaste : 0;
}

/// The longest start of `text` within `room` that splits neither a character nor a line end.
size_t fittingLength(std::string_view text, i64 room)
{
    size_t length = 0;
    while (length < text.size()) {
        const std::string_view rest = text.substr(length);
        // For "a\r\nb" and room 2, the line end would bring the length to 3, so the result is 1.
        const size_t next = length + (rest.starts_with("\r\n") ? 2 : characterLength(rest));
        // Compared as signed, because room is negative when the text already exceeds the limit;
        // nothing fits then.
        if (static_cast<i64>(next) > room)
            break;
        length = next;
    }
    return length;
}

class EntryPeer : public PeerOf<TextWidget<QLineEdit>> {
public:
    explicit EntryPeer(Window window) : PeerOf(window) {}

    Reply handle(const Message& message) override
    {
        if (!isPointerMessage(message.id))
            return editor_.handle(message);
        replayPointer(message);
        return {true};
    }

private:
    void refresh(const View&) override
    {
        editor_.setStyle(view().style);
        widget().setEchoMode(view().style & EntryField::kMasked ? QLineEdit::Password : QLineEdit::Normal);
        widget().setBorder(view());
    }

    // The base class is built first, so its widget exists when the editor is given it.
    LineEditor editor_{widget()};
};

} // namespace

bool isPointerMessage(MessageId id)
{
    return id == msg::kButton1Down || id == msg::kButton1Up || id == msg::kButton1DoubleClick ||
           id == msg::kPointerMove;
}

std::optional<std::string> readClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    return text.isEmpty() ? std::nullopt : fromQtExactly(text);
}

void Editor::setStyle(u32 style)
{
    style_ = style;
    setReadOnly(has(EntryField::kReadOnly));
}

Reply Editor::handle(const Message& message)
{
    // A kSetText is not among these, so it changes the text without a Changed notice.
    const bool byUser = message.id == msg::kKey || message.id == msg::kCut || message.id == msg::kPaste ||
                        message.id == msg::kClear;
    const std::string before = byUser ? text() : std::string{};
    reply_ = {};
    reply_.answer = act(message);
    // The text itself decides: a key that only moves the cursor leaves changed_ and lastEdit_ as
    // they were.
    if (byUser && text() != before) {
        changed_ = true;
        lastEdit_ = message.id == msg::kCut     ? UndoKind::Cut
                    : message.id == msg::kPaste ? UndoKind::Paste
                    : message.id == msg::kClear ? UndoKind::Clear
                                                : UndoKind::Typing;
        reply_.notices.push_back(Notice::Changed);
    }
    return reply_;
}

Answer Editor::act(const Message& message)
{
    switch (message.id) {
    case msg::kKey:
        return handleKey(KeyEvent::from(message));
    case msg::kSetText:
        setText(*message.first.as<const std::string_view*>());
        changed_ = false;
        break;
    case msg::kGetText:
        *message.first.as<std::string*>() = text();
        break;
    case msg::kSetLimit:
        limit_ = message.first.as<int>();
        break;
    case msg::kSetSelection:
        select({message.first.as<int>(), message.second.as<int>()});
        break;
    case msg::kQuerySelection:
        *message.first.as<TextSelection*>() = selection();
        break;
    case msg::kSetFirstVisible:
        setFirstVisible(message.first.as<int>());
        break;
    case msg::kCopy:
        return copy();
    case msg::kCut:
        // With a masked field or an empty selection copy() fails, and nothing is deleted.
        if (copy())
            enter({});
        break;
    case msg::kClear:
        enter({});
        break;
    case msg::kPaste:
        paste();
        break;
    case msg::kQueryChanged:
        return changed_;
    case msg::kSetChanged:
        changed_ = message.first.as<bool>();
        break;
    default:
        return false;
    }
    return true;
}

bool Editor::handleKey(const KeyEvent& key)
{
    // Comes first, or Shift+Delete would reach editByKey as a plain Delete. The text stays
    // untouched until the request arrives as a message of its own.
    reply_.request = clipboardRequest(key);
    if (reply_.request != 0)
        return true;
    if (!isTyping(key))
        return editByKey(key);
    enter(unpackCharacter(key.character));
    return true;
}

void Editor::enter(std::string entered)
{
    if (has(EntryField::kReadOnly)) {
        alarm(Alarm::Warning);
        return;
    }
    // Fitted before it is measured, so that dropped lines do not count against the limit.
    entered = fitted(std::move(entered));
    // The selection makes room: with limit 10 and 8 bytes present, 3 of them selected, 5 may
    // enter. A text of 7 single-byte characters is cut to 5.
    const i64 room = i64{limit_} - std::ssize(text()) + std::ssize(selectedText());
    if (const size_t length = fittingLength(entered, room); length < entered.size()) {
        alarm(Alarm::Warning);
        reply_.notices.push_back(Notice::Overflow);
        // The selection survives if nothing fits. Empty input never gets here, so a deletion works
        // even in a text over the limit.
        if (length == 0)
            return;
        entered.resize(length);
    }
    replaceSelection(entered);
}

std::string Editor::selectedText() const
{
    const TextSelection range = selection();
    // The anchor may lie behind the cursor: anchor 7 and cursor 3 give 4 bytes from offset 3.
    return text().substr(std::min(range.anchor, range.cursor), std::abs(range.cursor - range.anchor));
}

bool Editor::copy() const
{
    if (has(EntryField::kMasked) || selection().empty())
        return false;
    // Line ends reach the clipboard as a bare \n.
    QGuiApplication::clipboard()->setText(toQt(selectedText()).remove('\r'));
    return true;
}

void Editor::paste()
{
    if (std::optional<std::string> pasted = readClipboard()) {
        enter(std::move(*pasted));
    } else if (!QGuiApplication::clipboard()->text().isEmpty()) {
        // An empty clipboard also gives no text, but passes silently.
        alarm(Alarm::Warning);
        reply_.notices.push_back(Notice::ClipboardFailed);
    }
}

void LineEditor::setText(std::string_view text)
{
    // A linked field gets its own text back at every key, and must keep its cursor.
    if (toQt(text) == field_.text())
        return;
    field_.setText(toQt(text));
    field_.setCursorPosition(0);
}

int LineEditor::toCharacters(int bytes) const
{
    const std::string all = text();
    // An offset inside a character is rounded down to its start, and one past the end gives the
    // full length.
    return static_cast<int>(toQt(std::string_view{all}.substr(0, fittingLength(all, bytes))).size());
}

int LineEditor::toBytes(int characters) const
{
    return static_cast<int>(fromQt(field_.text().left(characters)).size());
}

TextSelection LineEditor::selection() const
{
    const int cursor = field_.cursorPosition();
    int anchor = cursor;
    // Qt reports the ends in order, so the anchor is the one without the cursor: start 2, end 5
    // and cursor 2 give anchor 5.
    if (field_.hasSelectedText())
        anchor = cursor == field_.selectionStart() ? field_.selectionEnd() : field_.selectionStart();
    return {toBytes(anchor), toBytes(cursor)};
}

void LineEditor::select(TextSelection selection)
{
    const int anchor = toCharacters(selection.anchor);
    const int cursor = toCharacters(selection.cursor);
    // This also drops the old selection, which is enough when both ends coincide.
    field_.setCursorPosition(cursor);
    // A negative length keeps the cursor on the left: anchor 5 and cursor 2 give a length of -3.
    if (anchor != cursor)
        field_.setSelection(anchor, cursor - anchor);
}

// Moving the cursor would drop a selection, so a field that has one ignores the request.
void LineEditor::setFirstVisible(int position)
{
    // The field always scrolls to its cursor.
    if (!field_.hasSelectedText())
        field_.setCursorPosition(toCharacters(position));
}

std::string LineEditor::fitted(std::string text) const
{
    // Without a line end the search gives npos, and the minimum keeps the whole text; "ab\r\ncd"
    // becomes "ab".
    text.resize(std::min(text.find_first_of("\r\n"), text.size()));
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

bool LineEditor::editByKey(const KeyEvent& key)
{
    constexpr Key kEditing[] = {Key::Left, Key::Right, Key::Home, Key::End, Key::Backspace, Key::Delete};
    const bool editing =
        std::find(std::begin(kEditing), std::end(kEditing), key.pressed()) != std::end(kEditing);
    // The false for other keys, or for editing keys with Alt, becomes the answer to the message.
    if (!(editing && !key.has(key::kAlt)) && !isCtrl(key, 'a') && !isCtrl(key, 'z'))
        return false;
    replayKey(field_, key);
    return true;
}

Peer* makeEntryPeer(Window window)
{
    return new EntryPeer{window};
}

} // namespace lumaris::win::qt
