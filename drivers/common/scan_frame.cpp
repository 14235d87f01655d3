/*
 * Carries out the device-independent part of the scanner entries on a ScanFrame, guided by the
 * driver's ScanSetup. startScanner has to succeed first, since the other entries refuse a frame
 * that is not started; openScanner then takes the device through the shared wait line, and
 * closeScanner or freeScanner gives it up. Failures mostly pass through fail, which leaves a
 * record in the frame for giveLastError to word later. Most entries clear that record as they
 * begin, so it speaks of the latest call only.
 */
#include "drivers/common/scan_frame.h"

#include "drivers/common/trace.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"

#include <cstring>

namespace lumaris::drivers {
namespace {

constexpr kernel::Milliseconds kAnchorPause = 500;

QueueTrace queueTraceOf(const ScanFrame& frame)
{
    if (frame.setup->traceQueue == nullptr)
        return {};
    return frame.setup->traceQueue;
}

} // namespace

u32 fail(ScanFrame& frame, ScanCode code, Site site, ErrorType type, u32 extended)
{
    // The record is filled before the trace because traceFailure reads it; an earlier failure is
    // overwritten.
    frame.lastError = {true, site.message, site.location, type, extended};
    frame.setup->traceFailure(frame.lastError);
    return answer(code);
}

u32 failSystem(ScanFrame& frame, kernel::Error error, Site site)
{
    return fail(frame, ScanCode::SystemFailure, site, ErrorType::System, lumaris::toNumber(error));
}

bool isOurDevice(const ScanFrame& frame, const char* name)
{
    return name != nullptr && equalsIgnoringCase(name, frame.setup->deviceName);
}

bool isOurHandle(const ScanFrame& frame, u32 handle)
{
    // The device's handle counts only while openedHere is set, so a handle kept from before a
    // close is refused.
    return frame.openedHere && frame.device && handle == frame.device.handle();
}

std::optional<u32> refusedUnstarted(ScanFrame& frame)
{
    if (!frame.started)
        return answer(ScanCode::NotStarted);
    // Clears what the previous entry recorded. A call on an unstarted frame returns above and
    // leaves the record alone.
    frame.lastError.valid = false;
    return std::nullopt;
}

std::optional<u32> refusedHandle(ScanFrame& frame, u32 handle)
{
    if (const auto refused = refusedUnstarted(frame))
        return refused;
    if (!isOurHandle(frame, handle))
        return fail(frame, ScanCode::BadHandle, frame.setup->sites.handle);
    return std::nullopt;
}

u32 startScanner(ScanFrame& frame, DriverCommon* (*queueOf)(void* segment))
{
    const ScanSetup& setup = *frame.setup;
    frame.lastError.valid = false;
    // With anchorTries at 3 the window is looked at three times with two pauses between; with 1
    // the answer comes without a pause.
    for (u8 tried = 1; win::anchorBlockOf(win::kDesktop.activeChild()) == 0; ++tried) {
        // Answered without fail, so no last error is recorded for this case.
        if (tried >= setup.anchorTries)
            return answer(ScanCode::SystemFailure);
        kernel::sleep(kAnchorPause);
    }
    void* segment = commonSegment(setup.library, setup.commonRequest, setup.commonLimit);
    if (segment == nullptr)
        return fail(frame, setup.sites.noSegment.code, setup.sites.noSegment.site);
    DriverCommon* queue = queueOf(segment);
    if (const kernel::Error error = firstUse(*queue, setup.neverOpened, queueTraceOf(frame)); failed(error))
        return failSystem(frame, error, setup.sites.initLock);
    auto resources = kernel::Module::load(setup.resources);
    if (!resources)
        return failSystem(frame, resources.error(), setup.sites.initResources);
    // The frame is filled in only after every step that can fail, so a failed start does not mark
    // it started.
    frame.segment = segment;
    frame.queue = queue;
    frame.resources = *resources;
    frame.saveAs = false;
    frame.started = true;
    return answer(ScanCode::Ok);
}

u32 queryDeviceNames(ScanFrame& frame, char* buffer, u16 length)
{
    if (const auto refused = refusedUnstarted(frame))
        return *refused;
    const ScanSetup& setup = *frame.setup;
    if (buffer == nullptr)
        return fail(frame, ScanCode::BadArgument, setup.sites.names);
    // This is the only length check before the copy, so namesLength must be at least the name's
    // size plus 2: a name of 8 characters writes 10 bytes.
    if (length < setup.namesLength)
        return fail(frame, ScanCode::NamesBufferTooShort, setup.sites.names);
    // The list of names ends on an empty one.
    std::memcpy(buffer, setup.deviceName.data(), setup.deviceName.size());
    buffer[setup.deviceName.size()] = '\0';
    buffer[setup.deviceName.size() + 1] = '\0';
    return answer(ScanCode::Ok);
}

u32 queryInformation(ScanFrame& frame, const char* device, u16 id, u16* value)
{
    if (const auto refused = refusedUnstarted(frame))
        return *refused;
    const ScanSetup& setup = *frame.setup;
    // Has to come before the table is indexed by `id` below.
    if (id >= setup.info.size())
        return fail(frame, ScanCode::UnknownInfoId, setup.sites.infoId);
    // Only id 1, the length of the names, is asked without a device.
    if (value == nullptr || (id == 1) != (device == nullptr))
        return fail(frame, ScanCode::BadArgument, setup.sites.infoArgument);
    // A null device gets this far only with id 1, which has no name to compare.
    if (device != nullptr && !isOurDevice(frame, device))
        return fail(frame, ScanCode::UnknownDevice, setup.sites.infoDevice);
    *value = setup.info[id];
    return answer(ScanCode::Ok);
}

u32 setEnvironment(ScanFrame& frame, const char* device, u16 id, const u16* value)
{
    constexpr u16 kLastId = 4;
    constexpr u16 kSaveAsId = 2;
    if (const auto refused = refusedUnstarted(frame))
        return *refused;
    const FrameSites& sites = frame.setup->sites;
    if (id > kLastId)
        return fail(frame, ScanCode::UnknownInfoId, sites.infoId);
    if (device == nullptr || value == nullptr)
        return fail(frame, ScanCode::BadArgument, sites.infoArgument);
    if (!isOurDevice(frame, device))
        return fail(frame, ScanCode::UnknownDevice, sites.infoDevice);
    // The other accepted ids pass the same checks but change nothing. Any value except 1 turns the
    // flag off.
    if (id == kSaveAsId)
        frame.saveAs = *value == 1;
    return answer(ScanCode::Ok);
}

std::optional<u32> openScanner(ScanFrame& frame, const char* device, u32 timeout, u32* handle)
{
    if (const auto refused = refusedUnstarted(frame))
        return refused;
    const FrameSites& sites = frame.setup->sites;
    if (device == nullptr || handle == nullptr)
        return fail(frame, ScanCode::BadArgument, sites.openArgument);
    if (!isOurDevice(frame, device))
        return fail(frame, ScanCode::UnknownDevice, sites.openDevice);
    if (frame.openedHere && frame.setup->refusesSecondOpen)
        return fail(frame, sites.openedAlready.code, sites.openedAlready.site);
    // Blocks for as long as the wait line and `timeout` allow; each outcome but Opened returns
    // below, before the handle is written.
    const OpenOutcome outcome =
        takeScanner(*frame.queue, timeout, frame.setup->device, frame.device, queueTraceOf(frame));
    switch (outcome.step) {
    case OpenStep::Opened:
        break;
    case OpenStep::Busy:
        return fail(frame, ScanCode::Busy, sites.busy);
    case OpenStep::QueueFull:
        return fail(frame, ScanCode::QueueFull, sites.queueFull);
    case OpenStep::LockFailed:
        return failSystem(frame, outcome.error, sites.lockFailed);
    case OpenStep::WaitFailed:
        return failSystem(frame, outcome.error, sites.waitFailed);
    case OpenStep::OpenFailed:
        return failSystem(frame, outcome.error, sites.openFailed);
    }
    // From here on isOurHandle accepts the device's handle and freeScanner knows that it has a
    // device to close.
    frame.openedHere = true;
    *handle = frame.device.handle();
    return std::nullopt;
}

u32 closeScanner(ScanFrame& frame, const std::function<kernel::Error()>& closeDevice)
{
    // Cleared before the device is given up, so that even after a failed close the handle is
    // refused and freeScanner does not try to close again.
    frame.openedHere = false;
    const OpenOutcome outcome = giveDeviceUp(*frame.queue, closeDevice, queueTraceOf(frame));
    if (failed(outcome.error))
        return failSystem(frame, outcome.error, frame.setup->sites.closeFailed);
    return answer(ScanCode::Ok);
}

u32 closeScanner(ScanFrame& frame)
{
    return closeScanner(frame, [&frame] { return frame.device.close(); });
}

u32 giveLastError(ScanFrame& frame, char* buffer, u16 length)
{
    // Checked here and not through refusedUnstarted, which would wipe out the very record this
    // entry is to give.
    if (!frame.started)
        return answer(ScanCode::NotStarted);
    // Not recorded through fail, so the waiting error survives a call with a bad buffer.
    if (buffer == nullptr || length == 0)
        return answer(ScanCode::BadArgument);
    const ScanSetup& setup = *frame.setup;
    if (!frame.lastError.valid) {
        // This failure becomes the record itself, so another call straight after finds it and
        // gives its text.
        fail(frame, ScanCode::NoErrorRecorded, setup.sites.noErrorRecorded);
        return answer(ScanCode::NoErrorRecorded);
    }
    const auto message = frame.resources.text(frame.lastError.message);
    if (!message)
        return answer(ScanCode::NoMessageText);
    const std::string text = setup.wordError(frame.lastError, *message);
    // Must stay ahead of the cut below, whose own failure sets the record valid again.
    if (setup.errorGivenOnce)
        frame.lastError.valid = false;
    // The terminating null needs a place too: with a length of 10, a text of 9 characters fits and
    // one of 10 is cut to 9.
    if (text.size() < length) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return answer(ScanCode::Ok);
    }
    std::memcpy(buffer, text.data(), length - 1U);
    buffer[length - 1] = '\0';
    // The cut replaces the error just given, so the next call tells of the cut and not of the rest
    // of the text.
    fail(frame, ScanCode::TextCut, setup.sites.textCut);
    return answer(ScanCode::TextCut);
}

u32 freeScanner(ScanFrame& frame, const std::function<kernel::Error()>& closeDevice)
{
    if (!frame.started)
        return answer(ScanCode::NotStarted);
    frame.lastError.valid = false;
    // A failed close returns with the frame still started and its queue in place. As closeScanner
    // has cleared openedHere by then, a second call skips this step and finishes.
    if (frame.openedHere)
        if (const u32 closed = closeScanner(frame, closeDevice); closed != answer(ScanCode::Ok))
            return closed;
    frame.started = false;
    frame.segment = nullptr;
    frame.queue = nullptr;
    // The module then stays loaded in the frame until a later start replaces it.
    if (frame.setup->freeKeepsResources)
        return answer(ScanCode::Ok);
    frame.resources = {};
    QOTraceFree();
    return answer(ScanCode::Ok);
}

} // namespace lumaris::drivers
