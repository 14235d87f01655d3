// The signal processor's programs that the audio adapter runs: one file for each load mode. A file is a
// header that the loader skips, then the program's words; the adapter looks only at the first two, the
// signature that says a program of its own was loaded and the mode, which tells it the buffer layout.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace lumaris::audioadapter {

inline constexpr u16 kProgramSignature = 0x4C41;
inline constexpr size_t kMicrocodeHeaderSize = 81;

/// The modes whose programs play and record in eight buffers of 50 ms.
inline constexpr u16 kFastPlayMode = 7;
inline constexpr u16 kFastRecordMode = 8;

struct MicrocodeFile {
    u16 mode;
    std::string_view name;
};

inline constexpr std::array<MicrocodeFile, 6> kMicrocodeFiles{{{1, "ZELAUDR.DSP"},
                                                               {2, "ZELAUDM.DSP"},
                                                               {5, "ZELAUDP.DSP"},
                                                               {6, "ZELAUDS.DSP"},
                                                               {kFastPlayMode, "ZELAUDF.DSP"},
                                                               {kFastRecordMode, "ZELAUDG.DSP"}}};

std::vector<u8> microcodeImage(u16 mode);
/// The six files into `directory`, which must exist. False when one could not be written.
bool writeMicrocode(const std::filesystem::path& directory);

} // namespace lumaris::audioadapter
