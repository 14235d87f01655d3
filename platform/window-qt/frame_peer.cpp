// Frames: a window of the host, or a decorated widget inside another.
#include "platform/window-qt/decoration.h"
#include "platform/window-qt/display.h"
#include "platform/window-qt/icons.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace lumaris::win::qt {

namespace {

/// The host reports a new state and a new size apart, and passes the activation around while windows come and
/// go.
constexpr std::chrono::milliseconds kPlacementDelay{15};
constexpr std::chrono::milliseconds kActivationDelay{60};

Qt::WindowFlags hostFlags(const FrameView& frame)
{
    Qt::WindowFlags flags = frame.dialog ? Qt::Dialog : Qt::Window;
    if (frame.titleHeight == 0)
        return flags | Qt::FramelessWindowHint;
    flags |=
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags.setFlag(Qt::WindowMinimizeButtonHint, frame.canMinimize);
    flags.setFlag(Qt::WindowMaximizeButtonHint, frame.canMaximize);
    return flags;
}

class FramePeer : public PeerOf<PaintedWidget> {
public:
    FramePeer(Window window, Display& display) : PeerOf(window), display_(display)
    {
        widget().paint = [this](QPainter& painter) {
            if (!isHosted())
                decoration_.paint(painter);
        };
        widget().installEventFilter(this);
        placementTimer_.setSingleShot(true);
        connect(&placementTimer_, &QTimer::timeout, this, &FramePeer::reportPlacement);
    }

    bool takePointer(const QMouseEvent& event, QPoint position) override
    {
        if (isHosted())
            return false;
        decoration_.handlePointer(event, position);
        return true;
    }

private:
    bool isHosted() const { return view().parent == kDesktop; }

    void place(const View& before, QWidget* parentWidget) override
    {
        if (!isHosted()) {
            widget().setMinimumSize(0, 0);
            widget().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            Peer::place(before, parentWidget);
            return;
        }
        // The host's decoration cannot change while it shows, so it is chosen at the last moment.
        const bool appears = view().visible && (!before.visible || before.parent != kDesktop);
        if (appears) {
            widget().setParent(nullptr, hostFlags(view().frame));
            // Makes the style mark the control that has the focus.
            widget().setAttribute(Qt::WA_KeyboardFocusChange);
        }
        if (appears || view().frame.placements != before.frame.placements ||
            view().frame.minimumSize != before.frame.minimumSize)
            placeOnHost();
        if (appears)
            display_.keepAboveOwner(*this);
    }

    void placeOnHost()
    {
        const FrameView& frame = view().frame;
        const QRect rect = toQt(view().area);
        placementTimer_.stop();
        if (frame.sizable || frame.state == FrameState::Maximized) {
            widget().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            widget().setMinimumSize(std::max(frame.minimumSize.width, 0),
                                    std::max(frame.minimumSize.height, 0));
        } else {
            widget().setFixedSize(rect.size());
        }
        constexpr std::array kStates{Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
        if (frame.state == FrameState::Maximized && !widget().isVisible())
            widget().setGeometry(rect.marginsRemoved(QMargins{} + std::min(rect.width(), rect.height()) / 8));
        // A window that first shows minimised needs the place that it is restored to.
        if (frame.state == FrameState::Minimized && !widget().isVisible())
            widget().setGeometry(rect);
        widget().setWindowState(kStates[static_cast<size_t>(frame.state)]);
        if (frame.state == FrameState::Normal)
            widget().setGeometry(rect);
    }

    void refresh(const View& before) override
    {
        // Qt reads this mark in a title as the place for a "modified" sign, unless it is doubled.
        widget().setWindowTitle(toQt(view().text).replace("[*]", "[*][*]"));
        if (isHosted() && (view().icon != before.icon || before.parent != kDesktop))
            widget().setWindowIcon(toQtIcon(view().icon ? view().icon : systemIcon(SystemIcon::Application)));
        // The host draws a hosted frame's decoration. Inside another window, the decoration is what the
        // frame paints around its client and controls, which would otherwise be painted again with it.
        widget().setAttribute(Qt::WA_OpaquePaintEvent, !isHosted() && decoration_.coversAll());
        if (!isHosted())
            widget().update(ownArea());
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            host::systemCommand(window(), SystemCommand::Close);
            return true;
        case QEvent::Leave:
            decoration_.pointerLeft();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (isHosted() && Display::hasUser() && !placementTimer_.isActive())
                placementTimer_.start(kPlacementDelay);
            break;
        case QEvent::WindowActivate:
            display_.hostActivated(window());
            // The layer may have asked for another frame meanwhile, which the host has yet to show active.
            if (isHosted() && Display::hasUser())
                QTimer::singleShot(kActivationDelay, this, [this, requests = display_.activationRequests()] {
                    if (display_.activationRequests() == requests)
                        reportActivation();
                });
            break;
        default:
            break;
        }
        return false;
    }

    void reportPlacement() const
    {
        FrameState state = widget().isMaximized() ? FrameState::Maximized : FrameState::Normal;
        if (widget().isMinimized())
            state = FrameState::Minimized;
        const Area area = fromQt(widget().geometry());
        if (widget().isVisible() && (area != view().area || state != view().frame.state))
            host::placed(window(), area, state, view().frame.placements);
    }

    void reportActivation()
    {
        if (widget().isActiveWindow() && host::activeTopLevel() != window() &&
            !display_.awaitsOtherActivation(window()))
            display_.userActivated(window());
    }

    Display& display_;
    Decoration decoration_{*this};
    QTimer placementTimer_;
};

} // namespace

Peer* makeFramePeer(Window window, Display& display)
{
    return new FramePeer{window, display};
}

} // namespace lumaris::win::qt
