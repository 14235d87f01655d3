// Sheets from a real scanner, or from any device that SANE reaches, in place of a simulator's tray: each
// sheet is one frame, scanned at the resolution and over the area that the driver set, as luminance.
// One thread at a time uses a source.
#pragma once

#include "outside/devices/simulator.h"

#include <memory>

namespace lumaris::devices {

/// The file of a device's directory that names its SANE device; without it the tray is used.
inline constexpr const char* kSaneFile = "sane";

enum class SaneOutcome : u8 { Frame, NoDocuments, Jammed, NotReady };

struct Area {
    u32 dpi = 0;
    u32 left = 0; ///< pels at that resolution, like the rest
    u32 top = 0;
    u32 width = 0;
    u32 length = 0;
    bool feeder = false;

    bool operator==(const Area&) const = default;
};

class SaneSource {
public:
    /// Nothing when the device cannot be opened.
    static std::unique_ptr<SaneSource> open(const std::string& device);
    ~SaneSource();
    SaneSource(const SaneSource&) = delete;
    SaneSource& operator=(const SaneSource&) = delete;

    /// One frame of the area, from the document feeder when the area says so and the device has one. The
    /// picture's top left pel is the area's; what the device could not scan of the area is missing.
    SaneOutcome scan(const Area& area, Picture& picture);

private:
    explicit SaneSource(void* handle) : handle_(handle) {}
    void* handle_;
    bool scanning_ = false;
    Area set_;
};

} // namespace lumaris::devices
