/*
 * Checks the text, style, alarm and answers of message boxes through a window driver that stands
 * in for the user. A box holds up its thread until it is answered, so boxes are opened on a second
 * thread while the test's own thread inspects and answers them. The driver counts alarms over a
 * whole test, so those checks depend on the boxes shown before them.
 */
#include "desktop/common/error_box.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/driver.h"
#include "tests/support/base_machine.h"

#include <gmock/gmock.h>

namespace lumaris {
namespace {

using win::BoxAnswer;

constexpr StringId kNotSaved = 65010;

const ResourceSet resources{[](win::Resources& r) { r.addStrings({{kNotSaved, "%1 has %2 pages"}}); }};

class Boxes : public test::BaseMachine {
protected:
    win::Driver driver;
};

TEST_F(Boxes, AnErrorBoxShowsItsNumberItsTextAndItsChain)
{
    const win::Driver::Thread ui{[] {
        ErrBox(win::kDesktop, kNotSaved, win::box::kInformation | win::box::kHelp, 707, 4000000000,
               {"Note", 2});
    }};
    win::OpenBox box = driver.waitForBox().value();
    EXPECT_EQ(box.title, "Lumaris");
    EXPECT_THAT(box.text, testing::StartsWith("Error 65010\n\nNote has 2 pages\n"));
    // The chain is above 2147483647, so a signed conversion would show it as negative.
    EXPECT_THAT(box.text, testing::EndsWith("\n\n[4000000000]"));
    EXPECT_EQ(box.style, 0x6040U);
    EXPECT_EQ(box.id, 707);
    EXPECT_EQ(driver.alarmCount(), 1);
    driver.answerBox(BoxAnswer::Ok);

    // A failure that left no entry in the error log points at none.
    ui.run([] { ErrBox(win::kDesktop, kNotSaved, win::box::kOk, 0, 0, {"Note", 2}); });
    box = driver.waitForBox().value();
    EXPECT_EQ(box.text, "Error 65010\n\nNote has 2 pages");
    driver.answerBox(BoxAnswer::Ok);

    // This message is shown bare, without number or chain, and the style that comes out is not the
    // Yes and No that was asked for.
    ui.run([] { ErrBox(win::kDesktop, shared::kNoMemory, win::box::kYesNo, 0, 1); });
    box = driver.waitForBox().value();
    EXPECT_EQ(box.text, messageText(shared::kNoMemory));
    EXPECT_EQ(box.style, 0x4040U);
    driver.answerBox(BoxAnswer::Ok);
}

TEST_F(Boxes, EscapeAnswersTheDefaultOfAYesNoBoxOnly)
{
    // Needs no second thread, since without an owner no box is opened.
    EXPECT_EQ(MsgBox({}, kNotSaved, win::box::kYesNo), BoxAnswer::No);

    // Cancel stands for Escape. The first box defaults to Yes, the second to its second button,
    // No, and the third has a Cancel button to answer with.
    const std::pair<u32, BoxAnswer> cases[]{
        {win::box::kYesNo, BoxAnswer::Yes},
        {win::box::kYesNo | win::box::kSecondIsDefault | win::box::kWarning, BoxAnswer::No},
        {win::box::kYesNoCancel, BoxAnswer::Cancel},
    };
    const win::Driver::Thread ui;
    for (const auto& styleAndAnswer : cases) {
        BoxAnswer answer{};
        ui.run([&] { answer = MsgBox(win::kDesktop, kNotSaved, styleAndAnswer.first); });
        driver.answerBox(BoxAnswer::Cancel);
        EXPECT_EQ(answer, styleAndAnswer.second);
    }
    // Only the second case carries kWarning, and the total for the test is one alarm.
    EXPECT_EQ(driver.alarmCount(), 1);
}

} // namespace
} // namespace lumaris
