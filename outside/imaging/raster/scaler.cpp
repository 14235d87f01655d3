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

// Where a scaled row begins and ends in the source, in fractions of a pel.
u32 topOf(u32 y, u32 scaledHeight, u32 sourceHeight)
{
    return sourcePosition(y, scaledHeight, sourceHeight);
}

u32 bottomOf(u32 y, u32 scaledHeight, u32 sourceHeight)
{
    return std::max(sourcePosition(y + 1, scaledHeight, sourceHeight),
                    topOf(y, scaledHeight, sourceHeight) + 1);
}

// The weight of a source row under the scaled row from top to bottom, given the weights of the rows above
// it there, which it adds to.
u32 weightOf(u32 source, u32 top, u32 bottom, u32& weightSoFar)
{
    const u32 covered = std::min((source + 1) * kFraction, bottom) - top;
    const auto weightThrough = static_cast<u32>(u64{covered} * kFullWeight / (bottom - top));
    const u32 weight = weightThrough - weightSoFar;
    weightSoFar = weightThrough;
    return weight;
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
    ink_.sums.resize(target.columns);
    nextInk_.sums.resize(target.columns);
    std::ranges::fill(levels_, kWhite);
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
    if (runs_) {
        addRunRows(y);
        averageRunColumns();
        return levels_;
    }

    const u32 top = topOf(y, scaledHeight_, shape_.height);
    const u32 bottom = bottomOf(y, scaledHeight_, shape_.height);

    bool inked = false;
    u32 weightSoFar = 0;
    for (u32 source = top / kFraction; source * kFraction < bottom; ++source) {
        const u32 weight = weightOf(source, top, bottom, weightSoFar);
        inked |= plainBilevel_ ? addBilevelRow(raster_->row(source), weight)
                               : addDeepRow(raster_->row(source), weight);
    }

    if (inked) {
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

void Scaler::addRunRows(u32 y)
{
    const u32 top = topOf(y, scaledHeight_, shape_.height);
    const u32 bottom = bottomOf(y, scaledHeight_, shape_.height);

    // The next row's ink is of use only when that row is asked for next.
    u32 carriedRow = UINT32_MAX;
    if (nextRow_ == y) {
        std::swap(ink_, nextInk_);
        carriedRow = carriedRow_;
    } else if (nextInk_.from < nextInk_.to) {
        std::fill(nextInk_.sums.begin() + nextInk_.from, nextInk_.sums.begin() + nextInk_.to, 0.0F);
    }
    nextInk_.from = UINT32_MAX;
    nextInk_.to = 0;
    nextRow_ = UINT32_MAX;

    // Whether the next row begins in the source row in which this one ends.
    const u32 last = (bottom - 1) / kFraction;
    const u32 nextTop = y + 1 < scaledHeight_ ? topOf(y + 1, scaledHeight_, shape_.height) : 0;
    const bool sharesLast = y + 1 < scaledHeight_ && nextTop / kFraction == last;

    u32 weightSoFar = 0;
    for (u32 source = top / kFraction; source <= last; ++source) {
        const u32 weight = weightOf(source, top, bottom, weightSoFar);
        const std::span<const PelRuns::Run> runs = runs_->row(source);
        if (source == last && sharesLast) {
            u32 nextSoFar = 0;
            const u32 nextWeight =
                weightOf(source, nextTop, bottomOf(y + 1, scaledHeight_, shape_.height), nextSoFar);
            // A row that lies within one source row has been given that row's ink already.
            if (source == carriedRow)
                addRuns<false>(runs, nextInk_, nextWeight, nextInk_, 0);
            else
                addRuns<true>(runs, ink_, weight, nextInk_, nextWeight);
            nextRow_ = y + 1;
            carriedRow_ = source;
        } else if (source != carriedRow) {
            addRuns<false>(runs, ink_, weight, ink_, 0);
        }
    }
}

template <bool kTwice>
void Scaler::addRuns(std::span<const PelRuns::Run> runs, ColumnInk& ink, u32 weight, ColumnInk& second,
                     u32 secondWeight)
{
    if (runs.empty() || ink.sums.empty())
        return;
    // In locals, which no store below can alias.
    const PelEdge* pelEdges = pelEdges_.data();
    const float* widths = widths_.data();
    float* sums = ink.sums.data();
    float* secondSums = second.sums.data();
    const auto share = static_cast<float>(weight);
    const auto secondShare = static_cast<float>(secondWeight);
    const auto add = [&](u32 column, float part) {
        sums[column] += part * share;
        if constexpr (kTwice)
            secondSums[column] += part * secondShare;
    };

    const u32 from = pelEdges[runs.front().start].column;
    const u32 to = pelEdges[runs.back().end].column + 1;
    ink.from = std::min(ink.from, from);
    ink.to = std::max(ink.to, to);
    if constexpr (kTwice) {
        second.from = std::min(second.from, from);
        second.to = std::max(second.to, to);
    }
    for (const PelRuns::Run run : runs) {
        const PelEdge start = pelEdges[run.start];
        const PelEdge end = pelEdges[run.end];
        if (start.column == end.column) {
            add(start.column, end.offset - start.offset);
            continue;
        }
        add(start.column, widths[start.column] - start.offset);
        for (u32 column = start.column + 1; column < end.column; ++column)
            add(column, widths[column]);
        add(end.column, end.offset);
    }
}

void Scaler::averageRunColumns()
{
    // Between the lines of a page, rows have no ink at all. The levels are white outside the range that
    // the last row inked, and become white outside this one.
    const u32 from = std::min(ink_.from, ink_.to);
    const u32 to = ink_.to;
    u8* levels = levels_.data();
    std::fill(levels + levelsFrom_, levels + std::max(std::min(levelsTo_, from), levelsFrom_), kWhite);
    std::fill(levels + std::min(std::max(levelsFrom_, to), levelsTo_), levels + levelsTo_, kWhite);
    levelsFrom_ = from;
    levelsTo_ = to;

    float* columnInk = ink_.sums.data();
    const float* inkNorm = inkNorm_.data();
    for (u32 column = from; column < to; ++column) {
        levels[column] = levelOfInk(columnInk[column], inkNorm[column]);
        columnInk[column] = 0;
    }
    ink_.from = UINT32_MAX;
    ink_.to = 0;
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
