// The drivers' binary trace: a circular file that every process of one driver writes into, switched on
// for a driver by a record "NAME LIMIT PATH" of TRACE.INI along DPATH. The processes share a small
// control segment, "\SHAREMEM\NAME.trc", that holds the file's lock, the count of events since the last
// wrap, the limit and the offset of the next record.
//
// File layout, little-endian: a 12-byte header (start milliseconds, year, month, day, hour, minute,
// second, hundredths), then the records, then a zero word. A record is pieces of a word and its data
// bytes (at most 4,094; bit 15 of the word says another piece follows). Its data: the writer's process
// id, milliseconds, the event number, then items of a kind word: 0 a 32-bit number, 1 a length and bytes,
// 2 a list element as length and bytes, a list ending on an element of length 0.
//
// Each driver compiles this in, so each has its own state per process. Tracing that fails switches
// itself off in the process and the driver goes on; the answers are system codes for the curious.
#pragma once

#include "platform/kernel/error.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

namespace lumaris::drivers {

struct TraceItem {
    enum class Kind : u16 { Number = 0, Bytes = 1, List = 2 };
    Kind kind = Kind::Number;
    u32 number = 0;
    const void* data = nullptr; ///< for a list, its first element
    u16 length = 0;             ///< for a list, each element's
    u16 nextOffset = 0;         ///< for a list: where an element keeps the pointer to the next
};

inline TraceItem traceNumber(u32 value)
{
    return {TraceItem::Kind::Number, value};
}
/// Pointers are traced cut to 32 bits.
inline TraceItem tracePointer(const void* pointer)
{
    return traceNumber(static_cast<u32>(reinterpret_cast<uptr>(pointer)));
}
/// Without a terminating zero.
inline TraceItem traceText(std::string_view text)
{
    return {TraceItem::Kind::Bytes, 0, text.data(), static_cast<u16>(std::min<size_t>(text.size(), 0xFFFF))};
}
inline TraceItem traceBytes(const void* data, u16 length)
{
    return {TraceItem::Kind::Bytes, 0, data, data ? length : u16{0}};
}
inline TraceItem traceList(const void* first, u16 length, u16 nextOffset)
{
    return {TraceItem::Kind::List, 0, first, length, nextOffset};
}

/// Whether this process traces: after a successful QOTraceInit() that found its record.
bool isTracing();

u32 QOTraceInit(std::string_view traceName);
u32 QOTrace(u16 event, std::span<const TraceItem> items);
inline u32 QOTrace(u16 event, std::initializer_list<TraceItem> items)
{
    return QOTrace(event, std::span<const TraceItem>{items.begin(), items.size()});
}
void QOTraceFree();

/// Writes an entry's event, its name first, and on leaving the entry the "Exit" event.
class TracedEntry {
public:
    TracedEntry(u16 event, u16 exitEvent, std::string_view name, std::initializer_list<TraceItem> arguments);
    ~TracedEntry();
    TracedEntry(const TracedEntry&) = delete;
    TracedEntry& operator=(const TracedEntry&) = delete;

private:
    u16 exitEvent_;
};

} // namespace lumaris::drivers
