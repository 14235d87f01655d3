// The monitor: the processor mixes one block of each source into one block of the recording, and the
// caller's updates move the blocks, one mix at a time. The recording block is bound to channel 0; the
// sources are not bound to a channel, their channel only says which of the two inputs they feed.
#include "audio/engine/engine_state.h"
#include "audio/engine/port_access.h"
#include "platform/kernel/clock.h"

#include <array>
#include <cstring>
#include <vector>

namespace lumaris::audio {
namespace {

constexpr std::array<u32, kChannelCount> kMonitorInputs{0x1C90, 0x2560};
constexpr u32 kMonitorOutput = 0x2E30;
constexpr u16 kMonitorBlock = 1128;
constexpr u16 kDrainAsked = 2;
/// Updates in a row without a mixed block before the step waits for one, and how long it waits.
constexpr u32 kMonitorPatience = 2000;
constexpr kernel::Milliseconds kSignalWait = 2000;
constexpr kernel::Milliseconds kSignalPoll = 10;

bool signalled()
{
    return transportWord(0, Transport::Drain) == 0;
}

/// Gives the source's next block to its input; a source at its end gives silence, so that the other
/// source is heard alone and not beside the last block again. False when the source had none left.
u16 feedSource(AudioControlBlock& source, bool& fed)
{
    EngineArea& area = source.engine;
    std::vector<u8> bytes(kMonitorBlock, 0);
    fed = area.currentBlock <= area.endBlock;
    if (fed) {
        if (const u16 read = readFileBlock(source, area.currentBlock, bytes.data()); read != 0)
            return read;
        ++area.currentBlock;
        source.position = area.currentBlock * area.millisecondsPerBlock;
    }
    std::vector<u16> words(kMonitorBlock / 2);
    std::memcpy(words.data(), bytes.data(), kMonitorBlock);
    WRITPML(static_cast<u16>(words.size()), words.data(), kMonitorInputs[source.channel]);
    return 0;
}

u16 feedSources(AudioControlBlock& master, bool& any)
{
    any = false;
    for (AudioControlBlock* block = master.engine.chain; block; block = block->next) {
        if (!isMonitorSource(*block))
            continue;
        bool fed = false;
        if (const u16 code = feedSource(*block, fed); code != 0)
            return code;
        any = any || fed;
    }
    return 0;
}

u16 stopMonitor(AudioControlBlock& master, u16 code)
{
    if (code != 0 && master.error == 0)
        master.error = code;
    AudStopChannel(0, false);
    return code;
}

/// The mixed block into the recording, with its level byte and its index entry.
u16 storeMixed(AudioControlBlock& master)
{
    EngineArea& area = master.engine;
    std::vector<u16> words(kMonitorBlock / 2);
    READPML(static_cast<u16>(words.size()), kMonitorOutput, words.data());
    const u32 offset = area.writePosition;
    ChunkDescriptor& audio = master.file->chunks[area.audioIndex];
    if (area.entrySize == kStandardEntrySize && offset >= kDataFileLimit) {
        AudioChunk record = audioChunk(audio);
        record.overflowMark = kOverflowMark;
        storeAudioChunk(audio, record);
        return toNumber(AudioCode::DataFileFull);
    }
    const Bytes bytes{reinterpret_cast<const u8*>(words.data()), kMonitorBlock};
    const kernel::Transfer written = master.file->data.writeAt(offset, bytes);
    if (!written)
        return toNumber(written.error == kernel::Error::DiskFull ? AudioCode::DiskFull
                                                                 : AudioCode::WriteFailed);
    if (written.count != kMonitorBlock)
        return toNumber(AudioCode::DiskFull);
    ChunkDescriptor& levels = master.file->chunks[area.levelsIndex];
    if (area.currentBlock < levels.variableStore.size()) {
        levels.variableStore[area.currentBlock] = AudLevelByte(bytes.data(), area.quality, true);
        levels.state |= kVariableChanged;
    }
    storeIndexEntry(master, area.currentBlock, offset);
    ++area.currentBlock;
    ++area.available;
    area.writePosition += kMonitorBlock;
    master.position = area.currentBlock * area.millisecondsPerBlock;
    return 0;
}

} // namespace

u16 AudPrepareMonitor(AudioControlBlock& master, AudioControlBlock& first)
{
    EngineArea& area = master.engine;
    resetRing(0);
    resetRing(1);
    area.chain = &first;
    area.monitorWaits = 0;
    area.available = 0;
    bool any = false;
    if (const u16 code = feedSources(master, any); code != 0)
        return code;
    Engine& e = engine();
    countActive(0);
    if (e.activeCount == 1 && !e.running) {
        e.waitTime = 3000;
        return AudRegister();
    }
    return 0;
}

u16 AudMonitorStep(AudioControlBlock& master)
{
    Engine& e = engine();
    ChannelRecord& channel = e.channels[0];
    if (channel.block != &master || channel.state != ChannelState::Monitor)
        return 0;
    EngineArea& area = master.engine;
    if (!channel.monitorSignalled && !signalled()) {
        if (++area.monitorWaits < kMonitorPatience)
            return 0;
        const kernel::Deadline limit{kSignalWait};
        while (!signalled() && !limit.expired())
            kernel::sleep(kSignalPoll);
        if (!signalled())
            return stopMonitor(master, toNumber(AudioCode::StartPastEnd));
    }
    area.monitorWaits = 0;
    channel.monitorSignalled = false;
    if (const u16 code = storeMixed(master); code != 0)
        return stopMonitor(master, code);
    if (area.currentBlock > area.endBlock)
        return stopMonitor(master, toNumber(AudioCode::IndexFull));
    bool any = false;
    if (const u16 code = feedSources(master, any); code != 0)
        return stopMonitor(master, code);
    // Every source has ended: the recording ends with the block just stored.
    if (!any)
        return stopMonitor(master, 0);
    setTransportWord(0, Transport::Drain, kDrainAsked);
    return 0;
}

} // namespace lumaris::audio
