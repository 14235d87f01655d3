// Claiming the adapter, registering with its driver, the service thread, starting and stopping channels,
// and the timed events.
#include "audio/engine/engine_state.h"
#include "audio/engine/midi.h"
#include "audio/engine/port_access.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/ports.h"
#include "platform/window/window.h"

#include <algorithm>
#include <string>

namespace lumaris::audio {
namespace {

// Brings the adapter from unclaimed to running and back, for two channels that share one loaded
// program, one driver and one service thread. AudClaim chooses and loads the program, AudRegister
// connects the driver and starts the thread, AudStartChannel sets a channel going, and
// AudStopChannel takes it down, the last active one ending the registration. In between, the
// thread wakes on the driver's semaphore, runs the due events and moves blocks for each running
// channel. Registration takes the interrupt level from a bound block, so a claim comes before it.
constexpr u16 kOptionPortsFirst = 0x96;
constexpr u16 kOptionPortsLast = 0x102;
constexpr u16 kAdapterPorts = 8;
constexpr std::string_view kSemaphorePrefix = "\\SEM\\AAPISEM";
constexpr u16 kFullScale = 32767;
// 99 steps give 32373. 100 percent is mapped to kFullScale itself, since 100 steps would reach
// only 32700.
constexpr u16 kPercentStep = 327;
constexpr u32 kLongestRamp = 65535;

bool bothIdle()
{
    const Engine& e = engine();
    return e.channels[0].state == ChannelState::Idle && e.channels[1].state == ChannelState::Idle;
}

// The mode is what a ChannelRecord remembers and later claims compare; the load number goes to the
// loader alone. Modes 100 and 101 share load 6, so MIDI and the sampled audio beside it run on one
// load.
struct ModeChoice {
    i32 mode;
    u16 load;
};

/// The program that a block needs, from its operation and quality.
std::optional<ModeChoice> modeFor(const AudioControlBlock& block, u16& code)
{
    const u16 quality = block.engine.quality;
    // Only playing on channel 1 passes. A MIDI block on channel 0 gets a code of its own, whatever
    // its operation.
    if (quality == kMidiQuality) {
        if (block.operation == Operation::Play && block.channel == 1)
            return ModeChoice{100, 6};
        code = toNumber(block.channel == 0 ? AudioCode::MidiOnChannel0 : AudioCode::Unsupported);
        return std::nullopt;
    }
    const Engine& e = engine();
    switch (block.operation) {
    case Operation::Play:
        // Quality 2 on channel 0 plays through the MIDI program, beside MIDI on channel 1 or when asked.
        if (quality == 2 && block.channel == 0 &&
            (bothIdle() ? (block.options & kOptionMidiProgram) != 0
                        : e.channels[1].claimed && e.channels[1].mode == 100))
            return ModeChoice{101, 6};
        return quality == 4 ? ModeChoice{102, 7} : ModeChoice{1, 5};
    case Operation::Record:
    case Operation::RecordWithOptions:
        // Outside quality 4 the mode is the operation's own number, so the two kinds of recording
        // are different modes although both use load 1. With quality 4 they share mode 201.
        return quality == 4 ? ModeChoice{201, 8} : ModeChoice{static_cast<i32>(block.operation), 1};
    case Operation::Monitor:
        return ModeChoice{4, 2};
    }
    code = toNumber(AudioCode::Unsupported);
    return std::nullopt;
}

/// Opens the driver when it is not open. With `checkCount`, another open since the engine's last one
/// (another program, or a detection) fails it.
u16 openDriver(bool checkCount)
{
    Engine& e = engine();
    // A driver that is already open is taken as it is, without a look at the count.
    if (e.driver)
        return 0;
    const kernel::OpenOptions options{kernel::Access::ReadWrite, kernel::Disposition::OpenExisting,
                                      kernel::Deny::None};
    auto opened = kernel::Device::open(kDriverDevice, options);
    if (!opened)
        opened = kernel::Device::open(kDriverDevice, options);
    if (!opened)
        return toNumber(AudioCode::NoDriver);
    e.driver = std::move(*opened);
    DriverRecord record{.command = DriverCommand::QueryOpens};
    // The engine's own open adds one: with 5 remembered, 6 means that nobody came between and 7
    // that someone did. The cast lets the comparison follow the 16-bit count from 65535 to 0.
    if (driverRequest(record) != 0 || (checkCount && record.value != static_cast<u16>(e.openCount + 1))) {
        e.driver.reset();
        return toNumber(AudioCode::NoDriver);
    }
    e.openCount = record.value;
    return 0;
}

void forgetConfiguration()
{
    for (ChannelRecord& channel : engine().channels) {
        channel.claimed = false;
        channel.operation = -1;
        channel.mode = -1;
    }
}

// Brings the engine back to where nothing is claimed, but leaves each channel its block pointer.
// Claimed channels are stopped first, because forgetConfiguration drops the flags that this
// depends on. The active flags are cleared with the count, so a later AudStopChannel does not
// count the same channel down again. The service thread is only told to end; joinEndedService
// collects it later.
void AudResetAll()
{
    Engine& e = engine();
    for (u8 c = 0; c < kChannelCount; ++c) {
        ChannelRecord& channel = e.channels[c];
        if (channel.claimed)
            stopChannelRun(c);
        channel.playRunning = channel.playPrefilled = channel.recordRunning = channel.recordPrefilled = false;
        channel.state = ChannelState::Idle;
        channel.finished = Finished::Running;
        channel.active = false;
        if (channel.block)
            channel.block->state = BlockState::Idle;
    }
    forgetConfiguration();
    if (e.activeCount != 0)
        AudUnregister();
    e.activeCount = 0;
    e.sequence = 0;
    HoldProcessor();
    static_cast<void>(kernel::releasePortAccess(gPortBase, static_cast<u16>(gPortBase + kAdapterPorts)));
}

// Makes this the block that the service thread works on for its channel. The claimed flag in the
// block is what AudRelease looks at to decide whether there may be a channel to stop.
void bind(AudioControlBlock& block, i32 mode)
{
    ChannelRecord& channel = engine().channels[block.channel];
    channel.block = &block;
    channel.held = false;
    channel.operation = static_cast<i32>(block.operation);
    channel.mode = mode;
    channel.finished = Finished::Running;
    block.engine.claimed = true;
}

u16 loaderCode(u16 state)
{
    switch (static_cast<LoaderState>(state)) {
    case LoaderState::Ok:
        return 0;
    case LoaderState::NoMemory:
        return toNumber(AudioCode::MicrocodeEmpty);
    case LoaderState::OpenFailed:
        return toNumber(AudioCode::MicrocodeMissing);
    case LoaderState::ReadFailed:
        return toNumber(AudioCode::MicrocodeUnreadable);
    case LoaderState::NoAnswer:
        break;
    }
    // A number at or above the first of these codes is taken to be an audio code already and is
    // passed on; anything lower counts as a processor failure.
    return state >= toNumber(AudioCode::AudioChunkUnreadable) ? state : toNumber(AudioCode::ProcessorFailed);
}

u16 scaledLevel(u16 level)
{
    // 50 gives 16350. 100 and everything above it give full scale, so the product always fits 16
    // bits.
    return level < 100 ? static_cast<u16>(level * kPercentStep) : kFullScale;
}

u16 duration(const Event& event)
{
    // An end before the start counts as no time instead of wrapping round: 1000 to 3500 gives
    // 2500, 1000 to 500 gives 0. A longer span than the 16-bit word can hold is cut to 65535.
    return static_cast<u16>(std::min(event.end - std::min(event.start, event.end), kLongestRamp));
}

void runEvent(const Event& event)
{
    ChannelRecord& channel = engine().channels[event.channel];
    switch (event.type) {
    case EventType::Volume:
        setLevelWord(event.channel, LevelWord::Volume, scaledLevel(event.level));
        break;
    case EventType::Ramp:
        // The time is written before the target, so a processor that sees the new target finds its
        // time already there.
        setLevelWord(event.channel, LevelWord::RampTime, duration(event));
        setLevelWord(event.channel, LevelWord::RampTarget, scaledLevel(event.level));
        break;
    case EventType::Mix: {
        // Direction 1 counts the level from the other end: 30 becomes 70 and writes 32767 - 22890
        // = 9877, while otherwise 30 stays and writes 22957. The limit of 100 keeps the
        // subtraction from going below zero.
        const u16 level =
            event.direction == 1 ? static_cast<u16>(100 - std::min<u16>(event.level, 100)) : event.level;
        setLevelWord(event.channel, LevelWord::MixTime, duration(event));
        setLevelWord(event.channel, LevelWord::Mix, static_cast<u16>(kFullScale - scaledLevel(level)));
        break;
    }
    case EventType::Marker:
        // A marker with direction 1 stops the channel. Any other arms it first, and the stop
        // follows at a second marker or when AudRunEvents finds the queue empty.
        channel.finished =
            event.direction == 1 || channel.finished == Finished::Armed ? Finished::Stop : Finished::Armed;
        break;
    }
}

/// How late the channel's first event is, when it is due.
std::optional<u32> lateness(u8 c)
{
    const ChannelRecord& channel = engine().channels[c];
    if (channel.events.empty())
        return std::nullopt;
    const Event& head = channel.events.front();
    const ChannelRecord& first = engine().channels[0];
    // While channel 0 runs the monitor, the events of channel 1 go by the position of channel 0.
    // Without a block the position is 0, so only events that start at 0 can be due.
    const ChannelRecord& measured = c == 1 && first.state == ChannelState::Monitor ? first : channel;
    const u32 position = measured.block ? measured.block->position.load() : 0;
    // An event with a span waits until its channel runs. One whose start equals its end, such as a
    // volume setting, also goes out while the channel is idle.
    if (position < head.start || (head.start != head.end && channel.state == ChannelState::Idle))
        return std::nullopt;
    // At position 5200 an event that starts at 5000 gives 201, and one that is due exactly now
    // gives 1.
    return position - head.start + 1;
}

/// The process is in the foreground while the active frame of the desktop is one of its own.
bool inForeground()
{
    const win::Window active = win::kDesktop.activeChild();
    return active && active.processId() == kernel::currentProcessId();
}

// One pass of the service thread. Due events run first, so a marker that falls due now stops its
// channel in this same pass; then each channel has its transfer, its checks and its exchange with
// the processor. The first failure ends that channel alone.
void serviceCycle()
{
    Engine& e = engine();
    const std::lock_guard guard{e.lock};
    // A stop from another thread may have ended the registration between the wake and the lock.
    if (!e.running)
        return;
    static_cast<void>(readDspWord(kWakeWord));
    // The word stays 1 for the whole pass. The loop below only continues and does not return, so
    // the 0 at the end follows.
    writeDspWord(kHostBusyWord, 1);
    AudRunEvents();
    for (u8 c = 0; c < kChannelCount; ++c) {
        ChannelRecord& channel = e.channels[c];
        if (channel.state == ChannelState::Idle || !channel.block)
            continue;
        AudioControlBlock& block = *channel.block;
        if (channel.finished == Finished::Stop) {
            AudStopChannel(c, false);
            continue;
        }
        // The caller's updates move the monitor's blocks; the signal is kept for the next of them.
        if (channel.state == ChannelState::Monitor) {
            const InterruptsOff off;
            channel.monitorSignalled = channel.monitorSignalled || transportWord(c, Transport::Drain) == 0;
            continue;
        }
        EngineArea& area = block.engine;
        // Judged before the transfer but reported after it, so a full index still lets this pass
        // write what is waiting.
        const bool full = isRecording(block) && area.currentBlock > area.endBlock;
        u16 result = 0;
        // A recording is transferred in each pass. Playing relies on the caller's updates, and the
        // thread steps in only when the buffered time has run down to 0.
        if (!isMidi(block) && (isRecording(block) || block.bufferedTime == 0))
            result = AudTransfer(block, 0, 2, false);
        if (result == 0 && (block.options & kOptionForeground) && !inForeground())
            result = toNumber(AudioCode::NotForeground);
        if (result == 0 && full)
            result = toNumber(AudioCode::IndexFull);
        if (result == 0 && channel.playRunning && isMidi(block))
            result = MidiSendBlocks(block, false);
        else if (result == 0 && channel.playRunning)
            AudRefillDsp(c);
        else if (result == 0 && channel.recordRunning)
            AudCollectRecorded(c);
        // Picks up errors noted elsewhere, such as a failed MIDI volume message in AudRunEvents or
        // a failed first send in AudStartChannel.
        if (result == 0)
            result = block.error;
        if (result != 0) {
            // Stored before the stop, because AudStopChannel notes a failure of its own only while
            // the error is still 0.
            block.error = result;
            AudStopChannel(c, false);
        }
    }
    writeDspWord(kHostBusyWord, 0);
}

struct ThreadPriority {
    u16 priorityClass = kRegularClass;
    i16 delta = 0;
};
thread_local ThreadPriority gPriority;

void serviceThread(kernel::RamSemaphore* startup)
{
    Engine& e = engine();
    u16 oldClass = 0;
    i16 oldDelta = 0;
    AudRaisePriority(kTimeCritical, kServiceDelta, oldClass, oldDelta);
    // The driver's semaphore is set before the registering thread runs on, so an interrupt that comes at
    // once is not lost.
    static_cast<void>(e.driverSemaphore.set());
    // The semaphore lives on the stack of AudRegister, which may return once this clears it, so
    // the pointer must not be used afterwards. The thread takes no engine lock before this point,
    // so a caller that registers under the lock is not held up for good.
    startup->clear();
    while (e.running) {
        // Ends when the semaphore is cleared or the wait time is over, so a pass also comes when
        // no interrupt does.
        static_cast<void>(e.driverSemaphore.wait(e.waitTime));
        if (!e.running)
            break;
        // Set again before the pass, so that an interrupt during it ends the next wait at once.
        static_cast<void>(e.driverSemaphore.set());
        serviceCycle();
    }
}

} // namespace

void AudRaisePriority(u16 priorityClass, i16 delta, u16& oldClass, i16& oldDelta)
{
    oldClass = gPriority.priorityClass;
    oldDelta = gPriority.delta;
    gPriority = {priorityClass, delta};
}

kernel::DeviceAnswer driverRequest(DriverRecord& record)
{
    auto bytes = MutableBytes{reinterpret_cast<u8*>(&record), sizeof record};
    // The request and its answer use the same memory, so the caller reads the results from the
    // record it passed. The driver must be open by then.
    return engine().driver->control(kDriverCategory, kDriverFunction, {}, bytes);
}

Engine& engine()
{
    // The engine is never destroyed, so a service thread that is still joinable at exit does not
    // end the process through the destructor of std::thread.
    static Engine* const theEngine = new Engine;
    return *theEngine;
}

// Settles which program the block needs, then either joins what is loaded or loads anew. One load
// claims both channels: after playing quality 1 on channel 0, the same on channel 1 finds the same
// operation and mode 1 and is only bound. A changed operation or mode resets the adapter and loads
// again.
u16 AudClaim(AudioControlBlock& block)
{
    Engine& e = engine();
    ChannelRecord& channel = e.channels[block.channel];
    u16 code = 0;
    const auto mode = modeFor(block, code);
    if (!mode)
        return code;
    // A load would take the program away from a running channel, so another mode is refused until
    // both are idle.
    if (!bothIdle() && channel.claimed && mode->mode != channel.mode)
        return toNumber(AudioCode::OtherMicrocode);
    bool keepLevels = false;
    // A MIDI program that has been started since its load is loaded afresh for the next claim, but
    // not while a channel still runs.
    const bool midiAgain = (mode->mode == 100 || mode->mode == 101) && e.started && bothIdle();
    if (channel.claimed &&
        (static_cast<i32>(block.operation) != channel.operation || mode->mode != channel.mode || midiAgain ||
         block.operation == Operation::Monitor)) {
        AudResetAll();
        keepLevels = true;
    }
    // Another open of the driver since the engine's own means that someone else may have used the adapter.
    if (channel.claimed && openDriver(true) != 0) {
        AudResetAll();
        keepLevels = true;
    }
    if (channel.claimed) {
        bind(block, mode->mode);
        // The loaded program stays, so the two settings that a load would be given are made
        // directly.
        writeDspWord(kInputSelectWord, block.inputSelection);
        setHostInterrupts((block.options & kOptionInterrupts) != 0);
        return 0;
    }

    static_cast<void>(kernel::requestPortAccess(kOptionPortsFirst, kOptionPortsLast));
    AdapterInfo info;
    const u16 detected = AudDetectAdapter(info);
    // Given back before the result is looked at, so a failed detection keeps no ports.
    static_cast<void>(kernel::releasePortAccess(kOptionPortsFirst, kOptionPortsLast));
    if (detected != 0)
        return detected;
    if (const u16 opened = openDriver(false); opened != 0)
        return opened;
    static_cast<void>(
        kernel::requestPortAccess(block.portBase, static_cast<u16>(block.portBase + kAdapterPorts)));
    pointShadowAt(nullptr);
    e.started = false;
    u16 state = 0;
    LoadMicrocode(state, block.inputSelection, block.portBase, (block.options & kOptionInterrupts) != 0, 0,
                  mode->load, keepLevels, block.microcodeDirectory);
    // Stays false until AudStartChannel, so a further claim before the first start does not count
    // as midiAgain and keeps the fresh load.
    e.started = false;
    if (const u16 failure = loaderCode(state); failure != 0)
        return failure;
    for (u8 c = 0; c < kChannelCount; ++c) {
        ChannelRecord& each = e.channels[c];
        each.claimed = true;
        each.operation = static_cast<i32>(block.operation);
        // The MIDI program serves both channels: sampled audio on channel 0, MIDI on channel 1.
        each.mode = mode->mode == 100 || mode->mode == 101 ? (c == 0 ? 101 : 100) : mode->mode;
    }
    bind(block, mode->mode);
    return 0;
}

// Returns success only when the service thread is ready for interrupts. At least one channel must
// have a block. An earlier service thread must have been joined, since assigning over a joinable
// std::thread ends the process.
u16 AudRegister()
{
    Engine& e = engine();
    if (const u16 opened = openDriver(false); opened != 0)
        return opened;
    const auto fail = [&] {
        e.driverSemaphore.close();
        e.driver.reset();
        return toNumber(AudioCode::RegistrationFailed);
    };
    // Tries ten names in turn and stops at the first that can be created. A semaphore that is
    // still held is used again.
    for (char digit = '0'; digit <= '9' && !e.driverSemaphore; ++digit)
        if (auto made = kernel::NamedSemaphore::create(std::string{kSemaphorePrefix} + digit))
            e.driverSemaphore = std::move(*made);
    if (!e.driverSemaphore)
        return fail();
    DriverRecord record{.command = DriverCommand::Register,
                        .value = static_cast<u16>(kernel::currentProcessId()),
                        .semaphore = e.driverSemaphore.handle(),
                        .portBase = gPortBase,
                        .interruptLevel = e.channels[0].block ? e.channels[0].block->interruptLevel
                                                              : e.channels[1].block->interruptLevel};
    if (driverRequest(record) != 0 || !record.shared) {
        // The request may have gone through without an answer in shared, so the registration is
        // withdrawn in either case.
        record.command = DriverCommand::Deregister;
        driverRequest(record);
        return fail();
    }
    pointShadowAt(&record.shared->controlShadow);
    // The count goes on from the engine's own. It is written before the pointer moves, so a reader
    // that follows the new pointer finds it carried over.
    record.shared->blockCounter = e.ownBlockCounter.load();
    e.blockCounter = &record.shared->blockCounter;
    // Set before the thread exists, as its loop would otherwise end at the first test.
    e.running = true;
    kernel::RamSemaphore startup;
    startup.set();
    e.service = std::thread{serviceThread, &startup};
    static_cast<void>(startup.wait());
    return 0;
}

// Ends the registration and tells the thread to end, but does not wait for it. The caller may be
// the service thread itself, through AudStopChannel, or may hold the lock that the thread needs
// for its pass.
void AudUnregister()
{
    Engine& e = engine();
    // Both pointers into the shared area are turned away before the driver closes, and the last
    // count is copied out first. Without a registration this copies the engine's own counter onto
    // itself.
    pointShadowAt(nullptr);
    e.ownBlockCounter = e.blockCounter.load()->load();
    e.blockCounter = &e.ownBlockCounter;
    if (e.driver) {
        DriverRecord record{.command = DriverCommand::Deregister};
        driverRequest(record);
        e.driver.reset();
    }
    e.running = false;
    // Wakes the thread at once instead of after its wait time. It finds running already false and
    // leaves its loop.
    static_cast<void>(e.driverSemaphore.clear());
}

void joinEndedService()
{
    Engine& e = engine();
    // A thread cannot join itself, and one that has not been told to end is left alone. Under the
    // engine lock the join could block for good, with the thread waiting for that lock.
    if (e.running || !e.service.joinable() || e.service.get_id() == std::this_thread::get_id())
        return;
    e.service.join();
    // Closed only after the join, since the thread waits on it until then. AudRegister makes a new
    // one.
    e.driverSemaphore.close();
}

// Pairs with the count down in AudStopChannel. The flag makes a repeated call for the same channel
// count once.
void countActive(u8 channel)
{
    Engine& e = engine();
    ChannelRecord& record = e.channels[channel];
    if (record.active)
        return;
    record.active = true;
    ++e.activeCount;
}

u16 AudStartChannel(AudioControlBlock& block)
{
    // A monitor's source runs with the recording block of its chain.
    if (isMonitorSource(block))
        return 0;
    Engine& e = engine();
    ChannelRecord& channel = e.channels[block.channel];
    EngineArea& area = block.engine;
    block.error = 0;
    // Start block 10 with blocks of 50 ms gives 500, on the same scale as the event times that
    // lateness compares with it.
    block.position = area.startBlock * area.millisecondsPerBlock;
    channel.finished = Finished::Running;
    if (bothIdle()) {
        pulseControl();
        writeDspWord(kHostBusyWord, 0);
    }
    if (block.operation == Operation::Play) {
        const ChannelRecord& other = e.channels[1 - block.channel];
        const auto wide = [](const AudioControlBlock* b) {
            return b && (b->engine.quality == 3 || b->engine.quality == 4);
        };
        // Qualities 3 and 4 need both channels. Quality 3 beside a playing quality 1 is refused,
        // and so is the reverse, before the channel is marked as playing.
        if (other.state == ChannelState::Playing && (wide(&block) || wide(other.block)))
            return toNumber(AudioCode::NeedsBothChannels);
        channel.state = ChannelState::Playing;
        block.state = BlockState::Playing;
        if (isMidi(block)) {
            *e.blockCounter.load() = static_cast<u16>(area.startBlock);
            // The driver's count and both of the engine's marks begin at the same block, so their
            // differences start at zero.
            area.midiSent = static_cast<u16>(area.startBlock);
            area.midiLastCounter = static_cast<u16>(area.startBlock);
            // What fails here stops the channel at the next service, as it would there.
            if (const u16 sent = MidiSendBlocks(block, true); sent != 0)
                block.error = sent;
        } else {
            startChannelRun(block.channel, DspCommand::Play, static_cast<u16>(area.startBlock));
        }
        channel.playRunning = true;
        channel.playPrefilled = false;
    } else if (isRecording(block)) {
        // Tells AudStopChannel that there is a recording to finish in the file.
        area.hasWritten = true;
        channel.state = ChannelState::Recording;
        block.state = BlockState::Recording;
        startChannelRun(block.channel, DspCommand::Record, static_cast<u16>(area.startBlock));
        channel.recordRunning = true;
        channel.recordPrefilled = false;
        channel.deliveryDue.reset();
    } else if (isMonitorMaster(block) && block.channel == 0) {
        area.hasWritten = true;
        channel.state = ChannelState::Monitor;
        block.state = BlockState::Monitoring;
        channel.monitorSignalled = false;
        // The drain word is 0 since the load: the first mix is asked for, so only its answer clears it.
        setTransportWord(0, Transport::Drain, 2);
        startChannelRun(0, DspCommand::Monitor, static_cast<u16>(area.startBlock));
    } else {
        return toNumber(AudioCode::Unsupported);
    }
    e.started = true;
    return 0;
}

// Stops the run first, then writes out a recording, clears the flags and ends the registration
// when no channel is active. A second call does not lower the count again. With `release` the
// adapter is given up too, but only when no channel is active, so the first of two releases leaves
// the other channel its program.
void AudStopChannel(u8 c, bool release)
{
    Engine& e = engine();
    ChannelRecord& channel = e.channels[c];
    AudioControlBlock* block = channel.block;
    if (block && isMidi(*block) && channel.state != ChannelState::Idle) {
        // A MIDI channel that is stopped without a marker's stop gets a short pause before its
        // output is cut.
        if (channel.finished != Finished::Stop)
            kernel::sleep(100);
        channel.finished = Finished::Stop;
        if (const u16 stopped = MidiStop(*block); stopped != 0 && block->error == 0)
            block->error = stopped;
    }
    if (block && channel.claimed)
        stopChannelRun(c);
    if (block && isRecording(*block) && block->engine.hasWritten) {
        // Whatever stopped the recording, the blocks that it indexed are written before the counts.
        if (const u16 written = AudTransfer(*block, 0, 0, true); written != 0 && block->error == 0)
            block->error = written;
        AudFinishRecording(*block);
    } else if (block && isMonitorMaster(*block) && block->engine.hasWritten) {
        AudFinishRecording(*block);
    }
    // Must come before the bothIdle test below, which would otherwise see this channel as running
    // and keep the registration.
    channel.state = ChannelState::Idle;
    channel.finished = Finished::Running;
    channel.playRunning = channel.playPrefilled = channel.recordRunning = channel.recordPrefilled = false;
    if (channel.active) {
        channel.active = false;
        if (--e.activeCount == 0 && bothIdle()) {
            AudUnregister();
            e.sequence = 0;
        }
    }
    if (channel.claimed && release && e.activeCount == 0) {
        HoldProcessor();
        forgetConfiguration();
        static_cast<void>(kernel::releasePortAccess(gPortBase, static_cast<u16>(gPortBase + kAdapterPorts)));
    }
    // Comes last, because waitForIdle reads this state without the lock and its caller goes on as
    // soon as it is idle.
    if (block)
        block->state = BlockState::Idle;
}

void AudResetEvents(u8 channel)
{
    engine().channels[channel].events.clear();
}

u16 AudQueueEvent(const Event& event)
{
    Engine& e = engine();
    auto& events = e.channels[event.channel].events;
    if (events.size() >= kEventsPerChannel)
        return toNumber(AudioCode::EventQueueFull);
    Event queued = event;
    queued.sequence = e.sequence++;
    // The strict comparison puts a new event behind those with the same start: with 500 and 900
    // queued, another 500 goes between them.
    const auto later =
        std::ranges::find_if(events, [&](const Event& one) { return one.start > queued.start; });
    events.insert(later, queued);
    return 0;
}

// Runs due events one at a time and judges both channels anew after each. The callers hold the
// engine lock, since the queues and finished marks are shared with the service thread.
void AudRunEvents()
{
    Engine& e = engine();
    for (;;) {
        const auto first = lateness(0);
        const auto second = lateness(1);
        if (!first && !second)
            break;
        u8 c = first ? 0 : 1;
        if (first && second) {
            const Event& one = e.channels[0].events.front();
            const Event& two = e.channels[1].events.front();
            // The later event goes first: with both channels at 5000, heads at 4800 and 4900 are
            // 201 and 101 late, so 4800 runs. Equal lateness falls to the lower sequence number.
            c = *second > *first || (*second == *first && two.sequence < one.sequence) ? 1 : 0;
        }
        auto& events = e.channels[c].events;
        const Event due = events.front();
        const AudioControlBlock* block = e.channels[c].block;
        const bool midi = block && isMidi(*block);
        // A MIDI event waits for the driver's writes before it; its own write frees the semaphore.
        if (midi && !kernel::acquired(e.midiWrite.request(0)))
            break;
        // Removed only now, so an event that could not get the semaphore stays at the head for the
        // next call.
        events.erase(events.begin());
        if (midi && due.type != EventType::Marker) {
            if (const u16 sent = MidiVolumeMessage(due); sent != 0 && e.channels[c].block->error == 0)
                e.channels[c].block->error = sent;
            continue;
        }
        // A MIDI marker writes nothing that would free the semaphore, so it is freed here;
        // otherwise the next write would find it taken.
        if (midi)
            e.midiWrite.clear();
        runEvent(due);
    }
    // An armed channel first works off its remaining events. Once its queue is empty the mark
    // becomes the stop that the service thread carries out.
    for (ChannelRecord& channel : e.channels)
        if (channel.finished == Finished::Armed && channel.events.empty())
            channel.finished = Finished::Stop;
}

} // namespace lumaris::audio
