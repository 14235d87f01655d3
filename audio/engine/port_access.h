// The adapter's ports as the engine reaches them: the privileged routines that the player exports by
// name, and the signal processor's memory behind the address and data ports.
//
// "Interrupts off" is one lock of the process with a flag for each thread, not a count: a second
// INT_OFF of a thread changes nothing, and INT_ON frees the lock whoever took it in this thread. The four
// transfer routines take the lock for the whole block and free it on return, whatever the caller held,
// so an address and its data are never split by another thread. Any thread may call these.
#pragma once

#include "platform/kernel/types.h"

#include <atomic>
#include <span>

namespace lumaris::audio {

/// Both give 1 when interrupts were on before, else 0.
u16 INT_ON();
u16 INT_OFF();
u8 INB(u16 port);
u16 INW(u16 port);
void OUTB(u16 value, u16 port);
void OUTW(u16 value, u16 port);
/// `address` is a byte address of the signal processor's memory.
u16 WRITPML(u16 count, const u16* source, u32 address);
u16 READPML(u16 count, u32 address, u16* destination);
/// As WRITPML and READPML, paced by the transfer delay.
u16 WRITBLK(u16 count, const u16* source, u32 address);
u16 READBLK(u16 count, u32 address, u16* destination);

/// 0xFFFF until the loader sets it.
inline constexpr u16 kNoPortBase = 0xFFFF;
extern std::atomic<u16> gPortBase;
extern std::atomic<u16> gTransferDelay;

/// One word of the processor's memory.
u16 readDspWord(u32 address);
void writeDspWord(u32 address, u16 value);

/// Holds interrupts off for a scope, unless they were off already.
class InterruptsOff {
public:
    InterruptsOff() : wasOn_(INT_OFF() != 0) {}
    ~InterruptsOff()
    {
        if (wasOn_)
            INT_ON();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    bool wasOn_;
};

} // namespace lumaris::audio
