// The requests of an ItemList, carried out on a Qt list. For Qt's thread.
#pragma once

#include "platform/window-qt/peer.h"

#include <QListWidget>

namespace lumaris::win::qt {

/// The height of each row of a list of texts.
int rowHeight(const QListWidget& list);

class Items {
public:
    explicit Items(QListWidget& list);

    /// Nothing for a message that is no such request.
    std::optional<Answer> handle(const Message& message);

    std::string text(int index) const;
    int selected(int after = ItemList::kNone) const;
    bool select(int index, bool selected = true);
    /// Brings the item into view and gives its middle on the screen.
    QPoint reveal(int index);

private:
    int insert(int position, std::string_view text);
    int sortedPosition(std::string_view text, int direction) const;
    int find(std::string_view text, Case sensitivity) const;
    Answer handleForItem(const Message& message, QListWidgetItem& item);

    QListWidget& list_;
};

} // namespace lumaris::win::qt
