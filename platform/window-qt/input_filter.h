// Takes the user's input from Qt before any widget sees it, and hands it to the layer. For Qt's thread.
//
// Pull-downs and message boxes are left to Qt, and so are hovering and the wheel over lists, which change
// nothing that a window procedure could object to.
#pragma once

#include "platform/window-qt/display.h"

namespace lumaris::win::qt {

class InputFilter : public QObject {
public:
    explicit InputFilter(Display& display);

private:
    bool eventFilter(QObject* receiver, QEvent* event) override;
    bool filterWindowEvent(QWidget& top, QEvent& event);
    bool filterMouse(QWidget& top, const QMouseEvent& event);
    bool filterWheel(QWidget& top, const QWheelEvent& event);
    /// Qt marks the second press of a double click only for its own delivery to widgets, which this filter
    /// comes before, and sends the windows no double click of their own.
    bool isDoubleClick(const QMouseEvent& event);

    struct Press {
        Qt::MouseButton button = Qt::NoButton;
        u64 time = 0;
        QPoint at;
    };

    Display& display_;
    QPointer<Peer> pressed_; ///< Gets the pointer until the buttons are released.
    int wheelAngle_ = 0;     ///< What is left over of the last notch.
    Press lastPress_;        ///< The press that a second one would make a double click of.
};

} // namespace lumaris::win::qt
