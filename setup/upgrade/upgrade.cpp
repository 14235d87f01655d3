#include "setup/upgrade/upgrade.h"

#include "base/utility/config.h"
#include "base/utility/startup.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/thread.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/events.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace lumaris::setup {
namespace {

constexpr const char* kInstallerSemaphore = "\\SEM\\QORNINST";
constexpr const char* kInstallerSegment = "\\SHAREMEM\\QORNUPG.DAT";
constexpr const char* kConverter = "QORNCONV";
constexpr u16 kPathSize = 256;
constexpr u16 kMachineTypeSize = 12;
/// A converter's exit code that counts as success as well as 0.
constexpr int kConverterDone = 32000;

constexpr std::string_view kMainClass = "SHGSystem1";
constexpr std::string_view kBusyClass = "BusyClass";

/// The program's texts.
enum Text : u16 {
    kTitle = 3000,
    kSucceeded = 6005,
    kFailed = 6006,
    kBackUpFirst = 6007,
    kProgressText = 6008,
    kNoWindow = 6010,
    kNoServicesProfile = 6011,
    kNoProductProfile = 6012,
    kServicesActive = 6013,
    kServicesNotStarted = 6014,
};

constexpr win::WindowId kProgressDialog = 2400;
constexpr win::WindowId kProgressField = 2410;
constexpr win::WindowId kProcessingField = 2420;
constexpr win::WindowId kWaitField = 2430;
constexpr win::WindowId kBusyIndicator = 2440;

/// Posted to the main window: the start, and the end of the upgrade.
constexpr win::MessageId kStartNotice = win::msg::kUser;
constexpr win::MessageId kEndNotice = win::msg::kUser + 1;
/// The timer message of the progress dialog, which the upgrade's thread posts when it is done.
constexpr u16 kDoneTimer = 1;

struct Replacement {
    const char* newFile; ///< below D\CONVERT
    const char* oldFile; ///< below D
};
constexpr Replacement kReplacements[] = {
    {"STGRNEW.EXE", "BIN\\QORNSTGR.EXE"},
    {"OMSMNEW.EXE", "BIN\\QORNOMSM.EXE"},
    {"STAGNEW.EXE", "QORNSTAG.EXE"},
};

struct UpgradeState {
    bool underInstaller = false;
    std::string productDirectory;
    std::string databasePath;
    std::atomic<int> result = 0;
    win::Frame mainWindow;
    kernel::Thread worker;
};

UpgradeState& state()
{
    static UpgradeState shared;
    return shared;
}

const win::Resources& resources()
{
    static const win::Resources made = [] {
        win::Resources r;
        r.addStrings({
            {kTitle, "Lumaris/2:  QORNUPG.EXE"},
            {kSucceeded, "The Lumaris upgrade process completed successfully."},
            {kFailed,
             "The Lumaris upgrade encountered an error.  The process did not complete successfully.  "
             "Please contact your system administrator for further information."},
            {kBackUpFirst,
             "The Lumaris has previously been successfully installed.  Be sure you have BACKED UP "
             "your database before proceeding.  Do you want to exit now to backup your database?"},
            {kProgressText, "Upgrading the database (this may be a lengthy process depending on the size of "
                            "your database)..."},
            {kNoWindow, "Insufficient system resources."},
            {kNoServicesProfile, "Unable to read Lumaris/2 Services configuration profile -- QORNLMS.INI."},
            {kNoProductProfile, "Unable to read Corix configuration profile."},
            {kServicesActive, "The Lumaris/2 System is currently active on your system.  Lumaris/2 cannot be "
                              "active during installation.  Stop all processes using Lumaris/2 Services and "
                              "select Retry to retry the installation or select Cancel to exit."},
            {kServicesNotStarted, "Internal initialization error.  Installation terminated."},
        });
        using namespace win::layout;
        r.addDialog(
            kProgressDialog, "QORNUPG.EXE",
            // From the top: the text of the work, what goes on, the indicator and the plea.
            column({
                paragraph("Database Upgrade.", kProgressField).chars(44).lines(2),
                value(kProcessingField, "Processing in progress.")
                    .chars(28)
                    .wide()
                    .with(win::StaticControl::kCentered),
                row({stretch(), custom(std::string{kBusyClass}, kBusyIndicator).chars(6).lines(2),
                     stretch()}),
                value(kWaitField, "Please wait.").chars(16).wide().with(win::StaticControl::kCentered),
            }));
        return r;
    }();
    return made;
}

std::string text(u16 id)
{
    return std::string{resources().string(id).value_or("")};
}

/// A box with the program's caption. The installer's window lies in another process, so no box has an
/// owner; a box with an icon and no buttons of its own gets those that its icon calls for.
win::BoxAnswer box(u16 id, u32 style)
{
    const u32 icon = style & win::box::kIconMask;
    if ((style & win::box::kButtonMask) == 0)
        style |= icon == win::box::kWarning ? win::box::kYesNo
                 : icon == win::box::kError ? win::box::kCancel
                                            : 0;
    if (icon == win::box::kWarning || icon == win::box::kError)
        win::alarm(icon == win::box::kWarning ? win::Alarm::Warning : win::Alarm::Error);
    const std::string title = text(kTitle).substr(0, 80);
    const std::string message = text(id).substr(0, 255);
    return win::messageBox({.title = title, .text = message, .style = style | win::box::kMovable, .id = id});
}

/// Whether some process has the base services loaded: they hold their semaphore for as long as it lives.
bool servicesActive()
{
    auto probe = kernel::NamedSemaphore::create(kServicesSemaphoreName);
    return !probe && probe.error() == kernel::Error::AlreadyExists;
}

std::optional<std::string> configText(u16 stores, ConfigKey key, u16 size)
{
    std::string value(size, '\0');
    LmsStatus status;
    if (LmsReadConfigString(stores, key.application, key.key, nullptr, value.data(), size, 0, {}, 0,
                            &status) != Code::Ok)
        return std::nullopt;
    value.resize(std::strlen(value.c_str()));
    if (value.empty())
        return std::nullopt;
    return value;
}

/// A copy beside the old file that is renamed over it, so that a copy that fails leaves the old file whole.
kernel::Error replace(const std::string& newFile, const std::string& oldFile)
{
    const std::string copy = oldFile + ".NEW";
    if (const kernel::Error error = kernel::copyFile(newFile, copy); failed(error))
        return error;
    if (const kernel::Error error = kernel::renameFile(copy, oldFile, kernel::IfExists::Replace);
        failed(error)) {
        (void)kernel::deleteFile(copy);
        return error;
    }
    return kernel::Error::None;
}

/// The conversion, and then the programs that go with the converted database.
int upgrade()
{
    const UpgradeState& s = state();
    // By its bare name, so that no profile value can name another program.
    const auto ended = kernel::runAndWait(kConverter, {s.databasePath});
    if (!ended)
        return toNumber(ended.error());
    // An end by a signal is no success, whatever code it leaves.
    if (ended->signal != 0)
        return ended->shellCode();
    if (ended->exitCode != 0 && ended->exitCode != kConverterDone)
        return ended->exitCode;
    int result = 0;
    for (const Replacement& line : kReplacements) {
        const std::string newFile =
            kernel::joinPath(kernel::joinPath(s.productDirectory, "CONVERT"), line.newFile);
        if (!kernel::pathExists(newFile))
            continue;
        const std::string oldFile = kernel::joinPath(s.productDirectory, line.oldFile);
        if (const kernel::Error error = replace(newFile, oldFile); failed(error)) {
            result = toNumber(error);
            continue;
        }
        (void)kernel::deleteFile(newFile);
    }
    return result;
}

// The busy indicator: a sector of 30 degrees that moves on by 15 at each tick.

constexpr u16 kTurnTimer = 0;
constexpr std::chrono::milliseconds kTurnInterval{500};
constexpr int kFirstAngle = 630;
constexpr int kLastAngle = 285;
constexpr int kAngleStep = 15;
constexpr double kSectorDegrees = 30;
constexpr unsigned kAngleWord = 0;
constexpr unsigned kBusyWordBytes = 4;

win::Answer busyIndicatorProc(const win::Message& message)
{
    const win::Window window = message.window;
    switch (message.id) {
    case win::msg::kCreate:
        window.setWord(kAngleWord, kFirstAngle);
        window.startTimer(kTurnTimer, kTurnInterval);
        return 0;
    case win::msg::kTimer: {
        const int angle = window.word(kAngleWord).as<int>() - kAngleStep;
        window.setWord(kAngleWord, angle < kLastAngle ? kFirstAngle : angle);
        window.invalidate();
        return 0;
    }
    case win::msg::kPaint: {
        const win::Size size = window.size();
        const win::Point center{size.width / 2, size.height / 2};
        const double radius = std::max(1, std::min(size.width, size.height) / 2 - 2);
        auto painter = win::Painter::beginPaint(window);
        painter.setColor(win::systemColor(win::SystemColor::Highlight));
        painter.drawCircle(center, radius);
        painter.fillSector(center, radius, window.word(kAngleWord).as<int>() % 360, kSectorDegrees);
        return 0;
    }
    case win::msg::kDestroy:
        window.stopTimer(kTurnTimer);
        return 0;
    default:
        return win::defaultProc(message);
    }
}

// The progress dialog

void startWorker(win::Dialog dialog)
{
    auto started = kernel::Thread::start([dialog] {
        state().result = upgrade();
        dialog.post(win::msg::kTimer, kDoneTimer);
    });
    if (!started) {
        state().result = toNumber(started.error());
        dialog.post(win::msg::kTimer, kDoneTimer);
        return;
    }
    state().worker = std::move(*started);
}

win::Answer progressProc(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        dialog.child(kProgressField).setText(text(kProgressText));
        // The work cannot be broken off, so the dialog cannot be closed.
        dialog.systemMenu().enableItem(toNumber(win::SystemCommand::Close), false);
        startWorker(dialog);
        return 0;
    case win::msg::kTimer:
        if (message.first.low() != kDoneTimer)
            return win::defaultDialogProc(message);
        state().worker.join();
        state().mainWindow.post(kEndNotice);
        dialog.destroy();
        return 0;
    case win::msg::kClose:
    case win::msg::kCommand:
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

// The main window

void warnAndStart(win::Window window)
{
    // No, do not stop to back up, starts the upgrade; anything else ends the program.
    if (box(kBackUpFirst, win::box::kYesNo | win::box::kWarning | win::box::kSecondIsDefault) !=
        win::BoxAnswer::No) {
        win::postQuit();
        return;
    }
    const win::Dialog progress = win::loadDialog(
        {.resources = &resources(), .id = kProgressDialog, .procedure = progressProc, .owner = window});
    if (!progress) {
        state().result = toNumber(kernel::Error::NoMemory);
        window.post(kEndNotice);
        return;
    }
    progress.activate();
    progress.show();
}

win::Answer mainWindowProc(const win::Message& message)
{
    switch (message.id) {
    case kStartNotice:
        warnAndStart(message.window);
        return 0;
    case kEndNotice:
        box(state().result == 0 ? kSucceeded : kFailed, win::box::kOk | win::box::kInformation);
        win::postQuit();
        return 0;
    case win::msg::kClose:
        win::postQuit();
        return 0;
    case win::msg::kPaint:
        (void)win::Painter::beginPaint(message.window);
        return 0;
    default:
        return win::defaultProc(message);
    }
}

/// The steps before the warning; false when the program is to end.
bool prepare(UpgradeState& s)
{
    if (!s.underInstaller) {
        while (servicesActive())
            if (box(kServicesActive, win::box::kRetryCancel | win::box::kError) != win::BoxAnswer::Retry)
                return false;
        if (UtlDLLInit() != Code::Ok) {
            box(kServicesNotStarted, win::box::kOk | win::box::kInformation);
            return false;
        }
    } else if (const auto segment = kernel::openSharedSegment(kInstallerSegment)) {
        // Its window lies in the installer's process, out of this one's reach: it owns nothing here.
        (void)kernel::freeSegment(*segment);
    }
    const auto directory = configText(kUserSettings, kProductDirectoryKey, kPathSize);
    if (!directory) {
        box(kNoProductProfile, win::box::kOk | win::box::kInformation);
        return false;
    }
    s.productDirectory = *directory;
    const auto machineType = configText(kMachineSettings, kMachineTypeKey, kMachineTypeSize);
    if (!machineType) {
        box(kNoServicesProfile, win::box::kOk | win::box::kInformation);
        return false;
    }
    if (*machineType == kWorkstationMachine)
        return false;
    const auto databasePath = configText(kMachineSettings, kDatabasePathKey, kPathSize);
    if (!databasePath) {
        box(kNoServicesProfile, win::box::kOk | win::box::kInformation);
        return false;
    }
    s.databasePath = *databasePath;
    return true;
}

} // namespace

int runUpgrade()
{
    UpgradeState& s = state();
    s.underInstaller = static_cast<bool>(kernel::NamedSemaphore::open(kInstallerSemaphore));
    const win::MessageQueue queue;
    if (!prepare(s))
        return 0;
    win::registerClass(kMainClass, {mainWindowProc});
    win::registerClass(kBusyClass, {busyIndicatorProc, win::style::kSizeRedraw, kBusyWordBytes});
    const std::string title = text(kTitle);
    s.mainWindow =
        win::createFrame({.flags = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kBorder,
                          .title = title,
                          .clientClass = kMainClass});
    if (!s.mainWindow) {
        box(kNoWindow, win::box::kCancel | win::box::kError);
        return 0;
    }
    s.mainWindow.place(
        win::Placement{win::place::kMove | win::place::kSize | win::place::kShow, {60, 60, 360, 120}});
    s.mainWindow.client().post(kStartNotice);
    win::runMessageLoop();
    s.mainWindow.destroy();
    return 0;
}

} // namespace lumaris::setup
