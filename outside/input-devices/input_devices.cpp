#include "outside/input-devices/input_devices.h"

#include "desktop/panel/messages.h"
#include "outside/input-devices/batch_window.h"
#include "outside/input-devices/scan_window.h"
#include "outside/input-devices/scanner_use.h"
#include "platform/kernel/process.h"
#include "platform/window/all.h"

#include <array>
#include <chrono>
#include <cstring>
#include <optional>

namespace lumaris {
namespace {

constexpr win::MessageId kEndWindow = inpt::scanwin::kEnd;
constexpr size_t kWorkSize = 256;
constexpr const char* kNotSetUp =
    "No scanner is set up on this machine. Your administrator can add one to the machine's devices.";

struct DeviceWindow {
    win::Window owner;
    u16 deviceId = 0;
};

/// A fax queue is managed in the fax queue manager, a program with windows of its own, which this process
/// cannot bring forward. The window that the panel keeps for the queue stands for the program. It lies hidden
/// and minimised, so that the panel's opening the queue again restores it: it then hides again and says where
/// the queue is. Ending it, as a close of the desktop does, ends the program, and it ends with the program.
constexpr std::string_view kQueueManager = "qortqmgr";
constexpr u16 kQueueWatchTimer = 1;
constexpr std::chrono::milliseconds kQueueWatchInterval{500};
/// How long a queue manager that was asked to end may take, before it is ended at once.
constexpr kernel::Milliseconds kQueueEndLimit = 10'000;
constexpr win::MessageId kSayQueueOpen = kEndWindow + 1;
constexpr const char* kQueueOpen = "The fax queue manager is open already, in a window of its own.";

struct QueueWatch {
    DeviceWindow device;
    std::optional<kernel::ChildProcess> program;
    /// Who asked the window to end, once somebody has, and until when the program may take.
    win::Window endOwner;
    std::optional<kernel::Deadline> endLimit;
};

/// What InptCheckDevice leaves in the work buffer for the calls that follow it: the window and the user
/// that it was told of, and the device's title and the inbox's name, each ended by a zero.
struct Work {
    win::Window owner;
    u16 userNumber = 0;
    std::array<char, kWorkSize - 8> said{};
};
static_assert(sizeof(Work) <= kWorkSize);

Work workOf(const void* pWork)
{
    Work work;
    if (pWork)
        std::memcpy(&work, pWork, sizeof work);
    work.said.back() = '\0';
    return work;
}

/// The desktop's user, as its panel tells; else the user that the process named last.
u16 userOf(win::Window owner)
{
    const win::Answer answer = owner ? owner.send(panel::kQueryUserNumber) : win::Answer{};
    return (answer.as<u32>() & panel::kUserKnown) != 0 ? answer.low() : inpt::rememberedUser();
}

void showNotSetUp(win::Window owner)
{
    win::messageBox(
        {.owner = owner, .title = "Input devices", .text = kNotSetUp, .style = win::box::kInformation});
}

win::Answer deviceWindowProc(const win::Message& m)
{
    auto* data = m.window.data<DeviceWindow>();
    switch (m.id) {
    case win::msg::kCreate:
        m.window.setWord(0, new DeviceWindow{*win::CreateEvent::from(m).data.as<const DeviceWindow*>()});
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(m.window);
        painter.erase();
        painter.drawWrappedText(m.window.bounds().inset(16, 16), kNotSetUp);
        return 0;
    }
    case panel::kQueryDeviceId:
        return data ? data->deviceId : 0;
    case kEndWindow:
        if (const auto endOwner = m.first.as<win::Window>())
            endOwner.post(panel::kDeviceEndAnswered, panel::DeviceEnd::Ended, m.window);
        m.window.parent().destroy();
        return 0;
    case win::msg::kClose:
        m.window.parent().destroy();
        return 0;
    case win::msg::kDestroy:
        if (data) {
            data->owner.post(panel::kDeviceWindowEnded, data->deviceId);
            delete data;
            m.window.setWord(0, nullptr);
        }
        return 0;
    default:
        return win::defaultProc(m);
    }
}

void endQueueWatch(win::Window client, QueueWatch& watch)
{
    if (watch.endOwner)
        watch.endOwner.post(panel::kDeviceEndAnswered, panel::DeviceEnd::Ended, client);
    win::Frame::around(client).destroy();
}

/// Ends the window once its program has ended, and a program that does not end when asked.
void checkQueueManager(win::Window client, QueueWatch& watch)
{
    if (!watch.program || watch.program->wait(0)) {
        endQueueWatch(client, watch);
        return;
    }
    if (watch.endLimit && watch.endLimit->expired()) {
        (void)kernel::killProcess(watch.program->id());
        watch.endLimit.reset();
    }
}

void askQueueManagerToEnd(win::Window client, QueueWatch& watch, win::Window endOwner)
{
    watch.endOwner = endOwner;
    if (watch.endLimit)
        return;
    if (!watch.program || watch.program->wait(0) ||
        kernel::failed(kernel::requestProcessEnd(watch.program->id()))) {
        endQueueWatch(client, watch);
        return;
    }
    watch.endLimit.emplace(kQueueEndLimit);
}

win::Answer queueWatchProc(const win::Message& m)
{
    auto* watch = m.window.data<QueueWatch>();
    switch (m.id) {
    case win::msg::kCreate:
        m.window.setWord(0, new QueueWatch{*win::CreateEvent::from(m).data.as<const DeviceWindow*>(), {}});
        return 0;
    case win::msg::kTimer:
        if (watch)
            checkQueueManager(m.window, *watch);
        return 0;
    case win::msg::kShow:
        // The panel opened the queue again. The client is shown at its creation too, in a frame that stays
        // hidden.
        if (m.first.as<bool>() && win::Frame::around(m.window).isVisible())
            m.window.post(kSayQueueOpen);
        return 0;
    case kSayQueueOpen: {
        const win::Frame frame = win::Frame::around(m.window);
        frame.place(win::Placement{win::place::kHide | win::place::kMinimize});
        win::messageBox({.owner = watch ? watch->device.owner : win::Window{},
                         .title = frame.text(),
                         .text = kQueueOpen,
                         .style = win::box::kInformation});
        return 0;
    }
    case panel::kQueryDeviceId:
        return watch ? watch->device.deviceId : 0;
    case kEndWindow:
        if (watch)
            askQueueManagerToEnd(m.window, *watch, m.first.as<win::Window>());
        return 0;
    case win::msg::kDestroy:
        if (watch) {
            watch->device.owner.post(panel::kDeviceWindowEnded, watch->device.deviceId);
            delete watch;
            m.window.setWord(0, nullptr);
        }
        return 0;
    default:
        return win::defaultProc(m);
    }
}

win::Window startQueueManager(win::Window owner, const DeviceEntry& entry)
{
    auto program = kernel::ChildProcess::start(kQueueManager);
    if (!program)
        return {};
    win::registerClass(panel::kInputDeviceClass, {queueWatchProc, 0, 4});
    const DeviceWindow data{owner, entry.device.usDeviceId};
    const win::Frame frame = win::createFrame(
        {.title = entry.device.title, .clientClass = panel::kInputDeviceClass, .data = &data});
    if (!frame)
        return {};
    frame.place(win::Placement{win::place::kMinimize});
    const win::Window client = frame.client();
    client.data<QueueWatch>()->program = std::move(*program);
    client.startTimer(kQueueWatchTimer, kQueueWatchInterval);
    return client;
}

} // namespace

win::Window InptStartDevice(win::Window owner, u16 usUserNumber, const DeviceEntry* pEntry)
{
    if (!pEntry)
        return {};
    inpt::rememberUser(usUserNumber);
    if (pEntry->device.usKind == DeviceKind::FaxQueue)
        return startQueueManager(owner, *pEntry);
    if (!inpt::scannerModuleOf(*pEntry).empty())
        return inpt::openScanWindow(owner, usUserNumber, *pEntry);
    win::registerClass(panel::kInputDeviceClass, {deviceWindowProc, 0, 4});
    const DeviceWindow data{owner, pEntry->device.usDeviceId};
    const win::Frame frame =
        win::createFrame({.flags = win::frame::kTitleBar | win::frame::kSystemMenu |
                                   win::frame::kSizingBorder | win::frame::kDefaultPlacement,
                          .title = pEntry->device.title,
                          .clientClass = panel::kInputDeviceClass,
                          .data = &data});
    if (!frame)
        return {};
    frame.place(win::Rect{200, 200, 420, 160});
    frame.activate();
    return frame.client();
}

bool InptEnd(win::Window owner, win::Window window)
{
    // The window answers once it has ended; one that is gone already is answered for here.
    if (window.post(kEndWindow, owner))
        return true;
    return owner.post(panel::kDeviceEndAnswered, panel::DeviceEnd::Ended, window);
}

u16 InptCheckDevice(win::Window owner, u16 usUserNumber, const DeviceEntry* pEntry, void* pWork)
{
    inpt::rememberUser(usUserNumber);
    if (!pEntry || inpt::scannerModuleOf(*pEntry).empty()) {
        showNotSetUp(owner);
        return 0;
    }
    if (!inpt::deviceAnswers(owner, *pEntry))
        return 1;
    // The question that follows names the device and where its pages go; the batch tells its owner.
    if (pWork) {
        Work work{.owner = owner, .userNumber = usUserNumber};
        const std::string said = pEntry->device.title + '\0' + inpt::inboxOf(usUserNumber);
        std::memcpy(work.said.data(), said.c_str(), std::min(said.size(), work.said.size() - 2));
        std::memset(pWork, 0, kWorkSize);
        std::memcpy(pWork, &work, sizeof work);
    }
    return 0;
}

u16 InptSelectDevice(win::Window owner, void* pWork)
{
    const Work work = workOf(pWork);
    if (!pWork || work.said[0] == '\0')
        return 0;
    const char* title = work.said.data();
    const char* inbox = title + std::strlen(title) + 1;
    const std::string question = "Scan a batch from " + std::string{title} + " into " +
                                 (inbox[0] != '\0' ? std::string{inbox} : std::string{"your inbox"}) + "?";
    return win::messageBox({.owner = owner,
                            .title = title,
                            .text = question,
                            .style = win::box::kYesNo | win::box::kQuestion}) == win::BoxAnswer::Yes
               ? 1
               : 0;
}

u16 InptRunDevice(u16 usUserNumber, const DeviceEntry* pEntry, void* pWork)
{
    inpt::rememberUser(usUserNumber);
    if (!pEntry || inpt::scannerModuleOf(*pEntry).empty())
        return 0;
    // After InptCheckDevice the batch runs in a window of the desktop's, which goes on meanwhile.
    if (const Work work = workOf(pWork); work.owner.alive())
        return inpt::runBatchWindow(work.owner, usUserNumber, *pEntry) ? 0 : 1;
    const inpt::BatchResult result = inpt::scanIntoWorkbasket(
        *pEntry, {.userNumber = usUserNumber, .workbasket = inpt::inboxOf(usUserNumber), .pageLimit = 0});
    if (result.object != 0)
        return 0;
    win::messageBox({.title = pEntry->device.title,
                     .text = result.failure + " Nothing was stored.",
                     .style = win::box::kWarning});
    return 1;
}

u16 InptDeviceSettings(win::Window owner, const DeviceEntry* pEntry)
{
    if (!pEntry || inpt::scannerModuleOf(*pEntry).empty()) {
        showNotSetUp(owner);
        return 0;
    }
    bool accepted = false;
    return inpt::editSettings(owner, *pEntry, userOf(owner), &accepted) == 0 ? 0 : 1;
}

u16 InptPrepareDevice(win::Window owner, const DeviceEntry* pEntry, void* pWork)
{
    if (!pEntry || inpt::scannerModuleOf(*pEntry).empty()) {
        showNotSetUp(owner);
        return 0;
    }
    // The user sets the batch up in the driver's dialog; accepting it runs the batch.
    const Work work = workOf(pWork);
    const u16 user = work.owner ? work.userNumber : userOf(owner);
    bool accepted = false;
    return inpt::editSettings(owner, *pEntry, user, &accepted) == 0 && accepted ? 1 : 0;
}

} // namespace lumaris
