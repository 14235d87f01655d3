/*
 * Paints a frame's border, title bar and buttons and turns the mouse's actions on them into
 * requests. The geometry is worked out afresh from the frame's state at each call, so painting and
 * hit testing agree. A press settles whether a drag or a button is under way, moves continue the
 * drag, and the release fires the button. Nothing here changes the frame itself: commands and new
 * positions go to the host functions.
 */
#include "platform/window-qt/decoration.h"

#include "platform/window-qt/icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumaris::win::qt {

namespace {

// Stands for moving the frame: press() sets it when the title is grabbed, and drag() tells it from
// sizing.
constexpr Qt::Edges kAllEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr double kCornerRadius = 4;
constexpr int kIconSide = metric::kTitleIconSide;
constexpr int kTitlePadding = metric::kTitlePadding;
/// How far from a corner the border sizes in both directions.
constexpr int kCornerReach = 16;
// A lower bound for sizing, which the frame's own minimum can raise but not reduce.
constexpr QSize kSmallestFrame{140, 60};
/// So much of a moved frame's title bar stays within reach.
constexpr int kKeptInView = 60;

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool across = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool down = edges & (Qt::TopEdge | Qt::BottomEdge);
    // Left and top agree at the upper left corner, where both are set, and at the lower right,
    // where neither is. Those two share one diagonal, and the other corners the opposite one.
    if (across && down)
        return edges.testFlag(Qt::LeftEdge) == edges.testFlag(Qt::TopEdge) ? Qt::SizeFDiagCursor
                                                                           : Qt::SizeBDiagCursor;
    if (across)
        return Qt::SizeHorCursor;
    return down ? Qt::SizeVerCursor : Qt::ArrowCursor;
}

// Drawn about the origin, which paintButton() has moved to the button's centre.
void paintGlyph(QPainter& painter, SystemCommand command)
{
    switch (command) {
    case SystemCommand::Close:
        painter.drawLine(QLineF{-4, -4, 4, 4});
        painter.drawLine(QLineF{-4, 4, 4, -4});
        break;
    case SystemCommand::Minimize:
        painter.drawLine(QLineF{-4, 3, 4, 3});
        break;
    case SystemCommand::Maximize:
        painter.drawRect(QRectF{-4, -4, 8, 8});
        break;
    case SystemCommand::Restore:
        painter.drawRect(QRectF{-4, -2, 6, 6});
        painter.drawPolyline(QPolygonF{{{-2, -4}, {4, -4}, {4, 2}}});
        break;
    }
}

} // namespace

// Takes in the lower half of the top border: a border of 5 and a title of 24 give y 2 and height
// 26. Buttons and text use just the title's height.
QRect Decoration::titleRect() const
{
    const int border = frame().border;
    return {border, border / 2, peer_.widget().width() - 2 * border, frame().titleHeight + border / 2};
}

std::vector<Decoration::TitleButton> Decoration::buttons() const
{
    std::vector<TitleButton> result;
    const QRect title = titleRect();
    const auto add = [&](SystemCommand command, bool enabled) {
        const int side = frame().titleHeight;
        // Buttons are laid from right to left. If the title ends at 300 and the side is 24, Close
        // begins at 276 and the next button at 252.
        const int left = title.right() + 1 - side * static_cast<int>(result.size() + 1);
        result.push_back({command, {left, title.top(), side, side}, enabled});
    };
    if (frame().titleHeight == 0)
        return result;
    add(SystemCommand::Close, frame().canClose);
    if (frame().canMaximize)
        add(frame().state == FrameState::Maximized ? SystemCommand::Restore : SystemCommand::Maximize, true);
    // A minimized frame needs a way back even if it may not be minimized, so it gets Restore
    // regardless.
    if (frame().canMinimize || frame().state == FrameState::Minimized)
        add(frame().state == FrameState::Minimized ? SystemCommand::Restore : SystemCommand::Minimize, true);
    return result;
}

std::optional<SystemCommand> Decoration::buttonAt(QPoint position) const
{
    for (const TitleButton& button : buttons()) {
        // A disabled button counts as plain title, so a press on it can begin a move.
        if (button.enabled && button.rect.contains(position))
            return button.command;
    }
    return std::nullopt;
}

Qt::Edges Decoration::edgesAt(QPoint position) const
{
    const QRect outer = peer_.widget().rect();
    const int border = frame().border;
    // The pointer must be on the border itself; the reach along the corners matters only after
    // that. With a border of 4, (2, 10) sizes left and top, while (2, 100) in a tall frame sizes
    // the left side alone.
    if (!frame().sizable || frame().state != FrameState::Normal ||
        outer.adjusted(border, border, -border, -border).contains(position))
        return {};
    Qt::Edges edges;
    edges.setFlag(Qt::LeftEdge, position.x() < kCornerReach);
    edges.setFlag(Qt::RightEdge, position.x() > outer.right() - kCornerReach);
    edges.setFlag(Qt::TopEdge, position.y() < kCornerReach);
    edges.setFlag(Qt::BottomEdge, position.y() > outer.bottom() - kCornerReach);
    return edges;
}

double Decoration::radius() const
{
    return frame().titleHeight > 0 && frame().state != FrameState::Maximized ? kCornerRadius : 0;
}

// Tells whether paintSquare() may stand in for the smooth shapes. Without a border their
// half-covered outer pixels would remain visible, so such a frame is painted the slower way.
bool Decoration::coversAll() const
{
    return radius() == 0 && frame().border > 0;
}

Decoration::Inks Decoration::inks() const
{
    const QPalette& palette = peer_.widget().palette();
    const QColor face = palette.window().color();
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const bool titled = frame().titleHeight > 0;
    // A frame without a title never looks active, and its edge is fainter.
    const bool active = titled && frame().active;
    return {.face = face,
            .title = active ? blend(face, accent, 0.28F) : blend(face, text, 0.07F),
            .titleText = active ? text : blend(face, text, 0.65F),
            .edge = active ? accent : blend(face, text, titled ? 0.3F : 0.15F)};
}

void Decoration::paint(QPainter& painter) const
{
    const Inks inks = this->inks();
    if (coversAll())
        return paintSquare(painter, inks);

    const double radius = this->radius();
    // The inset of half a pixel puts the one-pixel edge on pixel centres, so its straight parts
    // stay sharp.
    const QRectF outline = QRectF{peer_.widget().rect()}.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inks.face);
    painter.drawRoundedRect(outline, radius, radius);
    if (frame().titleHeight > 0) {
        painter.save();
        const bool folded = frame().state == FrameState::Minimized;
        // The title is the whole rounded outline once more, cut off below the title bar, so its
        // upper corners match the face exactly. A minimized frame is title all over. The restore
        // below lifts the cut before text and edge are painted.
        painter.setClipRect(0, 0, peer_.widget().width(),
                            folded ? peer_.widget().height() : titleRect().bottom() + 1);
        painter.setBrush(inks.title);
        painter.drawRoundedRect(outline, radius, radius);
        painter.restore();
        paintTitle(painter, inks.titleText);
    }
    // Comes after face and title, which would otherwise cover the edge.
    if (frame().border > 0) {
        painter.setPen(inks.edge);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, radius, radius);
    }
}

void Decoration::paintSquare(QPainter& painter, const Inks& inks) const
{
    // The same pixels as the rounded shapes with no radius, without the cost of smoothing them: the border
    // covers every pixel that they would cover in part.
    const QRect whole = peer_.widget().rect();
    painter.fillRect(whole, inks.face);
    if (frame().titleHeight > 0) {
        const bool folded = frame().state == FrameState::Minimized;
        // A frame may be shorter than its title bar, so the fill stops at the frame's last row.
        const int bottom = folded ? whole.bottom() : std::min(titleRect().bottom(), whole.bottom());
        painter.fillRect(QRect{whole.topLeft(), QPoint{whole.right(), bottom}}, inks.title);
        paintTitle(painter, inks.titleText);
    }
    for (const QRect& line : {QRect{0, 0, whole.width(), 1}, QRect{0, whole.height() - 1, whole.width(), 1},
                              QRect{0, 0, 1, whole.height()}, QRect{whole.width() - 1, 0, 1, whole.height()}})
        painter.fillRect(line, inks.edge);
}

void Decoration::paintTitle(QPainter& painter, const QColor& ink) const
{
    QRect room = titleRect().adjusted(kTitlePadding, 0, 0, 0);
    // Drops the half border that titleRect() includes, so the text is centred on the same line as
    // the buttons.
    room.setHeight(frame().titleHeight);
    for (const TitleButton& button : buttons()) {
        paintButton(painter, button, ink);
        // The buttons come from right to left, so the last one leaves the room that ends before
        // them all.
        room.setRight(button.rect.left() - kTitlePadding);
    }
    if (const Icon* icon = peer_.view().icon) {
        // The centre of an even height is rounded down, hence the 1. In rows 2 to 25 the centre is
        // 13, and an icon of 16 begins at 6, with four rows free above and below.
        paintIcon(painter, QRect{room.left(), room.center().y() - kIconSide / 2 + 1, kIconSide, kIconSide},
                  *icon);
        room.setLeft(room.left() + kIconSide + kTitlePadding);
    }
    QFont font = peer_.widget().font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(room, Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(toQt(peer_.view().text), Qt::ElideRight, room.width()));
}

void Decoration::paintButton(QPainter& painter, const TitleButton& button, QColor ink) const
{
    painter.save();
    // buttonAt() passes over disabled buttons, so they get no veil. It is denser while a button is
    // held down.
    if (hovered_ == button.command) {
        QColor veil = ink;
        veil.setAlphaF(pressed_ ? 0.3F : 0.14F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(veil);
        painter.drawRoundedRect(button.rect.adjusted(2, 2, -2, -2), kCornerRadius, kCornerRadius);
    }
    ink.setAlphaF(button.enabled ? 0.85F : 0.25F);
    painter.setPen(QPen{ink, 1.2});
    painter.setBrush(Qt::NoBrush);
    // With the extra half pixel, lines at whole offsets run through pixel centres.
    painter.translate(QPointF{button.rect.center()} + QPointF{0.5, 0.5});
    paintGlyph(painter, button.command);
    painter.restore();
}

void Decoration::handlePointer(const QMouseEvent& event, QPoint position)
{
    const QPoint global = event.globalPosition().toPoint();
    if (event.type() == QEvent::MouseMove) {
        // A drag whose left button is no longer held, because its release went elsewhere, falls
        // back to hovering.
        if (dragged_ && event.buttons().testFlag(Qt::LeftButton))
            drag(global);
        else
            hover(position);
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    if (event.type() == QEvent::MouseButtonPress) {
        press(position, global);
    } else if (event.type() == QEvent::MouseButtonRelease) {
        // Fires when the release is on the button that was pressed; sliding off cancels. The first
        // test is needed because two empty values would compare equal, and there would be no
        // command to send.
        if (pressed_ && pressed_ == buttonAt(position))
            host::systemCommand(peer_.window(), *pressed_);
        pressed_.reset();
        dragged_ = {};
    } else if (!pressed_ && frame().titleEnabled && titleRect().contains(position)) {
        dragged_ = {};
        // Reached by the left button's double click. Any state but the normal one is restored.
        host::systemCommand(peer_.window(), frame().state == FrameState::Normal ? SystemCommand::Maximize
                                                                                : SystemCommand::Restore);
    }
    peer_.widget().update(peer_.ownArea());
}

// No further move arrives to clear the highlight once the pointer is outside.
void Decoration::pointerLeft()
{
    hovered_.reset();
    peer_.widget().update(titleRect());
}

void Decoration::hover(QPoint position)
{
    peer_.widget().setCursor(cursorFor(edgesAt(position)));
    // Compares the button before with the button now, so moves within one button cause no
    // repainting.
    if (std::exchange(hovered_, buttonAt(position)) != buttonAt(position))
        peer_.widget().update(titleRect());
}

void Decoration::press(QPoint position, QPoint global)
{
    host::activated(peer_.window());
    // The border comes first, then a button, then the title. A maximized frame is not moved, nor
    // one whose title is disabled.
    dragged_ = edgesAt(position);
    pressed_ = dragged_ ? std::nullopt : buttonAt(position);
    if (!dragged_ && !pressed_ && frame().titleEnabled && frame().state != FrameState::Maximized &&
        titleRect().contains(position))
        dragged_ = kAllEdges;
    // drag() measures from this start rather than from the previous move, so a frame held back at
    // a limit rejoins the pointer when that returns.
    dragStart_ = global;
    startRect_ = peer_.widget().geometry();
}

void Decoration::drag(QPoint global) const
{
    const QPoint by = global - dragStart_;
    // Positions are relative to the parent widget, which therefore must exist.
    const QSize room = peer_.widget().parentWidget()->size();
    const QSize least = kSmallestFrame.expandedTo({frame().minimumSize.width, frame().minimumSize.height});
    QRect rect = startRect_;
    if (dragged_ == kAllEdges) {
        // In a room 1000 wide the left edge goes no further than 940. A frame 200 wide stops at
        // -80, which leaves 120 of it in view, room for more than the buttons at that end. The top
        // never rises above 0, even if the room is lower than the title.
        rect.moveTo(
            std::max(std::min(rect.x() + by.x(), room.width() - kKeptInView), 2 * kKeptInView - rect.width()),
            std::max(std::min(rect.y() + by.y(), room.height() - frame().titleHeight), 0));
    } else {
        // The opposite edge stays put. A frame from 100 with width 200 and a least width of 140
        // lets its left edge go up to 160.
        if (dragged_ & Qt::LeftEdge)
            rect.setLeft(std::min(rect.left() + by.x(), rect.right() + 1 - least.width()));
        if (dragged_ & Qt::RightEdge)
            rect.setWidth(std::max(rect.width() + by.x(), least.width()));
        // The limit of the least height is applied last and so prevails over the one that keeps
        // the top at 0.
        if (dragged_ & Qt::TopEdge)
            rect.setTop(std::min(std::max(rect.top() + by.y(), 0), rect.bottom() + 1 - least.height()));
        if (dragged_ & Qt::BottomEdge)
            rect.setHeight(std::max(rect.height() + by.y(), least.height()));
    }
    // State and placements are passed on unchanged; a drag alters the rectangle alone.
    host::placed(peer_.window(), fromQt(rect), frame().state, frame().placements);
}

} // namespace lumaris::win::qt
