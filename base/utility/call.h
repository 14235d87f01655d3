// The frame of a routine that reports through a status block: its two trace records, its entries
// in the error log and its code. Workers, content handlers and inner routines all use it.
//
//     constexpr Routine kSeekObject{"SeekObject", tracedAsInternal(TraceClass::Tiff, 1446, 1946)};
//
//     Code SeekObject(u16 hObjAcc, i32 distance, LmsStatus* pStatus)
//     {
//         Call call{kSeekObject, pStatus};
//         const Code code = callSync(LmsSeekObject, pStatus, hObjAcc, kFromStart, distance);
//         if (code != Code::Ok)
//             return call.fail(passThrough(code, kSeekCodes), Site{1}, {"LmsSeekObject", code});
//         return call.succeed(0, pStatus->ulValue);
//     }
//
// A frame belongs to the thread that made it.
#pragma once

#include "base/status.h"
#include "base/utility/trace.h"

#include <initializer_list>
#include <span>

namespace lumaris {

/// What the log and the trace call a routine. Define one as a constant beside it.
struct Routine {
    const char* name = "";
    Tracing tracing = {};
    /// For a service entry that logs the error of a synchronous worker once more: the worker's name.
    const char* workerName = nullptr;
    /// For a routine whose ways out each have an exit event: element n is the exit of a failure at
    /// Site{n}. A site without one, or with 0, leaves the routine through the normal exit.
    std::span<const u16> exitBySite = {};
};

/// Tells a routine's log entries apart. Number them from 1 within the routine.
enum class Site : u16 {};

/// The call or check whose failure made a routine fail.
struct Cause {
    constexpr Cause() = default;

    constexpr Cause(const char* calledName) // NOLINT(google-explicit-constructor)
        : name(calledName)
    {}

    /// `calledCode` is a Code, a kernel::Error or a plain number.
    template <typename Number>
    constexpr Cause(const char* calledName, Number calledCode)
        : name(calledName), code(static_cast<u32>(calledCode))
    {}

    const char* name = nullptr;
    u32 code = 0;
};

/// The texts for %1 to %9 of a code's message.
using Inserts = std::initializer_list<const char*>;

class Call {
public:
    /// Writes the entry record and leaves the block as it is. Without a block, codes are only
    /// returned and log entries join the chain of the ownerless ones.
    Call(const Routine& routine, LmsStatus* pStatus, TraceData entryData = {});

    /// Writes the exit record, with the last code stored.
    ~Call();

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    /// The block to hand to nested calls.
    LmsStatus* status() const { return status_; }

    /// The last code stored through this frame.
    Code code() const { return code_; }

    /// Zeroes the code and both results.
    void clearResults();

    /// Stores a code without a log entry: a success, a normal outcome, or one logged below.
    Code finish(Code code);

    /// Stores Code::Ok and both results. A routine that recovers from a failure exits normally again.
    Code succeed(u16 usAux = 0, uptr ulValue = 0);

    /// Logs a code and stores it, and the routine leaves through the site's exit. The results stay
    /// as they are.
    Code fail(Code code, Site site, Cause cause = {}, Inserts inserts = {});

    /// Fails with the code of the routine `called`. A cancellation is stored but not logged.
    Code passOn(Code lower, Site site, const char* called);

    /// The same, but a code that is not in `passed` becomes Code::SystemFailure.
    Code passOn(Code lower, CodeSet passed, Site site, const char* called);

    /// Logs a failure that does not decide the outcome, such as that of a clean-up.
    void log(Code code, Site site, Cause cause = {}, Inserts inserts = {}) const;

    /// Writes a detail record in the routine's class.
    void trace(u16 event, TraceData data = {}) const;

    /// For a routine that has an exit event for each way out.
    void traceExitAs(u16 event) { exitEvent_ = event; }

protected:
    const Routine& routine() const { return routine_; }

private:
    void exitAt(Site site);

    const Routine& routine_;
    LmsStatus* status_;
    Code code_ = Code::Ok;
    u16 exitEvent_;
};

} // namespace lumaris
