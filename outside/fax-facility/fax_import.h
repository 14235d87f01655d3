// Received faxes become items awaiting indexing: their whole pages are joined into one TIFF, converted by
// CONVIMG and imported by LM2IMPRT into the fax workbasket that the settings name (LMXFAX, WORKBASKET).
// Any thread may call these; the files of one fax belong to one caller at a time.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <vector>

namespace lumaris::faxfacility {

inline constexpr std::string_view kFacilitySettings = "LMXFAX";

/// Imports the pages, records the fax in the received list and deletes its files from the inbound
/// directory. A failed import leaves the files with a list of the pages, for importLeftovers().
bool importReceived(std::string_view id, const std::vector<std::string>& pageFiles, std::string_view caller,
                    u16 status, i64 time);

/// Writes the list of the fax's pages that importLeftovers() goes by once the entries of its documents are
/// gone; false when it could not be written.
bool listPages(std::string_view id, const std::vector<std::string>& pageFiles);

/// The documents of a fax in the inbound directory that arrived whole: those with an entry, or those that
/// a failed import listed.
std::vector<std::string> wholePagesOf(std::string_view id);

/// Faxes that the inbound directory still holds: those whose import failed, and those of a receive that
/// ended early, whose whole documents have their entries. Nothing is left of them afterwards.
void importLeftovers();

/// Pages of a multi-page TIFF, in order; empty when one of the files is no TIFF.
std::vector<u8> joinPages(const std::vector<std::vector<u8>>& pages);

} // namespace lumaris::faxfacility
