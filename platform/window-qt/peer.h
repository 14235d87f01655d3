// A window's counterpart in Qt. For Qt's thread.
//
// A peer is a child object of its widget and so ends with it.
#pragma once

#include "platform/window-qt/convert.h"

#include <QPointer>
#include <QWidget>

namespace lumaris::win::qt {

class Display;

class Peer : public QObject {
public:
    /// The peer of the widget, or of the nearest widget around it that has one.
    static Peer* of(const QWidget* widget);

    Window window() const { return window_; }
    QWidget& widget() const { return *static_cast<QWidget*>(parent()); }
    const View& view() const { return view_; }

    /// Brings the widget into line with `view`. A top-level window has no `parentWidget`.
    void update(View view, QWidget* parentWidget);

    /// Acts on input or on a request, for the window's procedure, which waits.
    virtual Reply handle(const Message&) { return {}; }
    /// Sees real pointer input first. True if the window's procedure shall not get it.
    virtual bool takePointer(const QMouseEvent&, QPoint) { return false; }
    /// The window's owner has presented a new picture.
    virtual void pictureChanged() { widget().update(); }

    /// The part of the widget that none of its visible children covers.
    QRegion ownArea() const;

    /// Between the widget's coordinates and the window's.
    Point toWindow(QPoint position) const { return {position.x(), view_.area.height - 1 - position.y()}; }
    QPoint toWidget(Point position) const { return {position.x, view_.area.height - 1 - position.y}; }

protected:
    Peer(Window window, QWidget* widget);

    /// Sets the widget's parent and geometry.
    virtual void place(const View& before, QWidget* parentWidget);
    /// Sets what is special to the kind.
    virtual void refresh(const View& /*before*/) {}

    /// Makes `part`, or else the part of the widget under the pointer, act on a button, move or wheel
    /// message.
    void replayPointer(const Message& message, QWidget* part = nullptr);

private:
    void applyColors();

    Window window_;
    View view_;
    QPointer<QWidget> pressedPart_;
};

/// A peer whose widget is a `W`.
template <typename W>
class PeerOf : public Peer {
public:
    W& widget() const { return static_cast<W&>(Peer::widget()); }

protected:
    explicit PeerOf(Window window, W* widget = new W) : Peer(window, widget) {}
};

/// A widget that leaves painting to a function.
class PaintedWidget : public QWidget {
public:
    std::function<void(QPainter&)> paint;

private:
    void paintEvent(QPaintEvent*) override;
};

Peer* makeCustomPeer(Window window, Display& display);
Peer* makeStaticPeer(Window window);
Peer* makeButtonPeer(Window window, u32 style);
Peer* makeScrollBarPeer(Window window);
Peer* makeFramePeer(Window window, Display& display);
Peer* makeBoxPeer(Window window, Display& display);
Peer* makeMenuBarPeer(Window window);
Peer* makeEntryPeer(Window window);
Peer* makeMultiLinePeer(Window window);
Peer* makeListPeer(Window window);
Peer* makeComboPeer(Window window);
Peer* makeTablePeer(Window window);

/// Opens a pull-down of a peer that makeMenuBarPeer made.
void showPullDown(Peer& menuBar, int index, const MenuTemplate& items, bool byKeyboard);

} // namespace lumaris::win::qt
