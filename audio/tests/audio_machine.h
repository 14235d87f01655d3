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
#include "platform/kernel/machine.h"

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace lumaris::audio {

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
        ASSERT_EQ(
            setCard({"AUDIO", std::string{audioadapter::kAdapterModule}, "base=300 level=5", std::nullopt}),
            Error::None);
        ASSERT_EQ(setDevice(audioadapter::kDriverName, audioadapter::kDriverModule), Error::None);
        ASSERT_TRUE(audioadapter::writeMicrocode(std::filesystem::current_path()));
        std::filesystem::create_directories(adapterDirectory());
        ASSERT_EQ(makeDirectory("C:\\NOTES"), Error::None);
    }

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
        EXPECT_EQ(AudOpenFile(name, toNumber(OpenKind::Existing), toNumber(SizeKind::AsStored), 0, file),
                  AudioCode::Ok);
        if (!file)
            return 0;
        block.channel = 1;
        block.operation = Operation::Play;
        block.file = file.get();
        detectInto(block);
        if (fill)
            fill(block);
        const u16 prepared = AudPrepare(block);
        return prepared == 0 ? AudStart(block) : prepared;
    }
};

} // namespace lumaris::audio
