// The multi-line field.
//
// Qt's document knows one kind of line end and only valid characters, but the field must give back exactly
// the bytes that were put in. So beside the document it keeps, for each of its characters, the one or two
// bytes behind it.
#include "platform/window-qt/editor.h"
#include "platform/window-qt/fonts.h"
#include "platform/window-qt/keys.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

namespace lumaris::win::qt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

/// One for each character of the document; see packCharacter.
using Units = std::vector<u16>;

Units split(std::string_view text)
{
    Units units;
    while (!text.empty()) {
        // A full line end counts as one character: "a\r\nb" gives three units, and the middle one
        // stands for two bytes.
        const size_t length = text.starts_with(kLineEnd) ? kLineEnd.size() : characterLength(text);
        units.push_back(packCharacter(text.substr(0, length)));
        text.remove_prefix(length);
    }
    return units;
}

int byteCount(u16 unit)
{
    // Relies on packCharacter giving more than 255 for two bytes and at most 255 for one.
    return unit > UINT8_MAX ? 2 : 1;
}

// Gives exactly one QChar for each unit, so a position in the document is also an index into the
// units. A lone "\n" and a "\r\n" look the same here; only the units tell them apart.
QString display(const Units& units)
{
    std::unordered_map<u16, QChar> known{{'\n', QChar::ParagraphSeparator},
                                         {packCharacter(kLineEnd), QChar::ParagraphSeparator},
                                         {'\t', QChar::Tabulation}};
    QString text;
    for (const u16 unit : units) {
        // Each distinct unit is decoded at most once per call. Control characters other than the
        // preset ones, and whatever does not decode to a single QChar, show as the replacement
        // character.
        const auto [entry, isNew] = known.try_emplace(unit, QChar::ReplacementCharacter);
        if (const QString decoded = isNew && unit >= ' ' ? toQt(unpackCharacter(unit)) : QString{};
            decoded.size() == 1)
            entry->second = decoded.front();
        text += entry->second;
    }
    return text;
}

// The rule to keep is that units_ has one entry for each character of the document. Program
// changes and typed text go through splice, and edits that Qt makes itself are caught up by
// followDocument. Positions in messages and in Editor count bytes, those in the document
// characters; toBytes and toCharacters convert between them.
class MultiLinePeer : public PeerOf<QPlainTextEdit>, private Editor {
public:
    explicit MultiLinePeer(Window window) : PeerOf(window) {}

    Reply handle(const Message& message) override
    {
        switch (message.id) {
        case msg::kInsertText:
            insert(*message.first.as<const std::string_view*>(), message.second.as<int>());
            return {true};
        case msg::kDeleteText: {
            // Computed in 64 bits, because a large length meant to reach the end could overflow an
            // int when added to the start. A negative length deletes nothing.
            const i64 from = message.first.as<int>();
            change(toCharacters(from), toCharacters(from + std::max(message.second.as<int>(), 0)), {});
            return {true};
        }
        case msg::kQueryLineCount:
            return {lineCount()};
        case msg::kQueryUndo:
            // Qt knows only whether something can be undone; the kind of edit is remembered in
            // lastEdit_.
            return {widget().document()->isUndoAvailable() ? lastEdit_ : UndoKind::None};
        case msg::kUndo:
            // Takes the way of a typed Ctrl+Z, so that editByKey brings the units up to date
            // afterwards.
            return Editor::handle(KeyEvent::of('z', key::kCtrl).message());
        case msg::kFindText:
            return {find(*message.first.as<const std::string_view*>(), message.second.as<Case>())};
        default:
            break;
        }
        if (!isPointerMessage(message.id) && message.id != msg::kWheel)
            return Editor::handle(message);
        // A press inside the selection would begin to drag the text away.
        if (message.id == msg::kButton1Down && !(PointerEvent::from(message).modifiers & key::kShift))
            select({selection().cursor, selection().cursor});
        replayPointer(message);
        return {true};
    }

private:
    void refresh(const View& before) override
    {
        // A view that had no parent before is set up even when its style has not changed.
        if (view().style == before.style && before.parent)
            return;
        setStyle(view().style);
        widget().setLineWrapMode(has(MultiLineField::kWordWrap) ? QPlainTextEdit::WidgetWidth
                                                                : QPlainTextEdit::NoWrap);
        widget().setFont(toQt(Font{.fixedPitch = has(MultiLineField::kFixedPitch)}));
    }

    std::string text() const override
    {
        std::string bytes;
        // Read from the units and not from the document, where line ends and undecodable bytes can
        // no longer be told apart.
        for (const u16 unit : units_)
            bytes += unpackCharacter(unit);
        return bytes;
    }

    void setText(std::string_view text) override
    {
        change(0, size(), text);
        select({});
    }

    TextSelection selection() const override
    {
        const QTextCursor cursor = widget().textCursor();
        // Anchor and cursor stay in this order, so a selection made backwards is still backwards
        // when it is restored.
        return {toBytes(cursor.anchor()), toBytes(cursor.position())};
    }

    void select(TextSelection selection) override
    {
        widget().setTextCursor(range(toCharacters(selection.anchor), toCharacters(selection.cursor)));
    }

    void setReadOnly(bool readOnly) override
    {
        // Also a read-only field has a cursor, for selecting and searching.
        widget().setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                  : Qt::TextInteractionFlags{Qt::TextEditorInteraction});
        widget().setFocusPolicy(Qt::NoFocus);
    }

    void setFirstVisible(int position) override
    {
        // The vertical scroll bar of a QPlainTextEdit counts lines, not pixels. In a wrapped
        // paragraph this shows its first line, even if the position is further down.
        widget().verticalScrollBar()->setValue(
            widget().document()->findBlock(toCharacters(position)).firstLineNumber());
        widget().horizontalScrollBar()->setValue(0);
    }

    std::string fitted(std::string text) const override
    {
        std::string result;
        // Only a lone "\n" is widened: "a\nb\r\n" becomes "a\r\nb\r\n".
        for (const u16 unit : split(text))
            result += unit == '\n' ? std::string{kLineEnd} : unpackCharacter(unit);
        return result;
    }

    void replaceSelection(std::string_view text) override
    {
        const QTextCursor cursor = widget().textCursor();
        // Uses splice and not change, so the user can undo the replacement.
        widget().setTextCursor(splice(cursor.selectionStart(), cursor.selectionEnd(), text));
    }

    bool editByKey(const KeyEvent& key) override
    {
        constexpr Key kEditing[] = {Key::Left, Key::Right, Key::Backspace, Key::Delete};
        const bool typesTab =
            key.pressed() == Key::Tab && key.modifiers() == 0 && !has(MultiLineField::kIgnoreTab);
        if (key.isEnter() || typesTab) {
            // A read-only field does not use Enter and Tab, and the false tells the caller so.
            if (has(EntryField::kReadOnly))
                return false;
            enter(typesTab ? "\t" : "\n");
            return true;
        }
        const bool editing =
            std::find(std::begin(kEditing), std::end(kEditing), key.pressed()) != std::end(kEditing);
        if (!editing && !movesInList(key) && !isCtrl(key, 'a') && !isCtrl(key, 'z'))
            return false;
        replayKey(widget(), key);
        // Backspace, Delete and undo change the document without splice. After a mere cursor move
        // the texts are equal and the units stay as they are.
        followDocument();
        return true;
    }

    int size() const { return static_cast<int>(units_.size()); }

    int toBytes(int characters) const
    {
        int bytes = 0;
        // For "a\r\nb" position 2, before the b, gives 3 bytes. Positions past the end count as
        // the end.
        for (int i = 0; i < std::min(characters, size()); ++i)
            bytes += byteCount(units_[i]);
        return bytes;
    }

    int toCharacters(i64 bytes) const
    {
        int count = 0;
        // A position inside a character goes back to its start: in "a\r\nb" byte 2, between "\r"
        // and "\n", gives character 1. Negative positions give 0, and those past the end give the
        // size.
        while (count < size() && (bytes -= byteCount(units_[count])) >= 0)
            ++count;
        return count;
    }

    QTextCursor range(int anchor, int position) const
    {
        QTextCursor cursor{widget().document()};
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        return cursor;
    }

    /// Replaces characters in the document and in the units alike. Gives a cursor after the new text.
    QTextCursor splice(int from, int to, std::string_view text)
    {
        const Units added = split(text);
        // erase returns the place where the new units belong. The range is in characters and must
        // lie within units_.
        units_.insert(units_.erase(units_.begin() + from, units_.begin() + to), added.begin(), added.end());
        QTextCursor cursor = range(from, to);
        cursor.insertText(display(added));
        // With no text to insert, the removal of the old range is made explicit.
        if (added.empty())
            cursor.removeSelectedText();
        // Must follow each change made here. Otherwise followDocument would take the change for
        // one of Qt's and rebuild its units from the displayed characters. The raw text keeps the
        // paragraph separators that display uses.
        shown_ = widget().document()->toRawText();
        return cursor;
    }

    /// A change by the program, which the user cannot undo.
    QTextCursor change(int from, int to, std::string_view text)
    {
        const QTextCursor cursor = splice(from, to, text);
        // This drops earlier steps by the user as well, not just the change itself.
        widget().document()->clearUndoRedoStacks();
        return cursor;
    }

    void insert(std::string_view text, int position)
    {
        const QTextCursor cursor = widget().textCursor();
        // A negative position stands for the selection, which is replaced, with the cursor placed
        // after the new text. Otherwise the text goes in at the position and no cursor is set.
        if (position < 0)
            widget().setTextCursor(change(cursor.selectionStart(), cursor.selectionEnd(), text));
        else
            change(toCharacters(position), toCharacters(position), text);
    }

    /// After Qt has deleted or restored text: the units of what is unchanged at both ends stay as they are.
    void followDocument()
    {
        const QString now = widget().document()->toRawText();
        const qsizetype common = std::min(now.size(), shown_.size());
        // Where equal characters make it ambiguous, the change begins at the cursor.
        const qsizetype limit = now.size() < shown_.size()
                                    ? std::min<qsizetype>(common, widget().textCursor().position())
                                    : common;
        const qsizetype head =
            std::mismatch(now.begin(), now.begin() + limit, shown_.cbegin()).first - now.begin();
        // Limited to what the head has left over, so that the two ends never overlap.
        const qsizetype tail =
            std::mismatch(now.rbegin(), now.rbegin() + (common - head), shown_.crbegin()).first -
            now.rbegin();

        Units added;
        // What an undo brings back gets its bytes from the characters shown, with each line end as
        // "\r\n".
        for (const QChar character : now.sliced(head, now.size() - head - tail))
            added.push_back(packCharacter(character == QChar::ParagraphSeparator ? std::string{kLineEnd}
                                                                                 : fromQt(character)));
        units_.insert(units_.erase(units_.begin() + head, units_.end() - tail), added.begin(), added.end());
        shown_ = now;
    }

    int lineCount() const
    {
        int lines = 0;
        const QTextDocument& document = *widget().document();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // Qt wraps a block only when it is asked about it.
            document.documentLayout()->blockBoundingRect(block);
            // Lines are counted as shown, so a wrapped paragraph counts several times and an empty
            // one still once.
            lines += std::max(block.layout()->lineCount(), 1);
        }
        return lines;
    }

    bool find(std::string_view text, Case sensitivity) const
    {
        // Searches from the cursor on and selects what it finds; without a match the cursor stays
        // where it is.
        return widget().find(toQt(text), sensitivity == Case::Sensitive ? QTextDocument::FindCaseSensitively
                                                                        : QTextDocument::FindFlags{});
    }

    Units units_;
    QString shown_; ///< The document's text when the units were last brought up to date.
};

} // namespace

Peer* makeMultiLinePeer(Window window)
{
    return new MultiLinePeer{window};
}

} // namespace lumaris::win::qt
