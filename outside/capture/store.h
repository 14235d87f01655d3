// Stores scanned pages as one document and files it as an item, as the import program does: a class
// object of the MO:DCA class with a page for each scan, then a document item of an index class with
// its values, put into a workbasket. Nothing is left behind by a failure: the object and the item go.
#pragma once

#include "outside/capture/scan_batch.h"
#include "store/types.h"

#include <string>
#include <vector>

namespace lumaris::capture {

struct Filing {
    std::string indexClass; ///< empty: the class of items that await indexing
    std::vector<std::pair<std::string, std::string>> values;
    std::string workbasket;
    /// The caller is logged on already, as a desktop is: the item is filed in that session, which stays.
    bool callersSession = false;
};

struct Stored {
    HOBJ object = 0;
    std::string workbasket; ///< as the item manager spells it
    std::string failure;    ///< what went wrong, when the object is 0
};

/// The document and its item.
Stored storeDocument(const std::vector<ScannedPage>& pages, const Filing& filing);
/// Only the document: created, a page put for each scan, committed.
Stored storePages(const std::vector<ScannedPage>& pages);

} // namespace lumaris::capture
