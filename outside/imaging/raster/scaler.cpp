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

Scaler::Scaler(const Raster& raster, Channel channel, const Target& target)
    : raster_(raster), channel_(channel), scaledHeight_(target.height),
      plainBilevel_(raster.shape.bitsPerPel == 1 && raster.table.empty()), edges_(target.columns + 1),
      norm_(target.columns), levels_(target.columns)
{
    for (u32 value = 0; value < raster.shape.tableEntries(); ++value)
        inkOfPel_[value] = static_cast<u8>(kWhite - levelOf(raster.colourOf(value), channel));

    const u32 width = raster.shape.width;
    firstPel_ = sourcePosition(target.firstColumn, target.width, width) / kFraction / 8 * 8;
    for (u32 column = 0; column <= target.columns; ++column)
        edges_[column] =
            sourcePosition(target.firstColumn + column, target.width, width) - firstPel_ * kFraction;
    for (u32 column = 0; column < target.columns; ++column) {
        const u32 span = std::max(edges_[column + 1] - edges_[column], 1U);
        norm_[column] = 1.0F / (static_cast<float>(span) * kFullWeight);
    }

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

std::span<const u8> Scaler::row(u32 y)
{
    const u32 top = sourcePosition(y, scaledHeight_, raster_.shape.height);
    const u32 bottom = std::max(sourcePosition(y + 1, scaledHeight_, raster_.shape.height), top + 1);

    bool inked = false;
    u32 weightSoFar = 0;
    for (u32 source = top / kFraction; source * kFraction < bottom; ++source) {
        const u32 covered = std::min((source + 1) * kFraction, bottom) - top;
        const auto weightThrough = static_cast<u32>(u64{covered} * kFullWeight / (bottom - top));
        const u32 weight = weightThrough - weightSoFar;
        weightSoFar = weightThrough;
        inked |= plainBilevel_ ? addBilevelRow(raster_.row(source), weight)
                               : addDeepRow(raster_.row(source), weight);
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
    const u32 bits = raster_.shape.bitsPerPel;
    const u32 highest = raster_.highestPel();
    const std::size_t count = std::min<std::size_t>(sums_.size(), raster_.shape.width - firstPel_);
    for (std::size_t column = 0; column < count; ++column) {
        const std::size_t bit = (firstPel_ + column) * bits;
        const u32 ink = bits == 24 ? kWhite - row[bit / 8 + static_cast<u8>(channel_)]
                                   : inkOfPel_[(row[bit / 8] >> (8 - bits - bit % 8)) & highest];
        sums_[column] += ink * weight;
    }
    return true;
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
