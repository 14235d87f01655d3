// The console that a program was started from: its standard input and output. Any thread may call these.
#pragma once

#include "platform/kernel/error.h"

namespace lumaris::kernel {

/// A key that waits on standard input, or 0 at once when none does. From a terminal the key needs no
/// Enter, and the terminal echoes it as it does any key; its modes are as before when this returns. A
/// program in the background of its terminal gets none.
/// From a pipe or a file it is the next byte, written to standard output as an echo; 0 at the end.
u8 readWaitingKey();

/// Bytes of standard input, which may be a pipe: the count is short only at its end.
Transfer readStandardInput(MutableBytes buffer);
/// All the bytes to standard output, or the error that stopped them.
Transfer writeStandardOutput(Bytes bytes);

} // namespace lumaris::kernel
