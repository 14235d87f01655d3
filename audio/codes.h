// The codes that the audio interface answers: 0 is success.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::audio {

enum class AudioCode : u16 {
    Ok = 0,
    AudioChunkUnreadable = 3201,
    NoAudioChunk = 3202, ///< or no data chunk of the number
    LevelsUnreadable = 3203,
    NoLevels = 3204,
    DataChunkUnusable = 3205,
    ReadFailed = 3207, ///< also a short read
    NoBufferMemory = 3208,
    StartPastEnd = 3209, ///< also a monitor run that got no signal
    EndPastEnd = 3210,
    SeekFailed = 3211,
    ProcessorFailed = 3212, ///< the program did not start, or another failure of the microcode
    MicrocodeEmpty = 3213,  ///< or no memory for it
    MicrocodeMissing = 3214,
    MicrocodeUnreadable = 3215,
    Unsupported = 3216, ///< an operation or a format that the engine does not take
    Busy = 3217,
    RegistrationFailed = 3218,
    WriteFailed = 3219,
    EventQueueFull = 3220,
    NoAdapter = 3224,
    InterruptNotSupported = 3225,
    NoDriver = 3226,
    DiskFull = 3227,
    IndexFull = 3228, ///< the normal end of a recording
    NeedsBothChannels = 3229,
    DeliveryStopped = 3230,
    NotForeground = 3231,
    DataFileFull = 3232,
    OtherMicrocode = 3233,
    MidiOnChannel0 = 3234,
    MidiOutputFailed = 3235, ///< a request or a write to the driver failed, or wrote less
    BadMidi = 3236,          ///< a record that is not one, or the write semaphore not had in time
    NoMidiMemory = 3237,     ///< no room for the scanner's work areas
    FileExists = 3301,
    FileNotFound = 3302,
    FileNotOpened = 3303,  ///< any other failure to open or create the annotation file, or its header
    NoFileMemory = 3304,   ///< also a save that ran out of memory
    NoChunkMemory = 3305,  ///< or a chunk part that is not usable
    ChunkNotRead = 3306,   ///< also a chunk whose directory entry or counts do not hold together
    DataFileFailed = 3307, ///< the data file could not be made or opened
    SaveFailed = 3308,
};

using lumaris::toNumber;

constexpr u16 toNumber(AudioCode code)
{
    return static_cast<u16>(code);
}

} // namespace lumaris::audio
