// The table window as its owner uses it: rows with handles, the owner's selections, the user's clicks, and
// the notices of both.
#include "outside/table-window/table_window.h"
#include "platform/window/tests/scripted.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using namespace win;
using ::testing::ElementsAre;

// Sets up a scripted owner window that records each notice together with the selection it can see
// at that moment, so the tests check both the order of events and the state behind them.
class TableWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TblRegister()); }

    Window makeTable(u32 style)
    {
        const Window table = createWindow({.className = table::kClass,
                                           .parent = client,
                                           .owner = client,
                                           .id = 29002,
                                           .style = style::kVisible | style,
                                           .rect = {0, 0, 480, 300}});
        EXPECT_TRUE(table);
        const std::vector<std::string> headings{"Id", "Name", "Date", "Time", "Number", "Pages", "Status"};
        // The descriptors start zero-filled, so the headings copied into them stay ended by NUL.
        std::vector<table::ColumnDescriptor> columns(headings.size());
        for (size_t i = 0; i < headings.size(); ++i)
            std::copy(headings[i].begin(), headings[i].end(), columns[i].szHeading);
        EXPECT_EQ(table.send(table::msg::kSetColumns, columns.data(), columns.size()).as<int>(), 1);
        EXPECT_EQ(table.send(table::msg::kSetTitle, "Sent faxes", 16).as<int>(), 1);
        return table;
    }

    // Appends a row and then gives it its handle, as the insertion itself carries only the text.
    // The address of text is valid for the request because send returns after it has been handled.
    static i32 insert(Window table, std::string_view text, u32 handle)
    {
        const i32 index = table.send(msg::kInsertItem, table::kAtEnd, &text).as<i32>();
        EXPECT_EQ(table.send(msg::kSetItemHandle, index, handle).as<int>(), 1);
        return index;
    }

    /// The handles of the selected rows, walked as the owner walks them.
    static std::vector<u32> selected(Window table)
    {
        std::vector<u32> handles;
        // Starting from kNoRow finds the first selected row; each index found is the start of the
        // next search, until kNoRow comes back.
        for (i32 at = table.send(msg::kQuerySelectedItem, table::kNoRow).as<i32>(); at != table::kNoRow;
             at = table.send(msg::kQuerySelectedItem, at).as<i32>())
            handles.push_back(table.send(msg::kQueryItemHandle, at).as<u32>());
        return handles;
    }

    // The records are declared before client, so they exist before its handler can be called.
    Driver driver;
    std::vector<Notice> notices;
    /// What the owner saw selected when each notice came.
    std::vector<std::vector<u32>> seen;
    Window client = scriptedFrame([this](const Message& m) -> std::optional<Answer> {
                        if (m.id != msg::kControl)
                            return kPass;
                        const ControlEvent event = ControlEvent::from(m);
                        notices.push_back(event.notice);
                        // Asks the table from within the notice, which shows that the selection is
                        // already complete when the owner is told.
                        seen.push_back(selected(event.control));
                        return 0;
                    }).client();
};

TEST_F(TableWindow, TheOwnersSelectionsAreToldBeforeTheyReturnAndWalkedInRowOrder)
{
    const Window table = makeTable(table::kManyRows);
    EXPECT_EQ(table.child(table::kTitleId).text(), "Sent faxes");
    EXPECT_EQ(selected(table), std::vector<u32>{});
    // 0x1D is 29, the column separator. The handles lie above 0xFFFF, so one cut to 16 bits would
    // fail the comparison.
    for (u32 id = 1; id <= 4; ++id)
        EXPECT_EQ(insert(table, "x\x1Dy", 0x10000 | id), static_cast<i32>(id - 1));
    EXPECT_EQ(table.send(msg::kQueryItemCount).as<int>(), 4);
    const std::string_view early = "first\x1Dtext";
    EXPECT_EQ(table.send(msg::kInsertItem, 0, &early).as<i32>(), 0) << "an insertion in front moves the rest";
    EXPECT_EQ(table.send(msg::kSetItemHandle, 0, 7).as<int>(), 1);
    // The insertion at 0 moved the fourth row from index 3 to index 4, and its handle went with
    // it.
    EXPECT_EQ(table.send(msg::kQueryItemHandle, 4).as<u32>(), 0x10004U);
    EXPECT_EQ(table.send(msg::kQueryItemHandle, 5).as<u32>(), 0U);
    // With five rows the last valid position is 5, so 9 is refused.
    EXPECT_EQ(table.send(msg::kInsertItem, 9, &early).as<i32>(), table::kFailed);

    // The walk from the last to the first, as the queue manager's select-all goes.
    for (i32 at = 4; at >= 2; --at)
        EXPECT_EQ(table.send(msg::kSelectItem, at, true).as<int>(), 1);
    EXPECT_THAT(notices, ElementsAre(Notice::Selected, Notice::Selected, Notice::Selected));
    // The rows were selected from the last to the first, yet each walk lists them in row order.
    EXPECT_THAT(seen, ElementsAre(std::vector<u32>{0x10004}, std::vector<u32>{0x10003, 0x10004},
                                  std::vector<u32>{0x10002, 0x10003, 0x10004}));
    EXPECT_EQ(table.send(msg::kSelectItem, 3, false).as<int>(), 1);
    EXPECT_THAT(selected(table), ElementsAre(0x10002, 0x10004));
    // Index 5 is one past the last row, so nothing changes and the answer is 0.
    EXPECT_EQ(table.send(msg::kSelectItem, 5, true).as<int>(), 0);

    EXPECT_EQ(table.send(msg::kDeleteAllItems).as<int>(), 1);
    EXPECT_EQ(table.send(msg::kQueryItemCount).as<int>(), 0);
    EXPECT_EQ(selected(table), std::vector<u32>{});
}

TEST_F(TableWindow, AUserPicksOneRowOrManyAndEnterIsTold)
{
    for (const u32 style : {0U, table::kManyRows}) {
        SCOPED_TRACE(style);
        const Window table = makeTable(style);
        for (u32 id = 1; id <= 3; ++id)
            insert(table, std::to_string(id) + "\x1Dname", id);
        const Table rows{table.child(table::kRowsId)};
        // Both styles run in one test and share the records, so what the first style left, and
        // what the setup caused, is dropped.
        notices.clear();
        seen.clear();
        driver.click(rows, driver.itemPosition(rows, 0));
        // The Ctrl click adds row 3 to row 1 in the inner table. In style 0 the window must cut
        // this back to the added row, giving {3}; with many rows both stay, giving {1, 3}.
        driver.click(rows, driver.itemPosition(rows, 2), key::kCtrl);
        // Stops the test here if no notice came, because back() on an empty vector is undefined.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (style == 0 ? std::vector<u32>{3} : std::vector<u32>{1, 3}));
        EXPECT_EQ(selected(table), seen.back());
        driver.press(Key::Newline);
        EXPECT_EQ(notices.back(), Notice::Enter);
        table.destroy();
    }
}

} // namespace
} // namespace lumaris::test
