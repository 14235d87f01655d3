/*
 * Finds the adapter through port probes, loads a program into its signal processor and then talks
 * to that program through words in the processor's memory. Detection supplies the port base that
 * LoadMicrocode takes, and the load stores it before its own first control write. During a run the
 * host posts commands and its ring index, and reads the status, working and drain words to learn
 * how far the program has come. The control register is changed by way of a shadow byte, and the
 * host keeps its own copy of each ring's filling index. HoldProcessor saves the levels that a
 * later load can restore.
 */
#include "audio/engine/adapter_access.h"

#include "audio/engine/port_access.h"
#include "base/utility/config.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/profile.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace lumaris::audio {
namespace {

constexpr u8 kChannels = 2;
constexpr std::array<u32, kChannels> kTransportBlock{0x1C30, 0x1C40};
constexpr std::array<u32, kChannels> kLevelBlock{0x1C00, 0x1C10};
constexpr u16 kTransportWords = 6;

constexpr u16 kIdentityPort = 7;
constexpr u16 kControlPort = 6;
constexpr u16 kAddressPort = 4;
constexpr u8 kIdentityByte = 0x6C;
constexpr std::array<u16, 12> kPlainBases{0x300, 0x310, 0x318, 0x320, 0x330, 0x338,
                                          0x368, 0x710, 0x718, 0x730, 0x738, 0x768};
// Indexed by a three-bit setting, so the values 6 and 7 have no entry and must be refused before
// the lookup.
constexpr std::array<u8, 6> kPlainLevels{7, 6, 5, 4, 3, 2};
constexpr u8 kSettingShift = 4;

constexpr u16 kIdLowPort = 0x100;
constexpr u16 kIdHighPort = 0x101;
constexpr u16 kConfigurationPort = 0x102;
constexpr u8 kIdLow = 0x6C;
constexpr u8 kIdHigh = 0x6E;
struct BasePair {
    u16 high;
    u16 low;
};
constexpr std::array<BasePair, 4> kOptionBases{
    {{0xFDC0, 0x300}, {0xFDC8, 0x310}, {0xFDD0, 0x320}, {0xFDD8, 0x330}}};
constexpr std::array<u8, 8> kOptionLevels{3, 4, 5, 6, 9, 10, 11, 12};
constexpr u8 kOptionModelLow = 0x80;
constexpr u8 kOptionModelHigh = 0xF8;
constexpr u8 kOptionSlotModel = 0xFC;

constexpr size_t kMicrocodeHeader = 81;
constexpr u64 kMicrocodeLimit = 65536;
constexpr u32 kHandshakeReads = 10001;
constexpr u8 kRunning = 0x0F;
constexpr u8 kRunningWithInterrupts = 0x1F;
constexpr u8 kHostInterruptBit = 0x10;
constexpr u8 kResetBit = 0x02;
// Written to the status word before the start. It must differ from 0, which is the program's
// answer.
constexpr u16 kStatusAwaited = 0xFFFF;
constexpr u16 kLargestDelay = 5;

constexpr u16 kDefaultVolume = 16384;
constexpr u16 kFullLevel = 32767;

struct MicrocodeFile {
    u16 mode;
    const char* name;
};
// A mode without an entry, such as 3, is answered as OpenFailed before the processor is touched.
constexpr std::array<MicrocodeFile, 6> kMicrocodeFiles{{{1, "ZELAUDR.DSP"},
                                                        {2, "ZELAUDM.DSP"},
                                                        {5, "ZELAUDP.DSP"},
                                                        {6, "ZELAUDS.DSP"},
                                                        {7, "ZELAUDF.DSP"},
                                                        {8, "ZELAUDG.DSP"}}};
constexpr u16 kChannel0OnlyMode = 6;

std::atomic<u8> gPrivateShadow{0};
// Must not be null, since writeControl and shadowValue dereference it unchecked; pointShadowAt
// keeps this by falling back to the private byte.
std::atomic<std::atomic<u8>*> gShadow{&gPrivateShadow};

/// The levels that HoldProcessor keeps for the next load: volume, ramp target and mix of each channel.
std::array<std::array<std::atomic<u16>, 3>, kChannels> gKeptLevels{
    {{kDefaultVolume, kFullLevel, kFullLevel}, {kDefaultVolume, kFullLevel, 0}}};

// Equal working and filling indexes can mean a full ring or an untouched one. The flag tells them
// apart: it is true from a load or reset until the first advanceFilling.
struct HostCopy {
    std::atomic<u16> filling{0};
    std::atomic<bool> justReset{true};
};
std::array<HostCopy, kChannels> gHostCopies;

// Words lie two addresses apart: Status of channel 1 is at 0x1C40 + 5 * 2 = 0x1C4A.
u32 transportAddress(u8 channel, Transport word)
{
    return kTransportBlock[channel] + static_cast<u32>(word) * 2;
}

u32 levelAddress(u8 channel, LevelWord word)
{
    return kLevelBlock[channel] + static_cast<u32>(word) * 2;
}

// Control values that are to last go through here. setHostInterrupts and pulseControl build theirs
// from the shadow, so a lasting value written straight to the port would be lost at their next
// write.
void writeControl(u8 value)
{
    gShadow.load()->store(value);
    OUTB(value, static_cast<u16>(gPortBase.load() + kControlPort));
}

// Selects one slot at a time and stops at the first whose two identity bytes match. Bits 1 and 2
// of the configuration choose the pair of bases, and bits 3 to 5 the interrupt level: 0x2A gives
// pair 1 (0xFDC8 or 0x310) and level 10. Both ways out deselect the slot.
u16 detectOnOptionBus(AdapterInfo& info)
{
    for (u8 slot = 0; slot < kernel::kSlotCount; ++slot) {
        OUTB(slot + kernel::kSlotSelected, kernel::kSlotSelectPort);
        if (INB(kIdHighPort) != kIdHigh || INB(kIdLowPort) != kIdLow)
            continue;
        const u8 configuration = INB(kConfigurationPort);
        const BasePair pair = kOptionBases[configuration >> 1 & 3];
        // The probe writes the adapter's memory: only a card at the high base reads it back.
        OUTW(0, pair.high + kAddressPort);
        OUTW(kAdapterIdentifier, pair.high);
        // The address goes back to 0 so that the read is aimed at the word just written.
        OUTW(0, pair.high + kAddressPort);
        const bool high = INW(pair.high) == kAdapterIdentifier;
        OUTB(0, kernel::kSlotSelectPort);
        info = {kAdapterIdentifier, high ? pair.high : pair.low, kOptionLevels[configuration >> 3 & 7], 0};
        return 0;
    }
    OUTB(0, kernel::kSlotSelectPort);
    info.identifier = toNumber(AudioCode::NoAdapter);
    return toNumber(AudioCode::NoAdapter);
}

// The first base with the identity byte decides. A control port that reads 0x35 gives setting 3
// and so level 4; a setting of 6 or 7 ends the search with InterruptNotSupported, and the
// remaining bases are not tried.
u16 detectOnPlainBus(AdapterInfo& info)
{
    for (const u16 base : kPlainBases) {
        if (INB(base + kIdentityPort) != kIdentityByte)
            continue;
        const u8 setting = INB(base + kControlPort) >> kSettingShift & 7;
        if (setting >= kPlainLevels.size()) {
            info.identifier = toNumber(AudioCode::InterruptNotSupported);
            return toNumber(AudioCode::InterruptNotSupported);
        }
        info = {kAdapterIdentifier, base, kPlainLevels[setting], 0};
        return 0;
    }
    info.identifier = toNumber(AudioCode::NoAdapter);
    return toNumber(AudioCode::NoAdapter);
}

// If either model byte cannot be had, the answer is false and detection probes the plain bases
// instead.
bool hasOptionRegisters()
{
    const auto model = kernel::modelByte(kernel::ModelByte::Model);
    const auto subModel = kernel::modelByte(kernel::ModelByte::SubModel);
    if (!model || !subModel)
        return false;
    return (*model >= kOptionModelLow && *model <= kOptionModelHigh) ||
           (*model == kOptionSlotModel && (*subModel == 4 || *subModel == 5));
}

// A directory from the caller is the sole place searched. Without one, any failure to open the
// file in the current directory, not just its absence, leads on to the product directory, and the
// error returned is that of the last attempt.
kernel::Result<kernel::File> openMicrocode(const char* directory, std::string_view name)
{
    const auto inDirectory = [&](std::string path) {
        if (!path.empty() && path.back() != '\\' && path.back() != '/')
            path += '\\';
        return kernel::File::open(path + std::string{name});
    };
    if (directory && *directory)
        return inDirectory(directory);
    if (auto here = kernel::File::open(name))
        return here;
    return inDirectory(
        kernel::Profile::user().readText(kProductDirectoryKey.application, kProductDirectoryKey.key));
}

/// The program's words, or the loader's state that says why there are none.
LoaderState readProgram(const kernel::File& file, std::vector<u16>& words)
{
    const auto size = file.size();
    if (!size)
        return LoaderState::ReadFailed;
    // An empty file shares the state for lack of memory, as MicrocodeEmpty does among the audio
    // codes.
    if (*size == 0)
        return LoaderState::NoMemory;
    // A file shorter than its header, or too long for the processor's memory, is not a program.
    if (*size < kMicrocodeHeader || *size >= kMicrocodeLimit)
        return LoaderState::ReadFailed;
    // The size limits keep this subtraction from wrapping. They also keep the word count within
    // the u16 that WRITPML is given: at most (65535 - 81) / 2 = 32727 words.
    std::vector<u8> bytes(*size - kMicrocodeHeader);
    const kernel::Transfer read = file.readAt(kMicrocodeHeader, bytes);
    if (!read || read.count != bytes.size())
        return LoaderState::ReadFailed;
    // Words are stored low byte first, so the bytes 0x34 0x12 become 0x1234. An odd last byte is
    // dropped.
    words.resize(bytes.size() / 2);
    for (size_t at = 0; at < words.size(); ++at)
        words[at] = static_cast<u16>(bytes[2 * at] | bytes[2 * at + 1] << 8);
    return LoaderState::Ok;
}

// Clears the transport words, which leaves the command at Stop and both ring indexes at 0, then
// writes the six levels in the order of LevelWord. The kept values have an order of their own:
// kept[2] is the mix, which goes to word 3. Until HoldProcessor has run, the kept values equal the
// defaults.
void initialiseChannel(u8 channel, bool keepLevels)
{
    const std::array<u16, kTransportWords> zeros{};
    WRITPML(kTransportWords, zeros.data(), kTransportBlock[channel]);
    const auto& kept = gKeptLevels[channel];
    const u16 mix = channel == 0 ? kFullLevel : 0;
    const std::array<u16, 6> levels{keepLevels ? kept[0].load() : kDefaultVolume,
                                    keepLevels ? kept[1].load() : kFullLevel,
                                    0,
                                    keepLevels ? kept[2].load() : mix,
                                    0,
                                    0};
    WRITPML(static_cast<u16>(levels.size()), levels.data(), kLevelBlock[channel]);
}

} // namespace

// A failed open of the driver is tried once more. Without a driver the first three fields carry
// the failure's code and the fourth the open error; when a bus search fails, only the identifier
// is changed.
u16 AudDetectAdapter(AdapterInfo& info)
{
    const kernel::OpenOptions options{kernel::Access::ReadWrite, kernel::Disposition::OpenExisting,
                                      kernel::Deny::None};
    auto driver = kernel::Device::open(kDriverDevice, options);
    if (!driver)
        driver = kernel::Device::open(kDriverDevice, options);
    if (!driver) {
        const u16 code = toNumber(AudioCode::NoDriver);
        info = {code, code, code, toNumber(driver.error())};
        return code;
    }
    driver = kernel::Error::NotFound; // closes it: the driver only has to be there
    return hasOptionRegisters() ? detectOnOptionBus(info) : detectOnPlainBus(info);
}

// The state stays 0 unless a step fails, so a return from the handshake loop means success. The
// file is opened before the processor is stopped: a failed open leaves the control register alone,
// whereas a failed read leaves the processor stopped.
void LoadMicrocode(u16& stateOut, u8 inputSelect, u16 portBase, bool hostInterrupts, u16 option, u16 mode,
                   bool keepLevels, const char* directory)
{
    stateOut = 0;
    for (HostCopy& copy : gHostCopies)
        copy.justReset = true;
    // Must come before writeControl, which computes its port from this base.
    gPortBase = portBase;
    gTransferDelay = 0;
    const auto file =
        std::ranges::find_if(kMicrocodeFiles, [&](const MicrocodeFile& one) { return one.mode == mode; });
    auto opened = file == kMicrocodeFiles.end() ? kernel::Result<kernel::File>{kernel::Error::NotFound}
                                                : openMicrocode(directory, file->name);
    if (!opened) {
        stateOut = toNumber(LoaderState::OpenFailed);
        return;
    }
    writeControl(0);
    std::vector<u16> program;
    if (const LoaderState state = readProgram(*opened, program); state != LoaderState::Ok) {
        stateOut = toNumber(state);
        return;
    }
    WRITPML(static_cast<u16>(program.size()), program.data(), 0);
    for (u8 channel = 0; channel < (mode == kChannel0OnlyMode ? 1 : kChannels); ++channel)
        initialiseChannel(channel, keepLevels);
    writeDspWord(kInputSelectWord, inputSelect);
    writeDspWord(kRecordOptionWord, option);
    writeDspWord(kWakeWord, 0);
    writeDspWord(kHostBusyWord, 0);
    writeDspWord(kPacingWord, kPacing);
    setTransportWord(0, Transport::Command, 0);
    // initialiseChannel has left 0 here, which the loop below would take at once for the program's
    // answer. The mark therefore has to be in place before the control write starts the processor.
    setTransportWord(0, Transport::Status, kStatusAwaited);
    writeControl(hostInterrupts ? kRunningWithInterrupts : kRunning);
    for (u32 read = 0; read < kHandshakeReads; ++read)
        if (transportWord(0, Transport::Status) == 0)
            return;
    // The program did not answer: give it up to the clock's next second.
    const u8 second = kernel::localTime().second;
    // Ends the wait even if the clock's second does not change.
    const kernel::Deadline limit{1000};
    while (kernel::localTime().second == second && !limit.expired())
        kernel::sleep(10);
    stateOut = toNumber(LoaderState::NoAnswer);
}

// The levels are read before the processor is stopped. Their order, volume, ramp target and mix,
// must match what initialiseChannel takes from gKeptLevels.
void HoldProcessor()
{
    for (u8 channel = 0; channel < kChannels; ++channel) {
        gKeptLevels[channel][0] = levelWord(channel, LevelWord::Volume);
        gKeptLevels[channel][1] = levelWord(channel, LevelWord::RampTarget);
        gKeptLevels[channel][2] = levelWord(channel, LevelWord::Mix);
    }
    writeControl(0);
}

// Carries the current value over before switching, so the next change starts from the right bits.
// The old byte is read here and must still be valid; the new one must stay so until the shadow is
// pointed elsewhere. Null returns to the private byte.
void pointShadowAt(std::atomic<u8>* shadow)
{
    std::atomic<u8>* const target = shadow ? shadow : &gPrivateShadow;
    target->store(gShadow.load()->load());
    gShadow = target;
}

u8 shadowValue()
{
    return gShadow.load()->load();
}

void setHostInterrupts(bool on)
{
    const u8 value = on ? shadowValue() | kHostInterruptBit : shadowValue() & ~kHostInterruptBit;
    writeControl(static_cast<u8>(value));
}

// With a shadow of 0x1F the port gets 0x1D. As the shadow keeps 0x1F, the next setHostInterrupts
// sets the bit at the port again.
void pulseControl()
{
    OUTB(shadowValue() & ~kResetBit, static_cast<u16>(gPortBase.load() + kControlPort));
}

u16 transportWord(u8 channel, Transport word)
{
    return readDspWord(transportAddress(channel, word));
}

void setTransportWord(u8 channel, Transport word, u16 value)
{
    writeDspWord(transportAddress(channel, word), value);
}

void setLevelWord(u8 channel, LevelWord word, u16 value)
{
    writeDspWord(levelAddress(channel, word), value);
}

u16 levelWord(u8 channel, LevelWord word)
{
    return readDspWord(levelAddress(channel, word));
}

// The start block is written first, so that it is in place when the program sees the command.
void startChannelRun(u8 channel, DspCommand command, u16 startBlock)
{
    setTransportWord(channel, Transport::Position, startBlock);
    setTransportWord(channel, Transport::Command, toNumber(command));
}

// Posts the command without waiting. The run has ended when the status word reads Stop, which
// statusWithPacing reports as Idle.
void stopChannelRun(u8 channel)
{
    setTransportWord(channel, Transport::Command, toNumber(DspCommand::Stop));
}

// Hands the next buffer over by moving the index on, with wrap: of 4 buffers, 3 is followed by 0.
// The count is a divisor and must not be 0.
void advanceFilling(u8 channel, u8 buffers)
{
    HostCopy& copy = gHostCopies[channel];
    copy.filling = static_cast<u16>((copy.filling + 1) % buffers);
    copy.justReset = false;
    setTransportWord(channel, Transport::Filling, copy.filling);
}

void resetRing(u8 channel)
{
    HostCopy& copy = gHostCopies[channel];
    copy.filling = 0;
    copy.justReset = true;
    setTransportWord(channel, Transport::Working, 0);
    setTransportWord(channel, Transport::Filling, 0);
}

bool ringJustReset(u8 channel)
{
    return gHostCopies[channel].justReset;
}

u16 hostFilling(u8 channel)
{
    return gHostCopies[channel].filling;
}

// In the default layout channel 0 takes 4 * 1128 = 4512 bytes from 0x1C90, so channel 1 follows
// directly at 0x2E30. Qualities 3 and 4 take 9024 bytes, the room of both channels, and give the
// same start for either, so the two channels cannot hold separate data in them.
BufferLayout bufferLayout(u8 channel, u16 quality)
{
    switch (quality) {
    case 2:
        return {channel == 0 ? 0x1C90U : 0x3700U, 576, 4, 1};
    case 3:
        return {0x1C90, 2256, 4, 2};
    case 4:
        return {0x1C90, 1128, 8, 0};
    default:
        return {channel == 0 ? 0x1C90U : 0x2E30U, 1128, 4, 0};
    }
}

void setBufferLayout(u8 channel, u16 quality)
{
    setLevelWord(channel, LevelWord::Layout, bufferLayout(channel, quality).code);
}

// Asking for the status also tunes gTransferDelay by at most one step a call, within 0 to 5. With
// a delay of 3, a pacing word of 34 lowers it to 2 and one of 26 raises it to 4; at 30 it stays. A
// status that is no command, such as the mark set by the loader, gives None.
ChannelState statusWithPacing(u8 channel)
{
    const u16 status = transportWord(channel, Transport::Status);
    const u16 pacing = readDspWord(kPacingWord);
    const u16 delay = gTransferDelay.load();
    if (pacing > kPacing && delay > 0)
        gTransferDelay = static_cast<u16>(delay - 1);
    else if (pacing < kPacing && delay < kLargestDelay)
        gTransferDelay = static_cast<u16>(delay + 1);
    switch (static_cast<DspCommand>(status)) {
    case DspCommand::Stop:
        return ChannelState::Idle;
    case DspCommand::Record:
        return ChannelState::Recording;
    case DspCommand::Monitor:
        return ChannelState::Monitor;
    case DspCommand::Play:
        return ChannelState::Playing;
    }
    return ChannelState::None;
}

// For output, equal indexes mean that the ring is full, unless it was just reset. With 4 buffers
// and both indexes at 2 there is no room; once the program works on 3, there is. A run whose drain
// word is 0 also counts as free, and for channel 1 so does a drained monitor run on channel 0.
bool bufferFree(u8 channel)
{
    if (transportWord(channel, Transport::Working) != hostFilling(channel) || ringJustReset(channel))
        return true;
    const auto drained = [](u8 which, std::initializer_list<DspCommand> states) {
        const u16 status = transportWord(which, Transport::Status);
        return std::ranges::any_of(states, [&](DspCommand state) { return status == toNumber(state); }) &&
               transportWord(which, Transport::Drain) == 0;
    };
    return drained(channel, {DspCommand::Play, DspCommand::Monitor}) ||
           (channel == 1 && drained(0, {DspCommand::Monitor}));
}

// For recording, equal indexes mean the opposite of what they mean in bufferFree: nothing is ready
// yet. The stop test comes first, so a channel that has drained or is not recording answers
// Stopped even if its indexes differ.
Filled bufferFilled(u8 channel)
{
    if (transportWord(channel, Transport::Drain) == 0 ||
        transportWord(channel, Transport::Status) != toNumber(DspCommand::Record))
        return Filled::Stopped;
    return transportWord(channel, Transport::Working) == hostFilling(channel) ? Filled::No : Filled::Yes;
}

} // namespace lumaris::audio
