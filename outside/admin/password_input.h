// How the `lumaris` program gets a new password: never from its command line, which others can see.
#pragma once

#include <optional>
#include <string>

namespace lumaris::admin {

struct NewPassword {
    std::string text; ///< in the machine's code page
    bool generated = false;
};

/// From LUMARIS_PASSWORD, else from a prompt on a terminal, else a random one, which the caller prints
/// once it is in use. Nothing, after saying why, for one that could not be typed at the desktop's logon.
std::optional<NewPassword> obtainPassword(const std::string& owner);

} // namespace lumaris::admin
