// Finding the pages of a stored document when it is opened.
#pragma once

#include "access/modca-index/document.h"

namespace lumaris::access::indexed {

/// NoDocumentIndex if no index follows Begin Document.
Code ModcaReadDocumentIndex(StoredObject& object, ModcaDocNode& document, LmsStatus* pStatus);

/// Walks the whole document instead. It leaves the object open for update, whatever its mode was, so
/// that a commit can give it an index.
Code ModcaBuildPageLinkList(StoredObject& object, HOBJ hObj, CancelHandle cancel, ModcaDocNode& document,
                            LmsStatus* pStatus);

/// The part of a document between its index and End Document.
struct Body {
    struct Page {
        u32 offset;
        std::optional<u32> length;
    };

    u64 start = 0;
    u64 end = 0;
    std::vector<Page> pages;

    /// Divides it into the document's slots, so that no byte of it is lost. False if the pages do not
    /// lie in it one behind the other.
    bool divideInto(ModcaDocNode& document) const;
};

} // namespace lumaris::access::indexed
