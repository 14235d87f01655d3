// Placing a form's rows: which fields show, where their windows go, the scroll bar, the field with the
// focus kept in sight, and whether each choice list may open where it stands. The form's thread calls these.
#include "desktop/common/error_log.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"

#include <algorithm>

namespace lumaris::fm {

// Scrolls first if the field is out of sight, then gives it the focus. An index outside the form
// is ignored.
void focusField(FormSession& session, i16 index)
{
    if (!session.hasField(index))
        return;
    const int rows = visibleRows(measures(), shapeOf(session), session.form.size().height);
    // Scrolls no further than needed. With 8 rows from row 0, field 10 gives a top row of 10 - 8 +
    // 1 = 3, which makes it the last row showing.
    if (index < session.topRow)
        scrollTo(session, index);
    else if (index >= session.topRow + rows)
        scrollTo(session, static_cast<i16>(index - rows + 1));
    // Set before setFocus(), so that code run by the focus change already finds the new field.
    session.currentField = index;
    const win::EntryField entry{session.entries[static_cast<size_t>(index)]};
    entry.setFocus();
    // Long text shows from its beginning, wherever it was scrolled to before.
    entry.setFirstVisible(0);
}

void scrollTo(FormSession& session, i16 topRow)
{
    const int rows = visibleRows(measures(), shapeOf(session), session.form.size().height);
    // The last page stays full: 20 fields in 8 rows allow top rows 0 to 12. With 5 fields in 8
    // rows, the inner max turns -3 into 0, because clamp() needs its upper bound not to lie below
    // the lower one.
    const auto top = static_cast<i16>(std::clamp<int>(topRow, 0, std::max(session.fieldCount - rows, 0)));
    // An unchanged top row costs no new layout.
    if (top == session.topRow)
        return;
    session.topRow = top;
    layOut(session);
    setScrollBar(session);
}

void setScrollBar(const FormSession& session)
{
    const int rows = visibleRows(measures(), shapeOf(session), session.form.size().height);
    const win::ScrollBar bar = session.listFrame.verticalScrollBar();
    // The range ends at the highest top row, not at the last field, so that slider positions can
    // serve directly as top rows.
    bar.set(session.topRow, 0, std::max(session.fieldCount - rows, 0));
    bar.setThumbSize(rows, session.fieldCount);
    // An empty bar would only look disabled.
    bar.show(session.fieldCount > rows);
}
void layOut(FormSession& session)
{
    // Loaded before any window is moved: without the marker text the whole layout is given up.
    const std::string marker = loadString(shared::kErrorMarker);
    if (marker.empty()) {
        ErrorChain chain = 0;
        ErrorLog{fn::kRowLayout, &chain}.failure(2, called::kLibLoadString);
        return;
    }
    std::vector<FieldExtent> extents;
    for (const FormFieldDef& field : session.fields)
        extents.push_back({field.length, field.choiceCount, field.choiceStyle != 0});
    const win::Frame frame{session.form.parent()};
    const RowLayout layout =
        layoutRows(measures(), shapeOf(session), extents, session.form.size(), session.topRow);
    // The layout may settle on another top row than the one asked for, so the session takes over
    // its answer.
    session.topRow = static_cast<i16>(layout.topRow);
    session.listFrame.place(layout.listFrame);
    // A minimized or maximized frame keeps its size even if the rows would like more width.
    if (layout.widenFrameTo > 0 && !frame.isMinimized() && !frame.isMaximized()) {
        const win::Rect rect = frame.rect();
        frame.place({rect.x, rect.y, layout.widenFrameTo, rect.height}, win::place::kSize);
    }
    const auto hide = win::Placement{win::place::kHide};
    for (i16 index = 0; index < session.fieldCount; ++index) {
        const auto slot = static_cast<size_t>(index);
        // With top row 3 and 8 places, field 2 gives -1 and field 11 gives 8. Both are out of
        // range and hidden.
        const int row = index - layout.topRow;
        if (row < 0 || row >= static_cast<int>(layout.places.size())) {
            for (const win::Window window :
                 {session.labels[slot], session.markers[slot], session.entries[slot]})
                window.place(hide);
            continue;
        }
        const RowPlace& place = layout.places[static_cast<size_t>(row)];
        session.labels[slot].place(place.label);
        session.markers[slot].place(place.marker);
        session.entries[slot].place(place.entry);
        const FormFieldDef& field = session.field(index);
        const char error = field.state && field.state->error ? 1 : 0;
        // The marker is rewritten when its state changes, not at every layout. The size check
        // skips this while markedErrors does not yet match the fields.
        if (session.markedErrors.size() == session.fields.size() && session.markedErrors[slot] != error) {
            session.markers[slot].setText(error ? marker : std::string{" "});
            session.markedErrors[slot] = error;
        }
    }
    ++session.layouts;
    // Comes last, because it judges the boxes by where they now stand.
    fitChoiceLists(session);
}

void fitChoiceLists(FormSession& session)
{
    const win::Frame frame{session.form.parent()};
    const win::Rect inside = session.form.bounds();
    // A form inside another window must also show the entry part within that window. A top-level form
    // partly off the screen keeps its lists.
    const win::Window container = frame.parent();
    const bool nested = container && container != win::kDesktop;
    const win::Frame around{nested ? container.parent() : win::Window{}};
    const bool aroundMinimized = around && around.isMinimized();
    // Not laid out yet: the size or move that comes with the layout checks again.
    if (nested && container.bounds().empty() && !aroundMinimized)
        return;
    for (i16 index = 0; index < session.fieldCount; ++index) {
        if (!session.isChoice(index))
            continue;
        const win::ComboBox box{session.entries[static_cast<size_t>(index)]};
        const win::Rect rect = box.rect();
        // The box's rectangle can include the drop-down list, so the check covers just the entry
        // part at its top.
        const int entryHeight = std::min(measures().rowBase, rect.height);
        // The y axis grows upward: a top edge at 250 and an entry height of 24 put the lower
        // corner at 226.
        const win::Point corner = session.list.mapTo(session.form, {rect.x, rect.top() - entryHeight});
        const win::Rect entryPart{corner.x, corner.y, rect.width, entryHeight};
        bool usable = box.isVisible() && !frame.isMinimized() && inside.contains(entryPart);
        if (usable && nested) {
            const win::Point there = session.form.mapTo(container, corner);
            usable = container.bounds().contains(win::Rect{there.x, there.y, rect.width, entryHeight});
        }
        const bool enabled = usable && !aroundMinimized;
        // An open list is closed before its box is disabled, or it would stay on the screen with
        // no way to use it.
        if (!enabled && box.isListShowing())
            box.showList(false);
        box.enable(enabled);
    }
}

} // namespace lumaris::fm
