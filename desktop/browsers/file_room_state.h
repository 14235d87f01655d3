// The file room's state: one file room per process, on a thread of its own. The running flag and the frame
// are guarded by the start lock; everything else belongs to the file room's thread.
#pragma once

#include "desktop/browsers/file_room.h"
#include "outside/item-manager/records.h"
#include "outside/list-window/list_object.h"

#include <array>
#include <mutex>

namespace lumaris::fileroom {

struct State {
    std::mutex startLock;
    bool running = false;
    win::Window frame;

    win::Window owner;
    win::Window client;
    u16 usUserNumber = 0;
    ListDisplay display = ListDisplay::ListOnly;
    u16 openLists = 0;
    oim::ClassId nextFormClass = 0;
    u16 formCounter = 0;
    /// The blocked, pending, spare and result classes; the last is also the class of folders that hold hits.
    std::array<oim::ClassId, 4> excluded{};
    bool searching = false;
    bool closing = false;
    u32 taskEntry = 0; ///< The frame's entry in the task list, 0 for none.

    oim::ClassId folderClass() const { return excluded[3]; }
};

State& state();

/// Builds the frame and its forms on the file room's thread. False after a logged failure.
bool buildFrame(State& room, ErrorChain* chain);
/// Writes the frame's place and every form's class, place and options.
bool saveLayout(State& room, const win::Message& command, ErrorChain* chain);

win::Answer fileRoomProc(const win::Message& message);

/// The search for the items of a user; its completion comes as kUserSearchDone.
bool searchUserItems(State& room, ErrorChain* chain);
bool userSearchDone(State& room, const win::Message& message, ErrorChain* chain);

} // namespace lumaris::fileroom
