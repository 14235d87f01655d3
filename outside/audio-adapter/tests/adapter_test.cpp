// The audio adapter as the host's engine reaches it: programs loaded, blocks played and recorded
// through the port bus, on the machine's clock.
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/host_sound.h"
#include "outside/audio-adapter/microcode.h"
#include "outside/audio-adapter/wave.h"
#include "platform/kernel/card.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris::audioadapter {
namespace {

namespace fs = std::filesystem;
using namespace lumaris::kernel;

constexpr Port kBase = 0x300;
constexpr u8 kLevel = 5;
constexpr u8 kHeader = 8;

// An index counts words while the addresses below count bytes, so it is doubled: channel 1's
// Filling is at 0x1C40 + 3 * 2 = 0x1C46. Working and Filling are buffer numbers that wrap with the
// ring; Position counts blocks and goes on past it.
enum Word : u16 { Command = 0, Working = 1, Drain = 2, Filling = 3, Position = 4, Status = 5 };
constexpr u16 kTransport[2] = {0x1C30, 0x1C40};
constexpr u16 kLevels[2] = {0x1C00, 0x1C10};
constexpr u16 kLayout = 10;

fs::path directory()
{
    return fs::path{machineDirectory()} / "devices" / std::string{kAdapterDevice};
}

void writeDsp(u16 byteAddress, std::span<const u16> words, Port base = kBase)
{
    // The card takes word addresses, so 0x1C90 goes out as 0x0E48. One address serves the whole
    // run of words that follows.
    writePortWord(base + 4, byteAddress / 2);
    writePortWords(base, words);
}

std::vector<u16> readDsp(u16 byteAddress, size_t count)
{
    std::vector<u16> words(count);
    writePortWord(kBase + 4, byteAddress / 2);
    readPortWords(kBase, words);
    return words;
}

u16 word(size_t channel, Word which)
{
    return readDsp(kTransport[channel] + which * 2, 1)[0];
}

void setWord(size_t channel, Word which, u16 value)
{
    writeDsp(kTransport[channel] + which * 2, std::array{value});
}

void load(u16 mode, u8 control = 0x0F, u16 signature = kProgramSignature)
{
    // Control is 0 while the program's words change, and the last write starts it. Status gets
    // 0xFFFF in between, so that the 0 of a program that answers cannot be a value left from
    // before.
    writePortByte(kBase + 6, 0);
    writeDsp(0, std::array{signature, mode});
    setWord(0, Status, 0xFFFF);
    writePortByte(kBase + 6, control);
}

/// A block whose samples count up from `seed`, so that no two blocks of a test are alike.
std::vector<u8> block(u32 bytes, u8 seed)
{
    std::vector<u8> data(bytes, 0);
    // A 2256-byte block is two halves with a header each; any other size takes one pass. Samples
    // count by the offset in the whole block, so the second half goes on counting: with seed 0,
    // byte 1136 holds 112.
    for (u32 half = 0; half < bytes; half += bytes == 2256 ? 1128 : bytes) {
        data[half + 6] = seed % 25;
        for (u32 at = half + kHeader; at < half + (bytes == 2256 ? 1128 : bytes); ++at)
            data[at] = static_cast<u8>(seed + at);
    }
    return data;
}

std::vector<u16> words(const std::vector<u8>& bytes)
{
    std::vector<u16> result(bytes.size() / 2);
    for (size_t at = 0; at < result.size(); ++at)
        result[at] = static_cast<u16>(bytes[2 * at] | bytes[2 * at + 1] << 8);
    return result;
}

/// What the output file holds for a block: every sample after each half's header, at 16 bits.
std::vector<i16> heard(const std::vector<u8>& data, u32 half)
{
    std::vector<i16> samples;
    for (u32 start = 0; start < data.size(); start += half)
        for (u32 at = start + kHeader; at < start + half; ++at)
            samples.push_back(static_cast<i16>(static_cast<i8>(data[at]) * 256));
    return samples;
}

std::vector<std::string> lines(const fs::path& file)
{
    std::ifstream input{file};
    std::vector<std::string> result;
    for (std::string line; std::getline(input, line);)
        result.push_back(line);
    return result;
}

class Adapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(attachToMachine(), Error::None);
        ASSERT_EQ(setCard({"AUDIO", std::string{kAdapterModule}, "base=300 level=5 sound=off", std::nullopt}),
                  Error::None);
        fs::create_directories(directory());
    }

    /// Queues a block in the buffer that the host fills next and advances the filling index.
    void queue(size_t channel, u16 first, u32 bytes, u8 buffers, const std::vector<u8>& data)
    {
        // The data goes in before Filling moves, because the card may take a block once the index
        // has passed it. The caller must know that the buffer is free. In a ring of four, buffer 3
        // at 0x2E30 + 3 * 1128 = 0x3B68 is followed by buffer 0.
        const u16 at = word(channel, Filling);
        writeDsp(static_cast<u16>(first + at * bytes), words(data));
        setWord(channel, Filling, static_cast<u16>((at + 1) % buffers));
    }

    void resetRing(size_t channel)
    {
        // Needed before the first queue() of a run, which goes on from whatever Filling holds.
        setWord(channel, Working, 0);
        setWord(channel, Filling, 0);
    }
};

TEST_F(Adapter, NamesItselfOnThePlainBusAndAnswersOnlyAProgramOfItsOwn)
{
    EXPECT_EQ(readPortByte(kBase + 7), 0x6C);
    EXPECT_EQ(readPortByte(kBase + 6) >> 4 & 7, 2) << "level 5 is the third of the table";
    load(5, 0x0F, 0x1234);
    EXPECT_EQ(word(0, Status), 0xFFFF) << "an unknown program never answers";
    load(5);
    EXPECT_EQ(word(0, Status), 0);
    EXPECT_EQ(readPortByte(kBase + 6) >> 4 & 7, 2) << "the port reports the setting, not what was written";

    ASSERT_EQ(setCard({"AUDIO", std::string{kAdapterModule}, "base=310 setting=6", std::nullopt}),
              Error::None);
    EXPECT_EQ(readPortByte(0x316) >> 4 & 7, 6);
    EXPECT_EQ(readPortByte(kBase + 7), kUnansweredByte);
}

TEST_F(Adapter, PlaysEachQueuedBlockOnceAtItsEndAndStandsWhenStarved)
{
    load(5);
    resetRing(1);
    const u16 first = 0x2E30;
    std::vector<std::vector<u8>> blocks;
    // Four blocks bring Filling from 0 back to 0, so the indices alone do not tell this ring from
    // an empty one. Drain does: 1 while there is a block to play, 0 once the channel is starved.
    for (u8 n = 0; n < 4; ++n) {
        blocks.push_back(block(1128, n * 40));
        queue(1, first, 1128, 4, blocks.back());
    }
    EXPECT_EQ(word(1, Working), word(1, Filling)) << "a full ring";
    writeDsp(kLevels[1], std::array<u16, 6>{16384, 16350, 0, 16417, 0, 0});
    setWord(1, Position, 7);
    setWord(1, Command, 5);
    EXPECT_EQ(word(1, Status), 5);
    EXPECT_EQ(word(1, Drain), 1);

    // The machine's time runs on meanwhile, but not a block's length between two port calls.
    EXPECT_EQ(word(1, Working), 0) << "a block counts at its end, not its start";
    // A block is 1120 samples, 100 ms at 11200 Hz. The clock also runs by itself, so the position
    // is only checked from below.
    testing::advanceClock(100);
    EXPECT_GE(word(1, Position), 8);
    blocks.push_back(block(1128, 200));
    queue(1, first, 1128, 4, blocks.back());

    testing::advanceClock(1000);
    EXPECT_EQ(word(1, Position), 12) << "five blocks, then nothing more to play";
    EXPECT_EQ(word(1, Drain), 0);
    EXPECT_EQ(word(1, Status), 5);

    // A block queued while starved starts at once.
    blocks.push_back(block(1128, 77));
    queue(1, first, 1128, 4, blocks.back());
    EXPECT_EQ(word(1, Drain), 1);
    testing::advanceClock(100);
    EXPECT_EQ(word(1, Position), 13);
    setWord(1, Command, 0);
    EXPECT_EQ(word(1, Status), 0);

    const auto sound = readWave(directory() / "out" / "1.wav");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->rate, 11200U);
    // The six blocks must follow one another without a gap: the time the channel stood starved
    // adds no samples to the file.
    std::vector<i16> expected;
    for (const auto& data : blocks) {
        const auto samples = heard(data, 1128);
        expected.insert(expected.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(sound->samples, expected);
    // Each block has a line led by the position before it was counted, so the six lines run from 7
    // to 12 although Position ended at 13.
    const auto levels = lines(directory() / "out" / "1.levels");
    ASSERT_EQ(levels.size(), 6U);
    EXPECT_EQ(levels[0], "7 16384 16350 0 16417 0 0");
    EXPECT_EQ(levels[5], "12 16384 16350 0 16417 0 0");
}

TEST_F(Adapter, EachLayoutPlaysAtItsRateWithItsBlockSize)
{
    // The times follow from samples and rate: 568 samples at 5680 Hz last 100 ms, as do the 2240
    // of two halves at 22400 Hz, while 1120 at 22400 Hz last 50 ms. Four buffers of 576 bytes from
    // 0x3700 end exactly at 0x4000.
    const struct {
        u16 mode;
        u16 layout;
        size_t channel;
        u16 first;
        u32 bytes;
        u8 buffers;
        i64 milliseconds;
        u32 rate;
        u32 samples;
    } cases[] = {
        {5, 0, 0, 0x1C90, 1128, 4, 100, 11200, 1120},
        {5, 1, 1, 0x3700, 576, 4, 100, 5680, 568},
        {5, 2, 0, 0x1C90, 2256, 4, 100, 22400, 2240},
        {7, 0, 0, 0x1C90, 1128, 8, 50, 22400, 1120},
    };
    u32 run = 0;
    for (const auto& shape : cases) {
        SCOPED_TRACE(shape.layout * 10 + shape.mode);
        load(shape.mode);
        writeDsp(kLevels[shape.channel] + kLayout, std::array{shape.layout});
        resetRing(shape.channel);
        for (u8 n = 0; n < shape.buffers; ++n)
            queue(shape.channel, shape.first, shape.bytes, shape.buffers, block(shape.bytes, n));
        setWord(shape.channel, Position, 0);
        setWord(shape.channel, Command, 5);
        testing::advanceClock(shape.milliseconds * shape.buffers);
        EXPECT_EQ(word(shape.channel, Position), shape.buffers);
        setWord(shape.channel, Command, 0);
        // Every play writes the next numbered file, so the counter runs on across the cases.
        const auto sound = readWave(directory() / "out" / (std::to_string(++run) + ".wav"));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->rate, shape.rate);
        EXPECT_EQ(sound->samples.size(), size_t{shape.samples} * shape.buffers);
        EXPECT_EQ(std::vector(sound->samples.end() - shape.samples, sound->samples.end()),
                  heard(block(shape.bytes, shape.buffers - 1), shape.bytes == 2256 ? 1128 : shape.bytes));
    }
}

void writeInput(const std::vector<i16>& samples)
{
    WaveWriter writer{directory() / kInputFile, 11200};
    writer.append(samples);
}

TEST_F(Adapter, RecordsTheInputThenSilenceAndLosesABlockThatFindsNoRoom)
{
    std::vector<i16> input(1120 * 2);
    // Multiples of 256, from -25600 to 25344, lose nothing when cut to 8 bits: input[0] is
    // recorded as -100.
    for (size_t at = 0; at < input.size(); ++at)
        input[at] = static_cast<i16>((at % 200) * 256 - 100 * 256);
    input[5] = INT16_MAX;
    writeInput(input);
    load(1);
    resetRing(0);
    setWord(0, Position, 0);
    setWord(0, Command, 1);
    EXPECT_EQ(word(0, Status), 1);
    EXPECT_EQ(word(0, Drain), 1);

    testing::advanceClock(100);
    EXPECT_GE(word(0, Working), 1);
    const auto first = readDsp(0x1C90, 564);
    // Word 3 is the header's bytes 6 and 7: the low 0x18 is the peak, 24 at most, and the high
    // 0xFF marks clipping, here caused by input[5].
    EXPECT_EQ(first[3], 0xFF18) << "its peak at the top, and clipped";
    EXPECT_EQ(static_cast<i8>(first[4] & 0xFF), static_cast<i8>(input[0] >> 8));

    // The host takes nothing: three blocks fill the ring and the fourth is lost.
    testing::advanceClock(300);
    // Time for four blocks has passed, yet Working stops at 3: one more step would make it equal
    // to Filling, still 0, so one buffer stays unused. Position leaves out the lost block.
    EXPECT_EQ(word(0, Working), 3);
    EXPECT_EQ(word(0, Position), 3);
    const auto third = readDsp(0x1C90 + 2 * 1128, 564);
    EXPECT_EQ(third[3], 0) << "after the input comes silence";

    // Filling at 3 says that the host has taken buffers 0 to 2, which makes room again. The fault
    // file must be there before the next block ends, as that is the one block it lets through, and
    // Working wraps from 3 to 0.
    setWord(0, Filling, 3);
    std::ofstream{directory() / "fault"} << "short 1\n";
    testing::advanceClock(100);
    EXPECT_EQ(word(0, Working), 0);
    EXPECT_EQ(word(0, Drain), 0) << "the switch stops delivery after this block";
    testing::advanceClock(500);
    EXPECT_EQ(word(0, Position), 4);
}

TEST_F(Adapter, MixesTheTwoInputsAtTheStartAndAtEachDrain)
{
    load(2);
    const auto one = block(1128, 10);
    const auto two = block(1128, 60);
    // The inputs are buffers 0 and 2 of the ring at 0x1C90, since 0x1C90 + 2 * 1128 = 0x2560. The
    // result lands at 0x2E30, just past the four buffers of that ring.
    writeDsp(0x1C90, words(one));
    writeDsp(0x2560, words(two));
    setWord(0, Command, 2);
    EXPECT_EQ(word(0, Status), 2);
    EXPECT_EQ(word(0, Drain), 0);
    const auto mixed = readDsp(0x2E30, 564);
    const auto sample = [&](size_t at) {
        return static_cast<i8>(at % 2 == 0 ? mixed[at / 2] : mixed[at / 2] >> 8);
    };
    // At byte 500 the inputs hold -2 and 48, so the mix must be 46.
    for (size_t at : {8U, 9U, 500U, 1127U})
        EXPECT_EQ(sample(at), std::clamp(static_cast<i8>(one[at]) + static_cast<i8>(two[at]), -128, 127))
            << at;

    writeDsp(0x1C90, words(block(1128, 0)));
    writeDsp(0x2560, words(std::vector<u8>(1128, 0)));
    // Writing Drain asks for another mix without a new command, so both inputs have to be in place
    // first. Its return to 0 shows that the mix is done.
    setWord(0, Drain, 2);
    EXPECT_EQ(word(0, Drain), 0);
    // Silence as the second input leaves the first one's samples as they were, so only the header
    // differs from block(). Seed 0 reaches the sample 127, which gives the full peak of 24 and the
    // clipping mark.
    EXPECT_EQ(readDsp(0x2E30, 564), words([] {
                  auto expected = block(1128, 0);
                  expected[6] = static_cast<u8>(127 * 24 / 127);
                  expected[7] = 0xFF;
                  return expected;
              }()));
}

std::vector<std::string> soundLines()
{
    std::vector<std::string> found;
    for (const std::string& line : lines(directory() / "log"))
        if (line.starts_with("SOUND"))
            found.push_back(line);
    return found;
}

TEST_F(Adapter, APersonHearsThePlayOnTheHostsDeviceWhileTheFilesStayAsTheyAre)
{
    const struct {
        const char* sound;
        std::vector<std::string> noted;
    } cases[] = {
        {"null", {"SOUND null plays at 11200 Hz"}},
        {"off", {}},
        {"nosuchdevice", {"nosuchdevice"}},
    };
    u32 run = 0;
    for (const auto& [sound, noted] : cases) {
        SCOPED_TRACE(sound);
        // Lines gather in the log, so it is removed to let each case count its own; a missing log
        // reads as no lines.
        fs::remove(directory() / "log");
        ASSERT_EQ(setCard({"AUDIO", std::string{kAdapterModule},
                           std::string{"base=300 level=5 sound="} + sound, std::nullopt}),
                  Error::None);
        // Two runs: a device opens for the first, and one that cannot be opened is noted once.
        for (u8 again = 0; again < 2; ++again) {
            load(5);
            resetRing(0);
            const auto data = block(1128, static_cast<u8>(again * 50));
            queue(0, 0x1C90, 1128, 4, data);
            setWord(0, Command, 5);
            testing::advanceClock(100);
            setWord(0, Command, 0);
            const auto written = readWave(directory() / "out" / (std::to_string(++run) + ".wav"));
            ASSERT_TRUE(written);
            EXPECT_EQ(written->samples, heard(data, 1128)) << "before any gain";
        }
        const auto lines = soundLines();
        ASSERT_EQ(lines.size(), noted.size());
        for (size_t n = 0; n < noted.size(); ++n)
            EXPECT_THAT(lines[n], ::testing::HasSubstr(noted[n]));
    }
}

TEST(HostSound, TheLevelsScaleAndTheMixSetsTheBalance)
{
    const std::vector<i16> samples{1000, -1000, 20000};
    // Each sample becomes a pair. The first level leaves a sample alone at 16384 and doubles it at
    // 32767, where 20000 is cut to 32767. The second is full at 32767, so 16350 about halves. The
    // third is balanced at 16384: 0 silences the second of the pair, 32767 all but silences the
    // first, and 16417 lowers the first slightly, 9959 against 9980.
    const struct {
        HostLevels levels;
        std::vector<i16> frames;
    } cases[] = {
        {{16384, 32767, 16384}, {1000, 1000, -1000, -1000, 20000, 20000}},
        {{32767, 32767, 16384}, {2000, 2000, -2000, -2000, 32767, 32767}},
        {{16384, 16350, 16417}, {498, 499, -498, -499, 9959, 9980}},
        {{16384, 32767, 32767}, {0, 1000, 0, -1000, 1, 20000}},
        {{16384, 32767, 0}, {1000, 0, -1000, 0, 20000, 0}},
    };
    for (const auto& [levels, frames] : cases)
        EXPECT_EQ(HostSound::shaped(samples, levels), frames) << levels.volume << ' ' << levels.mix;
}

TEST_F(Adapter, RecordsFromTheHostsInputWhenToldTo)
{
    std::vector<i16> loud(1120 * 2, 20000);
    WaveWriter{directory() / kInputFile, 11200}.append(loud);
    ASSERT_EQ(setCard({"AUDIO", std::string{kAdapterModule}, "base=300 level=5 sound=null input=host",
                       std::nullopt}),
              Error::None);
    load(1);
    resetRing(0);
    setWord(0, Command, 1);
    testing::advanceClock(100);
    EXPECT_EQ(word(0, Working), 1);
    // The null device's input is silence, where the file's is loud.
    const auto recorded = readDsp(0x1C90, 564);
    EXPECT_EQ(recorded, std::vector<u16>(564, 0));
    setWord(0, Command, 0);
    EXPECT_THAT(soundLines(), ::testing::Contains("SOUND null records at 11200 Hz"));
}

// Raised on the card's thread and read on the test's, hence atomic.
std::atomic<u32> interrupts{0};

TEST_F(Adapter, InterruptsAtEachBlockEndWhileHostInterruptsAreOn)
{
    ASSERT_EQ(handleInterrupt(kLevel, [] { ++interrupts; }), Error::None);
    // 0x1F is the usual 0x0F with bit 0x10 added, which turns the host's interrupts on.
    load(5, 0x1F);
    resetRing(0);
    for (u8 n = 0; n < 4; ++n)
        queue(0, 0x1C90, 1128, 4, block(1128, n));
    setWord(0, Command, 5);
    // The clock is moved past the four block ends at once; only the card's thread, which raises the
    // interrupts, still needs time of the host's to run, and the wait gives it that at the clock's own pace.
    testing::advanceClock(4 * 100);
    // The deadline only keeps a missing interrupt from hanging the test; the exact count is
    // checked after the loop.
    const Deadline deadline{10'000};
    while (interrupts < 4 && !deadline.expired())
        sleep(10);
    EXPECT_EQ(interrupts, 4U);
    writePortByte(kBase + 6, 0x0F);
    EXPECT_EQ(word(0, Position), 4);
}

TEST(AdapterSlot, AnswersTheOptionProbeAtItsHighBaseOnly)
{
    ASSERT_EQ(attachToMachine(), Error::None);
    const struct {
        std::string base;
        Port answers;
        u16 probeReads;
    } cases[] = {{"FDC8", 0xFDC8, 0x6E6C}, {"310", 0x310, kUnansweredWord}};
    for (const auto& [base, answers, probeReads] : cases) {
        SCOPED_TRACE(base);
        ASSERT_EQ(setCard({"AUDIO", std::string{kAdapterModule}, "level=9 base=" + base, u8{2}}),
                  Error::None);
        // Ports 0x100 to 0x102 are read while slot 2, the one given to setCard, is selected. The
        // selection is dropped again before the ordinary ports are used.
        writePortByte(kSlotSelectPort, 2 + kSlotSelected);
        EXPECT_EQ(readPortByte(0x101), 0x6E);
        EXPECT_EQ(readPortByte(0x100), 0x6C);
        EXPECT_EQ(readPortByte(0x102), 1 << 1 | 4 << 3) << "the second pair, the fifth level";
        writePortByte(kSlotSelectPort, 0);
        // The probe stores a word at address 0 and reads it back, setting the address anew because
        // the data port moves it on. A card at 0x310 does not answer at these ports, so that case
        // reads the unanswered word.
        writePortWord(0xFDC8 + 4, 0);
        writePortWord(0xFDC8, 0x6E6C);
        writePortWord(0xFDC8 + 4, 0);
        EXPECT_EQ(readPortWord(0xFDC8), probeReads);
        EXPECT_EQ(readPortByte(answers + 7), 0x6C);
    }
}

TEST(AdapterPrograms, EachFileIsTheHeaderThenTheSignatureAndItsMode)
{
    const fs::path here = fs::current_path();
    ASSERT_TRUE(writeMicrocode(here));
    for (const auto& [mode, name] : kMicrocodeFiles) {
        std::ifstream input{here / name, std::ios::binary};
        const std::vector<u8> bytes{std::istreambuf_iterator<char>{input}, {}};
        // After the header come two words, low byte first: the signature at byte 81 and the mode
        // at byte 83.
        ASSERT_EQ(bytes.size(), kMicrocodeHeaderSize + 4) << name;
        EXPECT_EQ(bytes[81] | bytes[82] << 8, kProgramSignature);
        EXPECT_EQ(bytes[83] | bytes[84] << 8, mode);
    }
}

} // namespace
} // namespace lumaris::audioadapter
