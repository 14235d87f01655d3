// The IOCA segment inside an image object: the image's size and coding, and its data. Any thread may call.
#pragma once

#include "outside/imaging/data-stream/units.h"

#include <functional>

namespace lumaris::imaging {

// The nine bytes with which both the segment and the object's descriptor state resolution and size.
struct ImageSize {
    Units resolution; // pels in place of units; not valid when none is stated
    SizePair pels;

    static ImageSize read(ByteReader& in);
    void write(ByteWriter& out) const;
};

struct ImageSegment {
    ImageSize size;
    Compression compression = Compression::None;
    u16 bitsPerPel = 1;
    // Without a statement to the contrary, the standard has 0 as black in grey and colour.
    bool zeroIsWhite = false;
    std::vector<u8> data;
};

std::vector<u8> writeImageSegment(const ImageSegment& segment);
/// The same with the segment's data given apart, which its `data` then need not hold.
std::vector<u8> writeImageSegment(const ImageSegment& segment, Bytes data);
/// The same bytes in the order they are written, given to `piece` one run at a time; the data's runs are
/// parts of `data` itself, so a large page is not copied to be framed.
void writeImageSegment(const ImageSegment& segment, Bytes data, const std::function<void(Bytes)>& piece);

enum class Reading : u8 { Understood, Foreign, Malformed };

// Tiles, bands, several contents and the like are Foreign.
Reading readImageSegment(Bytes bytes, ImageSegment& segment);

} // namespace lumaris::imaging
