// A path taken apart. The parts refer to the path.
#pragma once

#include <string_view>

namespace lumaris::store {

struct PathParts {
    std::string_view drive;
    std::string_view directory; ///< With its last backslash.
    std::string_view name;
    std::string_view extension; ///< With its dot.
};

PathParts splitPath(const char* path, bool longNames);

} // namespace lumaris::store
