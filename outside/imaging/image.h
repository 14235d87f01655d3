// QORNIMG: image objects. An image keeps its data as it was given and decodes it only when pels are needed,
// so the setters may come in any order. One thread at a time uses an image. Every failure has the error bit.
//
// Uncompressed data is laid out as in raster/raster.h, except that its rows may be padded. A bilevel image
// always leaves the library with 1 as black and without a colour table, whatever table it was given.
#pragma once

#include "outside/imaging/codes.h"
#include "outside/imaging/compression.h"
#include "outside/imaging/raster/raster.h"
#include "pages/page/records.h"

#include <functional>
#include <memory>

namespace lumaris {

struct ImageFormat {
    Compression compression = Compression::None;
    imaging::RasterShape shape;
    u32 dataLength = 0;                       // of what ImgGetData gives with unpadded rows
    std::span<const imaging::Colour> colours; // empty without a table; lasts until the image changes
};

// A conversion's target in one message parameter.
constexpr u32 conversionTarget(Compression compression, u16 bitsPerPel)
{
    return u32{bitsPerPel} << 16 | static_cast<u16>(compression);
}

// Scale factors and offsets of a conversion. This library does not read them: it never resamples.
using ConversionOptions = std::array<u16, 6>;
inline constexpr ConversionOptions kSameSize{1, 1, 1, 1, 0, 0};

inline constexpr OmMessage<> IMGMSG_APPLY{1505}; // does nothing: a conversion is done at once
inline constexpr OmMessage<u16*> IMGMSG_QUERYBITSPERPEL{1512};
inline constexpr OmMessage<ImageFormat*> IMGMSG_QUERYFORMAT{1515};
inline constexpr OmMessage<> IMGMSG_SETCHANGE{1524}; // does nothing
inline constexpr OmMessage<u16> IMGMSG_SETBITSPERPEL{1527};
inline constexpr OmMessage<Compression> IMGMSG_SETCOMPRESSION{1529};
inline constexpr OmMessage<u32> IMGMSG_SETHEIGHT{1533};
inline constexpr OmMessage<u32> IMGMSG_SETWIDTH{1538};

// Takes over a block of environment memory, with rows padded to four bytes. After a failure it is the
// sender's.
inline constexpr OmMessage<u8*, u32> IMGMSG_SETDATA{1531};

// Recodes to a conversionTarget. After a failure the image is unchanged.
inline constexpr OmMessage<u32, const ConversionOptions*> IMGMSG_CONVERT{1540};

// The values of the arguments around the row length of ImgSetData and ImgGetData. Neither call reads them.
inline constexpr u16 kOnePlane = 1;
inline constexpr u16 kCopyData = 1;
inline constexpr u16 kOwnCompression = 0;

extern "C" {

// The image keeps no pointer to the page. It starts out bilevel, uncompressed and empty, at 200 pels to the
// inch.
EnvErrorValue ImgCreate(ImageHandle* pImage, PageHandle page, u32 reserved);
EnvErrorValue ImgCopy(ImageHandle image, ImageHandle* pCopy);
EnvErrorValue ImgDestroy(ImageHandle image);

// These describe the data; they do not convert it.
EnvErrorValue ImgSetCompression(ImageHandle image, Compression compression);
EnvErrorValue ImgSetBitsPerPel(ImageHandle image, u16 bitsPerPel);
EnvErrorValue ImgSetWidth(ImageHandle image, u32 width);
EnvErrorValue ImgSetHeight(ImageHandle image, u32 height);

// Pels per inch or per centimetre. The getter converts to the unit that it is asked for.
EnvErrorValue ImgSetResolution(ImageHandle image, u16 unitBase, const RatioPair* pResolution);
EnvErrorValue ImgGetResolution(ImageHandle image, u16 unitBase, RatioPair* pResolution);

// Copies blue, green and red for each pel value of the depth now set. Null removes the table.
EnvErrorValue ImgSetCLT(ImageHandle image, const u8* table);

// Copies the data. `rowBytes` counts only for uncompressed data; 0 means unpadded rows.
EnvErrorValue ImgSetData(ImageHandle image, const u8* data, u32 length, u16 planes, u32 rowBytes, u16 copy);

// Takes over a block of environment memory with the bits of a bitmap: the bottom row first, rows padded to
// four bytes, a 24-bit pel as blue, green and red. After a failure the block is still the caller's.
EnvErrorValue ImgSetBitmapData(ImageHandle image, u8* data, u32 length);

// Gives a new block of environment memory with the data in the image's own compression.
EnvErrorValue ImgGetData(ImageHandle image, u8** ppData, u32* pLength, u16 planes, u32 rowBytes,
                         u16 compression);

// The decoded pels. While anyone holds them, asking again costs nothing; they outlive the image and its
// changes.
EnvErrorValue ImgGetPels(ImageHandle image, std::shared_ptr<const imaging::Raster>* pPels);

// Replaces the size, depth, colour table and data. After a failure the image is unchanged.
EnvErrorValue ImgSetPels(ImageHandle image, std::shared_ptr<const imaging::Raster> pels,
                         Compression compression);
}

namespace imaging {

// The decoded pels as runs, for data in a fax coding whose 1 is black. Otherwise, or when the runs would
// take more room than the pels, it succeeds with null; ImgGetPels then has the pels. The page library draws
// from these; no program calls it by name, so it is not among the entries.
EnvErrorValue runsOf(ImageHandle image, std::shared_ptr<const PelRuns>* pRuns);

// What ImgGetData gives with the same row bytes, lent to `use` while it runs rather than handed out: the
// image's own data where it keeps it as it is given, so that writing a page copies its pels no more than
// once. `use` keeps nothing of the bytes; its answer is the call's.
EnvErrorValue lendData(ImageHandle image, u32 rowBytes, const std::function<EnvErrorValue(Bytes)>& use);

// The runs where runsOf has them, and the pels otherwise, from one decoding at most. A success sets one of
// the two.
EnvErrorValue runsOrPelsOf(ImageHandle image, std::shared_ptr<const PelRuns>* pRuns,
                           std::shared_ptr<const Raster>* pPels);

} // namespace imaging

} // namespace lumaris
