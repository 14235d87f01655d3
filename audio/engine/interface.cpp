// The operations of the programming interface over chains of control blocks.
#include "audio/engine/engine_state.h"
#include "audio/engine/midi.h"
#include "platform/kernel/clock.h"

namespace lumaris::audio {
namespace {

// Carries chains of control blocks through prepare, start, update and release. AudPrepare loads
// what each block needs of its file, works out its range and buffer and claims the adapter;
// AudStart sets the channels going, AudUpdate queues events and moves blocks, and AudRelease stops
// and frees. They hold the engine lock while they change shared state and stay outside it for
// waits that need the service thread. In prepare and start, a failure behind the first block is
// left in the nextResult of the block before it, so callers check both.
constexpr u16 kFormatLevel = 1;
constexpr u32 kSilenceBehindHeader = kDataHeaderBytes;
constexpr kernel::Milliseconds kMarkerPoll = 100;
constexpr kernel::Milliseconds kReleasePoll = 10;

/// Waits while the block runs, for about two seconds at most: until the clock's seconds have moved on by
/// more than one.
void waitForIdle(const AudioControlBlock& block, kernel::Milliseconds poll)
{
    const i64 begun = kernel::ticks();
    // Counts the clock's whole seconds passed since the start, not elapsed time. Begun at 5300, it
    // reaches 2 after 1700 ms; the limit therefore lies between 1001 and 2000 ms.
    const auto seconds = [&] { return (kernel::ticks() - begun + begun % 1000) / 1000; };
    while (block.state != BlockState::Idle && seconds() <= 1)
        kernel::sleep(poll);
}

/// Reads the parts of a listed chunk that are not in memory, and notes the block as their loader.
bool loadParts(AudioControlBlock& block, size_t index, u8 part, bool withVariable)
{
    ChunkDescriptor& chunk = block.file->chunks[index];
    u16 flags = 0;
    // A part is read only when it is not valid, and allocated only when it has no buffer yet. A
    // chunk with a valid fixed part and no variable buffer gets kReadVariable and
    // kAllocateVariable.
    if (!(chunk.state & kFixedValid))
        flags |= kReadFixed | (chunk.buffers & kFixedAllocated ? 0 : kAllocateFixed);
    if (withVariable && !(chunk.state & kVariableValid))
        flags |= kReadVariable | (chunk.buffers & kVariableAllocated ? 0 : kAllocateVariable);
    // Everything was there already, so the part is not noted as loaded and freeLoadedParts will
    // leave it to whoever loaded it.
    if (flags == 0)
        return true;
    if (!(chunk.state & kChunkListed) || ReadChunk(flags, *block.file, index) != FileResult::Ok)
        return false;
    block.engine.loadedParts |= part;
    return true;
}

/// Frees what the block loaded itself and does not keep, leaving alone what the caller loaded and any
/// part changed in memory but not saved.
void freeLoadedParts(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    AudioFile& file = *block.file;
    // With index and levels loaded and the index staying, only the levels are freed here. The
    // index stays noted, so a later call can free it once it no longer has to stay.
    const u8 parts = area.loadedParts & ~area.stayingParts;
    if (parts & kPartIndex)
        static_cast<void>(FreeChunkParts(kFreeVariableOnly, file, area.audioIndex));
    if (parts & kPartLevels)
        static_cast<void>(FreeChunkParts(kFreeVariableOnly, file, area.levelsIndex));
    if (parts & kPartDataFile)
        static_cast<void>(CloseDataFile(file, area.dataIndex));
    area.loadedParts &= area.stayingParts;
}

/// A block that shares its file with the block of the other channel takes over what that one loaded.
void takeOverParts(AudioControlBlock& block)
{
    for (ChannelRecord& channel : engine().channels) {
        AudioControlBlock* other = channel.block;
        if (!other || other == &block || other->file != block.file)
            continue;
        block.engine.loadedParts |= other->engine.loadedParts;
        block.engine.stayingParts |= other->engine.stayingParts;
        other->engine.loadedParts = other->engine.stayingParts = 0;
    }
}

/// Checks what the file says of its audio before any of it is used.
u16 learnAudio(AudioControlBlock& block)
{
    EngineArea& area = block.engine;
    AudioFile& file = *block.file;
    if (FindChunk(file, ChunkType::Audio, block.chunkNumber, area.audioIndex) != ChunkFound::Found ||
        FindChunk(file, ChunkType::DataFile, block.chunkNumber, area.dataIndex) != ChunkFound::Found)
        return toNumber(AudioCode::NoAudioChunk);
    takeOverParts(block);
    ChunkDescriptor& audio = file.chunks[area.audioIndex];
    if (!loadParts(block, area.audioIndex, kPartIndex, true))
        return toNumber(AudioCode::AudioChunkUnreadable);
    // A copy of the chunk's record: changes to it reach the chunk only through storeAudioChunk.
    AudioChunk record = audioChunk(audio);
    const bool fresh = record.blockCount == 0 && record.blocksWritten <= 1;
    const bool records = isRecording(block) || isMonitorMaster(block);
    // The quality can change only while nothing is recorded, since blocks already in the file have
    // the old size.
    const bool requalify = records && block.qualityWanted >= 1 && block.qualityWanted <= 4 &&
                           block.qualityWanted != record.quality && fresh;
    // The monitor mixes blocks of the first quality into one of the same, on channel 0. What the block
    // asks for is checked before the chunk takes the wanted quality, so a refusal leaves the file as it was.
    const u16 quality = requalify ? block.qualityWanted : record.quality;
    const bool monitorFits =
        block.operation != Operation::Monitor ||
        (quality == 1 && (isMonitorSource(block) || (isMonitorMaster(block) && block.channel == 0)));
    if (block.channel > 1 || toNumber(block.operation) < 1 || toNumber(block.operation) > 4 || !monitorFits)
        return toNumber(AudioCode::Unsupported);
    // The data file takes the new silence block, so it is there before the chunk changes.
    const ChunkDescriptor& data = file.chunks[area.dataIndex];
    if (!loadParts(block, area.dataIndex, kPartDataChunk, false))
        return toNumber(AudioCode::DataChunkUnusable);
    if (!(data.buffers & kDataFileOpen)) {
        if (OpenDataFile(kOpenDataFile, file, area.dataIndex) != FileResult::Ok)
            return toNumber(AudioCode::ReadFailed);
        area.loadedParts |= kPartDataFile;
    }
    if (requalify) {
        const auto wanted = findQuality(block.qualityWanted);
        record.quality = wanted->code;
        record.millisecondsPerBlock = wanted->millisecondsPerBlock;
        record.bytesPerBlock = wanted->bytesPerBlock;
        record.content = wanted->content;
        const u32 at = dataFileChunk(data).silencePlace == 0 ? kSilenceBehindHeader : 0;
        const std::vector<u8> silence(record.bytesPerBlock, 0);
        // A short write counts as a failure too, so the chunk takes the new quality only when the
        // whole silence block is in the file.
        const kernel::Transfer written = file.data.writeAt(at, silence);
        if (!written || written.count != silence.size())
            return toNumber(written.error == kernel::Error::DiskFull ? AudioCode::DiskFull
                                                                     : AudioCode::WriteFailed);
        // Recording begins behind the silence block: at place 0 with blocks of 1000 bytes, the
        // data end is 1000.
        record.dataEnd = at + record.bytesPerBlock;
        storeAudioChunk(audio, record);
    }
    const auto row = findQuality(record.quality);
    // The sizes in the file are later used for buffers and offsets, so they must agree with the
    // table's row for that quality before they are copied into the engine area.
    const bool usable = row && row->code == record.quality &&
                        row->millisecondsPerBlock == record.millisecondsPerBlock &&
                        row->bytesPerBlock == record.bytesPerBlock && record.entrySize >= 1 &&
                        record.entrySize <= 4 && record.formatLevel == kFormatLevel;
    if (!usable)
        return toNumber(AudioCode::Unsupported);
    area.quality = record.quality;
    area.millisecondsPerBlock = record.millisecondsPerBlock;
    area.bytesPerBlock = record.bytesPerBlock;
    area.entrySize = record.entrySize;
    area.silenceFlag = (record.flags & kSilenceBlockPresent) != 0;
    // Without a silence block in the file, zeros of a full block stand in for it. The buffer thus
    // has the block's size in both cases.
    area.silence.assign(area.bytesPerBlock, 0);
    if (area.silenceFlag) {
        const u32 at = dataFileChunk(data).silencePlace == 0 ? kSilenceBehindHeader : 0;
        const kernel::Transfer read = file.data.readAt(at, area.silence);
        if (!read || read.count != area.silence.size())
            return toNumber(AudioCode::ReadFailed);
    }
    // Only blocks that record need the level chunk; playing and monitor sources pass without one.
    if (block.operation != Operation::Play && !isMonitorSource(block)) {
        if (FindChunk(file, ChunkType::Levels, block.chunkNumber, area.levelsIndex) != ChunkFound::Found)
            return toNumber(AudioCode::NoLevels);
        if (!loadParts(block, area.levelsIndex, kPartLevels, true))
            return toNumber(AudioCode::LevelsUnreadable);
    }
    return 0;
}

bool hasMaster(const AudioControlBlock& first)
{
    for (const AudioControlBlock* block = &first; block; block = block->next)
        if (isMonitorMaster(*block))
            return true;
    return false;
}

// Takes one block through the prepare. The order matters: learnAudio supplies the block sizes for
// the range and the buffer, and the adapter is claimed only when these are settled, so a bad file
// does not disturb it. Filling the processor comes last, as it needs the loaded program.
u16 prepareOne(AudioControlBlock& first, AudioControlBlock& block)
{
    // A repeated setup frees the parts of the earlier one first, before learnAudio looks for the
    // chunks again.
    if (block.file && (block.setup == kSetupFreeOnly || block.setup == kSetupAgain))
        freeLoadedParts(block);
    if (block.setup == kSetupFreeOnly)
        return 0;
    // A source only feeds the recording block of its chain; it claims nothing of its own.
    const bool source = isMonitorSource(block);
    if (block.operation == Operation::Monitor && !source && !isMonitorMaster(block))
        return toNumber(AudioCode::Unsupported);
    if (source && !hasMaster(first))
        return toNumber(AudioCode::Unsupported);
    block.error = 0;
    if (!block.file)
        return toNumber(AudioCode::NoAudioChunk);
    if (const u16 code = learnAudio(block); code != 0)
        return code;
    block.position = block.start;
    if (const u16 code = AudBlockRange(block); code != 0)
        return code;
    if (const u16 code = AudBuffer(block); code != 0)
        return code;
    if (source)
        return 0;
    if (const u16 code = AudClaim(block); code != 0)
        return code;
    switch (block.operation) {
    case Operation::Play:
        return isMidi(block) ? MidiPrefill(block) : AudPreparePlay(block);
    case Operation::Record:
    case Operation::RecordWithOptions:
        return AudPrepareRecord(block);
    // Nothing is fed yet, because the sources may stand later in the chain. prepareMonitors does
    // it after the walk.
    case Operation::Monitor:
        return 0;
    }
    return toNumber(AudioCode::Unsupported);
}

/// The monitor's prepare, once every source of the chain is ready; a failure is told as the walk tells
/// it, by the first block's result or in the block before the recording block.
u16 prepareMonitors(AudioControlBlock& first)
{
    AudioControlBlock* before = nullptr;
    for (AudioControlBlock* block = &first; block; before = block, block = block->next) {
        if (!isMonitorMaster(*block))
            continue;
        const u16 code = AudPrepareMonitor(*block, first);
        if (code == 0)
            continue;
        if (!before)
            return code;
        // The function still returns 0 here; AudPrepare notices the failure through
        // wholeChainWent.
        before->nextResult = code;
        return 0;
    }
    return 0;
}

/// The events that a block's request bits ask for.
u16 queueRequested(const AudioControlBlock& block)
{
    const u8 c = block.channel;
    const struct {
        u16 bit;
        Event event;
    } requested[] = {
        {kRequestVolume, {EventType::Volume, c, block.volumeLevel, 0, 0}},
        {kRequestRamp, {EventType::Ramp, c, block.rampLevel, block.rampStart, block.rampEnd}},
        {kRequestSecondRamp,
         {EventType::Ramp, c, block.secondRampLevel, block.secondRampStart, block.secondRampEnd}},
        {kRequestMix, {EventType::Mix, c, block.mixLevel, block.mixStart, block.mixEnd, block.mixDirection}},
    };
    for (const auto& [bit, event] : requested)
        if (block.requests & bit)
            if (const u16 code = AudQueueEvent(event); code != 0)
                return code;
    return 0;
}

/// A chain's operation: the first block's result, and a later failure kept in the block before it.
template <typename Step>
u16 walkChain(AudioControlBlock& first, Step step)
{
    const u16 result = step(first);
    if (result != 0)
        return result;
    for (AudioControlBlock* block = &first; block->next; block = block->next) {
        // In a chain of A, B and C where B fails, A.nextResult takes the code, C is not stepped,
        // and the walk returns 0.
        block->nextResult = step(*block->next);
        if (block->nextResult != 0)
            break;
    }
    return 0;
}

// Meaningful only after walkChain has returned 0, since the walk writes each nextResult up to the
// first failure.
bool wholeChainWent(const AudioControlBlock& first)
{
    for (const AudioControlBlock* block = &first; block->next; block = block->next)
        if (block->nextResult != 0)
            return false;
    return true;
}

void setHold(const AudioControlBlock& block, bool held)
{
    Engine& e = engine();
    if (block.eventOptions & kEventBothChannels) {
        for (ChannelRecord& channel : e.channels)
            channel.held = held;
    } else {
        e.channels[block.channel].held = held;
    }
}

// Handles one block's requests in a fixed order: marker, other events, transfer, hold, then the
// monitor's step. `guard` must be the thread's only hold on the recursive lock, or unlocking it
// would not let the service thread in.
u16 updateOne(AudioControlBlock& block, std::unique_lock<std::recursive_mutex>& guard)
{
    if (block.requests & kRequestMarker || block.eventOptions & kEventResetQueue) {
        // Cleared before the marker is queued, so that one request can replace old events with a
        // new marker.
        if (block.eventOptions & kEventResetQueue)
            AudResetEvents(block.channel);
        if (block.requests & kRequestMarker) {
            // Start and end are both the marker's time, so it can also fall due on an idle
            // channel. The waiting option travels in the direction field, which runEvent tests.
            const Event marker{EventType::Marker,
                               block.channel,
                               0,
                               block.markerTime,
                               block.markerTime,
                               static_cast<u16>(block.eventOptions & kEventMarkerWaits)};
            if (const u16 code = AudQueueEvent(marker); code != 0)
                return code;
            AudRunEvents();
            if (block.eventOptions & kEventMarkerWaits) {
                // The service thread runs the marker and stops the channel meanwhile.
                guard.unlock();
                // The wait has a time limit, so the update goes on afterwards even when the block
                // has not become idle.
                waitForIdle(block, kMarkerPoll);
                guard.lock();
            }
        }
    }
    if (const u16 code = queueRequested(block); code != 0)
        return code;
    if (block.requests & kRequestTransfer && block.operation != Operation::Monitor) {
        EngineArea& area = block.engine;
        if (block.operation == Operation::Play && area.currentBlock > area.endBlock && !area.ranges)
            block.bufferedTime = kNothingMoreToRead;
        else if (block.state != BlockState::Idle)
            if (const u16 code = AudTransfer(block, block.transferLimit, 2, false); code != 0)
                return code;
    }
    if (block.requests & kRequestHold)
        setHold(block, true);
    if (block.requests & kRequestResume)
        setHold(block, false);
    // Runs again after the requests, so that events queued above and already due take effect
    // within this call.
    AudRunEvents();
    if (isMonitorMaster(block))
        return AudMonitorStep(block);
    return 0;
}

} // namespace

// Joins the old service thread before taking the lock, then prepares the blocks, then the monitor,
// which needs every source ready. The event queues are touched only when the whole chain went.
u16 AudPrepare(AudioControlBlock& first)
{
    joinEndedService();
    Engine& e = engine();
    const std::lock_guard guard{e.lock};
    u16 result = walkChain(first, [&](AudioControlBlock& block) { return prepareOne(first, block); });
    if (result == 0 && wholeChainWent(first))
        result = prepareMonitors(first);
    if (result != 0 || !wholeChainWent(first))
        return result;
    // A chain that only frees what it loaded leaves the channels' queues as they are.
    if (first.setup == kSetupFreeOnly)
        return 0;
    // Cleared in a loop of its own: blocks of one chain can share a channel, and a reset between
    // them would wipe what an earlier block had queued.
    for (AudioControlBlock* block = &first; block; block = block->next)
        AudResetEvents(block->channel);
    for (AudioControlBlock* block = &first; block; block = block->next)
        static_cast<void>(queueRequested(*block));
    AudRunEvents();
    return 0;
}

// Queues the events of the whole chain and runs the due ones before any channel starts, so a
// volume setting is in place before the first sound. A full queue does not keep the chain from
// starting.
u16 AudStart(AudioControlBlock& first)
{
    Engine& e = engine();
    const std::lock_guard guard{e.lock};
    for (AudioControlBlock* block = &first; block; block = block->next)
        static_cast<void>(queueRequested(*block));
    AudRunEvents();
    return walkChain(first, AudStartChannel);
}

// Unlike walkChain, this returns the code of whichever block fails and leaves nextResult alone.
// Blocks behind the failing one are not updated.
u16 AudUpdate(AudioControlBlock& block)
{
    Engine& e = engine();
    std::unique_lock guard{e.lock};
    u16 result = 0;
    for (AudioControlBlock* each = &block; each && result == 0; each = each->next)
        result = updateOne(*each, guard);
    return result;
}

u16 AudRelease(AudioControlBlock& first)
{
    joinEndedService();
    Engine& e = engine();
    for (AudioControlBlock* block = &first; block; block = block->next) {
        // Waits outside the lock, so the service thread can bring the block to its end. One that
        // is still running when the time is over is stopped below.
        waitForIdle(*block, kReleasePoll);
        std::unique_lock guard{e.lock};
        EngineArea& area = block->engine;
        if (area.claimed) {
            const u8 c = block->channel;
            // Another block may have been bound to the channel since, and its run is not this
            // block's to stop.
            if (e.channels[c].block == block)
                AudStopChannel(c, true);
            // The end of the chain also stops whatever still runs on either channel, so the
            // adapter can be given up.
            if (!block->next)
                for (u8 other = 0; other < kChannelCount; ++other)
                    if (e.channels[other].block && e.channels[other].state != ChannelState::Idle)
                        AudStopChannel(other, true);
        }
        // Freed after the stop, because finishing a recording may still need the index, the levels
        // and the open data file.
        if (block->file)
            freeLoadedParts(*block);
        if (block->bufferType == 0)
            area.ownBuffer = {};
        area.ring = nullptr;
        // The service thread reaches blocks through these pointers, so they are cleared before the
        // caller may dispose of the block.
        for (ChannelRecord& channel : e.channels)
            if (channel.block == block)
                channel.block = nullptr;
        area.claimed = false;
        block->state = BlockState::Idle;
    }
    // The stops above may have ended the registration. The lock is free again here, so the thread
    // can finish its pass and be joined.
    joinEndedService();
    return 0;
}

} // namespace lumaris::audio
