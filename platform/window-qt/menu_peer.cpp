// The menu bar. Its titles have no QMenus behind them: a pull-down is made only when the window's thread has
// initialised it, so moving from one pull-down to the next goes through that thread too.
#include "platform/window-qt/keys.h"
#include "platform/window-qt/peer.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOption>

namespace lumaris::win::qt {

namespace {

/// Qt would mark a title as open only for a menu of its own.
class MenuTitles : public QMenuBar {
public:
    void markOpen(const QAction* title)
    {
        // The pointer is only compared, and null means that no title is open.
        open_ = title;
        update();
    }

private:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenuBar::initStyleOption(option, action);
        if (action == open_)
            option->state |= QStyle::State_Selected | QStyle::State_Sunken;
    }

    const QAction* open_ = nullptr;
};

// A pull-down takes a round trip: a click or switchTo calls host::openMenu, showPullDown hands the
// items to open, and closed reports the end and the pick with host::menuClosed.
class MenuBarPeer : public PeerOf<MenuTitles> {
public:
    // On desktops with a global menu bar Qt would otherwise move the titles out of the window.
    explicit MenuBarPeer(Window window) : PeerOf(window) { widget().setNativeMenuBar(false); }

    bool takePointer(const QMouseEvent& event, QPoint position) override
    {
        if (event.type() == QEvent::MouseButtonPress && event.button() == Qt::LeftButton &&
            titleAt(position) >= 0)
            host::openMenu(window(), titleAt(position), false);
        return true;
    }

    Reply handle(const Message& message) override
    {
        // The active popup is the one opened last, so the key goes to an open submenu rather than
        // to its parent.
        QWidget* popup = QApplication::activePopupWidget();
        if (message.id == msg::kKey && KeyEvent::from(message).isPress() && popup)
            replayKey(*popup, KeyEvent::from(message));
        return {};
    }

    void open(int index, const MenuTemplate& items, bool byKeyboard)
    {
        dismiss();
        // Unlike at, value gives null for an index that is out of range.
        QAction* title = widget().actions().value(index);
        if (!title || items.empty() || !widget().isVisible()) {
            // A request that cannot be shown is still answered, as closed without a pick.
            host::menuClosed(window(), std::nullopt, false);
            return;
        }
        index_ = index;
        // A pick left from an earlier pull-down would otherwise be reported when this one closes.
        picked_.reset();
        byPointer_ = !byKeyboard;
        menu_ = new QMenu{&widget()};
        // Or the click on its title that closes it would open it again.
        menu_->setAttribute(Qt::WA_NoMouseReplay);
        fill(*menu_, items);
        // Qt hides a menu before it says what was picked.
        connect(menu_, &QMenu::aboutToHide, this, &MenuBarPeer::closed, Qt::QueuedConnection);
        widget().markOpen(title);
        // The bottom of a QRect is its last row inside, so a title on rows 0 to 19 puts the menu
        // at 20. popup returns at once and does not wait for a choice.
        menu_->popup(widget().mapToGlobal(widget().actionGeometry(title).bottomLeft() + QPoint{0, 1}));
        // Opened by keyboard, a menu begins with an item highlighted, as after pressing Down in
        // it.
        if (byKeyboard)
            replayKey(*menu_, KeyEvent::of(Key::Down));
    }

private:
    void refresh(const View&) override
    {
        const MenuTemplate& titles = view().pullDowns;
        // Actions are reused by position and only the surplus at the end goes. Deleting a QAction
        // also takes it out of the bar, so the loop comes to an end.
        while (widget().actions().size() > std::ssize(titles))
            delete widget().actions().constLast();
        while (widget().actions().size() < std::ssize(titles))
            widget().addAction(QString{});
        for (int i = 0; i < std::ssize(titles); ++i) {
            widget().actions().at(i)->setText(toLabel(titles[i].text));
            widget().actions().at(i)->setEnabled(titles[i].enabled);
        }
    }

    int titleAt(QPoint position) const
    {
        QAction* title = widget().actionAt(position);
        return title && title->isEnabled() ? static_cast<int>(widget().actions().indexOf(title)) : -1;
    }

    void fill(QMenu& menu, const MenuTemplate& items)
    {
        // Set on nested menus too, through the recursion, so that keys and moves in a submenu
        // reach eventFilter.
        menu.installEventFilter(this);
        for (const MenuItem& item : items) {
            QAction* action = nullptr;
            if (item.text.empty()) {
                action = menu.addSeparator();
            } else if (item.isSubmenu) {
                QMenu* nested = menu.addMenu(toLabel(item.text));
                fill(*nested, item.items);
                action = nested->menuAction();
            } else {
                action = menu.addAction(toLabel(item.text));
                // The id is captured by value, as the items need not outlive the call to open.
                connect(action, &QAction::triggered, this, [this, id = item.id] { picked_ = id; });
            }
            action->setEnabled(item.enabled);
            // Only a checked item is made checkable.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
        }
    }

    /// Takes the pull-down away without telling the layer.
    void dismiss()
    {
        if (!menu_)
            return;
        // Disconnecting comes first, or hide would queue a call to closed and the layer would be
        // told after all.
        disconnect(menu_, nullptr, this, nullptr);
        menu_->hide();
        // The menu may be in the middle of delivering the event that led here, through
        // eventFilter, so it is deleted later. menu_ is null from here on, which eventFilter and
        // closed both check.
        std::exchange(menu_, nullptr)->deleteLater();
        widget().markOpen(nullptr);
    }

    void closed()
    {
        // A call queued earlier can arrive after dismiss, when there is no menu or the next one is
        // already showing. Neither is the end of a pull-down.
        if (!menu_ || menu_->isVisible())
            return;
        dismiss();
        host::menuClosed(window(), picked_, byPointer_);
    }

    bool switchTo(int index, bool byKeyboard)
    {
        // Covers -1 from titleAt and neighbour as well as the title already open. The false lets
        // the event go on to the menu.
        if (index < 0 || index == index_)
            return false;
        dismiss();
        host::openMenu(window(), index, byKeyboard);
        return true;
    }

    int neighbour(int direction) const
    {
        const int count = static_cast<int>(widget().actions().size());
        for (int step = 1; step < count; ++step) {
            // Adding count keeps the dividend from going negative: with four titles, 0 open and
            // direction -1, the first step gives (0 + 4 - 1) % 4 = 3. Disabled titles are passed
            // over.
            if (const int index = (index_ + count + step * direction) % count;
                widget().actions().at(index)->isEnabled())
                return index;
        }
        return -1;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // A menu that is being destroyed is only a QWidget by the time its last events arrive.
        const auto* menu = qobject_cast<QMenu*>(receiver);
        if (!menu || !menu_)
            return false;
        // The last button release or key press decides what menuClosed is told about how the menu
        // was closed.
        if (event->type() == QEvent::MouseButtonRelease)
            byPointer_ = true;
        if (event->type() == QEvent::MouseMove) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Moves inside the menu stay with Qt; outside it, another enabled title under the
            // pointer takes over.
            return !menu->geometry().contains(global) &&
                   switchTo(titleAt(widget().mapFromGlobal(global)), false);
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        byPointer_ = false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // In a submenu Left is left to Qt, which goes back to the parent menu.
        if (key == Qt::Key_Left && menu == menu_)
            return switchTo(neighbour(-1), true);
        // Right on an item with a submenu opens that submenu in Qt. On any other item, nested or
        // not, it goes to the next title.
        const bool opensSubmenu = menu->activeAction() && menu->activeAction()->menu();
        return key == Qt::Key_Right && !opensSubmenu && switchTo(neighbour(1), true);
    }

    // Becomes null by itself if the menu is destroyed along with the bar.
    QPointer<QMenu> menu_;
    int index_ = 0;
    std::optional<u16> picked_;
    bool byPointer_ = false;
};

} // namespace

Peer* makeMenuBarPeer(Window window)
{
    return new MenuBarPeer{window};
}

void showPullDown(Peer& menuBar, int index, const MenuTemplate& items, bool byKeyboard)
{
    // The cast is unchecked, so the peer must be one that makeMenuBarPeer has made.
    static_cast<MenuBarPeer&>(menuBar).open(index, items, byKeyboard);
}

} // namespace lumaris::win::qt
