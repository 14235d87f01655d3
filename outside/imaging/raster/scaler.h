// Scales a part of a raster by area averaging: each result is the mean of the pels that it covers, partly
// covered ones by their share. Small print on a reduced bilevel page thus turns grey instead of vanishing.
// One thread at a time uses a scaler.
#pragma once

#include "outside/imaging/raster/raster.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace lumaris::imaging {

enum class Channel : u8 { Red, Green, Blue };

// Whether every pel is a shade of grey, so that one channel tells all.
bool isGrey(const Raster& raster);

// Gives rows of one channel. Its memory and its time per row follow the columns asked for, not the scaled
// size; from runs, also the raster's width and the runs of its rows.
class Scaler {
public:
    struct Target {
        u32 width = 0; // of the whole scaled raster
        u32 height = 0;
        u32 firstColumn = 0; // of the part that is wanted
        u32 columns = 0;
    };

    // The raster must outlive the scaler.
    Scaler(const Raster& raster, Channel channel, const Target& target);
    // The same for every channel. It sums in floating point, so that a level may differ by one from that
    // of the same pels where a mean falls halfway between two.
    Scaler(const PelRuns& runs, const Target& target);

    // The wanted columns of a row of the scaled raster, 0 darkest. They last until the next call.
    std::span<const u8> row(u32 y);
    // The same levels as pixels, `pixelOf(level)` for each wanted column. From runs this takes one pass
    // instead of two.
    template <typename Pixel, typename PixelOf>
    void row(u32 y, std::span<Pixel> pixels, PixelOf pixelOf);

private:
    Scaler(RasterShape shape, const Target& target);

    // The ink that runs give each wanted column, times the weights of their rows.
    struct ColumnInk {
        std::vector<float> sums; // 0 outside from to to
        u32 from = UINT32_MAX;
        u32 to = 0;
    };

    bool addBilevelRow(std::span<const u8> row, u32 weight);
    bool addDeepRow(std::span<const u8> row, u32 weight);
    void addRunRows(u32 y);
    // Into the ink of one scaled row, or of two at once.
    template <bool kTwice>
    void addRuns(std::span<const PelRuns::Run> runs, ColumnInk& ink, u32 weight, ColumnInk& second,
                 u32 secondWeight);
    void averageColumns();
    void averageRunColumns();

    static constexpr u8 kWhiteLevel = 255;
    // Of a column's summed ink from runs.
    static u8 levelOfInk(float ink, float inkNorm)
    {
        constexpr float kWhiteRounded = kWhiteLevel + 0.5F;
        return static_cast<u8>(static_cast<int>(kWhiteRounded - ink * inkNorm));
    }

    const Raster* raster_ = nullptr;
    const PelRuns* runs_ = nullptr;
    Channel channel_ = Channel::Green;
    RasterShape shape_;
    u32 scaledHeight_;
    bool plainBilevel_ = false;
    std::array<u8, 256> inkOfPel_{};
    u32 firstPel_ = 0;        // the source column of sums_[0], on a byte boundary
    std::vector<u32> edges_;  // where the wanted columns meet, in fractions of a pel from firstPel_
    std::vector<float> norm_; // for each wanted column: from summed ink to mean ink
    // When no wanted column touches more than kTaps source columns: for each, the first of them and their
    // shares in fractions of a pel, so that a row is averaged without a branch.
    static constexpr u32 kTaps = 4;
    std::vector<u32> firstTap_;
    std::vector<std::array<u32, kTaps>> taps_;
    std::vector<u32> sums_; // for each source column: the weighted ink of the rows in hand
    // From runs, the ink goes straight to the wanted columns: for each, its share of the set pels of the
    // rows in hand, times their weights.
    struct PelEdge {
        u32 column;   // in which the left edge of the pel lies, or the nearest wanted one
        float offset; // from the column's left edge, in fractions of a pel
    };
    std::vector<PelEdge> pelEdges_; // for each source column from firstPel_
    std::vector<float> widths_;     // of each wanted column, in fractions of a pel
    std::vector<float> inkNorm_;
    ColumnInk ink_;
    // A source row that the edge between two scaled rows crosses has its runs visited once for both. The
    // next row's ink then begins with it.
    ColumnInk nextInk_;
    u32 nextRow_ = UINT32_MAX;    // the scaled row that nextInk_ is for
    u32 carriedRow_ = UINT32_MAX; // the source row in it
    std::vector<u8> levels_;
    u32 levelsFrom_ = 0; // from runs, the levels outside this range are white
    u32 levelsTo_ = 0;
};

template <typename Pixel, typename PixelOf>
void Scaler::row(u32 y, std::span<Pixel> pixels, PixelOf pixelOf)
{
    if (!runs_) {
        const std::span<const u8> levels = row(y);
        std::transform(levels.begin(), levels.end(), pixels.begin(), pixelOf);
        return;
    }
    addRunRows(y);
    const Pixel white = pixelOf(kWhiteLevel);
    const u32 from = std::min(ink_.from, ink_.to);
    const u32 to = ink_.to;
    std::fill(pixels.begin(), pixels.begin() + from, white);
    std::fill(pixels.begin() + to, pixels.end(), white);
    // In locals, which the stores of pixels cannot alias.
    float* columnInk = ink_.sums.data();
    const float* inkNorm = inkNorm_.data();
    Pixel* out = pixels.data();
    for (u32 column = from; column < to; ++column) {
        out[column] = pixelOf(levelOfInk(columnInk[column], inkNorm[column]));
        columnInk[column] = 0;
    }
    ink_.from = UINT32_MAX;
    ink_.to = 0;
}

} // namespace lumaris::imaging
