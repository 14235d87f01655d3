// A hook on every window program's keys: a module of the installation that one program registers for the
// whole machine. Any thread.
//
// Each window program, also one that was running before the registration, loads the module at its next key
// message, on the thread that receives it, and calls the input entry for each key message before it is
// dispatched. The message then goes on unchanged. A registration lasts until its program removes it or ends,
// however it ends.
#pragma once

#include "platform/kernel/error.h"
#include "platform/window/window.h"

namespace lumaris::win {

/// What a hook module exports as its input entry: the window that gets the key, and the key message's flags,
/// character and scan code (KeyEvent). The character is 0 for a key that types none, such as a letter with
/// Ctrl or Alt, so that only the scan code tells those apart.
using InputHook = void(Window window, u16 flags, u16 character, u16 scanCode);

struct HookSpec {
    /// Its bare name. Modules load from the installation's library only, so no program runs code from
    /// elsewhere for another.
    std::string_view module;
    std::string_view inputEntry;
    /// Registered with the input entry, as the hook's programs expect, but never called.
    std::string_view sendEntry;
};

/// Registers the calling program's hook, replacing one that it registered before. The module and both
/// entries must be there: NotFound, BadModule or EntryNotFound if not, BadName for a name with a path,
/// NameTooLong, and NoMemory when every place of the machine's table is taken.
kernel::Error registerInputHook(const HookSpec& spec);
/// Removing what was never registered succeeds.
kernel::Error removeInputHook();

} // namespace lumaris::win
