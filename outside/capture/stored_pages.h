// Finding a stored document by its index class and values, and reading its pages' pels.
#pragma once

#include "outside/capture/print_pages.h"
#include "store/types.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace lumaris::capture {

using IndexValues = std::vector<std::pair<std::string, std::string>>;

/// The object of the first document of the class with all the values; a text after a failure. `matches`
/// gets how many documents have them. It logs on and off itself.
std::variant<HOBJ, std::string> documentWith(const std::string& indexClass, const IndexValues& values,
                                             size_t* matches = nullptr);

/// The pages of a stored document, each with its resolution; a text after a failure. With `withText`, a page
/// of presentation text comes with its texts instead of pels. With `drawAt`, a page that holds anything but
/// one image alone (text, a note over a scan, several images) is drawn as the viewer draws it at that
/// resolution; without it a page that holds no image is refused.
std::variant<std::vector<PrintPage>, std::string> storedPages(HOBJ object, std::optional<u32> drawAt = {},
                                                              bool withText = false);

/// A handle as it was typed, or none for a text that is no handle.
std::optional<HOBJ> handleOf(const std::string& text);

} // namespace lumaris::capture
