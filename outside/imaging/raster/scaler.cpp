#include "outside/imaging/raster/scaler.h"

#include <algorithm>
#include <cstring>

namespace lumaris::imaging {
namespace {

// Positions in the source are counted in this fraction of a pel.
constexpr u32 kFraction = 4096;
// What the weights of the source rows under one scaled row add up to.
constexpr u32 kFullWeight = 4096;
constexpr u32 kFullInk = 255;
constexpr u8 kWhite = 255;

// For each byte, its eight pels as all-ones or all-zeros words, which the compiler adds four at a time.
using PelMasks = std::array<u32, 8>;
using PelLanes [[gnu::vector_size(sizeof(PelMasks))]] = u32;
constexpr auto kMasksOfByte = [] {
    std::array<PelMasks, 256> masks{};
    for (u32 byte = 0; byte < masks.size(); ++byte) {
        for (u32 bit = 0; bit < 8; ++bit)
            masks[byte][bit] = (byte & (0x80U >> bit)) != 0 ? ~0U : 0U;
    }
    return masks;
}();

u32 sourcePosition(u32 scaledPosition, u32 scaledSize, u32 sourceSize)
{
    return static_cast<u32>(u64{scaledPosition} * sourceSize * kFraction / scaledSize);
}

u8 levelOf(Colour colour, Channel channel)
{
    if (channel == Channel::Red)
        return colour.red;
    return channel == Channel::Green ? colour.green : colour.blue;
}

} // namespace

bool isGrey(const Raster& raster)
{
    const auto grey = [](Colour colour) { return colour == Colour::grey(colour.red); };
    return raster.shape.bitsPerPel != 24 && std::ranges::all_of(raster.table, grey);
}

Scaler::Scaler(RasterShape shape, const Target& target)
    : shape_(shape), scaledHeight_(target.height), edges_(target.columns + 1), norm_(target.columns),
      levels_(target.columns)
{
    const u32 width = shape.width;
    firstPel_ = sourcePosition(target.firstColumn, target.width, width) / kFraction / 8 * 8;
    for (u32 column = 0; column <= target.columns; ++column)
        edges_[column] =
            sourcePosition(target.firstColumn + column, target.width, width) - firstPel_ * kFraction;
    for (u32 column = 0; column < target.columns; ++column) {
        const u32 span = std::max(edges_[column + 1] - edges_[column], 1U);
        norm_[column] = 1.0F / (static_cast<float>(span) * kFullWeight);
    }
}

Scaler::Scaler(const Raster& raster, Channel channel, const Target& target) : Scaler(raster.shape, target)
{
    raster_ = &raster;
    channel_ = channel;
    plainBilevel_ = raster.shape.bitsPerPel == 1 && raster.table.empty();
    for (u32 value = 0; value < raster.shape.tableEntries(); ++value)
        inkOfPel_[value] = static_cast<u8>(kWhite - levelOf(raster.colourOf(value), channel));

    // Whole bytes of pels, and the column in which the last edge lies; and room for the last taps.
    sums_.resize(std::size_t{edges_.back() / kFraction / 8 + 1} * 8 + kTaps);

    bool fewTaps = true;
    for (u32 column = 0; column < target.columns && fewTaps; ++column)
        fewTaps = edges_[column + 1] / kFraction - edges_[column] / kFraction < kTaps;
    if (!fewTaps)
        return;
    firstTap_.resize(target.columns);
    taps_.resize(target.columns);
    for (u32 column = 0; column < target.columns; ++column) {
        const u32 left = edges_[column];
        const u32 right = edges_[column + 1];
        const u32 first = left / kFraction;
        firstTap_[column] = first;
        std::array<u32, kTaps>& shares = taps_[column];
        for (u32 tap = 0; tap < kTaps; ++tap) {
            const u32 start = std::max(left, (first + tap) * kFraction);
            const u32 end = std::min(right, (first + tap + 1) * kFraction);
            shares[tap] = end > start ? end - start : 0;
        }
    }
}

Scaler::Scaler(const PelRuns& runs, const Target& target) : Scaler(runs.shape, target)
{
    runs_ = &runs;
    columnInk_.resize(target.columns);
    widths_.resize(target.columns);
    inkNorm_.resize(target.columns);
    for (u32 column = 0; column < target.columns; ++column) {
        widths_[column] = static_cast<float>(edges_[column + 1] - edges_[column]);
        inkNorm_[column] = norm_[column] * kFullInk;
    }

    // Runs are looked up by their own pels, so that none needs cutting to the wanted part.
    const u32 left = edges_.front();
    const u32 right = edges_.back();
    pelEdges_.resize(std::size_t{runs.shape.width} + 1);
    u32 column = 0;
    for (u32 pel = 0; pel < pelEdges_.size(); ++pel) {
        const u32 relative = pel > firstPel_ ? (pel - firstPel_) * kFraction : 0;
        const u32 position = std::clamp(relative, left, right);
        while (column + 1 < target.columns && edges_[column + 1] <= position)
            ++column;
        pelEdges_[pel] = {column, static_cast<float>(position - edges_[column])};
    }
}

std::span<const u8> Scaler::row(u32 y)
{
    const u32 top = sourcePosition(y, scaledHeight_, shape_.height);
    const u32 bottom = std::max(sourcePosition(y + 1, scaledHeight_, shape_.height), top + 1);

    bool inked = false;
    u32 weightSoFar = 0;
    for (u32 source = top / kFraction; source * kFraction < bottom; ++source) {
        const u32 covered = std::min((source + 1) * kFraction, bottom) - top;
        const auto weightThrough = static_cast<u32>(u64{covered} * kFullWeight / (bottom - top));
        const u32 weight = weightThrough - weightSoFar;
        weightSoFar = weightThrough;
        if (runs_)
            addRuns(runs_->row(source), weight);
        else
            inked |= plainBilevel_ ? addBilevelRow(raster_->row(source), weight)
                                   : addDeepRow(raster_->row(source), weight);
    }

    if (runs_) {
        averageRunColumns();
    } else if (inked) {
        averageColumns();
        std::ranges::fill(sums_, 0);
    } else {
        std::ranges::fill(levels_, kWhite);
    }
    return levels_;
}

bool Scaler::addBilevelRow(std::span<const u8> row, u32 weight)
{
    const auto bytes = row.subspan(firstPel_ / 8, std::min(sums_.size() / 8, row.size() - firstPel_ / 8));
    u8 anyInk = 0;
    for (const u8 byte : bytes)
        anyInk |= byte;
    if (anyInk == 0)
        return false;

    // Within a line of print, blank bytes come too irregularly for a test to pay.
    const u32 ink = weight * kFullInk;
    u32* sums = sums_.data();
    for (const u8 byte : bytes) {
        PelLanes lanes;
        std::memcpy(&lanes, sums, sizeof lanes);
        PelLanes masks;
        std::memcpy(&masks, kMasksOfByte[byte].data(), sizeof masks);
        lanes += masks & ink;
        std::memcpy(sums, &lanes, sizeof lanes);
        sums += 8;
    }
    return true;
}

bool Scaler::addDeepRow(std::span<const u8> row, u32 weight)
{
    const u32 bits = shape_.bitsPerPel;
    const u32 highest = raster_->highestPel();
    const std::size_t count = std::min<std::size_t>(sums_.size(), shape_.width - firstPel_);
    for (std::size_t column = 0; column < count; ++column) {
        const std::size_t bit = (firstPel_ + column) * bits;
        const u32 ink = bits == 24 ? kWhite - row[bit / 8 + static_cast<u8>(channel_)]
                                   : inkOfPel_[(row[bit / 8] >> (8 - bits - bit % 8)) & highest];
        sums_[column] += ink * weight;
    }
    return true;
}

void Scaler::addRuns(std::span<const PelRuns::Run> runs, u32 weight)
{
    if (runs.empty() || columnInk_.empty())
        return;
    // In locals, which no store below can alias.
    const PelEdge* pelEdges = pelEdges_.data();
    const float* widths = widths_.data();
    float* columnInk = columnInk_.data();
    const auto share = static_cast<float>(weight);

    inkedFrom_ = std::min(inkedFrom_, pelEdges[runs.front().start].column);
    inkedTo_ = std::max(inkedTo_, pelEdges[runs.back().end].column + 1);
    for (const PelRuns::Run run : runs) {
        const PelEdge start = pelEdges[run.start];
        const PelEdge end = pelEdges[run.end];
        if (start.column == end.column) {
            columnInk[start.column] += (end.offset - start.offset) * share;
            continue;
        }
        columnInk[start.column] += (widths[start.column] - start.offset) * share;
        for (u32 column = start.column + 1; column < end.column; ++column)
            columnInk[column] += widths[column] * share;
        columnInk[end.column] += end.offset * share;
    }
}

void Scaler::averageRunColumns()
{
    // Between the lines of a page, rows have no ink at all.
    std::ranges::fill(levels_, kWhite);
    constexpr float kWhiteRounded = kWhite + 0.5F;
    float* columnInk = columnInk_.data();
    const float* inkNorm = inkNorm_.data();
    u8* levels = levels_.data();
    const u32 from = inkedFrom_;
    const u32 to = inkedTo_;
    for (u32 column = from; column < to; ++column) {
        levels[column] =
            static_cast<u8>(static_cast<int>(kWhiteRounded - columnInk[column] * inkNorm[column]));
        columnInk[column] = 0;
    }
    inkedFrom_ = UINT32_MAX;
    inkedTo_ = 0;
}

void Scaler::averageColumns()
{
    // The results are bytes, which may alias anything, so the loop holds its arrays in locals. A wanted
    // column covers a few source columns, so summing them directly beats a running total of all of them.
    const u32* sums = sums_.data();
    const u32* edges = edges_.data();
    const float* norm = norm_.data();
    u8* levels = levels_.data();
    const std::size_t count = levels_.size();
    constexpr float kWhiteRounded = kWhite + 0.5F;

    if (!taps_.empty()) {
        const u32* firstTap = firstTap_.data();
        const std::array<u32, kTaps>* taps = taps_.data();
        for (std::size_t column = 0; column < count; ++column) {
            const u32* source = sums + firstTap[column];
            const std::array<u32, kTaps>& shares = taps[column];
            u64 ink = 0;
            for (u32 tap = 0; tap < kTaps; ++tap)
                ink += u64{source[tap]} * shares[tap];
            levels[column] =
                static_cast<u8>(kWhiteRounded - static_cast<float>(static_cast<i64>(ink)) * norm[column]);
        }
        return;
    }

    for (std::size_t column = 0; column < count; ++column) {
        const u32 left = edges[column];
        const u32 right = edges[column + 1];
        const u32 first = left / kFraction;
        const u32 last = right / kFraction;
        u64 ink = 0;
        if (first == last) {
            ink = u64{sums[first]} * (right - left);
        } else {
            u64 whole = 0;
            for (u32 source = first + 1; source < last; ++source)
                whole += sums[source];
            ink = u64{sums[first]} * (kFraction - left % kFraction) + whole * kFraction +
                  u64{sums[last]} * (right % kFraction);
        }
        levels[column] =
            static_cast<u8>(kWhiteRounded - static_cast<float>(static_cast<i64>(ink)) * norm[column]);
    }
}

} // namespace lumaris::imaging
