/*
 * Reaches the signal processor's memory by writing a word address to one port and then passing the
 * data words through the base port. The block routines all end in `transfer`, which holds one
 * process-wide lock from the address to the last word. Port base and delay are atomics, read anew
 * for each block.
 */
#include "audio/engine/port_access.h"

#include "platform/kernel/ports.h"

#include <functional>
#include <mutex>
#include <vector>

namespace lumaris::audio {

std::atomic<u16> gPortBase{kNoPortBase};
std::atomic<u16> gTransferDelay{0};

namespace {

constexpr u16 kAddressPort = 4;

// The mutex is never freed, so a thread that still runs while statics are destroyed at exit finds
// it alive.
std::mutex& interruptLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// Tells whether this very thread owns the mutex, which a thread must not lock twice.
thread_local bool tHoldsInterrupts = false;

/// A busy loop that the compiler keeps.
void pause(u16 iterations)
{
    volatile u16 counter = 0;
    for (u16 n = 0; n < iterations; ++n)
        counter = static_cast<u16>(counter + 1);
}

void transfer(u16 count, u32 address, const std::function<void(u16 dataPort)>& move)
{
    INT_OFF();
    const u16 base = gPortBase.load();
    // The address port takes words, not bytes: 0x1C90 goes out as 0x0E48.
    kernel::writePortWord(static_cast<u16>(base + kAddressPort), static_cast<u16>(address / 2));
    if (count > 0)
        move(base);
    INT_ON();
}

} // namespace

u16 INT_OFF()
{
    if (tHoldsInterrupts)
        return 0;
    interruptLock().lock();
    tHoldsInterrupts = true;
    return 1;
}

u16 INT_ON()
{
    if (!tHoldsInterrupts)
        return 1;
    tHoldsInterrupts = false;
    interruptLock().unlock();
    return 0;
}

u8 INB(u16 port)
{
    return kernel::readPortByte(port);
}

u16 INW(u16 port)
{
    return kernel::readPortWord(port);
}

void OUTB(u16 value, u16 port)
{
    kernel::writePortByte(port, static_cast<u8>(value));
}

void OUTW(u16 value, u16 port)
{
    kernel::writePortWord(port, value);
}

u16 WRITPML(u16 count, const u16* source, u32 address)
{
    transfer(count, address, [&](u16 port) { kernel::writePortWords(port, {source, count}); });
    return 0;
}

u16 READPML(u16 count, u32 address, u16* destination)
{
    transfer(count, address, [&](u16 port) { kernel::readPortWords(port, {destination, count}); });
    return 0;
}

u16 WRITBLK(u16 count, const u16* source, u32 address)
{
    // Read once, so the whole block keeps one pace. The lock is held through the pauses too, so a
    // longer delay holds up other threads' transfers.
    const u16 delay = gTransferDelay.load();
    if (delay == 0)
        return WRITPML(count, source, address);
    transfer(count, address, [&](u16 port) {
        for (u16 at = 0; at < count; ++at) {
            kernel::writePortWord(port, source[at]);
            pause(delay);
        }
    });
    return 0;
}

u16 READBLK(u16 count, u32 address, u16* destination)
{
    const u16 delay = gTransferDelay.load();
    if (delay == 0)
        return READPML(count, address, destination);
    transfer(count, address, [&](u16 port) {
        for (u16 at = 0; at < count; ++at) {
            destination[at] = kernel::readPortWord(port);
            pause(delay);
        }
    });
    return 0;
}

u16 readDspWord(u32 address)
{
    u16 word = 0;
    READPML(1, address, &word);
    return word;
}

void writeDspWord(u32 address, u16 value)
{
    WRITPML(1, &value, address);
}

} // namespace lumaris::audio
