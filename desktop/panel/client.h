// The panels' client procedure in parts. panel_window.cpp has the procedure, its commands and which panel a
// client is; opening.cpp opens what the user picks and takes the list library's notices; closing.cpp runs
// the orderly close of the program. The main thread alone calls them.
#pragma once

#include "desktop/panel/program.h"
#include "outside/list-window/list_object.h"
#include "platform/window/message.h"

#include <chrono>
#include <optional>

namespace lumaris::panel {

enum class PanelKind { Main, Workbaskets, Devices };

PanelKind kindOf(win::Window client);
/// The item code of a panel's place, or nothing past its items.
std::optional<ItemCode> codeAt(win::Window client, int index);
/// The device table's entry of a device item, or null.
DeviceEntry* deviceEntryOf(win::Window client, int index);

// opening.cpp
ListRecordPtr newListRecord(ErrorChain* chain);
void closeListFrame(const ListRecord& record);
bool openItem(win::Window client, int index, ErrorChain* chain);
bool listCreated(win::Window client, const win::Message& m, ErrorChain* chain);
bool listEnded(win::Window client, const win::Message& m, ErrorChain* chain);

// closing.cpp
inline constexpr u16 kCloseTimer = 1;
void closeRequest(win::Window client, ErrorChain* chain);
void closeTick(win::Window client);
bool listEndAnswered(win::Window client, const win::Message& m, ErrorChain* chain);
bool deviceEndAnswered(win::Window client, const win::Message& m, ErrorChain* chain);

} // namespace lumaris::panel
