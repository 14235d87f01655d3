// The dialogs that collect what a command needs before its worker starts. Each gets the ProcessBlock as
// its creation parameter, writes its choices there and ends with its go id, its cancel id, or
// kDialogInitFailed when it could not be set up.
#pragma once

#include "desktop/wip/process_block.h"
#include "platform/window/resources.h"

namespace lumaris::wip {

struct CommandDialog {
    win::ResourceId id = 0;
    win::WindowProc procedure = nullptr;
    int goId = 0;
};

/// Nothing for a command that needs no dialog.
std::optional<CommandDialog> dialogFor(u16 command, const ProcessBlock& block);

/// The check-in box is offered for several items, or for one that this user holds.
bool offersCheckIn(const ProcessBlock& block);

/// Checks that the dates and times of the pend dialogs, read against the clock, lie in the future.
struct WakeTime {
    enum class Problem : u8 { None, Date, Time } problem = Problem::None;
    kernel::DateTime when;
};
WakeTime validateWakeTime(std::string_view dateText, std::string_view timeText, const kernel::DateTime& now);

} // namespace lumaris::wip

extern "C" {
lumaris::win::Answer WIPFORWARDDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPSETPRIORITYDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPREMOVEBSKTDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPREMOVEFLOWDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPPENDDOCDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPPENDFLDDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPSTARTFLOWDLGPROC(const lumaris::win::Message& message);
lumaris::win::Answer WIPCHANGEFLOWDLGPROC(const lumaris::win::Message& message);
}
