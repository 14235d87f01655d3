// How the object server reaches volumes that are not fixed. This is the one place where a mount
// manager comes in; without one, such volumes are simply not available.
//
// The server calls it on any thread, several at once, and holds nothing meanwhile.
#pragma once

#include "store/records.h"

#include <memory>
#include <stop_token>
#include <string>

namespace lumaris::server {

/// A volume stays mounted for as long as this lives.
class MountedVolume {
public:
    explicit MountedVolume(std::string root) : root_(std::move(root)) {}
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;
    virtual ~MountedVolume() = default;

    /// Without a backslash at its end, such as "E:".
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

class Mounter {
public:
    virtual ~Mounter() = default;

    /// Waits for as long as it takes. Null when the volume cannot be had, or soon after a stop request.
    virtual std::unique_ptr<MountedVolume> mount(const VolumeIdentity& volume,
                                                 const std::stop_token& stop) = 0;
};

class NoMounter final : public Mounter {
public:
    std::unique_ptr<MountedVolume> mount(const VolumeIdentity& /*volume*/,
                                         const std::stop_token& /*stop*/) override
    {
        return nullptr;
    }
};

} // namespace lumaris::server
