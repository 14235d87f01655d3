#include "outside/imaging/raster/scaler.h"
#include "outside/imaging/tests/fixtures.h"

namespace lumaris::imaging {
namespace {

// The definition, pel by pel and in floating point.
double meanGreen(const Raster& raster, const Scaler::Target& target, u32 x, u32 y)
{
    const double across = static_cast<double>(raster.shape.width) / target.width;
    const double down = static_cast<double>(raster.shape.height) / target.height;
    const auto share = [](u32 pel, double from, double to) {
        return std::min(pel + 1.0, to) - std::max<double>(pel, from);
    };
    double sum = 0;
    for (auto row = static_cast<u32>(y * down); row < std::min<double>((y + 1) * down, raster.shape.height);
         ++row) {
        for (auto column = static_cast<u32>(x * across);
             column < std::min<double>((x + 1) * across, raster.shape.width); ++column) {
            sum += raster.colourOf(raster.pel(column, row)).green * share(row, y * down, (y + 1) * down) *
                   share(column, x * across, (x + 1) * across);
        }
    }
    return sum / (across * down);
}

PelRuns runsOf(const Raster& raster)
{
    PelRuns runs{.shape = raster.shape, .rowStarts = {0}};
    for (u32 y = 0; y < raster.shape.height; ++y) {
        for (u32 x = 0; x < raster.shape.width; ++x) {
            if (raster.pel(x, y) == 0)
                continue;
            if (runs.runs.size() > runs.rowStarts.back() && runs.runs.back().end == x)
                ++runs.runs.back().end;
            else
                runs.runs.push_back({static_cast<u16>(x), static_cast<u16>(x + 1)});
        }
        runs.rowStarts.push_back(static_cast<u32>(runs.runs.size()));
    }
    return runs;
}

TEST(Scaler, GivesTheMeanOfTheAreaThatEachPixelCovers)
{
    const Raster rasters[] = {pattern({83, 41, 1}, 1, 3), pattern({83, 41, 4}),
                              withTable(pattern({83, 41, 8})), pattern({83, 41, 24})};
    const Scaler::Target targets[] = {
        {83, 41, 0, 83}, {37, 19, 0, 37}, {37, 19, 20, 9}, {1, 1, 0, 1}, {500, 60, 421, 79}};
    for (const Raster& raster : rasters) {
        for (const Scaler::Target& target : targets) {
            Scaler scaler{raster, Channel::Green, target};
            for (u32 y = 0; y < target.height; ++y) {
                const Bytes row = scaler.row(y);
                ASSERT_EQ(row.size(), target.columns);
                for (u32 x = 0; x < target.columns; ++x)
                    ASSERT_NEAR(row[x], meanGreen(raster, target, target.firstColumn + x, y), 1)
                        << raster.shape.bitsPerPel << " bits to width " << target.width << " at " << x << ", "
                        << y;
            }
        }
    }
}

TEST(Scaler, RunsGiveTheLevelsOfTheirPels)
{
    const Raster rasters[] = {pattern({83, 41, 1}, 1, 3), pattern({1728, 90, 1}, 2, 9)};
    const Scaler::Target targets[] = {{83, 41, 0, 83},   {37, 19, 0, 37},      {37, 19, 20, 9},
                                      {1, 1, 0, 1},      {500, 60, 421, 79},   {850, 44, 0, 850},
                                      {850, 44, 300, 7}, {9000, 90, 4000, 900}};
    for (const Raster& raster : rasters) {
        const PelRuns runs = runsOf(raster);
        for (const Scaler::Target& target : targets) {
            Scaler fromPels{raster, Channel::Green, target};
            Scaler fromRuns{runs, target};
            for (u32 y = 0; y < target.height; ++y) {
                const Bytes expected = fromPels.row(y);
                const Bytes row = fromRuns.row(y);
                ASSERT_EQ(row.size(), target.columns);
                for (u32 x = 0; x < target.columns; ++x)
                    ASSERT_NEAR(row[x], expected[x], 1)
                        << "width " << target.width << " at " << x << ", " << y;
            }
        }
    }
}

TEST(Scaler, RowsFromRunsAskedOutOfTurnAreThoseAskedInTurn)
{
    // A source row that two scaled rows share is visited once for both, while the rows come in turn.
    const PelRuns runs = runsOf(pattern({83, 41, 1}, 1, 3));
    const Scaler::Target targets[] = {{37, 19, 0, 37}, {83, 97, 5, 60}, {40, 400, 0, 40}};
    for (const Scaler::Target& target : targets) {
        std::vector<std::vector<u8>> inTurn;
        Scaler scaler{runs, target};
        for (u32 y = 0; y < target.height; ++y) {
            const Bytes row = scaler.row(y);
            inTurn.emplace_back(row.begin(), row.end());
        }
        Scaler outOfTurn{runs, target};
        for (const u32 y : {2U, 2U, 4U, 3U, 4U, 5U, 0U, 1U, target.height - 1, 6U, 7U, 7U, 8U})
            ASSERT_TRUE(std::ranges::equal(outOfTurn.row(y), inTurn[y]))
                << "height " << target.height << " at row " << y;
    }
}

} // namespace
} // namespace lumaris::imaging
