// Sound as WAV files that a person can play: mono PCM, read at 8 or 16 bits, written at 16 bits.
// Neither is shared between threads.
#pragma once

#include "platform/kernel/types.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

namespace lumaris::audioadapter {

struct Sound {
    u32 rate = 0;
    u16 channels = 0;
    u16 bits = 0;
    /// Each sample at 16 bits, whatever the file held.
    std::vector<i16> samples;
};

/// Nothing for a file that is not PCM of 8 or 16 bits with its format before its data.
std::optional<Sound> readWave(const std::filesystem::path& file);

/// A mono 16-bit file whose header is kept current after every append, so that a run that is cut off
/// still leaves a file that plays. Each append is two writes of the host, unbuffered.
class WaveWriter {
public:
    WaveWriter(const std::filesystem::path& file, u32 rate);
    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool ok() const { return ok_; }
    void append(std::span<const i16> samples);

private:
    void writeAt(u64 offset, std::span<const u8> bytes);
    void writeHeader();

    int descriptor_ = -1;
    bool ok_ = false;
    u32 rate_;
    u32 samples_ = 0;
    std::vector<u8> bytes_;
};

} // namespace lumaris::audioadapter
