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
