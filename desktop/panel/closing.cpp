// The close of a panel. A side panel saves its place and goes. The main panel's close is the orderly end of
// the program: it asks the file room, each list and each device window to end and waits for their answers,
// then waits a few ticks at most for the lists to go, and quits. A close that one of them refuses leaves
// the main panel as usable as before.
#include "desktop/browsers/file_room.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/panel/client.h"
#include "desktop/panel/ids.h"
#include "desktop/panel/messages.h"
#include "outside/desktop-common/memory.h"
#include "outside/list-window/list_owner.h"
#include "platform/window/all.h"

namespace lumaris::panel {
namespace {

constexpr auto kCloseTick = std::chrono::milliseconds{2000};
constexpr int kMostCloseTicks = 5;

void enableFrameMenus(win::Window client, bool enabled)
{
    const win::Frame frame{client.parent()};
    frame.systemMenu().enable(enabled);
    frame.menu().enable(enabled);
}

std::vector<win::Frame> listFrames(bool visible)
{
    std::vector<win::Frame> frames;
    for (const win::Frame frame : framesWithClient(kListWindowClass))
        if (frame.processId() == program().processId && frame.isVisible() == visible)
            frames.push_back(frame);
    return frames;
}

void startCloseWait(win::Window client)
{
    Program& p = program();
    for (const win::Frame frame : listFrames(false))
        frame.post(win::msg::kClose);
    p.closing = true;
    p.closeWait = true;
    LibCountWaitPointer(1);
    client.startTimer(kCloseTimer, kCloseTick);
}

/// A refused close leaves the main panel as usable as before it.
void closeRefused(win::Window client, ErrorChain* chain)
{
    Program& p = program();
    ErrorLog{fn::kPanelProcedure, chain}.failure(6, fn::kCloseRequest);
    enableFrameMenus(client, true);
    client.enable();
    p.mainClosing = false;
    p.closing = false;
}

void closeMain(win::Window client, ErrorChain* chain)
{
    Program& p = program();
    for (const win::Frame frame : framesWithClient(fileroom::kWindowClass)) {
        if (frame.send(fileroom::kCloseIfIdle).as<int>() == 0) {
            MsgBox(client, text::kCloseRefused, win::box::kWarning);
            return closeRefused(client, chain);
        }
    }
    p.pendingDevices = 0;
    p.pendingLists = 0;
    for (const win::Frame frame : listFrames(true)) {
        ListRecordPtr record = newListRecord(chain);
        if (!record)
            continue;
        ++p.pendingLists;
        ListRecord* raw = record.release();
        if (LobjNotifyEnd(client, frame, kListEndAnswered, raw) != 0) {
            --p.pendingLists;
            LibSegFree(raw);
        }
    }
    for (const win::Frame frame : framesWithClient(kInputDeviceClass)) {
        ++p.pendingDevices;
        InptEnd(client, frame.client());
    }
    for (const std::string_view panel : {kWorkbasketsClass, kInputDevicesClass})
        for (const win::Frame frame : framesWithClient(panel))
            frame.post(win::msg::kClose);
    if (p.pendingDevices == 0 && p.pendingLists == 0)
        startCloseWait(client);
}
} // namespace

void closeRequest(win::Window client, ErrorChain* chain)
{
    Program& p = program();
    LibSaveWindowState(client);
    if (p.countRunning) {
        p.closeAskedDuringCount.insert(client);
        p.countStop.set();
        return;
    }
    const PanelKind kind = kindOf(client);
    const win::Frame frame{client.parent()};
    const std::string_view key = kind == PanelKind::Main          ? kMainPlacementKey
                                 : kind == PanelKind::Workbaskets ? kWorkbasketsPlacementKey
                                                                  : kDevicesPlacementKey;
    if (kind == PanelKind::Main) {
        client.disable();
        p.mainClosing = true;
    } else if (kind == PanelKind::Workbaskets &&
               std::ranges::any_of(p.workbaskets, &WorkbasketEntry::fOpen)) {
        MsgBox(client, text::kCloseRefused, win::box::kWarning);
        ErrorLog{fn::kPanelProcedure, chain}.failure(6, fn::kCloseRequest);
        return;
    }
    enableFrameMenus(client, false);
    LibSavePlacement(p.userNumber, kPlacementName, key, frame, chain);
    if (kind != PanelKind::Main) {
        frame.destroy();
        return;
    }
    closeMain(client, chain);
}

void closeTick(win::Window client)
{
    Program& p = program();
    client.stopTimer(kCloseTimer);
    if (!p.closeWait)
        return;
    if (!listFrames(true).empty()) {
        if (++p.closeWaitTicks <= kMostCloseTicks) {
            client.startTimer(kCloseTimer, kCloseTick);
            return;
        }
        p.closeWait = false;
        p.closeWaitTicks = 0;
        LibCountWaitPointer(-1);
        MsgBox(client, text::kCloseRefused, win::box::kInformation);
        return closeRefused(client, nullptr);
    }
    p.closeWaitTicks = 0;
    for (const win::Frame frame : listFrames(false))
        frame.post(win::msg::kClose);
    p.closing = true;
    client.post(win::msg::kQuit);
    win::postQuit();
}

bool listEndAnswered(win::Window client, const win::Message& m, ErrorChain* chain)
{
    Program& p = program();
    const ListNotice notice = ListNotice::take(m);
    if (notice.code != 0) {
        closeRefused(client, chain);
        return true;
    }
    if (notice.record)
        closeListFrame(*notice.record);
    if (--p.pendingLists <= 0 && p.pendingDevices <= 0)
        startCloseWait(client);
    return true;
}

bool deviceEndAnswered(win::Window client, const win::Message& m, ErrorChain* chain)
{
    Program& p = program();
    const auto answer = static_cast<DeviceEnd>(m.first.low());
    if (answer == DeviceEnd::Refused) {
        closeRefused(client, chain);
        return true;
    }
    if (answer == DeviceEnd::Failed)
        ErrorLog{fn::kPanelMessage, chain}.failure(1, fn::kDeviceEnded);
    const u16 id = m.second.as<win::Window>().send(kQueryDeviceId).low();
    for (DeviceEntry& entry : p.devices)
        if (entry.device.usDeviceId == id)
            entry.fOpen = false;
    if (--p.pendingDevices <= 0 && p.pendingLists <= 0)
        startCloseWait(client);
    return true;
}

} // namespace lumaris::panel
