// A machine with the audio adapter at 0x300, level 5, its driver, and the adapter's programs in the
// current directory, for the tests of the interface.
#pragma once

#include "audio/engine/adapter_access.h"
#include "audio/engine/interface.h"
#include "audio/file/audio_file.h"
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/driver.h"
#include "outside/audio-adapter/microcode.h"
#include "platform/kernel/card.h"
#include "platform/kernel/device.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumaris::audio {

using Midi = std::vector<u8>;

/// A MIDI annotation whose block n holds `blocks[n]`, each a record of its own.
inline void makeTune(const char* name, const std::vector<Midi>& blocks)
{
    using namespace lumaris::kernel;
    // The ASSERT macros in a helper return from the helper alone, so a failure here marks the test
    // as failed but lets its body run on.
    constexpr u32 kFirstRecord = 32 + 1024;
    // The results are dropped because neither file has to exist. The data file's name comes from
    // swapping the last two characters, TUNE._AU to TUNE._AD, so `name` has to end in a
    // two-character type.
    static_cast<void>(deleteFile(name));
    std::string data{name};
    data.replace(data.size() - 2, 2, "AD");
    static_cast<void>(deleteFile(data));
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudOpenFile(name, toNumber(OpenKind::Create), toNumber(SizeKind::Standard), 0, file),
              AudioCode::Ok);
    // The record is filled in apart from the chunk, and its changes reach the file through
    // storeAudioChunk further down.
    ChunkDescriptor& audio = file->chunks[0];
    AudioChunk record = audioChunk(audio);
    const Quality row = *findQuality(100);
    record.quality = row.code;
    record.millisecondsPerBlock = row.millisecondsPerBlock;
    record.bytesPerBlock = row.bytesPerBlock;
    record.content = row.content;
    u32 end = kFirstRecord;
    for (u32 n = 0; n < blocks.size(); ++n) {
        // A record's length counts its own four-byte head. Six bytes of MIDI give a length of 10,
        // stored as 0A 00 00 00 before them, so the records start at 1056, 1066, 1076 and so on.
        const u32 length = static_cast<u32>(blocks[n].size()) + 4;
        Midi stored{static_cast<u8>(length), static_cast<u8>(length >> 8), 0, 0};
        stored.insert(stored.end(), blocks[n].begin(), blocks[n].end());
        ASSERT_TRUE(file->data.writeAt(end, stored));
        // An index entry is three bytes, the lowest first: 1066 is 0x42A and is stored as 2A 04
        // 00.
        for (u16 byte = 0; byte < 3; ++byte)
            audio.variableStore[n * 3 + byte] = static_cast<u8>(end >> (8 * byte));
        end += length;
    }
    record.dataEnd = end;
    record.blockCount = static_cast<u16>(blocks.size());
    // Each block counts as 100 ms, so forty blocks make 4000 ms.
    record.duration = record.blockCount * 100U;
    storeAudioChunk(audio, record);
    // The entries were written straight into the store, so the change has to be flagged by hand
    // before the save.
    audio.state |= kVariableChanged;
    ASSERT_EQ(AudSaveFile(*file, 0), AudioCode::Ok);
    ASSERT_EQ(AudCloseFile(std::move(file)), AudioCode::Ok);
}

inline std::filesystem::path deviceDirectoryOf(std::string_view device)
{
    return std::filesystem::path{kernel::machineDirectory()} / "devices" / std::string{device};
}

inline std::filesystem::path adapterDirectory()
{
    return deviceDirectoryOf(audioadapter::kAdapterDevice);
}

class AudioMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace lumaris::kernel;
        ASSERT_EQ(attachToMachine(), Error::None);
        ASSERT_EQ(setCard({"AUDIO", std::string{audioadapter::kAdapterModule}, "base=300 level=5 sound=off",
                           std::nullopt}),
                  Error::None);
        ASSERT_EQ(setDevice(audioadapter::kDriverName, audioadapter::kDriverModule), Error::None);
        // The programs go into the current directory, which is where tests take them away or
        // replace them to provoke load errors.
        ASSERT_TRUE(audioadapter::writeMicrocode(std::filesystem::current_path()));
        std::filesystem::create_directories(adapterDirectory());
        ASSERT_EQ(makeDirectory("C:\\NOTES"), Error::None);
    }

    // Holds only for the card that SetUp puts in; a test that changes the base or the level has to
    // detect by itself. If the detection fails, the block keeps the address it had.
    static void detectInto(AudioControlBlock& block)
    {
        AdapterInfo info;
        ASSERT_EQ(AudDetectAdapter(info), 0);
        EXPECT_EQ(info.portBase, 0x300);
        EXPECT_EQ(info.interruptLevel, 5);
        block.portBase = info.portBase;
        block.interruptLevel = static_cast<u8>(info.interruptLevel);
    }

    using BlockChange = std::function<void(AudioControlBlock&)>;

    /// Opens the stored annotation `name` into `file` and starts it playing on channel 1, once `fill` has
    /// had its say over the block. The prepare's or the start's answer; `file` stays empty if the open
    /// failed.
    static u16 startPlaying(const char* name, std::unique_ptr<AudioFile>& file, AudioControlBlock& block,
                            const BlockChange& fill)
    {
        // An ASSERT needs a function that returns void, so the open is checked with EXPECT and the
        // empty pointer is tested afterwards.
        EXPECT_EQ(AudOpenFile(name, toNumber(OpenKind::Existing), toNumber(SizeKind::AsStored), 0, file),
                  AudioCode::Ok);
        // This 0 looks like a successful start, so a caller has to look at `file` before it
        // believes the result.
        if (!file)
            return 0;
        block.channel = 1;
        block.operation = Operation::Play;
        block.file = file.get();
        detectInto(block);
        // `fill` runs after the defaults, so it can override them, as the tests do that move the
        // play to channel 0.
        if (fill)
            fill(block);
        // A refused prepare skips the start and hands its own code on. The block is left for the
        // caller to release in either case.
        const u16 prepared = AudPrepare(block);
        return prepared == 0 ? AudStart(block) : prepared;
    }
};

} // namespace lumaris::audio
