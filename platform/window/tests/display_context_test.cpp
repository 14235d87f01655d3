// Display contexts and escapes, with the test's driver and without one. None of it needs a display.
#include "platform/kernel/testing.h"
#include "platform/window/display_context.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace lumaris::win {

namespace {

using kernel::Error;

TEST(DisplayContext, WithoutADriverSupportsNoEscape)
{
    const kernel::Result<DisplayContext> context = DisplayContext::openMemory();
    ASSERT_TRUE(context);
    std::array<u8, 6> input{0xCC, 0x40, 0x40, 0x00, 0, 0};
    std::array<u8, 24> output{};
    size_t count = output.size();
    EXPECT_EQ(context->escape(0x7FFF, input, output, &count), escape::kNotSupported);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(input[3], 0x00);
    EXPECT_FALSE(context->supports(0x7FFE));
    const kernel::Result<VideoConfiguration> video = videoConfiguration();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->adapterType, 0);

    // A driver that is named but missing is no stand-alone display.
    ASSERT_EQ(setDisplayDriver("no-such-driver"), Error::None);
    EXPECT_EQ(DisplayContext::openMemory().error(), Error::NotFound);
    EXPECT_EQ(videoConfiguration().error(), Error::NotFound);
    ASSERT_EQ(setDisplayDriver(""), Error::None);
    EXPECT_TRUE(DisplayContext::openMemory());

    // The toolkit never comes into it.
    std::stringstream maps;
    maps << std::ifstream{"/proc/self/maps"}.rdbuf();
    EXPECT_EQ(maps.str().find("libQt"), std::string::npos);
}

TEST(DisplayContext, TheDriverAnswersInBothBuffers)
{
    ASSERT_EQ(setDisplayDriver("display-probe"), Error::None);
    const kernel::Result<DisplayContext> context = DisplayContext::openMemory();
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->supports(0x7FFE));
    EXPECT_TRUE(context->supports(0x7FFF));
    EXPECT_FALSE(context->supports(0x7FFD));

    // A call's answer comes back in the input word, and its record is filled.
    std::array<u8, 2> call{0x0E, 0x80};
    std::array<u8, 12> record{};
    EXPECT_EQ(context->escape(0x7FFE, call, record), escape::kDone);
    EXPECT_EQ(call, (std::array<u8, 2>{0, 0}));
    EXPECT_EQ(record[0], 0x34);
    EXPECT_EQ(record[2], 0x0E);
    EXPECT_EQ(record[3], 0x80);

    // A receive is marked done in its input, and says how much it wrote, never more than there is room for.
    std::array<u8, 6> receive{0xCC, 0x40, 0x40, 0x00, 0, 0};
    std::array<u8, 4> answer{};
    size_t count = 100;
    EXPECT_EQ(context->escape(0x7FFF, receive, answer, &count), escape::kDone);
    EXPECT_EQ(receive[3], 0x80);
    EXPECT_EQ(count, answer.size());
    EXPECT_EQ(answer[3], 0x80);

    const kernel::Result<VideoConfiguration> video = videoConfiguration();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->adapterType, 8);
    EXPECT_EQ(video->memorySize, 3'000'000U);
}

// Every call of the display is a point where a device fault aimed at it strikes.
TEST(DisplayContext, APlannedFaultFailsEachCallInTurn)
{
    ASSERT_EQ(setDisplayDriver("display-probe"), Error::None);
    std::vector<std::string> failures;
    for (u32 at = 1;; ++at) {
        kernel::testing::injectFault(
            {.atCall = at, .site = kernel::testing::FaultSite::Device, .pathPart = "DISPLAY"});
        std::string failed;
        const kernel::Result<DisplayContext> context = DisplayContext::openMemory();
        if (!context) {
            EXPECT_EQ(context.error(), Error::DeviceFailure);
            failed = "open";
        } else {
            std::array<u8, 2> call{};
            std::array<u8, 4> record{};
            if (context->escape(0x7FFE, call, record) == escape::kFailed)
                failed = "escape";
            else if (!context->supports(0x7FFF))
                failed = "query";
            else if (!videoConfiguration())
                failed = "configuration";
        }
        if (!kernel::testing::faultHappened())
            break;
        failures.push_back(failed);
    }
    EXPECT_EQ(failures, (std::vector<std::string>{"open", "escape", "query", "configuration"}));

    // Aimed at one escape, it leaves the others alone.
    kernel::testing::injectFault(
        {.lasting = true, .site = kernel::testing::FaultSite::Device, .pathPart = "display escape 7ffe"});
    const kernel::Result<DisplayContext> context = DisplayContext::openMemory();
    ASSERT_TRUE(context);
    std::array<u8, 2> call{};
    std::array<u8, 4> record{};
    EXPECT_EQ(context->escape(0x7FFE, call, record), escape::kFailed);
    EXPECT_TRUE(context->supports(0x7FFF));
    EXPECT_TRUE(videoConfiguration());
    kernel::testing::clearFault();
}

} // namespace

} // namespace lumaris::win
