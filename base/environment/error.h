// The 32-bit error values of the environment, page and document libraries, and how they are recorded.
// Any thread may use everything here.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris {

// 0 is success. Bits 0-15 hold the code, bits 16-23 the place of the system's code in the process's ring of
// such codes, and bit 31 marks an error as opposed to a warning.
using EnvErrorValue = u32;

namespace env {

enum class Severity : u16 { Warning = 2, Error = 3 };

inline constexpr EnvErrorValue kErrorBit = 0x8000'0000;

inline constexpr u16 kBadArgument = 87;
inline constexpr u16 kNoMemory = 258;
inline constexpr u16 kBadBlock = 266;
inline constexpr u16 kQueueFull = 769;
inline constexpr u16 kBadTask = 778;
inline constexpr u16 kNotFound = 788;
inline constexpr u16 kSystemFailure = 789;
inline constexpr u16 kSemaphoreRequestFailed = 9312;
inline constexpr u16 kSemaphoreClearFailed = 9313;
inline constexpr u16 kNoTextBuffer = 9328;
inline constexpr u16 kBadRingIndex = 9344;
inline constexpr u16 kStartFailed = 9728;
inline constexpr u16 kNotStarted = 9729;

constexpr u16 codeOf(EnvErrorValue value)
{
    return static_cast<u16>(value);
}

constexpr bool isError(EnvErrorValue value)
{
    return (value & kErrorBit) != 0;
}

} // namespace env

extern "C" {

// Records a failure and composes its value: a fresh one from `code` and `sysRc`, or `inner` handed on when
// `code` is 0. The ERRORFILE variable ("path,level") decides whether it is also written to the error file.
EnvErrorValue ERRORSET0(env::Severity severity, u16 code, u16 sysRc, EnvErrorValue inner, u16 line,
                        const char* sourcePath);

// As ERRORSET0, but gives only the code unless L2ENHANCEDERROR has switched whole values on.
EnvErrorValue ERRORSET2(env::Severity severity, u16 code, u16 sysRc, EnvErrorValue inner, u16 line,
                        const char* sourcePath);

EnvErrorValue L2ENHANCEDERROR(uptr anchorBlock, u16 on);

// The system's code that was recorded with `errorValue`.
EnvErrorValue L2GETERRORINFO(uptr anchorBlock, EnvErrorValue errorValue, u32* pSysRc);
}

namespace env {

// The name under which a group of routines reports, and the way it does so: ERRORSET0 for inner routines and
// routers, ERRORSET2 for checked entries. The caller's line number is filled in by itself.
struct Module {
    const char* name;
    decltype(&ERRORSET0) record = ERRORSET0;

    EnvErrorValue fail(u16 code, int line = __builtin_LINE()) const
    {
        return record(Severity::Error, code, 0, 0, static_cast<u16>(line), name);
    }

    EnvErrorValue failSystem(u16 code, u16 sysRc, int line = __builtin_LINE()) const
    {
        return record(Severity::Error, code, sysRc, 0, static_cast<u16>(line), name);
    }

    // Hands on the result of a lower routine; success stays success.
    EnvErrorValue relay(EnvErrorValue inner, int line = __builtin_LINE()) const
    {
        return inner == 0 ? 0 : record(Severity::Error, 0, 0, inner, static_cast<u16>(line), name);
    }

    // Records a lower routine's failure that does not stop the caller.
    void warn(EnvErrorValue inner, int line = __builtin_LINE()) const
    {
        if (inner != 0)
            record(Severity::Warning, 0, 0, inner, static_cast<u16>(line), name);
    }
};

} // namespace env
} // namespace lumaris

// Leaves the calling function with the value of `expression` unless that is success.
#define ENV_TRY(expression)                                                                                  \
    do {                                                                                                     \
        if (const ::lumaris::EnvErrorValue envTryResult = (expression); envTryResult != 0)                   \
            return envTryResult;                                                                             \
    } while (false)
