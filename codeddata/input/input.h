// LM2CDINP: stores a file, a directory, the clipboard's text or a host screen as a coded-data document,
// and files it as a new document item of an index class, perhaps into a workbasket. One dialog on the
// thread that calls; target lumaris-coded-input.
#pragma once

namespace lumaris::coded::input {

/// The whole program on this thread: 0, or 1 when it could not start or end.
int runInput();

} // namespace lumaris::coded::input
