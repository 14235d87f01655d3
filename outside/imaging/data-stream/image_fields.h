// An image object: from Begin Image through End Image. One thread at a time uses a page.
#pragma once

#include "outside/imaging/data-stream/image_segment.h"

namespace lumaris::imaging {

EnvErrorValue writeImageObject(FieldWriter& out, const ImagePart& image, const Units& pageUnits);

// An image object that has been read, but is not yet on a page.
struct StoredImage {
    ImagePart part;
    ImageSegment segment;
    std::vector<u8> colourTable;
    std::vector<u8> comments; // other writers' No Operation fields
};

Reading readImageObject(const Element& object, const Units& pageUnits, StoredImage& image);

EnvErrorValue addImage(PageHandle page, StoredImage& image);

} // namespace lumaris::imaging
