// Reading one page of a TIFF file, whatever wrote it, into the plain records of a page.
//
// The page must be one strip of 1, 4 or 8 bits a pel, uncompressed or in modified Huffman coding.
// The photometric interpretation, the fill order and the orientation are not looked at.
#pragma once

#include "access/tiff/object_io.h"

#include <memory>

namespace lumaris::access::tiff {

struct PageImage {
    NormPageAttrs attrs;
    NormImageDesc desc;
    NormImageContent content;
    NormImageArea area;
    /// `desc.dataLength` bytes; null if the page names none. The page takes a copy, so this need not
    /// be a segment, which would be zeroed before the read fills it.
    std::unique_ptr<u8[]> strip;
    std::vector<u8> colourTable; ///< What `desc` points to.
};

Code readPage(StoredObject& object, IfdPlace place, PageImage& page, LmsStatus* pStatus);

} // namespace lumaris::access::tiff
