// Lists and combination boxes.
#include "platform/window-qt/canvas.h"
#include "platform/window-qt/editor.h"
#include "platform/window-qt/items.h"
#include "platform/window-qt/keys.h"

#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace lumaris::win::qt {

namespace {

/// Shows the lines that the list's owner has drawn, and asks for those that it lacks.
class DrawnLines : public QStyledItemDelegate {
public:
    DrawnLines(Window list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

    void setHeight(int height) { height_ = height; }
    // Leaves the recorded size and selection alone, so that the arrival of an image does not lead
    // to another request for it.
    void setImage(int index, QImage image) { lines_[index].image = std::move(image); }
    /// The old images show until the new ones come.
    void askAgain()
    {
        // An invalid size equals no row's size, so each row asks again when it is next painted.
        // Rows out of view ask only once they are scrolled in.
        for (auto& [index, line] : lines_)
            line.size = {};
    }

private:
    struct Line {
        QImage image;
        QSize size; ///< What was asked for
        bool selected = false;
    };

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Line& line = lines_[index.row()];
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // The new state is recorded before the request goes out, so repeated paints post it once.
        // A row of 200 by 16 asks on its first paint and again when it becomes selected, but not
        // when it is merely repainted.
        if (line.size != option.rect.size() || line.selected != selected) {
            line.size = option.rect.size();
            line.selected = selected;
            list_.post(msg::kContentWanted, index.row(), packSize({line.size.width(), line.size.height()}));
        }
        // Until the first image comes this is a null image, for which Qt draws nothing.
        painter->drawImage(option.rect, line.image);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return height_ > 0 ? QSize{0, height_} : QStyledItemDelegate::sizeHint(option, index);
    }

    Window list_;
    // Zero until the owner sets a height; sizeHint then falls back on Qt's own.
    int height_ = 0;
    // Keyed by row number and not moved when items come or go, which is why handleDrawn asks again
    // after such changes. Mutable because Qt's paint is const.
    mutable std::unordered_map<int, Line> lines_;
};

// A message passes the delegate of a drawn list first, then items_, and what neither answers is
// taken as a position query or as input for the widget.
class ListPeer : public PeerOf<QListWidget> {
public:
    explicit ListPeer(Window window) : PeerOf(window)
    {
        connect(&widget(), &QListWidget::itemSelectionChanged, this, [this] { selectionChanged_ = true; });
    }

    Reply handle(const Message& message) override
    {
        // This does not use the message up: an insertion must make the images stale and still
        // reach items_ below.
        if (drawn_)
            handleDrawn(message);
        if (const std::optional<Answer> answer = items_.handle(message))
            return {*answer};
        if (message.id == msg::kQueryItemPosition)
            return {packPoint(toWindow(widget().mapFromGlobal(items_.reveal(message.first.as<int>()))))};
        // The signal also fires for selections made through items_. Clearing the flag here means
        // that only a change caused by this input is reported.
        selectionChanged_ = false;
        Reply reply = handleInput(message);
        // Selected goes in front, so a double click that changes the selection gives Selected and
        // then Enter.
        if (selectionChanged_)
            reply.notices.insert(reply.notices.begin(), Notice::Selected);
        return reply;
    }

private:
    void refresh(const View&) override
    {
        const bool multiple = (view().style & ListBox::kMultiple) != 0;
        widget().setSelectionMode(multiple ? QAbstractItemView::MultiSelection
                                           : QAbstractItemView::SingleSelection);
        // Made once and kept through later refreshes together with its images. The widget owns it
        // as its QObject parent, since setItemDelegate takes no ownership.
        if ((view().style & ListBox::kOwnerDrawn) && !drawn_) {
            drawn_ = new DrawnLines{window(), &widget()};
            widget().setItemDelegate(drawn_);
        }
    }

    void handleDrawn(const Message& message)
    {
        switch (message.id) {
        case msg::kSetItemHeight:
            drawn_->setHeight(message.first.as<int>());
            break;
        case msg::kSetItemImage:
            // The copy gives the delegate pixels of its own, independent of the Image that the
            // message only points to.
            drawn_->setImage(message.first.as<int>(), toQt(message.second.as<const Image*>()->view()).copy());
            break;
        // Any of these can change what belongs in a row or which row an item is in, so all images
        // count as stale.
        case msg::kPaint:
        case msg::kInsertItem:
        case msg::kDeleteItem:
        case msg::kDeleteAllItems:
        case msg::kSetItemText:
        case msg::kSetItemHandle:
            drawn_->askAgain();
            break;
        default:
            return;
        }
        // The rows are painted on the viewport, so updating the list widget itself would not
        // redraw them.
        widget().viewport()->update();
    }

    Reply handleInput(const Message& message)
    {
        if (message.id == msg::kKey) {
            const KeyEvent key = KeyEvent::from(message);
            const bool used = movesInList(key) || isTyping(key) || isCtrl(key, 'a');
            // Only keys that the list acts on go to Qt; the answer tells the caller whether the
            // key was used.
            if (used)
                replayKey(widget(), key);
            return {used};
        }
        if (message.id == msg::kButton1DoubleClick) {
            const QPoint position =
                widget().viewport()->mapFrom(&widget(), toWidget(PointerEvent::from(message).position));
            // indexAt expects viewport coordinates, hence the two mappings from window to widget
            // to viewport.
            const QModelIndex index = widget().indexAt(position);
            // The scroll bar lies outside the viewport, and the space below the last row has no
            // valid index; a double click on either chooses nothing.
            if (!widget().viewport()->rect().contains(position) || !index.isValid())
                return {};
            // In a list of multiple selection the second click has just taken the selection back.
            items_.select(index.row());
            return {true, {Notice::Enter}};
        }
        if (isPointerMessage(message.id) || message.id == msg::kWheel)
            replayPointer(message);
        return {true};
    }

    // Built on the base class's widget, which exists before the members are initialised.
    Items items_{widget()};
    DrawnLines* drawn_ = nullptr;
    bool selectionChanged_ = false;
};

/// A QComboBox serves as the entry part only. Its own list would grab the keys and clicks that the window
/// must get.
class ComboPeer : public PeerOf<TextWidget<QComboBox>> {
public:
    // makeEditable has to run before the editor is built, because a QComboBox has no line edit
    // until it is editable.
    explicit ComboPeer(Window window) : PeerOf(window), editor_(makeEditable(widget()))
    {
        list_.setWindowFlags(Qt::ToolTip);
        list_.setAttribute(Qt::WA_ShowWithoutActivating);
        list_.setFocusPolicy(Qt::NoFocus);
        QPalette palette = list_.palette();
        // The list is shown without being activated, so Qt paints it with the Inactive colours.
        // Copying the Active ones makes the selected row look as it would in a list with the
        // focus.
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        list_.setPalette(palette);
    }

    Reply handle(const Message& message) override
    {
        if (const std::optional<Answer> answer = items_.handle(message)) {
            // Selecting an item also puts its text into the entry part; taking a selection back
            // leaves the text as it is. The program's own selection gives no notices, unlike pick.
            if (message.id == msg::kSelectItem && message.second && *answer)
                editor_.setText(items_.text(message.first.as<int>()));
            return {*answer};
        }
        if (isPointerMessage(message.id))
            return handlePointer(message);
        switch (message.id) {
        case msg::kShowList:
            showList(message.first.as<bool>());
            return {true};
        case msg::kQueryItemPosition:
            return {packPoint(toWindow(widget().mapFromGlobal(items_.reveal(message.first.as<int>()))))};
        case msg::kKey:
            return handleKey(message);
        default:
            return editor_.handle(message);
        }
    }

private:
    static QLineEdit& makeEditable(QComboBox& box)
    {
        box.setEditable(true);
        // The items live in list_, not in the box. Qt's defaults would complete from the box's own
        // list and add the typed text to it on Enter.
        box.setCompleter(nullptr);
        box.setInsertPolicy(QComboBox::NoInsert);
        box.setFocusPolicy(Qt::NoFocus);
        box.lineEdit()->setFocusPolicy(Qt::NoFocus);
        return *box.lineEdit();
    }

    // The list is not shown or hidden on the spot: the reply asks for a kShowList message, and
    // showList acts when that arrives.
    static Reply listRequest(bool show, std::vector<Notice> notices = {})
    {
        return {true, std::move(notices), msg::kShowList, show};
    }

    bool isChoiceOnly() const { return (view().style & ComboBox::kChoiceOnly) != 0; }

    void place(const View&, QWidget* parentWidget) override
    {
        // QWidget::setParent hides the widget, so it is called only for a real change of parent.
        if (widget().parentWidget() != parentWidget)
            widget().setParent(parentWidget);
        // The height of the view's area is not used; the entry part has the standard height of a
        // control.
        widget().setGeometry(view().area.left, view().area.top, view().area.width, metric::controlHeight());
    }

    void refresh(const View&) override
    {
        // In a choice-only box the entry is read-only, and its text changes through selections
        // rather than typing.
        editor_.setStyle(isChoiceOnly() ? EntryField::kReadOnly : view().style);
        widget().setBorder(view());
    }

    void showList(bool show)
    {
        constexpr int kMostLines = 12;
        if (show) {
            // For an empty list sizeHintForRow gives -1, and the height of the font stands in.
            const int lineHeight = std::max(list_.sizeHintForRow(0), list_.fontMetrics().height());
            // With lines of 16 and a frame of 1, thirty items give 12 * 16 + 2 = 194, and an empty
            // list still gets one line, 18.
            const int height = std::clamp(list_.count(), 1, kMostLines) * lineHeight + 2 * list_.frameWidth();
            QRect rect{widget().mapToGlobal(QPoint{0, widget().height()}), QSize{widget().width(), height}};
            // Where there is no room below, the list moves above the box. With a box from 900 to
            // 920 and a list of 194, the top goes from 920 to 706, so the list ends at 900 where
            // the box begins.
            if (rect.bottom() > widget().screen()->availableGeometry().bottom())
                rect.translate(0, -height - widget().height());
            list_.setGeometry(rect);
        }
        list_.setVisible(show);
        if (show)
            list_.scrollToItem(list_.item(items_.selected()));
    }

    /// The user's choice.
    std::vector<Notice> pick(int index)
    {
        // Callers rely on this check: a step past the last item or a search without a match
        // changes nothing and gives no notices.
        if (index < 0 || index >= list_.count())
            return {};
        const std::string before = editor_.text();
        items_.select(index);
        editor_.setText(items_.text(index));
        // With the whole text selected, the next typed character replaces it.
        if (!isChoiceOnly())
            editor_.select({0, EntryField::kEnd});
        // Picking the same item again still gives Selected, but Changed only comes when the text
        // differs from before.
        return editor_.text() == before ? std::vector{Notice::Selected}
                                        : std::vector{Notice::Selected, Notice::Changed};
    }

    int nextStartingWith(const KeyEvent& key) const
    {
        // Begins after the selected item and comes to that item last. With five items and 3
        // selected the order is 4, 0, 1, 2, 3, so pressing a letter repeatedly goes round its
        // matches. In an empty list the loop does not run, which also avoids a division by zero.
        for (int step = 1; step <= list_.count(); ++step) {
            const int index = (items_.selected() + step) % list_.count();
            if (list_.item(index)->text().startsWith(toQt(unpackCharacter(key.character)),
                                                     Qt::CaseInsensitive))
                return index;
        }
        return ItemList::kNone;
    }

    Reply handleKey(const Message& message)
    {
        const KeyEvent key = KeyEvent::from(message);
        const bool vertical = key.pressed() == Key::Up || key.pressed() == Key::Down;
        // Tested before the plain arrows, or Alt+Down would move the selection instead of opening
        // the list.
        if ((key.pressed() == Key::F4 && key.modifiers() == 0) || (vertical && key.has(key::kAlt)))
            return listRequest(!list_.isVisible());
        // Works whether the list is open or not. Up from item 0 is held at 0; Down from the last
        // item gives an index that pick turns away.
        if (vertical)
            return {true, pick(std::max(items_.selected() + (key.pressed() == Key::Up ? -1 : 1), 0))};
        // Enter and Escape belong to the list only while it is open; otherwise they go on to the
        // editor. Enter need not pick anything, because the arrows have already put the choice
        // into the entry.
        if (list_.isVisible() && key.isEnter())
            return listRequest(false, {Notice::Enter});
        if (list_.isVisible() && key.pressed() == Key::Escape)
            return listRequest(false);
        if (isChoiceOnly() && isTyping(key))
            return {true, pick(nextStartingWith(key))};
        return editor_.handle(message);
    }

    Reply handlePointer(const Message& message)
    {
        const QPoint position = toWidget(PointerEvent::from(message).position);
        // The list is a window of its own with its geometry in screen coordinates, so hits on it
        // are tested with the global position.
        const QPoint global = widget().mapToGlobal(position);
        if (message.id == msg::kButton1Down) {
            const bool onList = list_.isVisible() && list_.geometry().contains(global);
            // While the list is open, a press on the text does not count as one on the text; it
            // closes the list below.
            onText_ = !list_.isVisible() && !isChoiceOnly() &&
                      position.x() <= widget().lineEdit()->geometry().right();
            // What lies on the list but outside its viewport is treated as the scroll bar.
            onScrollBar_ =
                onList && !list_.viewport()->rect().contains(list_.viewport()->mapFromGlobal(global));
            if (!onList && !onText_)
                return listRequest(!list_.isVisible());
        }
        // The press decides who gets the rest of the gesture, so a drag that leaves the text or
        // the scroll bar still goes to the same widget until the button is up.
        if (onText_ || onScrollBar_) {
            replayPointer(message,
                          onText_ ? static_cast<QWidget*>(widget().lineEdit()) : list_.verticalScrollBar());
            if (message.id == msg::kButton1Up)
                onText_ = onScrollBar_ = false;
            return {true};
        }
        const QPoint inList = list_.viewport()->mapFromGlobal(global);
        const int index =
            list_.isVisible() && list_.viewport()->rect().contains(inList) ? list_.indexAt(inList).row() : -1;
        // A release over a row picks it even if the button went down on the box, so one can press,
        // drag into the list and let go. Over anything else the message is simply used up.
        return message.id == msg::kButton1Up && index >= 0 ? listRequest(false, pick(index)) : Reply{true};
    }

    LineEditor editor_;
    // A child of the box, which deletes it; the reference owns nothing. It must stand before
    // items_, which is built on it.
    QListWidget& list_ = *new QListWidget{&widget()};
    Items items_{list_};
    /// Where the button that is down was pressed.
    bool onText_ = false;
    bool onScrollBar_ = false;
};

} // namespace

Peer* makeListPeer(Window window)
{
    return new ListPeer{window};
}

Peer* makeComboPeer(Window window)
{
    return new ComboPeer{window};
}

} // namespace lumaris::win::qt
