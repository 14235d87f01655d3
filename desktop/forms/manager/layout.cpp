// Where a form's frame, list, rows and buttons go. Plain arithmetic on the system font's measures and
// the window layer's metrics; the windows are placed by session.cpp and rows.cpp.
#include "desktop/forms/manager/form_manager.h"
#include "platform/window/font.h"
#include "platform/window/system.h"

#include <algorithm>

namespace lumaris::fm {

FormMeasures FormMeasures::ofSystemFont()
{
    const win::FontMetrics font = win::Font{}.metrics();
    FormMeasures m;
    m.averageWidth = font.averageWidth;
    m.cellWidth = font.emIncrement;
    m.emHeight = font.emHeight + 4;
    // An entry needs the room that the toolkit gives it, which is a little more than the text.
    m.rowBase = std::max(font.lineHeight + 4, win::metric::controlHeight());
    m.markerColumn = 3 * m.cellWidth;
    m.buttonRowHeight = font.lineHeight * 5 / 8 + font.lineHeight + 32;
    m.scrollBar = win::metric::kScrollBarThickness;
    m.border = win::metric::kBorder;
    m.sizingBorder = win::metric::kSizingBorder;
    m.titleBar = win::metric::kTitleBarHeight;
    return m;
}

int visibleRows(const FormMeasures& m, const FormShape& shape, int formHeight)
{
    const int rows = (formHeight - shape.buttonPart(m) - 2 * m.border - 16) / m.rowPitch();
    return std::clamp(rows, 1, std::max(shape.fieldCount, 1));
}

win::Rect frameRect(const FormMeasures& m, const FormShape& shape, win::Rect requested, win::Size parent)
{
    win::Rect rect = requested;
    if (requested.width == kFormDefault) {
        const int available = parent.width - 2 * m.sizingBorder - 4 * m.border - m.scrollBar -
                              m.markerColumn - shape.widestLabel - 20;
        const int characters =
            std::max(std::min(available / std::max(m.cellWidth, 1), shape.longestField), 1);
        int listWidth =
            4 * m.border + m.cellWidth * characters + m.scrollBar + m.markerColumn + shape.widestLabel + 20;
        if (shape.buttonCount > 0 && characters == shape.longestField) {
            const int need = 10 * (shape.buttonCount + 1) + shape.buttonsWidth;
            if (need > listWidth)
                listWidth = std::min(need, m.markerColumn + shape.widestLabel + available);
        }
        rect.width = 2 * m.sizingBorder + listWidth;
    }
    if (requested.height == kFormDefault) {
        const int fixed = shape.buttonPart(m) + 2 * m.sizingBorder + 2 * m.border + m.titleBar + 16;
        const int rows = std::clamp((parent.height - fixed) / m.rowPitch(), 1, std::max(shape.fieldCount, 1));
        rect.height = fixed + rows * m.rowPitch();
    }
    if (requested.y == kFormDefault)
        rect.y = std::max((parent.height - rect.height) / 2, 0);
    if (requested.x == kFormDefault)
        rect.x = std::max((parent.width - rect.width) / 2, 0);
    return rect;
}

RowLayout layoutRows(const FormMeasures& m, const FormShape& shape, std::span<const FieldExtent> fields,
                     win::Size form, int topRow)
{
    RowLayout layout;
    layout.rows = visibleRows(m, shape, form.height);
    const int labelArea = shape.labelArea(m);
    const int entryWidth =
        std::max(std::min(m.cellWidth * shape.longestField, form.width - labelArea), m.cellWidth);
    const int listWidth = std::max(labelArea + entryWidth, form.width);
    const int listHeight = std::max(form.height, 2 * m.border + layout.rows * m.rowPitch() + 16);
    const int buttonPart = shape.buttonPart(m);
    layout.listFrame = {0, buttonPart, listWidth, listHeight - buttonPart};
    if (form.width < listWidth)
        layout.widenFrameTo = 2 * m.sizingBorder + labelArea + entryWidth;

    layout.topRow = std::clamp(topRow, 0, std::max(shape.fieldCount - layout.rows, 0));
    // Rows are counted in the list's client, whose height is that of the list frame less its border.
    int y = listHeight + 2 * m.border - buttonPart - m.rowBase - 16 - 2 * m.border;
    const int markerX = m.cellWidth + shape.widestLabel + 10;
    const int entryX = m.markerColumn + shape.widestLabel + 10;
    for (int index = layout.topRow; index < shape.fieldCount && index - layout.topRow < layout.rows;
         ++index) {
        const FieldExtent& field = fields[static_cast<size_t>(index)];
        RowPlace place;
        place.label = {10, y, shape.widestLabel, m.rowBase};
        place.marker = {markerX, y, m.cellWidth, m.rowBase};
        const int width = 2 * m.border + std::min(field.length * m.cellWidth, entryWidth);
        place.entry = {entryX, y, width, m.rowBase};
        if (field.isChoice) {
            // The box holds its drop-down list below the entry part, so its bottom lies lower.
            const int shown = std::clamp(field.choiceCount, 1, 6);
            const int top = y + m.rowBase;
            const int height = std::max(m.rowBase * (shown + 1), 0);
            place.entry = {entryX, top - height, width, height};
        }
        layout.places.push_back(place);
        y -= m.rowPitch();
    }
    return layout;
}

FormShape shapeOf(const FormSession& session)
{
    FormShape shape{.fieldCount = session.fieldCount,
                    .buttonCount = session.buttonCount,
                    .widestLabel = session.widestLabel,
                    .buttonsWidth = session.buttonsWidth};
    for (const FormFieldDef& field : session.fields)
        shape.longestField = std::max<int>(shape.longestField, field.length);
    return shape;
}

} // namespace lumaris::fm
