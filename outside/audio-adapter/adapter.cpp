// The card behind adapter.h. Every entry takes the card's lock and first brings the signal processor up
// to the present; interrupts are raised outside the lock, since their handler may use the ports.
#include "outside/audio-adapter/adapter.h"

#include "outside/audio-adapter/host_sound.h"
#include "outside/audio-adapter/microcode.h"
#include "outside/audio-adapter/wave.h"
#include "outside/devices/simulator.h"
#include "platform/kernel/card.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace lumaris;
using namespace lumaris::kernel;

namespace lumaris::audioadapter {
namespace {

namespace fs = std::filesystem;

enum Register : Port { Data = 0, Address = 4, Control = 6, Identity = 7 };
constexpr Port kLastOwnPort = Identity;
constexpr u8 kIdentityByte = 0x6C;

constexpr Port kIdLowPort = 0x100;
constexpr Port kIdHighPort = 0x101;
constexpr Port kConfigurationPort = 0x102;
constexpr u8 kIdLow = 0x6C;
constexpr u8 kIdHigh = 0x6E;
struct BasePair {
    Port high;
    Port low;
};
constexpr std::array<BasePair, 4> kOptionBases{
    {{0xFDC0, 0x300}, {0xFDC8, 0x310}, {0xFDD0, 0x320}, {0xFDD8, 0x330}}};
constexpr std::array<u8, 8> kOptionLevels{3, 4, 5, 6, 9, 10, 11, 12};
/// The interrupt setting that the control port reports on the plain bus is the index of the level here.
constexpr std::array<u8, 6> kPlainLevels{7, 6, 5, 4, 3, 2};
constexpr u8 kSettingShift = 4;
constexpr u8 kNoSetting = 7;

constexpr u16 kHostInterrupts = 0x10;

constexpr size_t kMemoryWords = 0x10000;
constexpr size_t kChannels = 2;
/// Word addresses: the host's byte addresses halved.
constexpr std::array<u16, kChannels> kTransport{0x1C30 / 2, 0x1C40 / 2};
constexpr std::array<u16, kChannels> kLevels{0x1C00 / 2, 0x1C10 / 2};
enum TransportWord : u16 { Command = 0, Working = 1, Drain = 2, Filling = 3, BlockPosition = 4, Status = 5 };
enum DspCommand : u16 { Stop = 0, Record = 1, Mix = 2, Play = 5 };
constexpr u16 kTransportWords = 6;
constexpr u16 kLayoutWord = 5;
constexpr u16 kLevelWordCount = 6;
constexpr u16 kDrainAsked = 2;

/// A block: a header whose word at 6 is the level, then signed 8-bit samples; quality 3 has two halves.
constexpr u32 kBlockHeader = 8;
constexpr u32 kLevelOffset = 6;
constexpr u8 kTopLevel = 24;
constexpr u8 kClipped = 0xFF;

constexpr std::array<u32, kChannels> kMixInputs{0x1C90, 0x2560};
constexpr u32 kMixOutput = 0x2E30;
constexpr u32 kMixBlock = 1128;

struct Layout {
    std::array<u32, kChannels> first; ///< byte address of buffer 0 on each channel
    u32 blockBytes;
    u32 halfBytes;
    u8 buffers;
    i64 milliseconds;
    u32 rate;
};

enum class LayoutCode : u16 { Standard = 0, Narrow = 1, Wide = 2 };

Layout layoutFor(u16 code, u16 mode)
{
    switch (static_cast<LayoutCode>(code)) {
    case LayoutCode::Narrow:
        return {{0x1C90, 0x3700}, 576, 576, 4, 100, 5680};
    case LayoutCode::Wide:
        return {{0x1C90, 0x1C90}, 2256, 1128, 4, 100, 22400};
    case LayoutCode::Standard:
    default:
        if (mode == kFastPlayMode || mode == kFastRecordMode)
            return {{0x1C90, 0x1C90}, 1128, 1128, 8, 50, 22400};
        return {{0x1C90, 0x2E30}, 1128, 1128, 4, 100, 11200};
    }
}

std::optional<u16> parameter(std::string_view parameters, std::string_view key, int base)
{
    for (const std::string_view word : splitText(parameters, ' '))
        if (word.starts_with(key) && word.substr(key.size()).starts_with('='))
            return parseNumber<u16>(word.substr(key.size() + 1), base);
    return std::nullopt;
}

std::string textParameter(std::string_view parameters, std::string_view key, std::string_view otherwise)
{
    for (const std::string_view word : splitText(parameters, ' '))
        if (word.starts_with(key) && word.substr(key.size()).starts_with('='))
            return std::string{word.substr(key.size() + 1)};
    return std::string{otherwise};
}

/// The host's sound device that the parameters name: "default" unless they say another, none for "off".
std::string soundDevice(std::string_view parameters)
{
    const std::string device = textParameter(parameters, "sound", "default");
    return device == "off" ? std::string{} : device;
}

/// The level word of a half block from its samples: its peak scaled to 0 to 24, and 0xFF above when a
/// sample reached the end of the range.
u16 levelWord(std::span<const i8> samples)
{
    int peak = 0;
    bool clipped = false;
    for (const i8 sample : samples) {
        peak = std::max(peak, sample < 0 ? -int{sample} : int{sample});
        clipped = clipped || sample == INT8_MAX || sample == INT8_MIN;
    }
    const u16 level = static_cast<u16>(std::min<int>(kTopLevel, peak * kTopLevel / INT8_MAX));
    return static_cast<u16>(level | (clipped ? kClipped << 8 : 0));
}

struct Channel {
    enum class Run : u8 { Idle, Playing, Recording, Mixing };
    Run run = Run::Idle;
    /// Playing: the host's advances less the blocks played, since the ring's last reset.
    u16 queued = 0;
    bool resetSeen = false;
    /// Playing: a block is on its way out. Recording: blocks are still delivered.
    bool busy = false;
    i64 blockEnd = 0;
    std::unique_ptr<WaveWriter> output;
    std::ofstream levels;
    std::vector<i16> input;
    size_t inputAt = 0;
};

class AudioAdapter final : public Card {
public:
    explicit AudioAdapter(CardHost& host)
        : host_(host), slotted_(host.slot().has_value()),
          base_(parameter(host.parameters(), "base", 16).value_or(0x300)),
          level_(static_cast<u8>(parameter(host.parameters(), "level", 10).value_or(5))),
          setting_(parameter(host.parameters(), "setting", 10)),
          directory_(devices::deviceDirectory(textParameter(host.parameters(), "device", kAdapterDevice))),
          hostInput_(textParameter(host.parameters(), "input", "file") == "host"),
          sound_(soundDevice(host.parameters()), directory_)
    {
        const PortRange range{base_, static_cast<Port>(base_ + kLastOwnPort)};
        host_.namePorts({&range, 1});
    }

    u16 read(Port port, PortWidth) override
    {
        const std::lock_guard guard{mutex_};
        catchUp();
        if (slotted_ && port >= kFirstOptionPort && port <= kLastOptionPort)
            return optionRegister(port);
        switch (port - base_) {
        case Data:
            return memory_[address_++];
        case Address:
            return address_;
        case Control:
            return static_cast<u16>(interruptSetting() << kSettingShift);
        case Identity:
            return kIdentityByte;
        default:
            return 0;
        }
    }

    void write(Port port, PortWidth, u16 value) override
    {
        std::unique_lock guard{mutex_};
        catchUp();
        switch (port - base_) {
        case Data:
            store(address_++, value);
            break;
        case Address:
            address_ = value;
            break;
        case Control:
            setControl(value, guard);
            return;
        default:
            break;
        }
        wakeInterrupter();
    }

    void readWords(Port port, std::span<u16> words) override
    {
        const std::lock_guard guard{mutex_};
        catchUp();
        if (port != base_ + Data) {
            std::ranges::fill(words, 0);
            return;
        }
        for (u16& word : words)
            word = memory_[address_++];
    }

    void writeWords(Port port, std::span<const u16> words) override
    {
        const std::lock_guard guard{mutex_};
        catchUp();
        if (port != base_ + Data)
            return;
        for (const u16 word : words)
            store(address_++, word);
        wakeInterrupter();
    }

private:
    u16 optionRegister(Port port) const
    {
        switch (port) {
        case kIdLowPort:
            return kIdLow;
        case kIdHighPort:
            return kIdHigh;
        case kConfigurationPort: {
            const auto pair = std::ranges::find_if(kOptionBases, [&](const BasePair& bases) {
                return bases.high == base_ || bases.low == base_;
            });
            const auto level = std::ranges::find(kOptionLevels, level_);
            return static_cast<u16>((pair - kOptionBases.begin()) << 1 | (level - kOptionLevels.begin())
                                                                             << 3);
        }
        default:
            return 0;
        }
    }

    u8 interruptSetting() const
    {
        if (setting_)
            return static_cast<u8>(*setting_);
        const auto found = std::ranges::find(kPlainLevels, level_);
        return found == kPlainLevels.end() ? kNoSetting : static_cast<u8>(found - kPlainLevels.begin());
    }

    u16& transport(size_t channel, TransportWord word) { return memory_[kTransport[channel] + word]; }
    Layout layout(size_t channel) const { return layoutFor(memory_[kLevels[channel] + kLayoutWord], mode_); }

    u8 byteAt(u32 address) const
    {
        const u16 word = memory_[(address / 2) % kMemoryWords];
        return static_cast<u8>(address % 2 == 0 ? word : word >> 8);
    }

    void putByte(u32 address, u8 value)
    {
        u16& word = memory_[(address / 2) % kMemoryWords];
        word = address % 2 == 0 ? static_cast<u16>((word & 0xFF00) | value)
                                : static_cast<u16>((word & 0xFF) | value << 8);
    }

    /// A word from the host, and what the processor does at once when it is one of its transport words.
    void store(u16 address, u16 value)
    {
        for (size_t channel = 0; channel < kChannels; ++channel) {
            if (address < kTransport[channel] || address >= kTransport[channel] + kTransportWords)
                continue;
            const u16 before = memory_[address];
            memory_[address] = value;
            if (running_)
                transportWritten(channel, static_cast<TransportWord>(address - kTransport[channel]), before,
                                 value);
            return;
        }
        memory_[address] = value;
    }

    void transportWritten(size_t channel, TransportWord word, u16 before, u16 value)
    {
        Channel& state = channels_[channel];
        switch (word) {
        case Command:
            command(channel, value);
            break;
        case Working:
            state.queued = 0;
            state.resetSeen = true;
            break;
        case Filling:
            if (std::exchange(state.resetSeen, false))
                break;
            if (value == (before + 1) % layout(channel).buffers && state.queued < layout(channel).buffers) {
                ++state.queued;
                if (state.run == Channel::Run::Playing && !state.busy)
                    beginBlock(channel, ticks());
            }
            break;
        case Drain:
            if (value == kDrainAsked && state.run == Channel::Run::Mixing)
                mix(channel);
            break;
        default:
            break;
        }
    }

    void command(size_t channel, u16 value)
    {
        Channel& state = channels_[channel];
        finishRun(state);
        switch (value) {
        case Play:
            transport(channel, Status) = Play;
            transport(channel, Drain) = 0;
            state.run = Channel::Run::Playing;
            openOutput(channel);
            if (state.queued > 0)
                beginBlock(channel, ticks());
            break;
        case Record:
            transport(channel, Status) = Record;
            transport(channel, Drain) = 1;
            state.run = Channel::Run::Recording;
            state.busy = true;
            state.blockEnd = ticks() + layout(channel).milliseconds;
            state.input.clear();
            state.inputAt = 0;
            if (auto sound = hostInput_ ? std::nullopt : readWave(directory_ / kInputFile))
                state.input = std::move(sound->samples);
            break;
        case Mix:
            transport(channel, Status) = Mix;
            state.run = Channel::Run::Mixing;
            mix(channel);
            break;
        case Stop:
        default:
            transport(channel, Status) = 0;
            transport(channel, Drain) = 0;
            break;
        }
    }

    void finishRun(Channel& state)
    {
        state.run = Channel::Run::Idle;
        state.busy = false;
        state.output.reset();
        state.levels.close();
    }

    void beginBlock(size_t channel, i64 now)
    {
        Channel& state = channels_[channel];
        state.busy = true;
        state.blockEnd = now + layout(channel).milliseconds;
        transport(channel, Drain) = 1;
    }

    void openOutput(size_t channel)
    {
        std::error_code ignored;
        const fs::path directory = directory_ / kOutputDirectory;
        fs::create_directories(directory, ignored);
        u32 number = 1;
        while (fs::exists(directory / (std::to_string(number) + ".wav"), ignored))
            ++number;
        Channel& state = channels_[channel];
        state.output =
            std::make_unique<WaveWriter>(directory / (std::to_string(number) + ".wav"), layout(channel).rate);
        state.levels.open(directory / (std::to_string(number) + ".levels"), std::ios::trunc);
    }

    /// Everything that has happened on the processor's clock since the last look.
    void catchUp()
    {
        if (!running_)
            return;
        const i64 now = ticks();
        for (size_t channel = 0; channel < kChannels; ++channel) {
            Channel& state = channels_[channel];
            const Layout shape = layout(channel);
            while (state.busy && now >= state.blockEnd) {
                if (state.run == Channel::Run::Playing)
                    endPlayedBlock(channel, shape);
                else if (state.run == Channel::Run::Recording)
                    endRecordedBlock(channel, shape);
                else
                    state.busy = false;
                state.blockEnd += shape.milliseconds;
            }
        }
    }

    void endPlayedBlock(size_t channel, const Layout& shape)
    {
        Channel& state = channels_[channel];
        const u16 at = transport(channel, Working) % shape.buffers;
        const u32 address = shape.first[channel] + at * shape.blockBytes;
        std::vector<i16> samples;
        for (u32 half = 0; half < shape.blockBytes; half += shape.halfBytes)
            for (u32 offset = kBlockHeader; offset < shape.halfBytes; ++offset)
                samples.push_back(static_cast<i16>(static_cast<i8>(byteAt(address + half + offset)) * 256));
        if (state.output)
            state.output->append(samples);
        const u16* levels = &memory_[kLevels[channel]];
        sound_.play(samples, shape.rate, {levels[0], levels[1], levels[3]});
        state.levels << transport(channel, BlockPosition);
        for (u16 word = 0; word < kLevelWordCount; ++word)
            state.levels << ' ' << memory_[kLevels[channel] + word];
        state.levels << '\n';
        transport(channel, Working) = static_cast<u16>((at + 1) % shape.buffers);
        ++transport(channel, BlockPosition);
        noteInterrupt();
        if (--state.queued == 0) {
            state.busy = false;
            transport(channel, Drain) = 0;
        }
    }

    void endRecordedBlock(size_t channel, const Layout& shape)
    {
        Channel& state = channels_[channel];
        const u16 at = transport(channel, Working) % shape.buffers;
        const u16 next = static_cast<u16>((at + 1) % shape.buffers);
        // The host's slot is never written over: a block without room is lost.
        if (next != transport(channel, Filling) % shape.buffers) {
            const u32 address = shape.first[channel] + at * shape.blockBytes;
            if (hostInput_)
                takeHostInput(state, shape);
            for (u32 half = 0; half < shape.blockBytes; half += shape.halfBytes)
                encodeHalf(state, address + half, shape.halfBytes);
            transport(channel, Working) = next;
            ++transport(channel, BlockPosition);
            noteInterrupt();
        } else {
            state.inputAt += (shape.blockBytes / shape.halfBytes) * (shape.halfBytes - kBlockHeader);
        }
        if (devices::takeFault(directory_, {devices::Condition::Short})) {
            state.busy = false;
            transport(channel, Drain) = 0;
        }
    }

    /// A block's worth of the host's input, in place of the input file's.
    void takeHostInput(Channel& state, const Layout& shape)
    {
        state.input.assign((shape.blockBytes / shape.halfBytes) * (shape.halfBytes - kBlockHeader), 0);
        state.inputAt = 0;
        sound_.record(state.input, shape.rate);
    }

    void encodeHalf(Channel& state, u32 address, u32 halfBytes)
    {
        std::vector<i8> samples(halfBytes - kBlockHeader);
        for (i8& sample : samples) {
            const i16 input = state.inputAt < state.input.size() ? state.input[state.inputAt] : 0;
            ++state.inputAt;
            sample = static_cast<i8>(input >> 8);
        }
        writeHalf(address, samples);
    }

    void writeHalf(u32 address, std::span<const i8> samples)
    {
        for (u32 offset = 0; offset < kBlockHeader; ++offset)
            putByte(address + offset, 0);
        const u16 level = levelWord(samples);
        putByte(address + kLevelOffset, static_cast<u8>(level));
        putByte(address + kLevelOffset + 1, static_cast<u8>(level >> 8));
        for (size_t at = 0; at < samples.size(); ++at)
            putByte(address + kBlockHeader + static_cast<u32>(at), static_cast<u8>(samples[at]));
    }

    /// The monitor's step: the two input blocks summed into the output block. A "short" fault makes the
    /// processor miss the request, so the host waits for a signal that never comes.
    void mix(size_t channel)
    {
        if (devices::takeFault(directory_, {devices::Condition::Short}))
            return;
        std::vector<i8> samples(kMixBlock - kBlockHeader);
        for (u32 at = 0; at < samples.size(); ++at) {
            int sum = 0;
            for (const u32 input : kMixInputs)
                sum += static_cast<i8>(byteAt(input + kBlockHeader + at));
            samples[at] = static_cast<i8>(std::clamp(sum, int{INT8_MIN}, int{INT8_MAX}));
        }
        writeHalf(kMixOutput, samples);
        transport(channel, Drain) = 0;
        noteInterrupt();
    }

    void setControl(u16 value, std::unique_lock<std::mutex>& guard)
    {
        const bool wasRunning = running_;
        running_ = value != 0;
        if (running_ && !wasRunning) {
            // Leaving hold starts the loaded program, which answers only when it is one of ours.
            mode_ = memory_[1];
            if (memory_[0] == kProgramSignature)
                memory_[kTransport[0] + Status] = 0;
            else
                running_ = false;
        }
        if (!running_)
            for (Channel& state : channels_)
                finishRun(state);
        const bool interrupts = running_ && (value & kHostInterrupts) != 0;
        if (interrupts && !interruptsOn_) {
            interruptsOn_ = true;
            joinInterrupter(guard);
            interrupter_ = std::thread{[this] { interrupt(); }};
        } else if (!interrupts && interruptsOn_) {
            interruptsOn_ = false;
            wakeInterrupter();
            joinInterrupter(guard);
        }
    }

    void joinInterrupter(std::unique_lock<std::mutex>& guard)
    {
        if (!interrupter_.joinable())
            return;
        // An interrupt's handler may turn interrupts off itself: its thread then ends on its own.
        if (interrupter_.get_id() == std::this_thread::get_id()) {
            interrupter_.detach();
            return;
        }
        std::thread ending = std::move(interrupter_);
        guard.unlock();
        ending.join();
        guard.lock();
    }

    void noteInterrupt()
    {
        if (interruptsOn_) {
            ++pendingInterrupts_;
            changed_.notify_all();
        }
    }

    void wakeInterrupter() { changed_.notify_all(); }

    std::optional<i64> nextBlockEnd() const
    {
        std::optional<i64> next;
        for (const Channel& state : channels_)
            if (state.busy)
                next = std::min(next.value_or(state.blockEnd), state.blockEnd);
        return next;
    }

    void interrupt()
    {
        constexpr Milliseconds kIdleLook = 100;
        std::unique_lock guard{mutex_};
        while (interruptsOn_) {
            catchUp();
            // Block ends that came together are still one interrupt each.
            if (pendingInterrupts_ > 0) {
                --pendingInterrupts_;
                guard.unlock();
                host_.raiseInterrupt(level_);
                guard.lock();
                continue;
            }
            const auto next = nextBlockEnd();
            const Deadline deadline{next ? static_cast<Milliseconds>(std::max<i64>(*next - ticks(), 0))
                                         : kIdleLook};
            changed_.wait_for(guard, std::chrono::milliseconds{std::max(deadline.slice(), 1)});
        }
    }

    CardHost& host_;
    const bool slotted_;
    const Port base_;
    const u8 level_;
    const std::optional<u16> setting_;
    const fs::path directory_;
    const bool hostInput_;
    HostSound sound_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread interrupter_;
    bool interruptsOn_ = false;
    u32 pendingInterrupts_ = 0;
    bool running_ = false;
    u16 mode_ = 0;
    u16 address_ = 0;
    std::array<Channel, kChannels> channels_;
    std::unique_ptr<u16[]> memoryOwner_ = std::make_unique<u16[]>(kMemoryWords);
    u16* memory_ = memoryOwner_.get();
};

} // namespace
} // namespace lumaris::audioadapter

extern "C" Card* CardStart(CardHost& host)
{
    return new audioadapter::AudioAdapter{host};
}
