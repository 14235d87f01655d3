// The system trace: a record at the start and the end of every routine, filtered by one mask that
// all processes of a machine share. Any thread may call.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris {

/// Marks our records in the machine's trace.
inline constexpr u16 kTraceMajorCode = 238;

/// Bits of the trace mask and of a record's flags.
inline constexpr u32 kTraceInternal = 0x01; ///< Records of internal routines, and details.
inline constexpr u32 kTraceEntry = 0x02;    ///< The start of an exported entry.
inline constexpr u32 kTraceExit = 0x04;     ///< The end of an exported entry.
inline constexpr u32 kTraceOn = 0x10;
inline constexpr u32 kTraceSetMask = 0x20; ///< The flags of this call become the mask.
inline constexpr u32 kTraceThreadId = 0x80;

enum class TraceClass : u32 {
    ObjectStore = 0x40,
    StorageManagement = 0x200,
    ObjectAccess = 0x400,
    ModcaTrailer = 0x800,
    Tiff = 0x1000,
    Base = 0x2000,
    MountManager = 0x8000,
    OpticalLibrary = 0x400000,
    ModcaIndex = 0x800000,
};

constexpr u32 traceFlags(TraceClass component, u32 kind)
{
    return static_cast<u32>(component) | kind;
}

/// The two records of a routine. An event of 0 writes no record.
struct Tracing {
    u16 entryEvent = 0;
    u16 exitEvent = 0;
    u32 entryFlags = 0;
    u32 exitFlags = 0;
};

/// By custom a routine's exit event is its entry event plus this.
inline constexpr u16 kExitEventOffset = 500;

constexpr Tracing tracedAsEntry(TraceClass component, u16 entryEvent, u16 exitEvent)
{
    return {entryEvent, exitEvent, traceFlags(component, kTraceEntry), traceFlags(component, kTraceExit)};
}

constexpr Tracing tracedAsEntry(TraceClass component, u16 event)
{
    return tracedAsEntry(component, event, static_cast<u16>(event + kExitEventOffset));
}

constexpr Tracing tracedAsInternal(TraceClass component, u16 entryEvent, u16 exitEvent)
{
    const u32 flags = traceFlags(component, kTraceInternal);
    return {entryEvent, exitEvent, flags, flags};
}

constexpr Tracing tracedAsInternal(TraceClass component, u16 event)
{
    return tracedAsInternal(component, event, static_cast<u16>(event + kExitEventOffset));
}

/// The bytes of a value that goes with a record. It refers to the value and does not copy it.
struct TraceData {
    const void* bytes = nullptr;
    u16 size = 0;
};

template <typename T>
constexpr TraceData traced(const T& value)
{
    return {&value, sizeof value};
}

extern "C" {

/// Writes a record of at most 21 data bytes when the mask lets `ulFlags` through, or with
/// kTraceSetMask makes `ulFlags` the mask. The result means nothing.
u16 LmsLogTraceN(u16 cbData, u16 usEvent, const void* pData, u32 ulFlags);

/// Writes an internal record of the object store's class.
u16 LmsLogTrace(u16 cbData, u16 usEvent, const void* pData);

} // extern "C"

} // namespace lumaris
