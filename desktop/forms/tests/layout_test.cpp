#include "desktop/forms/manager/form_manager.h"

#include <gtest/gtest.h>

namespace lumaris::fm {
namespace {

// Round numbers: a row pitch of 20 + 14 = 34.
constexpr FormMeasures kMeasures{.averageWidth = 6,
                                 .cellWidth = 10,
                                 .emHeight = 16,
                                 .rowBase = 20,
                                 .markerColumn = 30,
                                 .buttonRowHeight = 50,
                                 .scrollBar = 14,
                                 .border = 1,
                                 .sizingBorder = 4,
                                 .titleBar = 26};

FormShape shapeOf(int fields, int buttons = 0)
{
    return {.fieldCount = fields, .buttonCount = buttons, .widestLabel = 80, .longestField = 20};
}

TEST(Layout, VisibleRowsAreAtLeastOneAndAtMostTheFields)
{
    EXPECT_EQ(kMeasures.rowPitch(), 34);
    struct Case {
        int fields, buttons, height, rows;
    } const cases[] = {
        {10, 0, 5, 1},    // lower than a row
        {3, 0, 1000, 3},  // room for more than there are
        {10, 0, 120, 3},  // (120 - 2 - 16) / 34
        {10, 1, 120, 1},  // the buttons take 50
        {10, 0, 358, 10}, // exactly ten
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleRows(kMeasures, shapeOf(c.fields, c.buttons), c.height), c.rows) << c.height;
}

TEST(Layout, ADefaultFrameFitsTheFieldsAndIsCentred)
{
    const win::Rect rect = frameRect(kMeasures, shapeOf(4),
                                     {kFormDefault, kFormDefault, kFormDefault, kFormDefault}, {1000, 800});
    // 4 + 10 * 20 + 14 + 30 + 80 + 20, inside the sizing borders.
    EXPECT_EQ(rect.width, 8 + 348);
    EXPECT_EQ(rect.height, 4 * 34 + 8 + 2 + 26 + 16);
    EXPECT_EQ(rect.x, (1000 - rect.width) / 2);
    EXPECT_EQ(rect.y, (800 - rect.height) / 2);

    const win::Rect narrow = frameRect(kMeasures, shapeOf(4), {5, 6, kFormDefault, 300}, {100, 100});
    EXPECT_EQ(narrow.width, 8 + 4 + 10 + 14 + 30 + 80 + 20) << "one character at least";
    EXPECT_EQ(narrow, (win::Rect{5, 6, narrow.width, 300}));

    const win::Rect tall =
        frameRect(kMeasures, shapeOf(40), {0, kFormDefault, 200, kFormDefault}, {500, 200});
    EXPECT_LE(tall.height, 200);
    EXPECT_EQ(tall.y, (200 - tall.height) / 2);
}

TEST(Layout, RowsRunDownFromTheTopRowAndTheLastPageStaysFull)
{
    const std::vector<FieldExtent> fields(10, FieldExtent{.length = 5});
    const RowLayout layout = layoutRows(kMeasures, shapeOf(10), fields, {400, 120}, 9);
    EXPECT_EQ(layout.rows, 3);
    EXPECT_EQ(layout.topRow, 7) << "no empty rows below the last field";
    ASSERT_EQ(layout.places.size(), 3U);
    EXPECT_EQ(layout.places[0].label.y - layout.places[1].label.y, kMeasures.rowPitch());
    EXPECT_EQ(layout.places[0].entry.width, 2 + 5 * 10);
    EXPECT_EQ(layout.places[0].entry.x, 30 + 80 + 10);
    EXPECT_EQ(layout.widenFrameTo, 0);
    EXPECT_GT(layout.places[0].label.top(), layout.places[0].label.y);

    const RowLayout cramped = layoutRows(kMeasures, shapeOf(10), fields, {100, 120}, 0);
    EXPECT_GT(cramped.widenFrameTo, 100) << "a frame narrower than the labels widens";
    EXPECT_EQ(cramped.places[0].entry.width, 2 + 10) << "an entry keeps one character";
}

} // namespace
} // namespace lumaris::fm
