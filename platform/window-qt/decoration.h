// The border and title bar of a frame inside another window: their look, and what the pointer does to them.
// For Qt's thread.
#pragma once

#include "platform/window-qt/peer.h"

namespace lumaris::win::qt {

class Decoration {
public:
    explicit Decoration(Peer& peer) : peer_(peer) {}

    void paint(QPainter& painter) const;
    /// True if paint() leaves no pixel of the frame untouched.
    bool coversAll() const;
    void handlePointer(const QMouseEvent& event, QPoint position);
    void pointerLeft();

private:
    struct TitleButton {
        SystemCommand command;
        QRect rect;
        bool enabled;
    };

    const FrameView& frame() const { return peer_.view().frame; }
    QRect titleRect() const;
    /// From right to left.
    std::vector<TitleButton> buttons() const;
    std::optional<SystemCommand> buttonAt(QPoint position) const;
    Qt::Edges edgesAt(QPoint position) const;

    /// The colours of the frame's face, its title bar and text, and its border, as its state has them.
    struct Inks {
        QColor face;
        QColor title;
        QColor titleText;
        QColor edge;
    };

    double radius() const;
    Inks inks() const;
    void paintSquare(QPainter& painter, const Inks& inks) const;
    void paintTitle(QPainter& painter, const QColor& ink) const;
    void paintButton(QPainter& painter, const TitleButton& button, QColor ink) const;
    void hover(QPoint position);
    void press(QPoint position, QPoint global);
    void drag(QPoint global) const;

    Peer& peer_;
    std::optional<SystemCommand> hovered_;
    std::optional<SystemCommand> pressed_;
    Qt::Edges dragged_; ///< All four while the frame is moved.
    QPoint dragStart_;
    QRect startRect_;
};

} // namespace lumaris::win::qt
