// The table. It knows its rows by their keys, and asks for a row's texts when the row is first drawn.
#include "platform/window-qt/editor.h"
#include "platform/window-qt/icons.h"
#include "platform/window-qt/keys.h"

#include <QApplication>
#include <QHeaderView>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableView>

namespace lumaris::win::qt {

namespace {

using Keys = std::span<const RowKey>;

constexpr int kRowPadding = 9;
constexpr int kCellPadding = 16;
/// What a heading keeps clear on each side beyond the style's own margin.
constexpr int kHeadingInset = 4;

/// Keeps a heading's text clear of the lines beside it. With the style's narrow margin, a right-aligned
/// heading as wide as its column ran into the heading after it.
class HeadingStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the style it wraps, so it gets a fresh one made by name and the
    // application keeps its own.
    HeadingStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element != CE_HeaderLabel)
            return QProxyStyle::drawControl(element, option, painter, widget);
        const auto* heading = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (!heading)
            return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionHeader inset = *heading;
        inset.rect.adjust(kHeadingInset, 0, -kHeadingInset, 0);
        QProxyStyle::drawControl(element, &inset, painter, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        // Makes up for the inset: a section that needed 50 pixels now asks for 58. Without it
        // drawControl() would cut headings that just fit, and setColumns() takes its least width
        // from this hint.
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_HeaderSection)
            result.rwidth() += 2 * kHeadingInset;
        return result;
    }
};

// Keeps the rows in step in several containers: keys_ gives the order, rows_ leads from a key back
// to its place, and texts_ holds what has been asked for or has arrived. Texts come in a loop: a
// drawn row calls want(), which posts a message, and setText() stores the result later. Until then
// the row is drawn empty.
class RowModel : public QAbstractTableModel {
public:
    RowModel(Window table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

    const std::vector<RowKey>& keys() const { return keys_; }

    /// -1 for a key that the table does not hold.
    int rowOf(RowKey key) const
    {
        const auto found = rows_.find(key);
        return found == rows_.end() ? -1 : found->second;
    }

    void setColumns(const std::vector<TableColumn>& columns)
    {
        // Cells are stored by column position, so the old texts no longer fit. Dropping the
        // entries also drops their asked flags, and each row asks again when it is next drawn.
        beginResetModel();
        columns_ = columns;
        texts_.clear();
        endResetModel();
    }

    void append(Keys keys)
    {
        // Collected first, because Qt must hear the exact range before keys_ changes. A key
        // already held, or repeated in the span, is skipped: with 3 rows held, new keys 7, 9, 7
        // put 7 in row 3 and 9 in row 4, and rows 3 to 4 are announced.
        std::vector<RowKey> added;
        for (const RowKey key : keys) {
            if (rows_.try_emplace(key, keys_.size() + added.size()).second)
                added.push_back(key);
        }
        // An empty insertion would announce a range that ends before it starts, which Qt does not
        // allow.
        if (added.empty())
            return;
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(added.size()) - 1);
        keys_.insert(keys_.end(), added.begin(), added.end());
        endInsertRows();
    }

    /// One pass however many go; the view loses its selection.
    void remove(Keys keys)
    {
        beginResetModel();
        // rows_ is thinned out first and then decides what stays in keys_, so unknown keys change
        // nothing. The places are counted anew at the end: if B goes from A, B, C, D, then C moves
        // from 2 to 1 and D from 3 to 2.
        for (const RowKey key : keys) {
            rows_.erase(key);
            texts_.erase(key);
        }
        std::erase_if(keys_, [this](RowKey key) { return !rows_.contains(key); });
        for (int row = 0; row < rowCount(); ++row)
            rows_[keys_[row]] = row;
        endResetModel();
    }

    /// The old texts show until the new ones come.
    void askAgain(Keys keys)
    {
        // Clears only the flag; the next drawing of the row sends the request. A row without an
        // entry has not been asked yet.
        for (const RowKey key : keys) {
            if (const auto found = texts_.find(key); found != texts_.end())
                found->second.asked = false;
        }
    }

    void setText(const RowText& text)
    {
        // The row may have been removed between the request and its texts. Storing them would
        // leave an entry for a key without a row.
        if (rowOf(text.row) < 0)
            return;
        Texts& texts = texts_[text.row];
        texts.cells.clear();
        for (const std::string& cell : text.cells)
            texts.cells.append(toQt(cell));
        texts.icon = text.icon;
        // Each icon is converted once and shared by the rows that show it. data() relies on
        // finding it here.
        if (!icons_.contains(text.icon))
            icons_[text.icon] = toQtIcon(text.icon);
    }

    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(keys_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(columns_.size()); }

    /// Asks the window's thread for the row's texts, unless it has been asked.
    void want(int row) const
    {
        // The lookup makes the entry on the first call, which is why texts_ is mutable. Setting
        // the flag in the same step keeps repeated painting from posting more requests.
        if (!std::exchange(texts_[keys_[row]].asked, true))
            table_.post(msg::kContentWanted, keys_[row]);
    }

private:
    struct Texts {
        QStringList cells;
        const Icon* icon = nullptr;
        bool asked = false;
    };

    QVariant alignment(int column) const
    {
        return ((columns_[column].rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter).toInt();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return alignment(index.column());
        const auto found = texts_.find(keys_[index.row()]);
        if (found == texts_.end())
            return {};
        if (role == Qt::DecorationRole && index.column() == 0 && found->second.icon)
            return icons_.at(found->second.icon);
        // value() gives an empty string when the row has fewer cells than there are columns.
        return role == Qt::DisplayRole ? found->second.cells.value(index.column()) : QVariant{};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::TextAlignmentRole)
            return alignment(section);
        return role == Qt::DisplayRole ? toQt(columns_[section].heading) : QVariant{};
    }

    Window table_;
    std::vector<TableColumn> columns_;
    std::vector<RowKey> keys_;
    std::unordered_map<RowKey, int> rows_;
    mutable std::unordered_map<RowKey, Texts> texts_;
    std::unordered_map<const Icon*, QIcon> icons_;
};

/// Only drawing asks for a row: Qt looks at many more when it measures or searches.
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast needs the view to show the RowModel itself, with no proxy model between. This
        // paint uses the texts at hand.
        static_cast<const RowModel*>(index.model())->want(index.row());
        QStyleOptionViewItem cell = option;
        cell.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        QStyledItemDelegate::paint(painter, cell, index);
    }
};

/// Its cursor is a row, never a cell.
class RowView : public QTableView {
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // Qt's own Home and End move along the row; here they go to the first and last row. In an
        // empty table index() gives an invalid index.
        if (action == MoveHome || action == MoveEnd)
            return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, 0);
        // With nothing selected, the first step selects the row that the cursor is on.
        if (!selectionModel()->hasSelection() && currentIndex().isValid() && modifiers == Qt::NoModifier)
            return currentIndex();
        return QTableView::moveCursor(action, modifiers);
    }
};

// Joins the view to the window's messages. handle() tries a message as a request first and as user
// input after that, and only input leads to notices. The model has the rows, while Qt's selection
// model has the selection and the cursor.
class TablePeer : public PeerOf<RowView> {
public:
    explicit TablePeer(Window window) : PeerOf(window)
    {
        QTableView& table = widget();
        table.setModel(&model_);
        table.setItemDelegate(new CellPainter{&table});
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        table.setShowGrid(false);
        table.setWordWrap(false);
        table.setAlternatingRowColors(true);
        table.verticalHeader()->hide();
        table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // One fixed height for all rows spares Qt from measuring them.
        table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + kRowPadding);
        auto* headingStyle = new HeadingStyle;
        // setStyle() does not take ownership, so the header is made the parent and deletes the
        // style.
        headingStyle->setParent(table.horizontalHeader());
        table.horizontalHeader()->setStyle(headingStyle);
        table.horizontalHeader()->setStretchLastSection(true);
        table.horizontalHeader()->setHighlightSections(false);
        table.horizontalHeader()->setSectionsClickable(false);
        // Or it would look at every selected row each time it is drawn.
        table.horizontalHeader()->setSelectionModel(new QItemSelectionModel{&model_, &table});
        // setModel() above made this selection model, so the connection has to come after it. The
        // slot only notes the change for handle().
        connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { selectionChanged_ = true; });
    }

    Reply handle(const Message& message) override
    {
        if (const std::optional<Answer> answer = handleRequest(message))
            return {*answer};
        // Requests such as kSelectRows also set the flag, but must give no notice. Clearing it
        // here leaves only what this input does.
        selectionChanged_ = false;
        Reply reply = handleInput(message);
        if (selectionChanged_)
            reply.notices.insert(reply.notices.begin(), Notice::Selected);
        return reply;
    }

private:
    std::optional<Answer> handleRequest(const Message& message)
    {
        switch (message.id) {
        case msg::kSetColumns:
            setColumns(*message.first.as<const std::vector<TableColumn>*>());
            break;
        case msg::kAppendRows:
            model_.append(*message.first.as<const Keys*>());
            break;
        case msg::kRemoveRows:
            remove(*message.first.as<const Keys*>());
            break;
        case msg::kDeleteAllItems:
            remove(std::vector{model_.keys()});
            break;
        case msg::kRefreshRows:
            model_.askAgain(*message.first.as<const Keys*>());
            break;
        case msg::kSelectRows:
            select(*message.first.as<const Keys*>());
            break;
        case msg::kSetRowText:
            model_.setText(*message.first.as<const RowText*>());
            break;
        case msg::kQueryRows:
            *message.first.as<std::vector<RowKey>*>() = message.second ? selectedKeys() : model_.keys();
            return true;
        case msg::kQueryRowCount:
            return model_.rowCount();
        case msg::kContentWanted:
            // The message was posted while painting, and the row may have been removed since.
            return model_.rowOf(message.first.value()) >= 0;
        case msg::kQueryItemPosition:
            return packPoint(reveal(message.first.as<int>()));
        default:
            return std::nullopt;
        }
        // The model signals no change when texts arrive or are to be asked for again. This repaint
        // shows them, and makes the visible rows call want().
        widget().viewport()->update();
        return true;
    }

    Reply handleInput(const Message& message)
    {
        if (message.id == msg::kKey)
            return handleKey(KeyEvent::from(message));
        if (message.id == msg::kButton1DoubleClick) {
            const QPoint position =
                widget().viewport()->mapFrom(&widget(), toWidget(PointerEvent::from(message).position));
            // Over the headings the point lies above the viewport, where indexAt() could still hit
            // a row that is scrolled out of sight.
            const bool onRow =
                widget().viewport()->rect().contains(position) && widget().indexAt(position).isValid();
            return onRow ? Reply{true, {Notice::Enter}} : Reply{};
        }
        if (isPointerMessage(message.id) || message.id == msg::kWheel)
            replayPointer(message);
        return {true};
    }

    Reply handleKey(const KeyEvent& key)
    {
        if (key.isEnter())
            return {true, {Notice::Enter}};
        if (!movesInList(key) && key.pressed() != Key::Space && !isCtrl(key, 'a'))
            return {};
        replayKey(widget(), key);
        // Completes RowView::moveCursor(). With the cursor on row 4 and nothing selected, Down
        // gets row 4 back, which is no move for Qt, so the row is selected here; the next Down
        // goes to row 5.
        if (!widget().selectionModel()->hasSelection() && key.modifiers() == 0)
            widget().selectRow(widget().currentIndex().row());
        return {true};
    }

    void setColumns(const std::vector<TableColumn>& columns)
    {
        keepingPlace([&] { model_.setColumns(columns); });
        const int characterWidth = widget().fontMetrics().horizontalAdvance('0');
        for (int i = 0; i < std::ssize(columns); ++i) {
            const int heading = widget().horizontalHeader()->sectionSizeHint(i);
            // With digits 8 pixels wide, 10 characters take 10 * 8 + 16 = 96 pixels, but a heading
            // that needs 110 wins.
            widget().setColumnWidth(i,
                                    std::max(columns[i].characters * characterWidth + kCellPadding, heading));
        }
    }

    void remove(Keys keys)
    {
        keepingPlace([&] { model_.remove(keys); });
    }

    /// Carries the selection, the cursor and the scroll position over a reset of the model.
    void keepingPlace(const std::function<void()>& reset)
    {
        // A reset makes Qt drop the selection and the cursor. The selection is kept as keys, since
        // a removal moves rows; the other two are kept as numbers.
        const std::vector<RowKey> selected = selectedKeys();
        const int cursor = widget().currentIndex().row();
        const int top = widget().verticalScrollBar()->value();
        reset();
        // Done at once, because the scroll bar needs its new range before its value is put back.
        widget().doItemsLayout();
        const int first = setSelection(selected);
        // With no selected row left, the cursor keeps its row number or goes to the last row: from
        // row 9 with 4 rows left it goes to 3. In an empty table the result is -1, which gives an
        // invalid index.
        setCursor(first >= 0 ? first : std::min(cursor, model_.rowCount() - 1));
        // Comes last, because moving the cursor can scroll the view.
        widget().verticalScrollBar()->setValue(top);
    }

    void select(Keys keys)
    {
        if (const int first = setSelection(keys); first >= 0) {
            setCursor(first);
            widget().scrollTo(widget().currentIndex());
        }
    }

    void setCursor(int row)
    {
        widget().selectionModel()->setCurrentIndex(model_.index(row, 0), QItemSelectionModel::NoUpdate);
    }

    /// Gives the first selected row, or -1.
    int setSelection(Keys keys)
    {
        std::vector<int> rows;
        for (const RowKey key : keys) {
            if (const int row = model_.rowOf(key); row >= 0)
                rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        // Runs of rows make few ranges, and Qt's work grows with the ranges.
        QItemSelection selection;
        // adjacent_find stops at the last row before a gap. Rows 2, 3, 4, 7 give the range 2 to 4;
        // then no gap is found, and last steps back from the end to 7. A repeated row stays in its
        // run.
        for (auto first = rows.begin(); first != rows.end();) {
            auto last = std::adjacent_find(first, rows.end(), [](int a, int b) { return b > a + 1; });
            last -= last == rows.end() ? 1 : 0;
            selection.select(model_.index(*first, 0), model_.index(*last, model_.columnCount() - 1));
            first = last + 1;
        }
        widget().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        return rows.empty() ? -1 : rows.front();
    }

    std::vector<RowKey> selectedKeys() const
    {
        // Qt keeps its ranges in no set order, and they may overlap. Sorting them, and letting
        // next only go forward, gives each row once in table order: 1 to 3 and 2 to 5 yield 1, 2,
        // 3 and then 4, 5.
        std::vector<std::pair<int, int>> ranges;
        for (const QItemSelectionRange& range : widget().selectionModel()->selection())
            ranges.emplace_back(range.top(), range.bottom());
        std::sort(ranges.begin(), ranges.end());
        std::vector<RowKey> keys;
        int next = 0;
        for (const auto& [top, bottom] : ranges) {
            for (next = std::max(next, top); next <= bottom; ++next)
                keys.push_back(model_.keys()[next]);
        }
        return keys;
    }

    Point reveal(int row)
    {
        const QModelIndex index = model_.index(row, 0);
        widget().doItemsLayout();
        widget().scrollTo(index);
        // Cut to the viewport, so that the centre is a visible point even if the first column is
        // wider than the view.
        const QRect rect = widget().visualRect(index) & widget().viewport()->rect();
        return toWindow(widget().viewport()->mapTo(&widget(), rect.center()));
    }

    // The widget is the model's parent and deletes it. The base class is built first, so window()
    // and widget() can be used here.
    RowModel& model_ = *new RowModel{window(), &widget()};
    bool selectionChanged_ = false;
};

} // namespace

Peer* makeTablePeer(Window window)
{
    return new TablePeer{window};
}

} // namespace lumaris::win::qt
