/*
 * Carries out the item messages of list controls on a Qt list. Messages about one existing row go
 * through a second handler, and the rest are answered directly. Each row holds its text twice, for
 * show and as bytes, and comparing, sorting and reading use the bytes. Row numbers count from 0
 * inside, but answers are one higher.
 */
#include "platform/window-qt/items.h"

namespace lumaris::win::qt {

namespace {

// The bytes are kept beside the shown text, since not all of them survive the way through Unicode.
constexpr int kBytesRole = Qt::UserRole;
// Holds a number that the owner attaches to a row. It reads as 0 until it is set.
constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kLinePadding = 6;

// Sets both forms together. Setting only the shown text would leave searches and queries with the
// old bytes.
void setText(QListWidgetItem& item, std::string_view text)
{
    item.setText(toQt(text));
    item.setData(kBytesRole, QByteArray{text.data(), std::ssize(text)});
}

Answer indexAnswer(int index)
{
    return index + 1;
}

} // namespace

int rowHeight(const QListWidget& list)
{
    return list.fontMetrics().height() + kLinePadding;
}

Items::Items(QListWidget& list) : list_(list)
{
    // Lets Qt measure one row for all, which holds because insert() gives every row the same
    // height.
    list.setUniformItemSizes(true);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// No value means that the message is not about items, and the caller has to deal with it. An index
// without a row gets an empty answer. For kFindItem the first parameter is a pointer, and the
// index read here goes unused.
std::optional<Answer> Items::handle(const Message& message)
{
    const int index = message.first.as<int>();
    switch (message.id) {
    case msg::kInsertItem:
        return indexAnswer(insert(index, *message.second.as<const std::string_view*>()));
    case msg::kDeleteAllItems:
        list_.clear();
        return true;
    case msg::kSelectItem:
        return select(index, message.second.as<bool>());
    case msg::kQuerySelectedItem:
        return indexAnswer(selected(index));
    case msg::kQueryItemCount:
        return list_.count();
    case msg::kFindItem:
        return indexAnswer(find(*message.first.as<const std::string_view*>(), message.second.as<Case>()));
    case msg::kDeleteItem:
    case msg::kQueryItemText:
    case msg::kSetItemText:
    case msg::kQueryItemHandle:
    case msg::kSetItemHandle:
    case msg::kSetTopItem:
        return list_.item(index) ? handleForItem(message, *list_.item(index)) : Answer{};
    default:
        return std::nullopt;
    }
}

Answer Items::handleForItem(const Message& message, QListWidgetItem& item)
{
    switch (message.id) {
    case msg::kDeleteItem:
        // Or Qt would select a neighbour in its place.
        if (list_.currentItem() == &item)
            list_.selectionModel()->clearCurrentIndex();
        // The destructor of an item takes it out of its list.
        delete &item;
        break;
    case msg::kQueryItemText:
        *message.second.as<std::string*>() = text(message.first.as<int>());
        break;
    case msg::kSetItemText:
        setText(item, *message.second.as<const std::string_view*>());
        break;
    case msg::kQueryItemHandle:
        return item.data(kHandleRole).toULongLong();
    case msg::kSetItemHandle:
        item.setData(kHandleRole, message.second.as<qulonglong>());
        break;
    default:
        // Only kSetTopItem gets here, as handle() passes on no other id without a case above.
        list_.scrollToItem(&item, QAbstractItemView::PositionAtTop);
    }
    return true;
}

std::string Items::text(int index) const
{
    const QListWidgetItem* item = list_.item(index);
    return item ? item->data(kBytesRole).toByteArray().toStdString() : std::string{};
}

int Items::selected(int after) const
{
    // Passing the last result back in walks through the selection. With rows 1 and 4 selected, -1
    // gives 1, 1 gives 4, and 4 gives kNone.
    for (int index = std::max(after + 1, 0); index < list_.count(); ++index) {
        if (list_.item(index)->isSelected())
            return index;
    }
    return ItemList::kNone;
}

bool Items::select(int index, bool selected)
{
    QListWidgetItem* item = list_.item(index);
    // Clearing the selection counts as success, while any other index without a row gives false.
    if (index == ItemList::kNone)
        list_.clearSelection();
    if (!item)
        return index == ItemList::kNone;
    if (!selected) {
        item->setSelected(false);
        return true;
    }
    const bool single = list_.selectionMode() == QAbstractItemView::SingleSelection;
    // A list of multiple choice keeps its other selected rows.
    list_.setCurrentItem(item, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
    return true;
}

QPoint Items::reveal(int index)
{
    list_.scrollToItem(list_.item(index));
    // Cut to the visible part, so that the centre is a point the user can see.
    const QRect rect = list_.visualItemRect(list_.item(index)) & list_.viewport()->rect();
    return list_.viewport()->mapToGlobal(rect.center());
}

int Items::insert(int position, std::string_view text)
{
    // The two special values ask for a sorted place. Any other position outside the list means the
    // end, and the result is where the row went.
    if (position == ItemList::kAscending || position == ItemList::kDescending)
        position = sortedPosition(text, position == ItemList::kAscending ? 1 : -1);
    else if (position < 0 || position > list_.count())
        position = list_.count();
    // Created without a parent, since Qt would append it to a parent list at once. insertItem()
    // makes the list its owner.
    auto* item = new QListWidgetItem;
    setText(*item, text);
    item->setSizeHint({0, rowHeight(list_)});
    list_.insertItem(position, item);
    return position;
}

// A binary search, which needs rows already sorted in this direction. Equal texts go after the
// present ones: for "b" in a, b, b, c it tries row 2, then row 3, and returns 3.
int Items::sortedPosition(std::string_view sought, int direction) const
{
    int low = 0;
    for (int high = list_.count(); low < high;) {
        const int middle = (low + high) / 2;
        if (kernel::CodePage::current().compare(sought, text(middle)) * direction < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Compares whole texts, not beginnings, and gives the first match. Without case, both sides are
// put in upper case by the code page.
int Items::find(std::string_view sought, Case sensitivity) const
{
    const auto folded = [sensitivity](std::string_view value) {
        return sensitivity == Case::Sensitive ? std::string{value} : kernel::CodePage::current().upper(value);
    };
    const std::string wanted = folded(sought);
    for (int index = 0; index < list_.count(); ++index) {
        if (folded(text(index)) == wanted)
            return index;
    }
    return ItemList::kNone;
}

} // namespace lumaris::win::qt
