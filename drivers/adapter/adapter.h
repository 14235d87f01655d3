// QORNVXC: every program's way to the image adapter, a card with its own processor and image memory that
// holds images as bitplanes, codes and decodes them, scans from the scanner on its port and prints on the
// printer there. Each process calls DSSINIT before any other entry and DSSFREE when it is done; every entry
// answers 0 for success or one of the codes below. Any thread of a started process may call the entries:
// the adapter lock, shared by all processes, keeps one adapter command in flight.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::adapter {

enum class DssCode : u16 {
    Ok = 0,
    ReadFailed = 1,
    NotOwner = 6,
    NoRoom = 8,
    Incomplete = 11,
    BadState = 13,
    OutputTooSmall = 84,
    LoadTooWide = 100,
    LockRefused = 101,
    NoSemaphoreSegment = 102,
    LockFailed = 103,
    RuntimeFailed = 105,
    EscapeFailed = 106,
    BufferNotFreed = 107,
    ResizeRefused = 110,
    NotStarted = 112,
    OutOfRange = 113,
    FileMissing = 200,
    FileUnreadable = 201,
    NotConfirmed = 203,
    NoAdapter = 204,
    StartFailed = 205,
    DeviceFault = 300,
    DeviceFaultDetail = 301,
    NotAccepted = 302,
    NoDevice = 303,
    NoPort = 304,
    DeviceFailed = 305,
    NoPage = 306,
    BadResolution = 308,
    BadKind = 309,
    NoPageScanned = 313,
    OpenRefused = 314,
    ScanCancelled = 315,
    WindowOpen = 400,
    WindowTypeRefused = 401,
    NoWindows = 402,
    WindowNotOpen = 403,
};

constexpr u16 toNumber(DssCode code)
{
    return static_cast<u16>(code);
}

/// A rectangle of a plane in pels: left, top, width, lines.
struct DssArea {
    u16 left = 0;
    u16 top = 0;
    u16 width = 0;
    u16 lines = 0;
};

/// What DSSBLANKAREA clears: the rectangle and a mode word, where the adapter's area records keep them.
struct DssBlankRecord {
    u16 reserved0 = 0;
    u16 mode = 0;
    u16 reserved4[8] = {};
    u16 left = 0;
    u16 top = 0;
    u16 width = 0;
    u16 lines = 0;
};

/// How DSSLOADPLANE takes host rows into a plane.
struct DssLoadRecord {
    u16 reserved0 = 0;
    u16 mode = 0; ///< kLoadModeXor, kLoadModeOr or kLoadModeCopy, tested in that order
    u16 bitsPerPel = 1;
    u16 reserved6[2] = {};
    u16 sourceRowBytes = 0;
    u16 sourceLeft = 0;
    u16 sourceTop = 0;
    u16 width = 0;
    u16 lines = 0;
    u16 targetLeft = 0;
    u16 targetTop = 0;
};
inline constexpr u16 kLoadModeXor = 0x04;
inline constexpr u16 kLoadModeOr = 0x08;
inline constexpr u16 kLoadModeCopy = 0x02;

/// What DSSDECODE decodes, and where to: the source's size against the target's gives the ratios.
struct DssDecodeRecord {
    u16 kind = 0; ///< kRawRows and kRawRowsAlso are rows as they stand, anything else Group 4
    u16 options = 0;
    u16 variant = 0;
    u16 reserved6[3] = {};
    u16 sourceLeft = 0;
    u16 sourceTop = 0;
    u16 sourceWidth = 0;
    u16 sourceLines = 0;
    u16 targetLeft = 0;
    u16 targetTop = 0;
    u16 targetWidth = 0;
    u16 targetLines = 0;
};
inline constexpr u16 kRawRows = 8;
inline constexpr u16 kRawRowsAlso = 10;

/// What DSSENCODE codes: a rectangle of the plane; a width or line count of 0 takes the plane's.
struct DssEncodeRecord {
    u16 kind = 130;
    u16 reserved2[4] = {};
    u16 rowBytes = 0;
    u16 left = 0;
    u16 top = 0;
    u16 width = 0;
    u16 lines = 0;
};

/// Where DSSENCODE puts the coded bytes. Null asks the library for a segment of its own, which it then
/// puts here; the caller frees it.
struct DssEncodeOutput {
    u8* data = nullptr;
};

struct DssResolution {
    u32 xNumerator = 0;
    u32 xDenominator = 0;
    u32 yNumerator = 0;
    u32 yDenominator = 0;
};

/// DSSSCANQUERY's answer: how many sizes, then up to three of width and lines.
struct DssScanSizes {
    u16 count = 0;
    u16 sizes[6] = {};
};

/// The words of presentation text for DSSDECODEPTOCA and DSSDECODEPTOCA2.
struct DssTextRequest {
    u32 plane = 0;
    const u8* text = nullptr;
    u16 length = 0;
    i32 pageExtent = 0;
    u16 workWidth = 0;
    u16 word13 = 0;
    u16 word14 = 0;
    const u16* ratio = nullptr; ///< numerator, denominator
    const u8* extra = nullptr;
    u16 extraLength = 0;
};

/// DSSQUERYWININFO's answer for id 3.
struct DssWindowSize {
    u32 width = 0;
    u32 height = 0;
};

/// The part of a window that DSSSHPAINTWINDOW repaints, in the window's coordinates.
struct DssPaintRect {
    i32 left = 0;
    i32 bottom = 0;
    i32 right = 0;
    i32 top = 0;
};

} // namespace lumaris::adapter

using lumaris::i32;
using lumaris::u16;
using lumaris::u32;
using lumaris::u8;

extern "C" {
u16 DSSINIT();
u16 DSSFREE();
u16 DSSCHECK();
u16 DSSCHECKSEM();
u16 DSSQUERYCARD(u16* result);
u16 DSSQUERYINFO(u16 id, void* answer);

u16 DSSALLOCATEPLANE(u32* plane, u16 width, u16 lines, u16 bitsPerPel);
u16 DSSFREEPLANE(u32 plane);
u16 DSSLOCKPLANE(u32 plane);
u16 DSSUNLOCKPLANE(u32 plane);
u16 DSSREALLOCPLANE(u32 plane, u16 first, u16 second, u16 third);
u16 DSSCLEARPLANE(u32 plane, u16 flag);
u16 DSSDRAWBOX(u32 plane, u16 left, u16 top, u16 width, u16 lines, u16 mode);
u16 DSSBLANKAREA(u32 plane, const lumaris::adapter::DssBlankRecord* area);
u16 DSSEXTRACTAREA(u32 plane, const lumaris::adapter::DssArea* area, u8* target);
u16 DSSLOADPLANE(u32 plane, const u8* source, const lumaris::adapter::DssLoadRecord* record);
u16 DSSCMD(u8* block);

u16 DSSDECODE(u32 plane, const u8* data, u32 length, const lumaris::adapter::DssDecodeRecord* record);
u16 DSSENCODE(u32 plane, const lumaris::adapter::DssEncodeRecord* record,
              lumaris::adapter::DssEncodeOutput* output, u32* size);
u16 DSSDECODEPTOCA(const lumaris::adapter::DssTextRequest* request);
u16 DSSDECODEPTOCA2(const lumaris::adapter::DssTextRequest* request);

u16 DSSSCANQUERY(u16* type, u16* status, lumaris::adapter::DssScanSizes* sizes);
u16 DSSSCANSTART(u32 plane, u16 kind, const lumaris::adapter::DssResolution* resolution,
                 lumaris::adapter::DssArea* area);
u16 DSSSCANRESMOD(u32 plane, u16 value);
u16 DSSSCANCANCEL();
u16 DSSSCANUNLOCK();
u16 DSSSCANLOCK(u16, u16);
u16 DSSPRINTQUERY(u16* type, u16* status);
u16 DSSPRINTPAGE(u32 plane, const lumaris::adapter::DssArea* area, const u16* paper);
u16 DSSPRINTPARMS(u16 parameter);
u16 DSSPRINTDRAWERS(u16 drawer);
u16 DSSPRINTLOCK(u16, u16);
u16 DSSPRINTUNLOCK();

u16 DSSDISPLAYENABLE(u16* mode, u16* type);
u16 DSSWINCREATE(u16 type, u16* created);
u16 DSSWINDESTROY(u16 type);
u16 DSSWINCLEAR(u16 type);
u16 DSSWINDISPLAY(u16 type, u32 plane, u16 rotation, u16 first, u16 second, u16 third, u16 flag);
u16 DSSWINSHOWPHOLDER(u16, u16 state);
u16 DSSWINSETPHOLDER(u16, u16 first, u16 second);
u16 DSSQUERYWININFO(u16 id, u16 type, void* answer);
/// Repaints part of a window of the window layer from a plane, on a display-type adapter.
u16 DSSSHPAINTWINDOW(u32 plane, u32 window, const lumaris::adapter::DssPaintRect* rect, u16 sourceLeft,
                     u16 sourceLine);
}
