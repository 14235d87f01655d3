// Scanning from the scanner on the adapter's port into a plane, reducing a scan for display, cancelling a
// running scan, and printing a plane on the printer there.
#include "drivers/adapter/common.h"
#include "platform/kernel/clock.h"

#include <algorithm>

namespace lumaris::adapter {
namespace {

// Drives the scanner and the printer by filling a cleared command block with words, exchanging it
// and reading the reply out of the same block. A failing exchange ends the call, and its code goes
// back to the caller. State in common() joins the calls: DSSSCANQUERY finds the scanner type that
// DSSSCANSTART needs, DSSSCANSTART leaves the plane and resolution for DSSSCANRESMOD, and
// DSSPRINTQUERY finds the printer type that DSSPRINTPAGE needs. The calls that touch this state
// hold an Entry first, except DSSSCANCANCEL, which must get through while a scan is still running.
constexpr u16 kNoPageBit = 0x40;
constexpr u16 kKindFour = 80;
constexpr kernel::Milliseconds kCancelDelay = 500;
// Both bytes are equal, so the word can go out straight from host memory whatever the byte order.
constexpr u16 kCancelValue = 0xFFFF;

// One scanner type at one resolution. DSSSCANSTART wants an exact match of both, then refuses an
// area larger than the width or the lines; an area of just that size passes.
struct ScannerModel {
    u16 type;
    u16 resolution;
    u16 width;
    u16 lines;
};

/// The largest scans by type and resolution.
constexpr ScannerModel kModels[] = {
    {1, 200, 1696, 2800}, {5, 200, 1696, 2800}, {2, 200, 1696, 2800},
    {2, 240, 2032, 3361}, {4, 200, 2192, 3400}, {4, 300, 2544, 4200},
};

// The first value is the number of width and lines pairs that follow, so type 4 gives 3 with six
// numbers. An unknown type leaves the count 0.
void fillSizes(u16 type, DssScanSizes& sizes)
{
    sizes = {};
    switch (type) {
    case 1:
    case 5:
        sizes = {1, {1696, 2800}};
        return;
    case 2:
        // Only the size at 240 is reported, although kModels also takes this type at 200.
        sizes = {1, {2032, 3361}};
        return;
    case 4:
        sizes = {3, {2192, 3400, 2544, 4200, 1696, 2800}};
        return;
    default:
        return;
    }
}

// Finds the scanner type step by step: the probe, the status, and for a scanner that answers there
// its kind. The shared state is written only after the last exchange, so a failure leaves the type
// 0 and the next query probes again.
u16 probeScanner()
{
    DssCommon& shared = common();
    if (const u16 failure = slotCommand(kScanProbe, 0); failure != 0)
        return failure;
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kScanStatus);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    if (blockWord(block, 14) != 0) {
        const auto kind = clearedBlock();
        putBlockWord(kind, kCommandCode, kScanKind);
        if (const u16 failure = exchange(kind); failure != 0)
            return failure;
        // Word 16 at zero means type 1. Otherwise word 14 decides: 80 gives type 4, and another
        // value gives type 5.
        if (blockWord(kind, 16) != 0)
            shared.scannerType = blockWord(kind, 14) == kKindFour ? 4 : 5;
        else
            shared.scannerType = 1;
        shared.scannerState[0] = shared.scannerState[1] = 0;
    } else {
        // A zero in word 14 of the status is taken as type 2 without a further request;
        // DSSSCANQUERY then asks with that type's own status command.
        shared.scannerType = 2;
        shared.scannerState[0] = shared.scannerState[1] = 1;
    }
    shared.scannerState[2] = 0;
    shared.scannerState[3] = 1;
    shared.scannedLines = 0;
    return 0;
}

/// A scan's failure detail as the library's code.
u16 scanFailure(u16 detail)
{
    // Details 1 and 20 share one code. A detail that is not listed becomes DeviceFailed, so no
    // failure class can end as success.
    switch (detail) {
    case 1:
    case 20:
        return code(DssCode::NoPageScanned);
    case 2:
        return code(DssCode::NoPage);
    case 19:
        return code(DssCode::NoDevice);
    case 21:
        return code(DssCode::ScanCancelled);
    default:
        return code(DssCode::DeviceFailed);
    }
}

/// Turns the plane for the paper: its geometry is confirmed, then the turn is asked for.
u16 preparePlane(u32 plane, u16 preparation)
{
    const auto slot = slotOf(plane);
    if (!slot)
        return code(DssCode::NotOwner);
    auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kPlaneGeometry);
    putBlockWord(block, kSlot, *slot);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    // The reply's words 8, 12 and 16 are sent back in the same places of the resize block, only
    // the width changed.
    const u16 lines = blockWord(block, 8);
    const u16 bits = blockWord(block, 12);
    const u16 width = blockWord(block, 16);
    const auto resize = clearedBlock(22);
    putBlockWord(resize, kCommandCode, kResizePlane);
    putBlockWord(resize, kSlot, *slot);
    putBlockWord(resize, 8, lines);
    // The width goes back divided by eight: 1696 becomes 212.
    putBlockWord(resize, 16, static_cast<u16>(width / 8));
    putBlockWord(resize, 12, bits);
    if (const u16 failure = exchange(resize); failure != 0)
        return failure;
    return slotCommand(preparation, *slot);
}

// Printer type and the two paper words pick the rule. The option value goes into the upper byte of
// the print command's options, and a preparation is the slot command that turns the plane before
// printing.
struct PaperRule {
    u16 printer;
    u16 first;
    u16 second;
    u16 optionHigh;
    u16 preparation; ///< 0 for none
};

// No combination of printer and paper words appears twice, so the order of the rows does not
// matter. Paper 5, 6 has a row for printer 2 alone; on printer 1 it is refused.
constexpr PaperRule kPaperRules[] = {
    {1, 2, 3, 0x20, 0},
    {1, 8, 11, 0x40, 0},
    {1, 1, 1, 0, 0},
    {1, 4, 5, 0x20, kTurnQuarter},
    {1, 6, 5, 0, kTurnQuarter},
    {2, 5, 6, 0x80, 0},
    {2, 6, 5, 0, kTurnQuarter},
    {2, 1, 1, 0, 0},
    {2, 5, 4, 0, kTurnThreeQuarters},
};

} // namespace
} // namespace lumaris::adapter

using namespace lumaris;
using namespace lumaris::adapter;

// A missing page is no failure of the query: the call returns 0 and NoPage goes into the status.
// Type and status are written only at the end, so a failing call leaves both untouched.
extern "C" u16 DSSSCANQUERY(u16* type, u16* status, DssScanSizes* sizes)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (type == nullptr || status == nullptr || sizes == nullptr)
        return code(DssCode::OutOfRange);
    DssCommon& shared = common();
    if ((shared.flags & kScannerPort) == 0)
        return code(DssCode::NoPort);
    // The type is kept once it is found, so later queries skip the probe and only ask for the
    // status.
    if (shared.scannerType == 0)
        if (const u16 failure = probeScanner(); failure != 0)
            return failure;
    u16 answer = 0;
    fillSizes(shared.scannerType, *sizes);
    switch (shared.scannerType) {
    case 1:
    case 4:
    case 5: {
        const auto block = clearedBlock();
        putBlockWord(block, kCommandCode, kScanStatus);
        if (const u16 failure = exchange(block); failure != 0)
            return failure;
        if (blockWord(block, 14) == 0)
            return code(DssCode::DeviceFailed);
        answer = (blockWord(block, 22) & kNoPageBit) ? code(DssCode::NoPage) : u16{0};
        break;
    }
    case 2: {
        const auto block = clearedBlock();
        putBlockWord(block, kCommandCode, kScanStatusTwo);
        if (const u16 failure = exchange(block); failure != 0)
            return failure;
        if (blockWord(block, 14) == 0)
            return code(DssCode::DeviceFailed);
        break;
    }
    // No command is sent for this type; the status is fixed and fillSizes reports no sizes.
    case 3:
        answer = 4;
        break;
    default:
        break;
    }
    *type = shared.scannerType;
    *status = answer;
    return 0;
}

// Runs set-up, status, page and status again, in that order. It does not probe, so the scanner
// type must be known from DSSSCANQUERY. On success the caller's area is overwritten with the
// plane's row width and the lines that were scanned.
extern "C" u16 DSSSCANSTART(u32 plane, u16 kind, const DssResolution* resolution, DssArea* area)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    DssCommon& shared = common();
    // Cleared before the checks, so a refused scan does not leave the line count of the one
    // before.
    shared.scannedLines = 0;
    if (resolution == nullptr || area == nullptr)
        return code(DssCode::OutOfRange);
    if (kind != 1)
        return code(DssCode::BadKind);
    // The zero tests stand first, because the divisions after them would fail on a zero
    // denominator. The quotients are whole numbers: 400/2 and 200/1 both give 200 and agree.
    if (resolution->xDenominator == 0 || resolution->yDenominator == 0 ||
        resolution->xNumerator / resolution->xDenominator !=
            resolution->yNumerator / resolution->yDenominator)
        return code(DssCode::BadResolution);
    const u32 dpi = resolution->xNumerator / resolution->xDenominator;
    const auto slot = slotOf(plane);
    if (!slot)
        return code(DssCode::NotOwner);
    // The cached lines and row width are read further down and must be those of this plane.
    if (const u16 refreshed = refreshCache(plane, *slot); refreshed != 0)
        return refreshed;
    // From here on DSSSCANRESMOD works with this plane and resolution, even if the scan itself is
    // refused below.
    shared.scanPlane = plane;
    shared.scanResolution = static_cast<u16>(dpi);
    const u16 type = shared.scannerType;
    if (type != 1 && type != 2 && type != 4 && type != 5)
        return code(DssCode::NoDevice);
    const auto model = std::ranges::find_if(
        kModels, [&](const ScannerModel& m) { return m.type == type && m.resolution == dpi; });
    if (model == std::end(kModels))
        return code(DssCode::BadResolution);
    if (area->width > model->width || area->lines > model->lines)
        return code(DssCode::NotAccepted);

    auto block = clearedBlock();
    putBlockWord(block, kCommandCode, kScanSetUp);
    putBlockWord(block, 14, type == 4 && dpi == 300 ? 1 : 0);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    block = clearedBlock();
    putBlockWord(block, kCommandCode, kScanStatus);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    // The block is not cleared here: the page command goes out in the block of the status reply,
    // with just the command code and word 8 replaced.
    putBlockWord(block, 8, type == 2 ? 50 : type == 4 ? 1200 : 1100);
    putBlockWord(block, kCommandCode, type == 2 ? kScanPageTwo : kScanPage);
    // Taken right before the exchange that scans, so that DSSSCANCANCEL in this process can tell
    // how long the scan has been running.
    process().scanTimeBase = kernel::ticks();
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    // Classes 0 and 4 both go on; for another class the detail word says what went wrong.
    const u16 resultClass = blockWord(block, kReplyClass);
    if (resultClass != 0 && resultClass != 4)
        return scanFailure(blockWord(block, kReplyDetail));
    const u16 lines = blockWord(block, 14);
    // A count beyond the plane is no count of the plane's lines.
    if (lines > shared.cacheLines)
        return code(DssCode::DeviceFailed);

    block = clearedBlock();
    putBlockWord(block, kCommandCode, kScanStatus);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    // Kept before the two page checks, so the count stays even when the call answers NoPage.
    shared.scannedLines = lines;
    if (blockWord(block, 22) & kNoPageBit)
        return code(DssCode::NoPage);
    // Two lines or fewer count as no page, except for type 2, where every count is accepted.
    if (type != 2 && lines <= 2)
        return code(DssCode::NoPageScanned);
    *area = {0, 0, shared.cacheRowBits, lines};
    return 0;
}

// Reduces the last scan into the given plane. Both planes must belong to the caller, but only the
// target's slot goes into the block.
extern "C" u16 DSSSCANRESMOD(u32 plane, u16 value)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    DssCommon& shared = common();
    const u16 dpi = shared.scanResolution;
    // Code 0 is the microcode's start: a resolution with no reduction sends nothing.
    if (dpi != 200 && dpi != 240 && dpi != 300)
        return code(DssCode::BadResolution);
    const auto source = slotOf(shared.scanPlane);
    if (!source)
        return code(DssCode::NotOwner);
    if (const u16 refreshed = refreshCache(shared.scanPlane, *source); refreshed != 0)
        return refreshed;
    const auto slot = slotOf(plane);
    if (!slot)
        return code(DssCode::NotOwner);
    // 300 takes the reductions by a third, 200 and 240 those by half; display mode 2 takes the
    // two-bit form of either.
    const bool third = dpi == 300;
    const u16 reduction = shared.displayMode == 2 ? (third ? kReduceThirdTwoBits : kReduceHalfTwoBits)
                                                  : (third ? kReduceThird : kReduceHalf);
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, reduction);
    putBlockWord(block, kSlot, *slot);
    putBlockWord(block, 8, value);
    return exchange(block);
}

extern "C" u16 DSSSCANCANCEL()
{
    DssProcess& self = process();
    if (!self.started)
        return code(DssCode::NotStarted);
    // Without the lock: the scan that this ends holds it.
    if (self.scanTimeBase != 0) {
        // A cancel early in a scan waits until 500 ms have passed since its start: after 120 ms it
        // sleeps 380. A negative difference skips the wait.
        const i64 passed = kernel::ticks() - self.scanTimeBase;
        if (passed >= 0 && passed < kCancelDelay)
            kernel::sleep(static_cast<kernel::Milliseconds>(kCancelDelay - passed));
    }
    // The record only points at this local, so it has to live until the call has returned.
    const u16 value = kCancelValue;
    WriteRecord record{0, common().cancelAddress, reinterpret_cast<const u8*>(&value), 2};
    return callRuntime(RuntimeEntry::SpecialWriteBytes, &record) == 0 ? u16{0} : code(DssCode::RuntimeFailed);
}

extern "C" u16 DSSSCANUNLOCK()
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    return slotCommand(kReleaseScanner, 0);
}

// Takes no Entry and keeps no state, so it answers success even before the library is started.
extern "C" u16 DSSSCANLOCK(u16, u16)
{
    return 0;
}

// When no printer answers, the call still returns 0, with type and status both 0.
extern "C" u16 DSSPRINTQUERY(u16* type, u16* status)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (type == nullptr || status == nullptr)
        return code(DssCode::OutOfRange);
    DssCommon& shared = common();
    if ((shared.flags & kScannerPort) == 0)
        return code(DssCode::NoPort);
    *status = 0;
    if (shared.printerType == 0) {
        const std::pair<u16, u16> probes[] = {{kPrinterProbeOne, kPrinterStatusOne},
                                              {kPrinterProbeTwo, kPrinterStatusTwo}};
        // Type 1 is tried first and the loop ends at the first printer whose status has a nonzero
        // word 14. A failing exchange ends the query and leaves the type 0.
        for (u16 candidate = 1; candidate <= 2 && shared.printerType == 0; ++candidate) {
            if (const u16 failure = slotCommand(probes[candidate - 1].first, 0); failure != 0)
                return failure;
            const auto block = clearedBlock();
            putBlockWord(block, kCommandCode, probes[candidate - 1].second);
            if (const u16 failure = exchange(block); failure != 0)
                return failure;
            if (blockWord(block, 14) != 0)
                shared.printerType = candidate;
        }
    }
    if (shared.printerType != 0) {
        const auto block = clearedBlock();
        putBlockWord(block, kCommandCode, shared.printerType == 1 ? kPrinterStatusOne : kPrinterStatusTwo);
        if (const u16 failure = exchange(block); failure != 0)
            return failure;
        *status = blockWord(block, 14);
    }
    *type = shared.printerType;
    return 0;
}

// All checks come before the turn, so a refused area or paper leaves the plane as it was. The
// printer type must be known from DSSPRINTQUERY.
extern "C" u16 DSSPRINTPAGE(u32 plane, const DssArea* area, const u16* paper)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (area == nullptr || paper == nullptr)
        return code(DssCode::OutOfRange);
    DssCommon& shared = common();
    if (shared.printerType != 1 && shared.printerType != 2)
        return code(DssCode::NoDevice);
    const auto slot = slotOf(plane);
    if (!slot)
        return code(DssCode::NotOwner);
    if (const u16 refreshed = refreshCache(plane, *slot); refreshed != 0)
        return refreshed;
    // The sums are formed in 32 bits: left 65,530 and width 10 make 65,540 and are refused instead
    // of wrapping to 4.
    if (u32{area->left} + area->width > shared.cacheRowBits ||
        u32{area->top} + area->lines > shared.cacheLines)
        return code(DssCode::NotAccepted);
    const auto rule = std::ranges::find_if(kPaperRules, [&](const PaperRule& r) {
        return r.printer == shared.printerType && r.first == paper[0] && r.second == paper[1];
    });
    if (rule == std::end(kPaperRules))
        return code(DssCode::NotAccepted);
    // A rule's 0x20 becomes 0x2000; with print parameter 1 on printer 1 the options are 0x2040.
    u16 options = static_cast<u16>(rule->optionHigh << 8);
    if (shared.printerType == 1)
        options |= shared.printParameter == 2 ? 0x01 : shared.printParameter == 1 ? 0x40 : 0;
    if (rule->preparation != 0)
        if (const u16 prepared = preparePlane(plane, rule->preparation); prepared != 0)
            return prepared;
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, shared.printerType == 1 ? kPrintOne : kPrintTwo);
    putBlockWord(block, 10, 1);
    putBlockWord(block, 12, options);
    if (shared.printerType == 2)
        putBlockWord(block, 14, shared.paperDrawer);
    if (const u16 failure = exchange(block); failure != 0)
        return failure;
    const u16 answer = blockWord(block, 14);
    // Answers 0 and 2 both count as printed.
    return answer == 0 || answer == 2 ? u16{0} : code(DssCode::DeviceFailed);
}

// Stored for later pages, and used only when the printer is of type 1.
extern "C" u16 DSSPRINTPARMS(u16 parameter)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (parameter > 2)
        return code(DssCode::NotAccepted);
    common().printParameter = parameter;
    return 0;
}

// Stored for later pages, and sent only to a printer of type 2.
extern "C" u16 DSSPRINTDRAWERS(u16 drawer)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (drawer > 1)
        return code(DssCode::NotAccepted);
    common().paperDrawer = drawer;
    return 0;
}

extern "C" u16 DSSPRINTLOCK(u16, u16)
{
    return 0;
}

extern "C" u16 DSSPRINTUNLOCK()
{
    return 0;
}
