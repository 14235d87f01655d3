#include "outside/input-devices/input_devices.h"

#include "desktop/panel/messages.h"
#include "platform/window/all.h"

namespace lumaris {
namespace {

constexpr win::MessageId kEndWindow = win::msg::kUser + 1;
constexpr const char* kNotSetUp =
    "No scanner is set up on this machine. Your administrator can add one to the machine's devices.";

struct DeviceWindow {
    win::Window owner;
    u16 deviceId = 0;
};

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
    case win::msg::kClose:
    case kEndWindow:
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

} // namespace

win::Window InptStartDevice(win::Window owner, u16 /*usUserNumber*/, const DeviceEntry* pEntry)
{
    if (!pEntry)
        return {};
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
    if (!owner.post(panel::kDeviceEndAnswered, panel::DeviceEnd::Ended, window))
        return false;
    window.post(kEndWindow);
    return true;
}

u16 InptCheckDevice(win::Window owner, u16, const DeviceEntry*, void*)
{
    showNotSetUp(owner);
    return 0;
}

u16 InptSelectDevice(win::Window, void*)
{
    return 0;
}

u16 InptRunDevice(u16, const DeviceEntry*, void*)
{
    return 0;
}

u16 InptDeviceSettings(win::Window owner, const DeviceEntry*)
{
    showNotSetUp(owner);
    return 0;
}

u16 InptPrepareDevice(win::Window owner, const DeviceEntry*, void*)
{
    showNotSetUp(owner);
    return 0;
}

} // namespace lumaris
