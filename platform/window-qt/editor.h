// The rules that all text controls share: the limit, the code page, the clipboard and the notices. For Qt's
// thread.
#pragma once

#include "platform/window-qt/peer.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>

namespace lumaris::win::qt {

/// Nothing if the clipboard holds no text, or text that the code page lacks.
std::optional<std::string> readClipboard();

class Editor {
public:
    virtual ~Editor() = default;

    /// Keys and the requests of an EntryField. The answer to anything else is 0.
    Reply handle(const Message& message);
    void setStyle(u32 style);

    // All in bytes of the code page
    virtual std::string text() const = 0;
    virtual void setText(std::string_view text) = 0;
    virtual TextSelection selection() const = 0;
    virtual void select(TextSelection selection) = 0;

protected:
    virtual void setReadOnly(bool readOnly) = 0;
    virtual void setFirstVisible(int position) = 0;
    /// What the user's typing or pasting turns into.
    virtual std::string fitted(std::string text) const = 0;
    virtual void replaceSelection(std::string_view text) = 0;
    /// Moves, deletes and the like. False if the key means nothing to this control.
    virtual bool editByKey(const KeyEvent& key) = 0;

    bool has(u32 bits) const { return (style_ & bits) != 0; }
    /// Puts the user's text in place of the selection, as far as the limit allows.
    void enter(std::string text);

    UndoKind lastEdit_ = UndoKind::None;

private:
    Answer act(const Message& message);
    bool handleKey(const KeyEvent& key);
    std::string selectedText() const;
    bool copy() const;
    void paste();

    Reply reply_;
    u32 style_ = 0;
    int limit_ = EntryField::kEnd;
    bool changed_ = false;
};

class LineEditor : public Editor {
public:
    explicit LineEditor(QLineEdit& field) : field_(field) {}

    std::string text() const override { return fromQt(field_.text()); }
    void setText(std::string_view text) override;
    TextSelection selection() const override;
    void select(TextSelection selection) override;

private:
    void setReadOnly(bool readOnly) override { field_.setReadOnly(readOnly); }
    void setFirstVisible(int position) override;
    std::string fitted(std::string text) const override;
    void replaceSelection(std::string_view text) override { field_.insert(toQt(text)); }
    bool editByKey(const KeyEvent& key) override;

    int toCharacters(int bytes) const;
    int toBytes(int characters) const;

    QLineEdit& field_;
};

/// A field whose selection survives the focus, and that can show a coloured border. The focus keeps the
/// style's own mark.
template <typename Field>
class TextWidget : public Field {
public:
    void setBorder(const View& view)
    {
        const Color color = view.colors[static_cast<size_t>(ColorRole::Border)];
        if (std::exchange(color_, color) != color)
            this->update();
    }

private:
    // For any other reason than these, Qt would select the whole text or drop the selection.
    void focusInEvent(QFocusEvent*) override
    {
        QFocusEvent event{QEvent::FocusIn, Qt::ActiveWindowFocusReason};
        Field::focusInEvent(&event);
    }

    void focusOutEvent(QFocusEvent*) override
    {
        QFocusEvent event{QEvent::FocusOut, Qt::ActiveWindowFocusReason};
        Field::focusOutEvent(&event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        Field::paintEvent(event);
        if (color_ == Color{} || this->hasFocus())
            return;
        constexpr double kRadius = 2;
        constexpr int kDarker = 140;
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        // Pure bright colours hardly show as a thin line on a light ground.
        painter.setPen(toQt(color_).darker(kDarker));
        painter.drawRoundedRect(QRectF{this->rect()}.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    Color color_;
};

bool isPointerMessage(MessageId id);

} // namespace lumaris::win::qt
