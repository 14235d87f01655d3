// The host's sound device, through which the audio adapter lets a person hear what it plays, and from
// which it records when told to. Both directions drop what the device cannot take or give at once: the
// adapter keeps the machine's time, which may run faster than the host's. A device that cannot be
// opened is noted once in the adapter's log and left alone; the adapter's WAV files do not depend on it.
//
// Used under the adapter's lock only.
#pragma once

#include "platform/kernel/types.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumaris::audioadapter {

/// The level words that shape what the host hears: the volume, the ramp's target, and the mix, which
/// sets the balance between the left and the right.
struct HostLevels {
    u16 volume = 16384;
    u16 target = 32767;
    u16 mix = 16384;
};

class HostSound {
public:
    /// `device` is an ALSA device name; empty for none. `log` is the adapter's directory.
    HostSound(std::string device, std::filesystem::path log);
    ~HostSound();
    HostSound(const HostSound&) = delete;
    HostSound& operator=(const HostSound&) = delete;

    /// Stereo samples at `rate` from mono ones: scaled by the volume and the target, where 16384 and
    /// 32767 leave a sample as it is, and spread by the mix: 0 the left alone, 32767 the right, 16384 both
    /// in full.
    static std::vector<i16> shaped(std::span<const i16> samples, const HostLevels& levels);

    void play(std::span<const i16> samples, u32 rate, const HostLevels& levels);
    /// Fills `samples` with what the host's input has at `rate`, and silence for what it has not yet.
    void record(std::span<i16> samples, u32 rate);

private:
    struct Stream;
    bool open(Stream& stream, bool capture, u32 rate);
    void close(Stream& stream);

    const std::string device_;
    const std::filesystem::path log_;
    bool failed_ = false;
    std::unique_ptr<Stream> output_;
    std::unique_ptr<Stream> input_;
};

} // namespace lumaris::audioadapter
