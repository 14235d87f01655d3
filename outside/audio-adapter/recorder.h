// AUDREC's work: a WAV file recorded through the audio interface into a new annotation, which is the only
// way to make one. The adapter takes the sound from its input file, so the note is the WAV file's, block
// for block.
#pragma once

#include "audio/codes.h"

#include <string>

namespace lumaris::audioadapter {

struct Recording {
    u16 code = 0;        ///< of the interface, or of the open or the save
    std::string problem; ///< for a person, when the input does not fit
};

/// Records `input` (a path of the machine's files) into `base`._AU at the quality, and saves it when
/// the recording ended normally.
Recording recordAnnotation(const std::string& input, const std::string& base, u16 quality);

/// Mixes the annotations `first`._AU and `second`._AU, both of quality 1, block for block into the new
/// annotation `base`._AU through the adapter's monitor, and saves it. It is as long as the longer one.
Recording mixAnnotations(const std::string& first, const std::string& second, const std::string& base);

} // namespace lumaris::audioadapter
