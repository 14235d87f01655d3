// The library's start and stop in each process, the adapter's detection at the machine's first start, the
// check entries and the information query.
#include "drivers/adapter/common.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"
#include "platform/window/window.h"

#include <algorithm>
#include <array>

namespace lumaris::adapter {
namespace {

constexpr kernel::Port kCardIdLow = 0x100;
constexpr kernel::Port kCardIdHigh = 0x101;
constexpr kernel::Port kCardOptionOne = 0x102;
constexpr kernel::Port kCardOptionTwo = 0x103;
constexpr u16 kIdentifierMask = 0xFFF0;
constexpr u16 kIdentifier = 0x8DF0;
constexpr u32 kDisplayTypeEscape = 0x7FFE;
constexpr size_t kDriverProbeRecord = 24;
constexpr u16 kImageAdapterType = 8;
constexpr u32 kTwoMillion = 2'000'000;
constexpr u32 kThreeMillion = 3'000'000;
constexpr std::string_view kBoardApplication = "SH_GRAPHICS_BOARD";
constexpr std::string_view kMemoryUsageKey = "MEMORYUSAGE";
constexpr std::string_view kMinimumUsage = "MINIMUM";
constexpr std::string_view kSemaphoreSegment = "\\SHAREMEM\\DSSSEL";
/// The system trace's records of a start that failed: the failure's own code, behind the 205 that the
/// caller sees.
constexpr u16 kStartTraceCode = 240;
constexpr std::string_view kStartTraceText = "DSSINIT";

enum InfoId : u16 {
    kDisplayTypeId = 0,
    kDisplayModeId = 1,
    kScanWidthId = 4,
    kScanLinesId = 5,
    kAdapterKindId = 6,
    kFlagsId = 7,
    kFreeMemoryId = 8,
};

/// The width of the current scan as the display shows it, raised past the next multiple of 16.
u16 displayWidth(u16 given)
{
    const DssCommon& shared = common();
    const u16 resolution = shared.scanResolution;
    u32 width = given;
    if (resolution == 200 || resolution == 240 || resolution == 300) {
        const u32 bits = shared.cacheRowBits;
        if (shared.displayMode == 2)
            width = resolution == 300 ? bits * 2 / 3 : bits;
        else
            width = resolution == 300 ? bits / 3 : bits / 2;
    }
    return static_cast<u16>((width / 16 + 1) * 16);
}

u16 detect()
{
    DssCommon& shared = common();
    u16 card = 0;
    if (const u16 probed = DSSQUERYCARD(&card); probed != 0)
        return probed;
    shared.flags = card;
    const win::DisplayContext& display = process().display;
    if (display.supports(kDisplayTypeEscape)) {
        shared.flags |= kDisplayType;
        const std::string usage =
            kernel::Profile::system().readText(kBoardApplication, kMemoryUsageKey, "PAVLWHOZHERE");
        if (!equalsIgnoringCase(usage, kMinimumUsage))
            return code(DssCode::StartFailed);
        // The adapter is the screen: repaints are clipped to it.
        const win::Size screen = win::kDesktop.size();
        shared.screenWidth = static_cast<u16>(std::clamp(screen.width, 0, 0xFFFF));
        shared.screenHeight = static_cast<u16>(std::clamp(screen.height, 0, 0xFFFF));
    } else {
        // The display driver's own transport answers its probe in a 24-byte record.
        std::array<u8, kDriverProbeRecord> probe{};
        probe[0] = static_cast<u8>(kDriverProbe);
        probe[1] = static_cast<u8>(kDriverProbe >> 8);
        probe[2] = static_cast<u8>(kDriverProbeWord);
        size_t count = probe.size();
        if (display.escape(kDriverEscape, probe, probe, &count) == win::escape::kDone) {
            shared.flags |= kDisplayDriver;
            const auto video = win::videoConfiguration();
            if (!video)
                return code(DssCode::StartFailed);
            if (video->adapterType == kImageAdapterType) {
                if (video->memorySize >= kTwoMillion)
                    shared.flags |= kMemoryTwo;
                if (video->memorySize >= kThreeMillion)
                    shared.flags |= kMemoryThree;
            }
        }
    }
    if ((shared.flags & (kDisplayType | kDisplayDriver)) == 0)
        shared.flags |= kStandAlone;
    return 0;
}

/// Sets the shared state up and starts the adapter, for the first process or the first after all
/// stopped. The caller holds the adapter lock.
u16 setUpAdapter()
{
    DssCommon& shared = common();
    if (shared.setUp == 0) {
        shared.flags = 0;
        if (const u16 detected = detect(); detected != 0)
            return detected;
        shared.setUp = 1;
    }
    if (const u16 bound = bindRuntime(); bound != 0)
        return bound;
    shared.scannerType = 0;
    shared.printerType = 0;
    shared.planeCount = 1;
    shared.nextHandle = 1;
    if (const u16 started = startAdapter(); started != 0) {
        unbindRuntime();
        return started;
    }
    shared.attached = 1;
    return 0;
}

/// The start's own failure goes to the system trace, since the entry answers only 205.
u16 startFailed(u16 failure)
{
    (void)kernel::writeTraceRecord(kStartTraceCode, failure, asBytes(kStartTraceText));
    return code(DssCode::StartFailed);
}

} // namespace

DssCommon& common()
{
    static DssCommon* const shared = kernel::librarySharedData<DssCommon>(kLibrary);
    return *shared;
}

DssProcess& process()
{
    static DssProcess self;
    return self;
}

Entry::Entry()
{
    if (!process().started) {
        refused_ = code(DssCode::NotStarted);
        return;
    }
    lock_ = kernel::SemaphoreLock{common().lock};
    if (!lock_)
        refused_ = code(DssCode::LockFailed);
}

} // namespace lumaris::adapter

using namespace lumaris;
using namespace lumaris::adapter;

extern "C" u16 DSSINIT()
{
    DssProcess& self = process();
    if (self.started) {
        ++self.useCount;
        return 0;
    }
    // The thread's own queue serves the library when it has one; a queue made here ends with a failure.
    const win::AnchorBlock anchor;
    auto queue = std::make_unique<win::MessageQueue>();
    if (*queue)
        self.queue = std::move(queue);
    const auto fail = [&self](u16 failure) {
        self.queue.reset();
        return startFailed(failure);
    };
    auto display = win::DisplayContext::openMemory();
    if (!display)
        return fail(toNumber(display.error()));
    self.display = *display;
    DssCommon& shared = common();
    // The test of the shared state and its set-up happen under the lock, so two first starts cannot
    // meet; a holder that died leaves the lock to the next.
    kernel::SemaphoreLock lock{shared.lock};
    if (!lock)
        return fail(code(DssCode::LockFailed));
    if (shared.setUp != 0 && shared.attached != 0) {
        if (const u16 bound = bindRuntime(); bound != 0)
            return fail(bound);
        ++shared.attached;
    } else if (const u16 failure = setUpAdapter(); failure != 0) {
        return fail(failure);
    }
    // A failed start leaves no count behind, so a later DSSFREE still stops the library.
    self.useCount = 1;
    self.started = true;
    return 0;
}

extern "C" u16 DSSFREE()
{
    DssProcess& self = process();
    if (!self.started)
        return code(DssCode::NotStarted);
    if (--self.useCount != 0)
        return 0;
    DssCommon& shared = common();
    {
        kernel::SemaphoreLock lock{shared.lock};
        if (!lock) {
            ++self.useCount;
            return code(DssCode::LockFailed);
        }
        --shared.attached;
        if (shared.attached != 0) {
            unbindRuntime();
        } else if (const u16 stopped = shutDownAdapter(); stopped != 0) {
            unbindRuntime();
            ++self.useCount;
            return stopped;
        } else {
            unbindRuntime();
        }
    }
    self.queue.reset();
    self.started = false;
    return 0;
}

extern "C" u16 DSSCHECK()
{
    DssCommon& shared = common();
    if (!kernel::acquired(shared.lock.request()))
        return code(DssCode::LockRefused);
    if (failed(shared.lock.clear()))
        return code(DssCode::LockFailed);
    return 0;
}

extern "C" u16 DSSCHECKSEM()
{
    if (!process().started)
        return code(DssCode::NotStarted);
    // Nothing of the system makes the segment that this probes.
    auto segment = kernel::openSharedSegment(kSemaphoreSegment);
    if (!segment)
        return code(DssCode::NoSemaphoreSegment);
    kernel::freeSegment(*segment);
    return code(DssCode::LockFailed);
}

extern "C" u16 DSSQUERYCARD(u16* result)
{
    if (result == nullptr)
        return code(DssCode::OutOfRange);
    *result = 0;
    if (failed(kernel::requestPortAccess(kernel::kSlotSelectPort, kernel::kSlotSelectPort)))
        return code(DssCode::NoAdapter);
    if (failed(kernel::requestPortAccess(kCardIdLow, kCardOptionTwo))) {
        kernel::releasePortAccess(kernel::kSlotSelectPort, kernel::kSlotSelectPort);
        return code(DssCode::NoAdapter);
    }
    for (u8 slot = 0; slot < kernel::kSlotCount && *result == 0; ++slot) {
        kernel::writePortByte(kernel::kSlotSelectPort, static_cast<u8>(slot + kernel::kSlotSelected));
        const u16 identifier =
            static_cast<u16>(kernel::readPortByte(kCardIdLow) | kernel::readPortByte(kCardIdHigh) << 8);
        if ((identifier & kIdentifierMask) != kIdentifier)
            continue;
        (void)kernel::readPortByte(kCardOptionOne);
        (void)kernel::readPortByte(kCardOptionTwo);
        *result = static_cast<u16>(kFound | ((identifier & 1) != 0 ? kScannerPort : 0));
    }
    kernel::writePortByte(kernel::kSlotSelectPort, 0);
    kernel::releasePortAccess(kCardIdLow, kCardOptionTwo);
    kernel::releasePortAccess(kernel::kSlotSelectPort, kernel::kSlotSelectPort);
    return *result != 0 ? u16{0} : code(DssCode::NoAdapter);
}

extern "C" u16 DSSQUERYINFO(u16 id, void* answer)
{
    const Entry entry;
    if (entry.refused())
        return *entry.refused();
    if (answer == nullptr)
        return code(DssCode::OutOfRange);
    const DssCommon& shared = common();
    u16& word = *static_cast<u16*>(answer);
    switch (id) {
    case kDisplayTypeId:
        word = shared.displayType;
        return 0;
    case kDisplayModeId:
        word = shared.displayMode;
        return 0;
    case kScanWidthId:
        word = displayWidth(word);
        return 0;
    case kScanLinesId:
        if (shared.scanResolution == 200 || shared.scanResolution == 240)
            word = static_cast<u16>(shared.scannedLines / 2);
        else if (shared.scanResolution == 300)
            word = static_cast<u16>(shared.scannedLines / 3);
        return 0;
    case kAdapterKindId:
        word = (shared.flags & kDisplayType) ? 1 : (shared.flags & kStandAlone) ? 2 : 0;
        return 0;
    case kFlagsId:
        word = shared.flags;
        return 0;
    case kFreeMemoryId:
        *static_cast<u32*>(answer) = shared.largestFree;
        return 0;
    default:
        return code(DssCode::OutOfRange);
    }
}
