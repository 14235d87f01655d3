// The catalog's place on this machine, and making it. Failures are thrown, with a text for the
// administrator. No server may be running.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace lumaris::server {

/// Makes the catalog with its default definitions, or keeps the one that exists, and sets its
/// staging area.
void install(std::string_view stagingDirectory, u32 stagingCapacityKb);

/// The host path of the catalog, which must have been installed.
std::string existingCatalog();

std::string configuredMachineName();

/// Brings the catalog in that directory from an older layout up to this build's. A catalog that is missing,
/// damaged or of a later layout is left as it was.
void convertCatalog(const std::string& directory);

} // namespace lumaris::server
