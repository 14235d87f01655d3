// The codes that the audio interface answers: 0 is success.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::audio {

enum class AudioCode : u16 {
    Ok = 0,
    FileExists = 3301,
    FileNotFound = 3302,
    FileNotOpened = 3303,  ///< any other failure to open or create the annotation file, or its header
    NoFileMemory = 3304,   ///< also a save that ran out of memory
    NoChunkMemory = 3305,  ///< or a chunk part that is not usable
    ChunkNotRead = 3306,   ///< also a chunk whose directory entry or counts do not hold together
    DataFileFailed = 3307, ///< the data file could not be made or opened
    SaveFailed = 3308,
};

constexpr u16 toNumber(AudioCode code)
{
    return static_cast<u16>(code);
}

} // namespace lumaris::audio
