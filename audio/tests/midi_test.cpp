// MIDI annotations, played through the driver: what reaches its capture, byte for byte.
#include "audio/engine/midi.h"
#include "audio/tests/audio_machine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

namespace lumaris::audio {
namespace {

namespace fs = std::filesystem;
using namespace lumaris::kernel;

// Writes small tunes of raw MIDI records, plays them through the audio driver and compares the
// bytes that reach its capture file with a sequence built by hand. A test passes its blocks to
// makeTune, and play then starts the tune, waits for the control block to go idle, releases and
// closes, and reads the capture back. A block lasts 100 units of position, so a start or end
// position also selects a block. The last test needs no driver and calls MidiScan directly,
// carrying one MidiState across two calls.
constexpr const char* kTune = "C:\\NOTES\\TUNE._AU";

Midi joined(std::initializer_list<Midi> parts)
{
    Midi all;
    for (const Midi& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Builds one system exclusive message, from 0xF0 to 0xF7. It is always ten bytes long, and the
// volume test relies on that length to cut such messages out of a capture. The five arguments must
// stay below 0x80, as MIDI data bytes do.
Midi own(u8 group, u8 command, u8 a, u8 b, u8 c)
{
    return {0xF0, 0x00, 0x00, 0x4C, group, command, a, b, c, 0xF7};
}

// Controller 123 with value 0 on channels 0 to 15, which makes 48 bytes. The expected captures
// carry it right after the last block that was sent, ahead of the note-offs and settings that
// follow a stop.
Midi allNotesOff()
{
    Midi silence;
    for (u8 channel = 0; channel < 16; ++channel)
        silence.insert(silence.end(), {static_cast<u8>(0xB0 | channel), 123, 0});
    return silence;
}

// What one play left behind. The result comes from the start call, while error and position are
// taken from the control block. If no file was opened, they stay zero and the capture stays empty.
struct Heard {
    u16 result = 0;
    u16 error = 0;
    u32 position = 0;
    Midi capture;
};

fs::path captureFile()
{
    return deviceDirectoryOf(audioadapter::kDriverName) / audioadapter::kCaptureFile;
}

class MidiPlay : public AudioMachine {
protected:
    void SetUp() override
    {
        AudioMachine::SetUp();
        testing::setClockSpeed(50);
    }

    Heard play(const std::function<void(AudioControlBlock&)>& fill = {})
    {
        Heard heard;
        // A test may play more than once, and bytes left from an earlier play would otherwise be
        // taken for this one's.
        fs::remove(captureFile());
        std::unique_ptr<AudioFile> file;
        AudioControlBlock block;
        heard.result = startPlaying(kTune, file, block, fill);
        // Without a file there is nothing to release or close, so only the result of the start is
        // reported.
        if (!file)
            return heard;
        const Deadline limit{120'000};
        // A refused start skips the wait, since the block need not ever change state. The deadline
        // keeps a play that never goes idle from hanging the test.
        while (heard.result == 0 && block.state != BlockState::Idle && !limit.expired())
            sleep(10);
        heard.error = block.error;
        heard.position = block.position;
        EXPECT_EQ(AudRelease(block), 0);
        EXPECT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
        // Read after the release and the close, so that what the stop sends is part of the
        // capture. The stream buffer iterators take bytes as they are, whitespace included; a file
        // that cannot be opened gives an empty capture.
        std::ifstream input{captureFile(), std::ios::binary};
        heard.capture.assign(std::istreambuf_iterator<char>{input}, {});
        return heard;
    }
};

TEST_F(MidiPlay, AStartInTheMiddleRestoresWhatCameBeforeAndTheStopSilencesWhatStillSounds)
{
    const Midi foreign{0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7};
    // Blocks 0 to 4 lie before the start at 500 and are never sent themselves; their lasting
    // settings are. Blocks 5 to 9 are played. In block 6, a note-on with velocity 0 counts as a
    // note-off, so note 0x30 of channel 2 needs no further off at the stop.
    const std::vector<Midi> blocks{
        joined({own(3, 2, 0x10, 0x09, 0), {0xC0, 0x05, 0xB0, 0x07, 0x64, 0x90, 0x3C, 0x40}}),
        joined({{0xE1, 0x00, 0x50}, foreign, {0xF8, 0xB0, 0x0A, 0x20}}),
        {0x91, 0x40, 0x50, 0x80, 0x3C, 0x00},
        {0xB2, 0x7E, 0x00, 0xD3, 0x22},
        // A value for channel 20, which is none, then one for channel 4.
        joined({own(3, 3, 0x14, 1, 2), own(3, 3, 0x04, 1, 2), {0xB0, 0x07, 0x50}}),
        {0x92, 0x30, 0x60},
        {0x92, 0x30, 0x00, 0x90, 0x43, 0x40},
        {0x90, 0x43, 0x40},
        {0x80, 0x43, 0x00},
        {0xC1, 0x07},
    };
    makeTune(kTune, blocks);
    const Heard heard = play([](AudioControlBlock& b) { b.start = 500; });
    ASSERT_EQ(heard.result, 0);
    EXPECT_EQ(heard.error, 0);
    EXPECT_EQ(heard.position, 1000U);

    const Midi tempo = own(3, 2, 0x10, 0x09, 0);
    // Controller 7 was set to 0x64 in block 0 and to 0x50 in block 4, so just the later value is
    // restored. Notes and the 0xF8 of block 1 are not restored at all.
    const Midi controllers{0xB0, 0x0A, 0x20, 0xB0, 0x07, 0x50};
    const Midi restoreAtFive = joined({foreign,
                                       tempo,
                                       controllers,
                                       {0xC0, 0x05, 0xE1, 0x00, 0x50, 0xB2, 0x7E, 0x00, 0xD3, 0x22},
                                       own(3, 3, 0x04, 1, 2)});
    // The note 67 went on twice and off once; the 64 of channel 1 never went off.
    const Midi atTheStop = joined({foreign,
                                   {0x80, 0x43, 0x00, 0x81, 0x40, 0x00},
                                   tempo,
                                   controllers,
                                   {0xC0, 0x05, 0xC1, 0x07, 0xE1, 0x00, 0x50, 0xB2, 0x7E, 0x00, 0xD3, 0x22},
                                   own(3, 3, 0x04, 1, 2)});
    EXPECT_EQ(heard.capture, joined({restoreAtFive, blocks[5], blocks[6], blocks[7], blocks[8], blocks[9],
                                     allNotesOff(), atTheStop}));

    // From the start there is nothing to restore.
    const Heard whole = play();
    // The size must be checked first, because std::equal below reads as many bytes from the
    // capture as the block holds.
    ASSERT_GE(whole.capture.size(), blocks[0].size());
    EXPECT_TRUE(std::equal(blocks[0].begin(), blocks[0].end(), whole.capture.begin()));
}

TEST_F(MidiPlay, WhatAPlaySendsEndsInSilenceWhateverTheDriverCounts)
{
    Midi manyNotes;
    Midi theirOffs;
    // The division binds before the OR: n = 127 gives 0x90 with note 127, and n = 128 gives 0x91
    // with note 0.
    for (u32 n = 0; n < 130; ++n)
        manyNotes.insert(manyNotes.end(), {static_cast<u8>(0x90 | n / 128), static_cast<u8>(n % 128), 0x40});
    // Only 128 are kept, the latest first; the two of channel 1 find no room.
    for (u32 n = 128; n-- > 0;)
        theirOffs.insert(theirOffs.end(), {0x80, static_cast<u8>(n), 0x00});
    const Midi on{0x90, 0x3C, 0x40};
    const Midi off{0x80, 0x3C, 0x00};
    const struct {
        const char* name;
        std::vector<Midi> blocks;
        // The number written to the file that makes the driver's counter stop; nullopt leaves the
        // file absent. The position must still reach the full length of the tune.
        std::optional<u32> countedBlocks;
        Midi sent;
    } cases[] = {
        {"128 notes sounding", {manyNotes}, std::nullopt, joined({manyNotes, allNotesOff(), theirOffs})},
        {"a counter that stops",
         {on, off, on, off, on},
         2,
         joined({on, off, on, off, on, allNotesOff(), {0x80, 0x3C, 0x00}})},
        {"an empty record", {on, {}, off}, std::nullopt, joined({on, off, allNotesOff()})},
    };
    for (const auto& [name, blocks, countedBlocks, sent] : cases) {
        SCOPED_TRACE(name);
        makeTune(kTune, blocks);
        // The file outlives a case, so it is removed before the next one, which may want a counter
        // that runs on.
        fs::remove(deviceDirectoryOf(audioadapter::kDriverName) / audioadapter::kCounterStopsFile);
        if (countedBlocks)
            std::ofstream{deviceDirectoryOf(audioadapter::kDriverName) / audioadapter::kCounterStopsFile}
                << *countedBlocks;
        const Heard heard = play();
        EXPECT_EQ(heard.result, 0);
        EXPECT_EQ(heard.error, 0);
        EXPECT_EQ(heard.position, blocks.size() * 100);
        EXPECT_EQ(heard.capture, sent);
    }
}

TEST_F(MidiPlay, VolumeEventsGoAsMessagesOfTheirOwnBetweenTheBlocks)
{
    const std::vector<Midi> blocks{{0x90, 0x3C, 0x40}, {0x80, 0x3C, 0x00}, {0xC0, 0x01}, {0xC0, 0x02}};
    makeTune(kTune, blocks);
    const Heard heard = play([](AudioControlBlock& b) {
        b.requests = kRequestVolume | kRequestRamp | kRequestMix;
        b.volumeLevel = 50;
        b.rampLevel = 50;
        b.rampEnd = 1000;
        b.mixLevel = 30;
        b.mixDirection = 1;
        b.mixEnd = 2560;
    });
    EXPECT_EQ(heard.error, 0);
    EXPECT_EQ(heard.position, 400U) << "the messages play no time";
    // Level 50 of 100 becomes 63 of 127, or 0x3F. Times go out in tenths, split into seven-bit
    // halves with the low one first: 1000 gives 100 and 0, and 2560 gives 256, which is 0 and 2.
    const Midi volume = own(3, 9, 0x6F, 0x3F, 0);
    const Midi ramp = own(3, 7, 0x3F, 100, 0);
    const Midi mix = own(3, 8, 0x59, 0, 2);
    Midi rest;
    std::vector<Midi> messages;
    // Takes the capture apart without fixing where the messages fall among the blocks. A ten-byte
    // window that equals one of them is lifted out whole; otherwise a single byte moves to the
    // rest. Near the end the window is cut short and can no longer match.
    for (size_t at = 0; at < heard.capture.size();) {
        const Midi next(heard.capture.begin() + static_cast<std::ptrdiff_t>(at),
                        heard.capture.begin() +
                            static_cast<std::ptrdiff_t>(std::min(at + 10, heard.capture.size())));
        if (next == volume || next == ramp || next == mix) {
            messages.push_back(next);
            at += 10;
        } else {
            rest.push_back(heard.capture[at++]);
        }
    }
    // Of the two program changes, the stop repeats the later one.
    EXPECT_EQ(rest, joined({blocks[0], blocks[1], blocks[2], blocks[3], allNotesOff(), {0xC0, 0x02}}));
    // Asks that each message was sent at least once; their order and any repeats are left open.
    for (const Midi& message : {volume, ramp, mix})
        EXPECT_NE(std::ranges::find(messages, message), messages.end());
}

TEST_F(MidiPlay, AWriteThatIsRefusedStillEndsInSilence)
{
    const std::vector<Midi> blocks{
        {0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}, {0x80, 0x3C, 0x00}, {0x80, 0x3E, 0x00}};
    makeTune(kTune, blocks);
    // The third write carries the off for note 0x3C. As it is refused, both notes still sound at
    // the stop, and their offs go out with the latest note first.
    testing::injectFault(
        {.atCall = 3, .site = testing::FaultSite::Device, .pathPart = "RPT_AUD$ ASYNCWRITE"});
    const Heard heard = play();
    testing::clearFault();
    EXPECT_EQ(heard.error, toNumber(Error::DeviceFailure));
    EXPECT_EQ(heard.capture,
              joined({blocks[0], blocks[1], allNotesOff(), {0x80, 0x3E, 0x00, 0x80, 0x3C, 0x00}}));
}

TEST_F(MidiPlay, PlayRangesFollowOneAnotherAndABadOneStopsThePlay)
{
    // Each block a note of its own, on and off again, so that nothing still sounds at the stop.
    std::vector<Midi> blocks;
    for (u8 n = 0; n < 10; ++n)
        blocks.push_back({0x90, static_cast<u8>(0x30 + n), 0x40, 0x80, static_cast<u8>(0x30 + n), 0x00});
    makeTune(kTune, blocks);
    // The ranges are linked by address, so they are declared from the last to the first and must
    // outlive the play.
    PlayRange last{400, 500, nullptr};
    PlayRange middle{700, 900, &last};
    PlayRange beyond{5000, 5200, nullptr};
    PlayRange tooLong{200, 5000, nullptr};
    const struct {
        const char* name;
        PlayRange* ranges;
        u16 error;
        Midi sent;
    } cases[] = {
        {"three ranges", &middle, 0,
         joined({blocks[0], blocks[1], blocks[2], blocks[7], blocks[8], blocks[4], allNotesOff()})},
        {"a start past the end", &beyond, toNumber(AudioCode::StartPastEnd),
         joined({blocks[0], blocks[1], blocks[2], allNotesOff()})},
        {"an end past the end", &tooLong, toNumber(AudioCode::EndPastEnd),
         joined({blocks[0], blocks[1], blocks[2], allNotesOff()})},
    };
    for (const auto& [name, ranges, error, sent] : cases) {
        SCOPED_TRACE(name);
        PlayRange* const further = ranges;
        const Heard heard = play([further](AudioControlBlock& b) {
            b.end = 300;
            b.playRanges = further;
        });
        // A bad range does not refuse the start; its error shows up in the control block once the
        // play gets there.
        EXPECT_EQ(heard.result, 0);
        EXPECT_EQ(heard.error, error);
        EXPECT_EQ(heard.capture, sent);
    }
}

TEST_F(MidiPlay, MidiPlaysOnChannelOneOnly)
{
    makeTune(kTune, {{0x90, 0x3C, 0x40}});
    // Here the start itself is refused, so the code arrives as the result.
    EXPECT_EQ(play([](AudioControlBlock& b) { b.channel = 0; }).result, toNumber(AudioCode::MidiOnChannel0));
}

TEST(MidiScanner, AMessageToSendAgainWaitsForRoomAndOwnSettingsNameRealChannels)
{
    const Midi input = joined({{0xF0, 0x41, 0x01, 0x02, 0xF7}, own(3, 3, 16, 1, 2), own(3, 6, 15, 3, 4)});
    MidiState state;
    Midi output(4);
    u32 written = 0;
    u32 consumed = 0;
    // The first message has five bytes and the output has room for four. Nothing of it is written;
    // the four bytes read are held in the state, so the second call needs to see just its 0xF7 to
    // write it whole.
    EXPECT_EQ(MidiScan(output.data(), 4, input.data(), static_cast<u32>(input.size()), kScanReset, state,
                       written, &consumed),
              kScanOutputFull);
    EXPECT_EQ(written, 0U);
    EXPECT_EQ(consumed, 4U) << "stopped before the end of the message";
    output.resize(64);
    EXPECT_EQ(MidiScan(output.data(), 64, input.data() + consumed, static_cast<u32>(input.size() - consumed),
                       kScanFinish, state, written),
              kScanDone);
    output.resize(written);
    // Channel 15 is the highest there is, so its message passes, while the one that names 16 is
    // dropped.
    EXPECT_EQ(output, joined({{0xF0, 0x41, 0x01, 0x02, 0xF7}, own(3, 6, 15, 3, 4)}));
    EXPECT_EQ(state.valueMask, 0) << "channel 16 is none";
}

} // namespace
} // namespace lumaris::audio
