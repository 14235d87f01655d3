// An input hook that remembers what it was shown, for the tests of the machine's hooks.
#include "platform/window/input_hook.h"

#include <mutex>

using namespace lumaris;

namespace {

std::mutex mutex;
int inputs = 0;
int sends = 0;
struct {
    win::Window window;
    u16 flags;
    u16 character;
    u16 scanCode;
} last{};

} // namespace

extern "C" void HookInput(win::Window window, u16 flags, u16 character, u16 scanCode)
{
    const std::lock_guard lock{mutex};
    ++inputs;
    last = {window, flags, character, scanCode};
}

extern "C" void HookSend(win::Window, u16, u16, u16)
{
    const std::lock_guard lock{mutex};
    ++sends;
}

/// The count of input calls and of send calls, and the latest input call's parameters.
extern "C" void HookSeen(int* inputCount, int* sendCount, u32* window, u16* flags, u16* character,
                         u16* scanCode)
{
    const std::lock_guard lock{mutex};
    *inputCount = inputs;
    *sendCount = sends;
    *window = last.window.handle();
    *flags = last.flags;
    *character = last.character;
    *scanCode = last.scanCode;
}
