// The frame that every scanner driver's Scan* entries stand in: the per-process state (started, the
// shared segment, the resource module, the device opened here, the last error) and the steps that do
// not depend on the device: start, the device names and information, open, close, the last-error text
// and free. What differs between drivers is in their ScanSetup: names, sizes, the message and location
// of each failing step, and how the driver traces a failure and words a last-error text.
#pragma once

#include "drivers/common/scan_interface.h"
#include "drivers/common/trace.h"
#include "drivers/common/wait_queue.h"
#include "platform/kernel/device.h"
#include "platform/kernel/module.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumaris::drivers {

/// A failing step's message and location, as the last error records them.
struct Site {
    u16 message = 0;
    u16 location = 0;
};

template <class Message, class Location>
constexpr Site siteOf(Message message, Location location)
{
    return {static_cast<u16>(message), static_cast<u16>(location)};
}

/// A step whose answer differs between drivers too.
struct Failure {
    ScanCode code = ScanCode::SystemFailure;
    Site site;
};

/// Where each step of the frame fails.
struct FrameSites {
    Failure noSegment;
    Site initLock;
    Site initResources;
    Site handle;
    Site names;
    Site infoId;
    Site infoArgument;
    Site infoDevice;
    Site openArgument;
    Site openDevice;
    Failure openedAlready;
    Site busy;
    Site queueFull;
    Site lockFailed;
    Site waitFailed;
    Site openFailed;
    Site closeFailed;
    Site noErrorRecorded;
    Site textCut;
};

/// The sites of a driver whose messages and locations name the frame's steps as the page scanner's do; only
/// what a second open of the scanner answers differs between such drivers.
template <class Message, class Location>
constexpr FrameSites standardSites(Failure openedAlready)
{
    return {
        .noSegment = {ScanCode::SystemFailure, siteOf(Message::NoCommonSegment, Location::InitCommon)},
        .initLock = siteOf(Message::SystemFailure, Location::InitLock),
        .initResources = siteOf(Message::SystemFailure, Location::InitResources),
        .handle = siteOf(Message::BadHandle, Location::Handle),
        .names = siteOf(Message::BadArgument, Location::Names),
        .infoId = siteOf(Message::BadArgument, Location::Info),
        .infoArgument = siteOf(Message::BadArgument, Location::Info),
        .infoDevice = siteOf(Message::UnknownDevice, Location::Info),
        .openArgument = siteOf(Message::BadArgument, Location::Open),
        .openDevice = siteOf(Message::UnknownDevice, Location::Open),
        .openedAlready = openedAlready,
        .busy = siteOf(Message::InUse, Location::OpenBusy),
        .queueFull = siteOf(Message::QueueFull, Location::OpenQueue),
        .lockFailed = siteOf(Message::SystemFailure, Location::OpenLock),
        .waitFailed = siteOf(Message::SystemFailure, Location::OpenLock),
        .openFailed = siteOf(Message::SystemFailure, Location::OpenDevice),
        .closeFailed = siteOf(Message::SystemFailure, Location::CloseDevice),
        .noErrorRecorded = siteOf(Message::NoErrorRecorded, Location::LastError),
        .textCut = siteOf(Message::TextCut, Location::LastError),
    };
}

struct ScanSetup {
    std::string_view library;    ///< names the shared segment
    std::string_view resources;  ///< the resource module
    std::string_view deviceName; ///< what callers name the scanner
    std::string_view device;     ///< the platform's device behind it
    u16 commonRequest;
    u16 commonLimit;
    u32 neverOpened;
    u16 namesLength;
    /// ScanQueryInfo's answers by id.
    std::span<const u16> info;
    FrameSites sites;
    /// Writes the driver's event of a failure just recorded.
    void (*traceFailure)(const LastError& error);
    /// Writes the driver's event of a wait-line routine; null: the line is not traced.
    void (*traceQueue)(std::string_view routine, u32 argument);
    /// The last-error text of an error whose message reads `message`.
    std::string (*wordError)(const LastError& error, std::string_view message);
    /// Whether a last-error text is given once only.
    bool errorGivenOnce;
    /// How often ScanInit looks for the caller's anchor block, half a second apart.
    u8 anchorTries = 1;
    /// Whether ScanOpen refuses a process that has the scanner open already; else it queues behind itself.
    bool refusesSecondOpen = true;
    /// Whether ScanFree keeps the resource module and the trace for the next ScanInit.
    bool freeKeepsResources = false;
};

struct ScanFrame {
    explicit ScanFrame(const ScanSetup& setup) : setup(&setup) {}

    const ScanSetup* setup;
    bool started = false;
    void* segment = nullptr; ///< the driver's record, which begins with `queue`
    DriverCommon* queue = nullptr;
    kernel::Module resources;
    bool saveAs = false;
    kernel::Device device;
    bool openedHere = false;
    LastError lastError;
};

/// The wait line's event and the failure's, as the page and photo scanners write them under one number.
template <u16 Event>
void traceQueueUnder(std::string_view routine, u32 argument)
{
    QOTrace(Event, {traceText(routine), traceNumber(argument)});
}

template <u16 Event>
void traceFailureUnder(const LastError& error)
{
    QOTrace(Event, {traceText("ProcessError"), traceNumber(error.message), traceNumber(error.location),
                    traceNumber(static_cast<u8>(error.type)), traceNumber(error.code)});
}

constexpr u32 answer(ScanCode code)
{
    return toNumber(code);
}

/// Records the failure, traces it and answers `code`.
u32 fail(ScanFrame& frame, ScanCode code, Site site, ErrorType type = ErrorType::Internal, u32 extended = 0);
u32 failSystem(ScanFrame& frame, kernel::Error error, Site site);

bool isOurDevice(const ScanFrame& frame, const char* name);
bool isOurHandle(const ScanFrame& frame, u32 handle);

/// The checks that open every entry but ScanInit; the second also wants a handle opened here.
std::optional<u32> refusedUnstarted(ScanFrame& frame);
std::optional<u32> refusedHandle(ScanFrame& frame, u32 handle);

/// ScanInit after the driver's own trace: the caller's anchor block, the shared segment and its first
/// use, the resource module. `queueOf` finds the wait line in the driver's record.
u32 startScanner(ScanFrame& frame, DriverCommon* (*queueOf)(void* segment));

template <class Common>
u32 startScanner(ScanFrame& frame)
{
    return startScanner(frame, [](void* segment) { return &static_cast<Common*>(segment)->queue; });
}

u32 queryDeviceNames(ScanFrame& frame, char* buffer, u16 length);
u32 queryInformation(ScanFrame& frame, const char* device, u16 id, u16* value);

/// ScanSetEnv: ids 0 to 4, of which 2 sets the save-as flag.
u32 setEnvironment(ScanFrame& frame, const char* device, u16 id, const u16* value);

/// ScanOpen up to a device opened here with its handle given; nullopt then, else the answer.
std::optional<u32> openScanner(ScanFrame& frame, const char* device, u32 timeout, u32* handle);

/// Gives the device up, closing it through `closeDevice`.
u32 closeScanner(ScanFrame& frame, const std::function<kernel::Error()>& closeDevice);
u32 closeScanner(ScanFrame& frame);

/// ScanLastError after the driver's own trace.
u32 giveLastError(ScanFrame& frame, char* buffer, u16 length);

/// ScanFree after the driver's own trace; a device still open here is closed through `closeDevice`.
u32 freeScanner(ScanFrame& frame, const std::function<kernel::Error()>& closeDevice);

} // namespace lumaris::drivers
