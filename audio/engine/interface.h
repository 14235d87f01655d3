// The audio programming interface: a program fills control blocks, alone or chained by `next`, and
// passes the first of a chain to prepare, start, update and release. The engine drives the adapter's two
// channels for them from a service thread of its own; the fields that a caller polls while a channel
// runs (state, error, position, buffered time) are atomic.
//
// The calling order: detect (audio/engine/adapter_access.h), open the file (audio/file/audio_file.h),
// fill the blocks, prepare, start, update while the state is not idle, update with a marker to stop,
// release, save after a recording, close. One thread of the program calls these at a time.
#pragma once

#include "audio/codes.h"
#include "audio/file/audio_file.h"

#include <atomic>
#include <vector>

namespace lumaris::audio {

enum class Operation : u8 { Play = 1, Record = 2, RecordWithOptions = 3, Monitor = 4 };

/// Bits of AudioControlBlock::setup; the values below the bit are whole values.
inline constexpr u8 kSetupFreeOnly = 3;
inline constexpr u8 kSetupAgain = 4;
inline constexpr u8 kSetupFromPosition = 0x02;

/// Bits of AudioControlBlock::requests.
inline constexpr u16 kRequestVolume = 0x01;
inline constexpr u16 kRequestRamp = 0x02;
inline constexpr u16 kRequestSecondRamp = 0x04;
inline constexpr u16 kRequestMix = 0x08;
inline constexpr u16 kRequestMarker = 0x10;
inline constexpr u16 kRequestTransfer = 0x20;
inline constexpr u16 kRequestHold = 0x40;
inline constexpr u16 kRequestResume = 0x80;

/// Bits of AudioControlBlock::options.
inline constexpr u16 kOptionMonitorSource = 0x0001;
inline constexpr u16 kOptionKeepLength = 0x0002;
inline constexpr u16 kOptionInterrupts = 0x0004;
inline constexpr u16 kOptionMonitorMaster = 0x0040;
inline constexpr u16 kOptionForeground = 0x0200;
inline constexpr u16 kOptionMidiProgram = 0x0400;

/// Bits of AudioControlBlock::eventOptions.
inline constexpr u8 kEventMarkerWaits = 0x01;
inline constexpr u8 kEventResetQueue = 0x02;
inline constexpr u8 kEventBothChannels = 0x08;

enum class BlockState : u8 { Idle = 0, Playing = 1, Recording = 2, Monitoring = 4 };

/// Buffered time when nothing more is to be read.
inline constexpr u32 kNothingMoreToRead = 0xFFFFFFFF;

struct PlayRange {
    u32 start = 0; ///< milliseconds
    u32 end = 0;
    PlayRange* next = nullptr;
};

struct AudioControlBlock;

/// Parts of a file that a prepare loads when they are not in memory, and frees again at release.
inline constexpr u8 kPartIndex = 0x01;     ///< the block index
inline constexpr u8 kPartLevels = 0x02;    ///< the level bytes
inline constexpr u8 kPartDataChunk = 0x04; ///< the data chunk's fixed part
inline constexpr u8 kPartDataFile = 0x08;  ///< the open data file
inline constexpr u8 kAllParts = kPartIndex | kPartLevels | kPartDataChunk | kPartDataFile;

/// What the engine keeps of a block between prepare and release.
struct EngineArea {
    size_t audioIndex = 0;
    size_t dataIndex = 0;
    size_t levelsIndex = 0;
    bool claimed = false;
    /// What this block loaded itself, and what stays loaded past its release (all of it after a
    /// recording, which the caller saves after the release).
    u8 loadedParts = 0;
    u8 stayingParts = 0;
    u16 quality = 0;
    u16 millisecondsPerBlock = 0;
    u16 bytesPerBlock = 0;
    u16 entrySize = 0;
    bool silenceFlag = false;
    u32 lastBlock = 0;
    u32 startBlock = 0;
    u32 endBlock = 0;
    u32 currentBlock = 0; ///< the next block to read or to write
    PlayRange* ranges = nullptr;
    u32 writePosition = 0;
    bool hasWritten = false;
    /// The host ring, in whole blocks. Playing: `available` blocks were read into it and `handed` of
    /// them went to the processor. Recording: `handed` blocks came from the processor and `available`
    /// of them went to the file.
    std::vector<u8> ownBuffer;
    u8* ring = nullptr;
    u32 ringBlocks = 0;
    u64 handed = 0;
    u64 available = 0;
    /// Playing: blocks that the processor got in all, straight at the prefill and through the ring.
    u64 sent = 0;
    u32 dropped = 0;
    std::vector<u8> silence;
    std::vector<u8> scratch;
    /// MIDI: the ring holds whole records from `midiTaken` to `midiFilled`, `midiRecords` of them; the
    /// blocks sent count as the driver's counter does.
    u32 midiTaken = 0;
    u32 midiFilled = 0;
    u32 midiRecords = 0;
    u16 midiSent = 0;
    bool midiRead = false;
    /// For a driver whose counter stops short of the end: services in a row that found nothing to send,
    /// and the counter as the last one read it.
    u32 midiEmptyPasses = 0;
    u16 midiLastCounter = 0;
    /// Monitor: the chain that the recording block mixes, and the updates in a row that found no mixed
    /// block waiting.
    AudioControlBlock* chain = nullptr;
    u32 monitorWaits = 0;
};

struct AudioControlBlock {
    u8 channel = 0;
    Operation operation = Operation::Play;
    u8 setup = 0;
    u8 qualityWanted = 0;
    u8 interruptLevel = 0;
    u8 inputSelection = 0;
    u16 portBase = 0;
    u16 requests = 0;
    u16 options = 0;
    AudioFile* file = nullptr;
    u16 chunkNumber = 0;
    u32 start = 0; ///< milliseconds
    u32 end = 0;   ///< milliseconds; 0 to the last block
    u32 bufferSize = 0;
    u8* buffer = nullptr;
    u16 bufferType = 0;
    u8 eventOptions = 0;
    u8 volumeLevel = 0;
    u16 rampLevel = 0;
    u32 rampStart = 0;
    u32 rampEnd = 0;
    u16 secondRampLevel = 0;
    u32 secondRampStart = 0;
    u32 secondRampEnd = 0;
    u8 mixLevel = 0;
    u8 mixDirection = 0;
    u32 mixStart = 0;
    u32 mixEnd = 0;
    u32 markerTime = 0;
    u32 transferLimit = 0;
    AudioControlBlock* next = nullptr;
    PlayRange* playRanges = nullptr;
    const char* microcodeDirectory = nullptr;

    std::atomic<u32> position{0};
    std::atomic<BlockState> state{BlockState::Idle};
    std::atomic<u16> error{0};
    u16 nextResult = 0;
    std::atomic<u32> bufferedTime{0};
    u16 saveMask = 0;
    EngineArea engine;
};

u16 AudPrepare(AudioControlBlock& first);
u16 AudStart(AudioControlBlock& first);
u16 AudUpdate(AudioControlBlock& block);
u16 AudRelease(AudioControlBlock& first);

} // namespace lumaris::audio
