// Part of every program of a sanitized build, since the run time looks for these in the program only.

/// The font library keeps its configuration behind offsets, which the leak check cannot follow. The
/// message bus library that Qt loads under X keeps its connection buffers until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

/// Clang 14 misjudges the size of a loaded module's thread-local block, and its leak check then crashes.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0:print_suppressions=0";
}

/// Qt is not built for the thread sanitizer, so the locks inside it, behind which its thread takes the
/// events and views that ours post, are invisible, and every such hand-over looks like a race. What runs
/// with a frame of Qt's on the stack is left out; races between the system's own threads are still found.
/// Under X, Qt's event loop is GLib's, whose threads wake each other through an event descriptor that one
/// makes and another writes, behind GLib's own locks; the stack then often ends in GLib before reaching Qt.
/// The thread preset also turns off Qt's shared-memory images under X (QT_XCB_NO_MITSHM): the X server
/// writes them out of the sanitizer's sight, and describing such a race fails aloud on standard error.
///
/// A service's worker thread that has ended is joined by the stack watcher, which may not have reached the
/// last of them when a program ends; only those threads are spared the check for threads never joined.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\nrace:libQt6DBus.so\n"
           "race:libQt6XcbQpa.so\nrace:libqxcb.so\nrace:libqoffscreen.so\nrace:libglib-2.0.so\n"
           "thread:StartAsync\n";
}
