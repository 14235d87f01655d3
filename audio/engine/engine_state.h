// The engine's own state and the steps that its parts share. The engine lock is taken by every interface
// operation and by each cycle of the service thread, so a stop from the caller's thread never comes in
// the middle of a cycle; waits for the service thread happen outside it.
#pragma once

#include "audio/engine/adapter_access.h"
#include "audio/engine/driver_interface.h"
#include "audio/engine/interface.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device.h"

#include <array>
#include <mutex>
#include <optional>
#include <thread>

namespace lumaris::audio {

inline constexpr u8 kChannelCount = 2;
inline constexpr size_t kEventsPerChannel = 10;

enum class EventType : u16 { Volume = 1, Ramp = 2, Mix = 8, Marker = 16 };

struct Event {
    EventType type = EventType::Volume;
    u8 channel = 0;
    u16 level = 0;
    u32 start = 0;
    u32 end = 0;
    u16 direction = 0;
    u16 sequence = 0;
};

/// How far a channel has come towards its end.
enum class Finished : u8 { Running = 0, Stop = 1, Armed = 2 };

struct ChannelRecord {
    AudioControlBlock* block = nullptr;
    bool held = false;
    bool claimed = false;
    i32 operation = -1;
    i32 mode = -1;
    bool playRunning = false;
    bool playPrefilled = false;
    bool recordRunning = false;
    bool recordPrefilled = false;
    /// Recording: set when the service thread found no new block, the end of the grace that the
    /// processor has to deliver one.
    std::optional<kernel::Deadline> deliveryDue;
    /// Monitor: the service thread saw the processor's signal that a mixed block waits.
    bool monitorSignalled = false;
    /// Counted in the engine's active channels; kept per channel, so that a second stop counts nothing.
    bool active = false;
    ChannelState state = ChannelState::Idle;
    Finished finished = Finished::Running;
    std::vector<Event> events; ///< sorted by start, equal starts in queue order
};

struct Engine {
    std::recursive_mutex lock;
    std::array<ChannelRecord, kChannelCount> channels;
    u32 activeCount = 0;
    bool started = false;
    kernel::Milliseconds waitTime = 100;
    u16 openCount = 0;
    std::optional<kernel::Device> driver;
    kernel::NamedSemaphore driverSemaphore;
    std::thread service;
    std::atomic<bool> running{false};
    u16 sequence = 0;
    /// MIDI: every write to the driver is made under this semaphore; an asynchronous one clears it when
    /// it is done, with its outcome here.
    kernel::RamSemaphore midiWrite;
    kernel::Transfer midiOutcome;
    /// The driver's count of played MIDI blocks, in the area it shares while the engine is registered.
    std::atomic<u16> ownBlockCounter{0};
    std::atomic<std::atomic<u16>*> blockCounter{&ownBlockCounter};
};

Engine& engine();

inline constexpr u16 kMidiQuality = 100;

inline bool isMidi(const AudioControlBlock& block)
{
    return block.engine.quality == kMidiQuality;
}

/// A control of the driver with its record.
kernel::DeviceAnswer driverRequest(DriverRecord& record);
/// Makes the next play range the block's, checked against the index as the first one was.
u16 takeNextRange(AudioControlBlock& block);
/// The data file's offset of a block, from the index, and the entry of a block recorded at `offset`.
u32 indexEntry(const AudioControlBlock& block, u32 number);
void storeIndexEntry(AudioControlBlock& block, u32 number, u32 offset);
/// Reads one block of the file, or the silence block, into `target`.
u16 readFileBlock(const AudioControlBlock& block, u32 number, u8* target);

/// A thread's priority as the engine sets it: the class and the delta within it. The engine keeps them
/// for each thread and hands back the old ones, but leaves the host's scheduling as it is: the engine's
/// order comes from its lock and semaphores, not from priorities.
inline constexpr u16 kRegularClass = 2;
inline constexpr u16 kTimeCritical = 3;
inline constexpr i16 kServiceDelta = 31;
inline constexpr i16 kTransferDelta = 30;
void AudRaisePriority(u16 priorityClass, i16 delta, u16& oldClass, i16& oldDelta);

/// Raises the thread for a scope and restores the old priority after.
class RaisedPriority {
public:
    RaisedPriority(u16 priorityClass, i16 delta) { AudRaisePriority(priorityClass, delta, class_, delta_); }
    ~RaisedPriority()
    {
        u16 ignoredClass = 0;
        i16 ignoredDelta = 0;
        AudRaisePriority(class_, delta_, ignoredClass, ignoredDelta);
    }
    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;

private:
    u16 class_ = kRegularClass;
    i16 delta_ = 0;
};

/// Claim, registration, start and stop: engine.cpp.
u16 AudClaim(AudioControlBlock& block);
u16 AudRegister();
void AudUnregister();
u16 AudStartChannel(AudioControlBlock& block);
void AudStopChannel(u8 channel, bool release);
/// Waits for a service thread that has been told to end, outside the engine lock.
void joinEndedService();
void countActive(u8 channel);

/// Events: engine.cpp.
void AudResetEvents(u8 channel);
u16 AudQueueEvent(const Event& event);
void AudRunEvents();

/// Block transfer: transfer.cpp.
u16 AudBlockRange(AudioControlBlock& block);
u16 AudBuffer(AudioControlBlock& block);
u16 AudPreparePlay(AudioControlBlock& block);
u16 AudPrepareRecord(AudioControlBlock& block);
void AudRefillDsp(u8 channel);
void AudCollectRecorded(u8 channel);
u16 AudTransfer(AudioControlBlock& block, u32 limit, u32 steps, bool final);
void AudFinishRecording(AudioControlBlock& block);
/// The processor's side of the ring: the next block to hand to it when playing, the next slot to take a
/// block into when recording; null when there is none. The slot counts as taken.
u8* AudNextSlot(AudioControlBlock& block);
u8 AudLevelByte(const u8* block, u16 quality, bool split);
void updateBufferedTime(AudioControlBlock& block);

inline bool isRecording(const AudioControlBlock& block)
{
    return block.operation == Operation::Record || block.operation == Operation::RecordWithOptions;
}

/// The monitor's recording block, and the blocks whose files it mixes.
inline bool isMonitorMaster(const AudioControlBlock& block)
{
    return block.operation == Operation::Monitor && (block.options & kOptionMonitorMaster) != 0;
}

inline bool isMonitorSource(const AudioControlBlock& block)
{
    return block.operation == Operation::Monitor && !(block.options & kOptionMonitorMaster) &&
           (block.options & kOptionMonitorSource) != 0;
}

/// Monitor: monitor.cpp. The prepare runs once the whole chain is prepared, since it feeds every
/// source; the step runs in each update of the recording block.
u16 AudPrepareMonitor(AudioControlBlock& master, AudioControlBlock& first);
u16 AudMonitorStep(AudioControlBlock& master);

} // namespace lumaris::audio
