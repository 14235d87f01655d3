// Sampled audio between the data file, the host ring and the processor's buffers. The ring is one flat
// run of whole blocks: slot n of the stream lies at n modulo the ring's blocks.
#include "audio/engine/engine_state.h"
#include "audio/engine/port_access.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstring>

namespace lumaris::audio {
namespace {

constexpr u32 kDefaultBuffer = 32768;
constexpr u32 kSilenceEntry = kDataHeaderBytes;
constexpr u16 kFastQuality = 4;
constexpr u16 kSplitQuality = 3;
constexpr u16 kNarrowQuality = 2;
constexpr u32 kSecond = 1000;
constexpr u32 kLevelWordOffset = 6;
constexpr u32 kSecondLevelWordOffset = 1134;
constexpr u8 kClippedBit = 8;
constexpr kernel::Milliseconds kDeliveryGrace = 100;

ChunkDescriptor& chunkOf(AudioControlBlock& block, size_t index)
{
    return block.file->chunks[index];
}

// The entry alone is not enough: without silenceFlag a block at that offset is ordinary audio and
// is read from the file.
bool isSilence(const AudioControlBlock& block, u32 number)
{
    return block.engine.silenceFlag && indexEntry(block, number) == kSilenceEntry;
}

// Stream numbers are never wrapped themselves, so the difference of two counts is the number of
// blocks between them. With 29 ring blocks, stream block 30 lies in slot 1.
u8* slot(EngineArea& area, u64 number)
{
    return area.ring + (number % area.ringBlocks) * area.bytesPerBlock;
}

/// The blocks from the current one that one read moves: all silence, or one after another in the file.
u32 runLength(AudioControlBlock& block, u32 most)
{
    EngineArea& area = block.engine;
    const u32 first = area.currentBlock;
    const bool silent = isSilence(block, first);
    // The current block counts without a test, so the caller must have made sure that it exists
    // and that there is room for it.
    u32 length = 1;
    while (length < most && first + length <= area.endBlock) {
        const u32 next = first + length;
        // Blocks follow each other when their entries are exactly one block apart: with 1128
        // bytes, 5000 is followed by 6128. A gap, or a change between sound and silence, ends the
        // run, so that readRun needs a single read.
        const bool follows =
            silent ? isSilence(block, next)
                   : !isSilence(block, next) &&
                         indexEntry(block, next) == indexEntry(block, next - 1) + area.bytesPerBlock;
        if (!follows)
            break;
        ++length;
    }
    return length;
}

// Moves no count. A read that comes up short fails as a whole, and readIntoRing then leaves the
// ring as it was.
u16 readRun(AudioControlBlock& block, u32 length, u8* target)
{
    EngineArea& area = block.engine;
    const u32 first = area.currentBlock;
    if (isSilence(block, first)) {
        for (u32 n = 0; n < length; ++n)
            std::memcpy(target + n * area.bytesPerBlock, area.silence.data(), area.bytesPerBlock);
        return 0;
    }
    const size_t bytes = size_t{length} * area.bytesPerBlock;
    const kernel::Transfer read = block.file->data.readAt(indexEntry(block, first), {target, bytes});
    return read && read.count == bytes ? 0 : toNumber(AudioCode::ReadFailed);
}

// The file side of playing: one call moves at most one run, into the slots from `available` on. It
// also answers 0 when nothing could be moved, so callers must tell progress from the counts.
u16 readIntoRing(AudioControlBlock& block, u32 limitBlocks)
{
    EngineArea& area = block.engine;
    if (area.currentBlock > area.endBlock) {
        if (!area.ranges)
            return 0;
        if (const u16 taken = takeNextRange(block); taken != 0)
            return taken;
    }
    const u64 buffered = area.available - area.handed;
    // One slot stays free: it holds the block that AudNextSlot gave out last, whose pointer may
    // still be in use. With 8 ring blocks, available 14 and handed 10, four are buffered and the
    // room is 3; the cut at the ring's end below leaves 2, slots 6 and 7.
    u32 room = static_cast<u32>(area.ringBlocks - buffered - 1);
    room = std::min(room, static_cast<u32>(area.ringBlocks - area.available % area.ringBlocks));
    if (limitBlocks != 0)
        room = std::min(room, limitBlocks);
    if (room == 0)
        return 0;
    const u32 length = runLength(block, room);
    if (const u16 read = readRun(block, length, slot(area, area.available)); read != 0)
        return read;
    area.available += length;
    area.currentBlock += length;
    return 0;
}

// The file side of recording, where the counts change roles: `handed` counts the slots given out
// to be filled, `available` the blocks already in the file, and the difference waits to be
// written. A stretch that passes the ring's end takes two calls.
u16 writeFromRing(AudioControlBlock& block, u32 limitBlocks)
{
    EngineArea& area = block.engine;
    u32 length = static_cast<u32>(area.handed - area.available);
    length = std::min(length, static_cast<u32>(area.ringBlocks - area.available % area.ringBlocks));
    if (limitBlocks != 0)
        length = std::min(length, limitBlocks);
    if (length == 0)
        return 0;
    const size_t bytes = size_t{length} * area.bytesPerBlock;
    const kernel::Transfer written =
        block.file->data.writeAt(area.writePosition, {slot(area, area.available), bytes});
    // Only whole blocks count as written, so the counts never name a block that is not in the file.
    const u32 whole = static_cast<u32>(written.count / area.bytesPerBlock);
    area.available += whole;
    // Moves by whole blocks only, so the next write starts over a block that was cut off. With
    // blocks of 1128 bytes and 2000 bytes written, one block counts.
    area.writePosition += whole * area.bytesPerBlock;
    if (!written)
        return toNumber(written.error == kernel::Error::DiskFull ? AudioCode::DiskFull
                                                                 : AudioCode::WriteFailed);
    // A write that reports no error but comes up short is taken as a full disk.
    return written.count == bytes ? 0 : toNumber(AudioCode::DiskFull);
}

// Recording, this asks for blocks waiting in the ring; playing, for blocks still to be read, where
// a waiting range counts even when the current one is used up.
bool moreToMove(const AudioControlBlock& block)
{
    const EngineArea& area = block.engine;
    if (isRecording(block))
        return area.handed > area.available;
    return area.currentBlock <= area.endBlock || area.ranges;
}

} // namespace

// The low byte goes first: offset 0x012345 in an entry of three bytes becomes 45 23 01. A number
// beyond the index is ignored without an answer, so the index never grows here.
void storeIndexEntry(AudioControlBlock& block, u32 number, u32 offset)
{
    const EngineArea& area = block.engine;
    auto& index = block.file->chunks[area.audioIndex];
    const size_t at = size_t{number} * area.entrySize;
    if (at + area.entrySize > index.variableStore.size())
        return;
    for (u16 byte = 0; byte < area.entrySize && byte < 4; ++byte)
        index.variableStore[at + byte] = static_cast<u8>(offset >> (8 * byte));
    index.state |= kVariableChanged;
}

// Reads one block by its number, past the ring. It moves neither currentBlock nor any count, which
// is left to the caller, and `target` must hold bytesPerBlock bytes.
u16 readFileBlock(const AudioControlBlock& block, u32 number, u8* target)
{
    const EngineArea& area = block.engine;
    if (isSilence(block, number)) {
        std::memcpy(target, area.silence.data(), area.bytesPerBlock);
        return 0;
    }
    const kernel::Transfer read =
        block.file->data.readAt(indexEntry(block, number), {target, area.bytesPerBlock});
    return read && read.count == area.bytesPerBlock ? 0 : toNumber(AudioCode::ReadFailed);
}

// area.ranges must not be null. Times become block numbers and the end is exclusive: with blocks
// of 20 ms, 100 to 200 gives blocks 5 to 9. An end of 0 means the last block.
u16 takeNextRange(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    const PlayRange range = *area.ranges;
    // Moved on before the checks, so a range that is refused is not tried again.
    area.ranges = range.next;
    const u32 start = range.start / area.millisecondsPerBlock;
    // An end inside the first block gives 0 - 1, which wraps to the largest number and is refused
    // below as EndPastEnd.
    const u32 end = range.end != 0 ? range.end / area.millisecondsPerBlock - 1 : area.lastBlock;
    if (start > area.lastBlock)
        return toNumber(AudioCode::StartPastEnd);
    if (end > area.lastBlock)
        return toNumber(AudioCode::EndPastEnd);
    area.currentBlock = start;
    area.endBlock = end;
    return 0;
}

// Puts together what storeIndexEntry took apart. A number outside the index reads as 0.
u32 indexEntry(const AudioControlBlock& block, u32 number)
{
    const EngineArea& area = block.engine;
    const auto& index = block.file->chunks[area.audioIndex].variableStore;
    const size_t at = size_t{number} * area.entrySize;
    if (at + area.entrySize > index.size())
        return 0;
    u32 value = 0;
    for (u16 byte = 0; byte < area.entrySize && byte < 4; ++byte)
        value |= u32{index[at + byte]} << (8 * byte);
    return value;
}

// Gives the time by which the ring is ahead beyond one second. With blocks of 20 ms a second is 50
// blocks, so 80 blocks ahead give 30 * 20 = 600 ms, and 50 or fewer give 0.
void updateBufferedTime(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    const u64 perSecond = kSecond / area.millisecondsPerBlock;
    // Recording, being ahead means free slots, less the one kept empty; playing, it means blocks
    // read but not yet handed out.
    const u64 ahead = isRecording(block) ? area.ringBlocks - 1 - (area.handed - area.available)
                                         : area.available - area.handed;
    const u64 beyond = ahead > perSecond ? ahead - perSecond : 0;
    if (!isRecording(block) && !moreToMove(block)) {
        block.bufferedTime = kNothingMoreToRead;
        return;
    }
    block.bufferedTime = static_cast<u32>(beyond * area.millisecondsPerBlock);
}

// Counts the slot as handed before the caller has used it. Recording, the caller must therefore
// fill it before the file side runs again, or writeFromRing would store old bytes. Null means that
// the file side must move first.
u8* AudNextSlot(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    // Playing, the blocks that the file side read; recording, the ring but one slot beside the blocks
    // that wait for the file side. Both sides run under the engine lock, so the counts never tear.
    const u64 limit = isRecording(block) ? area.available + area.ringBlocks - 1 : area.available;
    if (area.handed >= limit)
        return nullptr;
    u8* const next = slot(area, area.handed);
    ++area.handed;
    updateBufferedTime(block);
    return next;
}

// Turns the block's times into block numbers and sets where reading or writing begins.
// area.bytesPerBlock plays no part, but millisecondsPerBlock and entrySize must be set, as both
// are divisors here.
u16 AudBlockRange(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    const AudioChunk record = audioChunk(chunkOf(block, area.audioIndex));
    if (isRecording(block) || isMonitorMaster(block)) {
        const u32 indexCapacity = chunkOf(block, area.audioIndex).variableSize / area.entrySize;
        const u32 levelCapacity = chunkOf(block, area.levelsIndex).variableSize;
        // A recorded block needs both an index entry and a level byte, so the smaller store sets
        // the limit. Raising 0 to 1 keeps the subtraction from wrapping when a store is empty.
        area.lastBlock = std::max<u32>(std::min(indexCapacity, levelCapacity), 1) - 1;
    } else {
        area.lastBlock = record.blockCount > 0 ? record.blockCount - 1U : 0U;
    }
    if (block.setup & kSetupFromPosition) {
        const u32 blocks = block.position / area.millisecondsPerBlock;
        // Goes on one block before the position: 100 ms with blocks of 20 ms is block 5, so it
        // starts at 4. Position 0 stays at block 0.
        area.startBlock = blocks > 0 ? blocks - 1 : 0;
    } else {
        area.startBlock = block.start / area.millisecondsPerBlock;
    }
    area.endBlock = block.end != 0 ? block.end / area.millisecondsPerBlock - 1 : area.lastBlock;
    if (area.lastBlock < area.startBlock)
        return toNumber(AudioCode::StartPastEnd);
    if (area.lastBlock < area.endBlock)
        return toNumber(AudioCode::EndPastEnd);
    area.currentBlock = area.startBlock;
    area.ranges = block.playRanges;
    // New blocks go behind the data already in the file, even when they take over earlier block
    // numbers; the index entry then points to the new place.
    area.writePosition = record.dataEnd;
    return 0;
}

// Sets up the ring in memory of its own for type 0, else in the caller's buffer. That buffer must
// be as long as bufferSize says, or 32768 bytes when bufferSize is 0, and must outlive the use of
// the ring.
u16 AudBuffer(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    const u32 size = block.bufferSize != 0 ? block.bufferSize : kDefaultBuffer;
    if (block.bufferType == 0) {
        if (area.ownBuffer.size() != size)
            area.ownBuffer.assign(size, 0);
        area.ring = area.ownBuffer.data();
    } else {
        if (!block.buffer)
            return toNumber(AudioCode::NoBufferMemory);
        area.ring = block.buffer;
    }
    // Bytes that make no whole block stay unused: 32768 bytes with blocks of 1128 give 29 blocks
    // and leave 56 over.
    area.ringBlocks = size / area.bytesPerBlock;
    // A ring of one block could never hold a block beside the one being filled.
    if (area.ringBlocks < 2)
        return toNumber(AudioCode::NoBufferMemory);
    area.handed = area.available = area.sent = 0;
    area.dropped = 0;
    area.scratch.assign(area.bytesPerBlock, 0);
    return 0;
}

// Fills the processor's buffers first and the ring after them, so that both are full at the start.
// AudBlockRange and AudBuffer must have run, as their block numbers, ring and scratch block are
// used here.
u16 AudPreparePlay(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    const u8 c = block.channel;
    const BufferLayout layout = bufferLayout(c, area.quality);
    setBufferLayout(c, area.quality);
    resetRing(c);
    std::vector<u16> words(area.bytesPerBlock / 2);
    // These blocks go straight from the file to the processor and raise `sent` but neither
    // `handed` nor `available`. Only the first range is used here; readIntoRing takes up the
    // ranges that follow.
    while (area.currentBlock <= area.endBlock && bufferFree(c)) {
        if (const u16 read = readFileBlock(block, area.currentBlock, area.scratch.data()); read != 0)
            return read;
        std::memcpy(words.data(), area.scratch.data(), words.size() * 2);
        WRITPML(static_cast<u16>(words.size()), words.data(), layout.first + hostFilling(c) * layout.bytes);
        advanceFilling(c, layout.count);
        ++area.currentBlock;
        ++area.sent;
    }
    // Stops at one block less than the ring holds, the same spare slot that readIntoRing keeps.
    // Several rounds may be needed, as each moves a single run.
    while (moreToMove(block) && area.available - area.handed + 1 < area.ringBlocks) {
        const u64 before = area.available;
        if (const u16 read = readIntoRing(block, 0); read != 0)
            return read;
        if (area.available == before && area.currentBlock > area.endBlock && !area.ranges)
            break;
    }
    updateBufferedTime(block);
    Engine& e = engine();
    e.channels[c].playPrefilled = true;
    countActive(c);
    // Only a lone active channel with the engine not yet running registers it; otherwise the
    // engine is left as it is.
    if (e.activeCount == 1 && !e.running) {
        e.waitTime = 100;
        return AudRegister();
    }
    return 0;
}

// Moves no audio: it empties the processor's ring and puts writePosition at the end of the file's
// data, from which AudCollectRecorded works out its offsets.
u16 AudPrepareRecord(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    const u8 c = block.channel;
    writeDspWord(kRecordOptionWord, 0);
    setBufferLayout(c, area.quality);
    resetRing(c);
    area.writePosition = audioChunk(chunkOf(block, area.audioIndex)).dataEnd;
    updateBufferedTime(block);
    Engine& e = engine();
    e.channels[c].recordPrefilled = true;
    countActive(c);
    if (e.activeCount == 1 && !e.running) {
        e.waitTime = 100;
        return AudRegister();
    }
    return 0;
}

// The processor side of playing: hands ring blocks to free processor buffers, then notes position
// and end. channel.block must be set.
void AudRefillDsp(u8 c)
{
    Engine& e = engine();
    ChannelRecord& channel = e.channels[c];
    AudioControlBlock& block = *channel.block;
    EngineArea& area = block.engine;
    const BufferLayout layout = bufferLayout(c, area.quality);
    static_cast<void>(statusWithPacing(c));
    // The bound keeps one call short; buffers still free wait for the next one.
    const u32 most = area.quality == kFastQuality ? 7 : 3;
    for (u32 n = 0; n < most && !channel.held && bufferFree(c); ++n) {
        const u8* next = AudNextSlot(block);
        if (!next)
            break;
        WRITBLK(static_cast<u16>(area.bytesPerBlock / 2), reinterpret_cast<const u16*>(next),
                layout.first + hostFilling(c) * layout.bytes);
        advanceFilling(c, layout.count);
        ++area.sent;
    }
    // The position is counted from startBlock on: with startBlock 4 and 20 blocks sent, the end
    // test below holds from position 24.
    const u16 position = transportWord(c, Transport::Position);
    block.position = u32{position} * area.millisecondsPerBlock;
    // The end: nothing more to read, nothing left in the ring, and the processor has played all it got.
    if (!moreToMove(block) && area.handed == area.available && position - area.startBlock >= area.sent)
        channel.finished = Finished::Stop;
}

// The processor side of recording: copies filled buffers into ring slots and enters level and
// index at once, while AudTransfer writes the audio later. The index may thus name a place in the
// file that is not written yet.
void AudCollectRecorded(u8 c)
{
    Engine& e = engine();
    ChannelRecord& channel = e.channels[c];
    AudioControlBlock& block = *channel.block;
    EngineArea& area = block.engine;
    const BufferLayout layout = bufferLayout(c, area.quality);
    Filled filled = bufferFilled(c);
    // A cycle that comes before the next block waits for it in a later cycle, not here: the engine lock
    // is held, and a caller's request must not wait a block's time behind the service thread.
    if (filled == Filled::No) {
        // Set once, at the first empty cycle, so the grace of 100 ms runs over several calls
        // instead of starting anew with each.
        if (!channel.deliveryDue)
            channel.deliveryDue.emplace(kDeliveryGrace);
        if (!channel.deliveryDue->expired())
            return;
    }
    channel.deliveryDue.reset();
    // Still empty after the grace, or an answer that is neither Yes nor No, which gets no grace at
    // all.
    if (filled != Filled::Yes) {
        block.error = toNumber(AudioCode::DeliveryStopped);
        return;
    }
    auto& levels = chunkOf(block, area.levelsIndex);
    while (filled == Filled::Yes && area.currentBlock <= area.endBlock) {
        if (statusWithPacing(c) != ChannelState::Recording)
            break;
        // While held, blocks are still fetched so that the processor's buffers come free, but they
        // go to the scratch block and take no slot, index entry or file space. The offset below
        // must be worked out before AudNextSlot raises `handed`: with three blocks of 1128 bytes
        // waiting, it is writePosition + 3384.
        const bool held = channel.held;
        // Where the block will lie in the data file: behind those that wait in the ring to be written.
        const u32 offset =
            area.writePosition + static_cast<u32>((area.handed - area.available) * area.bytesPerBlock);
        if (!held && area.entrySize == kStandardEntrySize && offset >= kDataFileLimit) {
            block.error = toNumber(AudioCode::DataFileFull);
            AudioChunk record = audioChunk(chunkOf(block, area.audioIndex));
            record.overflowMark = kOverflowMark;
            storeAudioChunk(chunkOf(block, area.audioIndex), record);
            break;
        }
        // A full ring ends the step: the block waits in the processor for the next one.
        u8* target = held ? area.scratch.data() : AudNextSlot(block);
        if (!target)
            break;
        READBLK(static_cast<u16>(area.bytesPerBlock / 2), layout.first + hostFilling(c) * layout.bytes,
                reinterpret_cast<u16*>(target));
        // Comes after the copy, because the address to read from is taken from hostFilling.
        advanceFilling(c, layout.count);
        if (held) {
            ++area.dropped;
        } else {
            if (area.currentBlock < levels.variableStore.size()) {
                levels.variableStore[area.currentBlock] = AudLevelByte(target, area.quality, true);
                levels.state |= kVariableChanged;
            }
            storeIndexEntry(block, area.currentBlock, offset);
            ++area.currentBlock;
        }
        filled = bufferFilled(c);
    }
    const u16 position = transportWord(c, Transport::Position);
    // The processor's position includes blocks dropped while held: position 50 with 10 dropped and
    // blocks of 20 ms gives 800 ms. The minimum keeps the difference from going below 0.
    block.position = (u32{position} - std::min<u32>(area.dropped, position)) * area.millisecondsPerBlock;
    updateBufferedTime(block);
}

// Runs the file side for both directions. With `final` it ignores `steps` and goes on until
// nothing is left or nothing moves. A limit of 0 sets no limit on a step.
u16 AudTransfer(AudioControlBlock& block, u32 limit, u32 steps, bool final)
{
    EngineArea& area = block.engine;
    // MIDI records are read as they are sent.
    if (isMidi(block))
        return 0;
    const u32 limitBlocks = limit / area.millisecondsPerBlock;
    const RaisedPriority raised{kTimeCritical, kTransferDelta};
    for (u32 step = 0; final || step < steps; ++step) {
        if (!moreToMove(block))
            break;
        // Playing, currentBlock is part of the sum so that taking up a new range can count as
        // progress too, though no block has reached the ring.
        const u64 before = isRecording(block) ? area.available : area.available + area.currentBlock;
        const u16 moved =
            isRecording(block) ? writeFromRing(block, limitBlocks) : readIntoRing(block, limitBlocks);
        if (moved != 0)
            return moved;
        // A step that moved nothing ends the loop. Without this, a `final` call while playing
        // would spin forever on a full ring, as nothing here empties it.
        if ((isRecording(block) ? area.available : area.available + area.currentBlock) == before)
            break;
    }
    updateBufferedTime(block);
    return 0;
}

// Brings the chunks in line with what was written. Blocks still in the ring are left out, so the
// closing AudTransfer with `final` must come first.
void AudFinishRecording(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    block.saveMask |= kSaveAudio | kSaveLevels | kSaveDataFile;
    area.stayingParts = kAllParts;
    ChunkDescriptor& audio = chunkOf(block, area.audioIndex);
    AudioChunk record = audioChunk(audio);
    record.dataEnd = area.writePosition;
    // Only the blocks that reached the file count.
    const u32 reached = area.startBlock + static_cast<u32>(area.available);
    // Recording into the middle does not shorten: from block 10 with 5 written, `reached` is 15,
    // so a count of 40 stays and one of 12 becomes 15. The level list's count has to change along
    // with it.
    if (record.blockCount <= reached && !(block.options & kOptionKeepLength)) {
        record.blockCount = static_cast<u16>(reached);
        record.duration = u32{area.millisecondsPerBlock} * reached;
        ChunkDescriptor& levels = chunkOf(block, area.levelsIndex);
        ListChunk list = listChunk(levels);
        list.count = static_cast<u16>(reached);
        storeListChunk(levels, list);
    }
    record.blocksWritten = static_cast<u16>(record.blocksWritten + reached - area.startBlock + 1);
    storeAudioChunk(audio, record);
    area.hasWritten = false;
}

// Packs a level of 0 to 7 and a clip bit into four bits. Quality 3 with `split` puts two of them
// in one byte, the first in the upper half: levels 5 and 2 give 82. `data` must then reach to byte
// 1135.
u8 AudLevelByte(const u8* data, u16 quality, bool split)
{
    const auto level = [&](u32 offset) {
        const u8 low = data[offset];
        const u8 high = data[offset + 1];
        // The low byte is raised by one for quality 2, so its level is never 0. The sum is wider
        // than a byte, so 255 becomes 256 and not 0.
        const u32 v = quality == kNarrowQuality ? low + 1U : low;
        u32 mapped = 0;
        if (v == 0)
            mapped = 0;
        else if (v <= 12)
            mapped = 1;
        else if (v <= 18)
            mapped = 2;
        else if (v <= 23)
            mapped = v - 16;
        else
            mapped = 7;
        // Values 19 to 23 map to 3 to 7, and all above stay at 7. A low byte of 21 gives 5, and
        // with a high byte of FF it becomes 13.
        return static_cast<u8>(mapped + (high == 0xFF ? kClippedBit : 0));
    };
    if (quality == kSplitQuality && split)
        return static_cast<u8>(level(kLevelWordOffset) * 16 + level(kSecondLevelWordOffset));
    return level(kLevelWordOffset);
}

} // namespace lumaris::audio
