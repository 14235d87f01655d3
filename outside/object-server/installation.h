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

} // namespace lumaris::server
