/*
 * Turns an image description into the bytes of a page block, and a stored colour map back into a
 * colour table. FillIFDPlus lists the directory entries first, with file offsets worked out in
 * advance, and then writes IFD, resolutions and map in one forward pass. The order and size of the
 * writes must therefore match those offsets. Nothing is kept between calls.
 */
#include "access/tiff/layout.h"

#include "base/utility/call.h"

namespace lumaris::access::tiff {
namespace {

// None of them can fail: the depth and the coding are checked before a block is filled, and a map's
// length before it is read.
constexpr Routine kFillIFDPlus{"FillIFDPlus", tracedAsInternal(TraceClass::Tiff, 0, 1958)};
constexpr Routine kCreateTIFFColorMap{"CreateTIFFColorMap", tracedAsInternal(TraceClass::Tiff, 1434, 1934)};
constexpr Routine kCreateLMSColorMap{"CreateLMSColorMap", tracedAsInternal(TraceClass::Tiff, 1435, 1945)};

/// An entry of a colour table holds blue, green and red; a map has them in the opposite order.
constexpr size_t kTableEntrySize = 3;
constexpr size_t kPlacesInMapOrder[]{2, 1, 0};

constexpr u32 kWhiteIsZero = 0;

/// The values are stored as they are, not scaled to 16 bits.
void CreateTIFFColorMap(ByteWriter& writer, const NormImageDesc& desc)
{
    const Call call{kCreateTIFFColorMap, nullptr};
    const size_t colours = size_t{1} << desc.bitsPerPel;
    // Red comes first, from place 2 of each entry: the red of colour 5 is element 5 * 3 + 2 = 17
    // of the table.
    for (const size_t place : kPlacesInMapOrder) {
        for (size_t colour = 0; colour < colours; ++colour)
            writer.writeU16(desc.colourTable[colour * kTableEntrySize + place]);
    }
}

} // namespace

IfdEntry IfdEntry::read(ByteReader& reader)
{
    // Braces evaluate their items from left to right, so the four reads follow the order of the
    // fields in the file. Parentheses would not promise that.
    return {Tag{reader.readU16()}, ValueType{reader.readU16()}, reader.readU32(), reader.readU32()};
}

PageBlock FillIFDPlus(const NormImageDesc& desc, u32 at, u32 nextIfd)
{
    const Call call{kFillIFDPlus, nullptr};
    // A one-bit image gets no map, even if it brings a colour table.
    const bool hasMap = desc.bitsPerPel > 1 && desc.colourTable;
    const u32 compression = desc.compression == Compression::None ? kUncompressed : kModifiedHuffman;
    // Tags ascend, as TIFF requires, and Filler keeps both that order and the count of 14, so the
    // offsets are the same with or without a map. For a block at 8 the resolutions lie at 182 and
    // 190, the map at 198 and the strip at 1734.
    const IfdEntry entries[kBlockEntries]{
        {Tag::NewSubfileType, ValueType::Long, 1, 0},
        {Tag::ImageWidth, ValueType::Long, 1, desc.width},
        {Tag::ImageLength, ValueType::Long, 1, desc.height},
        {Tag::BitsPerSample, ValueType::Short, 1, desc.bitsPerPel},
        {Tag::Compression, ValueType::Short, 1, compression},
        {Tag::PhotometricInterpretation, ValueType::Short, 1, kWhiteIsZero},
        {Tag::StripOffsets, ValueType::Long, 1, at + kBlockSize},
        {Tag::SamplesPerPixel, ValueType::Short, 1, 1},
        {Tag::RowsPerStrip, ValueType::Long, 1, 1}, // stored files say 1, though the strip is the whole image
        {Tag::StripByteCounts, ValueType::Long, 1, desc.dataLength},
        {Tag::XResolution, ValueType::Rational, 1, at + kBlockIfdSize},
        {Tag::YResolution, ValueType::Rational, 1, at + kBlockIfdSize + kRationalSize},
        {Tag::ResolutionUnit, ValueType::Short, 1, kInch},
        hasMap
            ? IfdEntry{Tag::ColorMap, ValueType::Short, colorMapValues(desc.bitsPerPel), at + kBlockMapOffset}
            : IfdEntry{Tag::Filler, ValueType::Short, 0, 0},
    };

    // Zeroed, so room that the map does not use is written as zeros.
    PageBlock block{};
    ByteWriter writer{block};
    writer.writeU16(kBlockEntries);
    for (const IfdEntry& entry : entries) {
        writer.writeU16(toNumber(entry.tag));
        writer.writeU16(toNumber(entry.type));
        writer.writeU32(entry.count);
        // In little-endian order a Short lands in the first two bytes of the field, where TIFF
        // expects it.
        writer.writeU32(entry.value);
    }
    writer.writeU32(nextIfd);
    for (const Ratio resolution : {desc.resolution.x, desc.resolution.y}) {
        writer.writeU32(resolution.numerator);
        writer.writeU32(resolution.denominator);
    }
    if (hasMap)
        CreateTIFFColorMap(writer, desc);
    return block;
}

std::vector<u8> CreateLMSColorMap(Bytes map, u16 bitsPerPel)
{
    const Call call{kCreateLMSColorMap, nullptr};
    const size_t colours = size_t{1} << bitsPerPel;
    std::vector<u8> table(colours * kTableEntrySize);
    ByteReader reader{map};
    for (const size_t place : kPlacesInMapOrder) {
        // Only the low byte of each value is kept, which matches the unscaled values that
        // CreateTIFFColorMap writes. A depth of 4 reads 48 values, or 96 bytes, into a table of 48
        // bytes.
        for (size_t colour = 0; colour < colours; ++colour)
            table[colour * kTableEntrySize + place] = static_cast<u8>(reader.readU16());
    }
    return table;
}

} // namespace lumaris::access::tiff
