// LM2WP: one hot key for the whole machine. Pressed in a top-level window whose task-list title matches
// the installer's filter, it writes the labels and values of a form in that window into a temporary file
// and starts a command with the file's name. The state lies in a block that every process of the library
// shares; the key acts in the processes that receive it, on their threads.
#pragma once

#include "platform/kernel/types.h"
#include "platform/window/window.h"

namespace lumaris::coded {

/// What the installer hands over: the pattern of the document window's title and the command, each a text
/// with its NUL.
inline constexpr size_t kHotKeyTextSize = 65;
inline constexpr size_t kHotKeyParameterSize = 2 * kHotKeyTextSize;

extern "C" {

/// -1 when installed; 0 when a key is installed already or the hook cannot be set. A key name that is not
/// in the table installs a key that does nothing.
i16 INSTALLHOTKEY(u32 anchorBlock, const char* filter, const char* keyName, const u8* parameters);
/// Always 1.
u16 REMOVEHOTKEY(u32 unused);

/// The machine-wide hook's entries.
void LM2WPINPUT(win::Window window, u16 flags, u16 character, u16 scanCode);
void LM2WPSEND(win::Window window, u16 flags, u16 character, u16 scanCode);
}

} // namespace lumaris::coded
