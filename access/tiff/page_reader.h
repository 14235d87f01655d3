// Reading one page of a TIFF file, whatever wrote it, into the plain records of a page.
//
// The page must be one strip of 1, 4 or 8 bits a pel, uncompressed or in modified Huffman coding.
// The photometric interpretation, the fill order and the orientation are not looked at.
#pragma once

#include "access/handler/buffer.h"
#include "access/tiff/object_io.h"

namespace lumaris::access::tiff {

struct PageImage {
    NormPageAttrs attrs;
    NormImageDesc desc;
    NormImageContent content;
    NormImageArea area;
    Buffer strip;                ///< Null if the page names none.
    std::vector<u8> colourTable; ///< What `desc` points to.
};

Code readPage(StoredObject& object, IfdPlace place, PageImage& page, LmsStatus* pStatus);

} // namespace lumaris::access::tiff
