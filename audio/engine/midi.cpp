// MIDI annotations through the audio device driver: the restore at a start in the middle, the blocks,
// the silencing stop, and volume events as messages of the system's own.
#include "audio/engine/midi.h"

#include "audio/engine/engine_state.h"
#include "audio/engine/port_access.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <memory>
#include <new>

namespace lumaris::audio {
namespace {

// A record begins with its own length in four bytes, low byte first, and that length counts the
// four bytes too: 4 is a valid record with no MIDI data in it.
constexpr u32 kRecordHeader = 4;
constexpr u32 kLongestRecord = 10000;
// Larger than the longest valid record, so with this buffer a scan always gets at least one record
// per read as long as the data goes on.
constexpr u32 kInputArea = 65535;
constexpr u32 kPassesPerService = 4;
// Blocks sent beyond the driver's counter at which a service stops sending.
constexpr u16 kMostAhead = 4;
constexpr u32 kEmptyPassesBeforeFallback = 10;
constexpr kernel::Milliseconds kStopWriteWait = 4000;
constexpr kernel::Milliseconds kDrainPoll = 100;
constexpr u32 kDrainPolls = 30;
constexpr kernel::Milliseconds kBeforeSilence = 100;
constexpr u8 kControl = 0xB0;
constexpr u8 kAllNotesOff = 123;
constexpr u16 kFullScale = 32767;
// Level per percent: 50 gives 16350 and 99 gives 32373; from 100 on, kFullScale is used instead,
// since 100 steps would give just 32700.
constexpr u16 kPercentStep = 327;
constexpr u32 kLongestRamp = 65535;

u16 midiFailed()
{
    return toNumber(AudioCode::MidiOutputFailed);
}

bool validLength(u32 length)
{
    return length >= kRecordHeader && length <= kLongestRecord;
}

u32 readLength(const u8* bytes)
{
    return u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16 | u32{bytes[3]} << 24;
}

u32 ringBytes(const EngineArea& area)
{
    return area.ringBlocks * area.bytesPerBlock;
}

// A reference to the shared counter itself, so an assignment through it moves the driver's count.
// The engine's pointer must be set before this is called.
std::atomic<u16>& driverCounter()
{
    return *engine().blockCounter.load();
}

// A missing driver and a refused request both come back as MidiOutputFailed. `answer` is written
// on success alone, so a caller's variable keeps its old value after a failure.
u16 command(DriverCommand which, u16* answer = nullptr)
{
    if (!engine().driver)
        return midiFailed();
    DriverRecord record{.command = which};
    if (driverRequest(record) != 0)
        return midiFailed();
    if (answer)
        *answer = record.value;
    return 0;
}

/// An ordinary write of all the bytes.
u16 writeAll(const u8* bytes, u32 count)
{
    if (count == 0)
        return 0;
    // This write is synchronous and does not touch midiWrite; a short count is treated as a
    // failure.
    const kernel::Transfer written = engine().driver->write({bytes, count});
    return written && written.count == count ? 0 : midiFailed();
}

/// Sends what the scan of blocks 0 to `last` gives, through the ring: with `noteOffs`, the note offs of
/// what sounds at its end first, then what restores the state there.
u16 scanAndWrite(AudioControlBlock& block, u32 last, bool noteOffs)
{
    EngineArea& area = block.engine;
    const std::unique_ptr<MidiState> state{new (std::nothrow) MidiState};
    const std::unique_ptr<u8[]> input{new (std::nothrow) u8[kInputArea]};
    if (!state || !input)
        return toNumber(AudioCode::NoMidiMemory);
    // The ring doubles as the output area here, which destroys any records in it. Callers
    // therefore scan before they fill the ring, or drop its records afterwards.
    u8* const output = area.ring;
    const u32 capacity = ringBytes(area);
    const u8 extra = noteOffs ? kScanNoteOffs : 0;
    // The reset goes with the first scan call alone, since `flags` falls back to `extra` after it.
    // If no block could be read, the finishing call below still carries the reset.
    u8 flags = kScanReset | extra;
    u32 used = 0;
    const auto flush = [&] {
        const u16 code = writeAll(output, used);
        used = 0;
        return code;
    };
    for (u32 from = 0; from <= last;) {
        // Stripped records lie back to back without their length fields, so the scan sees one
        // continuous run of MIDI bytes.
        const RecordsRead read = MidiReadRecords(block, from, last, input.get(), kInputArea, true);
        if (read.code != 0)
            return read.code;
        // The data may end before `last`; without this exit `from` would stand still and the loop
        // would never end.
        if (read.blocks == 0)
            break;
        from += read.blocks;
        for (u32 at = 0; at < read.bytes;) {
            u32 written = 0;
            u32 consumed = 0;
            const u16 scanned = MidiScan(output + used, capacity - used, input.get() + at, read.bytes - at,
                                         flags, *state, written, &consumed);
            flags = extra;
            used += written;
            at += consumed;
            if (scanned == kScanOutputFull) {
                // Nothing at all fits into an empty ring: what is left of these records is dropped.
                if (used == 0)
                    break;
                if (const u16 code = flush(); code != 0)
                    return code;
            }
        }
    }
    u32 written = 0;
    // If the closing output does not fit behind what is waiting, the flush sends just the `used`
    // bytes counted so far, and the finish runs again from the start of the emptied ring.
    if (MidiScan(output + used, capacity - used, nullptr, 0, flags | kScanFinish, *state, written) ==
        kScanOutputFull) {
        if (const u16 code = flush(); code != 0)
            return code;
        static_cast<void>(MidiScan(output, capacity, nullptr, 0, flags | kScanFinish, *state, written));
    }
    used += written;
    return flush();
}

/// Refills the emptied ring with whole records from the current block on, the next play range's when
/// the current one has been read.
u16 refillRing(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    // Cleared before the end check, so that a call past the last block leaves midiRecords at 0,
    // which allRead and nextRecord take as an empty ring.
    area.midiTaken = area.midiFilled = area.midiRecords = 0;
    if (area.currentBlock > area.endBlock)
        return 0;
    const RecordsRead read =
        MidiReadRecords(block, area.currentBlock, area.endBlock, area.ring, ringBytes(area), false);
    if (read.code != 0)
        return read.code;
    if (read.tooLarge != 0)
        return toNumber(AudioCode::NoBufferMemory);
    // The data ends before the range does: nothing more to read.
    area.currentBlock = read.blocks == 0 ? area.endBlock + 1 : area.currentBlock + read.blocks;
    area.midiFilled = read.bytes;
    area.midiRecords = read.blocks;
    // Stays true once a record was read, even after the ring has emptied; MidiStop uses it to
    // decide whether there is anything to scan.
    area.midiRead = area.midiRead || read.blocks > 0;
    return 0;
}

bool allRead(const AudioControlBlock& block)
{
    const EngineArea& area = block.engine;
    return area.currentBlock > area.endBlock && area.midiRecords == 0;
}

void updateMidiBufferedTime(AudioControlBlock& block)
{
    const EngineArea& area = block.engine;
    // One second's worth of records is held back from the reported time. With 40 ms blocks that is
    // 25 records: 60 in the ring report 35 * 40 = 1400 ms, and 25 or fewer report 0.
    const u32 perSecond = 1000 / area.millisecondsPerBlock;
    block.bufferedTime =
        allRead(block) && !area.ranges
            ? kNothingMoreToRead
            : (area.midiRecords > perSecond ? area.midiRecords - perSecond : 0) * area.millisecondsPerBlock;
}

/// The next record of the ring, read again when it has run empty.
u16 nextRecord(AudioControlBlock& block, const u8*& record)
{
    EngineArea& area = block.engine;
    record = nullptr;
    // While the channel is held this succeeds with a null record, the same answer as for a range
    // that has run out, and the ring keeps its place.
    if (engine().channels[block.channel].held)
        return 0;
    if (area.midiRecords == 0)
        if (const u16 code = refillRing(block); code != 0)
            return code;
    if (area.midiRecords == 0)
        return 0;
    // Points into the ring and stays good until the next refill, which happens only after
    // midiRecords has dropped to 0.
    record = area.ring + area.midiTaken;
    return 0;
}

/// The next play range, from whose start the counters go on: blocks of the old range that are still
/// being played count in it, which at most ends the range that much earlier on the driver's drained
/// output.
u16 nextRange(AudioControlBlock& block)
{
    if (const u16 code = takeNextRange(block); code != 0)
        return code;
    EngineArea& area = block.engine;
    // The driver counts in 16 bits, so the block number is cut to the same width. Setting all
    // three counters alike makes the lead zero: a range from block 30 goes on with 30 sent and 30
    // counted.
    const auto start = static_cast<u16>(area.currentBlock);
    driverCounter() = start;
    area.midiSent = start;
    area.midiLastCounter = start;
    return 0;
}

u16 scaled(u16 level)
{
    return level < 100 ? static_cast<u16>(level * kPercentStep) : kFullScale;
}

} // namespace

// Reads whole records from `first` on until the range, the data or the buffer ends. Reaching an
// end is no error: `code` stays 0 and `blocks` tells how far it got, so the caller continues at
// `first + blocks`. With `code` set, the callers here drop what was read before the failure.
RecordsRead MidiReadRecords(AudioControlBlock& block, u32 first, u32 last, u8* buffer, u32 capacity,
                            bool strip)
{
    RecordsRead read;
    const u32 dataEnd = audioChunk(block.file->chunks[block.engine.audioIndex]).dataEnd;
    for (u32 number = first; number <= last; ++number) {
        const u32 offset = indexEntry(block, number);
        u8 header[kRecordHeader];
        // The offset is compared first because the subtraction is unsigned and would wrap for an
        // offset past the end.
        if (offset >= dataEnd || dataEnd - offset < kRecordHeader)
            break;
        const kernel::Transfer got = block.file->data.readAt(offset, header);
        if (!got || got.count != kRecordHeader) {
            read.code = toNumber(AudioCode::ReadFailed);
            break;
        }
        const u32 length = readLength(header);
        if (!validLength(length)) {
            read.code = toNumber(AudioCode::BadMidi);
            break;
        }
        // A record that the end of the data cuts off counts as the end, not as bad MIDI.
        if (dataEnd - offset < length)
            break;
        const u32 size = strip ? length - kRecordHeader : length;
        // `bytes` never exceeds `capacity`, so the subtraction cannot wrap. With 1000 bytes and
        // records of 400, two are read and the third is left for the next call; `tooLarge` is set
        // only if the very first record exceeds the whole buffer.
        if (capacity - read.bytes < size) {
            if (read.blocks == 0 && capacity < size)
                read.tooLarge = size;
            break;
        }
        const u32 from = strip ? offset + kRecordHeader : offset;
        const kernel::Transfer body = block.file->data.readAt(from, {buffer + read.bytes, size});
        if (!body || body.count != size) {
            read.code = toNumber(AudioCode::ReadFailed);
            break;
        }
        read.bytes += size;
        ++read.blocks;
    }
    return read;
}

u16 MidiPrefill(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    area.midiTaken = area.midiFilled = area.midiRecords = 0;
    area.midiRead = false;
    area.midiEmptyPasses = 0;
    // The driver is reset before the restore below, so that the restored state is not lost to the
    // reset.
    if (const u16 code = command(DriverCommand::ResetMidi); code != 0)
        return code;
    // A start in the middle first sends the state that blocks 0 to startBlock - 1 leave behind,
    // without note offs. The check also keeps the subtraction from wrapping at block 0.
    if (area.startBlock > 0)
        if (const u16 code = scanAndWrite(block, area.startBlock - 1, false); code != 0)
            return code;
    // Must follow the restore, which used the ring as its output area.
    if (const u16 code = refillRing(block); code != 0)
        return code;
    updateMidiBufferedTime(block);
    Engine& e = engine();
    e.channels[block.channel].playPrefilled = true;
    countActive(block.channel);
    // The service is registered only by the first active channel, and only if it is not running
    // yet.
    if (e.activeCount == 1 && !e.running) {
        e.waitTime = 100;
        return AudRegister();
    }
    return 0;
}

// Sends up to four records per service, one asynchronous write at a time, then checks whether the
// range has ended. midiWrite is held from the request until the write completes, so a refill in
// nextRecord cannot overwrite ring bytes that an earlier write is still reading.
u16 MidiSendBlocks(AudioControlBlock& block, bool first)
{
    Engine& e = engine();
    EngineArea& area = block.engine;
    if (!e.driver)
        return midiFailed();
    for (u32 pass = 0; pass < kPassesPerService; ++pass) {
        AudRunEvents();
        // Only the first pass of a first call waits; otherwise a write still under way ends the
        // sending for this service, and the next one tries again.
        const kernel::Error taken = e.midiWrite.request(first && pass == 0 ? kernel::kForever : 0);
        if (taken == kernel::Error::TimedOut)
            break;
        if (!kernel::acquired(taken))
            return toNumber(AudioCode::BadMidi);
        const u8* record = nullptr;
        if (const u16 code = nextRecord(block, record); code != 0 || !record) {
            e.midiWrite.clear();
            if (code != 0)
                return code;
            // Counts services in a row without a record to send; the end check below relies on it
            // when the driver's counter stands still.
            ++area.midiEmptyPasses;
            break;
        }
        area.midiEmptyPasses = 0;
        const u32 length = readLength(record);
        if (!validLength(length)) {
            e.midiWrite.clear();
            return toNumber(AudioCode::BadMidi);
        }
        area.midiTaken += length;
        --area.midiRecords;
        // A record of a bare header has nothing to write, so the semaphore is given back here, yet
        // it still counts as a block sent.
        if (length == kRecordHeader) {
            e.midiWrite.clear();
        } else if (const kernel::Error refused =
                       e.driver->writeAsync({record + kRecordHeader, length - kRecordHeader},
                                            kernel::SemaphoreHandle{e.midiWrite}, e.midiOutcome);
                   failed(refused)) {
            // Nothing clears it for a write that never began; the stop needs it for its silence.
            e.midiWrite.clear();
            return toNumber(refused);
        }
        ++area.midiSent;
        const u16 counter = driverCounter();
        block.position = u32{counter} * area.millisecondsPerBlock;
        // The signed 16-bit difference survives a wrap of the counters: 2 sent against a counter
        // of 65534 is a lead of 4, which ends the sending.
        if (static_cast<i16>(area.midiSent - counter) >= static_cast<i16>(kMostAhead))
            break;
    }
    if (area.currentBlock > area.endBlock && area.midiRecords == 0) {
        if (area.ranges) {
            if (const u16 code = nextRange(block); code != 0)
                return code;
        } else {
            u16 counter = 0;
            {
                const InterruptsOff off;
                counter = driverCounter();
            }
            // A counter that stands still once everything is sent stands for the blocks sent.
            if (area.midiEmptyPasses > kEmptyPassesBeforeFallback && counter == area.midiLastCounter)
                counter = area.midiSent;
            area.midiLastCounter = counter;
            // The position never runs past what was sent, even if the counter does.
            const u16 played = std::min(counter, area.midiSent);
            block.position = u32{played} * area.millisecondsPerBlock;
            // Blocks are numbered from 0 while the counter is a count, so an end block of 9 is
            // finished at 10.
            if (played > area.endBlock)
                e.channels[block.channel].finished = Finished::Stop;
        }
    }
    updateMidiBufferedTime(block);
    return 0;
}

// Silences the output in two ways, with all notes off on every channel and then with note offs for
// what the sent blocks left sounding, waits for the driver to drain and resets it. The first error
// is returned, but later steps still run.
u16 MidiStop(AudioControlBlock& block)
{
    Engine& e = engine();
    EngineArea& area = block.engine;
    u16 result = 0;
    // Waits for the last asynchronous write to finish. If that takes too long, no silence is sent,
    // but the drain and the reset below still take place.
    if (kernel::acquired(e.midiWrite.request(kStopWriteWait))) {
        kernel::sleep(kBeforeSilence);
        // Three bytes per channel: a control change, controller 123 and value 0, so channel 2 gets
        // 0xB2, 123, 0.
        u8 silence[3 * kMidiChannels];
        for (u8 channel = 0; channel < kMidiChannels; ++channel) {
            silence[3 * channel] = static_cast<u8>(kControl | channel);
            silence[3 * channel + 1] = kAllNotesOff;
            silence[3 * channel + 2] = 0;
        }
        result = writeAll(silence, sizeof silence);
        // The scan covers blocks 0 to midiSent - 1; the check for 0 keeps that from wrapping.
        if (area.midiRead && area.midiSent > 0 && area.ring) {
            const u16 scanned = scanAndWrite(block, area.midiSent - 1U, true);
            result = result != 0 ? result : scanned;
        }
        // The writes above were synchronous and leave the semaphore taken, so it is given back by
        // hand.
        e.midiWrite.clear();
    } else {
        result = toNumber(AudioCode::BadMidi);
    }
    u16 pending = 0;
    // Polls until nothing is pending or a query fails, for at most 30 * 100 ms, about three
    // seconds.
    for (u32 poll = 0;
         poll < kDrainPolls && command(DriverCommand::QueryMidiPending, &pending) == 0 && pending; ++poll)
        kernel::sleep(kDrainPoll);
    const u16 reset = command(DriverCommand::ResetMidi);
    // The scan may have overwritten the ring, so its records no longer count.
    area.midiTaken = area.midiFilled = area.midiRecords = 0;
    return result != 0 ? result : reset;
}

// Builds a system exclusive message for a volume, ramp or mix event and sends it asynchronously.
// It does not request midiWrite itself: the write gives it back on completion, and the failure
// paths here clear it. A marker sends nothing and leaves the semaphore alone.
u16 MidiVolumeMessage(const Event& event)
{
    // An end before the start gives a length of 0 instead of a wrapped one.
    const u32 length = std::min(event.end - std::min(event.start, event.end), kLongestRamp);
    u8 command = kOwnVolumeNow;
    u8 a = 0;
    u8 b = 0;
    u8 c = 0;
    switch (event.type) {
    case EventType::Volume: {
        // Halving gives 14 bits, split into two 7-bit bytes, low part first: level 50 becomes
        // 8175, sent as 111 and 63.
        const u16 v = scaled(event.level) / 2;
        a = v & 127;
        b = (v >> 7) & 127;
        break;
    }
    case EventType::Ramp:
    case EventType::Mix: {
        // Direction 1 turns a mix level round, so 30 becomes 70; levels above 100 are cut first to
        // keep the result from going negative.
        const u16 level = event.type == EventType::Mix && event.direction == 1
                              ? static_cast<u16>(100 - std::min<u16>(event.level, 100))
                              : event.level;
        command = event.type == EventType::Mix ? kOwnMixRamp : kOwnVolumeRamp;
        // The top seven bits of the scaled level: 50 gives 63, 99 gives 126, and 100 or more gives
        // 127.
        a = level >= 100 ? 127 : static_cast<u8>((level * kPercentStep) >> 8);
        // A tenth of the length in two 7-bit parts: 5000 gives 500, sent as 116 and 3, since 3 *
        // 128 + 116 = 500. The cap on the length keeps the high part at 51 or less.
        b = static_cast<u8>((length / 10) & 127);
        c = static_cast<u8>(length / 1280);
        break;
    }
    case EventType::Marker:
        return 0;
    }
    Engine& e = engine();
    if (!e.driver) {
        e.midiWrite.clear();
        return midiFailed();
    }
    // Between 0xF0 and 0xF7 MIDI allows only bytes below 128, which is why the values above are
    // split into seven bits.
    const u8 message[kOwnMessageBytes]{
        0xF0, kOwnMaker[0], kOwnMaker[1], kOwnMaker[2], kOwnVolumeGroup, command, a, b, c, 0xF7};
    if (const kernel::Error refused =
            e.driver->writeAsync(message, kernel::SemaphoreHandle{e.midiWrite}, e.midiOutcome);
        failed(refused)) {
        e.midiWrite.clear();
        return toNumber(refused);
    }
    return 0;
}

} // namespace lumaris::audio
