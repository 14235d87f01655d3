// The stored form of a TIFF document: a little-endian file with one directory (IFD) for each page,
// chained in page order. The handler writes every page as one block of a fixed size, followed by the
// page's only strip. Nothing is ever reclaimed: a page that is replaced or deleted is just unlinked.
// Everything here is a pure function, apart from the trace records of the routines.
#pragma once

#include "outside/imaging/norm_records.h"
#include "platform/kernel/bytes.h"

#include <array>
#include <vector>

namespace lumaris::access::tiff {

inline constexpr std::array<u8, 8> kEmptyFile{'I', 'I', 42, 0, 0, 0, 0, 0};
inline constexpr u32 kFirstLinkOffset = 4;

/// A link holds the offset of the next page's IFD.
inline constexpr u32 kEndOfChain = 0;
inline constexpr u32 kLinkSize = 4;

inline constexpr u32 kCountSize = 2;
inline constexpr u32 kEntrySize = 12;
inline constexpr u32 kRationalSize = 8;

constexpr u32 ifdSize(u32 entries)
{
    return kCountSize + entries * kEntrySize + kLinkSize;
}

/// Where a page's IFD lies.
struct IfdPlace {
    u32 offset = 0;
    u16 size = 0;

    u64 linkOffset() const { return u64{offset} + size - kLinkSize; }
};

enum class Tag : u16 {
    NewSubfileType = 254,
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    PhotometricInterpretation = 262,
    StripOffsets = 273,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    XResolution = 282,
    YResolution = 283,
    ResolutionUnit = 296,
    ColorMap = 320,
    Filler = 999, ///< Takes the place of the colour map in a page without one.
};

enum class ValueType : u16 { Short = 3, Long = 4, Rational = 5 };

/// Values of Tag::Compression.
inline constexpr u32 kUncompressed = 1;
inline constexpr u32 kModifiedHuffman = 2;

/// Values of Tag::ResolutionUnit.
inline constexpr u32 kNoUnit = 1;
inline constexpr u32 kInch = 2;
inline constexpr u32 kCentimetre = 3;

struct IfdEntry {
    Tag tag;
    ValueType type;
    u32 count;
    u32 value; ///< Or the offset of values that do not fit.

    static IfdEntry read(ByteReader& reader);

    bool isOneShort() const { return count == 1 && type == ValueType::Short; }
    bool isOneNumber() const { return isOneShort() || (count == 1 && type == ValueType::Long); }
    u32 number() const { return type == ValueType::Short ? static_cast<u16>(value) : value; }
};

constexpr bool isStorableDepth(u32 bitsPerPel)
{
    return bitsPerPel == 1 || bitsPerPel == 4 || bitsPerPel == 8;
}

/// The number of values in a colour map: all the red ones, then the green, then the blue.
constexpr u32 colorMapValues(u16 bitsPerPel)
{
    return 3U << bitsPerPel;
}

// The page block: the IFD, the two resolutions, and room for the largest colour map.
inline constexpr u16 kBlockEntries = 14;
inline constexpr u16 kBlockIfdSize = ifdSize(kBlockEntries);
inline constexpr u32 kBlockMapOffset = kBlockIfdSize + 2 * kRationalSize;
inline constexpr u32 kBlockSize = kBlockMapOffset + colorMapValues(8) * sizeof(u16);

using PageBlock = std::array<u8, kBlockSize>;

/// The block of an image whose depth and coding can be stored, for the file offset `at`.
PageBlock FillIFDPlus(const NormImageDesc& desc, u32 at, u32 nextIfd);

/// The colour table for a map of colorMapValues(bitsPerPel) values.
std::vector<u8> CreateLMSColorMap(Bytes map, u16 bitsPerPel);

} // namespace lumaris::access::tiff
