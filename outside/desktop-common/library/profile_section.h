// Reads several values of one section of the desktop profile, for a caller that must not take a failed
// read for an absent value. It belongs to one thread.
#pragma once

#include "outside/desktop-common/profile.h"

namespace lumaris::qortlib {

class ProfileSection {
public:
    ProfileSection(profile::Path section, ErrorChain* chain) : section_(std::move(section)), chain_(chain) {}

    std::optional<std::string> text(const profile::Path& key);
    std::optional<i32> number(const profile::Path& key);
    std::optional<std::vector<u16>> list(const profile::Path& key);

    /// Whether any read so far has failed. The chain then leads to the reason.
    bool failed() const { return failed_; }

private:
    profile::Path section_;
    ErrorChain* chain_;
    bool failed_ = false;
};

} // namespace lumaris::qortlib
