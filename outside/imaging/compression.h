// The codings of image data. The numbers are stored in files, as the compression identifier of an image
// object.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris {

// Every coding is lossless. Data of any other code is carried unchanged and never decoded.
enum class Compression : u16 {
    Unspecified = 0, // taken as Group 4
    Mmr = 1,         // taken as Group 4
    None = 3,
    ModifiedHuffman = 9, // rows start on a byte and have no end-of-line codes
    Group3OneDimensional = 128,
    Group3TwoDimensional = 129,
    Group4 = 130,
    Opaque = 131,
    Deflate = 202, // for grey and colour
};

} // namespace lumaris
