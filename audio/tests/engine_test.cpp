// The engine against the adapter and its driver: a note recorded from a WAV file through the interface,
// then played back, block for block.
#include "audio/engine/adapter_access.h"
#include "audio/engine/engine_state.h"
#include "audio/engine/interface.h"
#include "audio/player/player.h"
#include "audio/tests/audio_machine.h"
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/driver.h"
#include "outside/audio-adapter/microcode.h"
#include "outside/audio-adapter/recorder.h"
#include "outside/audio-adapter/wave.h"
#include "platform/kernel/card.h"
#include "platform/kernel/device.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace lumaris::audio {
namespace {

namespace fs = std::filesystem;
using namespace lumaris::kernel;

constexpr const char* kMemo = "C:\\NOTES\\MEMO._AU";
constexpr const char* kMemoData = "C:\\NOTES\\MEMO._AD";
// At 11200 samples a second, 1120 samples last 100 ms, so fifty blocks make a note of 5000 ms.
constexpr u32 kSamplesPerBlock = 1120;
constexpr u32 kBlocks = 50;

/// A note that rises and falls, different in every block.
std::vector<i16> note(u32 samples)
{
    std::vector<i16> sound(samples);
    // The arithmetic is unsigned and wraps below zero, but the cast keeps the low 16 bits: sample
    // 0 gives 0 - 100, times 256, which is 0x9C00 or -25600. The low byte is zero throughout, so
    // storing 8 bits a sample loses nothing. From block to block the first sample moves on by 53
    // modulo 200, so 200 blocks in a row begin differently, and the holding test relies on that to
    // recognise a block.
    for (u32 at = 0; at < samples; ++at)
        sound[at] = static_cast<i16>(((at * 7 + at / kSamplesPerBlock * 13) % 200 - 100) * 256);
    return sound;
}

// A file that cannot be read gives no samples, so the caller's comparison or size check fails
// instead of the read.
std::vector<i16> heardFrom(const fs::path& file)
{
    const auto sound = audioadapter::readWave(file);
    return sound ? sound->samples : std::vector<i16>{};
}

std::string lastLine(const fs::path& file)
{
    // The line is read into a second string because a getline that fails at the end may empty its
    // target. A file that is missing or empty gives an empty string.
    std::ifstream input{file};
    std::string line;
    for (std::string next; std::getline(input, next);)
        line = next;
    return line;
}

// Waits for the engine to set the block idle by itself. Running into the limit is not reported
// here, so callers check the block's error, position or sound afterwards.
void waitWhileRunning(const AudioControlBlock& block)
{
    const Deadline limit{120'000};
    while (block.state != BlockState::Idle && !limit.expired())
        sleep(10);
}

class Engine : public AudioMachine {
protected:
    /// Records the input as the recording tool does, at quality 1 up to the input's end.
    static void recordMemo(const std::vector<i16>& input)
    {
        {
            // The inner scope ends the writer's life before the recording opens the file it wrote.
            audioadapter::WaveWriter writer{fs::current_path() / "memo.wav", 11200};
            writer.append(input);
        }
        // IndexFull is the ordinary end of a recording that reached the end set for it, so here it
        // means that the whole input was taken.
        const auto recorded = audioadapter::recordAnnotation("memo.wav", "C:\\NOTES\\MEMO", 1);
        EXPECT_EQ(recorded.code, toNumber(AudioCode::IndexFull)) << recorded.problem;
    }
};

TEST_F(Engine, ARecordedNotePlaysBackBlockForBlock)
{
    const std::vector<i16> input = note(kSamplesPerBlock * kBlocks);
    // A recording keeps pace with the clock, which runs at its own pace here, so that a loaded machine
    // still takes every block before the processor needs its buffer again.
    recordMemo(input);

    const std::string annotation = readWholeFile(kMemo).valueOr("");
    const std::string data = readWholeFile(kMemoData).valueOr("");
    EXPECT_EQ(annotation.size(), 1208U);
    // The data file is 32 bytes, a silence block of 1128 and fifty blocks of 1128: 1160 + 56,400 =
    // 57,560.
    ASSERT_EQ(data.size(), 57'560U);
    // The bytes 88 04 00 are 0x488, which is 1160 or 32 + 1128. The length is given because the
    // literal holds a zero that would otherwise end the string.
    EXPECT_EQ(annotation.substr(800 + 64, 3), std::string("\x88\x04\x00", 3))
        << "the first block follows the silence";
    // Reads a number of up to four bytes stored lowest byte first, by going from the last byte
    // down. The cast to u8 keeps a byte such as 0x88 from being widened as a negative char.
    const auto word = [&](size_t at, size_t width) {
        u32 value = 0;
        for (size_t n = width; n-- > 0;)
            value = value << 8 | static_cast<u8>(annotation[at + n]);
        return value;
    };
    // The index, the data chunk and the levels, each where the directory says, and the counts of the
    // recording; the data chunk's handle words are left out, since they say nothing once read back.
    const size_t places[] = {800, 1014, 1126};
    // The directory's entries are 32 bytes apart from 160 on, with the offset at byte 20, so the
    // second chunk's offset is read at 212.
    for (size_t n = 0; n < 3; ++n)
        EXPECT_EQ(word(160 + n * 32 + 20, 4), places[n]) << n;
    EXPECT_EQ(annotation.substr(800, 8), std::string("AUDIO  \0", 8));
    EXPECT_EQ(word(800 + 16, 4), 5000U) << "duration";
    EXPECT_EQ(word(800 + 20, 4), 57'560U) << "data end";
    EXPECT_EQ(word(800 + 28, 2), 50U) << "blocks";
    EXPECT_EQ(annotation.substr(1014, 8), std::string("ESCAPE \0", 8));
    EXPECT_EQ(annotation.substr(1014 + 28, 18), std::string("C:\\NOTES\\MEMO._AD\0", 18));
    EXPECT_EQ(annotation.substr(1126, 8), std::string("AUDVOL \0", 8));
    EXPECT_EQ(word(1126 + 16, 2), 50U) << "level bytes";
    // Entry 0 was compared above, so the loop starts at 1, whose block lies at 1160 + 1128 = 2288.
    for (u32 n = 1; n < kBlocks; ++n)
        EXPECT_EQ(word(800 + 64 + n * 3, 3), 1160 + n * 1128) << n;
    // Every block: a header that is empty but for its level word, then the input's samples.
    std::string samples;
    // Of a block's 1128 bytes, 1120 are samples. Bytes 6 and 7 of the header hold the level and
    // are passed over, since they differ with the sound.
    for (u32 n = 0; n < kBlocks; ++n) {
        const std::string one = data.substr(1160 + n * 1128, 1128);
        EXPECT_EQ(one.substr(0, 6), std::string(6, '\0')) << n;
        samples += one.substr(8);
    }
    std::string heardInput;
    // The file keeps the high byte of a sample: -25600 becomes -100, stored as 0x9C.
    for (const i16 sample : input)
        heardInput.push_back(static_cast<char>(sample >> 8));
    EXPECT_EQ(samples, heardInput);

    // The clock is sped up only for the play; the recording above had to run at the normal pace.
    testing::setClockSpeed(50);
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), toNumber(SizeKind::AsStored), 0, file),
              AudioCode::Ok);
    AudioControlBlock block;
    block.channel = 1;
    block.operation = Operation::Play;
    block.requests = kRequestRamp | kRequestMix;
    block.rampLevel = 50;
    block.mixLevel = 50;
    block.file = file.get();
    detectInto(block);
    ASSERT_EQ(AudPrepare(block), 0);
    ASSERT_EQ(AudStart(block), 0);
    waitWhileRunning(block);
    EXPECT_EQ(block.error, 0);
    // The position is in milliseconds, so a play that ran to its end stands at 5000.
    EXPECT_EQ(block.position, kBlocks * 100);
    // The block holds a bare pointer to the file, so it is released before the file is closed.
    EXPECT_EQ(AudRelease(block), 0);
    EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);

    std::vector<i16> expected(input.size());
    // This is what a sample looks like after its trip through 8 bits. For this input it changes
    // nothing, because the low bytes were zero from the start.
    std::ranges::transform(input, expected.begin(),
                           [](i16 sample) { return static_cast<i16>((sample >> 8) * 256); });
    EXPECT_EQ(heardFrom(adapterDirectory() / "out" / "1.wav"), expected);
    // The levels of 50 asked for above show up as 16350, which is 50 * 327, and as its complement
    // 32767 - 16350 = 16417.
    EXPECT_EQ(lastLine(adapterDirectory() / "out" / "1.levels"), "49 16384 16350 0 16417 0 0");
}

/// One block of a fixture annotation: each half a header with its level word, then samples that no
/// other block of the file has.
std::vector<u8> fixtureBlock(u16 bytes, u32 number)
{
    std::vector<u8> block(bytes, 0);
    // A block of 2256 bytes is two halves of 1128, each with a header of its own; blocks of other
    // sizes are one piece.
    const u16 half = bytes == 2256 ? 1128 : bytes;
    for (u16 start = 0; start < bytes; start += half) {
        block[start + 6] = static_cast<u8>(number % 25);
        // The value wraps at 256: block 0 begins with 8, block 1 with 39, and the second half of a
        // large block 0 with 1136 modulo 256 = 112. Since 31 is odd, two blocks whose numbers are
        // less than 256 apart differ at the same place, so a swapped, lost or repeated block shows
        // up in the comparison.
        for (u16 at = 8; at < half; ++at)
            block[start + at] = static_cast<u8>(number * 31 + at + start);
    }
    return block;
}

// Gives the samples that the adapter should put out for a stored block: it drops the eight header
// bytes of each half and widens each signed byte by 256. A block of 1128 bytes gives 1120 samples,
// one of 2256 gives 2240.
std::vector<i16> decoded(const std::vector<u8>& block)
{
    const size_t half = block.size() == 2256 ? 1128 : block.size();
    std::vector<i16> samples;
    for (size_t start = 0; start < block.size(); start += half)
        for (size_t at = start + 8; at < start + half; ++at)
            samples.push_back(static_cast<i16>(static_cast<i8>(block[at]) * 256));
    return samples;
}

/// An annotation of `blocks` blocks of the quality, as a recording leaves it; `silent` marks the blocks
/// whose index entry names the silence block. Block n holds the fixture block n + `seed`.
void makeAnnotation(u16 quality, u32 blocks, const std::function<bool(u32)>& silent = {},
                    const char* name = kMemo, u32 seed = 0)
{
    // The annotation is created afresh under its name, so tests that make the same one again
    // delete both of its files first.
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(name, toNumber(OpenKind::Create), toNumber(SizeKind::Standard), kWithLevels, file),
              AudioCode::Ok);
    ChunkDescriptor& audio = file->chunks[0];
    AudioChunk record = audioChunk(audio);
    const Quality row = *findQuality(quality);
    record.quality = row.code;
    record.millisecondsPerBlock = row.millisecondsPerBlock;
    record.bytesPerBlock = row.bytesPerBlock;
    // The silence block lies right after the 32 bytes of the file's header and is written even if
    // no entry names it, so with 1128-byte blocks the first sound lands at 1160.
    ASSERT_TRUE(file->data.writeAt(32, std::vector<u8>(row.bytesPerBlock, 0)));
    u32 end = 32 + row.bytesPerBlock;
    for (u32 n = 0; n < blocks; ++n) {
        // A silent block gets an entry of 32 and no bytes of its own. With sixty blocks of which
        // twenty are silent, the data ends at 1160 + 40 * 1128 = 46,280, while the count and the
        // duration still cover all sixty.
        u32 offset = 32;
        if (!silent || !silent(n)) {
            offset = end;
            ASSERT_TRUE(file->data.writeAt(end, fixtureBlock(row.bytesPerBlock, n + seed)));
            end += row.bytesPerBlock;
        }
        for (u16 byte = 0; byte < 3; ++byte)
            audio.variableStore[n * 3 + byte] = static_cast<u8>(offset >> (8 * byte));
    }
    record.dataEnd = end;
    record.blockCount = static_cast<u16>(blocks);
    record.duration = blocks * row.millisecondsPerBlock;
    storeAudioChunk(audio, record);
    // Without a change flagged, the save has no sign that the entries above were written into the
    // store.
    audio.state |= kVariableChanged;
    ASSERT_EQ(AudSaveFile(*file, 0), AudioCode::Ok);
    ASSERT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
}

/// Plays the memo on channel 1 as the player does, and gives what the adapter put out.
struct Played {
    // The answer of the prepare or, if that went well, of the start.
    u16 result = 0;
    // What the block held once the run was over; a fault in the middle of a play shows here while
    // `result` stays 0.
    u16 error = 0;
    // Stays empty if the play did not start.
    std::vector<i16> heard;
};

class Player : public Engine {
protected:
    // Runs a play from open to close. `fill` changes the block before the prepare, and
    // `whilePlaying` runs on the test's thread between the start and the wait, so it may steer the
    // channel or stop it. The block lives on this function's stack, and neither callback may keep
    // a reference to it.
    Played play(const std::function<void(AudioControlBlock&)>& fill = {},
                const std::function<void(AudioControlBlock&)>& whilePlaying = {})
    {
        Played played;
        std::unique_ptr<AudioFile> file;
        AudioControlBlock block;
        played.result = startPlaying(kMemo, file, block, fill);
        if (!file)
            return played;
        if (played.result == 0 && whilePlaying)
            whilePlaying(block);
        if (played.result == 0)
            waitWhileRunning(block);
        // The error is read before the release, so that it is the play's own outcome that is kept.
        played.error = block.error;
        // The release is made after a refused prepare too, and has to succeed there as well.
        EXPECT_EQ(AudRelease(block), 0);
        EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
        // The adapter numbers its output files by the plays that started, so the counter moves
        // only for those. A refused prepare must not advance it, or the next play would be
        // compared with the wrong file.
        if (played.result == 0)
            played.heard = heardFrom(adapterDirectory() / "out" / (std::to_string(++runs_) + ".wav"));
        return played;
    }

    // The test framework makes a new fixture object for each test, so the count begins again at 0
    // every time.
    u32 runs_ = 0;
};

// The sound expected from a play, in the order of the ranges. Both ends of a range are included,
// so {50, 52} stands for three blocks; blocks that `silent` picks come out as zeros. The quality
// has to be a known one, since the lookup is not checked.
std::vector<i16> blocksOf(u16 quality, std::initializer_list<std::pair<u32, u32>> ranges,
                          const std::function<bool(u32)>& silent = {})
{
    const u16 bytes = findQuality(quality)->bytesPerBlock;
    std::vector<i16> samples;
    for (const auto& [first, last] : ranges)
        for (u32 n = first; n <= last; ++n) {
            const auto one =
                silent && silent(n) ? decoded(std::vector<u8>(bytes, 0)) : decoded(fixtureBlock(bytes, n));
            samples.insert(samples.end(), one.begin(), one.end());
        }
    return samples;
}

TEST_F(Player, EveryQualityAndLengthPlaysEachBlockOnceInOrder)
{
    testing::setClockSpeed(50);
    // A prepare loads four blocks for the processor ahead of the start. Lengths of 1 and 4 end
    // within that first load, 5 needs one block more, and the longer ones keep the transfer going
    // during the play.
    for (const u16 quality : {1, 2, 3, 4})
        for (const u32 blocks : {1U, 4U, 5U, 34U, 100U}) {
            SCOPED_TRACE(std::to_string(quality) + " " + std::to_string(blocks));
            makeAnnotation(quality, blocks);
            const Played played = play();
            EXPECT_EQ(played.result, 0);
            EXPECT_EQ(played.error, 0);
            EXPECT_EQ(played.heard, blocksOf(quality, {{0, blocks - 1}}));
            // Both files go, because the next round creates an annotation under the same name.
            ASSERT_EQ(deleteFile(kMemo), Error::None);
            ASSERT_EQ(deleteFile(kMemoData), Error::None);
        }
}

TEST_F(Player, RangesSilenceAndHoldingKeepTheOrderOfTheBlocks)
{
    testing::setClockSpeed(50);
    const auto everyThird = [](u32 n) { return n % 3 == 1; };
    makeAnnotation(1, 60, everyThird);
    // The ranges form a list through their last member, so the later one is defined first. The
    // block's own start and end are played before the list: 5000 to 5300 gives blocks 50 to 52,
    // then 100 to 1200 gives 1 to 11, then 4000 to 4500 gives 40 to 44. An end time is exclusive,
    // and the ranges are played as listed, not sorted by time.
    PlayRange second{4000, 4500, nullptr};
    PlayRange first{100, 1200, &second};
    // Each case has what to set before the prepare, what to do during the play and the sound that
    // must result. An empty function stands for nothing to do.
    const struct {
        const char* name;
        std::function<void(AudioControlBlock&)> fill;
        std::function<void(AudioControlBlock&)> whilePlaying;
        std::vector<i16> heard;
    } cases[] = {
        {"whole", {}, {}, blocksOf(1, {{0, 59}}, everyThird)},
        {"from the middle",
         [](AudioControlBlock& b) { b.start = 3000; },
         {},
         blocksOf(1, {{30, 59}}, everyThird)},
        {"three ranges",
         [&](AudioControlBlock& b) {
             b.start = 5000;
             b.end = 5300;
             b.playRanges = &first;
         },
         {},
         blocksOf(1, {{50, 52}, {1, 11}, {40, 44}}, everyThird)},
        {"held and resumed",
         {},
         [](AudioControlBlock& b) {
             // A transfer asked from this thread raises it only while the transfer runs.
             b.requests = kRequestTransfer;
             EXPECT_EQ(AudUpdate(b), 0);
             // A priority that the transfer had left raised would show in the two values that this
             // call fills in.
             u16 priorityClass = 0;
             i16 delta = 0;
             AudRaisePriority(kRegularClass, 0, priorityClass, delta);
             EXPECT_EQ(priorityClass, kRegularClass);
             EXPECT_EQ(delta, 0);
             b.requests = kRequestHold;
             EXPECT_EQ(AudUpdate(b), 0);
             // The clock moves a second while the channel is held. The expected sound is the whole
             // note without a gap or a loss, so held time must neither skip blocks nor add
             // silence.
             testing::advanceClock(1000);
             b.requests = kRequestResume;
             EXPECT_EQ(AudUpdate(b), 0);
         },
         blocksOf(1, {{0, 59}}, everyThird)},
    };
    for (const auto& [name, fill, whilePlaying, heard] : cases) {
        SCOPED_TRACE(name);
        const Played played = play(fill, whilePlaying);
        EXPECT_EQ(played.error, 0);
        EXPECT_EQ(played.heard, heard);
    }
}

TEST_F(Player, AnIndexOfSilenceReadsNothingBehindTheSilenceBlock)
{
    testing::setClockSpeed(50);
    // All forty entries name the silence block, so the data file holds no sound at all.
    makeAnnotation(1, 40, [](u32) { return true; });
    // Any read of the data file after its header and its silence block fails, so a play that reads past
    // them ends early.
    testing::injectFault(
        {.atCall = 3, .lasting = true, .site = testing::FaultSite::Read, .pathPart = "MEMO._AD"});
    const Played played = play();
    EXPECT_EQ(played.error, 0);
    // Forty blocks of 1120 zeros: the silence still has to take its full time at the output.
    EXPECT_EQ(played.heard, std::vector<i16>(40 * 1120, 0));
    // This also catches a read that was tried and whose failure was then swallowed, which the
    // error and the sound would not show.
    EXPECT_FALSE(testing::faultHappened());
}

TEST_F(Player, AReadFaultWhilePlayingStopsTheChannel)
{
    testing::setClockSpeed(50);
    makeAnnotation(1, 100);
    // The open reads the header, the prepare the silence block, four blocks for the processor and one run
    // for the ring: the next read comes while playing.
    testing::injectFault(
        {.atCall = 8, .lasting = true, .site = testing::FaultSite::Read, .pathPart = "MEMO._AD"});
    const Played played = play();
    // The start itself succeeded; the fault reaches the caller only through the block's error.
    EXPECT_EQ(played.result, 0);
    EXPECT_EQ(played.error, toNumber(AudioCode::ReadFailed));
    EXPECT_LT(played.heard.size(), 100U * 1120);
}

TEST_F(Player, AMarkerAtNothingStopsWithinABlock)
{
    makeAnnotation(1, 100);
    // The lower speed leaves the test time to act while the ten seconds of sound still run.
    testing::setClockSpeed(10);
    const Played played = play({}, [](AudioControlBlock& b) {
        while (b.position < 500)
            sleep(1);
        // A marker at time 0 has already been passed, so it is due at once. With the wait asked
        // for, the update returns after the channel has stopped, which is why the state can be
        // checked right behind it.
        b.requests = kRequestMarker;
        b.markerTime = 0;
        b.eventOptions = kEventMarkerWaits;
        EXPECT_EQ(AudUpdate(b), 0);
        EXPECT_EQ(b.state, BlockState::Idle);
    });
    EXPECT_EQ(played.error, 0);
    EXPECT_GT(played.heard.size(), 0U);
    EXPECT_LT(played.heard.size(), 100U * 1120);
    const auto whole = blocksOf(1, {{0, 99}});
    // What was heard has to be a beginning of the whole note: stopping may cut it short but not
    // change or reorder it.
    EXPECT_TRUE(std::equal(played.heard.begin(), played.heard.end(), whole.begin()));
}

TEST_F(Player, DamagedChunksAndSmallBuffersAreRefusedBeforeUse)
{
    makeAnnotation(1, 10);
    // Opens the memo, lets `change` alter the audio record and saves that part alone. The file is
    // closed again before the next play opens it, so the engine meets the damage as stored data.
    const auto damage = [](auto change) {
        std::unique_ptr<AudioFile> file;
        ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, 0, file), AudioCode::Ok);
        AudioChunk record = audioChunk(file->chunks[0]);
        change(record);
        storeAudioChunk(file->chunks[0], record);
        ASSERT_EQ(AudSaveFile(*file, kSaveAudio), AudioCode::Ok);
        ASSERT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    };
    // A buffer of 2000 bytes is too small even for blocks of 1128 bytes.
    EXPECT_EQ(play([](AudioControlBlock& b) { b.bufferSize = 2000; }).result,
              toNumber(AudioCode::NoBufferMemory));
    // Ten blocks last 1000 ms. A start at 1000 is already behind the last block, and an end of
    // 1100 lies beyond the note; each has its own code.
    EXPECT_EQ(play([](AudioControlBlock& b) { b.start = 1000; }).result, toNumber(AudioCode::StartPastEnd));
    EXPECT_EQ(play([](AudioControlBlock& b) { b.end = 1100; }).result, toNumber(AudioCode::EndPastEnd));
    const struct {
        const char* name;
        std::function<void(AudioChunk&)> change;
    } cases[] = {
        {"0 ms a block", [](AudioChunk& r) { r.millisecondsPerBlock = 0; }},
        {"3000 bytes a block", [](AudioChunk& r) { r.bytesPerBlock = 3000; }},
        {"format level 2", [](AudioChunk& r) { r.formatLevel = 2; }},
    };
    // The unchanged record is fetched through the same helper, which writes it back as it was.
    AudioChunk original;
    damage([&](AudioChunk& r) { original = r; });
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        damage(change);
        EXPECT_EQ(play().result, toNumber(AudioCode::Unsupported));
        // The good record is put back after each case, so that the next one is refused for its own
        // damage and not for the one before.
        damage([&](AudioChunk& r) { r = original; });
    }
}

TEST_F(Engine, MissingPiecesGiveTheirCodes)
{
    AudioControlBlock block;
    AdapterInfo info;
    ASSERT_EQ(removeDevice(audioadapter::kDriverName), Error::None);
    EXPECT_EQ(AudDetectAdapter(info), toNumber(AudioCode::NoDriver));
    // On failure the field for the interrupt level carries the code instead, so the level may be
    // used only after the result was found to be 0.
    EXPECT_EQ(info.interruptLevel, toNumber(AudioCode::NoDriver));
    EXPECT_NE(info.driverError, 0);
    // The driver is put back before the card is taken out, so that the second failure can come
    // from the card alone.
    ASSERT_EQ(setDevice(audioadapter::kDriverName, audioadapter::kDriverModule), Error::None);
    ASSERT_EQ(removeCard("AUDIO"), Error::None);
    EXPECT_EQ(AudDetectAdapter(info), toNumber(AudioCode::NoAdapter));
    // With either setting the adapter is there but its interrupt level cannot be used, which has a
    // code apart from a missing adapter.
    for (const char* setting : {"6", "7"}) {
        ASSERT_EQ(setCard({"AUDIO", std::string{audioadapter::kAdapterModule},
                           std::string{"setting="} + setting, std::nullopt}),
                  Error::None);
        EXPECT_EQ(AudDetectAdapter(info), toNumber(AudioCode::InterruptNotSupported)) << setting;
    }
}

TEST_F(Engine, OnTheOptionBusTheAdapterIsFoundAtItsHighOrItsLowBase)
{
    ASSERT_EQ(setModelByte(ModelByte::Model, 0xF8), Error::None);
    ASSERT_EQ(setModelByte(ModelByte::SubModel, 0), Error::None);
    // The card's setting is written in hexadecimal without a prefix, so "310" has to be found as
    // 0x310.
    for (const auto& [base, found] : {std::pair{"FDC8", 0xFDC8}, std::pair{"310", 0x310}}) {
        SCOPED_TRACE(base);
        ASSERT_EQ(setCard({"AUDIO", std::string{audioadapter::kAdapterModule},
                           std::string{"level=9 base="} + base, u8{2}}),
                  Error::None);
        // A new record for each round, so that the values of the first base cannot pass for those
        // of the second.
        AdapterInfo info;
        EXPECT_EQ(AudDetectAdapter(info), 0);
        EXPECT_EQ(info.portBase, found);
        EXPECT_EQ(info.interruptLevel, 9);
    }
    // SetUp does not touch the model bytes, so the test takes its own values out again.
    ASSERT_EQ(setModelByte(ModelByte::Model, std::nullopt), Error::None);
    ASSERT_EQ(setModelByte(ModelByte::SubModel, std::nullopt), Error::None);
}

TEST_F(Player, MicrocodeThatCannotBeLoadedGivesItsCode)
{
    makeAnnotation(1, 10);
    const fs::path program = fs::current_path() / "ZELAUDP.DSP";
    const struct {
        const char* name;
        // No value means that there is no file, which has to be told apart from a file of 0 bytes.
        std::optional<size_t> size;
        AudioCode code;
    } cases[] = {{"missing", std::nullopt, AudioCode::MicrocodeMissing},
                 {"empty", 0, AudioCode::MicrocodeEmpty},
                 {"shorter than its header", 40, AudioCode::MicrocodeUnreadable},
                 {"too long", 70'000, AudioCode::MicrocodeUnreadable}};
    for (const auto& [name, size, code] : cases) {
        SCOPED_TRACE(name);
        // The program is removed in each round, so the missing case really finds none and the
        // others start from nothing.
        fs::remove(program);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the play loads it.
        if (size)
            std::ofstream{program, std::ios::binary} << std::string(*size, 'x');
        EXPECT_EQ(play().result, toNumber(code));
    }
}

TEST_F(Player, TakenSemaphoreNamesRefuseTheRegistration)
{
    makeAnnotation(1, 10);
    std::vector<NamedSemaphore> taken;
    // Takes all ten names from AAPISEM0 to AAPISEM9. The vector owns the semaphores, so the names
    // stay taken for as long as their entries are in it.
    for (char digit = '0'; digit <= '9'; ++digit)
        taken.push_back(*NamedSemaphore::create(std::string{"\\SEM\\AAPISEM"} + digit));
    EXPECT_EQ(play().result, toNumber(AudioCode::RegistrationFailed));
    // Dropping the last entry frees AAPISEM9, and that one free name is enough for the next play
    // to register.
    taken.pop_back();
    EXPECT_EQ(play().error, 0);
}

/// Records into the memo, which exists, through the interface until the recording stops.
struct Recorded {
    u16 error = 0;
    u32 position = 0;
    // The audio record as the release left it in memory, taken before the save.
    AudioChunk chunk;
    // The number of levels noted, which should equal the number of blocks.
    u16 levels = 0;
};

// `end` is the time in milliseconds at which the recording stops by itself. `beforePrepare` gets
// the open file and can unload parts of it, and `whileRecording` runs on the test's thread after
// the start. The input has to be in the adapter's directory beforehand, see writeInput.
Recorded recordIntoMemo(u32 end, const std::function<void(AudioControlBlock&)>& whileRecording = {},
                        const std::function<void(AudioFile&)>& beforePrepare = {})
{
    Recorded recorded;
    std::unique_ptr<AudioFile> file;
    EXPECT_EQ(
        AudOpenFile(kMemo, toNumber(OpenKind::Existing), toNumber(SizeKind::Standard), kWithLevels, file),
        AudioCode::Ok);
    if (!file)
        return recorded;
    if (beforePrepare)
        beforePrepare(*file);
    AudioControlBlock block;
    block.operation = Operation::Record;
    block.qualityWanted = 1;
    block.options = kOptionInterrupts;
    block.file = file.get();
    block.end = end;
    // The fixture's detectInto is protected and cannot be reached from a free function, so the
    // address is filled in here.
    AdapterInfo info;
    EXPECT_EQ(AudDetectAdapter(info), 0);
    block.portBase = info.portBase;
    block.interruptLevel = static_cast<u8>(info.interruptLevel);
    EXPECT_EQ(AudPrepare(block), 0);
    EXPECT_EQ(AudStart(block), 0);
    if (whileRecording)
        whileRecording(block);
    waitWhileRunning(block);
    // Error and position are taken before the release, the record and the levels after it, when
    // the recording has finished with the file.
    recorded.error = block.error;
    recorded.position = block.position;
    EXPECT_EQ(AudRelease(block), 0);
    recorded.chunk = audioChunk(file->chunks[0]);
    // The file was opened with levels, which makes them its third chunk.
    recorded.levels = listChunk(file->chunks[2]).count;
    // The block's own mask says which parts the recording changed. The save comes after the
    // release, so those parts have to be in memory until then.
    EXPECT_EQ(AudSaveFile(*file, block.saveMask), AudioCode::Ok);
    EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    return recorded;
}

// Puts the sound where the adapter takes its input from. The writer ends with this function, so
// the file is finished before a recording starts.
void writeInput(const std::vector<i16>& input)
{
    audioadapter::WaveWriter writer{adapterDirectory() / audioadapter::kInputFile, 11200};
    writer.append(input);
}

/// The offset of the data file that the memo's index gives for a block.
u32 indexEntryOf(u32 block)
{
    // The entries begin 64 bytes into the chunk at 800, so block 9 is read at 891. A block without
    // an entry in the file makes `at` throw instead of giving a wrong offset.
    const std::string annotation = readWholeFile(kMemo).valueOr("");
    u32 offset = 0;
    for (u32 byte = 0; byte < 3; ++byte)
        offset |= u32{static_cast<u8>(annotation.at(800 + 64 + block * 3 + byte))} << (8 * byte);
    return offset;
}

TEST_F(Engine, HoldingARecordingDropsBlocksWithoutEntriesOrTime)
{
    // Eighty blocks are eight seconds of input, well over the two seconds recorded, so the input
    // cannot run out during the hold.
    const std::vector<i16> input = note(kSamplesPerBlock * 80);
    writeInput(input);
    makeAnnotation(1, 0);
    testing::setClockSpeed(4);
    const Recorded recorded = recordIntoMemo(2000, [](AudioControlBlock& b) {
        while (b.position < 500)
            sleep(1);
        b.requests = kRequestHold;
        EXPECT_EQ(AudUpdate(b), 0);
        const u32 heldAt = b.position;
        // 800 ms are the length of eight blocks, which the adapter goes on taking in while the
        // recording is held.
        sleep(800);
        // The position counts what the processor holds for the host too, at most three blocks.
        EXPECT_LE(b.position, heldAt + 300) << "held blocks take no time";
        b.requests = kRequestResume;
        EXPECT_EQ(AudUpdate(b), 0);
    });
    EXPECT_EQ(recorded.error, toNumber(AudioCode::IndexFull));
    // The recording asks for 2000 ms, and up to three blocks that the processor still holds may be
    // counted on top, so 2300 is the most allowed. Counting the held stretch would give about
    // 2800.
    EXPECT_GE(recorded.position, 2000U);
    EXPECT_LE(recorded.position, 2300U) << "the eight held blocks are not counted";
    EXPECT_EQ(recorded.chunk.blockCount, 20);
    EXPECT_EQ(recorded.levels, 20);
    const std::string data = readWholeFile(kMemoData).valueOr("");
    // Twenty blocks after the 1160 bytes of header and silence: the dropped blocks leave no gap in
    // the file. The check has to end the test on failure, because the loop below indexes into the
    // data.
    ASSERT_EQ(data.size(), 1160U + 20 * 1128);
    // Somewhere the recording skips the held stretch of the input: a block that does not follow its
    // predecessor in the input.
    u32 skips = 0;
    for (u32 n = 1; n < 20; ++n) {
        const auto first = [&](u32 block) { return static_cast<i8>(data[indexEntryOf(block) + 8]); };
        // Finds the block of the input that begins with the same byte. This works because the
        // first samples of all eighty blocks differ; a byte that is not found gives 0.
        const auto sampleAt = [&](u32 block) {
            for (u32 start = 0; start < input.size(); start += kSamplesPerBlock)
                if (static_cast<i8>(input[start] >> 8) == first(block))
                    return start / kSamplesPerBlock;
            return 0U;
        };
        // Neighbours in the recording should be neighbours in the input. If input block 5 is
        // followed by 14, the step is 9 instead of 1 and counts as a skip.
        skips += sampleAt(n) != sampleAt(n - 1) + 1 ? 1 : 0;
    }
    EXPECT_GE(skips, 1U);
}

TEST_F(Engine, ARecordingAtTheDataFilesLimitStopsWithTheOverflowMark)
{
    writeInput(note(kSamplesPerBlock * 10));
    makeAnnotation(1, 0);
    {
        std::unique_ptr<AudioFile> file;
        ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, kWithLevels, file), AudioCode::Ok);
        AudioChunk record = audioChunk(file->chunks[0]);
        // The end of the data is moved to two blocks before the limit, so the limit is reached
        // without writing a file of that size first.
        record.dataEnd = kDataFileLimit - 2 * 1128;
        storeAudioChunk(file->chunks[0], record);
        ASSERT_EQ(AudSaveFile(*file, kSaveAudio), AudioCode::Ok);
        ASSERT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    }
    testing::setClockSpeed(4);
    // Five seconds are asked for, but the room ends after 200 ms.
    const Recorded recorded = recordIntoMemo(5000);
    EXPECT_EQ(recorded.error, toNumber(AudioCode::DataFileFull));
    EXPECT_EQ(recorded.chunk.overflowMark, kOverflowMark);
    EXPECT_EQ(recorded.chunk.blockCount, 2);
    // A block that ends exactly at the limit still fits; the one after it is refused.
    EXPECT_EQ(recorded.chunk.dataEnd, kDataFileLimit);
}

TEST_F(Engine, AFullDiskCountsOnlyTheBlocksThatWereWritten)
{
    writeInput(note(kSamplesPerBlock * 40));
    makeAnnotation(1, 0);
    testing::setClockSpeed(4);
    // The fault is tied to the data file's name, so the annotation itself can still be saved with
    // the count that was reached.
    testing::injectFault(
        {.action = testing::FaultAction::DiskFull, .atCall = 4, .lasting = true, .pathPart = "MEMO._AD"});
    const Recorded recorded = recordIntoMemo(4000);
    testing::clearFault();
    EXPECT_EQ(recorded.error, toNumber(AudioCode::DiskFull));
    const u64 size = readWholeFile(kMemoData).valueOr("").size();
    // At least one block is needed here, since the last check takes 1 from the count to find the
    // last entry.
    ASSERT_GT(recorded.chunk.blockCount, 0);
    EXPECT_LT(recorded.chunk.blockCount, 40);
    EXPECT_EQ(recorded.chunk.dataEnd, 1160U + recorded.chunk.blockCount * 1128U);
    // The file may be longer than the data it accounts for, because a write that failed halfway
    // can leave bytes behind the last counted block.
    EXPECT_GE(size, recorded.chunk.dataEnd);
    // The last entry plus one block has to meet the end of the data, so a block that was not
    // written has no entry either.
    EXPECT_EQ(indexEntryOf(recorded.chunk.blockCount - 1U) + 1128, recorded.chunk.dataEnd);
}

TEST_F(Player, QualityTwoPlaysOnChannelZeroThroughTheMidiProgramWhenAskedOrBesideMidi)
{
    testing::setClockSpeed(50);
    makeAnnotation(2, 6);
    // The options are captured by value, because the returned function is used after this one has
    // ended.
    const auto onChannel0 = [](u16 options) {
        return [options](AudioControlBlock& b) {
            b.channel = 0;
            b.options = options;
        };
    };
    // Without the plain player's program, only the MIDI program can play the note.
    const fs::path program = fs::current_path() / "ZELAUDP.DSP";
    // Renamed and not deleted, so that the same program can be put back for the second half.
    fs::rename(program, fs::current_path() / "ZELAUDP.OFF");
    EXPECT_EQ(play(onChannel0(0)).result, toNumber(AudioCode::MicrocodeMissing));
    const Played asked = play(onChannel0(kOptionMidiProgram));
    EXPECT_EQ(asked.result, 0);
    EXPECT_EQ(asked.error, 0);
    EXPECT_EQ(asked.heard, blocksOf(2, {{0, 5}}));
    fs::rename(fs::current_path() / "ZELAUDP.OFF", program);

    // While MIDI plays on channel 1, quality 2 joins it on channel 0 and quality 1 is refused.
    makeTune("C:\\NOTES\\TUNE._AU", std::vector<Midi>(40, Midi{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00}));
    makeAnnotation(1, 3, {}, "C:\\NOTES\\PLAIN._AU");
    std::unique_ptr<AudioFile> tune;
    AudioControlBlock music;
    ASSERT_EQ(startPlaying("C:\\NOTES\\TUNE._AU", tune, music, {}), 0);
    std::unique_ptr<AudioFile> plain;
    AudioControlBlock other;
    // The plain note of quality 1 cannot be played by the program that the tune has loaded, and
    // loading another would break off the tune, so the prepare is refused.
    EXPECT_EQ(startPlaying("C:\\NOTES\\PLAIN._AU", plain, other, onChannel0(0)),
              toNumber(AudioCode::OtherMicrocode));
    EXPECT_EQ(AudRelease(other), 0);
    EXPECT_EQ(AudCloseFile(std::move(plain)), AudioCode::Ok);
    EXPECT_NE(music.state, BlockState::Idle);
    // No option asks for the MIDI program this time; the tune that is already playing is what
    // leads quality 2 to it.
    const Played beside = play(onChannel0(0));
    EXPECT_EQ(beside.result, 0);
    EXPECT_EQ(beside.error, 0);
    EXPECT_EQ(beside.heard, blocksOf(2, {{0, 5}}));
    // The tune must have come through both the refused and the accepted neighbour without an
    // error.
    EXPECT_EQ(music.error, 0);
    EXPECT_EQ(AudRelease(music), 0);
    EXPECT_EQ(AudCloseFile(std::move(tune)), AudioCode::Ok);
}

/// A mixed block's samples as the processor makes them: the sum of the sources', kept in range.
std::vector<i16> mixedBlocks(u32 blocks, const std::function<std::vector<i16>(u32)>& first,
                             const std::function<std::vector<i16>(u32)>& second)
{
    std::vector<i16> samples;
    for (u32 n = 0; n < blocks; ++n) {
        // Both sources have to give blocks of the same length, as the loop runs over the size of
        // the first.
        const auto one = first(n);
        const auto two = second(n);
        for (size_t at = 0; at < one.size(); ++at)
            samples.push_back(static_cast<i16>(std::clamp(one[at] / 256 + two[at] / 256, -128, 127) * 256));
    }
    return samples;
}

TEST_F(Player, TheMonitorMixesTwoSourcesIntoARecordingBlockForBlock)
{
    testing::setClockSpeed(50);
    const auto second = [](u32 n) { return n == 1; };
    makeAnnotation(1, 3, {}, "C:\\NOTES\\ONE._AU");
    // The offset of 40 gives this source the fixture blocks 40 to 44, so its sound cannot be taken
    // for the first source's blocks 0 to 2.
    makeAnnotation(1, 5, second, "C:\\NOTES\\TWO._AU", 40);
    const auto recorded = audioadapter::mixAnnotations("C:\\NOTES\\ONE", "C:\\NOTES\\TWO", "C:\\NOTES\\MEMO");
    ASSERT_EQ(recorded.code, 0);

    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, kWithLevels, file), AudioCode::Ok);
    const AudioChunk chunk = audioChunk(file->chunks[0]);
    // The mix is as long as the longer source: five blocks, 500 ms and 1160 + 5 * 1128 = 6800
    // bytes.
    EXPECT_EQ(chunk.blockCount, 5);
    EXPECT_EQ(chunk.duration, 500U);
    EXPECT_EQ(chunk.dataEnd, 1160U + 5 * 1128);
    size_t levels = 0;
    // The levels are looked up by type, so this check does not depend on their place among the
    // chunks.
    ASSERT_EQ(FindChunk(*file, ChunkType::Levels, 0, levels), ChunkFound::Found);
    EXPECT_EQ(listChunk(file->chunks[levels]).count, 5);
    ASSERT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    // The first source ends after three blocks, and the second's block 1 is silence: from then on each is
    // heard alone.
    const auto expected = mixedBlocks(
        5, [](u32 n) { return n < 3 ? decoded(fixtureBlock(1128, n)) : std::vector<i16>(1120, 0); },
        [&](u32 n) { return second(n) ? std::vector<i16>(1120, 0) : decoded(fixtureBlock(1128, n + 40)); });
    const Played played = play();
    EXPECT_EQ(played.error, 0);
    EXPECT_EQ(played.heard, expected);
}

TEST_F(Player, AMonitorThatIsNotWholeOrNotAnsweredGivesItsCode)
{
    testing::setClockSpeed(50);
    makeAnnotation(1, 4, {}, "C:\\NOTES\\ONE._AU");
    makeAnnotation(2, 4, {}, "C:\\NOTES\\NARROW._AU");
    const auto mix = [](const char* source) {
        // The target's files are removed before each mix, as the mix makes them itself; they may
        // not exist yet, so the results are dropped.
        static_cast<void>(deleteFile(kMemo));
        static_cast<void>(deleteFile(kMemoData));
        return audioadapter::mixAnnotations("C:\\NOTES\\ONE", source, "C:\\NOTES\\MEMO").code;
    };
    EXPECT_EQ(mix("C:\\NOTES\\NARROW"), toNumber(AudioCode::Unsupported))
        << "the monitor mixes quality 1 alone";
    {
        std::unique_ptr<AudioFile> file;
        ASSERT_EQ(AudOpenFile("C:\\NOTES\\ONE._AU", toNumber(OpenKind::Existing), 0, 0, file), AudioCode::Ok);
        AudioControlBlock source;
        source.operation = Operation::Monitor;
        source.options = kOptionMonitorSource;
        source.file = file.get();
        detectInto(source);
        EXPECT_EQ(AudPrepare(source), toNumber(AudioCode::Unsupported)) << "a source without a recording";
        EXPECT_EQ(AudRelease(source), 0);
        ASSERT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    }
    // The processor misses the first mix: after two seconds of updates without a signal the run ends.
    std::ofstream{adapterDirectory() / "fault"} << "short 1\n";
    EXPECT_EQ(mix("C:\\NOTES\\ONE"), toNumber(AudioCode::StartPastEnd));
    // The adapter takes the fault file away when it uses it, so its absence shows that the error
    // came from the missed mix.
    EXPECT_FALSE(fs::exists(adapterDirectory() / "fault"));
}

TEST_F(Player, ARefusedPrepareLeavesAnEmptyRecordingAtItsQuality)
{
    testing::setClockSpeed(50);
    makeAnnotation(1, 3, {}, "C:\\NOTES\\ONE._AU");
    struct Case {
        const char* what;
        u8 channel;
        Operation operation;
        u16 options;
        u8 quality;
    };
    // Each case wants a quality other than the 1 that the file is made with, so a prepare that
    // changed the record before refusing would be noticed.
    const Case cases[] = {
        {"a monitor's recording of a quality that it cannot mix", 0, Operation::Monitor, kOptionMonitorMaster,
         2},
        {"a monitor's recording on channel 1", 1, Operation::Monitor, kOptionMonitorMaster, 4},
        {"a recording on a channel that does not exist", 2, Operation::Record, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeAnnotation(1, 0);
        std::unique_ptr<AudioFile> memo;
        std::unique_ptr<AudioFile> one;
        ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, kWithLevels, memo), AudioCode::Ok);
        ASSERT_EQ(AudOpenFile("C:\\NOTES\\ONE._AU", toNumber(OpenKind::Existing), 0, 0, one), AudioCode::Ok);
        AudioControlBlock recording;
        recording.channel = c.channel;
        recording.operation = c.operation;
        recording.options = c.options;
        recording.qualityWanted = c.quality;
        recording.file = memo.get();
        AudioControlBlock source;
        source.operation = Operation::Monitor;
        source.options = kOptionMonitorSource;
        source.file = one.get();
        // A monitor's recording reaches its source through `next`. The source is on the stack
        // beside it and has to stay there until the recording is released.
        if (c.operation == Operation::Monitor)
            recording.next = &source;
        detectInto(recording);
        // The address was detected for the first block only and is copied, since both use the same
        // adapter.
        source.portBase = recording.portBase;
        source.interruptLevel = recording.interruptLevel;
        EXPECT_EQ(AudPrepare(recording), toNumber(AudioCode::Unsupported));
        EXPECT_EQ(AudRelease(recording), 0);
        const AudioChunk chunk = audioChunk(memo->chunks[0]);
        EXPECT_EQ(chunk.quality, 1);
        EXPECT_EQ(chunk.bytesPerBlock, 1128);
        // The data still ends behind the header and one silence block of quality 1, 32 + 1128 =
        // 1160, so the file remains empty and usable at its old quality.
        EXPECT_EQ(chunk.dataEnd, 1160U);
        ASSERT_EQ(AudCloseFile(std::move(one)), AudioCode::Ok);
        ASSERT_EQ(AudCloseFile(std::move(memo)), AudioCode::Ok);
        ASSERT_EQ(deleteFile(kMemo), Error::None);
        ASSERT_EQ(deleteFile(kMemoData), Error::None);
    }
}

TEST_F(Player, APrepareLoadsWhatIsNotInMemoryAndOnlyThatIsFreedAgain)
{
    testing::setClockSpeed(50);
    makeAnnotation(1, 10);
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, 0, file), AudioCode::Ok);
    // Both helpers read the flags anew at each call. The index belongs to chunk 0, the state of
    // the data file to chunk 1.
    const auto indexInMemory = [&] { return (file->chunks[0].state & kVariableValid) != 0; };
    const auto dataOpen = [&] { return (file->chunks[1].buffers & kDataFileOpen) != 0; };
    AudioControlBlock block;
    block.channel = 1;
    block.file = file.get();
    detectInto(block);
    const auto playToTheEnd = [&] {
        EXPECT_EQ(AudPrepare(block), 0);
        EXPECT_EQ(AudStart(block), 0);
        waitWhileRunning(block);
        EXPECT_EQ(block.error, 0);
        EXPECT_EQ(AudRelease(block), 0);
    };
    // What the open loaded stays loaded through a play.
    playToTheEnd();
    EXPECT_TRUE(indexInMemory());
    EXPECT_TRUE(dataOpen());

    // What the prepare had to load, it frees at the release or when asked to free alone.
    ASSERT_EQ(FreeChunkParts(kFreeVariableOnly, *file, 0), FileResult::Ok);
    ASSERT_EQ(CloseDataFile(*file, 1), FileResult::Ok);
    ASSERT_FALSE(indexInMemory());
    ASSERT_EQ(AudPrepare(block), 0);
    EXPECT_TRUE(indexInMemory());
    EXPECT_TRUE(dataOpen());
    // With this setup a prepare frees what the block had loaded and returns without preparing
    // anything. It has to be set back to 0 afterwards, or the next prepare would again only free.
    block.setup = kSetupFreeOnly;
    EXPECT_EQ(AudPrepare(block), 0);
    EXPECT_FALSE(indexInMemory());
    EXPECT_FALSE(dataOpen());
    EXPECT_EQ(block.state, BlockState::Idle) << "nothing else";
    block.setup = 0;
    playToTheEnd();
    EXPECT_FALSE(indexInMemory());
    EXPECT_FALSE(dataOpen());
    EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    // The second play that started has the number 2; the prepare in between was freed without a
    // start and took none.
    EXPECT_EQ(heardFrom(adapterDirectory() / "out" / "2.wav"), blocksOf(1, {{0, 9}}));

    // A recording keeps what it loaded past its release, for the save that comes after it.
    writeInput(note(kSamplesPerBlock * 10));
    ASSERT_EQ(deleteFile(kMemo), Error::None);
    ASSERT_EQ(deleteFile(kMemoData), Error::None);
    makeAnnotation(1, 0);
    const Recorded recorded = recordIntoMemo(1000, {}, [](AudioFile& recording) {
        // Without the index and the levels in memory, the prepare has to load both before a block
        // can be noted in them.
        ASSERT_EQ(FreeChunkParts(kFreeVariableOnly, recording, 0), FileResult::Ok);
        ASSERT_EQ(FreeChunkParts(kFreeVariableOnly, recording, 2), FileResult::Ok);
    });
    EXPECT_EQ(recorded.error, toNumber(AudioCode::IndexFull));
    EXPECT_EQ(recorded.chunk.blockCount, 10);
    // Block 9 at 1160 + 9 * 1128 = 11,312 in the saved file proves that the entries were still in
    // memory when the save ran after the release.
    EXPECT_EQ(indexEntryOf(9), 1160U + 9 * 1128);

    // An empty file of another quality takes the wanted one with the data file that the prepare opens.
    ASSERT_EQ(deleteFile(kMemo), Error::None);
    ASSERT_EQ(deleteFile(kMemoData), Error::None);
    makeAnnotation(2, 0);
    // The file is empty and of quality 2, while the recording wants 1. With its data file closed
    // too, the prepare has to open that and lay out the silence block anew, which puts the first
    // sound at 1160.
    const Recorded requalified = recordIntoMemo(
        1000, {}, [](AudioFile& recording) { ASSERT_EQ(CloseDataFile(recording, 1), FileResult::Ok); });
    EXPECT_EQ(requalified.error, toNumber(AudioCode::IndexFull));
    EXPECT_EQ(requalified.chunk.quality, 1);
    EXPECT_EQ(requalified.chunk.blockCount, 10);
    EXPECT_EQ(requalified.chunk.dataEnd, 1160U + 10 * 1128);
    EXPECT_EQ(indexEntryOf(9), 1160U + 9 * 1128);
}

TEST_F(Player, ReleaseStopsABlockThatStillPlays)
{
    makeAnnotation(1, 100);
    testing::setClockSpeed(10);
    const Played played = play({}, [](AudioControlBlock& b) {
        // The helper releases the same block again after this, so a second release has to answer 0
        // as well.
        EXPECT_EQ(AudRelease(b), 0);
        EXPECT_EQ(b.state, BlockState::Idle);
    });
    EXPECT_GT(played.heard.size(), 0U);
    EXPECT_LT(played.heard.size(), 100U * 1120);
}

TEST_F(Player, AReleaseWithoutAStartLeavesTheEngineReadyForTheNextPlay)
{
    makeAnnotation(1, 5);
    testing::setClockSpeed(50);
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, 0, file), AudioCode::Ok);
    AudioControlBlock block;
    block.channel = 1;
    block.operation = Operation::Play;
    block.file = file.get();
    detectInto(block);
    ASSERT_EQ(AudPrepare(block), 0);
    // Prepared and released without a start, the block must leave nothing behind that takes up the
    // channel. The play that follows is also the first to get an output file, which is why its
    // sound is found under number 1.
    EXPECT_EQ(AudRelease(block), 0);
    EXPECT_EQ(block.state, BlockState::Idle);
    EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    const Played played = play();
    EXPECT_EQ(played.error, 0);
    EXPECT_EQ(played.heard, blocksOf(1, {{0, 4}}));
}

TEST_F(Player, AThousandRoundsInOneProcessEachPlaySound)
{
    makeAnnotation(1, 3);
    testing::setClockSpeed(500);
    for (u32 round = 0; round < 1000; ++round) {
        const Played played = play({}, [](AudioControlBlock& b) {
            // At this speed the 300 ms may be over before the loop looks, so an idle block ends
            // the wait too.
            while (b.position < 100 && b.state != BlockState::Idle)
                sleep(1);
            b.requests = kRequestMarker;
            b.eventOptions = kEventMarkerWaits;
            EXPECT_EQ(AudUpdate(b), 0);
        });
        ASSERT_EQ(played.error, 0) << round;
        // The stop comes at 100 ms at the earliest, so at least one whole block must have been put
        // out in each round.
        ASSERT_GE(played.heard.size(), 1120U) << round;
    }
}

TEST_F(Player, EventsRunInTheirOrderAndMarkersStopAsArmed)
{
    makeAnnotation(1, 100);
    testing::setClockSpeed(10);
    const auto levelOf = [](LevelWord word) { return levelWord(1, word); };
    play({}, [&](AudioControlBlock& b) {
        b.requests = 0;
        EXPECT_EQ(AudUpdate(b), 0) << "nothing asked, nothing done";
        // Equal times run in the order queued: the second volume wins.
        b.requests = kRequestVolume;
        b.volumeLevel = 20;
        EXPECT_EQ(AudUpdate(b), 0);
        b.volumeLevel = 100;
        EXPECT_EQ(AudUpdate(b), 0);
        // Level 100 gives the full 32767 and not 100 * 327 = 32,700. Had the first request won,
        // the word would be 20 * 327 = 6540.
        EXPECT_EQ(levelOf(LevelWord::Volume), 32767);
        b.requests = kRequestMix;
        b.mixLevel = 50;
        b.mixDirection = 1;
        EXPECT_EQ(AudUpdate(b), 0);
        // With direction 1 the mix is turned round: 50 gives 32767 - 50 * 327 = 16,417.
        EXPECT_EQ(levelOf(LevelWord::Mix), 32767 - 16350);

        // Ten events wait at a late time; the eleventh finds no room.
        b.requests = kRequestRamp;
        b.rampLevel = 10;
        // The time lies far beyond the ten seconds of the note, so these events stay in the queue
        // and fill it.
        b.rampStart = 9'000'000;
        b.rampEnd = 9'100'000;
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(AudUpdate(b), 0) << n;
        EXPECT_EQ(AudUpdate(b), toNumber(AudioCode::EventQueueFull));
        b.requests = 0;
        // The reset works without a request of its own and makes room for the events below.
        b.eventOptions = kEventResetQueue;
        EXPECT_EQ(AudUpdate(b), 0);

        // A marker that only arms lets the channel run while events wait, and stops it once they ran.
        b.eventOptions = 0;
        b.requests = kRequestRamp;
        b.rampStart = b.position + 800;
        b.rampEnd = b.rampStart + 100;
        EXPECT_EQ(AudUpdate(b), 0);
        b.requests = kRequestMarker;
        // The time has passed already, but without the wait option the marker is only armed and
        // leaves the ramp queued before it to run first.
        b.markerTime = 0;
        EXPECT_EQ(AudUpdate(b), 0);
        const u32 armedAt = b.position;
        const Deadline limit{60'000};
        while (b.position < armedAt + 400 && !limit.expired())
            sleep(1);
        EXPECT_NE(b.state, BlockState::Idle) << "armed, not stopped";
        waitWhileRunning(b);
        EXPECT_GE(b.position, armedAt + 800);
        // The whole note would end at 10,000 ms, so a lower position means that the marker stopped
        // it.
        EXPECT_LT(b.position, 10'000U) << "stopped by the marker, not by the end";
    });
}

TEST_F(Player, AFreeOnlyPrepareLeavesThePlayAndItsEventsAlone)
{
    makeAnnotation(1, 100);
    testing::setClockSpeed(10);
    const Played played = play({}, [](AudioControlBlock& b) {
        b.requests = kRequestMarker;
        b.markerTime = 1500;
        EXPECT_EQ(AudUpdate(b), 0);
        // The open loaded every part, so there is nothing for the block to free, and the marker stays.
        b.requests = 0;
        b.setup = kSetupFreeOnly;
        EXPECT_EQ(AudPrepare(b), 0);
        b.setup = 0;
        EXPECT_NE(b.state, BlockState::Idle);
        waitWhileRunning(b);
        // The marker set before the prepare is what stops the channel here; had the prepare
        // emptied the queue, the note would have run to its end.
        EXPECT_GE(b.position, 1500U);
        EXPECT_LT(b.position, 10'000U) << "stopped by the marker, not by the end";
    });
    EXPECT_EQ(played.error, 0);
    EXPECT_LT(played.heard.size(), 100U * 1120);
}

TEST_F(Player, RampsWaitForTheChannelAndMarkersForWhatTheyStopAt)
{
    makeAnnotation(1, 100);
    testing::setClockSpeed(10);
    // Two markers that only arm: the first lets the channel run on, the second stops it.
    const Played twice = play({}, [](AudioControlBlock& b) {
        b.requests = kRequestMarker;
        for (const u32 at : {500U, 1500U}) {
            b.markerTime = at;
            EXPECT_EQ(AudUpdate(b), 0);
        }
        waitWhileRunning(b);
        EXPECT_GE(b.position, 1500U);
        EXPECT_LT(b.position, 10'000U);
    });
    EXPECT_EQ(twice.error, 0);
    // A stop at 1500 ms means at least fifteen blocks of sound; a stop at the first marker would
    // leave about five.
    EXPECT_GE(twice.heard.size(), 15U * 1120);
    EXPECT_LT(twice.heard.size(), 100U * 1120);
    // A marker far ahead with the wait gives up after about two seconds while the channel plays on.
    play({}, [](AudioControlBlock& b) {
        b.requests = kRequestMarker;
        b.markerTime = 9'000'000;
        b.eventOptions = kEventMarkerWaits;
        // The update answers 0 even though the marker was not reached, so a caller that waits has
        // to look at the state to learn whether the channel stopped.
        EXPECT_EQ(AudUpdate(b), 0);
        EXPECT_NE(b.state, BlockState::Idle);
        b.requests = kRequestMarker;
        b.markerTime = 0;
        // The marker from before is still queued at 9,000,000; the reset removes it, so that the
        // new one at 0 is the next to be reached.
        b.eventOptions = kEventResetQueue | kEventMarkerWaits;
        EXPECT_EQ(AudUpdate(b), 0);
        EXPECT_EQ(b.state, BlockState::Idle);
    });
    // The play that the players' runs do not count comes last.
    {
        // Before the start only the change of volume is due; the ramp waits for the channel to run.
        std::unique_ptr<AudioFile> file;
        ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, 0, file), AudioCode::Ok);
        AudioControlBlock block;
        block.channel = 1;
        block.file = file.get();
        block.requests = kRequestVolume | kRequestRamp;
        block.volumeLevel = 20;
        block.rampLevel = 10;
        block.rampEnd = 100;
        detectInto(block);
        ASSERT_EQ(AudPrepare(block), 0);
        // The prepare has already set the volume, 20 * 327 = 6540, while the ramp's target still
        // has its full value.
        EXPECT_EQ(levelWord(1, LevelWord::Volume), 20 * 327);
        EXPECT_EQ(levelWord(1, LevelWord::RampTarget), 32767);
        ASSERT_EQ(AudStart(block), 0);
        // The ramp is set off by the running channel and not by the start call itself, so its
        // target of 3270 may appear a little later.
        EXPECT_TRUE(test::eventually([] { return levelWord(1, LevelWord::RampTarget) == 10 * 327; }));
        EXPECT_EQ(levelWord(1, LevelWord::RampTime), 100);
        EXPECT_EQ(AudRelease(block), 0);
        EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
    }
}

TEST_F(Player, ALaterBlockOfAChainThatFailsIsToldInTheOneBeforeIt)
{
    makeAnnotation(1, 10);
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(kMemo, toNumber(OpenKind::Existing), 0, 0, file), AudioCode::Ok);
    AudioControlBlock second;
    second.channel = 0;
    second.operation = Operation::Play;
    second.file = file.get();
    // The note lasts 1000 ms, so this start makes the second block fail while the first is in
    // order.
    second.start = 5000;
    AudioControlBlock first;
    first.channel = 1;
    first.operation = Operation::Play;
    first.file = file.get();
    first.next = &second;
    detectInto(first);
    EXPECT_EQ(AudPrepare(first), 0);
    // The prepare answers for the first block alone. Whoever prepares a chain has to check
    // `nextResult` to learn about the block behind it.
    EXPECT_EQ(first.nextResult, toNumber(AudioCode::StartPastEnd));
    // The failed block is taken off the chain, so that the freeing prepare and the release deal
    // with the first one alone.
    first.next = nullptr;
    first.setup = kSetupFreeOnly;
    EXPECT_EQ(AudPrepare(first), 0) << "only frees";
    EXPECT_EQ(AudRelease(first), 0);
    EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
}

void savePicture(const win::Driver& driver, win::Window window, const std::string& name)
{
    // Pictures are taken only if the environment names a folder for them; otherwise the call does
    // nothing and the tests run the same.
    if (const char* folder = std::getenv("LUMARIS_SCREENSHOTS"))
        driver.saveScreenshot(window, std::string{folder} + "/shaudio-" + name + ".png");
}

TEST_F(Player, APlayThatMustStayInTheForegroundStopsWhenItIsNot)
{
    makeAnnotation(1, 30);
    testing::setClockSpeed(50);
    const auto foreground = [](AudioControlBlock& b) { b.options = kOptionForeground; };
    const Played behind = play(foreground);
    // The start is accepted even in the background; it is the running play that notices and stops
    // with the error.
    EXPECT_EQ(behind.result, 0);
    EXPECT_EQ(behind.error, toNumber(AudioCode::NotForeground)) << "no frame of this process is active";
    EXPECT_LT(behind.heard.size(), 30U * 1120);

    win::Driver driver;
    const win::Driver::Thread ui{[] {
        // The frame is made and activated on a window thread of this process, which is what allows
        // the second play to run to its end.
        win::registerClass("Note", {win::defaultProc});
        win::createFrame({.clientClass = "Note"}).activate();
    }};
    const Played before = play(foreground);
    EXPECT_EQ(before.error, 0);
    EXPECT_EQ(before.heard, blocksOf(1, {{0, 29}}));
}

TEST_F(Player, TheDialogCountsTheSecondsAndClosesAtTheEnd)
{
    makeAnnotation(1, 30);
    win::Driver driver;
    // The record and the results are declared before the thread that refers to them, so they are
    // destroyed after it.
    PlayerBlock player;
    std::atomic<bool> done{false};
    // The value is neither 0 nor left to chance, so a call that did not return cannot pass for a
    // success.
    u16 result = 0xFFFF;
    win::Driver::Thread ui{[&] {
        result = playAnnotation(player, "C:\\NOTES\\MEMO");
        // Set last, so that a test that sees it may read `result`.
        done = true;
    }};
    const win::Dialog dialog = driver.waitForDialog(kPlayDialog);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog.text(), "AUDIO PLAYING");
    EXPECT_EQ(dialog.child(kPlaySeconds).text(), "0");
    EXPECT_EQ(dialog.child(kPlayStop).text(), "Stop Playing");
    savePicture(driver, dialog, "start");
    for (int tick = 0; tick < 11; ++tick)
        driver.fireTimer(dialog, kTickTimer);
    EXPECT_EQ(dialog.child(kPlaySeconds).text(), "1");
    savePicture(driver, dialog, "playing");
    // The clock is sped up only now, when the labels at the start and after the ticks have been
    // checked; the whole note lasts just 3000 ms.
    testing::setClockSpeed(10);
    // The play may end between two looks at the position, and `done` keeps the wait from missing
    // that.
    ASSERT_TRUE(driver.waitUntil([&] { return player.control.position >= 2500 || done; }));
    savePicture(driver, dialog, "near-the-end");
    // The tick after the end closes the dialog.
    ASSERT_TRUE(driver.waitUntil([&] { return done.load(); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(heardFrom(adapterDirectory() / "out" / "1.wav"), blocksOf(1, {{0, 29}}));
}

TEST_F(Player, StopPlayingEndsWithinABlock)
{
    makeAnnotation(1, 100);
    win::Driver driver;
    PlayerBlock player;
    std::atomic<bool> done{false};
    win::Driver::Thread ui{[&] {
        playAnnotation(player, "C:\\NOTES\\MEMO");
        done = true;
    }};
    const win::Dialog dialog = driver.waitForDialog(kPlayDialog);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(driver.waitUntil([&] { return player.control.position >= 300; }));
    driver.click(dialog.child(kPlayStop));
    ASSERT_TRUE(driver.waitUntil([&] { return done.load(); }));
    const auto heard = heardFrom(adapterDirectory() / "out" / "1.wav");
    // The click came at 300 ms or later, so three blocks must have been heard, and fewer than the
    // hundred of the whole note.
    EXPECT_GE(heard.size(), 3U * 1120);
    EXPECT_LT(heard.size(), 100U * 1120);
}

TEST_F(Engine, TheRecordingToolTakesOnlyTheQualitysRate)
{
    {
        audioadapter::WaveWriter writer{fs::current_path() / "phone.wav", 8000};
        writer.append(note(8000));
    }
    const auto refused = test::run("AUDREC", {"phone.wav", "C:\\NOTES\\PHONE"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("11200 Hz"), std::string::npos) << refused.output;
    // The refusal has to come before the annotation is created.
    EXPECT_FALSE(readWholeFile("C:\\NOTES\\PHONE._AU"));

    {
        audioadapter::WaveWriter writer{fs::current_path() / "memo.wav", 11200};
        // 7845 samples are seven blocks and five samples over, so an eighth block is needed. With
        // the silence block that makes nine of 1128 bytes after the 32 of the header, 10,184 in
        // all.
        writer.append(note(kSamplesPerBlock * 7 + 5));
    }
    testing::setClockSpeed(4);
    const auto recorded = test::run("AUDREC", {"memo.wav", "C:\\NOTES\\MEMO"});
    EXPECT_EQ(recorded.exitCode, 0) << recorded.output;
    EXPECT_EQ(readWholeFile(kMemoData).valueOr("").size(), 32U + 1128 * 9) << "rounded up to a block";
}

TEST_F(Player, TheProgramWantsANameAndReportsAMissingFile)
{
    EXPECT_EQ(test::run("SHAUDIO").exitCode, 1);
    const auto missing = test::run("SHAUDIO", {"C:\\NOTES\\NONE"});
    // A missing annotation still ends the program with 0; the code in its output is what tells of
    // the failure.
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("3302"), std::string::npos) << missing.output;
}

} // namespace
} // namespace lumaris::audio
