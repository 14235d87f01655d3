// The adapter itself: finding it and its resources, loading the signal processor's program, and the
// words through which the host and that program talk. The word addresses are the program's fixed
// layout. Any thread may call these; the engine serialises their use.
#pragma once

#include "audio/codes.h"
#include "audio/engine/driver_interface.h"

#include <atomic>
#include <string_view>

namespace lumaris::audio {

/// The answer of AudDetectAdapter.
struct AdapterInfo {
    u16 identifier = 0; ///< kAdapterIdentifier when found, else the failure's code
    u16 portBase = 0;
    u16 interruptLevel = 0;
    u16 driverError = 0; ///< the driver's open error, when it could not be opened
};
inline constexpr u16 kAdapterIdentifier = 0x6E6C;

u16 AudDetectAdapter(AdapterInfo& info);

/// What the loader leaves in its state.
enum class LoaderState : u16 { Ok = 0, NoAnswer = 1, NoMemory = 2, OpenFailed = 28, ReadFailed = 30 };

/// `directory` may be null or empty: the loader then looks in the current directory and in the
/// product directory.
void LoadMicrocode(u16& stateOut, u8 inputSelect, u16 portBase, bool hostInterrupts, u16 option, u16 mode,
                   bool keepLevels, const char* directory);
/// Stops the processor, keeping the volume, ramp and mix levels of both channels for the next load.
void HoldProcessor();

/// The control register's shadow: the port reads back something else. It lives where the driver sees
/// it while the engine is registered, and in a byte of the engine's own otherwise.
void pointShadowAt(std::atomic<u8>* shadow);
u8 shadowValue();
/// Host interrupts on or off, through the shadow.
void setHostInterrupts(bool on);
/// The shadow with bit 1 cleared to the port, leaving the shadow as it is.
void pulseControl();

/// The transport block's words.
enum class Transport : u8 { Command = 0, Working = 1, Drain = 2, Filling = 3, Position = 4, Status = 5 };
enum class DspCommand : u16 { Stop = 0, Record = 1, Monitor = 2, Play = 5 };
enum class LevelWord : u8 { Volume = 0, RampTarget = 1, RampTime = 2, Mix = 3, MixTime = 4, Layout = 5 };

u16 transportWord(u8 channel, Transport word);
void setTransportWord(u8 channel, Transport word, u16 value);
void setLevelWord(u8 channel, LevelWord word, u16 value);
u16 levelWord(u8 channel, LevelWord word);

/// The host's copies of the ring indexes of each channel.
void startChannelRun(u8 channel, DspCommand command, u16 startBlock);
void stopChannelRun(u8 channel);
void advanceFilling(u8 channel, u8 buffers);
void resetRing(u8 channel);
bool ringJustReset(u8 channel);
u16 hostFilling(u8 channel);

/// The global words.
inline constexpr u32 kInputSelectWord = 0x1C20;
inline constexpr u32 kRecordOptionWord = 0x1C22;
inline constexpr u32 kWakeWord = 0x1C24;
inline constexpr u32 kHostBusyWord = 0x1C26;
inline constexpr u32 kPacingWord = 0x1C2C;
inline constexpr u16 kPacing = 30;

/// Where a channel's buffers lie for a quality code, and how many there are.
struct BufferLayout {
    u32 first;
    u16 bytes;
    u8 count;
    u16 code; ///< for the layout word
};
BufferLayout bufferLayout(u8 channel, u16 quality);
void setBufferLayout(u8 channel, u16 quality);

/// The channel state that a status word means.
enum class ChannelState : u16 { None = 0, Idle = 32, Monitor = 64, Recording = 128, Playing = 256 };
ChannelState statusWithPacing(u8 channel);

/// Free-buffer test of a playing channel, filled-buffer test of a recording one.
bool bufferFree(u8 channel);
enum class Filled : u8 { Yes, No, Stopped };
Filled bufferFilled(u8 channel);

} // namespace lumaris::audio
