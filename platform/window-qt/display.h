// Keeps the widgets in step with the window tree. For Qt's thread, except where it says otherwise.
#pragma once

#include "platform/window-qt/application.h"
#include "platform/window-qt/canvas.h"
#include "platform/window-qt/peer.h"

#include <set>

namespace lumaris::win::qt {

class Display {
public:
    explicit Display(Application& application) : application_(application) {}

    /// Any thread. Changes are gathered for a moment and then shown together.
    void changed(Window window);
    /// Any thread. The window's image, made when first asked for.
    std::shared_ptr<ImageCanvas> canvas(Window window);

    /// Shows the gathered changes now.
    void flush();
    /// The window's peer, made when first asked for. Null for a dead window and for one that needs none.
    Peer* peer(Window window);
    Reply handle(const Message& message);

    void showTrackingRect(Window window, std::optional<Area> area, int border);
    bool isTracking() const { return !trackingRect_.isNull(); }

    /// The host has made a top-level widget active, which the layer did not ask for.
    void userActivated(Window frame);
    /// Counts the activations that the layer has asked of the host. An activation that the host reported
    /// before the latest of them is out of date.
    u64 activationRequests() const { return activationRequests_; }
    /// The host has made a top-level widget active, for whatever reason.
    void hostActivated(Window frame);
    /// True while the host has yet to make active the frame that the layer asked for last, and that is
    /// another, or while the layer has made active a frame that the host is yet to be asked for. Until
    /// then, what the host reports active is out of date.
    bool awaitsOtherActivation(Window frame) const;
    /// The host has shown a top-level window, or hidden it.
    void exposed(const QWindow& window);
    /// Keeps a top-level widget above the one that shows its owner.
    void keepAboveOwner(const Peer& peer);
    /// False off screen, where no user moves or activates anything.
    static bool hasUser();

private:
    Peer* existingPeer(Window window) const;
    /// Makes the peer and brings it into line with `view`.
    Peer* makePeer(Window window, View view);
    Peer* newPeer(Window window, const View& view);
    void update(Peer& peer, View view);
    void restack(const Peer& parent);
    void discard(Window window);
    void showFocus();
    /// Asks the host to activate the frame that the layer has made active, once the host shows it.
    void askActivation(const Peer& top);

    Application& application_;

    std::mutex mutex_;
    std::set<Window> changed_;
    std::unordered_map<Window, std::shared_ptr<ImageCanvas>> canvases_;

    std::unordered_map<Window, QPointer<Peer>> peers_;
    std::set<Window> toRestack_;
    Window activeTopLevel_;
    u64 activationRequests_ = 0;
    bool activationPending_ = false;
    bool activationHeld_ = false; ///< The host is yet to be asked for activeTopLevel_.
    QPointer<QWidget> trackingRect_;
};

} // namespace lumaris::win::qt
