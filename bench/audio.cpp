// Playing a 60-second note through the audio interface into the adapter's output file, on a clock so fast
// that the adapter always waits for the engine, against a plain loop that reads the same data file and
// writes the same samples as a WAV file.
#include "audio/engine/adapter_access.h"
#include "audio/engine/interface.h"
#include "bench/pair.h"
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/driver.h"
#include "outside/audio-adapter/microcode.h"
#include "platform/kernel/card.h"
#include "platform/kernel/device.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"

#include <filesystem>
#include <fstream>

namespace lumaris::bench {
namespace {

namespace fs = std::filesystem;
using namespace lumaris::audio;

constexpr const char* kNote = "C:\\NOTES\\LONG._AU";
constexpr const char* kNoteData = "C:\\NOTES\\LONG._AD";
constexpr u32 kBlocks = 600;
// Without its 8 header bytes a block holds 1,120 samples, a tenth of a second at 11,200 a second;
// 600 blocks make the 60 seconds.
constexpr u32 kBlockBytes = 1128;
constexpr u32 kHeaderBytes = 8;
constexpr u32 kFirstBlock = 32 + kBlockBytes;
constexpr u32 kRate = 11200;
constexpr u32 kFastClock = 1000000;

/// A machine with the adapter and a note of quality 1 whose blocks lie one after another.
void startAudio()
{
    // The static makes the machine and the note once, whichever side runs first.
    [[maybe_unused]] static const bool made = [] {
        kernel::attachToMachine();
        kernel::setCard(
            {"AUDIO", std::string{audioadapter::kAdapterModule}, "base=300 level=5 sound=off", std::nullopt});
        kernel::setDevice(audioadapter::kDriverName, audioadapter::kDriverModule);
        audioadapter::writeMicrocode(fs::current_path());
        kernel::makeDirectories("C:\\NOTES");
        std::unique_ptr<AudioFile> file;
        AudOpenFile(kNote, toNumber(OpenKind::Create), toNumber(SizeKind::Standard), kWithLevels, file);
        ChunkDescriptor& audio = file->chunks[0];
        // A copy: the changes below reach the chunk only through storeAudioChunk.
        AudioChunk record = audioChunk(audio);
        std::vector<u8> blocks(size_t{kBlocks} * kBlockBytes);
        // The first 8 bytes of each block stay zero; the rest is a repeating ramp.
        for (size_t at = 0; at < blocks.size(); ++at)
            blocks[at] = at % kBlockBytes < kHeaderBytes ? 0 : static_cast<u8>(at * 7);
        static_cast<void>(file->data.writeAt(kFirstBlock, blocks));
        // Each block has a 3-byte offset, low byte first. Block 0 lies at 1160, stored as 88 04 00
        // in hex, and block 1 at 2288, stored as F0 08 00. The last, 676,832, still fits in 24
        // bits.
        for (u32 n = 0; n < kBlocks; ++n)
            for (u32 byte = 0; byte < 3; ++byte)
                audio.variableStore[n * 3 + byte] =
                    static_cast<u8>((kFirstBlock + n * kBlockBytes) >> (8 * byte));
        record.blockCount = kBlocks;
        record.dataEnd = kFirstBlock + kBlocks * kBlockBytes;
        record.duration = kBlocks * record.millisecondsPerBlock;
        storeAudioChunk(audio, record);
        // The offsets were written straight into the store, so the change is marked by hand before
        // the save.
        audio.state |= kVariableChanged;
        AudSaveFile(*file, 0);
        AudCloseFile(std::move(file));
        kernel::testing::setClockSpeed(kFastClock);
        return true;
    }();
}

// Opening, preparing, playing and closing the note all count in each round.
void playThroughInterface(benchmark::State& state)
{
    startAudio();
    for ([[maybe_unused]] auto iteration : state) {
        std::unique_ptr<AudioFile> file;
        if (AudOpenFile(kNote, toNumber(OpenKind::Existing), toNumber(SizeKind::AsStored), 0, file) !=
            AudioCode::Ok)
            return state.SkipWithError("the note does not open");
        AudioControlBlock block;
        block.channel = 1;
        block.operation = Operation::Play;
        block.options = kOptionInterrupts;
        block.file = file.get();
        // The port and the interrupt level come from detection, not from the values given to
        // setCard.
        AdapterInfo info;
        AudDetectAdapter(info);
        block.portBase = info.portBase;
        block.interruptLevel = static_cast<u8>(info.interruptLevel);
        if (AudPrepare(block) != 0 || AudStart(block) != 0)
            return state.SkipWithError("the note does not play");
        // Polls until the block is idle, and asks for a transfer whenever the buffered time is
        // down to 100 or less. The request is set anew before each update.
        while (block.state != BlockState::Idle) {
            if (block.bufferedTime <= 100) {
                block.requests = kRequestTransfer;
                AudUpdate(block);
            }
            kernel::sleep(1);
        }
        // The block holds a bare pointer to the file, so it is released before the file is closed.
        AudRelease(block);
        AudCloseFile(std::move(file));
        // Each block advances the position by 100, so a whole play ends at 60,000.
        if (block.error != 0 || block.position != kBlocks * 100)
            return state.SkipWithError("the play ended early");
    }
}

void writeWave(std::ofstream& out, const std::vector<i16>& samples)
{
    const u32 dataBytes = static_cast<u32>(samples.size() * 2);
    // Writes the low byte first, as WAV requires, whatever the host's order.
    const auto word = [&](u32 value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            out.put(static_cast<char>(value >> (8 * n)));
    };
    out << "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    word(36 + dataBytes, 4);
    out << "WAVEfmt ";
    word(16, 4);
    // PCM, then one channel; after the rate come 22,400 bytes a second, 2 bytes a frame and 16
    // bits a sample.
    word(1, 2);
    word(1, 2);
    word(kRate, 4);
    word(kRate * 2, 4);
    word(2, 2);
    word(16, 2);
    out << "data";
    word(dataBytes, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

void copyIntoWave(benchmark::State& state)
{
    startAudio();
    const std::string host = kernel::hostPath(kNoteData).valueOr("");
    for ([[maybe_unused]] auto iteration : state) {
        std::ifstream in{host, std::ios::binary};
        std::vector<u8> block(kBlockBytes);
        std::vector<i16> samples;
        in.seekg(kFirstBlock);
        // A short read ends the loop, and the sample count below then reports it.
        for (u32 n = 0; n < kBlocks && in.read(reinterpret_cast<char*>(block.data()), kBlockBytes); ++n)
            for (u32 at = kHeaderBytes; at < kBlockBytes; ++at)
                samples.push_back(static_cast<i16>(static_cast<i8>(block[at]) * 256));
        std::ofstream out{fs::current_path() / "copy.wav", std::ios::binary | std::ios::trunc};
        writeWave(out, samples);
        if (samples.size() != kBlocks * (kBlockBytes - kHeaderBytes))
            return state.SkipWithError("the copy is short");
    }
}

const Pair audioPlayPair{"audio_play", 5, playThroughInterface, copyIntoWave};

} // namespace
} // namespace lumaris::bench
