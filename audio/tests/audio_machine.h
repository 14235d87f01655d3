// A machine with the audio adapter at 0x300, level 5, its driver, and the adapter's programs in the
// current directory, for the tests of the interface.
#pragma once

#include "audio/engine/adapter_access.h"
#include "audio/engine/interface.h"
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/driver.h"
#include "outside/audio-adapter/microcode.h"
#include "platform/kernel/card.h"
#include "platform/kernel/device.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/machine.h"

#include <filesystem>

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
};

} // namespace lumaris::audio
