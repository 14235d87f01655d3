// The MIDI stream scanner.
#include "audio/engine/driver_interface.h"
#include "audio/engine/midi.h"

#include <algorithm>

namespace lumaris::audio {
namespace {

constexpr u8 kNoteOff = 0x80;
constexpr u8 kNoteOn = 0x90;
constexpr u8 kControl = 0xB0;
constexpr u8 kProgram = 0xC0;
constexpr u8 kPressure = 0xD0;
constexpr u8 kBend = 0xE0;
constexpr u8 kExclusive = 0xF0;
constexpr u8 kTimeCode = 0xF1;
constexpr u8 kSongPosition = 0xF2;
constexpr u8 kSongSelect = 0xF3;
constexpr u8 kExclusiveEnd = 0xF7;
constexpr u8 kClock = 0xF8;

constexpr u8 kAllSoundOff = 120;
constexpr u8 kResetControllers = 121;
constexpr u8 kAllNotesOff = 123;
constexpr u8 kOmniOffController = 124;
constexpr u8 kOmniOnController = 125;
constexpr u8 kMonoController = 126;
constexpr u8 kPolyController = 127;

constexpr u8 kPauseGroup = 2;
constexpr u8 kPauseCommand = 1;
constexpr u8 kSettingsGroup = 3;
constexpr u8 kClockCommand = 1;
constexpr u8 kTempoCommand = 2;
constexpr u8 kValueCommand = 3;
constexpr u8 kWideValueCommand = 6;
constexpr u8 kCopiedGroups = 6;

constexpr u16 kResetTempo = 1200;
constexpr u16 kResetDivisor = 96;

u16 bit(u8 channel)
{
    return static_cast<u16>(1U << channel);
}

// Both pools start as one chain through the whole array, 0 to 1 and on to 127, whose next is
// kEndOfList. A default MidiState has empty free lists, so no note or controller could be kept
// before this has run. The tempo, divisor and values set here are never sent by themselves: finish
// goes by the flags and masks, which start clear.
void reset(MidiState& state)
{
    state = MidiState{};
    state.tempo = kResetTempo;
    state.clockDivisor = kResetDivisor;
    state.values.fill(0xFFFF);
    for (size_t n = 0; n < kMidiNodes; ++n) {
        state.notes[n].next = n + 1 < kMidiNodes ? static_cast<u8>(n + 1) : kEndOfList;
        state.controllerNodes[n].next = state.notes[n].next;
    }
    state.freeNotes = 0;
    state.freeControllers = 0;
}

/// Takes a node of the free list onto the head of `list`; false when none is free.
bool pushNote(MidiState& state, u8& list, u8 note, u8 channel)
{
    const u8 node = state.freeNotes;
    if (node == kEndOfList)
        return false;
    state.freeNotes = state.notes[node].next;
    // The old head becomes the new node's next before `list` moves, so the newest note stands
    // first.
    state.notes[node] = {list, note, channel};
    list = node;
    return true;
}

// Frees the newest sounding node with this note and channel. A note struck twice has two nodes and
// needs two offs. An off that matches nothing is kept in offsUnseen, or dropped when no node is
// free.
void noteOff(MidiState& state, u8 note, u8 channel)
{
    // The walk holds the address of the index that leads to the node, so the head and a node
    // further down are unlinked by the same assignment.
    for (u8* link = &state.sounding; *link != kEndOfList; link = &state.notes[*link].next) {
        NoteNode& node = state.notes[*link];
        if (node.note == note && node.channel == channel) {
            // The index is saved first, because the assignment below overwrites the very byte that
            // names the node.
            const u8 freed = *link;
            *link = node.next;
            node.next = state.freeNotes;
            state.freeNotes = freed;
            return;
        }
    }
    static_cast<void>(pushNote(state, state.offsUnseen, note, channel));
}

// The mode messages named in the cases take no node and leave at most a bit in `modes`. Any other
// controller has one node for its channel, overwritten in place, so that finish sends only its
// last value.
void controlChange(MidiState& state, u8 channel, u8 controller, u8 value)
{
    u8& mode = state.modes[channel];
    switch (controller) {
    case kAllSoundOff:
        mode |= kAllSoundOffSeen;
        return;
    case kResetControllers:
        return;
    case kAllNotesOff:
        mode |= kAllNotesOffSeen;
        return;
    case kOmniOffController:
    case kOmniOnController:
        // Omni off and omni on exclude each other, so both bits are cleared before the new one is
        // set; mono and poly below work alike.
        mode = static_cast<u8>((mode & ~(kOmniOff | kOmniOn)) |
                               (controller == kOmniOffController ? kOmniOff : kOmniOn));
        return;
    case kMonoController:
    case kPolyController:
        mode = static_cast<u8>((mode & ~(kMono | kPoly)) | (controller == kMonoController ? kMono : kPoly));
        return;
    default:
        break;
    }
    for (u8 at = state.controllers; at != kEndOfList; at = state.controllerNodes[at].next) {
        ControllerNode& node = state.controllerNodes[at];
        if (node.channel == channel && node.controller == controller) {
            node.value = value;
            return;
        }
    }
    // With all 128 nodes in use a new controller is dropped, while those already listed still take
    // new values.
    const u8 node = state.freeControllers;
    if (node == kEndOfList)
        return;
    state.freeControllers = state.controllerNodes[node].next;
    state.controllerNodes[node] = {state.controllers, channel, controller, value};
    state.controllers = node;
}

// True for the statuses 80 to BF, E0 to EF and F2. Status 0, which stands for no running status,
// gives false, so dataByte does not wait for a second byte that belongs to nothing.
bool twoDataBytes(u8 status)
{
    return (status >= kNoteOff && status < kProgram) || (status >= kBend && status < kExclusive) ||
           status == kSongPosition;
}

// Called by dataByte once both data bytes are there. The status is left in runningStatus, so a
// further pair of data bytes without a status is one more message of the same kind.
void completeMessage(MidiState& state, u8 first, u8 second)
{
    const u8 status = state.runningStatus;
    const u8 channel = status & 0x0F;
    switch (status & 0xF0) {
    case kNoteOn:
        // In MIDI a note on with velocity 0 is a note off: 90 3C 00 releases note 60 on channel 0.
        if (second > 0) {
            state.noteOnMask |= bit(channel);
            static_cast<void>(pushNote(state, state.sounding, first, channel));
            return;
        }
        noteOff(state, first, channel);
        return;
    case kNoteOff:
        noteOff(state, first, channel);
        return;
    case kControl:
        controlChange(state, channel, first, second);
        return;
    case kBend:
        state.bendMask |= bit(channel);
        // The low seven bits come first: data bytes 00 40 give 64 * 128 + 0 = 8192, the centre.
        // finish splits the value at the same bit.
        state.bends[channel] = static_cast<u16>(second * 128 + first);
        return;
    default:
        return; // polyphonic pressure and the song position keep nothing
    }
}

// The first of two data bytes waits in the state, so its partner may come in a later scan. A
// status byte in between clears kDataPending, and the half message is lost.
void dataByte(MidiState& state, u8 byte)
{
    const u8 status = state.runningStatus;
    if (twoDataBytes(status)) {
        if (!(state.parserFlags & kDataPending)) {
            state.parserFlags |= kDataPending;
            state.pendingData = byte;
            return;
        }
        state.parserFlags &= ~kDataPending;
        completeMessage(state, state.pendingData, byte);
        return;
    }
    const u8 channel = status & 0x0F;
    if ((status & 0xF0) == kProgram) {
        state.programMask |= bit(channel);
        state.programs[channel] = byte;
    } else if ((status & 0xF0) == kPressure) {
        state.pressureMask |= bit(channel);
        state.pressures[channel] = byte;
    } else if (status != kTimeCode && status != kSongSelect) {
        // Nothing running takes this byte. Status 0 makes the data bytes that follow fall through
        // to here as well, until a new status comes.
        state.runningStatus = 0;
    }
}

// The maker's bytes start at 1, behind the F0. The length is tested first because bytes of an
// earlier, longer message may still lie behind `collected`.
bool isOwn(const MidiState& state)
{
    return state.collected >= 1 + kOwnMaker.size() &&
           std::equal(kOwnMaker.begin(), kOwnMaker.end(), state.message.begin() + 1);
}

/// The message's bytes from the group on; 0 for those the message lacks.
u8 ownByte(const MidiState& state, size_t at)
{
    const size_t index = 1 + kOwnMaker.size() + at;
    return index < state.collected ? state.message[index] : 0;
}

/// What an own message sets. True when it is to be sent on as it is.
bool takeOwn(MidiState& state)
{
    const u8 group = ownByte(state, 0);
    const u8 command = ownByte(state, 1);
    const u8 a = ownByte(state, 2);
    const u8 b = ownByte(state, 3);
    const u8 c = ownByte(state, 4);
    if (group == kPauseGroup) {
        // The two pause bits exclude each other. With neither set no pause message was seen, and
        // finish sends none.
        if (command == kPauseCommand && a == 1)
            state.parserFlags = static_cast<u16>((state.parserFlags & ~(kPauseOn | kPauseOff)) |
                                                 (b != 0 ? kPauseOn : kPauseOff));
        return false;
    }
    // Groups from 6 up are sent on, as are unknown commands of group 3; groups 0, 1, 4 and 5 are
    // dropped without effect.
    if (group >= kCopiedGroups)
        return true;
    if (group != kSettingsGroup)
        return false;
    switch (command) {
    case kClockCommand:
        state.parserFlags |= kClockSeen;
        state.clockSetting = {a, b};
        // Steps of 24: b = 0 gives 24, b = 3 gives 96, the same as after a reset, and b = 63 gives
        // 1536. From 64 up it is 24 again.
        state.clockDivisor = b > 63 ? 24 : static_cast<u16>((b & 63) * 24 + 24);
        return false;
    case kTempoCommand:
        state.parserFlags |= kTempoSeen;
        // Two halves of seven bits, the low one first: 48 and 9 give 9 * 128 + 48 = 1200. finish
        // must take the tempo apart in the same order.
        state.tempo = static_cast<u16>(b * 128 + a);
        state.tempoExtra = c;
        return false;
    case kValueCommand:
        // The channel is a data byte and may name no channel at all.
        if (a < kMidiChannels) {
            state.valueMask |= bit(a);
            // Here the high half comes before the low one, the reverse of the tempo, and finish
            // writes it back that way.
            state.values[a] = static_cast<u16>(b * 128 + c);
        }
        return false;
    case kWideValueCommand:
        if (a < kMidiChannels) {
            state.wideValueMask |= bit(a);
            // The upper byte weighs 256 and not 128: b = 5 and c = 2 give 517. finish therefore
            // splits this value at eight bits.
            state.wideValues[a] = static_cast<u16>(c * 256 + b);
        }
        return false;
    default:
        return true;
    }
}

// Writes into the caller's buffer, which it does not own. used_ must never pass capacity_, or the
// subtraction in `fits` would wrap and let everything through.
class Output {
public:
    Output(u8* bytes, u32 capacity) : bytes_(bytes), capacity_(capacity) {}

    bool fits(u32 count) const { return capacity_ - used_ >= count; }

    /// False, writing nothing, when the bytes do not fit.
    bool put(std::initializer_list<u8> message)
    {
        if (!fits(static_cast<u32>(message.size())))
            return false;
        for (const u8 byte : message)
            bytes_[used_++] = byte;
        return true;
    }

    // Tests nothing itself: the caller must have asked `fits` for the whole count.
    void putRun(const u8* from, u32 count)
    {
        std::copy(from, from + count, bytes_ + used_);
        used_ += count;
    }

    u32 used() const { return used_; }
    // Takes back what was written after `used`; the bytes stay in the buffer but no longer count.
    void cutTo(u32 used) { used_ = used; }

private:
    u8* bytes_;
    u32 capacity_;
    u32 used_ = 0;
};

// Ten bytes, written whole or not at all. The data bytes must stay below 128, since a higher one
// would be read as a status and end the message early.
bool putOwn(Output& out, u8 group, u8 command, u8 a, u8 b, u8 c)
{
    return out.put(
        {kExclusive, kOwnMaker[0], kOwnMaker[1], kOwnMaker[2], group, command, a, b, c, kExclusiveEnd});
}

/// The messages that bring a synthesizer to the state; false when the output cannot hold them all.
bool finish(const MidiState& state, u8 flags, Output& out)
{
    // Each sounding node gets its own note off with a full status byte, so a note struck twice is
    // released twice.
    if (flags & kScanNoteOffs)
        for (u8 at = state.sounding; at != kEndOfList; at = state.notes[at].next)
            if (!out.put({static_cast<u8>(kNoteOff | state.notes[at].channel), state.notes[at].note, 0}))
                return false;
    if (state.parserFlags & kTempoSeen && !putOwn(out, kSettingsGroup, kTempoCommand, state.tempo & 127,
                                                  static_cast<u8>(state.tempo >> 7), state.tempoExtra))
        return false;
    if (state.parserFlags & kClockSeen &&
        !putOwn(out, kSettingsGroup, kClockCommand, state.clockSetting[0], state.clockSetting[1], 0))
        return false;
    if (state.parserFlags & (kPauseOn | kPauseOff) &&
        !putOwn(out, kPauseGroup, kPauseCommand, 1, state.parserFlags & kPauseOn ? 1 : 0, 0))
        return false;
    for (u8 at = state.controllers; at != kEndOfList; at = state.controllerNodes[at].next) {
        const ControllerNode& node = state.controllerNodes[at];
        if (!out.put({static_cast<u8>(kControl | node.channel), node.controller, node.value}))
            return false;
    }
    for (u8 channel = 0; channel < kMidiChannels; ++channel) {
        const u16 mask = bit(channel);
        const u16 value = state.values[channel];
        const u16 wide = state.wideValues[channel];
        const u16 bend = state.bends[channel];
        // A setting whose bit is clear counts as done, and the && chain stops at the first message
        // that does not fit.
        const bool all =
            (!(state.valueMask & mask) ||
             putOwn(out, kSettingsGroup, kValueCommand, channel, (value >> 7) & 127, value & 127)) &&
            (!(state.wideValueMask & mask) || putOwn(out, kSettingsGroup, kWideValueCommand, channel,
                                                     wide & 0xFF, static_cast<u8>(wide >> 8))) &&
            (!(state.programMask & mask) ||
             out.put({static_cast<u8>(kProgram | channel), state.programs[channel]})) &&
            (!(state.pressureMask & mask) ||
             out.put({static_cast<u8>(kPressure | channel), state.pressures[channel]})) &&
            (!(state.bendMask & mask) ||
             out.put({static_cast<u8>(kBend | channel), static_cast<u8>(bend & 127),
                      static_cast<u8>(bend >> 7)})) &&
            (!(state.modes[channel] & kMono) ||
             out.put({static_cast<u8>(kControl | channel), kMonoController, 0})) &&
            (!(state.modes[channel] & kPoly) ||
             out.put({static_cast<u8>(kControl | channel), kPolyController, 0}));
        if (!all)
            return false;
    }
    return true;
}

} // namespace

// Running status, a pending data byte and a half-read exclusive message live in the state, so the
// input may be cut anywhere between calls. Only the first call of a stream may carry kScanReset:
// given again after kScanOutputFull, it would wipe the message that waits for room.
u16 MidiScan(u8* output, u32 capacity, const u8* input, u32 length, u8 flags, MidiState& state, u32& written,
             u32* consumed)
{
    if (flags & kScanReset)
        reset(state);
    Output out{output, capacity};
    u32 at = 0;
    u16 result = kScanDone;
    for (; at < length; ++at) {
        const u8 byte = input[at];
        // Timing clocks may stand between any two bytes, even inside a message, so they are
        // skipped before they can touch the running status or a message being collected.
        if (byte == kClock)
            continue;
        if (byte == kExclusive) {
            state.parserFlags = static_cast<u16>((state.parserFlags | kInsideExclusive) & ~kDataPending);
            state.message[0] = byte;
            state.collected = 1;
            continue;
        }
        if (state.parserFlags & kInsideExclusive) {
            if (byte < 0x80) {
                // Bytes beyond the 256th are read but not kept, which holds the writes inside the
                // array.
                if (state.collected < kCollectedBytes)
                    state.message[state.collected++] = byte;
                continue;
            }
            if (byte == kExclusiveEnd) {
                const bool own = isOwn(state);
                // A message of the system's own that sets the state is kept, not sent; the others go on.
                if (!own || takeOwn(state)) {
                    // The extra byte is the F7, which is never stored, so 257 bytes of room are
                    // enough for any message. takeOwn may run a second time for the same message;
                    // it sets nothing when it answers true, so that changes nothing.
                    if (!out.fits(state.collected + 1U)) {
                        // The end is read again once the caller has made room.
                        result = kScanOutputFull;
                        break;
                    }
                    out.putRun(state.message.data(), state.collected);
                    out.put({kExclusiveEnd});
                }
                // Not reached after the break above: the flag and the collected bytes then stay,
                // and the F7 read again still finds its message.
                state.parserFlags &= ~kInsideExclusive;
                state.collected = 0;
                continue;
            }
            // Another status byte breaks the message off. Nothing of it is sent or set, and the
            // byte is then handled as a status below.
            state.parserFlags &= ~kInsideExclusive;
            state.collected = 0;
        }
        if (byte >= 0x80) {
            state.runningStatus = byte;
            state.parserFlags &= ~kDataPending;
            continue;
        }
        dataByte(state, byte);
    }
    // This equals the length even when only the finishing lacks room; the caller then comes again
    // with kScanFinish and no input left.
    if (consumed)
        *consumed = at;
    // The finishing goes whole or not at all, so that a caller can give it an emptied output.
    const u32 beforeFinishing = out.used();
    if (result == kScanDone && flags & kScanFinish && !finish(state, flags, out)) {
        out.cutTo(beforeFinishing);
        result = kScanOutputFull;
    }
    written = out.used();
    return result;
}

} // namespace lumaris::audio
