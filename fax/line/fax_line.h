// LMXFFFXM, the fax line library: a fax facility drives each line of the fax modem through these entries,
// with its own state word for the line and the control block of the fax. Every entry runs on the
// caller's thread and waits for the verbs it issues; one call at a time holds a line.
#pragma once

#include "fax/line/control_block.h"
#include "platform/kernel/semaphore.h"

namespace lumaris::fax {

inline constexpr size_t kLineSegmentSize = 4042;

/// The shared segment of a line in a call: the call handle, the data buffer and its count, the last
/// document flag and the caller's value.
struct FaxLineSegment {
    u8 bytes[kLineSegmentSize];
};

namespace segment {
inline constexpr size_t kHandle = 0;
inline constexpr size_t kBuffer = 2;
inline constexpr size_t kCount = 4034;
inline constexpr size_t kLastDocument = 4036;
inline constexpr size_t kValue = 4038;
} // namespace segment

/// Line states, kept by the caller.
enum class LineState : u16 { Idle = 0, Connected = 1, InCall = 2, Sending = 3, Receiving = 4 };

/// Results besides 0 and the file codes.
inline constexpr u16 kLineInUse = 211;
inline constexpr u16 kNoTransport = 133;
inline constexpr u16 kCannotSend = 1;

} // namespace lumaris::fax

extern "C" {
using lumaris::u16;
using lumaris::u32;
using lumaris::fax::FaxControlBlock;
using lumaris::fax::FaxLineSegment;
using lumaris::kernel::SemaphoreHandle;

u16 PROCESSINBOUND(FaxControlBlock* block, const char* exitDirectory, const char* faxDirectory,
                   SemaphoreHandle wake, SemaphoreHandle idSemaphore, SemaphoreHandle secondWake, u32 value,
                   const char* lineName);
u16 PROCESSOFFHOOK(FaxControlBlock* block, SemaphoreHandle wake, u32 value, const char* lineName);
u16 DIAL_PHONE(u16 code, u16* state, FaxControlBlock* block, FaxLineSegment** line, u32 value,
               const char* lineName);
u16 SEND_ONE_DOCUMENT(u16 code, u16* state, FaxControlBlock* block, FaxLineSegment* line,
                      const char* exitDirectory);
u16 HANG_UP_PHONE(u16* state, FaxControlBlock* block, FaxLineSegment* line);
u16 TP_START(FaxControlBlock* block, u16* state, const char* lineName, u16* handle);
u16 TP_END(u16 code, FaxControlBlock* block, u16* state, u16* handle);
u16 FXM_INITIALIZE();
u16 FXM_TERMINATE();
}
