// The fields of a stored page that this library does not understand. They stay with the page object, in a
// router of their own, so that fetching a page and storing it again loses nothing. One thread at a time uses
// a page.
#pragma once

#include "outside/imaging/data-stream/units.h"

#include <map>
#include <vector>

namespace lumaris::imaging {

struct ForeignFields {
    // The page's units as they were, since foreign fields place their objects in them.
    Units units = kFineUnits;
    std::vector<u8> resources;
    std::vector<u8> environment;
    std::vector<u8> mappedFontIds; // the page's fonts that `environment` already maps
    std::vector<u8> textDescriptor;
    std::map<size_t, std::vector<u8>> objects; // by the number of members in front of them

    bool empty() const
    {
        return resources.empty() && environment.empty() && textDescriptor.empty() && objects.empty();
    }
};

inline void append(std::vector<u8>& kept, Bytes bytes)
{
    kept.insert(kept.end(), bytes.begin(), bytes.end());
}

EnvErrorValue attachForeignFields(PageHandle page, ForeignFields fields);

// Null when the page has none.
const ForeignFields* foreignFieldsOf(PageHandle page);

} // namespace lumaris::imaging
