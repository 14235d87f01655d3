// MIDI annotations: their blocks are records of MIDI bytes that go to the audio device driver, not to the
// signal processor. The scanner reads a stretch of MIDI bytes and keeps what it would have set on the
// synthesizer (tempo, controllers, programs, pressure, pitch bend, sounding notes), so that a play from
// the middle can restore it first and a stop can silence what still sounds.
#pragma once

#include "platform/kernel/types.h"

#include <array>

namespace lumaris::audio {

struct AudioControlBlock;
struct Event;

inline constexpr u8 kMidiChannels = 16;
inline constexpr u8 kEndOfList = 255;
inline constexpr size_t kMidiNodes = 128;
/// The system-exclusive bytes that the scanner keeps of one message.
inline constexpr size_t kCollectedBytes = 256;

/// Bits of MidiState::parserFlags.
inline constexpr u16 kTempoSeen = 0x02;
inline constexpr u16 kDataPending = 0x04;
inline constexpr u16 kInsideExclusive = 0x08;
inline constexpr u16 kClockSeen = 0x20;
inline constexpr u16 kPauseOn = 0x40;
inline constexpr u16 kPauseOff = 0x80;

/// Bits of MidiState::modes, per channel.
inline constexpr u8 kOmniOff = 0x01;
inline constexpr u8 kOmniOn = 0x02;
inline constexpr u8 kMono = 0x04;
inline constexpr u8 kPoly = 0x08;
inline constexpr u8 kAllSoundOffSeen = 0x10;
inline constexpr u8 kAllNotesOffSeen = 0x20;

struct NoteNode {
    u8 next = kEndOfList;
    u8 note = 0;
    u8 channel = 0;
};

struct ControllerNode {
    u8 next = kEndOfList;
    u8 channel = 0;
    u8 controller = 0;
    u8 value = 0;
};

/// What the scanner knows of the stream so far. Make it usable with the reset flag of the first scan.
struct MidiState {
    u16 parserFlags = 0;
    u8 runningStatus = 0;
    u8 pendingData = 0;
    u16 tempo = 0;
    u8 tempoExtra = 0;
    std::array<u8, 2> clockSetting{};
    u16 clockDivisor = 0;
    u16 noteOnMask = 0;
    u16 programMask = 0;
    std::array<u8, kMidiChannels> programs{};
    u16 pressureMask = 0;
    std::array<u8, kMidiChannels> pressures{};
    /// The settings of own commands 3 and 6, each per channel.
    u16 valueMask = 0;
    std::array<u16, kMidiChannels> values{};
    u16 wideValueMask = 0;
    std::array<u16, kMidiChannels> wideValues{};
    u16 bendMask = 0;
    std::array<u16, kMidiChannels> bends{};
    u8 sounding = kEndOfList;
    u8 freeNotes = kEndOfList;
    u8 offsUnseen = kEndOfList; ///< notes switched off that were never seen switched on
    std::array<NoteNode, kMidiNodes> notes{};
    u8 controllers = kEndOfList;
    u8 freeControllers = kEndOfList;
    std::array<ControllerNode, kMidiNodes> controllerNodes{};
    std::array<u8, kMidiChannels> modes{};
    /// The system-exclusive message being read, from its F0.
    u16 collected = 0;
    std::array<u8, kCollectedBytes> message{};
};

/// Flags of MidiScan.
inline constexpr u8 kScanReset = 0x01;
inline constexpr u8 kScanFinish = 0x02;
inline constexpr u8 kScanNoteOffs = 0x08;

/// Answers of MidiScan.
inline constexpr u16 kScanDone = 0;
inline constexpr u16 kScanOutputFull = 4;

/// Reads the input into the state, copying to the output the system-exclusive messages that must be
/// sent again; with kScanFinish it then writes what restores the state (after note offs for every
/// sounding note with kScanNoteOffs). When the output is full it stops before the byte that needs the
/// room, answers kScanOutputFull and leaves the finishing out; `consumed` tells how far it came, so a
/// caller that has emptied the output goes on from there. Finishing leaves the state as it is.
u16 MidiScan(u8* output, u32 capacity, const u8* input, u32 length, u8 flags, MidiState& state, u32& written,
             u32* consumed = nullptr);

/// What MidiReadRecords read.
struct RecordsRead {
    u16 code = 0;
    u32 blocks = 0;
    u32 bytes = 0;
    u32 tooLarge = 0; ///< the size of a record that no buffer of the capacity could hold
};

/// Reads the records of the blocks from `first` to `last` into the buffer, whole or with their lengths
/// stripped, as many as fit; it stops at the end of the data.
RecordsRead MidiReadRecords(AudioControlBlock& block, u32 first, u32 last, u8* buffer, u32 capacity,
                            bool strip);

/// The steps of a MIDI channel: at prepare, at start and at every service, at the stop, and a volume
/// event sent as a message of the system's own.
u16 MidiPrefill(AudioControlBlock& block);
u16 MidiSendBlocks(AudioControlBlock& block, bool first);
u16 MidiStop(AudioControlBlock& block);
u16 MidiVolumeMessage(const Event& event);

} // namespace lumaris::audio
