// Message boxes. Qt works them itself, and the answer goes to the box's window as a command.
#include "platform/window-qt/display.h"
#include "platform/window-qt/icons.h"
#include "platform/window-qt/keys.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace lumaris::win::qt {

namespace {

/// Stays until its window is destroyed, also after a press of Help.
class BoxWidget : public QMessageBox {
public:
    // A press of a button ends in done(), where QDialog would hide the box, so the empty override
    // keeps it open.
    void done(int) override {}
};

// Null means a box without an icon. A Yes/No box whose style names no icon gets the question mark.
const Icon* iconOf(u32 style)
{
    switch (style & box::kIconMask) {
    case box::kWarning:
        return systemIcon(SystemIcon::Warning);
    case box::kError:
        return systemIcon(SystemIcon::Error);
    case box::kInformation:
        return systemIcon(SystemIcon::Information);
    default: {
        // Only a choice is a question.
        const u32 buttons = style & box::kButtonMask;
        return buttons == box::kOk || buttons == box::kCancel ? nullptr : systemIcon(SystemIcon::Question);
    }
    }
}

// The role merely tells Qt where to put the button. The answer itself travels in the click handler
// of addButtons().
QMessageBox::ButtonRole roleOf(BoxAnswer answer)
{
    switch (answer) {
    case BoxAnswer::Yes:
        return QMessageBox::YesRole;
    case BoxAnswer::No:
        return QMessageBox::NoRole;
    case BoxAnswer::Cancel:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::AcceptRole;
    }
}

class BoxPeer : public PeerOf<BoxWidget> {
public:
    BoxPeer(Window window, Display& display) : PeerOf(window), display_(display)
    {
        // The layer blocks the owner; other threads' windows stay usable.
        widget().setWindowModality(Qt::NonModal);
        widget().setTextFormat(Qt::PlainText);
        // The filter sees the box's own events before QMessageBox does, which eventFilter() needs
        // to replace its handling of Close and Escape.
        widget().installEventFilter(this);
    }

    Reply handle(const Message& message) override
    {
        const KeyEvent key = KeyEvent::from(message);
        if (message.id != msg::kKey || !key.isPress())
            return {};
        QWidget* focused = widget().focusWidget();
        auto* button = qobject_cast<QAbstractButton*>(focused);
        // Enter and Space click the focused button directly. Other presses are replayed to the
        // focused widget, or to the box itself when nothing has the focus.
        if (button && (key.isEnter() || key.pressed() == Key::Space))
            button->click();
        else
            replayKey(focused ? *focused : widget(), key);
        return {};
    }

private:
    // Empty, since Qt chooses the size and placeOverOwner() the position.
    void place(const View&, QWidget*) override {}

    void refresh(const View& before) override
    {
        // The box is filled at the change from hidden to visible, so later changes of its text or
        // style do not reach a box that is already shown.
        if (!view().visible || before.visible)
            return;
        widget().setWindowTitle(toQt(view().text));
        widget().setWindowIcon(toQtIcon(systemIcon(SystemIcon::Application)));
        widget().setText(toQt(view().boxText));
        if (const Icon* icon = iconOf(view().style))
            widget().setIconPixmap(toQtIcon(icon).pixmap(IconShape::kGrid));
        addButtons();
        // Without a peer for the owner over_ stays null, and the box keeps the position that Qt
        // gives it.
        if (const Peer* owner = display_.peer(view().frame.ownerFrame))
            over_ = &owner->widget();
        placeOverOwner();
        display_.keepAboveOwner(*this);
    }

    /// Centred over the owner, which may be a frame inside another, and kept on its screen. Qt gives the box
    /// its size only as it shows, wrapping the text, so this is done again at each resize.
    void placeOverOwner()
    {
        if (!over_)
            return;
        QRect placed{{}, widget().size()};
        placed.moveCenter(over_->mapToGlobal(over_->rect().center()));
        if (const QScreen* screen = over_->screen()) {
            const QRect room = screen->availableGeometry();
            // A box 400 wide centred on x = 100 would begin near -100 and is moved to the screen's
            // left edge. On a screen narrower than the box the upper bound would fall below the
            // lower one, which std::clamp does not allow; the inner max then pins the box to the
            // left edge.
            placed.moveLeft(
                std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
            placed.moveTop(
                std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
        }
        widget().move(placed.topLeft());
    }

    void addButtons()
    {
        const size_t defaultIndex = view().style & box::kSecondIsDefault ? 1 : 0;
        for (size_t i = 0; i < view().boxButtons.size(); ++i) {
            const BoxAnswer answer = view().boxButtons[i].answer;
            QPushButton* button = widget().addButton(toLabel(view().boxButtons[i].text), roleOf(answer));
            // The answer is captured by value, as the click comes long after the loop has ended.
            connect(button, &QPushButton::clicked, this,
                    [this, answer] { window().post(msg::kCommand, answer); });
            // The last call wins, so the second button replaces the first as default. If the style
            // asks for the second and there is just one, the first stays the default.
            if (i == 0 || i == defaultIndex)
                widget().setDefaultButton(button);
        }
        if (view().style & box::kHelp) {
            const QPushButton* help = widget().addButton("Help", QMessageBox::HelpRole);
            connect(help, &QPushButton::clicked, this, [this] { window().post(msg::kHelp); });
        }
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Moving the box does not resize it, so this cannot set off itself.
        if (event->type() == QEvent::Resize)
            placeOverOwner();
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
        // Returning true keeps the event from QMessageBox, so the box stays open and the window
        // learns of the wish to close as a Cancel command.
        if (event->type() == QEvent::Close || key == Qt::Key_Escape) {
            event->ignore();
            window().post(msg::kCommand, BoxAnswer::Cancel);
            return true;
        }
        if (key == Qt::Key_F1)
            window().post(msg::kHelp);
        return false;
    }

    Display& display_;
    // Becomes null when the owner's widget is destroyed before the box, and placeOverOwner() then
    // does nothing.
    QPointer<QWidget> over_;
};

} // namespace

Peer* makeBoxPeer(Window window, Display& display)
{
    return new BoxPeer{window, display};
}

} // namespace lumaris::win::qt
