#include "outside/imaging/tests/fixtures.h"

namespace lumaris::imaging {
namespace {

constexpr PageFont kFonts[] = {{.id = 1, .codePage = kUtf8CodePage, .size = {144, 1440}},
                               {.id = 2, .codePage = 500, .size = {1, 4}}};

TextLayout layoutOf(u8* block, u32 length, u16 unitsPerTenInches = 14400)
{
    TextHandle text = nullptr;
    TextHandle copy = nullptr;
    EXPECT_EQ(PtxCreate(1, nullptr, &text), 0U);
    EXPECT_EQ(PtxSetData(text, block, length), 0U);
    EXPECT_EQ(PtxSetUnits(text, unitsPerTenInches), 0U);
    EXPECT_EQ(PtxCopy(text, &copy), 0U);
    EXPECT_EQ(PtxDestroy(text), 0U);

    const TextSetting setting{kFonts, {8, 10}};
    TextLayout layout;
    EXPECT_EQ(PtxGetLayout(copy, &setting, &layout), 0U);
    EXPECT_EQ(PtxDestroy(copy), 0U);
    return layout;
}

void expectRun(const TextLayout::Run& run, const TextLayout::Run& expected)
{
    EXPECT_EQ(run.characters, expected.characters);
    EXPECT_NEAR(run.x, expected.x, 1e-9);
    EXPECT_NEAR(run.y, expected.y, 1e-9);
    EXPECT_NEAR(run.size, expected.size, 1e-9);
    EXPECT_EQ(run.quarterTurns, expected.quarterTurns);
}

TEST(Text, TheBuildingCallsPlaceLinesAndAFrame)
{
    // Longer than one control holds, with a character split between two, and with the bytes of a control's
    // prefix.
    std::string longLine;
    for (int character = 0; character < 300; ++character)
        longLine += "\xC3\xA9";
    longLine += "\x2B\xD3\x80";

    PtxBuffer buffer;
    const AxisPair<u16> start{720, 1440};
    ASSERT_EQ(PtxPutFont(&buffer, 1), 0U);
    ASSERT_EQ(PtxPutSize(&buffer, 360), 0U);
    ASSERT_EQ(PtxPutMove(&buffer, &start), 0U);
    ASSERT_EQ(PtxPutOrigin(1440, 2880, 0, &buffer), 0U);
    ASSERT_EQ(PtxPutMargin(&buffer, 144), 0U);
    ASSERT_EQ(PtxPutText(&buffer, "one", 3), 0U);
    ASSERT_EQ(PtxNewLine(&buffer), 0U);
    ASSERT_EQ(PtxPutText(&buffer, longLine.data(), static_cast<u16>(longLine.size())), 0U);
    ASSERT_LE(buffer.used, buffer.capacity);

    const TextLayout layout = layoutOf(buffer.data, buffer.used);
    ASSERT_EQ(layout.runs.size(), 2U);
    expectRun(layout.runs[0], {0.5, 1, 0.1, 0, "one"});
    expectRun(layout.runs[1], {0.1, 1.25, 0.1, 0, longLine});

    ASSERT_EQ(layout.rules.size(), 4U);
    EXPECT_NEAR(layout.rules[0].left, 0.5, 1e-9);
    EXPECT_NEAR(layout.rules[1].top, 1, 1e-9);
    EXPECT_NEAR(layout.rules[2].bottom, 2, 1e-9);
    EXPECT_NEAR(layout.rules[3].right, 2.5, 1e-9);
}

TEST(Text, AnotherWritersChainsAreFollowed)
{
    // clang-format off
    const ByteVector controls{
        0x2B, 0xD3, 3, 0xF1, 2,  4, 0xC7, 0, 240,  3, 0x75, 0,  4, 0xD2, 0, 120, // font, x, an unknown one, y
        0xC1, 0xC2,                                                              // "AB" outside of any control
        0x2B, 0xD3, 4, 0xC9, 0, 24,  3, 0xDA, 0xC3,                              // a gap, then "C"
        0x2B, 0xD3, 6, 0xF7, 0x2D, 0, 0x5A, 0,  4, 0xC7, 0, 240,  3, 0xDA, 0xC4, // "D", turned
        0x2B, 0xD3, 9, 0xDA, 0xC5,                                               // cut short
    };
    // clang-format on
    env::Block<u8> block;
    ASSERT_EQ(block.assign(controls, env::kMemoryModule), 0U);
    const TextLayout layout = layoutOf(block.release(), static_cast<u32>(controls.size()), 2400);
    ASSERT_EQ(layout.runs.size(), 3U);
    expectRun(layout.runs[0], {1, 0.5, 0.25, 0, "AB"});
    expectRun(layout.runs[1], {1.4, 0.5, 0.25, 0, "C"});
    expectRun(layout.runs[2], {7.5, 1, 0.25, 1, "D"});
}

} // namespace
} // namespace lumaris::imaging
