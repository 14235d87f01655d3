/*
 * Prints printf-style messages through vprintf to standard output, or nothing when the object was
 * made silent.
 */
#include "interchange/stream/trace.h"

#include <cstdarg>
#include <cstdio>

namespace lumaris::interchange {

void Trace::say(const char* format, ...) const
{
    if (!isOn_)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

} // namespace lumaris::interchange
